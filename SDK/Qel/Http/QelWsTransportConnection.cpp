// The transport's connections: whole messages over one WebSocket
// connection, and the WebSocket's reports passed on to the socket's
// receiver.
#include "Http/Private/QelWsTransportPrivate.h"
#include "Http/QelWsTransport.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"

namespace {

constexpr QelInt kStatusWithoutResponse = 500;

QelWsTransportConnection* ConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelWsTransportConnection*>(connection);
}

void Free(QelWsTransportConnection* connection) {
  QelWebsocketConnectionShutDown(&connection->websocket, QEL_WEBSOCKET_CLOSE_Normal, nullptr);
  QelSharedPtr_QelWebsocketConnectionDestruct(&connection->websocket);
  QelCallbackGuardDestruct(&connection->guard);
  QelAllocatorDeallocate(connection->socket->allocator, connection, sizeof *connection);
}

// Runs `call` with the socket's receiver, inside the guard; skipped once the
// connection is being destroyed or the socket has stopped.
template <class Call>
void ToReceiver(QelWsTransportConnection* connection, Call call) {
  if (!QelCallbackGuardEnter(&connection->guard)) return;
  QelTransportReceiver* receiver = __atomic_load_n(&connection->socket->receiver, __ATOMIC_SEQ_CST);
  if (receiver != nullptr) call(receiver);
  // Set only by a destroy on this thread, inside the guard: read before
  // leaving, after which another thread may free the record.
  const bool destroyPending = connection->destroyPending;
  if (QelCallbackGuardLeave(&connection->guard) && destroyPending) Free(connection);
}

void OnConnectComplete(QelWebsocketConnection*, QelBool success, QelHttpResponse* response, void* userData) {
  auto* connection = static_cast<QelWsTransportConnection*>(userData);
  const QelInt status = success               ? 0
                        : response != nullptr ? QelHttpResponseGetStatusCode(response)
                                              : kStatusWithoutResponse;
  ToReceiver(connection, [&](QelTransportReceiver* receiver) {
    receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, success, status);
  });
}

void OnData(QelWebsocketConnection*, const QelUint8* data, QelSizeT size, QelBool, QelBool complete, void* userData) {
  auto* connection = static_cast<QelWsTransportConnection*>(userData);
  ToReceiver(connection, [&](QelTransportReceiver* receiver) {
    receiver->table->ProcessData(receiver, &connection->base, connection->userData, data, size, complete, nullptr);
  });
}

void OnClosed(QelWebsocketConnection*, QelUint16, const QelString*, void* userData) {
  auto* connection = static_cast<QelWsTransportConnection*>(userData);
  ToReceiver(connection, [&](QelTransportReceiver* receiver) {
    receiver->table->ConnectionClosed(receiver, &connection->base, connection->userData, 0);
  });
}

QelBool Send(QelTransportConnection* base, const void* data, QelSizeT length) {
  QelWsTransportConnection* connection = ConnectionOf(base);
  return QelWebsocketConnectionSend(&connection->websocket, data, length, connection->text, true);
}

QelBool SendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers, QelSizeT count) {
  QelWsTransportConnection* connection = ConnectionOf(base);
  for (QelSizeT i = 0; i < count; ++i) {
    if (!QelWebsocketConnectionSend(&connection->websocket, buffers[i].data, buffers[i].length, connection->text,
                                    i + 1 == count)) {
      return false;
    }
  }
  return true;
}

QelBool Unsupported(const char* name) {
  QEL_LOG(QEL_LOGLEVEL_Error, QelLogCategoryFind("QelUnknown"), "%s", name);
  return false;
}

QelBool GetLocalAddress(QelTransportConnection*, QelTransportAddress*) {
  return Unsupported("QelWsTransportConnectionGetLocalAddress");
}
QelBool GetRemoteAddress(QelTransportConnection*, QelTransportAddress*) {
  return Unsupported("QelWsTransportConnectionGetRemoteAddress");
}
char* GetRemoteAddressStr(QelTransportConnection*, char* buffer, QelSizeT size) {
  Unsupported("QelWsTransportConnectionGetRemoteAddressStr");
  if (size != 0) buffer[0] = '\0';
  return buffer;
}

// Calls `forward` with the WebSocket's transport connection, under its lock;
// `absent` when it is detached or the slot is empty.
template <class Slot, class Call>
QelBool Forward(QelTransportConnection* base, Slot slot, QelBool absent, Call forward) {
  QelWebsocketConnection* websocket = ConnectionOf(base)->websocket.object;
  qel::MutexLock lock(&websocket->lock);
  QelTransportConnection* underneath = websocket->transportConnection;
  if (underneath == nullptr || underneath->table->*slot == nullptr) return absent;
  return forward(underneath);
}

#define QEL_WS_FORWARD_VALUE_(Name, Type)                                                                           \
  QelBool Name(QelTransportConnection* base, Type value) {                                                          \
    return Forward(base, &QelTransportConnectionPlugIn::Name, false,                                                \
                   [&](QelTransportConnection* underneath) { return underneath->table->Name(underneath, value); }); \
  }
QEL_WS_FORWARD_VALUE_(GetSendBufferSize, QelInt*)
QEL_WS_FORWARD_VALUE_(SetSendBufferSize, QelInt)
QEL_WS_FORWARD_VALUE_(GetReceiveBufferSize, QelInt*)
QEL_WS_FORWARD_VALUE_(SetReceiveBufferSize, QelInt)
QEL_WS_FORWARD_VALUE_(GetPrecedence, QelInt*)
QEL_WS_FORWARD_VALUE_(SetPrecedence, QelInt)
QEL_WS_FORWARD_VALUE_(GetSecure, QelUint8*)
#undef QEL_WS_FORWARD_VALUE_

QelBool GetOptionFlag(QelTransportConnection* base, QelUint8* value) {
  *value = 1;
  return Forward(base, &QelTransportConnectionPlugIn::GetOptionFlag, true, [&](QelTransportConnection* underneath) {
    return underneath->table->GetOptionFlag(underneath, value);
  });
}

QelBool SetOptionFlag(QelTransportConnection* base, QelUint8 value) {
  return Forward(base, &QelTransportConnectionPlugIn::SetOptionFlag, true, [&](QelTransportConnection* underneath) {
    return underneath->table->SetOptionFlag(underneath, value);
  });
}

QelBool SetSecure(QelTransportConnection* base, QelUint8 value) {
  QelUint8 secure = 0;
  return GetSecure(base, &secure) && secure == value;
}

const QelTransportConnectionPlugIn kConnectionTable = {
    nullptr,
    nullptr,
    Send,
    SendMsg,
    GetLocalAddress,
    GetRemoteAddress,
    GetRemoteAddressStr,
    GetSendBufferSize,
    SetSendBufferSize,
    GetReceiveBufferSize,
    SetReceiveBufferSize,
    GetPrecedence,
    SetPrecedence,
    GetOptionFlag,
    SetOptionFlag,
    GetSecure,
    SetSecure,
};

// The GET request for the resource, naming the subprotocol.
bool MakeRequest(QelHttpRequest* request, const QelWsTransportAddressData* remote, const QelString* subprotocol,
                 QelAllocator* allocator) {
  if (QelHttpRequestConstruct(request, QelStringCStr(&remote->resourceUri), "GET", allocator) == nullptr) return false;
  if (QelHttpRequestAddHeader(request, "Sec-WebSocket-Protocol", QelStringCStr(subprotocol)) != nullptr) return true;
  QelHttpRequestDestruct(request);
  return false;
}

}  // namespace

namespace qel::http {

QelWsTransportConnection* WsConnectionCreate(QelWsTransportSocket* socket, const QelTransportAddress* remote,
                                             void* userData) {
  const auto* data = static_cast<const QelWsTransportAddressData*>(QelTransportAddressGetPlugInData(remote));
  if (data == nullptr) return nullptr;
  const QelString* subprotocol = data->hasSubprotocol     ? &data->subprotocol
                                 : socket->hasSubprotocol ? &socket->subprotocol
                                                          : nullptr;
  if (subprotocol == nullptr) return nullptr;
  QelHttpRequest request;
  if (!MakeRequest(&request, data, subprotocol, socket->allocator)) return nullptr;
  auto* connection =
      static_cast<QelWsTransportConnection*>(QelAllocatorAllocate(socket->allocator, sizeof(QelWsTransportConnection)));
  bool made = connection != nullptr && QelCallbackGuardConstruct(&connection->guard, socket->allocator) != nullptr;
  if (made) {
    // Complete before the connect: its callbacks may come at once.
    connection->base.table = &kConnectionTable;
    connection->socket = socket;
    connection->text = data->textSet ? data->text : socket->text;
    connection->userData = userData;
    connection->destroyPending = false;
    made = QelWebsocketClientConnect(&connection->websocket, &socket->client, &request, OnConnectComplete, OnData,
                                     OnClosed, connection) != nullptr;
    if (!made) QelCallbackGuardDestruct(&connection->guard);
  }
  QelHttpRequestDestruct(&request);
  if (made) return connection;
  if (connection != nullptr) QelAllocatorDeallocate(socket->allocator, connection, sizeof *connection);
  return nullptr;
}

void WsConnectionDestroy(QelWsTransportConnection* connection) {
  // Waits for callbacks running on other threads; not for this thread's own.
  QelCallbackGuardDisable(&connection->guard);
  if (QelCallbackGuardIsEnteredByCurrentThread(&connection->guard)) {
    // The close frame goes out now; the record goes when the callback returns.
    connection->destroyPending = true;
    QelWebsocketConnectionShutDown(&connection->websocket, QEL_WEBSOCKET_CLOSE_Normal, nullptr);
    return;
  }
  Free(connection);
}

}  // namespace qel::http

// The client's socket, its list of connections, and the receiver callbacks
// through which the transport reaches each connection.
#include "Http/QelWebsocketClient.h"

#include "Http/Private/QelHttpLog.h"
#include "Http/Private/QelOutgoingSocket.h"
#include "Http/Private/QelWebsocketPrivate.h"
#include "Net/QelTransportCalls.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr QelInt kTransportClosed = 0;
constexpr QelInt kTransportConnected = 1;
constexpr QelInt kTransportConnecting = 2;
constexpr QelSizeT kAddressTextSize = 256;

QelWebsocketClient* ClientOf(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelWebsocketClient*>(reinterpret_cast<char*>(receiver) -
                                               offsetof(QelWebsocketClient, receiver));
}

// Holds the connection for one receiver callback; empty once it is gone.
class Hold {
 public:
  explicit Hold(void* userData) {
    held_ = QelSharedPtr_QelWebsocketConnectionConstructFromWeakPtr(
                &handle_, static_cast<const QelWeakPtr_QelWebsocketConnection*>(userData)) != nullptr;
  }
  ~Hold() {
    if (held_) QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  QelWebsocketConnection* get() const { return held_ ? handle_.object : nullptr; }

 private:
  QelSharedPtr_QelWebsocketConnection handle_;
  bool held_;
};

void WebsocketClientOnConnectComplete(QelTransportReceiver*, QelTransportConnection*, void* userData,
                                      QelUint8 connected, QelInt) {
  Hold hold(userData);
  if (hold.get() != nullptr) QelWebsocketConnectionConnectComplete_(hold.get(), connected);
}

void WebsocketClientOnConnectionClosed(QelTransportReceiver*, QelTransportConnection*, void* userData, QelInt) {
  Hold hold(userData);
  if (hold.get() != nullptr) QelWebsocketConnectionClosed_(hold.get());
}

void WebsocketClientOnProcessData(QelTransportReceiver*, QelTransportConnection*, void* userData, const void* data,
                                  QelSizeT length, QelUint8, const QelSocketPacketInfo*) {
  Hold hold(userData);
  if (hold.get() != nullptr) QelWebsocketConnectionDataReceived_(hold.get(), data, length);
}

constexpr QelTransportReceiverPlugIn kWebsocketClientReceiverTable = {
    QelWebsocketClientNewConnection,
    nullptr,
    nullptr,
    WebsocketClientOnConnectComplete,
    WebsocketClientOnConnectionClosed,
    WebsocketClientOnProcessData,
    QelWebsocketClientProcessPacket,
};

void DeleteConnection(QelWebsocketConnection* connection, QelAllocator* allocator) {
  QelWebsocketConnectionDestruct(connection);
  QelAllocatorDeallocate(allocator, connection, sizeof *connection);
}

// A new connection in its shared handle, with its weak self set.
bool MakeConnection(QelSharedPtr_QelWebsocketConnection* handle, QelWebsocketClient* client,
                    QelWebsocketConnectCompleteCallback connectComplete, QelWebsocketDataCallback data,
                    QelWebsocketCloseCallback closed, void* userData) {
  auto* connection =
      static_cast<QelWebsocketConnection*>(QelAllocatorAllocate(client->allocator, sizeof(QelWebsocketConnection)));
  if (connection == nullptr) return false;
  if (QelWebsocketConnectionConstruct(connection, true, connectComplete, data, closed, userData, client->allocator) ==
      nullptr) {
    QelAllocatorDeallocate(client->allocator, connection, sizeof *connection);
    return false;
  }
  if (QelSharedPtr_QelWebsocketConnectionConstruct(handle, connection, DeleteConnection, client->allocator) ==
      nullptr) {
    DeleteConnection(connection, client->allocator);
    return false;
  }
  QelWeakPtr_QelWebsocketConnectionConstructFromSharedPtr(&connection->self, handle);
  return true;
}

bool IsWebsocketScheme(const QelString* scheme) {
  return strcasecmp(QelStringCStr(scheme), "ws") == 0 || strcasecmp(QelStringCStr(scheme), "wss") == 0;
}

// host:port on the client's transport; an IPv6 literal goes in brackets.
bool RemoteAddress(QelWebsocketClient* client, const QelUri* uri, QelTransportAddress* remote) {
  QelUint port = uri->port;
  if (port == 0) port = strcasecmp(QelStringCStr(&uri->scheme), "ws") == 0 ? 80 : 443;
  const char* host = QelStringCStr(&uri->host);
  QelString text;
  const bool bracketed = std::strchr(host, ':') != nullptr;
  if (QelStringConstructFormat(&text, client->allocator, "%s%s%s:%u", bracketed ? "[" : "", host, bracketed ? "]" : "",
                               port) == nullptr) {
    return false;
  }
  const bool made = QelTransportAddressConstructFromString(remote, client->transport, QelStringCStr(&text),
                                                           QelStringLength(&text)) != nullptr;
  QelStringDestruct(&text);
  return made;
}

// Under the connection's lock: the transport connection made, recorded and
// listed. False, nothing attached, on failure.
bool Open(QelWebsocketClient* client, QelSharedPtr_QelWebsocketConnection* handle, const QelHttpRequest* request) {
  QelWebsocketConnection* connection = handle->object;
  if (QelHttpRequestConstructCopy(&connection->pendingRequest, request) == nullptr) return false;
  connection->requestStored = true;
  QelTransportAddress remote;
  if (!RemoteAddress(client, &request->uri, &remote)) return false;
  QelInt state = kTransportClosed;
  QelTransportConnection* transportConnection =
      QelTransportSocketCreateConnection(client->socket, &remote, &connection->self, &state, nullptr);
  QelTransportAddressDestruct(&remote);
  if (transportConnection == nullptr) return false;
  if (state == kTransportClosed) {
    QelTransportSocketDestroyConnection(client->socket, transportConnection);
    return false;
  }
  connection->transportConnection = transportConnection;
  connection->client = client;
  QelSharedPtr_QelWebsocketConnectionConstructCopy(&connection->listHold, handle);
  {
    qel::MutexLock lock(&client->lock);
    void* element = connection;
    connection->listEntry =
        QelList_QelVoidPtrInsert(&client->connections, QelList_QelVoidPtrEnd(&client->connections), &element);
  }
  if (connection->listEntry == nullptr) return false;  // detached by the caller
  if (state == kTransportConnecting) {
    connection->state = QEL_WEBSOCKET_STATE_TransportConnecting;
    return true;
  }
  connection->state = QEL_WEBSOCKET_STATE_TransportConnected;
  return state == kTransportConnected && QelWebsocketConnectionSendUpgrade_(connection, request);
}

}  // namespace

QelWebsocketClient* QelWebsocketClientConstruct(QelWebsocketClient* client, QelTransport* transport,
                                                const QelTransportAddress* local, QelAllocator* allocator) {
  client->allocator = allocator;
  client->receiver.table = &kWebsocketClientReceiverTable;
  client->transport = transport;
  if (QelMutexConstruct(&client->lock) == nullptr) return nullptr;
  QelList_QelVoidPtrConstruct(&client->connections, allocator);
  client->socket = qel::http::CreateOutgoingSocket(transport, local);
  if (client->socket != nullptr && QelTransportSocketStart(client->socket, &client->receiver, nullptr)) return client;
  if (client->socket != nullptr) QelTransportDestroySocket(transport, client->socket);
  QelList_QelVoidPtrDestruct(&client->connections);
  QelMutexDestruct(&client->lock);
  return nullptr;
}

void QelWebsocketClientDestruct(QelWebsocketClient* client) {
  QelTransportSocketStop(client->socket);
  // Detached one at a time, the list lock not held: detaching takes it.
  for (;;) {
    QelWebsocketConnection* connection = nullptr;
    QelSharedPtr_QelWebsocketConnection hold;
    {
      qel::MutexLock lock(&client->lock);
      if (QelList_QelVoidPtrBegin(&client->connections) == QelList_QelVoidPtrEnd(&client->connections)) break;
      connection = static_cast<QelWebsocketConnection*>(QelList_QelVoidPtrBegin(&client->connections)->element);
      QelSharedPtr_QelWebsocketConnectionConstructCopy(&hold, &connection->listHold);
    }
    {
      qel::MutexLock lock(&connection->lock);
      connection->state = QEL_WEBSOCKET_STATE_Closed;
    }
    QelWebsocketClientDetach_(connection);
    QelSharedPtr_QelWebsocketConnectionDestruct(&hold);
  }
  QelTransportDestroySocket(client->transport, client->socket);
  QelList_QelVoidPtrDestruct(&client->connections);
  QelMutexDestruct(&client->lock);
}

QelSharedPtr_QelWebsocketConnection* QelWebsocketClientConnect(QelSharedPtr_QelWebsocketConnection* handle,
                                                               QelWebsocketClient* client,
                                                               const QelHttpRequest* request,
                                                               QelWebsocketConnectCompleteCallback connectComplete,
                                                               QelWebsocketDataCallback data,
                                                               QelWebsocketCloseCallback closed, void* userData) {
  if (!IsWebsocketScheme(&request->uri.scheme)) return nullptr;
  if (!MakeConnection(handle, client, connectComplete, data, closed, userData)) return nullptr;
  QelWebsocketConnection* connection = handle->object;
  bool opened;
  {
    // Held across the connect, so that an early callback finds the
    // connection recorded.
    qel::MutexLock lock(&connection->lock);
    opened = Open(client, handle, request);
    if (!opened) connection->state = QEL_WEBSOCKET_STATE_Closed;
  }
  if (opened) return handle;
  QelWebsocketClientDetach_(connection);
  QelSharedPtr_QelWebsocketConnectionDestruct(handle);
  return nullptr;
}

void QelWebsocketClientDetach_(QelWebsocketConnection* connection) {
  QelTransportConnection* transportConnection;
  QelWebsocketClient* client;
  QelListNode_QelVoidPtr* entry;
  QelSharedPtr_QelWebsocketConnection listHold;
  {
    qel::MutexLock lock(&connection->lock);
    if (connection->state != QEL_WEBSOCKET_STATE_Closed) return;
    transportConnection = connection->transportConnection;
    client = connection->client;
    entry = connection->listEntry;
    listHold = connection->listHold;
    connection->transportConnection = nullptr;
    connection->client = nullptr;
    connection->listEntry = nullptr;
    connection->listHold = QelSharedPtr_QelWebsocketConnection{};
  }
  if (client == nullptr) return;
  if (transportConnection != nullptr) QelTransportSocketDestroyConnection(client->socket, transportConnection);
  if (entry != nullptr) {
    qel::MutexLock lock(&client->lock);
    QelList_QelVoidPtrErase(&client->connections, entry);
  }
  // May be the last reference: the connection is not touched after this.
  QelSharedPtr_QelWebsocketConnectionDestruct(&listHold);
}

void* QelWebsocketClientNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*,
                                      QelTransportConnection* connection, QelTransport*) {
  QelWebsocketClient* client = ClientOf(receiver);
  char remote[kAddressTextSize] = "";
  QelTransportConnectionGetRemoteAddressStr(connection, remote, sizeof remote);
  QEL_HTTP_LOG(QEL_LOGLEVEL_Error, WebsocketCategory,
               "Not implemented: new connection received on websocket %s transport from %s",
               QelTransportGetPlugInName(client->transport), remote);
  return nullptr;
}

void QelWebsocketClientProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase*, const void*, QelSizeT,
                                     QelTransport*, const QelTransportAddress* source, const QelSocketPacketInfo*) {
  QelWebsocketClient* client = ClientOf(receiver);
  char text[kAddressTextSize] = "";
  if (source != nullptr) QelTransportAddressGetAddressAsStr(source, text, sizeof text);
  QEL_HTTP_LOG(QEL_LOGLEVEL_Error, WebsocketCategory,
               "Unexpected datagram data received on websocket %s transport from %s",
               QelTransportGetPlugInName(client->transport), text);
}

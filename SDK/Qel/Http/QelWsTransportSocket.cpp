// The transport's sockets: one WebSocket client each, with the subprotocol
// and message kind its connections default to.
#include "Http/Private/QelWsTransportPrivate.h"
#include "Http/QelWsTransport.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"

namespace {

constexpr QelInt kStateClosed = 0;
constexpr QelInt kStateConnecting = 2;

QelWsTransportSocket* SocketOf(QelTransportSocketBase* socket) {
  return reinterpret_cast<QelWsTransportSocket*>(socket);
}

QelBool Start(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt*) {
  __atomic_store_n(&SocketOf(socket)->receiver, receiver, __ATOMIC_SEQ_CST);
  return true;
}

QelBool Stop(QelTransportSocketBase* socket) {
  __atomic_store_n(&SocketOf(socket)->receiver, nullptr, __ATOMIC_SEQ_CST);
  return true;
}

QelTransportConnection* CreateConnection(QelTransportSocketBase* socket, const QelTransportAddress* remote,
                                         void* userData, QelInt* state, QelInt*) {
  QelWsTransportConnection* connection = qel::http::WsConnectionCreate(SocketOf(socket), remote, userData);
  *state = connection != nullptr ? kStateConnecting : kStateClosed;
  return connection != nullptr ? &connection->base : nullptr;
}

void DestroyConnection(QelTransportSocketBase*, QelTransportConnection* connection) {
  qel::http::WsConnectionDestroy(reinterpret_cast<QelWsTransportConnection*>(connection));
}

QelBool GetLocalAddress(QelTransportSocketBase*, QelTransportAddress*) {
  QEL_LOG(QEL_LOGLEVEL_Error, QelLogCategoryFind("QelUnknown"), "QelWsTransportSocketGetLocalAddress");
  return false;
}

const QelTransportSocketPlugIn kSocketTable = {
    Start,   nullptr, Stop,    CreateConnection, DestroyConnection, GetLocalAddress, nullptr,
    nullptr, nullptr, nullptr, nullptr,          nullptr,           nullptr,
};

// The address's option when set (none when it was cleared), else the
// transport's default.
bool ChooseSubprotocol(QelWsTransportSocket* socket, const QelWsTransport* transport,
                       const QelWsTransportAddressData* data) {
  const bool fromAddress = data->subprotocolSet;
  socket->hasSubprotocol = fromAddress ? data->hasSubprotocol : transport->hasDefaultSubprotocol;
  const QelString* chosen = fromAddress ? &data->subprotocol : &transport->defaultSubprotocol;
  return QelStringConstructCopy(&socket->subprotocol, chosen) != nullptr;
}

}  // namespace

namespace qel::http {

QelTransportSocketBase* WsTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local, QelInt*) {
  auto* ws = reinterpret_cast<QelWsTransport*>(transport);
  if (local == nullptr || local->plugIn != transport) return nullptr;
  const auto* data = static_cast<const QelWsTransportAddressData*>(QelTransportAddressGetPlugInData(local));
  if (data == nullptr) return nullptr;
  auto* socket = static_cast<QelWsTransportSocket*>(QelAllocatorAllocate(ws->allocator, sizeof(QelWsTransportSocket)));
  if (socket == nullptr) return nullptr;
  QelTransportSocketBaseConstruct(&socket->base, &kSocketTable);
  socket->receiver = nullptr;
  socket->allocator = ws->allocator;
  socket->text = data->textSet ? data->text : ws->defaultText;
  // A local-address option cleared with null falls back to the transport's.
  const QelTransportAddress* baseLocal =
      data->baseLocalAddressSet && data->hasBaseLocalAddress ? &data->baseLocalAddress : &ws->baseLocalAddress;
  if (ChooseSubprotocol(socket, ws, data)) {
    if (QelWebsocketClientConstruct(&socket->client, ws->baseTransport, baseLocal, ws->allocator) != nullptr) {
      return &socket->base;
    }
    QelStringDestruct(&socket->subprotocol);
  }
  QelTransportSocketBaseDestruct(&socket->base);
  QelAllocatorDeallocate(ws->allocator, socket, sizeof *socket);
  return nullptr;
}

void WsTransportDestroySocket(QelTransport*, QelTransportSocketBase* base) {
  QelWsTransportSocket* socket = SocketOf(base);
  QelAllocator* allocator = socket->allocator;
  QelStringDestruct(&socket->subprotocol);
  QelWebsocketClientDestruct(&socket->client);
  QelTransportSocketBaseDestruct(&socket->base);
  QelAllocatorDeallocate(allocator, socket, sizeof *socket);
}

}  // namespace qel::http

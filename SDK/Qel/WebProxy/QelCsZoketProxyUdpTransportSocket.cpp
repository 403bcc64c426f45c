// Sockets of the proxy UDP transport: made once the proxy has opened their
// UDP socket, and destroyed with every stream to the proxy they still hold.
#include "Net/QelTransportCalls.h"
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

#include <cstring>

using namespace qel::zoketproxy;

namespace {

// How far a socket's construction got, so that a failure undoes exactly that.
enum Built { kAddress = 1, kBase, kMutex, kCondition, kSemaphore, kFramer };

void Unbuild(Socket* socket, int built) {
  if (built >= kFramer) QelStringDestruct(&socket->proxySideAddress);
  if (built >= kSemaphore) QelSemaphoreDestruct(&socket->createWait);
  if (built >= kCondition) QelConditionDestruct(&socket->dropsDone);
  if (built >= kMutex) QelMutexDestruct(&socket->lock);
  if (built >= kBase) QelTransportSocketBaseDestruct(&socket->base);
  if (built >= kAddress) QelTransportAddressDestruct(&socket->localAddress);
  QelAllocatorDeallocate(socket->allocator, socket, sizeof *socket);
}

void Free(Socket* socket) {
  if (socket->framerConstructed) QelPacketStreamFramerDestruct(&socket->framer);
  Unbuild(socket, kFramer);
}

void ReleaseWaiter(QelTimer*, void* data) { QelSemaphorePost(static_cast<QelSemaphore*>(data)); }

// Waits for the proxy's answer to the create request, at most the create
// time-out; without a timer it does not wait.
void WaitForProxy(Socket* socket) {
  QelTimer timer;
  QelTimerConstruct(&timer, &ReleaseWaiter, &socket->createWait, socket->timerManager);
  if (QelTimerStart(&timer, QEL_CSZOKETPROXYUDP_CREATE_TIMEOUT)) {
    QelSemaphoreWait(&socket->createWait);
  } else {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ProxyUdpTransportSocketInitiateAndWait: Could not start timer, not waiting for "
                            "CreateSocket to complete.");
    qel::MutexLock lock(&socket->lock);
    if (socket->failureStatus == 0) socket->failureStatus = QEL_CSZOKETPROXYUDP_STATUS_GeneralFailure;
  }
  QelTimerDestruct(&timer);
}

}  // namespace

namespace qel::zoketproxy {

Socket* SocketCreate(Transport* transport, const QelTransportAddress* local, QelInt* status) {
  auto* socket = static_cast<Socket*>(QelAllocatorAllocate(transport->allocator, sizeof(Socket)));
  if (socket == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "ProxyUdpTransportSocketCreate: QelAllocatorAllocate failed.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_AllocationFailed;
    return nullptr;
  }
  std::memset(static_cast<void*>(socket), 0, sizeof *socket);
  socket->transport = transport;
  socket->timerManager = transport->timerManager;
  socket->allocator = transport->allocator;
  const char* failure = nullptr;
  int built = 0;
  QelInt failureStatus = QEL_CSZOKETPROXYUDP_STATUS_AllocationFailed;
  if (QelTransportAddressConstructCopy(&socket->localAddress, local) == nullptr) {
    failure = "ProxyUdpTransportSocketCreate: TransportAddressConstructCopy failed.";
    failureStatus = QEL_CSZOKETPROXYUDP_STATUS_AddressFailed;
  } else if (built = kAddress, QelTransportSocketBaseConstruct(&socket->base, &transport->socketTable) == nullptr) {
    failure = "ProxyUdpTransportSocketCreate: SocketConstructBase failed.";
    failureStatus = QEL_CSZOKETPROXYUDP_STATUS_SocketBaseFailed;
  } else if (built = kBase, QelMutexConstruct(&socket->lock) == nullptr) {
    failure = "ProxyUdpTransportSocketCreate: MutexConstruct failed.";
  } else if (built = kMutex, QelConditionConstruct(&socket->dropsDone, &socket->lock) == nullptr) {
    failure = "ProxyUdpTransportSocketCreate: ConditionConstruct failed.";
  } else if (built = kCondition, QelSemaphoreConstruct(&socket->createWait, 0) == nullptr) {
    failure = "ProxyUdpTransportSocketCreate: SemaphoreConstruct failed.";
  } else {
    built = kFramer;
    QelStringConstructDefault(&socket->proxySideAddress, socket->allocator);
    if (QelPacketStreamFramerConstruct(&socket->framer, true, socket->allocator) == nullptr) {
      failure = "ProxyUdpTransportSocketCreate: PacketStreamFramerConstruct failed.";
    } else {
      QelPacketStreamFramerSetMaxMessageSize(&socket->framer, QEL_CSZOKETPROXY_MAX_UDP_MESSAGE_SIZE);
      socket->framerConstructed = true;
    }
  }
  if (failure != nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "%s", failure);
    *status = failureStatus;
    Unbuild(socket, built);
    return nullptr;
  }
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP Client socket %p (base %p) created", Ptr(socket),
                          Ptr(&socket->base));
  return socket;
}

bool SocketInitiateAndWait(Socket* socket, QelInt* status) {
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                          "Zoket Proxy UDP Client socket %p (base %p) initiating connection to ZoketProxy server and "
                          "creating the socket",
                          Ptr(socket), Ptr(&socket->base));
  {
    qel::MutexLock lock(&socket->lock);
    bool connected = false;
    if (!CarrierOpen(socket, &socket->current, &connected, status, "ZoketProxyUdpTransportSocketInitiateAndWait"))
      return false;
    if (connected) {
      socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Creating;
      if (!SendCreateUdpRequest(socket)) {
        QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                                "ZoketProxyUdpTransportSocketInitiateAndWait: "
                                "ZoketProxyUdpTransportSendCreateUdpRequest failed.");
        socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Failed;
        *status = QEL_CSZOKETPROXYUDP_STATUS_RequestNotSent;
        return false;
      }
    }
  }
  WaitForProxy(socket);
  qel::MutexLock lock(&socket->lock);
  if (socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Open) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                            "Zoket Proxy UDP Client socket %p (base %p) created on ZoketProxy server", Ptr(socket),
                            Ptr(&socket->base));
    return true;
  }
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ProxyUdpTransportSocketInitiateAndWait: Attempt to create UDP socket on ProxyServer failed "
                          "or timed out.");
  socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Failed;
  *status = socket->failureStatus != 0 ? socket->failureStatus : QEL_CSZOKETPROXYUDP_STATUS_CreateFailed;
  return false;
}

void DestroySocket(QelTransport* base, QelTransportSocketBase* socketBase) {
  Transport* transport = TransportOf(base);
  if (socketBase == nullptr || socketBase->table != &transport->socketTable) return;
  Socket* socket = SocketOf(socketBase);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Destroying Zoket Proxy UDP Client socket %p (base %p)", Ptr(socket),
                          Ptr(socketBase));
  SocketStop(socketBase);
  {
    qel::MutexLock lock(&socket->lock);
    if (socket->inFramer && QelThreadIdIsCurrent(socket->framerThread)) {
      // Leaving the framer finishes the destruction.
      socket->destroyDeferred = true;
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                              "Destroy of Zoket Proxy socket %p (base %p) delayed until end of framer callback",
                              Ptr(socket), Ptr(socketBase));
      return;
    }
  }
  Free(socket);
}

void SocketFree(Socket* socket) { Free(socket); }

QelBool SocketStop(QelTransportSocketBase* socketBase) {
  Socket* socket = SocketOf(socketBase);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP socket %p (base %p) stopping", Ptr(socket),
                          Ptr(socketBase));
  QelCsZoketProxyCarrier drops[3] = {};
  bool timer = false;
  {
    qel::MutexLock lock(&socket->lock);
    socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Failed;
    drops[0] = socket->current;
    drops[1] = socket->replacement;
    drops[2] = socket->previous;
    socket->current = socket->replacement = socket->previous = {};
    timer = socket->pingTimerConstructed;
    socket->pingTimerConstructed = false;
  }
  // A ping running meanwhile sees the socket failed and does not re-arm.
  if (timer) QelTimerDestruct(&socket->pingTimer);
  for (QelCsZoketProxyCarrier& drop : drops) CarrierDrop(socket->transport, &drop);
  // A callback may have taken a stream out before this stop and still be
  // dropping it on another thread.
  qel::MutexLock lock(&socket->lock);
  while (socket->dropsInFlight != 0) QelConditionWait(&socket->dropsDone);
  return true;
}

QelBool SocketMatchesAddress(QelTransportSocketBase*, const QelTransportAddress*) { return true; }

}  // namespace qel::zoketproxy

QelBool QelCsZoketProxyUdpTransportSocketStart(QelTransportSocketBase* socketBase, QelTransportReceiver* receiver,
                                               QelInt* status) {
  Socket* socket = SocketOf(socketBase);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP socket %p (base %p) starting", Ptr(socket),
                          Ptr(socketBase));
  qel::MutexLock lock(&socket->lock);
  if (socket->started) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "ZoketProxyUdpTransportSocketStart: SocketStart called on an already started socket, "
                            "ignoring");
    return true;
  }
  socket->started = true;
  socket->receiver = receiver;
  QelString message;
  QelStringConstructDefault(&message, socket->allocator);
  const bool sent = QelCsZoketProxyMessageBuildStartUdp(&message) && SendRequest(socket, &message);
  QelStringDestruct(&message);
  if (sent) return true;
  MarkFailed(socket, QEL_CSZOKETPROXYUDP_STATUS_RequestNotSent);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ZoketProxyUdpTransportSocketStart: ZoketProxyUdpTransportSendStartUdpRequest failed, socket "
                          "marked as closed");
  if (status != nullptr) *status = QEL_CSZOKETPROXYUDP_STATUS_RequestNotSent;
  return false;
}

QelBool QelCsZoketProxyUdpTransportSocketGetLocalAddress(QelTransportSocketBase* socketBase,
                                                         QelTransportAddress* address) {
  Socket* socket = SocketOf(socketBase);
  qel::MutexLock lock(&socket->lock);
  if (socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Open && socket->proxySideAddressValid &&
      QelTransportAddressConstructFromString(address, &socket->transport->base,
                                             QelStringCStr(&socket->proxySideAddress),
                                             QelStringLength(&socket->proxySideAddress)) != nullptr)
    return true;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ZoketProxyUdpTransportSocketGetLocalAddress failed for UDP socket %p (base %p)", Ptr(socket),
                          Ptr(socketBase));
  return false;
}

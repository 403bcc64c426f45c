#include "Turn/QelTurnClient.h"

#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

#include <atomic>
#include <cstddef>

namespace {

using namespace qel::turn;

constexpr QelSizeT kRemoteTextSize = 1024;

QelBool CopyAllocations(QelTurnClientImpl* client, QelVector_QelWeakPtr_QelTurnAllocationImpl* copy) {
  QelMutexLock(&client->mutex);
  const QelBool copied = WeakListCopy(copy, &client->allocations, client->allocator);
  QelMutexUnlock(&client->mutex);
  if (!copied) {
    WeakListDestructCopy(copy);
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Failure duplicating TURN client %p's allocations list",
                 static_cast<void*>(client));
  }
  return copied;
}

// Each live allocation, inside its callback guard: an owner tearing one down
// (QelTurnAllocationStopNow) waits for this work, and work that comes after
// the teardown skips it.
template <class Action>
void ForEachAllocation(QelVector_QelWeakPtr_QelTurnAllocationImpl* copy, Action action) {
  for (QelWeakPtr_QelTurnAllocationImpl* entry = copy->begin; entry != copy->end; ++entry) {
    QelTurnAllocation allocation;
    if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&allocation, entry) == nullptr) continue;
    if (QelCallbackGuardEnter(&allocation.object->guard)) {
      action(&allocation);
      QelCallbackGuardLeave(&allocation.object->guard);
    }
    QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
  }
}

// The client becomes Started and takes its queue in one section: a start
// that sees the client Started starts its allocation itself; one that saw it
// not yet started queued its allocation, which is started here.
void StartQueuedAllocations(QelTurnClientImpl* client, QelBool success, QelUint16 reason) {
  QelVector_QelWeakPtr_QelTurnAllocationImpl queued;
  QelVector_QelWeakPtr_QelTurnAllocationImplConstructDefault(&queued, client->allocator);
  QelMutexLock(&client->mutex);
  client->state = QEL_TURNCLIENTSTATE_Started;
  QelVector_QelWeakPtr_QelTurnAllocationImplSwap(&queued, &client->queuedAllocations);
  QelMutexUnlock(&client->mutex);
  PassSeam(Seam::ClientStarted);
  ForEachAllocation(&queued,
                    [&](QelTurnAllocation* allocation) { HandleQueuedAllocation(allocation, success, reason); });
  WeakListDestructCopy(&queued);
}

QelBool ImplStop(QelTurnClientImpl* client) {
  QelMutexLock(&client->mutex);
  if (client->state != QEL_TURNCLIENTSTATE_Started) {
    QelMutexUnlock(&client->mutex);
    return true;
  }
  client->state = QEL_TURNCLIENTSTATE_Stopped;
  QelMutexUnlock(&client->mutex);
  QelVector_QelWeakPtr_QelTurnAllocationImpl copy;
  if (!CopyAllocations(client, &copy)) return false;
  ForEachAllocation(&copy, EndAllocationForClientStop);
  WeakListDestructCopy(&copy);
  QelStunEndpointStop(&client->endpoint);
  return true;
}

void DestroyClient(QelTurnClientImpl* client, QelAllocator* allocator) {
  ImplStop(client);
  if (client->state != QEL_TURNCLIENTSTATE_Constructed) QelStunEndpointStop(&client->endpoint);
  QelStunEndpointDestruct(&client->endpoint);
  WeakListDestructCopy(&client->allocations);
  WeakListDestructCopy(&client->queuedAllocations);
  QelWeakPtr_QelTurnClientImplDestruct(&client->self);
  QelMutexDestruct(&client->mutex);
  QelAllocatorDeallocate(allocator, client, sizeof *client);
}

// Every callback holds the client while it works.
struct ClientLock {
  QelTurnClient handle{};
  QelBool locked;
  explicit ClientLock(QelStunEndpoint* endpoint)
      : locked(QelSharedPtr_QelTurnClientImplConstructFromWeakPtr(
                   &handle, &static_cast<QelTurnClientImpl*>(endpoint->userData)->self) != nullptr) {}
  ~ClientLock() {
    if (locked) QelSharedPtr_QelTurnClientImplDestruct(&handle);
  }
  ClientLock(const ClientLock&) = delete;
  ClientLock& operator=(const ClientLock&) = delete;
};

// The user record of a transport connection is the kind byte of its owner:
// 0 an allocation's connection to its server, 1 a TCP connection's data
// connection.
QelBool IsDataConnection(void* connectionUserData) {
  return connectionUserData != nullptr && *static_cast<QelUint8*>(connectionUserData) == 1;
}

QelTurnAllocationImpl* OwnerOfConnection(void* connectionUserData) {
  return reinterpret_cast<QelTurnAllocationImpl*>(static_cast<char*>(connectionUserData) -
                                                  offsetof(QelTurnAllocationImpl, connectionKind));
}

QelTurnConnectionImpl* OwnerOfDataConnection(void* connectionUserData) {
  return reinterpret_cast<QelTurnConnectionImpl*>(static_cast<char*>(connectionUserData) -
                                                  offsetof(QelTurnConnectionImpl, connectionKind));
}

QelBool SameServer(const QelTransportAddress* server, QelTransport* transport, const QelSocketAddress* source) {
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(server);
  return server->plugIn == transport && address != nullptr && QelSocketAddressEqual(address, source);
}

// The allocation a packet belongs to: the owner of its connection, or for a
// datagram outside every opened connection the first live allocation whose
// server sent it.
QelBool FindAllocationForConnection(QelTurnClientImpl* client, QelStunConnection* connection, void* connectionUserData,
                                    QelTurnAllocation* out) {
  if (connectionUserData != nullptr) {
    if (LockAllocation(OwnerOfConnection(connectionUserData), out)) return true;
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN allocation from selfRef");
    return false;
  }
  QelTransportAddress remote;
  QelTransportAddressConstruct(&remote, client->baseTransport);
  const QelBool known = connection != nullptr && connection->transportConnection != nullptr &&
                        QelTransportConnectionGetRemoteAddress(connection->transportConnection, &remote) &&
                        QelTransportAddressGetSocketAddress(&remote) != nullptr;
  if (!known) {
    QelTransportAddressDestruct(&remote);
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Couldn't get source address for connectionless packet received");
    return false;
  }
  const QelSocketAddress source = *QelTransportAddressGetSocketAddress(&remote);
  QelTransportAddressDestruct(&remote);
  QelVector_QelWeakPtr_QelTurnAllocationImpl copy;
  if (!CopyAllocations(client, &copy)) return false;
  QelBool found = false;
  for (QelWeakPtr_QelTurnAllocationImpl* entry = copy.begin; entry != copy.end && !found; ++entry) {
    if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(out, entry) == nullptr) continue;
    QelTurnDestinationImpl* destination = out->object->destination.object;
    found = destination != nullptr && SameServer(&destination->serverAddress, client->baseTransport, &source);
    if (!found) QelSharedPtr_QelTurnAllocationImplDestruct(out);
  }
  WeakListDestructCopy(&copy);
  return found;
}

// Runs the work inside the allocation's callback guard.
template <class Work>
void Guarded(QelTurnAllocation* allocation, Work work) {
  if (!QelCallbackGuardEnter(&allocation->object->guard)) return;
  work();
  QelCallbackGuardLeave(&allocation->object->guard);
}

// The owner of a ticket, locked; false when it is gone.
struct TicketOwner {
  QelTurnAllocation allocation{};
  QelTurnChannel channel{};
  QelTurnConnection connection{};
  QelTurnRequestRecord* record = nullptr;
  QelBool Lock(RequestTicket* ticket) {
    if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&allocation, &ticket->allocation) == nullptr)
      return false;
    if (ticket->kind == RequestKind::ChannelBind &&
        QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, &ticket->channel) == nullptr)
      return false;
    if ((ticket->kind == RequestKind::Connect || ticket->kind == RequestKind::ConnectionBind) &&
        QelSharedPtr_QelTurnConnectionImplConstructFromWeakPtr(&connection, &ticket->connection) == nullptr)
      return false;
    record = RecordOf(allocation.object, channel.object, connection.object, ticket->kind);
    return record != nullptr;
  }
  ~TicketOwner() {
    QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
    QelSharedPtr_QelTurnChannelImplDestruct(&channel);
    QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
  }
};

void DispatchResponse(RequestTicket* ticket, const QelStunMessage* response) {
  TicketOwner owner;
  if (!owner.Lock(ticket)) return;
  PassSeam(Seam::ResponseDispatching);
  Guarded(&owner.allocation, [&] {
    switch (ticket->kind) {
      case RequestKind::Allocate: AllocateResponseReceived(&owner.allocation, response); break;
      case RequestKind::Refresh:
      case RequestKind::Deallocate: RefreshResponseReceived(&owner.allocation, owner.record, response); break;
      case RequestKind::CreatePermission: CreatePermissionResponseReceived(&owner.allocation, response); break;
      case RequestKind::ChannelBind: ChannelBindResponseReceived(owner.channel.object, response); break;
      case RequestKind::Connect: ConnectResponseReceived(owner.connection.object, response); break;
      case RequestKind::ConnectionBind: ConnectionBindResponseReceived(owner.connection.object, response); break;
    }
  });
}

void DispatchFailure(RequestTicket* ticket) {
  TicketOwner owner;
  if (!owner.Lock(ticket)) return;
  Guarded(&owner.allocation, [&] {
    switch (ticket->kind) {
      case RequestKind::Allocate: AllocateResponseFailed(&owner.allocation); break;
      case RequestKind::Refresh:
      case RequestKind::Deallocate: RefreshResponseFailed(&owner.allocation, owner.record); break;
      case RequestKind::CreatePermission: CreatePermissionResponseFailed(&owner.allocation); break;
      case RequestKind::ChannelBind: ChannelBindResponseFailed(owner.channel.object); break;
      case RequestKind::Connect: ConnectResponseFailed(owner.connection.object); break;
      case RequestKind::ConnectionBind: ConnectionBindResponseFailed(owner.connection.object); break;
    }
  });
}

void DispatchUnsolicited(QelTurnClientImpl* client, QelStunMessage* message, QelStunConnection* connection,
                         void* connectionUserData, const QelSocketPacketInfo* receiveContext) {
  const QelUint16 messageClass = message->type & QEL_STUN_CLASS_MASK;
  if (messageClass == QEL_STUN_CLASS_REQUEST) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Ignoring unexpected inbound request on TURN client.");
    return;
  }
  if (messageClass != QEL_STUN_CLASS_INDICATION) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Ignoring unexpected inbound STUN messsage with class 0x%04x on TURN client.",
                 messageClass);
    return;
  }
  if (IsDataConnection(connectionUserData)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Ignoring unexpected indication on TURN data connection.");
    return;
  }
  QelTurnAllocation allocation;
  if (!FindAllocationForConnection(client, connection, connectionUserData, &allocation)) return;
  Guarded(&allocation, [&] {
    const QelUint16 method = message->type & QEL_STUN_METHOD_MASK;
    if (method == QEL_STUN_METHOD_DATA) {
      DataIndicationReceived(&allocation, message, receiveContext);
    } else if (method == QEL_STUN_METHOD_CONNECTION_ATTEMPT) {
      ConnectionAttemptIndicationReceived(&allocation, message);
    } else {
      QEL_TURN_LOG(QEL_LOGLEVEL_Info, "TURN client received indication with unexpected method 0x%04x", method);
    }
  });
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

std::atomic<void (*)(Seam)> seamHook{nullptr};

}  // namespace

namespace qel::turn {

void SetSeam(void (*seam)(Seam)) { seamHook.store(seam); }

void PassSeam(Seam point) {
  if (void (*seam)(Seam) = seamHook.load()) seam(point);
}

}  // namespace qel::turn

// The STUN endpoint's callbacks; each holds the client while it works.

void QelTurnClientStunMessageReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer*,
                                      QelStunConnection* connection, void* connectionUserData,
                                      void* transactionUserData, const QelSocketPacketInfo* receiveContext) {
  RequestTicket* ticket = static_cast<RequestTicket*>(transactionUserData);
  {
    ClientLock client(endpoint);
    if (client.locked) {
      if (ticket != nullptr) {
        DispatchResponse(ticket, message);
      } else {
        DispatchUnsolicited(client.handle.object, message, connection, connectionUserData, receiveContext);
      }
    }
  }
  if (ticket != nullptr) RequestTicketDestroy(ticket);
}

void QelTurnClientNonStunPacketReceived(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length,
                                        QelStunConnection* connection, void* connectionUserData,
                                        const QelSocketPacketInfo* receiveContext) {
  ClientLock client(endpoint);
  if (!client.locked) return;
  if (IsDataConnection(connectionUserData)) {
    DataConnectionNonStunPacketReceived(OwnerOfDataConnection(connectionUserData), bytes, length);
    return;
  }
  QelTurnAllocation allocation;
  if (!FindAllocationForConnection(client.handle.object, connection, connectionUserData, &allocation)) return;
  Guarded(&allocation, [&] { ChannelDataReceived(&allocation, bytes, length, receiveContext); });
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

void QelTurnClientStunRequestFailed(QelStunEndpoint* endpoint, QelStunTransactionStatus, void* transactionUserData) {
  RequestTicket* ticket = static_cast<RequestTicket*>(transactionUserData);
  if (ticket == nullptr) return;
  {
    ClientLock client(endpoint);
    if (client.locked) DispatchFailure(ticket);
  }
  RequestTicketDestroy(ticket);
}

void QelTurnClientStartComplete(QelStunEndpoint* endpoint, QelUint8 success, QelInt status) {
  ClientLock client(endpoint);
  if (!client.locked) return;
  QelTurnClientImpl* impl = client.handle.object;
  if (success) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Turn client %p: STUN endpoint succesfully started", static_cast<void*>(impl));
  } else {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Turn client %p: STUN endpoint failed to start", static_cast<void*>(impl));
  }
  StartQueuedAllocations(impl, success, static_cast<QelUint16>(status));
}

void QelTurnClientSocketClosed(QelStunEndpoint* endpoint, QelInt) {
  ClientLock client(endpoint);
  if (!client.locked) return;
  QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Turn client %p: Underlying STUN socket closed",
               static_cast<void*>(client.handle.object));
  ImplStop(client.handle.object);
}

void* QelTurnClientNewConnection(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  char text[kRemoteTextSize] = "";
  QelTransportAddress remote;
  QelTransportAddressConstruct(&remote, static_cast<QelTurnClientImpl*>(endpoint->userData)->baseTransport);
  if (connection->transportConnection != nullptr &&
      QelTransportConnectionGetRemoteAddress(connection->transportConnection, &remote))
    QelTransportAddressGetAddressAsStr(&remote, text, sizeof text);
  QelTransportAddressDestruct(&remote);
  QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Unexpected incoming connection to TURN client endpoint %p from %s",
               static_cast<void*>(endpoint), text);
  return nullptr;
}

void QelTurnClientConnectComplete(QelStunEndpoint* endpoint, QelStunConnection*, void* connectionUserData,
                                  QelUint8 success, QelInt status) {
  ClientLock client(endpoint);
  if (!client.locked || connectionUserData == nullptr) return;
  if (IsDataConnection(connectionUserData)) {
    DataConnectionConnectComplete(OwnerOfDataConnection(connectionUserData), success, status);
    return;
  }
  QelTurnAllocation allocation;
  if (!LockAllocation(OwnerOfConnection(connectionUserData), &allocation)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN allocation from selfRef");
    return;
  }
  Guarded(&allocation, [&] { ConnectionConnectComplete(&allocation, success, status); });
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

void QelTurnClientConnectionClosed(QelStunEndpoint* endpoint, QelStunConnection*, void* connectionUserData,
                                   QelInt status) {
  ClientLock client(endpoint);
  if (!client.locked || connectionUserData == nullptr) return;
  if (IsDataConnection(connectionUserData)) {
    DataConnectionClosed(OwnerOfDataConnection(connectionUserData), status);
    return;
  }
  QelTurnAllocation allocation;
  if (!LockAllocation(OwnerOfConnection(connectionUserData), &allocation)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN allocation from selfRef");
    return;
  }
  Guarded(&allocation, [&] { ConnectionClosed(&allocation, status); });
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

QelTurnClient* QelTurnClientConstruct(QelTurnClient* client, QelTransport* baseTransport,
                                      QelTransportSocketBase* baseSocket, QelTimerManager* timerManager, void* userData,
                                      QelAllocator* allocator) {
  QelTurnClientImpl* impl = static_cast<QelTurnClientImpl*>(QelAllocatorAllocate(allocator, sizeof(QelTurnClientImpl)));
  if (impl == nullptr) return nullptr;
  if (QelStunEndpointConstruct(&impl->endpoint, baseTransport, baseSocket, 1, nullptr, 0,
                               QelTurnClientStunMessageReceived, QelTurnClientNonStunPacketReceived,
                               QelTurnClientStunRequestFailed, QelTurnClientStartComplete, QelTurnClientSocketClosed,
                               QelTurnClientNewConnection, QelTurnClientConnectComplete, QelTurnClientConnectionClosed,
                               timerManager, impl, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  impl->baseTransport = baseTransport;
  impl->timerManager = timerManager;
  impl->userData = userData;
  impl->allocator = allocator;
  impl->state = QEL_TURNCLIENTSTATE_Constructed;
  impl->self = QelWeakPtr_QelTurnClientImpl{};
  QelVector_QelWeakPtr_QelTurnAllocationImplConstructDefault(&impl->allocations, allocator);
  QelVector_QelWeakPtr_QelTurnAllocationImplConstructDefault(&impl->queuedAllocations, allocator);
  QelMutexConstruct(&impl->mutex);
  if (QelSharedPtr_QelTurnClientImplConstruct(client, impl, DestroyClient, allocator) == nullptr) {
    DestroyClient(impl, allocator);
    return nullptr;
  }
  QelWeakPtr_QelTurnClientImplConstructFromSharedPtr(&impl->self, client);
  return client;
}

QelBool QelTurnClientStart(QelTurnClient* client, QelUint16* reason) {
  QelTurnClientImpl* impl = client->object;
  *reason = kReasonMiscellaneous;
  QelMutexLock(&impl->mutex);
  if (impl->state != QEL_TURNCLIENTSTATE_Constructed) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "QelTurnClientState called for client in state %d", impl->state);
    QelMutexUnlock(&impl->mutex);
    return false;
  }
  impl->state = QEL_TURNCLIENTSTATE_Starting;
  QelMutexUnlock(&impl->mutex);
  // The endpoint's start-complete callback takes the client mutex.
  QelBool startedAtOnce = false;
  QelInt status = 0;
  const QelBool started = QelStunEndpointStart(&impl->endpoint, &startedAtOnce, &status);
  if (started && !startedAtOnce) {
    *reason = kReasonOk;
    return true;
  }
  // A start that failed at once gets no completion callback: queued
  // allocations learn of it here instead of waiting for ever.
  const QelUint16 outcome = started ? kReasonOk : static_cast<QelUint16>(status != 0 ? status : kReasonMiscellaneous);
  StartQueuedAllocations(impl, started, outcome);
  if (!started) return false;
  *reason = kReasonOk;
  return true;
}

QelBool QelTurnClientStop(QelTurnClient* client) { return ImplStop(client->object); }

QelTurnClientState QelTurnClientGetState(QelTurnClient* client) {
  QelTurnClientImpl* impl = client->object;
  QelMutexLock(&impl->mutex);
  const QelTurnClientState state = impl->state;
  QelMutexUnlock(&impl->mutex);
  return state;
}

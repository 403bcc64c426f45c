// The allocation's life: construction, start (queued behind the client),
// stop with deallocation, stop-now, the release of its resources, and the
// transport connection's events.
#include "Turn/QelTurnAllocation.h"

#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

using namespace qel::turn;

constexpr QelSizeT kRequestRecordCount = 4;

QelTurnRequestRecord* Records(QelTurnAllocationImpl* allocation, QelSizeT index) {
  QelTurnRequestRecord* records[kRequestRecordCount] = {&allocation->allocateRequest, &allocation->refreshRequest,
                                                        &allocation->deallocateRequest,
                                                        &allocation->createPermissionRequest};
  return records[index];
}

// The outstanding transactions, taken out under the mutex and abandoned
// after it is released.
struct TakenTransactions {
  QelDataBuffer ids[kRequestRecordCount];
  QelBool taken[kRequestRecordCount] = {};
  void Take(QelTurnAllocationImpl* allocation) {
    for (QelSizeT i = 0; i < kRequestRecordCount; ++i) taken[i] = RequestRecordTake(Records(allocation, i), &ids[i]);
  }
  void Abandon(QelTurnClientImpl* client) {
    for (QelSizeT i = 0; i < kRequestRecordCount; ++i) {
      if (taken[i]) AbandonTransaction(client, &ids[i]);
      taken[i] = false;
    }
  }
};

QelBool IsBeforeAllocation(QelTurnAllocationState state) {
  return state >= QEL_TURNALLOCATIONSTATE_Idle && state <= QEL_TURNALLOCATIONSTATE_WaitingForCredentials;
}

// What is left when the last handle goes: timers first (they wait for a
// running callback), then whatever a missed stop left behind.
void DestroyAllocation(QelTurnAllocationImpl* allocation, QelAllocator* allocator) {
  QelTimerDestruct(&allocation->refreshTimer);
  QelTimerDestruct(&allocation->permissionTimer);
  TakenTransactions transactions;
  transactions.Take(allocation);
  QelTurnClientImpl* client = allocation->client.object;
  transactions.Abandon(client);
  if (client != nullptr && allocation->transportConnection != nullptr)
    QelStunEndpointCloseConnection(&client->endpoint, allocation->transportConnection);
  if (client != nullptr && allocation->inClientList) {
    QelMutexLock(&client->mutex);
    WeakListRemove(&client->allocations, allocation);
    QelMutexUnlock(&client->mutex);
  }
  QelTurnDestinationImpl* destination = allocation->destination.object;
  if (destination != nullptr && allocation->inDestinationList) {
    QelMutexLock(&destination->mutex);
    WeakListRemove(&destination->allocations, allocation);
    QelMutexUnlock(&destination->mutex);
  }
  for (QelWeakPtr_QelTurnConnectionImpl* entry = allocation->connections.begin; entry != allocation->connections.end;
       ++entry)
    QelWeakPtr_QelTurnConnectionImplDestruct(entry);
  QelVector_QelWeakPtr_QelTurnConnectionImplDestruct(&allocation->connections);
  // Pending connections hold the allocation: none is left when it goes.
  QelVector_QelTurnConnectionDestruct(&allocation->pendingConnections);
  DestructTables(allocation);
  for (QelSizeT i = 0; i < kRequestRecordCount; ++i) RequestRecordDestruct(Records(allocation, i));
  QelDataBufferDestruct(&allocation->nonce);
  QelTurnStreamFramerDestruct(&allocation->framer);
  QelCallbackGuardDestruct(&allocation->guard);
  QelMutexDestruct(&allocation->mutex);
  QelSharedPtr_QelTurnDestinationImplDestruct(&allocation->destination);
  QelSharedPtr_QelTurnClientImplDestruct(&allocation->client);
  QelWeakPtr_QelTurnAllocationImplDestruct(&allocation->otherAllocation);
  QelWeakPtr_QelTurnAllocationImplDestruct(&allocation->self);
  QelAllocatorDeallocate(allocator, allocation, sizeof *allocation);
}

// The first member of a pair, not yet paired.
QelBool AcceptsPairMember(QelTurnAllocation* other) {
  qel::MutexLock lock(&other->object->mutex);
  if (!other->object->portPair) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Requested otherAllocation for port pair was not configured as a port pair");
    return false;
  }
  if (!other->object->evenPort) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Requested otherAllocation for port pair was not an even port");
    return false;
  }
  if (other->object->otherAllocation.ref != nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Requested otherAllocation for port pair is already a member of another port pair");
    return false;
  }
  return true;
}

QelBool CheckListener(QelUint8 transport, const QelTurnAllocationListenerRecord* listener) {
  const QelTurnAllocationListener* table = listener != nullptr ? listener->table : nullptr;
  if (transport == QEL_TURN_TRANSPORT_UDP) {
    if (table != nullptr && table->ChannelBindCompleted != nullptr && table->ChannelClosed != nullptr &&
        table->DataReceived != nullptr)
      return true;
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Missing necessary listener plug-in callbacks for TURN/UDP allocation");
    return false;
  }
  if (transport == QEL_TURN_TRANSPORT_TCP) {
    if (table != nullptr && table->IncomingConnection != nullptr && table->ConnectCompleted != nullptr &&
        table->ConnectionClosed != nullptr && table->ConnectionDataReceived != nullptr)
      return true;
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Missing necessary listener plug-in callbacks for TURN/TCP allocation");
    return false;
  }
  QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Unsupported transport type %d for TURN", transport);
  return false;
}

QelTurnAllocationImpl* NewAllocation(QelTurnClient* client, QelUint8 familyCode, QelUint8 transport,
                                     QelTurnDestination* destination, QelTurnAllocationListenerRecord* listener) {
  QelAllocator* allocator = client->object->allocator;
  QelTurnAllocationImpl* allocation =
      static_cast<QelTurnAllocationImpl*>(QelAllocatorAllocate(allocator, sizeof(QelTurnAllocationImpl)));
  if (allocation == nullptr) return nullptr;
  allocation->allocator = allocator;
  if (QelCallbackGuardConstruct(&allocation->guard, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, allocation, sizeof *allocation);
    return nullptr;
  }
  if (!ConstructTables(allocation)) {
    QelCallbackGuardDestruct(&allocation->guard);
    QelAllocatorDeallocate(allocator, allocation, sizeof *allocation);
    return nullptr;
  }
  allocation->state = QEL_TURNALLOCATIONSTATE_Idle;
  QelSharedPtr_QelTurnDestinationImplConstructCopy(&allocation->destination, destination);
  allocation->familyCode = familyCode;
  allocation->transport = transport;
  QelSharedPtr_QelTurnClientImplConstructCopy(&allocation->client, client);
  allocation->self = QelWeakPtr_QelTurnAllocationImpl{};
  allocation->inClientList = false;
  allocation->inDestinationList = false;
  for (QelUint& count : allocation->permissionCounts) count = 0;
  QelVector_QelWeakPtr_QelTurnConnectionImplConstructDefault(&allocation->connections, allocator);
  QelVector_QelTurnConnectionConstructDefault(&allocation->pendingConnections, allocator);
  allocation->nextChannelNumber = QEL_TURN_FIRST_CHANNEL_NUMBER;
  allocation->portPair = false;
  allocation->evenPort = false;
  allocation->otherAllocation = QelWeakPtr_QelTurnAllocationImpl{};
  allocation->reservationToken = 0;
  allocation->requestedLifetime = QEL_TIME_INFINITE;
  QelTimerConstruct(&allocation->refreshTimer, RefreshTimerExpired, allocation, client->object->timerManager);
  QelTimerConstruct(&allocation->permissionTimer, PermissionRefreshTimerExpired, allocation,
                    client->object->timerManager);
  allocation->lifetime = QEL_TIME_INFINITE;
  allocation->mappedAddress = QelSocketAddress{};
  allocation->relayedAddress = QelSocketAddress{};
  allocation->mappedAddressSet = false;
  allocation->relayedAddressSet = false;
  QelDataBufferConstruct(&allocation->nonce, 0, allocator);
  allocation->nonceSet = false;
  for (QelSizeT i = 0; i < kRequestRecordCount; ++i) RequestRecordConstruct(Records(allocation, i), allocator);
  QelTurnStreamFramerConstruct(&allocation->framer, allocator);
  allocation->listener = listener;
  allocation->closureOwed = false;
  allocation->transportConnection = nullptr;
  allocation->connectionKind = 0;
  QelMutexConstruct(&allocation->mutex);
  allocation->allocator = allocator;
  return allocation;
}

}  // namespace

namespace qel::turn {

QelBool LockAllocation(QelTurnAllocationImpl* impl, QelTurnAllocation* out) {
  return QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(out, &impl->self) != nullptr;
}

void ReportAllocateCompleted(QelTurnAllocation* allocation, QelBool success, QelUint16 reason) {
  QelTurnAllocationListenerRecord* listener = allocation->object->listener;
  if (listener != nullptr && listener->table->AllocateCompleted != nullptr)
    listener->table->AllocateCompleted(listener, allocation, success, reason);
}

void ReportAllocationClosed(QelTurnAllocation* allocation, QelUint16 reason) {
  QelMutexLock(&allocation->object->mutex);
  const QelBool owed = allocation->object->closureOwed;
  allocation->object->closureOwed = false;
  QelMutexUnlock(&allocation->object->mutex);
  if (!owed) return;
  QelTurnAllocationListenerRecord* listener = allocation->object->listener;
  if (listener != nullptr && listener->table->AllocationClosed != nullptr)
    listener->table->AllocationClosed(listener, allocation, reason);
}

void ReportCredentialsRequired(QelTurnAllocation* allocation, const QelString* realm, QelBool hasRealm) {
  QelTurnAllocationListenerRecord* listener = allocation->object->listener;
  if (listener == nullptr || listener->table->CredentialsRequired == nullptr) return;
  QelTurnDestination destination;
  QelMutexLock(&allocation->object->mutex);
  QelSharedPtr_QelTurnDestinationImplConstructCopy(&destination, &allocation->object->destination);
  QelMutexUnlock(&allocation->object->mutex);
  listener->table->CredentialsRequired(listener, allocation, &destination, hasRealm ? QelStringCStr(realm) : nullptr);
  QelSharedPtr_QelTurnDestinationImplDestruct(&destination);
}

void AfterAllocateOutcome(QelTurnAllocation* allocation, QelBool success, QelUint16 reason) {
  HandlePendingPermissions(allocation);
  HandlePendingChannels(allocation);
  HandlePendingConnections(allocation);
  HandleOtherAllocationStart(allocation, success, reason);
}

void FailAllocation(QelTurnAllocation* allocation, QelUint16 reason) {
  QelMutexLock(&allocation->object->mutex);
  allocation->object->state = QEL_TURNALLOCATIONSTATE_Stopped;
  QelMutexUnlock(&allocation->object->mutex);
  ReleaseAllocationResources(allocation);
  ReportAllocateCompleted(allocation, false, reason);
  AfterAllocateOutcome(allocation, false, reason);
}

// The first member of a pair decides the second's start: its success starts
// a waiting second member, its failure ends it with the same reason.
void HandleOtherAllocationStart(QelTurnAllocation* allocation, QelBool success, QelUint16 reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  const QelBool first = impl->portPair && impl->evenPort;
  const QelBool paired = impl->otherAllocation.ref != nullptr;
  QelTurnAllocation other{};
  const QelBool live =
      first && paired &&
      QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&other, &impl->otherAllocation) != nullptr;
  QelMutexUnlock(&impl->mutex);
  if (!first || !paired) return;
  if (!live) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Not starting other allocation in pair: expired");
    return;
  }
  // Inside the other's guard: its owner tearing it down waits for this.
  if (QelCallbackGuardEnter(&other.object->guard)) {
    QelMutexLock(&other.object->mutex);
    const QelBool waiting = other.object->state == QEL_TURNALLOCATIONSTATE_WaitingForPair;
    QelMutexUnlock(&other.object->mutex);
    QelUint16 startReason = reason;
    if (waiting && !(success && StartTurnAllocation(&other, &startReason))) FailAllocation(&other, reason);
    QelCallbackGuardLeave(&other.object->guard);
  }
  QelSharedPtr_QelTurnAllocationImplDestruct(&other);
}

// The second member of a pair starts once the first is allocated. Mutex held.
enum class PairGate { Go, Wait, Refuse };
PairGate CheckPairStart(QelTurnAllocationImpl* impl) {
  if (!impl->portPair || impl->evenPort) return PairGate::Go;
  QelTurnAllocation other;
  if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&other, &impl->otherAllocation) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not starting TURN allocation %p: handle to other allocation in pair has expired",
                 static_cast<void*>(impl));
    return PairGate::Refuse;
  }
  QelMutexLock(&other.object->mutex);
  const QelTurnAllocationState state = other.object->state;
  QelMutexUnlock(&other.object->mutex);
  PairGate gate = PairGate::Go;
  if (state == QEL_TURNALLOCATIONSTATE_WaitingForPair || state == QEL_TURNALLOCATIONSTATE_Stopping ||
      state == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not starting TURN allocation %p: other allocation %p is in state %d",
                 static_cast<void*>(impl), static_cast<void*>(other.object), state);
    gate = PairGate::Refuse;
  } else if (state != QEL_TURNALLOCATIONSTATE_Allocated) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info,
                 "TURN allocation %p: other allocation %p is not yet established; queueing allocation start",
                 static_cast<void*>(impl), static_cast<void*>(other.object));
    gate = PairGate::Wait;
  }
  QelSharedPtr_QelTurnAllocationImplDestruct(&other);
  return gate;
}

QelBool StartTurnAllocation(QelTurnAllocation* allocation, QelUint16* reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  qel::MutexLock lock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_Idle && impl->state != QEL_TURNALLOCATIONSTATE_StartQueued &&
      impl->state != QEL_TURNALLOCATIONSTATE_WaitingForPair) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Not starting TURN allocation %p: already in state %u", static_cast<void*>(impl),
                 static_cast<unsigned>(impl->state));
    return false;
  }
  switch (CheckPairStart(impl)) {
    case PairGate::Go: break;
    case PairGate::Wait:
      impl->state = QEL_TURNALLOCATIONSTATE_WaitingForPair;
      *reason = kReasonOk;
      return true;
    case PairGate::Refuse: return false;
  }
  if (impl->transportConnection != nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Not starting TURN allocation %p: already have transport connection %p",
                 static_cast<void*>(impl), static_cast<void*>(impl->transportConnection));
    return false;
  }
  QelTurnClientImpl* client = impl->client.object;
  QelTurnDestinationImpl* destination = impl->destination.object;
  QelInt connectionState = 0;
  QelInt status = 0;
  impl->transportConnection =
      client == nullptr || destination == nullptr
          ? nullptr
          : QelStunEndpointOpenConnection(&client->endpoint, &destination->serverAddress, &impl->framer.base,
                                          &impl->connectionKind, &connectionState, &status);
  if (impl->transportConnection == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error opening transport connection for TURN allocation %p",
                 static_cast<void*>(impl));
    if (status != 0) *reason = static_cast<QelUint16>(status);
    return false;
  }
  impl->state = QEL_TURNALLOCATIONSTATE_Allocating;
  if (connectionState == 2) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Transport connection %p in progress for TURN allocation %p",
                 static_cast<void*>(impl->transportConnection), static_cast<void*>(impl));
    *reason = kReasonOk;
    return true;
  }
  if (!SendAllocateRequest(impl)) {
    QelStunEndpointCloseConnection(&client->endpoint, impl->transportConnection);
    impl->transportConnection = nullptr;
    impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
    return false;
  }
  *reason = kReasonOk;
  return true;
}

void ReleaseAllocationResources(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  const QelBool stopped = impl->state == QEL_TURNALLOCATIONSTATE_Stopped;
  QelMutexUnlock(&impl->mutex);
  if (!stopped) return;
  StopAllChannels(allocation, kReasonShutDown);
  StopAllConnections(allocation, kReasonMiscellaneous);
  QelMutexLock(&impl->mutex);
  QelTurnDestination destination = impl->destination;
  impl->destination = QelTurnDestination{};
  const QelBool inDestinationList = impl->inDestinationList;
  impl->inDestinationList = false;
  TakenTransactions transactions;
  transactions.Take(impl);
  QelStunConnection* connection = impl->transportConnection;
  impl->transportConnection = nullptr;
  QelTurnClient client = impl->client;
  impl->client = QelTurnClient{};
  const QelBool inClientList = impl->inClientList;
  impl->inClientList = false;
  QelMutexUnlock(&impl->mutex);
  if (destination.object != nullptr && inDestinationList) {
    QelMutexLock(&destination.object->mutex);
    WeakListRemove(&destination.object->allocations, impl);
    QelMutexUnlock(&destination.object->mutex);
  }
  transactions.Abandon(client.object);
  if (client.object != nullptr && connection != nullptr)
    QelStunEndpointCloseConnection(&client.object->endpoint, connection);
  if (client.object != nullptr && inClientList) {
    QelMutexLock(&client.object->mutex);
    WeakListRemove(&client.object->allocations, impl);
    QelMutexUnlock(&client.object->mutex);
  }
  QelSharedPtr_QelTurnDestinationImplDestruct(&destination);
  QelSharedPtr_QelTurnClientImplDestruct(&client);
}

void ConnectionConnectComplete(QelTurnAllocation* allocation, QelBool connected, QelInt reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_Allocating) {
    if (!connected) impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
    QelMutexUnlock(&impl->mutex);
    ReleaseAllocationResources(allocation);
    return;
  }
  const QelBool sent = connected && SendAllocateRequest(impl);
  QelMutexUnlock(&impl->mutex);
  if (sent) return;
  // A connection that came up but could not carry ALLOCATE is a local failure.
  FailAllocation(allocation, connected ? kReasonMiscellaneous : static_cast<QelUint16>(reason));
}

void ConnectionClosed(QelTurnAllocation* allocation, QelInt reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  const QelUint16 outcome = reason < 0 ? kReasonMiscellaneous : static_cast<QelUint16>(reason);
  QelMutexLock(&impl->mutex);
  const QelTurnAllocationState old = impl->state;
  impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
  QelMutexUnlock(&impl->mutex);
  ReleaseAllocationResources(allocation);
  if (old == QEL_TURNALLOCATIONSTATE_Allocating || old == QEL_TURNALLOCATIONSTATE_WaitingForCredentials) {
    ReportAllocateCompleted(allocation, false, outcome);
    AfterAllocateOutcome(allocation, false, outcome);
  } else if (old == QEL_TURNALLOCATIONSTATE_Allocated) {
    ReportAllocationClosed(allocation, outcome);
  }
}

void RetryAllocationWithCredentials(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_WaitingForCredentials) {
    QelMutexUnlock(&impl->mutex);
    return;
  }
  impl->state = QEL_TURNALLOCATIONSTATE_Allocating;
  const QelBool sent = SendAllocateRequest(impl);
  QelMutexUnlock(&impl->mutex);
  if (!sent) FailAllocation(allocation, kReasonMiscellaneous);
}

void EndAllocationForClientStop(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  const QelTurnAllocationState old = impl->state;
  impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
  QelMutexUnlock(&impl->mutex);
  ReleaseAllocationResources(allocation);
  if (old == QEL_TURNALLOCATIONSTATE_StartQueued || old == QEL_TURNALLOCATIONSTATE_Allocating ||
      old == QEL_TURNALLOCATIONSTATE_WaitingForCredentials) {
    ReportAllocateCompleted(allocation, false, kReasonShutDown);
  } else if (old == QEL_TURNALLOCATIONSTATE_Allocated) {
    ReportAllocationClosed(allocation, kReasonShutDown);
  }
}

void HandleQueuedAllocation(QelTurnAllocation* allocation, QelBool success, QelUint16 reason) {
  QelMutexLock(&allocation->object->mutex);
  const QelBool queued = allocation->object->state == QEL_TURNALLOCATIONSTATE_StartQueued;
  QelMutexUnlock(&allocation->object->mutex);
  if (!queued) return;
  QelUint16 startReason = kReasonMiscellaneous;
  if (success && StartTurnAllocation(allocation, &startReason)) return;
  FailAllocation(allocation, success ? startReason : reason);
}

}  // namespace qel::turn

QelTurnAllocation* QelTurnAllocationConstruct(QelTurnAllocation* allocation, QelTurnClient* client, QelUint8 familyCode,
                                              QelUint8 transport, QelBool portPair, QelTurnAllocation* other,
                                              QelTurnDestination* destination,
                                              QelTurnAllocationListenerRecord* listener) {
  if (!CheckListener(transport, listener)) return nullptr;
  if (other != nullptr && !portPair) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "non-NULL otherAllocation passed to TURN allocation when portPair==FALSE");
    return nullptr;
  }
  if (portPair && transport == QEL_TURN_TRANSPORT_TCP) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Ignoring port pair request for TURN/TCP allocation");
    portPair = false;
    other = nullptr;
  }
  if (client == nullptr || client->object == nullptr || destination == nullptr || destination->object == nullptr)
    return nullptr;
  if (other != nullptr && !AcceptsPairMember(other)) return nullptr;
  QelTurnAllocationImpl* impl = NewAllocation(client, familyCode, transport, destination, listener);
  if (impl == nullptr) return nullptr;
  impl->portPair = portPair;
  impl->evenPort = portPair && other == nullptr;
  QelAllocator* allocator = impl->allocator;
  if (QelSharedPtr_QelTurnAllocationImplConstruct(allocation, impl, DestroyAllocation, allocator) == nullptr) {
    DestroyAllocation(impl, allocator);
    return nullptr;
  }
  QelWeakPtr_QelTurnAllocationImplConstructFromSharedPtr(&impl->self, allocation);
  QelMutexLock(&client->object->mutex);
  impl->inClientList = WeakListAppend(&client->object->allocations, allocation);
  QelMutexUnlock(&client->object->mutex);
  QelMutexLock(&destination->object->mutex);
  impl->inDestinationList = impl->inClientList && WeakListAppend(&destination->object->allocations, allocation);
  QelMutexUnlock(&destination->object->mutex);
  if (!impl->inDestinationList) {
    QelSharedPtr_QelTurnAllocationImplDestruct(allocation);
    return nullptr;
  }
  if (other != nullptr) {
    // The pair: each member holds the other weakly.
    QelWeakPtr_QelTurnAllocationImplConstructFromSharedPtr(&impl->otherAllocation, other);
    qel::MutexLock lock(&other->object->mutex);
    QelWeakPtr_QelTurnAllocationImplConstructFromSharedPtr(&other->object->otherAllocation, allocation);
  }
  return allocation;
}

QelBool QelTurnAllocationStart(QelTurnAllocation* allocation, QelUint16* reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  *reason = kReasonMiscellaneous;
  QelMutexLock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_Idle) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not starting TURN allocation %p: already in state %u", static_cast<void*>(impl),
                 static_cast<unsigned>(impl->state));
    QelMutexUnlock(&impl->mutex);
    return false;
  }
  // StartQueued refuses a second start from here on.
  impl->state = QEL_TURNALLOCATIONSTATE_StartQueued;
  QelTurnClientImpl* client = impl->client.object;
  QelMutexUnlock(&impl->mutex);
  // The client's start takes its queue in the section that makes it
  // Started: queued here, the allocation is the client's to start; seen
  // Started, it is this call's.
  QelMutexLock(&client->mutex);
  const QelTurnClientState clientState = client->state;
  const QelBool notYetStarted =
      clientState == QEL_TURNCLIENTSTATE_Constructed || clientState == QEL_TURNCLIENTSTATE_Starting;
  const QelBool queued = notYetStarted && WeakListAppend(&client->queuedAllocations, allocation);
  QelMutexUnlock(&client->mutex);
  PassSeam(Seam::StartDecided);
  if (queued) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "TURN allocation %p: client %p has not yet started; queueing allocation start",
                 static_cast<void*>(impl), static_cast<void*>(client));
    *reason = kReasonOk;
    return true;
  }
  if (clientState == QEL_TURNCLIENTSTATE_Started) return StartTurnAllocation(allocation, reason);
  if (notYetStarted) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Failure queueing TURN allocation %p on client %p", static_cast<void*>(impl),
                 static_cast<void*>(client));
  } else {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not starting TURN allocation %p: client %p has already stopped",
                 static_cast<void*>(impl), static_cast<void*>(client));
  }
  QelMutexLock(&impl->mutex);
  if (impl->state == QEL_TURNALLOCATIONSTATE_StartQueued) impl->state = QEL_TURNALLOCATIONSTATE_Idle;
  QelMutexUnlock(&impl->mutex);
  return false;
}

void QelTurnAllocationStop(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelTimerStop(&impl->refreshTimer);
  QelTimerStop(&impl->permissionTimer);
  QelMutexLock(&impl->mutex);
  const QelTurnAllocationState old = impl->state;
  if (old == QEL_TURNALLOCATIONSTATE_Stopping || old == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not stopping TURN allocation %p: already in state %u", static_cast<void*>(impl),
                 static_cast<unsigned>(old));
    QelMutexUnlock(&impl->mutex);
    return;
  }
  TakenTransactions transactions;
  transactions.Take(impl);
  impl->state = QEL_TURNALLOCATIONSTATE_Stopping;
  QelTurnClient client;
  QelSharedPtr_QelTurnClientImplConstructCopy(&client, &impl->client);
  QelMutexUnlock(&impl->mutex);
  transactions.Abandon(client.object);
  QelSharedPtr_QelTurnClientImplDestruct(&client);
  if (old == QEL_TURNALLOCATIONSTATE_Allocating || old == QEL_TURNALLOCATIONSTATE_Allocated) {
    QelMutexLock(&impl->mutex);
    if (impl->state == QEL_TURNALLOCATIONSTATE_Stopping) SendRefreshRequest(impl, true);
    QelMutexUnlock(&impl->mutex);
  }
  HandlePendingPermissions(allocation);
  StopAllChannels(allocation, kReasonShutDown);
  ReleaseAllocationResources(allocation);
  if (IsBeforeAllocation(old)) {
    ReportAllocateCompleted(allocation, false, kReasonShutDown);
    HandleOtherAllocationStart(allocation, false, kReasonShutDown);
  }
}

void QelTurnAllocationStopNow(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelTimerStop(&impl->refreshTimer);
  QelTimerStop(&impl->permissionTimer);
  QelCallbackGuardDisable(&impl->guard);
  QelMutexLock(&impl->mutex);
  const QelTurnAllocationState old = impl->state;
  if (old == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not stopping TURN allocation %p: already in state %u", static_cast<void*>(impl),
                 static_cast<unsigned>(old));
    QelMutexUnlock(&impl->mutex);
    return;
  }
  impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
  QelMutexUnlock(&impl->mutex);
  HandlePendingPermissions(allocation);
  ReleaseAllocationResources(allocation);
  if (IsBeforeAllocation(old)) {
    ReportAllocateCompleted(allocation, false, kReasonShutDown);
    HandleOtherAllocationStart(allocation, false, kReasonShutDown);
  }
}

QelBool QelTurnAllocationGetMappedAddress(QelTurnAllocation* allocation, QelSocketAddress* address) {
  qel::MutexLock lock(&allocation->object->mutex);
  if (!allocation->object->mappedAddressSet) return false;
  *address = allocation->object->mappedAddress;
  return true;
}

QelBool QelTurnAllocationGetRelayedAddress(QelTurnAllocation* allocation, QelSocketAddress* address) {
  qel::MutexLock lock(&allocation->object->mutex);
  if (!allocation->object->relayedAddressSet) return false;
  *address = allocation->object->relayedAddress;
  return true;
}

QelTurnAllocationState QelTurnAllocationGetState(QelTurnAllocation* allocation) {
  qel::MutexLock lock(&allocation->object->mutex);
  return allocation->object->state;
}

void QelTurnAllocationSetRequestedLifetime(QelTurnAllocation* allocation, QelTime lifetime) {
  qel::MutexLock lock(&allocation->object->mutex);
  allocation->object->requestedLifetime = lifetime;
}

QelTransportConnection* QelTurnAllocationGetTransportConnection(QelTurnAllocation* allocation) {
  qel::MutexLock lock(&allocation->object->mutex);
  QelStunConnection* connection = allocation->object->transportConnection;
  return connection != nullptr ? connection->transportConnection : nullptr;
}

QelTurnAllocationListener* QelTurnAllocationListenerConstruct(
    QelTurnAllocationListener* table, decltype(QelTurnAllocationListener::AllocateCompleted) allocateCompleted,
    decltype(QelTurnAllocationListener::CredentialsRequired) credentialsRequired,
    decltype(QelTurnAllocationListener::AllocationClosed) allocationClosed,
    decltype(QelTurnAllocationListener::PermissionCreated) permissionCreated,
    decltype(QelTurnAllocationListener::ChannelBindCompleted) channelBindCompleted,
    decltype(QelTurnAllocationListener::ChannelClosed) channelClosed,
    decltype(QelTurnAllocationListener::DataReceived) dataReceived,
    decltype(QelTurnAllocationListener::IncomingConnection) incomingConnection,
    decltype(QelTurnAllocationListener::ConnectCompleted) connectCompleted,
    decltype(QelTurnAllocationListener::ConnectionClosed) connectionClosed,
    decltype(QelTurnAllocationListener::ConnectionDataReceived) connectionDataReceived) {
  *table = QelTurnAllocationListener{
      allocateCompleted, credentialsRequired, allocationClosed, permissionCreated, channelBindCompleted,  channelClosed,
      dataReceived,      incomingConnection,  connectCompleted, connectionClosed,  connectionDataReceived};
  return table;
}

void QelTurnAllocationListenerDestruct(QelTurnAllocationListener*) {}

void QelTurnAllocationListenerRecordConstruct(QelTurnAllocationListenerRecord* record,
                                              const QelTurnAllocationListener* table) {
  record->table = table;
}

void QelTurnAllocationListenerRecordDestruct(QelTurnAllocationListenerRecord*) {}

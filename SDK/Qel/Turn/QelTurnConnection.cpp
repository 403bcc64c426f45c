// Relayed TCP connections: CONNECT, CONNECTION-ATTEMPT, the data connection
// and its CONNECTION-BIND, sending, and the ends of a connection.
#include "Turn/QelTurnConnection.h"

#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

using namespace qel::turn;

constexpr QelUint16 kReasonBadRequest = 400;
constexpr QelUint16 kReasonAllocationMismatch = 437;

// What a step decided for the owner, reported after the mutex is released.
struct ConnectionReport {
  enum class Kind { None, ConnectCompleted, Closed, CredentialsRequired } kind = Kind::None;
  QelBool success = false;
  QelUint16 reason = 0;
  QelString realm{};
  QelBool hasRealm = false;
  QelBool offerIncoming = false;  // a bound incoming connection goes to IncomingConnection
};

// Resources a step took out under the mutex, given up after it.
struct Released {
  QelDataBuffer ids[2];
  QelBool taken[2] = {};
  QelStunConnection* dataConnection = nullptr;
  QelTurnConnection pending{};  // the pending list's handle
  QelTurnClient client{};
};

void TakePending(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection, Released* released) {
  if (!connection->pending) return;
  for (QelTurnConnection* entry = allocation->pendingConnections.begin; entry != allocation->pendingConnections.end;
       ++entry) {
    if (entry->object != connection) continue;
    released->pending = *entry;
    QelVector_QelTurnConnectionErase(&allocation->pendingConnections, entry);
    break;
  }
  connection->pending = false;
}

// Allocation mutex held: the connection is Closed and gives up its
// transactions and data connection.
void TakeResources(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection, Released* released) {
  released->taken[0] = RequestRecordTake(&connection->connectRequest, &released->ids[0]);
  released->taken[1] = RequestRecordTake(&connection->connectionBindRequest, &released->ids[1]);
  released->dataConnection = connection->dataConnection;
  connection->dataConnection = nullptr;
  if (released->client.object == nullptr)
    QelSharedPtr_QelTurnClientImplConstructCopy(&released->client, &allocation->client);
  connection->state = QEL_TURNCONNECTIONSTATE_Closed;
}

void GiveUp(Released* released) {
  QelTurnClientImpl* client = released->client.object;
  for (QelSizeT i = 0; i < 2; ++i) {
    if (released->taken[i]) AbandonTransaction(client, &released->ids[i]);
  }
  if (client != nullptr && released->dataConnection != nullptr)
    QelStunEndpointCloseConnection(&client->endpoint, released->dataConnection);
  QelSharedPtr_QelTurnClientImplDestruct(&released->client);
  QelSharedPtr_QelTurnConnectionImplDestruct(&released->pending);
}

void Report(QelTurnConnection* connection, ConnectionReport* report) {
  QelTurnAllocation* allocation = &connection->object->allocation;
  QelTurnAllocationListenerRecord* listener = allocation->object->listener;
  switch (report->kind) {
    case ConnectionReport::Kind::None: break;
    case ConnectionReport::Kind::ConnectCompleted:
      listener->table->ConnectCompleted(listener, allocation, connection, report->success, report->reason);
      break;
    case ConnectionReport::Kind::Closed:
      listener->table->ConnectionClosed(listener, allocation, connection, report->reason);
      break;
    case ConnectionReport::Kind::CredentialsRequired:
      ReportCredentialsRequired(allocation, &report->realm, report->hasRealm);
      break;
  }
  QelStringDestruct(&report->realm);
}

// Allocation mutex held: the failure of an outgoing connection is reported,
// an incoming one is dropped silently.
void Fail(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection, QelUint16 reason,
          ConnectionReport* report, Released* released) {
  TakeResources(allocation, connection, released);
  TakePending(allocation, connection, released);
  if (connection->incoming) return;
  report->kind = ConnectionReport::Kind::ConnectCompleted;
  report->success = false;
  report->reason = reason;
}

QelBool SendConnectRequest(QelTurnConnectionImpl* connection) {
  if (connection->state == QEL_TURNCONNECTIONSTATE_Closed) return false;
  QelTurnAllocationImpl* allocation = connection->allocation.object;
  QelAllocator* allocator = allocation->allocator;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_CONNECT, QEL_STUN_CLASS_REQUEST, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN Connect request");
    return false;
  }
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  const QelBool sent = AddXorPeerAddress(&message, &connection->peer, allocator,
                                         "Could not add TURN XOR-PEER-ADDRESS attribute to CONNECTION-BIND request") &&
                       AddCredentialsAndSoftware(allocation, &message, &connection->connectRequest, &key) &&
                       SendConnectionRequest(connection, &message, &connection->connectRequest, QEL_STUN_METHOD_CONNECT,
                                             &key, RequestKind::Connect, "CONNECT");
  if (sent && QelLogIsEnabled(QEL_LOGLEVEL_Sent, TurnCategory())) {
    char peer[kAddressTextSize];
    QEL_TURN_LOG(QEL_LOGLEVEL_Sent, "Sent TURN CONNECT request connecting to %s for connection %p, allocation %p",
                 QelSocketAddressToString(&connection->peer, peer, sizeof peer), static_cast<void*>(connection),
                 static_cast<void*>(allocation));
  }
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

QelBool SendConnectionBindRequest(QelTurnConnectionImpl* connection) {
  connection->state = QEL_TURNCONNECTIONSTATE_Binding;
  QelTurnAllocationImpl* allocation = connection->allocation.object;
  QelAllocator* allocator = allocation->allocator;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_CONNECTION_BIND, QEL_STUN_CLASS_REQUEST, allocator) ==
      nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN ConnectionBind request");
    return false;
  }
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  QelStunAttribute id;
  const QelBool built = QelStunAttributeConstructConnectionId(&id, connection->connectionId, allocator) != nullptr;
  if (!built) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN CONNECTION-ID attribute");
  const QelBool sent =
      built && AddAttribute(&message, &id, "Could not add TURN CONNECTION-ID attribute to CONNECTION-BIND request") &&
      AddCredentialsAndSoftware(allocation, &message, &connection->connectionBindRequest, &key) &&
      SendConnectionRequest(connection, &message, &connection->connectionBindRequest, QEL_STUN_METHOD_CONNECTION_BIND,
                            &key, RequestKind::ConnectionBind, "CONNECTION-BIND");
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

// Allocation mutex held. Opens the data connection; CONNECTION-BIND follows
// now when it is connected at once, else on its connect completion.
QelBool OpenTurnDataConnection(QelTurnConnectionImpl* connection) {
  QelTurnAllocationImpl* allocation = connection->allocation.object;
  QelTurnClientImpl* client = allocation->client.object;
  QelTurnDestinationImpl* destination = allocation->destination.object;
  QelInt connectionState = 0;
  QelInt status = 0;
  connection->dataConnection =
      client == nullptr || destination == nullptr
          ? nullptr
          : QelStunEndpointOpenConnection(&client->endpoint, &destination->serverAddress, &connection->framer.base,
                                          &connection->connectionKind, &connectionState, &status);
  if (connection->dataConnection == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error opening transport connection for TURN data connection %p",
                 static_cast<void*>(connection));
    return false;
  }
  return connectionState != 1 || SendConnectionBindRequest(connection);
}

QelBool LockConnection(QelTurnConnectionImpl* impl, QelTurnConnection* out) {
  return QelSharedPtr_QelTurnConnectionImplConstructFromWeakPtr(out, &impl->self) != nullptr;
}

void LeaveConnectionsList(QelTurnAllocationImpl* allocation, const QelTurnConnectionImpl* connection) {
  for (QelWeakPtr_QelTurnConnectionImpl* entry = allocation->connections.begin; entry != allocation->connections.end;
       ++entry) {
    if (entry->object != connection) continue;
    QelWeakPtr_QelTurnConnectionImplDestruct(entry);
    QelVector_QelWeakPtr_QelTurnConnectionImplErase(&allocation->connections, entry);
    return;
  }
}

void DestroyConnection(QelTurnConnectionImpl* connection, QelAllocator* allocator) {
  QelTurnAllocationImpl* allocation = connection->allocation.object;
  Released released;
  QelMutexLock(&allocation->mutex);
  TakeResources(allocation, connection, &released);
  LeaveConnectionsList(allocation, connection);
  QelMutexUnlock(&allocation->mutex);
  GiveUp(&released);
  QelTurnStreamFramerDestruct(&connection->framer);
  RequestRecordDestruct(&connection->connectRequest);
  RequestRecordDestruct(&connection->connectionBindRequest);
  QelWeakPtr_QelTurnConnectionImplDestruct(&connection->self);
  QelSharedPtr_QelTurnAllocationImplDestruct(&connection->allocation);
  QelAllocatorDeallocate(allocator, connection, sizeof *connection);
}

// Live connections of the allocation, as handles.
void CollectConnections(QelTurnAllocationImpl* allocation, QelVector_QelTurnConnection* connections) {
  QelVector_QelTurnConnectionConstructDefault(connections, allocation->allocator);
  qel::MutexLock lock(&allocation->mutex);
  for (QelWeakPtr_QelTurnConnectionImpl* entry = allocation->connections.begin; entry != allocation->connections.end;
       ++entry) {
    QelTurnConnection connection;
    if (QelSharedPtr_QelTurnConnectionImplConstructFromWeakPtr(&connection, entry) == nullptr) continue;
    if (!QelVector_QelTurnConnectionPushBack(connections, &connection))
      QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
  }
}

void ReleaseConnections(QelVector_QelTurnConnection* connections) {
  for (QelTurnConnection* connection = connections->begin; connection != connections->end; ++connection)
    QelSharedPtr_QelTurnConnectionImplDestruct(connection);
  QelVector_QelTurnConnectionDestruct(connections);
}

// Ends a connection: an outgoing one not yet ready hears ConnectCompleted,
// a ready one ConnectionClosed.
void StopConnection(QelTurnConnection* connection, QelUint16 reason) {
  QelTurnConnectionImpl* impl = connection->object;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  ConnectionReport report;
  QelStringConstructDefault(&report.realm, allocation->allocator);
  Released released;
  QelMutexLock(&allocation->mutex);
  const QelTurnConnectionState old = impl->state;
  if (old == QEL_TURNCONNECTIONSTATE_Ready) {
    report.kind = ConnectionReport::Kind::Closed;
  } else if (old != QEL_TURNCONNECTIONSTATE_Closed && !impl->incoming) {
    report.kind = ConnectionReport::Kind::ConnectCompleted;
  }
  report.reason = reason;
  TakeResources(allocation, impl, &released);
  TakePending(allocation, impl, &released);
  QelMutexUnlock(&allocation->mutex);
  GiveUp(&released);
  Report(connection, &report);
}

void HandleConnectSuccess(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection,
                          const QelStunMessage* response, ConnectionReport* report, Released* released) {
  const QelStunAttribute* id = nullptr;
  QelBool duplicate = false;
  QelUint16 unsupported = 0;
  for (const QelStunAttribute* a = response->attributes.begin; a != response->attributes.end; ++a) {
    if (a->type == QEL_STUN_ATTRIBUTE_CONNECTION_ID) {
      duplicate = duplicate || id != nullptr;
      id = a;
    } else if (QelStunAttributeIsUnknownComprehensionRequired(a->type) && unsupported == 0) {
      unsupported = a->type;
    }
  }
  if (duplicate) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received CONNECT response included duplicate CONNECTION-ID attribute");
  } else if (unsupported != 0) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received CONNECT response included unsupported non-optional attribute 0x%04x",
                 unsupported);
  } else if (id == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received CONNECT response did not include CONNECTION-ID attribute");
  }
  if (duplicate || unsupported != 0 || id == nullptr) {
    Fail(allocation, connection, 0, report, released);
    return;
  }
  connection->connectionId = *QelStunAttributeGetUint32(id);
  QelTurnClientImpl* client = allocation->client.object;
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Successful TURN Connect for %s connection 0x%08x, connected over %s",
               TransportName(allocation->transport), connection->connectionId,
               client != nullptr ? QelTransportGetPlugInName(client->baseTransport) : "");
  connection->state = QEL_TURNCONNECTIONSTATE_Connected;
  if (!OpenTurnDataConnection(connection)) Fail(allocation, connection, kReasonMiscellaneous, report, released);
}

// The generic error rules for CONNECT and CONNECTION-BIND; retry resends.
void HandleConnectionError(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection,
                           const QelStunMessage* response, QelTurnRequestRecord* record, const char* requestName,
                           QelBool (*resend)(QelTurnConnectionImpl*), ConnectionReport* report, Released* released) {
  ErrorResponse error;
  if (!ReadErrorResponse(response, requestName, requestName, &error)) {
    Fail(allocation, connection, 0, report, released);
    return;
  }
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received error response to %s: %d %.*s", requestName, error.code,
               static_cast<int>(error.error->reason.length), reinterpret_cast<const char*>(error.error->reason.data));
  switch (HandleGenericResponseErrors(allocation, record, &error, &report->realm, &report->hasRealm)) {
    case ErrorDecision::Retry:
      if (!resend(connection)) Fail(allocation, connection, error.code, report, released);
      return;
    case ErrorDecision::CredentialsRequired: report->kind = ConnectionReport::Kind::CredentialsRequired; return;
    case ErrorDecision::Failed: Fail(allocation, connection, error.code, report, released); return;
  }
}

// After the answer to CONNECTION-BIND everything on the data connection is
// the peer's bytes.
void SwitchToPassThrough(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* connection,
                         QelStunConnection* dataConnection) {
  QelTurnClientImpl* client = allocation->client.object;
  if (client != nullptr && dataConnection != nullptr)
    QelStunEndpointSetConnectionPassThrough(&client->endpoint, dataConnection, true);
  connection->framer.passThrough = true;
}

// Offers a bound incoming connection to the owner; a refusal closes it.
void OfferIncoming(QelTurnConnection* connection, QelTurnConnection* pending) {
  QelTurnConnectionImpl* impl = connection->object;
  QelTurnAllocationListenerRecord* listener = impl->allocation.object->listener;
  void* owner = listener->table->IncomingConnection(listener, &impl->allocation, pending);
  // Two uses are ours: the pending list's (now `pending`) and this call's.
  constexpr QelInt kOurs = 2;
  const QelInt uses = QelSharedPtrRefCountGetUseCount(connection->ref);
  if (owner != nullptr) {
    qel::MutexLock lock(&impl->allocation.object->mutex);
    impl->ownerRecord = owner;
    if (uses <= kOurs)
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Turn newConnection callback did not save reference to accepted connection");
    return;
  }
  if (uses > kOurs)
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Turn newConnection callback saved reference to rejected connection");
  QelTurnConnectionStop(connection);
}

// Allocation mutex held.
QelBool BuildConnection(QelTurnConnection* connection, QelTurnAllocation* allocation, const QelSocketAddress* peer,
                        QelBool* sendNow) {
  QelTurnAllocationImpl* impl = allocation->object;
  if (impl->transport != QEL_TURN_TRANSPORT_TCP) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "TURN/UDP must use channels, not connections");
    return false;
  }
  if (impl->state == QEL_TURNALLOCATIONSTATE_Stopping || impl->state == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Cannot create TURN connection when allocation is stopping/stopped");
    return false;
  }
  QelTurnConnectionImpl* record =
      static_cast<QelTurnConnectionImpl*>(QelAllocatorAllocate(impl->allocator, sizeof(QelTurnConnectionImpl)));
  if (record == nullptr) return false;
  record->state = QEL_TURNCONNECTIONSTATE_Idle;
  QelSharedPtr_QelTurnAllocationImplConstructCopy(&record->allocation, allocation);
  record->connectionId = QEL_TURN_CONNECTION_ID_UNKNOWN;
  record->peer = *peer;
  QelTurnStreamFramerConstruct(&record->framer, impl->allocator);
  record->dataConnection = nullptr;
  record->connectionKind = 1;
  RequestRecordConstruct(&record->connectRequest, impl->allocator);
  RequestRecordConstruct(&record->connectionBindRequest, impl->allocator);
  record->self = QelWeakPtr_QelTurnConnectionImpl{};
  record->incoming = false;
  record->pending = false;
  record->ownerRecord = nullptr;
  if (QelSharedPtr_QelTurnConnectionImplConstruct(connection, record, DestroyConnection, impl->allocator) == nullptr) {
    *connection = QelTurnConnection{};
    DestroyConnection(record, impl->allocator);
    return false;
  }
  QelWeakPtr_QelTurnConnectionImplConstructFromSharedPtr(&record->self, connection);
  QelWeakPtr_QelTurnConnectionImpl entry;
  QelWeakPtr_QelTurnConnectionImplConstructFromSharedPtr(&entry, connection);
  if (!QelVector_QelWeakPtr_QelTurnConnectionImplPushBack(&impl->connections, &entry)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error inserting TURN connection into connections list");
    QelWeakPtr_QelTurnConnectionImplDestruct(&entry);
    return false;
  }
  if (impl->state == QEL_TURNALLOCATIONSTATE_Allocated) {
    record->state = QEL_TURNCONNECTIONSTATE_Connecting;
    *sendNow = true;
  }
  return true;
}

// Runs `step` (allocation, report, released) under the allocation's mutex for
// a connection that is still alive; what it released is given up and its
// report made once the mutex is released. False when the connection is gone.
template <class Step>
bool UnderAllocationMutex(QelTurnConnectionImpl* impl, Step step) {
  QelTurnConnection connection;
  if (!LockConnection(impl, &connection)) return false;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  ConnectionReport report;
  QelStringConstructDefault(&report.realm, allocation->allocator);
  Released released;
  QelMutexLock(&allocation->mutex);
  step(allocation, &report, &released);
  QelMutexUnlock(&allocation->mutex);
  if (report.offerIncoming) OfferIncoming(&connection, &released.pending);
  GiveUp(&released);
  Report(&connection, &report);
  QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
  return true;
}

}  // namespace

namespace qel::turn {

void HandlePendingConnections(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelVector_QelTurnConnection connections;
  CollectConnections(impl, &connections);
  for (QelTurnConnection* connection = connections.begin; connection != connections.end; ++connection) {
    QelTurnConnectionImpl* pending = connection->object;
    ConnectionReport report;
    QelStringConstructDefault(&report.realm, impl->allocator);
    Released released;
    QelMutexLock(&impl->mutex);
    if (pending->state == QEL_TURNCONNECTIONSTATE_Idle) {
      const QelBool allocated = impl->state == QEL_TURNALLOCATIONSTATE_Allocated;
      // The server connected an incoming one already: it only needs its data connection.
      if (allocated) {
        pending->state = pending->incoming ? QEL_TURNCONNECTIONSTATE_Connected : QEL_TURNCONNECTIONSTATE_Connecting;
      }
      const QelBool started =
          allocated && (pending->incoming ? OpenTurnDataConnection(pending) : SendConnectRequest(pending));
      if (!started) Fail(impl, pending, allocated ? kReasonBadRequest : kReasonAllocationMismatch, &report, &released);
    }
    QelMutexUnlock(&impl->mutex);
    GiveUp(&released);
    Report(connection, &report);
  }
  ReleaseConnections(&connections);
}

void StopAllConnections(QelTurnAllocation* allocation, QelUint16 reason) {
  QelVector_QelTurnConnection connections;
  CollectConnections(allocation->object, &connections);
  for (QelTurnConnection* connection = connections.begin; connection != connections.end; ++connection)
    StopConnection(connection, reason);
  ReleaseConnections(&connections);
}

void ConnectResponseReceived(QelTurnConnectionImpl* impl, const QelStunMessage* response) {
  UnderAllocationMutex(impl, [&](QelTurnAllocationImpl* allocation, ConnectionReport* report, Released* released) {
    if (impl->state != QEL_TURNCONNECTIONSTATE_Connecting || !RequestRecordAccept(&impl->connectRequest, response))
      return;
    if (!CheckResponseType(response, QEL_STUN_METHOD_CONNECT, "a Connect response")) {
      Fail(allocation, impl, 0, report, released);
    } else if (IsSuccess(response)) {
      HandleConnectSuccess(allocation, impl, response, report, released);
    } else {
      HandleConnectionError(allocation, impl, response, &impl->connectRequest, "CONNECT", SendConnectRequest, report,
                            released);
    }
  });
}

namespace {

// A CONNECT or CONNECTION-BIND that got no answer fails the connection when
// it is still the request the connection waits for in `state`.
void RequestFailed(QelTurnConnectionImpl* impl, QelTurnConnectionState state, QelTurnRequestRecord* request,
                   QelUint16 reason) {
  UnderAllocationMutex(impl, [&](QelTurnAllocationImpl* allocation, ConnectionReport* report, Released* released) {
    if (impl->state == state && request->method != -1) {
      request->method = -1;
      Fail(allocation, impl, reason, report, released);
    }
  });
}

}  // namespace

void ConnectResponseFailed(QelTurnConnectionImpl* impl) {
  RequestFailed(impl, QEL_TURNCONNECTIONSTATE_Connecting, &impl->connectRequest, kReasonTimedOut);
}

namespace {

// A success answer to CONNECTION-BIND: the connection is ready unless the
// answer carries an attribute it must understand and does not.
void HandleConnectionBindSuccess(QelTurnAllocationImpl* allocation, QelTurnConnectionImpl* impl,
                                 const QelStunMessage* response, ConnectionReport* report, Released* released) {
  QelUint16 unsupported = 0;
  for (const QelStunAttribute* a = response->attributes.begin; a != response->attributes.end && !unsupported; ++a) {
    if (QelStunAttributeIsUnknownComprehensionRequired(a->type)) unsupported = a->type;
  }
  if (unsupported != 0) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received CONNECTION-BIND response included unsupported non-optional attribute 0x%04x", unsupported);
    Fail(allocation, impl, 0, report, released);
    return;
  }
  QelTurnClientImpl* client = allocation->client.object;
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Successful TURN ConnectionBind for %s connection 0x%08x, connected over %s",
               TransportName(allocation->transport), impl->connectionId,
               client != nullptr ? QelTransportGetPlugInName(client->baseTransport) : "");
  impl->state = QEL_TURNCONNECTIONSTATE_Ready;
  if (impl->incoming) {
    report->offerIncoming = true;
  } else {
    report->kind = ConnectionReport::Kind::ConnectCompleted;
    report->success = true;
  }
}

}  // namespace

void ConnectionBindResponseReceived(QelTurnConnectionImpl* impl, const QelStunMessage* response) {
  UnderAllocationMutex(impl, [&](QelTurnAllocationImpl* allocation, ConnectionReport* report, Released* released) {
    if (impl->state != QEL_TURNCONNECTIONSTATE_Binding || !RequestRecordAccept(&impl->connectionBindRequest, response))
      return;
    QelStunConnection* dataConnection = impl->dataConnection;
    if (!CheckResponseType(response, QEL_STUN_METHOD_CONNECTION_BIND, "a ConnectionBind response")) {
      Fail(allocation, impl, 0, report, released);
    } else if (IsSuccess(response)) {
      HandleConnectionBindSuccess(allocation, impl, response, report, released);
    } else {
      HandleConnectionError(allocation, impl, response, &impl->connectionBindRequest, "CONNECTION-BIND",
                            SendConnectionBindRequest, report, released);
    }
    if (impl->state != QEL_TURNCONNECTIONSTATE_Binding) {
      SwitchToPassThrough(allocation, impl, dataConnection);
      TakePending(allocation, impl, released);
    }
  });
}

void ConnectionBindResponseFailed(QelTurnConnectionImpl* impl) {
  RequestFailed(impl, QEL_TURNCONNECTIONSTATE_Binding, &impl->connectionBindRequest, 0);
}

void ConnectionAttemptIndicationReceived(QelTurnAllocation* allocation, const QelStunMessage* indication) {
  const QelSocketAddress* peer = nullptr;
  const QelUint* id = nullptr;
  for (const QelStunAttribute* a = indication->attributes.begin; a != indication->attributes.end; ++a) {
    if (a->type == QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS) {
      peer = QelStunAttributeGetAddress(a);
    } else if (a->type == QEL_STUN_ATTRIBUTE_CONNECTION_ID) {
      id = QelStunAttributeGetUint32(a);
    } else if (QelStunAttributeIsUnknownComprehensionRequired(a->type)) {
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                   "Received CONNECTION-ATTEMPT indication included unsupported non-optional attribute 0x%04x",
                   a->type);
      return;
    }
  }
  if (peer == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received CONNECTION-ATTEMPT indication did not include XOR-PEER-ADDRESS attribute.");
    return;
  }
  if (id == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received CONNECTION-ATTEMPT indication did not include CONNECTION-ID attribute.");
    return;
  }
  char text[kPeerTextSize];
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received CONNECTION-ATTEMPT indication from %s, creating data channel",
               QelSocketAddressToString(peer, text, sizeof text));
  QelTurnConnection connection;
  QelBool sendNow = false;
  if (!QelTurnConnectionConstruct_(&connection, allocation, peer, &sendNow)) return;
  QelTurnConnectionImpl* impl = connection.object;
  QelTurnAllocationImpl* allocationImpl = allocation->object;
  Released released;
  QelMutexLock(&allocationImpl->mutex);
  impl->incoming = true;
  impl->connectionId = *id;
  QelTurnConnection pendingHandle;
  QelSharedPtr_QelTurnConnectionImplConstructCopy(&pendingHandle, &connection);
  if (!QelVector_QelTurnConnectionPushBack(&allocationImpl->pendingConnections, &pendingHandle)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error inserting TURN connection into pending connections list");
    released.pending = pendingHandle;
    TakeResources(allocationImpl, impl, &released);
  } else {
    impl->pending = true;
    // An incoming connection is never sent CONNECT: it is connected already.
    impl->state = QEL_TURNCONNECTIONSTATE_Idle;
    if (allocationImpl->state == QEL_TURNALLOCATIONSTATE_Allocated) {
      impl->state = QEL_TURNCONNECTIONSTATE_Connected;
      if (!OpenTurnDataConnection(impl)) {
        TakeResources(allocationImpl, impl, &released);
        TakePending(allocationImpl, impl, &released);
      }
    }
  }
  QelMutexUnlock(&allocationImpl->mutex);
  GiveUp(&released);
  QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
}

void DataConnectionConnectComplete(QelTurnConnectionImpl* impl, QelBool connected, QelInt reason) {
  const bool alive =
      UnderAllocationMutex(impl, [&](QelTurnAllocationImpl* allocation, ConnectionReport* report, Released* released) {
        // Closed at once: a connection left Connected without its data
        // connection would report its failure a second time when it is stopped.
        if (impl->state == QEL_TURNCONNECTIONSTATE_Connected && (!connected || !SendConnectionBindRequest(impl)))
          Fail(allocation, impl, connected ? kReasonMiscellaneous : static_cast<QelUint16>(reason < 0 ? 0 : reason),
               report, released);
      });
  if (!alive) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN allocation from selfRef");
}

void DataConnectionClosed(QelTurnConnectionImpl* impl, QelInt reason) {
  QelTurnConnection connection;
  if (!LockConnection(impl, &connection)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN allocation from selfRef");
    return;
  }
  StopConnection(&connection, static_cast<QelUint16>(reason < 0 ? kReasonMiscellaneous : reason));
  QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
}

void DataConnectionNonStunPacketReceived(QelTurnConnectionImpl* impl, const void* data, QelSizeT length) {
  QelTurnConnection connection;
  if (!LockConnection(impl, &connection)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing TURN connection from selfRef");
    return;
  }
  QelTurnAllocation* allocation = &impl->allocation;
  if (QelCallbackGuardEnter(&allocation->object->guard)) {
    QelTurnAllocationListenerRecord* listener = allocation->object->listener;
    listener->table->ConnectionDataReceived(listener, allocation, data, length, &connection);
    QelCallbackGuardLeave(&allocation->object->guard);
  }
  QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
}

}  // namespace qel::turn

QelBool QelTurnConnectionConstruct_(QelTurnConnection* connection, QelTurnAllocation* allocation,
                                    const QelSocketAddress* peer, QelBool* sendNow) {
  QelTurnAllocationImpl* impl = allocation->object;
  *sendNow = false;
  *connection = QelTurnConnection{};
  QelMutexLock(&impl->mutex);
  const QelBool built = BuildConnection(connection, allocation, peer, sendNow);
  QelMutexUnlock(&impl->mutex);
  // A connection refused after its handle was made is released outside the
  // mutex: its destructor takes it.
  if (!built && connection->object != nullptr) QelSharedPtr_QelTurnConnectionImplDestruct(connection);
  return built;
}

QelTurnConnection* QelTurnConnectionConstruct(QelTurnConnection* connection, QelTurnAllocation* allocation,
                                              const QelSocketAddress* peer, void* ownerRecord) {
  QelBool sendNow = false;
  if (!QelTurnConnectionConstruct_(connection, allocation, peer, &sendNow)) return nullptr;
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  connection->object->ownerRecord = ownerRecord;
  const QelBool sent = !sendNow || SendConnectRequest(connection->object);
  QelMutexUnlock(&impl->mutex);
  if (sent) return connection;
  QelSharedPtr_QelTurnConnectionImplDestruct(connection);
  return nullptr;
}

QelBool QelTurnConnectionSendMsg(QelTurnConnection* connection, const QelTransportBuffer* buffers, QelSizeT count) {
  QelTurnConnectionImpl* impl = connection->object;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  qel::MutexLock lock(&allocation->mutex);
  if (impl->state != QEL_TURNCONNECTIONSTATE_Ready) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not sending data on TURN connection in state %d", impl->state);
    return false;
  }
  QelTurnClientImpl* client = allocation->client.object;
  return client != nullptr && QelStunEndpointSendDataMsg(&client->endpoint, buffers, count, impl->dataConnection);
}

QelBool QelTurnConnectionStop(QelTurnConnection* connection) {
  QelTurnConnectionImpl* impl = connection->object;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  Released released;
  QelMutexLock(&allocation->mutex);
  TakeResources(allocation, impl, &released);
  TakePending(allocation, impl, &released);
  LeaveConnectionsList(allocation, impl);
  QelMutexUnlock(&allocation->mutex);
  GiveUp(&released);
  return true;
}

QelTurnConnectionState QelTurnConnectionGetState(QelTurnConnection* connection) {
  qel::MutexLock lock(&connection->object->allocation.object->mutex);
  return connection->object->state;
}

QelBool QelTurnConnectionGetPeerAddress(QelTurnConnection* connection, QelSocketAddress* peer) {
  *peer = connection->object->peer;  // fixed at construction
  return true;
}

void* QelTurnConnectionGetOwner(QelTurnConnection* connection) {
  qel::MutexLock lock(&connection->object->allocation.object->mutex);
  return connection->object->ownerRecord;
}

QelTransportConnection* QelTurnConnectionGetTransportConnection(QelTurnConnection* connection) {
  qel::MutexLock lock(&connection->object->allocation.object->mutex);
  QelStunConnection* data = connection->object->dataConnection;
  return data != nullptr ? data->transportConnection : nullptr;
}

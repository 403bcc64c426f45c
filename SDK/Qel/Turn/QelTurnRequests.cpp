// Request records, tickets and composing: what every TURN request shares.
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

QEL_PLAIN_ELEMENT(QelWeakPtr_QelTurnAllocationImpl)
QEL_VECTOR_DEFINE(QelWeakPtr_QelTurnAllocationImpl)
QEL_PLAIN_ELEMENT(QelWeakPtr_QelTurnConnectionImpl)
QEL_VECTOR_DEFINE(QelWeakPtr_QelTurnConnectionImpl)
QEL_PLAIN_ELEMENT(QelTurnConnection)
QEL_VECTOR_DEFINE(QelTurnConnection)

namespace qel::turn {

QelBool WeakListAppend(QelVector_QelWeakPtr_QelTurnAllocationImpl* list, const QelTurnAllocation* allocation) {
  QelWeakPtr_QelTurnAllocationImpl weak;
  QelWeakPtr_QelTurnAllocationImplConstructFromSharedPtr(&weak, allocation);
  if (QelVector_QelWeakPtr_QelTurnAllocationImplPushBack(list, &weak)) return true;
  QelWeakPtr_QelTurnAllocationImplDestruct(&weak);
  return false;
}

void WeakListRemove(QelVector_QelWeakPtr_QelTurnAllocationImpl* list, const QelTurnAllocationImpl* allocation) {
  for (QelWeakPtr_QelTurnAllocationImpl* entry = list->begin; entry != list->end; ++entry) {
    if (entry->object != allocation) continue;
    QelWeakPtr_QelTurnAllocationImplDestruct(entry);
    QelVector_QelWeakPtr_QelTurnAllocationImplErase(list, entry);
    return;
  }
}

QelBool WeakListCopy(QelVector_QelWeakPtr_QelTurnAllocationImpl* copy,
                     const QelVector_QelWeakPtr_QelTurnAllocationImpl* list, QelAllocator* allocator) {
  QelVector_QelWeakPtr_QelTurnAllocationImplConstructDefault(copy, allocator);
  const QelSizeT size = static_cast<QelSizeT>(list->end - list->begin);
  if (size != 0 && !QelVector_QelWeakPtr_QelTurnAllocationImplReserve(copy, size)) return false;
  for (const QelWeakPtr_QelTurnAllocationImpl* entry = list->begin; entry != list->end; ++entry) {
    QelWeakPtr_QelTurnAllocationImpl weak;
    QelWeakPtr_QelTurnAllocationImplConstructCopy(&weak, entry);
    QelVector_QelWeakPtr_QelTurnAllocationImplPushBack(copy, &weak);  // room reserved
  }
  return true;
}

void WeakListDestructCopy(QelVector_QelWeakPtr_QelTurnAllocationImpl* copy) {
  for (QelWeakPtr_QelTurnAllocationImpl* entry = copy->begin; entry != copy->end; ++entry)
    QelWeakPtr_QelTurnAllocationImplDestruct(entry);
  QelVector_QelWeakPtr_QelTurnAllocationImplDestruct(copy);
}

void RequestTicketDestroy(RequestTicket* ticket) {
  QelWeakPtr_QelTurnAllocationImplDestruct(&ticket->allocation);
  QelWeakPtr_QelTurnChannelImplDestruct(&ticket->channel);
  QelWeakPtr_QelTurnConnectionImplDestruct(&ticket->connection);
  QelAllocatorDeallocate(ticket->allocator, ticket, sizeof *ticket);
}

void RequestRecordConstruct(QelTurnRequestRecord* record, QelAllocator* allocator) {
  record->method = -1;
  QelDataBufferConstruct(&record->transactionId, 0, allocator);
  record->credentialGeneration = 0;
  record->deallocation = false;
}

void RequestRecordDestruct(QelTurnRequestRecord* record) { QelDataBufferDestruct(&record->transactionId); }

QelBool RequestRecordTake(QelTurnRequestRecord* record, QelDataBuffer* taken) {
  if (record->method == -1) return false;
  QelDataBufferConstructCopy(taken, &record->transactionId);
  record->method = -1;
  return true;
}

QelBool RequestRecordAccept(QelTurnRequestRecord* record, const QelStunMessage* response) {
  const QelUint16 responseMethod = response->type & QEL_STUN_METHOD_MASK;
  if (record->method != -1 && record->method != responseMethod) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "TURN client received response with STUN method 0x%04x, but reqInfo has method 0x%04x", responseMethod,
                 static_cast<unsigned>(record->method));
  }
  if (record->method == -1 || !QelDataBufferEqual(&record->transactionId, &response->transactionBuffer)) return false;
  record->method = -1;
  return true;
}

void AbandonTransaction(QelTurnClientImpl* client, QelDataBuffer* transactionId) {
  if (client != nullptr) QelStunEndpointStopRequest(&client->endpoint, transactionId);
  QelDataBufferDestruct(transactionId);
}

QelTurnRequestRecord* RecordOf(QelTurnAllocationImpl* allocation, QelTurnChannelImpl* channel,
                               QelTurnConnectionImpl* connection, RequestKind kind) {
  switch (kind) {
    case RequestKind::Allocate: return &allocation->allocateRequest;
    case RequestKind::Refresh: return &allocation->refreshRequest;
    case RequestKind::Deallocate: return &allocation->deallocateRequest;
    case RequestKind::CreatePermission: return &allocation->createPermissionRequest;
    case RequestKind::ChannelBind: return channel != nullptr ? &channel->channelBindRequest : nullptr;
    case RequestKind::Connect: return connection != nullptr ? &connection->connectRequest : nullptr;
    case RequestKind::ConnectionBind: return connection != nullptr ? &connection->connectionBindRequest : nullptr;
  }
  return nullptr;
}

QelBool AddAttribute(QelStunMessage* message, QelStunAttribute* attribute, const char* addFailure) {
  const QelBool added = QelVector_QelStunAttributePushBack(&message->attributes, attribute);
  QelStunAttributeDestruct(attribute);
  if (!added) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "%s", addFailure);
  return added;
}

QelBool AddXorPeerAddress(QelStunMessage* message, const QelSocketAddress* peer, QelAllocator* allocator,
                          const char* addFailure) {
  QelStunAttribute attribute;
  if (QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS, peer,
                                          &message->transactionBuffer, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN XOR-PEER-ADDRESS attribute");
    return false;
  }
  return AddAttribute(message, &attribute, addFailure);
}

namespace {

QelBool AddBytes(QelStunMessage* message, QelUint16 type, const void* bytes, QelSizeT length, const char* name,
                 QelAllocator* allocator) {
  QelStunAttribute attribute;
  if (QelStunAttributeConstruct(&attribute, type, bytes, length, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct STUN %s attribute", name);
    return false;
  }
  if (QelVector_QelStunAttributePushBack(&message->attributes, &attribute)) {
    QelStunAttributeDestruct(&attribute);
    return true;
  }
  QelStunAttributeDestruct(&attribute);
  QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not add STUN %s attribute to message", name);
  return false;
}

// The credential attributes, under the destination mutex.
QelBool AddCredentials(QelTurnAllocationImpl* allocation, QelTurnDestinationImpl* destination, QelStunMessage* message,
                       QelTurnRequestRecord* record, QelDataBuffer* key) {
  // A request that goes without credentials records none: the challenge
  // it meets then brings this allocation its first nonce and a retry, even
  // when another allocation to the server learnt the realm before.
  record->credentialGeneration = 0;
  if (!destination->credentialsSet) return true;
  const QelBool longTerm = destination->credentialType == QEL_TURNCREDENTIALTYPE_LongTerm;
  if (destination->credentialType != QEL_TURNCREDENTIALTYPE_ShortTerm && !(longTerm && allocation->nonceSet))
    return true;
  record->credentialGeneration = destination->credentialGeneration;
  if (!QelDataBufferAssign(key, &destination->key)) return false;
  QelAllocator* allocator = allocation->allocator;
  if (!AddBytes(message, QEL_STUN_ATTRIBUTE_USERNAME, QelStringCStr(&destination->userName),
                QelStringLength(&destination->userName), "USERNAME", allocator))
    return false;
  if (!longTerm) return true;
  if (!destination->realmSet) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "No REALM set for destination long-term credentials");
  } else if (!AddBytes(message, QEL_STUN_ATTRIBUTE_REALM, QelStringCStr(&destination->realm),
                       QelStringLength(&destination->realm), "REALM", allocator)) {
    return false;
  }
  return AddBytes(message, QEL_STUN_ATTRIBUTE_NONCE, allocation->nonce.data, allocation->nonce.length, "NONCE",
                  allocator);
}

}  // namespace

QelBool AddCredentialsAndSoftware(QelTurnAllocationImpl* allocation, QelStunMessage* message,
                                  QelTurnRequestRecord* record, QelDataBuffer* key) {
  QelTurnDestinationImpl* destination = allocation->destination.object;
  if (destination == nullptr) return false;
  QelMutexLock(&destination->mutex);
  const QelBool added = AddCredentials(allocation, destination, message, record, key);
  QelMutexUnlock(&destination->mutex);
  if (!added) return false;
  const QelDataBuffer* software = SoftwareValue();
  if (!AddBytes(message, QEL_STUN_ATTRIBUTE_SOFTWARE, software->data, software->length, "SOFTWARE",
                allocation->allocator))
    return false;
  if (key->length != 0 && !QelStunMessageAddMessageIntegrity(message, key->data, key->length, allocation->allocator)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not add STUN MESSAGE-INTEGRITY attribute to message");
    return false;
  }
  return true;
}

namespace {

struct RequestOwners {
  const QelTurnChannelImpl* channel;
  const QelTurnConnectionImpl* connection;
};

QelBool Send(QelTurnAllocationImpl* allocation, QelStunConnection* over, QelStunMessage* message,
             QelTurnRequestRecord* record, QelUint16 method, const QelDataBuffer* key, RequestKind kind,
             RequestOwners owners, const char* failureName) {
  QelTurnClientImpl* client = allocation->client.object;
  if (client == nullptr || over == nullptr) return false;
  if (!QelDataBufferAssign(&record->transactionId, &message->transactionBuffer)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not set STUN transaction ID");
    return false;
  }
  RequestTicket* ticket =
      static_cast<RequestTicket*>(QelAllocatorAllocate(allocation->allocator, sizeof(RequestTicket)));
  if (ticket == nullptr) return false;
  QelWeakPtr_QelTurnAllocationImplConstructCopy(&ticket->allocation, &allocation->self);
  ticket->channel = QelWeakPtr_QelTurnChannelImpl{};
  ticket->connection = QelWeakPtr_QelTurnConnectionImpl{};
  if (owners.channel != nullptr) QelWeakPtr_QelTurnChannelImplConstructCopy(&ticket->channel, &owners.channel->self);
  if (owners.connection != nullptr)
    QelWeakPtr_QelTurnConnectionImplConstructCopy(&ticket->connection, &owners.connection->self);
  ticket->kind = kind;
  ticket->allocator = allocation->allocator;
  record->method = method;
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  if (!QelStunEndpointSendRequest(&client->endpoint, message, over, key->data, key->length, true, ticket, &status)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not send TURN %s request: error #%d", failureName,
                 static_cast<int>(status));
    record->method = -1;
    RequestTicketDestroy(ticket);
    return false;
  }
  return true;
}

}  // namespace

QelBool SendRequest(QelTurnAllocationImpl* allocation, QelStunMessage* message, QelTurnRequestRecord* record,
                    QelUint16 method, const QelDataBuffer* key, RequestKind kind, const QelTurnChannelImpl* channel,
                    const char* sentName, const char* failureName) {
  if (!Send(allocation, allocation->transportConnection, message, record, method, key, kind, {channel, nullptr},
            failureName))
    return false;
  if (sentName != nullptr)
    QEL_TURN_LOG(QEL_LOGLEVEL_Sent, "Sent TURN %s request for allocation %p", sentName, static_cast<void*>(allocation));
  return true;
}

QelBool SendConnectionRequest(QelTurnConnectionImpl* connection, QelStunMessage* message, QelTurnRequestRecord* record,
                              QelUint16 method, const QelDataBuffer* key, RequestKind kind, const char* failureName) {
  QelTurnAllocationImpl* allocation = connection->allocation.object;
  QelStunConnection* over =
      kind == RequestKind::ConnectionBind ? connection->dataConnection : allocation->transportConnection;
  return Send(allocation, over, message, record, method, key, kind, {nullptr, connection}, failureName);
}

QelBool IsSuccess(const QelStunMessage* response) {
  return (response->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_SUCCESS_RESPONSE;
}

QelBool CheckResponseType(const QelStunMessage* response, QelUint16 method, const char* expected) {
  const QelUint16 responseMethod = response->type & QEL_STUN_METHOD_MASK;
  const QelUint16 responseClass = response->type & QEL_STUN_CLASS_MASK;
  if (responseMethod != method) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received response's method 0x%04x not %s", responseMethod, expected);
    return false;
  }
  if (responseClass != QEL_STUN_CLASS_SUCCESS_RESPONSE && responseClass != QEL_STUN_CLASS_ERROR_RESPONSE) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received response's STUN message class 0x%04x not SuccessResponse or ErrorResponse", responseClass);
    return false;
  }
  return true;
}

const char* TransportName(QelUint8 transport) {
  if (transport == QEL_TURN_TRANSPORT_UDP) return "UDP";
  if (transport == QEL_TURN_TRANSPORT_TCP) return "TCP";
  return "Unknown";
}

}  // namespace qel::turn

// Gathering messages into packets and sending them, and telling each
// transaction what became of its message.
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelRemoteEntityLists.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"
#include "Xml/QelXsdWriter.h"

namespace qel::signaling {

bool PushWithReference(QelVector_QelVoidPtr* list, QelTransaction* transaction) {
  QelVoidPtr entry = transaction;
  if (!QelVector_QelVoidPtrPushBack(list, &entry)) return false;
  QelTransactionAddReference(transaction);
  return true;
}

void MoveAll(QelVector_QelVoidPtr* destination, QelVector_QelVoidPtr* source) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(source); ++i) {
    QelVoidPtr entry = *QelVector_QelVoidPtrAt(source, i);
    if (!QelVector_QelVoidPtrPushBack(destination, &entry)) {
      auto* transaction = static_cast<QelTransaction*>(entry);
      QelTransactionSendFailed(transaction);
      QelTransactionRemoveReference(transaction);
    }
  }
  QelVector_QelVoidPtrClear(source);
}

void ReleaseAll(QelVector_QelVoidPtr* list) {
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(list); ++i) {
    QelTransactionRemoveReference(static_cast<QelTransaction*>(*QelVector_QelVoidPtrAt(list, i)));
  }
  QelVector_QelVoidPtrClear(list);
}

QelStackConnection* CurrentConnection(QelRemoteEntity* entity) {
  return entity->hasAddress ? entity->outbound : entity->accepted;
}

void FreeTimer(QelProtocolStack* stack, QelTimer* timer) {
  QelTimerStop(timer);
  QelTimerDestruct(timer);
  QelAllocatorDeallocate(&stack->timerPool, timer, sizeof(QelTimer));
}

namespace {

// A tunnelled packet's transactions go with it in a list the tunnel takes.
bool SendThroughTunnel(QelRemoteEntity* entity) {
  QelAllocator* allocator = entity->stack->allocator;
  auto* list = static_cast<QelVector_QelVoidPtr*>(QelAllocatorAllocate(allocator, sizeof(QelVector_QelVoidPtr)));
  if (list == nullptr) return false;
  QelVector_QelVoidPtrConstructDefault(list, allocator);
  QelVector_QelVoidPtrSwap(list, &entity->tunnelPacket);
  if (entity->tunnel->ops->send(entity->tunnel, QelStringCStr(&entity->packet), entity->packet.length, list)) {
    return true;
  }
  MoveAll(&entity->tunnelRefused, list);
  QelVector_QelVoidPtrDestruct(list);
  QelAllocatorDeallocate(allocator, list, sizeof *list);
  return false;
}

}  // namespace

bool SendPacket(QelRemoteEntity* entity) {
  bool sent = QelStringAppendCStrLen(&entity->packet, QelStringCStr(&entity->trailer), entity->trailer.length);
  if (sent) {
    if (entity->tunnel != nullptr) {
      sent = SendThroughTunnel(entity);
    } else {
      QelStackConnection* connection = CurrentConnection(entity);
      sent = connection != nullptr &&
             QelStackConnectionSend(connection, QelStringCStr(&entity->packet), entity->packet.length);
    }
  }
  const QelInt category = SignalingCategory();
  if (sent) {
    QEL_LOG(QEL_LOGLEVEL_Sent, category, "%s->%s:", QelStringCStr(entity->localName),
            QelStringCStr(&entity->remoteUri));
    if (entity->tunnel != nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Message sent over tunnel");
    } else {
      QEL_LOG(QEL_LOGLEVEL_Sent, category, "%s", QelStringCStr(&entity->packet));
    }
    MoveAll(&entity->sent, &entity->inPacket);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Send to %s failed", QelStringCStr(&entity->remoteUri));
    MoveAll(&entity->failed, &entity->inPacket);
  }
  QelStringSetLength(&entity->packet, entity->headerLength);
  return sent;
}

}  // namespace qel::signaling

namespace {

using qel::signaling::CurrentConnection;
using qel::signaling::PushWithReference;
using qel::signaling::SendPacket;
using qel::signaling::SignalingCategory;

enum ConnectionState { kClosed = 0, kConnected = 1, kConnecting = 2 };

// The state of the current connection, opening an outbound one when the
// entity has an address and none.
ConnectionState PrepareConnection(QelRemoteEntity* entity) {
  if (entity->tunnel != nullptr) return kConnected;
  QelStackConnection* connection = CurrentConnection(entity);
  if (connection != nullptr) {
    // Transports without connection states (datagrams) are always connected.
    QelTransportConnection* transportConnection = connection->connection;
    if (transportConnection->table->GetState == nullptr) return kConnected;
    return static_cast<ConnectionState>(QelTransportConnectionGetState(transportConnection));
  }
  if (!entity->hasAddress || entity->socket == nullptr) return kClosed;
  connection = QelStackConnectionAllocate(entity->stack);
  if (connection == nullptr) return kClosed;
  QelInt state = kClosed;
  if (QelStackConnectionConstructOutbound(connection, entity->stack, entity->transport, entity->socket, entity,
                                          &entity->address, &state) == nullptr) {
    QelStackConnectionFree(connection);
    return kClosed;
  }
  entity->outbound = connection;
  return state == kConnecting ? kConnecting : kConnected;
}

void OnFlushTimer(QelTimer* timer, void* data) {
  auto* entity = static_cast<QelRemoteEntity*>(data);
  QelMutexLock(&entity->lock);
  const bool current = entity->coalescingTimer == timer;
  if (current) {
    SendPacket(entity);
    entity->coalescingTimer = nullptr;
  }
  QelMutexUnlock(&entity->lock);
  if (!current) return;
  qel::signaling::FreeTimer(entity->stack, timer);
  QelRemoteEntityProcessCompletions(entity);
}

void StartFlushTimer(QelRemoteEntity* entity) {
  QelProtocolStack* stack = entity->stack;
  void* block = QelAllocatorAllocate(&stack->timerPool, sizeof(QelTimer));
  if (block == nullptr) return;
  QelTimer* timer = QelTimerConstruct(static_cast<QelTimer*>(block), OnFlushTimer, entity, stack->timerManager);
  if (!QelTimerStart(timer, entity->config->packetCoalescingDelay)) {
    QelTimerDestruct(timer);
    QelAllocatorDeallocate(&stack->timerPool, block, sizeof(QelTimer));
    return;
  }
  entity->coalescingTimer = timer;
}

QelInt AddConnected(QelRemoteEntity* entity, QelTransaction* transaction, const QelString* text, QelTimer** timer) {
  const QelProtocolStackConfig* config = entity->config;
  const QelUint64 limit = config->maxPacketSize;
  const QelUint64 trailer = entity->trailer.length;
  if (trailer + text->length + entity->headerLength > limit) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Message exceeds maximum packet size");
    return QEL_REMOTEENTITYADD_Failed;
  }
  const bool overflow = entity->packet.length + trailer + text->length > limit;
  const bool flushNow = !overflow && transaction != nullptr &&
                        QelVector_QelVoidPtrSize(&entity->inPacket) + 1 >= config->maxTransactionsPerPacket;
  if (flushNow || overflow) {
    *timer = entity->coalescingTimer;
    entity->coalescingTimer = nullptr;
  }
  if (overflow) SendPacket(entity);
  if (QelStringAppend(&entity->packet, text) == nullptr) return QEL_REMOTEENTITYADD_Failed;
  const QelInt queued = overflow ? QEL_REMOTEENTITYADD_QueuedAfterSending : QEL_REMOTEENTITYADD_Queued;
  if (transaction == nullptr) return queued;
  if (entity->tunnel != nullptr && !PushWithReference(&entity->tunnelPacket, transaction)) {
    QelStringSetLength(&entity->packet, entity->packet.length - text->length);
    return QEL_REMOTEENTITYADD_Failed;
  }
  if (config->packetCoalescingDelay == 0 || flushNow) {
    return SendPacket(entity) ? QEL_REMOTEENTITYADD_Sent : QEL_REMOTEENTITYADD_Failed;
  }
  if (!PushWithReference(&entity->inPacket, transaction)) {
    QelStringSetLength(&entity->packet, entity->packet.length - text->length);
    return QEL_REMOTEENTITYADD_Failed;
  }
  if (QelVector_QelVoidPtrSize(&entity->inPacket) == 1) StartFlushTimer(entity);
  return queued;
}

// With the entity's lock held. The transport may report the connection up
// before its completion has sent what waited for it: until then a transaction
// of another thread waits too, so that none overtakes them.
bool WaitsForConnectCompletion(const QelRemoteEntity* entity) {
  if (entity->draining) return !QelThreadIdIsCurrent(entity->drainingThread);
  return !QelVector_QelVoidPtrIsEmpty(&entity->waiting);
}

// With the entity's lock held; a coalescing timer to be freed comes back
// through `timer`.
QelInt AddTransaction(QelRemoteEntity* entity, QelTransaction* transaction, const QelString* text, QelTimer** timer,
                      bool immediate) {
  if (entity->stopped) return QEL_REMOTEENTITYADD_Failed;
  const ConnectionState state = PrepareConnection(entity);
  if (immediate) {
    if (state != kClosed && QelStringAppend(&entity->packet, text) != nullptr) {
      if (state == kConnected) {
        SendPacket(entity);
      } else {
        entity->flushOnConnect = true;
      }
    }
    return QEL_REMOTEENTITYADD_Failed;
  }
  switch (state) {
    case kConnected:
      if (transaction == nullptr || !WaitsForConnectCompletion(entity)) {
        return AddConnected(entity, transaction, text, timer);
      }
      [[fallthrough]];
    case kConnecting:
      if (transaction == nullptr) return QEL_REMOTEENTITYADD_Failed;
      return PushWithReference(&entity->waiting, transaction) ? QEL_REMOTEENTITYADD_WaitingForConnection
                                                              : QEL_REMOTEENTITYADD_Failed;
    default: return QEL_REMOTEENTITYADD_Failed;
  }
}

const char* KindName(const QelTransaction* transaction, bool capital) {
  if (transaction->request) return capital ? "Request" : "request";
  return capital ? "Response" : "response";
}

// Requests sent from inside a request callback of this entity wait for the
// callback to return.
bool DeferTransaction(QelRemoteEntity* entity, QelTransaction* transaction) {
  const QelThreadId self = QelThreadGetCurrentId_();
  bool deferred = false;
  QelMutexLock(&entity->lock);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&entity->threadStates); ++i) {
    auto* state = static_cast<QelRemoteEntityThreadState*>(*QelVector_QelVoidPtrAt(&entity->threadStates, i));
    if (QelThreadIdEqual(&state->thread, &self) && state->depth > 0) {
      deferred = PushWithReference(&state->deferred, transaction);
      break;
    }
  }
  QelMutexUnlock(&entity->lock);
  if (deferred) QelTransactionDefer(transaction);
  return deferred;
}

}  // namespace

void QelRemoteEntityProcessCompletions(QelRemoteEntity* entity) {
  for (;;) {
    QelMutexLock(&entity->lock);
    QelVector_QelVoidPtr* list = !QelVector_QelVoidPtrIsEmpty(&entity->sent) ? &entity->sent : &entity->failed;
    QelTransaction* transaction = nullptr;
    if (!QelVector_QelVoidPtrIsEmpty(list)) {
      transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrBack(list));
      QelVector_QelVoidPtrPopBack(list);
    }
    QelMutexUnlock(&entity->lock);
    if (transaction == nullptr) break;
    if (list == &entity->sent) {
      QelTransactionSent(transaction);
    } else {
      QelTransactionSendFailed(transaction);
    }
    QelTransactionRemoveReference(transaction);
  }
  if (entity->tunnel == nullptr) return;
  for (;;) {
    QelMutexLock(&entity->lock);
    QelTransaction* transaction = nullptr;
    if (!QelVector_QelVoidPtrIsEmpty(&entity->tunnelRefused)) {
      transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrBack(&entity->tunnelRefused));
      QelVector_QelVoidPtrPopBack(&entity->tunnelRefused);
    }
    QelMutexUnlock(&entity->lock);
    if (transaction == nullptr) break;
    QelTransactionRemoveReference(transaction);
  }
}

QelBool QelRemoteEntitySendTransaction(QelRemoteEntity* entity, QelTransaction* transaction) {
  QelTimer* timer = nullptr;
  QelMutexLock(&entity->lock);
  const QelInt result = AddTransaction(entity, transaction, &transaction->text, &timer, false);
  QelMutexUnlock(&entity->lock);
  if (timer != nullptr) qel::signaling::FreeTimer(entity->stack, timer);
  switch (result) {
    case QEL_REMOTEENTITYADD_Failed:
      QelTransactionSendFailed(transaction);
      QelRemoteEntityProcessCompletions(entity);
      break;
    case QEL_REMOTEENTITYADD_Sent:
      QelTransactionSent(transaction);
      QelRemoteEntityProcessCompletions(entity);
      break;
    case QEL_REMOTEENTITYADD_QueuedAfterSending: QelRemoteEntityProcessCompletions(entity); [[fallthrough]];
    case QEL_REMOTEENTITYADD_Queued:
      QelTransactionQueued(transaction);
      QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Queued %s #%u", KindName(transaction, false),
              transaction->number);
      break;
    default:
      QelTransactionWaitConnected(transaction);
      QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "%s #%u waiting for connection", KindName(transaction, true),
              transaction->number);
  }
  QelTransactionRemoveReference(transaction);
  return result != QEL_REMOTEENTITYADD_Failed;
}

void QelRemoteEntityResendTransaction(QelTransaction* transaction, QelRemoteEntity* entity) {
  QelTransactionAddReference(transaction);
  QelRemoteEntitySendTransaction(entity, transaction);
}

QelTransaction* QelRemoteEntitySendRequest(QelRemoteEntity* entity, QelTransactionMessage* message,
                                           QelTransactionResponseCallback callback, void* userData) {
  QelTransaction* transaction = QelRemoteEntitySendRequestHeld(entity, message, callback, userData);
  if (transaction != nullptr) QelTransactionRemoveReference(transaction);
  return transaction;
}

QelTransaction* QelRemoteEntitySendRequestHeld(QelRemoteEntity* entity, QelTransactionMessage* message,
                                               QelTransactionResponseCallback callback, void* userData) {
  QelMutexLock(&entity->lock);
  const QelUint number = entity->nextRequestNumber++;
  QelMutexUnlock(&entity->lock);
  QelTransaction* transaction = QelTransactionManagerGetTransaction(&entity->transactions, number, true, true);
  if (transaction == nullptr) return nullptr;
  QelTransactionSetCallback(transaction, callback, userData);
  message->ops->setTransactionNumber(message, number);
  QelStringClear(&transaction->text);
  if (!message->ops->serialize(message, &transaction->text)) {
    QelTransactionSendFailed(transaction);
    QelTransactionRemoveReference(transaction);
    return nullptr;
  }
  // The reference taken above goes to sending, which gives it back (for a
  // deferred request, once it is sent); the caller's is a second one.
  QelTransactionAddReference(transaction);
  if (DeferTransaction(entity, transaction)) return transaction;
  if (QelRemoteEntitySendTransaction(entity, transaction)) return transaction;
  QelTransactionRemoveReference(transaction);
  return nullptr;
}

QelBool QelRemoteEntitySendResponse(QelRemoteEntity* entity, QelTransactionMessage* response,
                                    QelTransaction* transaction) {
  if (response == nullptr) {
    QelTransactionIgnore(transaction);
    QelTransactionRemoveReference(transaction);
    return true;
  }
  response->ops->setTransactionNumber(response, transaction->number);
  QelStringClear(&transaction->text);
  if (!response->ops->serialize(response, &transaction->text)) {
    QelTransactionSendFailed(transaction);
    QelTransactionRemoveReference(transaction);
    return false;
  }
  return QelRemoteEntitySendTransaction(entity, transaction);
}

void QelRemoteEntitySendData(QelRemoteEntity* entity, const QelString* text) {
  QelTimer* timer = nullptr;
  QelMutexLock(&entity->lock);
  AddTransaction(entity, nullptr, text, &timer, true);
  QelMutexUnlock(&entity->lock);
  if (timer != nullptr) qel::signaling::FreeTimer(entity->stack, timer);
}

void QelRemoteEntitySendAck(QelRemoteEntity* entity, QelUint number) {
  QelTimer* timer = nullptr;
  QelInt result = QEL_REMOTEENTITYADD_Failed;
  QelMutexLock(&entity->lock);
  QelStringClear(&entity->acknowledgement);
  if (QelXsdWriteUint(&number, "ack", nullptr, nullptr, nullptr, entity->config->serializationFlags,
                      &entity->acknowledgement)) {
    result = AddTransaction(entity, nullptr, &entity->acknowledgement, &timer, false);
  }
  QelStringClear(&entity->acknowledgement);
  QelMutexUnlock(&entity->lock);
  if (result == QEL_REMOTEENTITYADD_QueuedAfterSending) QelRemoteEntityProcessCompletions(entity);
  if (timer != nullptr) qel::signaling::FreeTimer(entity->stack, timer);
}

void QelRemoteEntityOnConnectComplete(QelRemoteEntity* entity, QelBool success) {
  QelVector_QelVoidPtr waiting;
  QelVector_QelVoidPtrConstructDefault(&waiting, entity->stack->allocator);
  QelMutexLock(&entity->lock);
  const bool flush = entity->flushOnConnect && QelVector_QelVoidPtrIsEmpty(&entity->waiting);
  entity->flushOnConnect = false;
  if (flush && success) SendPacket(entity);
  entity->draining = true;
  entity->drainingThread = QelThreadGetCurrentId_();
  // Rounds until no other thread queued more behind the ones just sent.
  while (!QelVector_QelVoidPtrIsEmpty(&entity->waiting)) {
    QelVector_QelVoidPtrSwap(&waiting, &entity->waiting);
    QelMutexUnlock(&entity->lock);
    for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&waiting); ++i) {
      auto* transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrAt(&waiting, i));
      QelTransactionOnConnectComplete(transaction, success);
      QelTransactionRemoveReference(transaction);
    }
    QelVector_QelVoidPtrClear(&waiting);
    QelMutexLock(&entity->lock);
  }
  entity->draining = false;
  QelMutexUnlock(&entity->lock);
  QelVector_QelVoidPtrDestruct(&waiting);
  QelRemoteEntityProcessCompletions(entity);
}

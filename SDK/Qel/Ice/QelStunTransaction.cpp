// Requests as transactions: one timer per outstanding request drives the
// retransmission schedule; whoever marks a transaction stopping (a response,
// a stop, the time-out) takes it out of the map and destroys it, stopping its
// timer only with the endpoint's lock released, because the timer callback
// takes that lock.
#include "Ice/Private/QelStunEndpointInternal.h"
#include "Ice/Private/QelStunLog.h"
#include "Ice/QelStunEndpoint.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelDataBufferViews.h"

namespace {

using TransactionMap = QelUnordered_QelDataBuffer__QelStunTransactionPtr;

// Over an unreliable transport: 7 transmissions, each wait twice the one
// before from 100 ms, and 1.6 s after the last. Over a reliable one: a
// single transmission and 7.9 s.
constexpr QelUint kUnreliableTransmissions = 7;
constexpr QelTime kFirstWait = 100'000'000;
constexpr QelTime kLastUnreliableWait = 1'600'000'000;
constexpr QelTime kReliableWait = 7'900'000'000;

QelStunTransaction* Find(QelStunEndpoint* endpoint, const QelDataBuffer* transactionBuffer) {
  TransactionMap* map = &endpoint->transactions;
  auto* node = QelUnordered_QelDataBuffer__QelStunTransactionPtrFind(map, transactionBuffer);
  return node == QelUnordered_QelDataBuffer__QelStunTransactionPtrEnd(map) ? nullptr : node->element.second;
}

// Only this record: a stop of all requests may have swapped the map since.
void Remove(QelStunEndpoint* endpoint, QelStunTransaction* transaction) {
  TransactionMap* map = &endpoint->transactions;
  auto* node = QelUnordered_QelDataBuffer__QelStunTransactionPtrFind(map, &transaction->transactionBuffer);
  if (node != QelUnordered_QelDataBuffer__QelStunTransactionPtrEnd(map) && node->element.second == transaction) {
    QelUnordered_QelDataBuffer__QelStunTransactionPtrErase(map, node);
  }
}

void Destroy(QelStunTransaction* transaction) {
  QelAllocator* allocator = transaction->endpoint->allocator;
  QelTimerDestruct(&transaction->timer);
  QelDataBufferDestruct(&transaction->transactionBuffer);
  QelDataBufferDestruct(&transaction->messageBytes);
  QelStringDestruct(&transaction->integrityKey);
  QelAllocatorDeallocate(allocator, transaction, sizeof *transaction);
}

void TransactionTimerExpired(QelTimer* timer, void* data);

QelStunTransaction* Construct(QelStunEndpoint* endpoint, const QelStunMessage* message, const QelUint8* key,
                              QelSizeT keyLength, QelBool acceptErrorResponseWithoutIntegrity,
                              QelStunConnection* connection, void* userData) {
  QelAllocator* allocator = endpoint->allocator;
  auto* transaction = static_cast<QelStunTransaction*>(QelAllocatorAllocate(allocator, sizeof(QelStunTransaction)));
  if (transaction == nullptr) return nullptr;
  if (QelDataBufferConstructCopy(&transaction->transactionBuffer, &message->transactionBuffer) == nullptr) {
    QelAllocatorDeallocate(allocator, transaction, sizeof *transaction);
    return nullptr;
  }
  if (QelDataBufferConstruct(&transaction->messageBytes, 0, allocator) == nullptr) {
    QelDataBufferDestruct(&transaction->transactionBuffer);
    QelAllocatorDeallocate(allocator, transaction, sizeof *transaction);
    return nullptr;
  }
  const char* keyText = key != nullptr ? reinterpret_cast<const char*>(key) : "";
  if (QelStringConstructCStrLen(&transaction->integrityKey, keyText, key != nullptr ? keyLength : 0, allocator) ==
      nullptr) {
    QelDataBufferDestruct(&transaction->messageBytes);
    QelDataBufferDestruct(&transaction->transactionBuffer);
    QelAllocatorDeallocate(allocator, transaction, sizeof *transaction);
    return nullptr;
  }
  QelTimerConstruct(&transaction->timer, TransactionTimerExpired, transaction, endpoint->timerManager);
  transaction->deadline = QelTimerManagerGetTime(endpoint->timerManager);
  transaction->acceptErrorResponseWithoutIntegrity = acceptErrorResponseWithoutIntegrity ? 1 : 0;
  transaction->connection = connection;
  transaction->transmissions = 0;
  transaction->endpoint = endpoint;
  transaction->userData = userData;
  transaction->stopping = 0;
  return transaction;
}

// One scheduled transmission: advances the deadline by the wait that follows
// it. Called with the lock held.
QelBool TransmitRequest(QelStunTransaction* transaction, QelBool showTransactionId) {
  QelStunEndpoint* endpoint = transaction->endpoint;
  transaction->deadline +=
      QelStunTransactionNextWait(QelTransportIsReliable(endpoint->transport), transaction->transmissions);
  if (!qel::stun::TransmitMessage(endpoint, &transaction->messageBytes,
                                  showTransactionId ? &transaction->transactionBuffer : nullptr,
                                  transaction->connection, QEL_STUN_CLASS_REQUEST)) {
    return false;
  }
  ++transaction->transmissions;
  return true;
}

QelUint LimitOf(const QelStunTransaction* transaction) {
  return QelStunTransactionTransmissionLimit(QelTransportIsReliable(transaction->endpoint->transport));
}

struct TransactionIdText {
  char text[QEL_STUN_TRANSACTION_ID_STRING_SIZE] = "";
  // Built only when DEBUG logging is on.
  explicit TransactionIdText(const QelDataBuffer* transactionBuffer) {
    if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, qel::stun::StunCategory())) {
      QelStunTransactionIdToString(transactionBuffer, text, sizeof text);
    }
  }
};

void TransactionTimerExpired(QelTimer*, void* data) {
  auto* transaction = static_cast<QelStunTransaction*>(data);
  QelStunEndpoint* endpoint = transaction->endpoint;
  if (!QelCallbackGuardEnter(&endpoint->guard)) return;
  QelBool retransmitted = false;
  QelBool ended = false;
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  QelMutexLock(&endpoint->lock);
  if (!transaction->stopping) {
    if (transaction->transmissions != LimitOf(transaction)) {
      retransmitted = TransmitRequest(transaction, false);
      if (!retransmitted) {
        ended = true;
        status = QEL_STUNTRANSACTIONSTATUS_SendFailed;
      }
    } else {
      ended = true;
    }
    if (ended) {
      transaction->stopping = 1;
      Remove(endpoint, transaction);
    }
  }
  QelMutexUnlock(&endpoint->lock);
  if (retransmitted) {
    QelMutexLock(&endpoint->lock);
    const QelBool rearm = !transaction->stopping;
    const QelTime deadline = transaction->deadline;
    QelMutexUnlock(&endpoint->lock);
    // Fails harmlessly while a stop of this timer is in progress.
    if (rearm) QelTimerStartAt(&transaction->timer, deadline, nullptr);
  }
  if (ended) {
    void* userData = transaction->userData;
    Destroy(transaction);
    // Reported inside the guard, so that Stop and Destruct on another thread
    // wait for the owner's callback rather than free the endpoint under it.
    endpoint->transactionEnded(endpoint, status, userData);
  }
  QelCallbackGuardLeave(&endpoint->guard);
}

}  // namespace

QelUint QelStunTransactionTransmissionLimit(QelBool reliable) { return reliable ? 1 : kUnreliableTransmissions; }

QelTime QelStunTransactionNextWait(QelBool reliable, QelUint transmissionsSoFar) {
  if (transmissionsSoFar + 1 == QelStunTransactionTransmissionLimit(reliable)) {
    return reliable ? kReliableWait : kLastUnreliableWait;
  }
  return kFirstWait << transmissionsSoFar;
}

QelBool QelStunEndpointSendRequest(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                   QelStunConnection* connection, const QelUint8* key, QelSizeT keyLength,
                                   QelBool acceptErrorResponseWithoutIntegrity, void* userData,
                                   QelStunTransactionStatus* status) {
  QelStunTransactionStatus scratch;
  if (status == nullptr) status = &scratch;
  *status = QEL_STUNTRANSACTIONSTATUS_SetupFailed;
  if ((message->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_REQUEST) return false;
  qel::MutexLock lock(&endpoint->lock);
  QelStunTransaction* transaction =
      Construct(endpoint, message, key, keyLength, acceptErrorResponseWithoutIntegrity, connection, userData);
  if (transaction == nullptr) return false;
  if (!QelStunMessageSerialize(message, &transaction->messageBytes, endpoint->allocator)) {
    Destroy(transaction);
    return false;
  }
  const QelPair_QelDataBuffer__QelStunTransactionPtr entry{transaction->transactionBuffer, transaction};
  if (!QelUnordered_QelDataBuffer__QelStunTransactionPtrInsert(&endpoint->transactions, &entry).second) {
    Destroy(transaction);
    return false;
  }
  if (!TransmitRequest(transaction, true)) {
    *status = QEL_STUNTRANSACTIONSTATUS_SendFailed;
    QEL_STUN_LOG(QEL_LOGLEVEL_Info, "STUN endpoint %p: request transmission failed, status=%d",
                 static_cast<void*>(endpoint), static_cast<int>(*status));
    Remove(endpoint, transaction);
    Destroy(transaction);
    return false;
  }
  QelTimerStartAt(&transaction->timer, transaction->deadline, nullptr);
  return true;
}

QelBool QelStunEndpointRetransmitRequest(QelStunEndpoint* endpoint, const QelDataBuffer* transactionBuffer) {
  const TransactionIdText id(transactionBuffer);
  qel::MutexLock lock(&endpoint->lock);
  QelStunTransaction* transaction = Find(endpoint, transactionBuffer);
  if (transaction == nullptr) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: transaction ID %s does not match any outstanding requests.",
                 static_cast<void*>(endpoint), id.text);
    return false;
  }
  if (transaction->stopping) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: transaction is stopping, not retransmitting transaction ID %s.",
                 static_cast<void*>(endpoint), id.text);
    return false;
  }
  if (transaction->transmissions >= LimitOf(transaction)) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug,
                 "STUN endpoint %p: max retransmission count reached, not retransmitting transaction ID %s.",
                 static_cast<void*>(endpoint), id.text);
    return false;
  }
  QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: retransmitting transaction ID %s.", static_cast<void*>(endpoint),
               id.text);
  // The deadline stays: the timer's next step sees the raised count, so a
  // manual retransmission brings the time-out nearer.
  if (!qel::stun::TransmitMessage(endpoint, &transaction->messageBytes, &transaction->transactionBuffer,
                                  transaction->connection, QEL_STUN_CLASS_REQUEST)) {
    return false;
  }
  ++transaction->transmissions;
  return true;
}

QelBool QelStunEndpointStopRequest(QelStunEndpoint* endpoint, const QelDataBuffer* transactionBuffer) {
  const TransactionIdText id(transactionBuffer);
  QelMutexLock(&endpoint->lock);
  QelStunTransaction* transaction = Find(endpoint, transactionBuffer);
  if (transaction == nullptr || transaction->stopping) {
    if (transaction == nullptr) {
      QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: transaction ID %s does not match any outstanding requests.",
                   static_cast<void*>(endpoint), id.text);
    } else {
      QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: transaction ID %s is already stopping.",
                   static_cast<void*>(endpoint), id.text);
    }
    QelMutexUnlock(&endpoint->lock);
    return false;
  }
  QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: stopping transaction ID %s.", static_cast<void*>(endpoint),
               id.text);
  transaction->stopping = 1;
  QelMutexUnlock(&endpoint->lock);
  QelTimerStop(&transaction->timer);
  QelMutexLock(&endpoint->lock);
  Remove(endpoint, transaction);
  QelMutexUnlock(&endpoint->lock);
  void* userData = transaction->userData;
  Destroy(transaction);
  endpoint->transactionEnded(endpoint, QEL_STUNTRANSACTIONSTATUS_Stopped, userData);
  return true;
}

QelBool QelStunEndpointStopAllRequests(QelStunEndpoint* endpoint) {
  qel::MutexLock lock(&endpoint->lock);
  TransactionMap* current = &endpoint->transactions;
  if (QelUnordered_QelDataBuffer__QelStunTransactionPtrIsEmpty(current)) return false;
  TransactionMap old;
  if (QelUnordered_QelDataBuffer__QelStunTransactionPtrConstruct(
          &old, current->hash, QelUnordered_QelDataBuffer__QelStunTransactionPtrBucketCount(current),
          endpoint->allocator, endpoint->allocator) == nullptr) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error, "Unable to construct new (empty) transaction map");
    return false;
  }
  if (!QelUnordered_QelDataBuffer__QelStunTransactionPtrSwap(&old, current)) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error, "Unable to swap (empty) transaction map");
    QelUnordered_QelDataBuffer__QelStunTransactionPtrDestruct(&old);
    return false;
  }
  // Every transaction this stop ends is marked before the lock is first
  // released: a time-out or response arriving while one is reported then
  // leaves the others alone, so each has one owner that frees it. A stopping
  // one belongs to the stop, response or time-out that is ending it and is
  // never read again here.
  for (auto* node = QelUnordered_QelDataBuffer__QelStunTransactionPtrBegin(&old);
       node != QelUnordered_QelDataBuffer__QelStunTransactionPtrEnd(&old);) {
    QelStunTransaction* transaction = node->element.second;
    if (transaction->stopping) {
      node = QelUnordered_QelDataBuffer__QelStunTransactionPtrErase(&old, node);
    } else {
      transaction->stopping = 1;
      node = QelUnordered_QelDataBuffer__QelStunTransactionPtrNext(node);
    }
  }
  const QelBool stoppedAny = !QelUnordered_QelDataBuffer__QelStunTransactionPtrIsEmpty(&old);
  for (auto* node = QelUnordered_QelDataBuffer__QelStunTransactionPtrBegin(&old);
       node != QelUnordered_QelDataBuffer__QelStunTransactionPtrEnd(&old);
       node = QelUnordered_QelDataBuffer__QelStunTransactionPtrNext(node)) {
    QelStunTransaction* transaction = node->element.second;
    const TransactionIdText id(&transaction->transactionBuffer);
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN endpoint %p: stopping transaction ID %s.", static_cast<void*>(endpoint),
                 id.text);
    QelMutexUnlock(&endpoint->lock);
    QelTimerStop(&transaction->timer);
    void* userData = transaction->userData;
    Destroy(transaction);
    endpoint->transactionEnded(endpoint, QEL_STUNTRANSACTIONSTATUS_Stopped, userData);
    QelMutexLock(&endpoint->lock);
  }
  QelUnordered_QelDataBuffer__QelStunTransactionPtrDestruct(&old);
  return stoppedAny;
}

namespace qel::stun {

QelBool StunResponseReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer* packet,
                             const TrafficTexts* texts, void** transactionUserData) {
  QelStunTransaction* transaction = Find(endpoint, &message->transactionBuffer);
  if (transaction == nullptr) {
    const TransactionIdText id(&message->transactionBuffer);
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug,
                 "STUN endpoint %p: response from %s received on %s socket %s with transaction ID %s does not match "
                 "any outstanding requests.",
                 static_cast<void*>(endpoint), texts->remote, texts->plugIn, texts->local, id.text);
    return false;
  }
  if (transaction->stopping) return false;
  if (!QelStringIsEmpty(&transaction->integrityKey)) {
    if (!QelStunMessageCheckMessageIntegrity(
            message, packet, reinterpret_cast<const QelUint8*>(QelStringCStr(&transaction->integrityKey)),
            QelStringLength(&transaction->integrityKey), transaction->acceptErrorResponseWithoutIntegrity)) {
      const TransactionIdText id(&message->transactionBuffer);
      QEL_STUN_LOG(QEL_LOGLEVEL_Debug,
                   "STUN endpoint %p: response from %s received on %s socket %s with transaction ID %s failed HMAC "
                   "validation.",
                   static_cast<void*>(endpoint), texts->remote, texts->plugIn, texts->local, id.text);
      return false;
    }
    QelStunMessageRemoveAttributesAfterIntegrity(message);
  }
  *transactionUserData = transaction->userData;
  transaction->stopping = 1;
  QelMutexUnlock(&endpoint->lock);
  QelTimerStop(&transaction->timer);
  QelMutexLock(&endpoint->lock);
  Remove(endpoint, transaction);
  Destroy(transaction);
  return true;
}

}  // namespace qel::stun

#include "Signaling/QelTransaction.h"

#include "Os/QelLog.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelTransactionManager.h"

namespace {

constexpr QelTime kTransactionMillisecond = 1000000;
constexpr QelSizeT kReservedText = 255;

using qel::signaling::ObjectsCategory;
using qel::signaling::SignalingCategory;

int Ms(QelTime time) { return static_cast<int>(time / kTransactionMillisecond); }

const QelProtocolStackConfig* Config(const QelTransaction* transaction) { return transaction->manager->config; }
QelTime Now(const QelTransaction* transaction) { return QelTransactionManagerGetTime(transaction->manager); }

// What an event does once the transaction's lock is left, in this order: the
// taken timer is stopped and freed, the sender is called back, the
// transaction is resent, and it leaves its table.
struct Afterwards {
  QelTimer* timer = nullptr;
  bool callBack = false;
  void* response = nullptr;
  bool resend = false;
  bool remove = false;
};

void FreeTimer(QelTransactionManager* manager, QelTimer* timer) {
  QelTimerStop(timer);
  QelTimerDestruct(timer);
  QelAllocatorDeallocate(manager->timerPool, timer, sizeof(QelTimer));
}

void TakeTimer(QelTransaction* transaction, Afterwards* after) {
  after->timer = transaction->timer;
  transaction->timer = nullptr;
}

// Arms a new timer at an absolute time of the manager's clock; the caller
// holds the lock and has taken any previous timer.
void ArmAt(QelTransaction* transaction, QelTime time) {
  QelTransactionManager* manager = transaction->manager;
  void* block = QelAllocatorAllocate(manager->timerPool, sizeof(QelTimer));
  if (block == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not allocate timer for transaction #%u",
            transaction->number);
    return;
  }
  QelTimer* timer =
      QelTimerConstruct(static_cast<QelTimer*>(block), QelTransactionProcessTimer, transaction, manager->timerManager);
  if (!QelTimerStartAbsolute(timer, time)) {
    QelTimerDestruct(timer);
    QelAllocatorDeallocate(manager->timerPool, timer, sizeof(QelTimer));
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not start timer for transaction #%u", transaction->number);
    return;
  }
  transaction->timer = timer;
}

void Finish(QelTransaction* transaction, QelTransactionManager* manager, const Afterwards& after) {
  QelMutexUnlock(&transaction->lock);
  if (after.timer != nullptr) FreeTimer(manager, after.timer);
  if (after.callBack && transaction->callback != nullptr) {
    transaction->callback(transaction, after.response, transaction->callbackData);
  }
  if (after.resend) manager->resend(transaction, manager->entity);
  if (after.remove) QelTransactionManagerRemoveTransaction(manager, transaction);
}

void Unexpected(QelTransaction* transaction, const char* function) {
  QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Unexpected state %d in %s. ID=%u. Mgr=%p", transaction->state,
          function, transaction->number, static_cast<void*>(transaction->manager));
}

// The time of a request's next timer after a send.
QelTime NextRequestTimeout(QelTransaction* transaction) {
  const QelProtocolStackConfig* config = Config(transaction);
  const QelTime deadline = transaction->creationTime + config->requestTimeout;
  if (transaction->sendCount >= config->maxRetransmissions + 1) return deadline;
  const QelTime next =
      Now(transaction) + QelTransactionManagerGetRetransTimeout(transaction->manager, transaction->sendCount == 1);
  if (next > transaction->firstSendTime + config->retransmissionWindow) return deadline;
  return next < deadline ? next : deadline;
}

void RequestSent(QelTransaction* transaction) {
  ++transaction->sendCount;
  if (transaction->sendCount == 1) transaction->firstSendTime = Now(transaction);
  QelTransactionManagerRequestSent(transaction->manager, transaction->sendCount);
  const QelTime next = NextRequestTimeout(transaction);
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Send %u of request #%u. Next timeout at %d ms",
          transaction->sendCount, transaction->number, Ms(next - transaction->creationTime));
  transaction->state = QEL_TRANSACTIONSTATE_RequestSent;
  ArmAt(transaction, next);
}

void ResponseSent(QelTransaction* transaction, Afterwards* after) {
  const QelProtocolStackConfig* config = Config(transaction);
  ++transaction->sendCount;
  QelTransactionManagerResponseSent(transaction->manager, transaction->sendCount);
  const QelTime age = Now(transaction) - transaction->creationTime;
  const bool fromAwaited = transaction->state == QEL_TRANSACTIONSTATE_ResponseAwaited;
  if (fromAwaited && age > config->slowProcessingThreshold) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Processing of request %u took %d ms.", transaction->number,
            Ms(age));
  }
  if (age < config->responseRetention) {
    transaction->state = QEL_TRANSACTIONSTATE_ResponseSent;
    if (fromAwaited) {
      TakeTimer(transaction, after);
      ArmAt(transaction, transaction->creationTime + config->responseRetention);
    }
    return;
  }
  transaction->state = QEL_TRANSACTIONSTATE_Finished;
  TakeTimer(transaction, after);
  after->remove = true;
}

// Acknowledged: only the number stays in the manager until the deadline.
void Acknowledged(QelTransaction* transaction, Afterwards* after) {
  transaction->state = QEL_TRANSACTIONSTATE_ResponseAcknowledged;
  QelTransactionManagerResponseAcknowledged(transaction->manager);
  TakeTimer(transaction, after);
}

}  // namespace

QelTransaction* QelTransactionConstruct(QelTransaction* transaction, QelUint number, QelBool request,
                                        QelTransactionManager* manager) {
  if (QelMutexConstruct(&transaction->lock) == nullptr) return nullptr;
  if (QelStringConstructDefault(&transaction->text, manager->allocator) == nullptr ||
      !QelStringReserve(&transaction->text, kReservedText)) {
    QelStringDestruct(&transaction->text);
    QelMutexDestruct(&transaction->lock);
    return nullptr;
  }
  transaction->number = number;
  transaction->request = request;
  transaction->state = request ? QEL_TRANSACTIONSTATE_RequestCreated : QEL_TRANSACTIONSTATE_ResponseCreated;
  transaction->referenceCount = 1;
  transaction->timer = nullptr;
  transaction->manager = manager;
  transaction->creationTime = QelTransactionManagerGetTime(manager);
  transaction->sendCount = 0;
  transaction->callback = nullptr;
  transaction->callbackData = nullptr;
  transaction->firstSendTime = 0;
  transaction->answeredDuringResend = false;
  return transaction;
}

void QelTransactionAddReference(QelTransaction* transaction) {
  QelMutexLock(&transaction->lock);
  const QelInt count = ++transaction->referenceCount;
  QelMutexUnlock(&transaction->lock);
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Transaction %u: refs = %d", transaction->number, count);
}

void QelTransactionRemoveReference(QelTransaction* transaction) {
  QelMutexLock(&transaction->lock);
  const QelInt count = --transaction->referenceCount;
  QelMutexUnlock(&transaction->lock);
  QEL_LOG(QEL_LOGLEVEL_Debug, ObjectsCategory(), "Transaction %u: refs = %d", transaction->number, count);
  if (count != 0) return;
  QelTransactionManager* manager = transaction->manager;
  QelStringDestruct(&transaction->text);
  QelMutexDestruct(&transaction->lock);
  QelAllocatorDeallocate(manager->transactionPool, transaction, sizeof(QelTransaction));
}

void QelTransactionSetCallback(QelTransaction* transaction, QelTransactionResponseCallback callback, void* userData) {
  QelMutexLock(&transaction->lock);
  transaction->callback = callback;
  transaction->callbackData = userData;
  QelMutexUnlock(&transaction->lock);
}

QelUint QelTransactionGetNumber(const QelTransaction* transaction) { return transaction->number; }

QelInt QelTransactionGetState(QelTransaction* transaction) {
  QelMutexLock(&transaction->lock);
  const QelInt state = transaction->state;
  QelMutexUnlock(&transaction->lock);
  return state;
}

void QelTransactionDefer(QelTransaction* transaction) {
  QelMutexLock(&transaction->lock);
  if (transaction->state == QEL_TRANSACTIONSTATE_RequestCreated) {
    transaction->state = QEL_TRANSACTIONSTATE_RequestDeferred;
  } else {
    Unexpected(transaction, __func__);
  }
  QelMutexUnlock(&transaction->lock);
}

void QelTransactionQueued(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_RequestDeferred:
    case QEL_TRANSACTIONSTATE_RequestToResend: transaction->state = QEL_TRANSACTIONSTATE_RequestInPacket; break;
    case QEL_TRANSACTIONSTATE_ResponseAwaited:
      transaction->state = QEL_TRANSACTIONSTATE_ResponseInPacket;
      TakeTimer(transaction, &after);
      if (Config(transaction)->responseRetention > 0) {
        ArmAt(transaction, transaction->creationTime + Config(transaction)->responseRetention);
      }
      break;
    case QEL_TRANSACTIONSTATE_ResponseToResend: transaction->state = QEL_TRANSACTIONSTATE_ResponseInPacket; break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
}

void QelTransactionSent(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_RequestDeferred:
    case QEL_TRANSACTIONSTATE_RequestInPacket:
    case QEL_TRANSACTIONSTATE_RequestToResend: RequestSent(transaction); break;
    case QEL_TRANSACTIONSTATE_ResponseAwaited:
    case QEL_TRANSACTIONSTATE_ResponseInPacket:
    case QEL_TRANSACTIONSTATE_ResponseToResend: ResponseSent(transaction, &after); break;
    case QEL_TRANSACTIONSTATE_Finished:
      if (transaction->answeredDuringResend) {
        transaction->answeredDuringResend = false;
        QelTransactionManagerRequestSent(transaction->manager, ++transaction->sendCount);
      }
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
}

void QelTransactionSendFailed(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestCreated:
      // The sender learns the failure from its send call.
      QelTransactionManagerRequestSendFailed(transaction->manager);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      after.remove = true;
      break;
    case QEL_TRANSACTIONSTATE_RequestDeferred:
    case QEL_TRANSACTIONSTATE_RequestInPacket:
    case QEL_TRANSACTIONSTATE_RequestToResend:
      QelTransactionManagerRequestSendFailed(transaction->manager);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      after.callBack = after.remove = true;
      break;
    case QEL_TRANSACTIONSTATE_ResponseAwaited:
    case QEL_TRANSACTIONSTATE_ResponseInPacket:
    case QEL_TRANSACTIONSTATE_ResponseToResend:
      QelTransactionManagerResponseSendFailed(transaction->manager);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      TakeTimer(transaction, &after);
      after.remove = true;
      break;
    case QEL_TRANSACTIONSTATE_Finished:
      // A resend that failed after its answer came changes nothing.
      if (transaction->answeredDuringResend) {
        transaction->answeredDuringResend = false;
        break;
      }
      Unexpected(transaction, __func__);
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
}

void QelTransactionSendAcked(QelTransaction* transaction, QelBool delivered) {
  Afterwards after;
  bool clear = false;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestInPacket:
    case QEL_TRANSACTIONSTATE_RequestSent:
    case QEL_TRANSACTIONSTATE_RequestToResend:
      if (!delivered) {
        transaction->state = QEL_TRANSACTIONSTATE_Finished;
        TakeTimer(transaction, &after);
        QelTransactionManagerRequestSendFailed(transaction->manager);
        after.callBack = after.remove = true;
      }
      break;
    case QEL_TRANSACTIONSTATE_ResponseInPacket:
    case QEL_TRANSACTIONSTATE_ResponseSent:
    case QEL_TRANSACTIONSTATE_ResponseToResend:
      Acknowledged(transaction, &after);
      clear = true;
      break;
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_Finished: break;
    default: Unexpected(transaction, __func__);
  }
  const QelTime expiry = transaction->creationTime + Config(transaction)->responseRetention;
  QelTransactionManager* manager = transaction->manager;
  if (!clear) {
    Finish(transaction, manager, after);
    return;
  }
  Finish(transaction, manager, after);
  QelTransactionManagerClearResponse(manager, transaction, expiry);
}

void QelTransactionWaitConnected(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  const QelProtocolStackConfig* config = Config(transaction);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_RequestDeferred:
    case QEL_TRANSACTIONSTATE_RequestToResend:
      transaction->state = QEL_TRANSACTIONSTATE_RequestWaitingForConnection;
      TakeTimer(transaction, &after);
      ArmAt(transaction, transaction->creationTime + config->requestTimeout);
      break;
    case QEL_TRANSACTIONSTATE_ResponseAwaited:
      transaction->state = QEL_TRANSACTIONSTATE_ResponseWaitingForConnection;
      TakeTimer(transaction, &after);
      if (config->responseRetention > 0) ArmAt(transaction, transaction->creationTime + config->responseRetention);
      break;
    case QEL_TRANSACTIONSTATE_ResponseToResend:
      transaction->state = QEL_TRANSACTIONSTATE_ResponseWaitingForConnection;
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
}

void QelTransactionOnConnectComplete(QelTransaction* transaction, QelBool success) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestWaitingForConnection: TakeTimer(transaction, &after); [[fallthrough]];
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_RequestDeferred:
      if (success) {
        transaction->state = QEL_TRANSACTIONSTATE_RequestToResend;
        after.resend = true;
      } else {
        transaction->state = QEL_TRANSACTIONSTATE_Finished;
        after.callBack = after.remove = true;
      }
      break;
    case QEL_TRANSACTIONSTATE_ResponseWaitingForConnection:
      if (success) {
        transaction->state = QEL_TRANSACTIONSTATE_ResponseToResend;
        after.resend = true;
      } else if (Config(transaction)->responseRetention == 0) {
        transaction->state = QEL_TRANSACTIONSTATE_Finished;
        TakeTimer(transaction, &after);
        after.remove = true;
      }
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
}

QelBool QelTransactionOnRcvdRequest(QelTransaction* transaction) {
  Afterwards after;
  bool isNew = false;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_ResponseCreated:
      transaction->state = QEL_TRANSACTIONSTATE_ResponseAwaited;
      ArmAt(transaction, Now(transaction) + Config(transaction)->applicationResponseTimeout);
      QelTransactionManagerRequestReceived(transaction->manager);
      isNew = true;
      break;
    case QEL_TRANSACTIONSTATE_ResponseSent:
      transaction->state = QEL_TRANSACTIONSTATE_ResponseToResend;
      after.resend = true;
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, transaction->manager, after);
  return isNew;
}

QelBool QelTransactionOnRcvdResponse(QelTransaction* transaction, void* response) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  QelTransactionManager* manager = transaction->manager;
  const QelProtocolStackConfig* config = Config(transaction);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestCreated:
    case QEL_TRANSACTIONSTATE_RequestDeferred:
      QelTransactionManagerRequestSent(manager, 1);
      QelTransactionManagerResponseReceived(manager, true, 0);
      break;
    case QEL_TRANSACTIONSTATE_RequestWaitingForConnection:
    case QEL_TRANSACTIONSTATE_RequestInPacket:
    case QEL_TRANSACTIONSTATE_RequestSent:
    case QEL_TRANSACTIONSTATE_RequestToResend: {
      if (transaction->sendCount == 0) {
        // Answered before the write's completion reached the transaction: it
        // went out once, and there is no send time to measure from.
        QelTransactionManagerRequestSent(manager, 1);
        QelTransactionManagerResponseReceived(manager, true, 0);
        TakeTimer(transaction, &after);
        break;
      }
      const QelTime roundTrip = Now(transaction) - transaction->firstSendTime;
      // While a resend is being written the answer may be to either copy:
      // it gives no sample, and the resend counts once its write reports.
      const bool resending = transaction->state == QEL_TRANSACTIONSTATE_RequestToResend ||
                             transaction->state == QEL_TRANSACTIONSTATE_RequestInPacket;
      transaction->answeredDuringResend = resending;
      QelTransactionManagerResponseReceived(manager, transaction->sendCount == 1 && !resending, roundTrip);
      if (roundTrip > config->slowResponseThreshold) {
        QelTransactionStatistics statistics;
        QelTransactionManagerGetStatistics(manager, &statistics);
        QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
                "Request %u: Response took %d ms. Requests sent/ok/failed = %u/%u/%u. Avg response time = %d ms. "
                "Deviation = %d ms.",
                transaction->number, Ms(roundTrip), statistics.requestsSent, statistics.responsesReceived,
                statistics.requestSendFailures, Ms(statistics.roundTripAverage), Ms(statistics.roundTripDeviation));
      }
      TakeTimer(transaction, &after);
      break;
    }
    default:
      Unexpected(transaction, __func__);
      QelMutexUnlock(&transaction->lock);
      return false;
  }
  transaction->state = QEL_TRANSACTIONSTATE_Finished;
  after.callBack = after.remove = true;
  after.response = response;
  Finish(transaction, manager, after);
  return config->maxRetransmissions > 0;
}

void QelTransactionOnRcvdResponseAck(QelTransaction* transaction) {
  Afterwards after;
  bool clear = false;
  QelMutexLock(&transaction->lock);
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_ResponseWaitingForConnection:
    case QEL_TRANSACTIONSTATE_ResponseInPacket:
    case QEL_TRANSACTIONSTATE_ResponseSent:
    case QEL_TRANSACTIONSTATE_ResponseToResend:
      Acknowledged(transaction, &after);
      clear = true;
      break;
    default: Unexpected(transaction, __func__);
  }
  const QelTime expiry = transaction->creationTime + Config(transaction)->responseRetention;
  QelTransactionManager* manager = transaction->manager;
  Finish(transaction, manager, after);
  if (clear) QelTransactionManagerClearResponse(manager, transaction, expiry);
}

void QelTransactionIgnore(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  if (transaction->state == QEL_TRANSACTIONSTATE_ResponseAwaited) {
    QelTransactionManagerRequestIgnored(transaction->manager);
    transaction->state = QEL_TRANSACTIONSTATE_Finished;
    TakeTimer(transaction, &after);
    after.remove = true;
  }
  Finish(transaction, transaction->manager, after);
}

void QelTransactionOnManagerShutdown(QelTransaction* transaction) {
  Afterwards after;
  QelMutexLock(&transaction->lock);
  const QelInt state = transaction->state;
  if (state >= QEL_TRANSACTIONSTATE_RequestWaitingForConnection && state <= QEL_TRANSACTIONSTATE_RequestToResend) {
    after.callBack = true;
  } else if (state != QEL_TRANSACTIONSTATE_Finished) {
    Unexpected(transaction, __func__);
  }
  after.remove = state != QEL_TRANSACTIONSTATE_Finished;
  transaction->state = QEL_TRANSACTIONSTATE_Finished;
  TakeTimer(transaction, &after);
  Finish(transaction, transaction->manager, after);
}

void QelTransactionProcessTimer(QelTimer* timer, void* data) {
  auto* transaction = static_cast<QelTransaction*>(data);
  Afterwards after;
  QelMutexLock(&transaction->lock);
  if (timer != transaction->timer) {
    QelMutexUnlock(&transaction->lock);
    return;
  }
  TakeTimer(transaction, &after);
  QelTransactionManager* manager = transaction->manager;
  switch (transaction->state) {
    case QEL_TRANSACTIONSTATE_RequestWaitingForConnection:
      QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Connect failed for request #%u", transaction->number);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      after.callBack = after.remove = true;
      break;
    case QEL_TRANSACTIONSTATE_RequestSent:
      if (Now(transaction) < transaction->creationTime + Config(transaction)->requestTimeout) {
        transaction->state = QEL_TRANSACTIONSTATE_RequestToResend;
        after.resend = true;
      } else {
        QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "No response received for request #%u", transaction->number);
        QelTransactionManagerRequestTimedOut(manager);
        transaction->state = QEL_TRANSACTIONSTATE_Finished;
        after.callBack = after.remove = true;
      }
      break;
    case QEL_TRANSACTIONSTATE_ResponseAwaited:
      QelTransactionManagerRequestUnanswered(manager);
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Application did not respond to request #%u",
              transaction->number);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      after.remove = true;
      break;
    case QEL_TRANSACTIONSTATE_ResponseWaitingForConnection:
    case QEL_TRANSACTIONSTATE_ResponseInPacket:
    case QEL_TRANSACTIONSTATE_ResponseSent:
    case QEL_TRANSACTIONSTATE_ResponseToResend:
      if (transaction->sendCount > 0) QelTransactionManagerResponseTimedOut(manager);
      transaction->state = QEL_TRANSACTIONSTATE_Finished;
      after.remove = true;
      break;
    default: Unexpected(transaction, __func__);
  }
  Finish(transaction, manager, after);
}

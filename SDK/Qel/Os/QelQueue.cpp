#include "Os/QelQueue.h"

#include "Os/QelLog.h"

namespace {

QelInt queueLogCategory = -1;
QelInt fifoLogCategory = -1;

const char* Outcome(bool success) { return success ? "success" : "error"; }

// Lock held for all of these.
QelVoidPtr* After(const QelQueue* queue, QelVoidPtr* slot) {
  return slot + 1 == queue->slotsEnd ? queue->slotsBegin : slot + 1;
}
bool IsEmpty(const QelQueue* queue) { return queue->read == queue->write; }
bool IsFull(const QelQueue* queue) { return After(queue, queue->write) == queue->read; }

void Append(QelQueue* queue, QelVoidPtr item) {
  *queue->write = item;
  queue->write = After(queue, queue->write);
  QelConditionNotify(&queue->notEmpty);
}

// Takes the oldest item; a stopped queue wakes no pusher (none may push).
QelQueueStatus Take(QelQueue* queue, QelVoidPtr* item) {
  *item = *queue->read;
  queue->read = After(queue, queue->read);
  if (queue->stopped) return QEL_QUEUESTATUS_Stopped;
  QelConditionNotify(&queue->notFull);
  return QEL_QUEUESTATUS_OK;
}

}  // namespace

QelBool QelQueueInitialize(void) {
  queueLogCategory = QelLogRegisterCategory("QelQueue", "Queue management");
  fifoLogCategory = QelLogRegisterCategory("QelFifo", "FIFO management");
  return queueLogCategory >= 0 && fifoLogCategory >= 0;
}

void QelQueueUninitialize(void) {}

QelInt QelFifoLogCategory_(void) { return fifoLogCategory; }

QelQueue* QelQueueConstruct(QelQueue* queue, QelSizeT capacity, QelAllocator* allocator) {
  QelSizeT slots = 0, bytes = 0;
  if (__builtin_add_overflow(capacity, 1, &slots) || __builtin_mul_overflow(slots, sizeof(QelVoidPtr), &bytes) ||
      bytes > allocator->maxSingleAllocation) {
    return nullptr;
  }
  if (QelMutexConstruct(&queue->lock) == nullptr) return nullptr;
  if (QelConditionConstruct(&queue->notEmpty, &queue->lock) != nullptr) {
    if (QelConditionConstruct(&queue->notFull, &queue->lock) != nullptr) {
      queue->slotsBegin = static_cast<QelVoidPtr*>(QelAllocatorAllocate(allocator, bytes));
      if (queue->slotsBegin != nullptr) {
        queue->slotsEnd = queue->slotsBegin + slots;
        queue->read = queue->write = queue->slotsBegin;
        queue->stopped = false;
        queue->allocator = allocator;
        return queue;
      }
      QelConditionDestruct(&queue->notFull);
    }
    QelConditionDestruct(&queue->notEmpty);
  }
  QelMutexDestruct(&queue->lock);
  return nullptr;
}

void QelQueueDestruct(QelQueue* queue) {
  QelAllocatorDeallocate(queue->allocator, queue->slotsBegin,
                         static_cast<QelSizeT>(queue->slotsEnd - queue->slotsBegin) * sizeof(QelVoidPtr));
  QelConditionDestruct(&queue->notFull);
  QelConditionDestruct(&queue->notEmpty);
  QelMutexDestruct(&queue->lock);
}

QelBool QelQueuePush(QelQueue* queue, QelVoidPtr item) {
  bool pushed;
  {
    qel::MutexLock lock(&queue->lock);
    while (IsFull(queue) && !queue->stopped) QelConditionWait(&queue->notFull);
    pushed = !queue->stopped;
    if (pushed) Append(queue, item);
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Pushing item %p onto queue %p: %s", item, static_cast<void*>(queue),
          Outcome(pushed));
  return pushed;
}

QelBool QelQueueTryPush(QelQueue* queue, QelVoidPtr item) {
  bool pushed;
  {
    qel::MutexLock lock(&queue->lock);
    pushed = !queue->stopped && !IsFull(queue);
    if (pushed) Append(queue, item);
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Trying to push item %p onto queue %p: %s", item,
          static_cast<void*>(queue), Outcome(pushed));
  return pushed;
}

QelQueueStatus QelQueuePop(QelQueue* queue, QelVoidPtr* item) {
  QelQueueStatus status = QEL_QUEUESTATUS_StoppedAndEmpty;
  *item = nullptr;
  {
    qel::MutexLock lock(&queue->lock);
    while (IsEmpty(queue) && !queue->stopped) QelConditionWait(&queue->notEmpty);
    if (!IsEmpty(queue)) status = Take(queue, item);
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Popping item from queue %p: %s; *item=%p", static_cast<void*>(queue),
          QelQueueStatusGetName(status), *item);
  return status;
}

QelQueueStatus QelQueueTryPop(QelQueue* queue, QelVoidPtr* item) {
  QelQueueStatus status;
  *item = nullptr;
  {
    qel::MutexLock lock(&queue->lock);
    if (!IsEmpty(queue)) {
      status = Take(queue, item);
    } else {
      status = queue->stopped ? QEL_QUEUESTATUS_StoppedAndEmpty : QEL_QUEUESTATUS_Empty;
    }
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Trying to pop item from queue %p: %s; *item=%p",
          static_cast<void*>(queue), QelQueueStatusGetName(status), *item);
  return status;
}

QelBool QelQueuePeek(QelQueue* queue, QelVoidPtr* item) {
  bool found;
  *item = nullptr;
  {
    qel::MutexLock lock(&queue->lock);
    found = !IsEmpty(queue);
    if (found) *item = *queue->read;
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Peeking at item from queue %p: %s; *item=%p",
          static_cast<void*>(queue), found ? "ok" : "no item", *item);
  return found;
}

void QelQueueStop(QelQueue* queue) {
  {
    qel::MutexLock lock(&queue->lock);
    queue->stopped = true;
    QelConditionNotifyAll(&queue->notEmpty);
    QelConditionNotifyAll(&queue->notFull);
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, queueLogCategory, "Stopping queue %p", static_cast<void*>(queue));
}

QelSizeT QelQueueGetSize(QelQueue* queue) {
  qel::MutexLock lock(&queue->lock);
  const QelSizeT slots = static_cast<QelSizeT>(queue->slotsEnd - queue->slotsBegin);
  return static_cast<QelSizeT>(queue->write - queue->read + static_cast<std::ptrdiff_t>(slots)) % slots;
}

QelSizeT QelQueueGetCapacity(const QelQueue* queue) {
  return static_cast<QelSizeT>(queue->slotsEnd - queue->slotsBegin) - 1;
}

QelBool QelQueueIsFull(QelQueue* queue) {
  qel::MutexLock lock(&queue->lock);
  return IsFull(queue);
}

QelBool QelQueueIsStopped(QelQueue* queue) {
  qel::MutexLock lock(&queue->lock);
  return queue->stopped;
}

const char* QelQueueStatusGetName(QelQueueStatus status) {
  switch (status) {
    case QEL_QUEUESTATUS_OK: return "OK";
    case QEL_QUEUESTATUS_Stopped: return "Stopped";
    case QEL_QUEUESTATUS_Empty: return "Empty";
    case QEL_QUEUESTATUS_StoppedAndEmpty: return "Stopped and empty";
  }
  return "Invalid queue status";
}

// The typed FIFO family, written once (see QelFifo.h). Included only by the
// sources that define instantiations.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelMutex.h"
#include "Os/QelQueue.h"

namespace qel {

// Slots is the instantiation's adapter to its QelDeque_<T>.
template <class Fifo, class T, class Slots>
struct FifoOps {
  using Traits = ElementTraits<T>;

  // Lock held for all of these.
  static bool IsEmpty(const Fifo* fifo) { return Slots::Size(&fifo->slots) == 0; }
  static bool IsFull(const Fifo* fifo) { return Slots::Size(&fifo->slots) >= fifo->capacity; }

  static const char* Outcome(bool success) { return success ? "success" : "error"; }

  static bool Append(Fifo* fifo, const T* item) {
    T copy;
    if (!Traits::ConstructCopy(&copy, item)) return false;
    if (!Slots::PushBack(&fifo->slots, &copy)) {
      Traits::Destruct(&copy);
      return false;
    }
    QelConditionNotify(&fifo->notEmpty);
    return true;
  }

  // Hands the oldest item over; a stopped queue wakes no pusher (none may push).
  static QelQueueStatus Take(Fifo* fifo, T* item) {
    T* oldest = Slots::Front(&fifo->slots);
    Traits::Assign(item, oldest);
    Traits::Destruct(oldest);
    Slots::PopFront(&fifo->slots);
    if (fifo->stopped) return QEL_QUEUESTATUS_Stopped;
    QelConditionNotify(&fifo->notFull);
    return QEL_QUEUESTATUS_OK;
  }

  static Fifo* Construct(Fifo* fifo, QelUint capacity, QelAllocator* allocator) {
    if (capacity == 0 || QelMutexConstruct(&fifo->lock) == nullptr) return nullptr;
    if (QelConditionConstruct(&fifo->notEmpty, &fifo->lock) != nullptr) {
      if (QelConditionConstruct(&fifo->notFull, &fifo->lock) != nullptr) {
        Slots::ConstructDefault(&fifo->slots, allocator);
        // One slot stays free in a deque, so a full queue never grows it.
        if (Slots::Reserve(&fifo->slots, static_cast<QelSizeT>(capacity) + 1)) {
          fifo->capacity = capacity;
          fifo->stopped = false;
          return fifo;
        }
        QelConditionDestruct(&fifo->notFull);
      }
      QelConditionDestruct(&fifo->notEmpty);
    }
    QelMutexDestruct(&fifo->lock);
    return nullptr;
  }

  static void Destruct(Fifo* fifo) {
    while (!IsEmpty(fifo)) {
      Traits::Destruct(Slots::Front(&fifo->slots));
      Slots::PopFront(&fifo->slots);
    }
    Slots::Destruct(&fifo->slots);
    QelConditionDestruct(&fifo->notFull);
    QelConditionDestruct(&fifo->notEmpty);
    QelMutexDestruct(&fifo->lock);
  }

  static QelBool Push(Fifo* fifo, const T* item) {
    bool pushed;
    {
      MutexLock lock(&fifo->lock);
      while (IsFull(fifo) && !fifo->stopped) QelConditionWait(&fifo->notFull);
      pushed = !fifo->stopped && Append(fifo, item);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Pushing item %p onto queue %p: %s",
            static_cast<const void*>(item), static_cast<void*>(fifo), Outcome(pushed));
    return pushed;
  }

  static QelBool TryPush(Fifo* fifo, const T* item) {
    bool pushed;
    {
      MutexLock lock(&fifo->lock);
      pushed = !fifo->stopped && !IsFull(fifo) && Append(fifo, item);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Trying to push item %p onto queue %p: %s",
            static_cast<const void*>(item), static_cast<void*>(fifo), Outcome(pushed));
    return pushed;
  }

  static QelBool ForcePush(Fifo* fifo, const T* item) {
    bool pushed = false;
    {
      MutexLock lock(&fifo->lock);
      if (!fifo->stopped) {
        if (IsFull(fifo)) {
          Traits::Destruct(Slots::Front(&fifo->slots));
          Slots::PopFront(&fifo->slots);
        }
        pushed = Append(fifo, item);
      }
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Force push item %p onto queue %p: %s",
            static_cast<const void*>(item), static_cast<void*>(fifo), Outcome(pushed));
    return pushed;
  }

  static const void* Delivered(QelQueueStatus status, const T* item) {
    return status == QEL_QUEUESTATUS_OK || status == QEL_QUEUESTATUS_Stopped ? item : nullptr;
  }

  static QelQueueStatus Pop(Fifo* fifo, T* item) {
    QelQueueStatus status = QEL_QUEUESTATUS_StoppedAndEmpty;
    {
      MutexLock lock(&fifo->lock);
      while (IsEmpty(fifo) && !fifo->stopped) QelConditionWait(&fifo->notEmpty);
      if (!IsEmpty(fifo)) status = Take(fifo, item);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Popping item from queue %p: %s; *item=%p",
            static_cast<void*>(fifo), QelQueueStatusGetName(status), Delivered(status, item));
    return status;
  }

  static QelQueueStatus TryPopQuiet(Fifo* fifo, T* item) {
    MutexLock lock(&fifo->lock);
    if (!IsEmpty(fifo)) return Take(fifo, item);
    return fifo->stopped ? QEL_QUEUESTATUS_StoppedAndEmpty : QEL_QUEUESTATUS_Empty;
  }

  static QelQueueStatus TryPop(Fifo* fifo, T* item) {
    const QelQueueStatus status = TryPopQuiet(fifo, item);
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Trying to pop item from queue %p: %s; *item=%p",
            static_cast<void*>(fifo), QelQueueStatusGetName(status), Delivered(status, item));
    return status;
  }

  static QelBool PeekQuiet(Fifo* fifo, T* item) {
    MutexLock lock(&fifo->lock);
    return !IsEmpty(fifo) && Traits::Assign(item, Slots::Front(&fifo->slots));
  }

  static QelBool Peek(Fifo* fifo, T* item) {
    const bool found = PeekQuiet(fifo, item);
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Peeking at item from queue %p: %s; *item=%p",
            static_cast<void*>(fifo), found ? "ok" : "no item", static_cast<const void*>(found ? item : nullptr));
    return found;
  }

  static void Stop(Fifo* fifo) {
    {
      MutexLock lock(&fifo->lock);
      fifo->stopped = true;
      QelConditionNotifyAll(&fifo->notFull);
      QelConditionNotifyAll(&fifo->notEmpty);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, QelFifoLogCategory_(), "Stopping queue %p", static_cast<void*>(fifo));
  }

  static QelSizeT GetSize(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return Slots::Size(&fifo->slots);
  }

  static QelSizeT GetMaxSize(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return fifo->capacity;
  }

  static QelBool IsFullLocked(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return IsFull(fifo);
  }

  static QelBool IsStopped(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return fifo->stopped;
  }
};

}  // namespace qel

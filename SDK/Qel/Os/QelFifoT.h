// The typed FIFO family's algorithms, written once over the record that
// QEL_FIFO_DECLARE lays out; the element's traits copy, assign and destroy.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelFifo.h"
#include "Os/QelLog.h"

#include <cstddef>

namespace qel {

template <class Fifo, class T>
struct FifoOps {
  using Traits = ElementTraits<T>;

  static T* After(const Fifo* fifo, T* slot) { return slot + 1 == fifo->slotsEnd ? fifo->slotsBegin : slot + 1; }
  static QelSizeT Size(const Fifo* fifo) {
    const QelSizeT slots = static_cast<QelSizeT>(fifo->slotsEnd - fifo->slotsBegin);
    return static_cast<QelSizeT>((fifo->tail - fifo->head + static_cast<std::ptrdiff_t>(slots)) %
                                 static_cast<std::ptrdiff_t>(slots));
  }
  static bool Full(const Fifo* fifo) { return Size(fifo) == fifo->capacity; }
  static bool Empty(const Fifo* fifo) { return fifo->head == fifo->tail; }

  static void DropOldest(Fifo* fifo) {
    Traits::Destruct(fifo->head);
    fifo->head = After(fifo, fifo->head);
  }
  static bool Append(Fifo* fifo, const T* item) {
    if (!Traits::ConstructCopy(fifo->tail, item)) return false;
    fifo->tail = After(fifo, fifo->tail);
    QelConditionNotify(&fifo->notEmpty);
    return true;
  }
  // Hands the oldest element to the caller; a stopped queue wakes no pusher.
  static QelQueueStatus Take(Fifo* fifo, T* item) {
    Traits::Assign(item, fifo->head);
    DropOldest(fifo);
    if (fifo->stopped) return QEL_QUEUESTATUS_Stopped;
    QelConditionNotify(&fifo->notFull);
    return QEL_QUEUESTATUS_OK;
  }
  static QelInt Log() { return QelFifoGetLogCategory_(); }
  static const char* Outcome(bool ok) { return ok ? "success" : "error"; }

  static Fifo* Construct(Fifo* fifo, QelSizeT capacity, QelAllocator* allocator) {
    if (capacity == 0 || capacity >= static_cast<QelSizeT>(-1) / sizeof(T)) return nullptr;
    if (QelMutexConstruct(&fifo->lock) == nullptr) return nullptr;
    const QelSizeT slots = capacity + 1;
    fifo->slotsBegin = static_cast<T*>(QelAllocatorAllocate(allocator, slots * sizeof(T)));
    if (fifo->slotsBegin == nullptr || QelConditionConstruct(&fifo->notEmpty, &fifo->lock) == nullptr) {
      if (fifo->slotsBegin != nullptr) QelAllocatorDeallocate(allocator, fifo->slotsBegin, slots * sizeof(T));
      QelMutexDestruct(&fifo->lock);
      return nullptr;
    }
    if (QelConditionConstruct(&fifo->notFull, &fifo->lock) == nullptr) {
      QelConditionDestruct(&fifo->notEmpty);
      QelAllocatorDeallocate(allocator, fifo->slotsBegin, slots * sizeof(T));
      QelMutexDestruct(&fifo->lock);
      return nullptr;
    }
    fifo->slotsEnd = fifo->slotsBegin + slots;
    fifo->head = fifo->tail = fifo->slotsBegin;
    fifo->allocator = allocator;
    fifo->capacity = capacity;
    fifo->stopped = false;
    return fifo;
  }

  static void Destruct(Fifo* fifo) {
    while (!Empty(fifo)) DropOldest(fifo);
    QelConditionDestruct(&fifo->notFull);
    QelConditionDestruct(&fifo->notEmpty);
    QelAllocatorDeallocate(fifo->allocator, fifo->slotsBegin,
                           static_cast<QelSizeT>(fifo->slotsEnd - fifo->slotsBegin) * sizeof(T));
    QelMutexDestruct(&fifo->lock);
  }

  static QelBool Push(Fifo* fifo, const T* item) {
    bool ok;
    {
      MutexLock lock(&fifo->lock);
      while (Full(fifo) && !fifo->stopped) QelConditionWait(&fifo->notFull);
      ok = !fifo->stopped && Append(fifo, item);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(), "Pushing item %p onto queue %p: %s", static_cast<const void*>(item),
            static_cast<void*>(fifo), Outcome(ok));
    return ok;
  }

  static QelBool TryPush(Fifo* fifo, const T* item) {
    bool ok;
    {
      MutexLock lock(&fifo->lock);
      ok = !fifo->stopped && !Full(fifo) && Append(fifo, item);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(), "Trying to push item %p onto queue %p: %s", static_cast<const void*>(item),
            static_cast<void*>(fifo), Outcome(ok));
    return ok;
  }

  static QelBool ForcePush(Fifo* fifo, const T* item) {
    bool ok = false;
    {
      MutexLock lock(&fifo->lock);
      if (!fifo->stopped) {
        // The copy is made before the oldest goes, so a failed copy changes nothing.
        T copy;
        if (Traits::ConstructCopy(&copy, item)) {
          if (Full(fifo)) DropOldest(fifo);
          ok = Append(fifo, &copy);
          Traits::Destruct(&copy);
        }
      }
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(), "Force push item %p onto queue %p: %s", static_cast<const void*>(item),
            static_cast<void*>(fifo), Outcome(ok));
    return ok;
  }

  static QelQueueStatus Pop(Fifo* fifo, T* item, bool wait) {
    QelQueueStatus status;
    {
      MutexLock lock(&fifo->lock);
      while (wait && Empty(fifo) && !fifo->stopped) QelConditionWait(&fifo->notEmpty);
      if (!Empty(fifo)) {
        status = Take(fifo, item);
      } else {
        status = fifo->stopped ? QEL_QUEUESTATUS_StoppedAndEmpty : QEL_QUEUESTATUS_Empty;
      }
    }
    const bool delivered = status == QEL_QUEUESTATUS_OK || status == QEL_QUEUESTATUS_Stopped;
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(),
            wait ? "Popping item from queue %p: %s; *item=%p" : "Trying to pop item from queue %p: %s; *item=%p",
            static_cast<void*>(fifo), QelQueueStatusGetName(status), delivered ? static_cast<void*>(item) : nullptr);
    return status;
  }

  static QelBool Peek(Fifo* fifo, T* item) {
    bool ok;
    {
      MutexLock lock(&fifo->lock);
      ok = !Empty(fifo) && Traits::Assign(item, fifo->head);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(), "Peeking at item from queue %p: %s; *item=%p", static_cast<void*>(fifo),
            ok ? "ok" : "no item", ok ? static_cast<void*>(item) : nullptr);
    return ok;
  }

  static void Stop(Fifo* fifo) {
    {
      MutexLock lock(&fifo->lock);
      fifo->stopped = true;
      QelConditionNotifyAll(&fifo->notEmpty);
      QelConditionNotifyAll(&fifo->notFull);
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, Log(), "Stopping queue %p", static_cast<void*>(fifo));
  }

  static QelSizeT GetSize(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return Size(fifo);
  }
  static QelBool IsFull(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return Full(fifo);
  }
  static QelBool IsStopped(Fifo* fifo) {
    MutexLock lock(&fifo->lock);
    return fifo->stopped;
  }
};

}  // namespace qel

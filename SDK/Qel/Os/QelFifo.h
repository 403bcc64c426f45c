// The typed FIFO family: the bounded blocking queue of QelQueue over elements
// of one type, instantiated as QelFifo_<T>. Declare with QEL_FIFO_DECLARE(T)
// after QEL_DEQUE_DECLARE(T), define with QEL_FIFO_DEFINE(T) (QelFifoDefine.h)
// in one source where the element's traits are visible.
//
// The queue owns one element copy per queued item. Stop is final: pushes then
// fail, pops deliver what is left with the status Stopped and end with Stopped
// and empty, and every waiting thread wakes. Every public operation logs one
// DEBUG record under "QelFifo"; the operations ending in an underscore do not.
// The queue must not move once constructed (its conditions hold its lock).
#pragma once

#include "Os/QelConditionInline.h"
#include "Os/QelDeque.h"
#include "Os/QelMutex.h"
#include "Os/QelQueue.h"
#include "Types/QelTypes.h"

#define QEL_FIFO_DECLARE(T)                                                                                \
  struct QelFifo_##T {                                                                                     \
    QelMutex lock;                                                                                         \
    QelCondition notEmpty; /* poppers wait here */                                                         \
    QelCondition notFull;  /* pushers wait here */                                                         \
    QelDeque_##T slots;                                                                                    \
    QelUint capacity; /* the most items held at once; at least 1 */                                        \
    QelBool stopped;                                                                                       \
  };                                                                                                       \
  /* Null, with nothing left behind, for capacity 0 or when the lock or the slots cannot be made. */       \
  QelFifo_##T* QelFifo_##T##Construct(QelFifo_##T* fifo, QelUint capacity, QelAllocator* allocator);       \
  /* Destroys the items still queued. */                                                                   \
  void QelFifo_##T##Destruct(QelFifo_##T* fifo);                                                           \
  /* Waits while full; false when the queue is or becomes stopped, or the copy fails. */                   \
  QelBool QelFifo_##T##Push(QelFifo_##T* fifo, const T* item);                                             \
  /* False when full or stopped. */                                                                        \
  QelBool QelFifo_##T##TryPush(QelFifo_##T* fifo, const T* item);                                          \
  /* Never waits: when full, the oldest item is dropped first. False only when stopped. */                 \
  QelBool QelFifo_##T##ForcePush(QelFifo_##T* fifo, const T* item);                                        \
  /* Waits while empty and open; assigns the oldest item to `item`. OK, Stopped (an item from a stopped */ \
  /* queue), or Stopped and empty with `item` untouched. */                                                \
  QelQueueStatus QelFifo_##T##Pop(QelFifo_##T* fifo, T* item);                                             \
  /* As Pop without waiting: Empty on an empty open queue. */                                              \
  QelQueueStatus QelFifo_##T##TryPop(QelFifo_##T* fifo, T* item);                                          \
  QelQueueStatus QelFifo_##T##TryPop_(QelFifo_##T* fifo, T* item);                                         \
  /* Assigns the oldest item without removing it; false, `item` untouched, when empty. */                  \
  QelBool QelFifo_##T##Peek(QelFifo_##T* fifo, T* item);                                                   \
  QelBool QelFifo_##T##Peek_(QelFifo_##T* fifo, T* item);                                                  \
  void QelFifo_##T##Stop(QelFifo_##T* fifo);                                                               \
  QelSizeT QelFifo_##T##GetSize(QelFifo_##T* fifo);                                                        \
  QelSizeT QelFifo_##T##GetMaxSize(QelFifo_##T* fifo);                                                     \
  /* The same as GetMaxSize, by the name the video queue uses. */                                          \
  QelSizeT QelFifo_##T##GetCapacity(QelFifo_##T* fifo);                                                    \
  QelBool QelFifo_##T##IsFull(QelFifo_##T* fifo);                                                          \
  QelBool QelFifo_##T##IsStopped(QelFifo_##T* fifo);

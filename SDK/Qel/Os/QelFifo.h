// Typed bounded blocking FIFOs between threads, instantiated per element type
// T as QelFifo_<T> with QEL_FIFO_DECLARE(T) (and QEL_FIFO_DEFINE(T) from
// Os/QelFifoDefine.h in one source). The queue holds copies made through
// the element's traits: a push copies, a pop hands the queue's copy to the
// caller, and destruction destroys what is still queued. Stop is final: it
// wakes every waiter and refuses further pushes, while the elements still
// queued are delivered (status Stopped) until the queue answers Stopped and
// empty. Results of pops are QelQueueStatus values. Each operation logs one
// DEBUG record under "QelFifo" once its lock is released.
//
// The queue must not move once constructed (its conditions hold its lock).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelQueue.h"

#define QEL_FIFO_DECLARE(T)                                                                               \
  struct QelFifo_##T {                                                                                    \
    QelMutex lock;                                                                                        \
    QelCondition notEmpty; /* poppers wait here */                                                        \
    QelCondition notFull;  /* pushers wait here */                                                        \
    T* slotsBegin;         /* capacity + 1 slots: one always stays free, so that full and empty differ */ \
    T* slotsEnd;                                                                                          \
    T* head; /* oldest element; equal to tail when empty */                                               \
    T* tail; /* next free slot */                                                                         \
    QelAllocator* allocator;                                                                              \
    QelSizeT capacity;                                                                                    \
    QelBool stopped;                                                                                      \
  };                                                                                                      \
  /* Null, nothing left behind, for capacity 0 or when the lock or the slots cannot be had. */            \
  QelFifo_##T* QelFifo_##T##Construct(QelFifo_##T* fifo, QelSizeT capacity, QelAllocator* allocator);     \
  void QelFifo_##T##Destruct(QelFifo_##T* fifo);                                                          \
  /* Waits while full; false when the queue is or becomes stopped. */                                     \
  QelBool QelFifo_##T##Push(QelFifo_##T* fifo, const T* item);                                            \
  /* False when full or stopped. */                                                                       \
  QelBool QelFifo_##T##TryPush(QelFifo_##T* fifo, const T* item);                                         \
  /* Drops the oldest element when full; false only when stopped. */                                      \
  QelBool QelFifo_##T##ForcePush(QelFifo_##T* fifo, const T* item);                                       \
  /* Waits while empty and running: OK or Stopped with the oldest element assigned to *item; Stopped and  \
     empty, *item untouched, once a stopped queue has drained. */                                         \
  QelQueueStatus QelFifo_##T##Pop(QelFifo_##T* fifo, T* item);                                            \
  /* As Pop without waiting: Empty on an empty running queue. */                                          \
  QelQueueStatus QelFifo_##T##TryPop(QelFifo_##T* fifo, T* item);                                         \
  /* Assigns the oldest element to *item without removing it; false when empty. */                        \
  QelBool QelFifo_##T##Peek(QelFifo_##T* fifo, T* item);                                                  \
  void QelFifo_##T##Stop(QelFifo_##T* fifo);                                                              \
  QelSizeT QelFifo_##T##GetSize(QelFifo_##T* fifo);                                                       \
  QelSizeT QelFifo_##T##GetCapacity(QelFifo_##T* fifo);                                                   \
  QelBool QelFifo_##T##IsFull(QelFifo_##T* fifo);                                                         \
  QelBool QelFifo_##T##IsStopped(QelFifo_##T* fifo);

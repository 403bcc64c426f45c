// Emits the functions of one typed FIFO instantiation over the family's
// single implementation. Used in exactly one source per instantiation, where
// the element's traits are known.
#pragma once

#include "Os/QelFifoT.h"

#define QEL_FIFO_OPS_(T) ::qel::FifoOps<QelFifo_##T, T>
#define QEL_FIFO_DEFINE(T)                                                                                             \
  QelFifo_##T* QelFifo_##T##Construct(QelFifo_##T* fifo, QelSizeT capacity, QelAllocator* allocator) {                 \
    return QEL_FIFO_OPS_(T)::Construct(fifo, capacity, allocator);                                                     \
  }                                                                                                                    \
  void QelFifo_##T##Destruct(QelFifo_##T* fifo) { QEL_FIFO_OPS_(T)::Destruct(fifo); }                                  \
  QelBool QelFifo_##T##Push(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::Push(fifo, item); }           \
  QelBool QelFifo_##T##TryPush(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::TryPush(fifo, item); }     \
  QelBool QelFifo_##T##ForcePush(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::ForcePush(fifo, item); } \
  QelQueueStatus QelFifo_##T##Pop(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::Pop(fifo, item, true); }      \
  QelQueueStatus QelFifo_##T##TryPop(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::Pop(fifo, item, false); }  \
  QelBool QelFifo_##T##Peek(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::Peek(fifo, item); }                 \
  void QelFifo_##T##Stop(QelFifo_##T* fifo) { QEL_FIFO_OPS_(T)::Stop(fifo); }                                          \
  QelSizeT QelFifo_##T##GetSize(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::GetSize(fifo); }                         \
  QelSizeT QelFifo_##T##GetCapacity(QelFifo_##T* fifo) { return fifo->capacity; }                                      \
  QelBool QelFifo_##T##IsFull(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::IsFull(fifo); }                            \
  QelBool QelFifo_##T##IsStopped(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::IsStopped(fifo); }

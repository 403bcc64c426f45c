// Emits the functions of one FIFO instantiation over the family's single
// implementation (QelFifoT.h). Used in exactly one source per instantiation,
// beside QEL_DEQUE_DEFINE(T) and the element's traits.
#pragma once

#include "Os/QelFifo.h"
#include "Os/QelFifoT.h"

#define QEL_FIFO_OPS_(T) ::qel::FifoOps<QelFifo_##T, T, QelFifoSlots_##T>

#define QEL_FIFO_DEFINE(T)                                                                                             \
  namespace {                                                                                                          \
  struct QelFifoSlots_##T {                                                                                            \
    static QelBool PushBack(QelDeque_##T* deque, const T* element) { return QelDeque_##T##PushBack(deque, element); }  \
    static void PopFront(QelDeque_##T* deque) { QelDeque_##T##PopFront(deque); }                                       \
    static T* Front(QelDeque_##T* deque) { return QelDeque_##T##Front(deque); }                                        \
    static QelSizeT Size(const QelDeque_##T* deque) { return QelDeque_##T##Size(deque); }                              \
    static QelBool Reserve(QelDeque_##T* deque, QelSizeT n) { return QelDeque_##T##Reserve(deque, n); }                \
    static void ConstructDefault(QelDeque_##T* deque, QelAllocator* allocator) {                                       \
      QelDeque_##T##ConstructDefault(deque, allocator);                                                                \
    }                                                                                                                  \
    static void Destruct(QelDeque_##T* deque) { QelDeque_##T##Destruct(deque); }                                       \
  };                                                                                                                   \
  }                                                                                                                    \
  QelFifo_##T* QelFifo_##T##Construct(QelFifo_##T* fifo, QelUint capacity, QelAllocator* allocator) {                  \
    return QEL_FIFO_OPS_(T)::Construct(fifo, capacity, allocator);                                                     \
  }                                                                                                                    \
  void QelFifo_##T##Destruct(QelFifo_##T* fifo) { QEL_FIFO_OPS_(T)::Destruct(fifo); }                                  \
  QelBool QelFifo_##T##Push(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::Push(fifo, item); }           \
  QelBool QelFifo_##T##TryPush(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::TryPush(fifo, item); }     \
  QelBool QelFifo_##T##ForcePush(QelFifo_##T* fifo, const T* item) { return QEL_FIFO_OPS_(T)::ForcePush(fifo, item); } \
  QelQueueStatus QelFifo_##T##Pop(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::Pop(fifo, item); }            \
  QelQueueStatus QelFifo_##T##TryPop(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::TryPop(fifo, item); }      \
  QelQueueStatus QelFifo_##T##TryPop_(QelFifo_##T* fifo, T* item) {                                                    \
    return QEL_FIFO_OPS_(T)::TryPopQuiet(fifo, item);                                                                  \
  }                                                                                                                    \
  QelBool QelFifo_##T##Peek(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::Peek(fifo, item); }                 \
  QelBool QelFifo_##T##Peek_(QelFifo_##T* fifo, T* item) { return QEL_FIFO_OPS_(T)::PeekQuiet(fifo, item); }           \
  void QelFifo_##T##Stop(QelFifo_##T* fifo) { QEL_FIFO_OPS_(T)::Stop(fifo); }                                          \
  QelSizeT QelFifo_##T##GetSize(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::GetSize(fifo); }                         \
  QelSizeT QelFifo_##T##GetMaxSize(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::GetMaxSize(fifo); }                   \
  QelSizeT QelFifo_##T##GetCapacity(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::GetMaxSize(fifo); }                  \
  QelBool QelFifo_##T##IsFull(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::IsFullLocked(fifo); }                      \
  QelBool QelFifo_##T##IsStopped(QelFifo_##T* fifo) { return QEL_FIFO_OPS_(T)::IsStopped(fifo); }

// The deque family: a growable circular buffer of plain values used as a
// first-in, first-out queue, instantiated per element type as QelDeque_<T>.
// Declare with QEL_DEQUE_DECLARE(T) in a header and define with
// QEL_DEQUE_DEFINE(T) (QelDequeDefine.h) in one source.
//
// The elements are the slots from head up to tail, wrapping from the block's
// end to its beginning; head == tail means empty, so one slot always stays
// free and a block of C slots holds at most C - 1 elements. The first push
// takes 32 slots, a full deque doubles. Elements are copied as plain values
// and never move except when the deque grows.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#define QEL_DEQUE_DECLARE(T)                                                                             \
  struct QelDeque_##T {                                                                                  \
    T* blockBegin; /* null while the deque owns no block */                                              \
    T* blockEnd;                                                                                         \
    T* head;                                                                                             \
    T* tail;                                                                                             \
    QelAllocator* allocator;                                                                             \
  };                                                                                                     \
  QelDeque_##T* QelDeque_##T##ConstructCopy(QelDeque_##T* deque, const QelDeque_##T* source);            \
  /* Moves the elements, in order, to the start of a new block of n slots. */                            \
  /* Refused when n slots cannot hold the elements and the free slot. */                                 \
  QelBool QelDeque_##T##Reserve(QelDeque_##T* deque, QelSizeT n);                                        \
  QelBool QelDeque_##T##Grow_(QelDeque_##T* deque);                                                      \
  inline QelDeque_##T* QelDeque_##T##ConstructDefault(QelDeque_##T* deque, QelAllocator* allocator) {    \
    deque->blockBegin = deque->blockEnd = deque->head = deque->tail = nullptr;                           \
    deque->allocator = allocator;                                                                        \
    return deque;                                                                                        \
  }                                                                                                      \
  inline void QelDeque_##T##Destruct(QelDeque_##T* deque) {                                              \
    if (deque->blockBegin != nullptr) {                                                                  \
      QelAllocatorDeallocate(deque->allocator, deque->blockBegin,                                        \
                             static_cast<QelSizeT>(deque->blockEnd - deque->blockBegin) * sizeof(T));    \
    }                                                                                                    \
    deque->blockBegin = deque->blockEnd = deque->head = deque->tail = nullptr;                           \
  }                                                                                                      \
  inline QelBool QelDeque_##T##IsEmpty(const QelDeque_##T* deque) { return deque->head == deque->tail; } \
  inline T* QelDeque_##T##Front(QelDeque_##T* deque) { return deque->head; }                             \
  inline QelSizeT QelDeque_##T##Size(const QelDeque_##T* deque) {                                        \
    const auto size = deque->tail - deque->head;                                                         \
    return static_cast<QelSizeT>(size >= 0 ? size : size + (deque->blockEnd - deque->blockBegin));       \
  }                                                                                                      \
  /* The element `index` places after the head; no bound check. */                                       \
  inline T* QelDeque_##T##At(QelDeque_##T* deque, QelSizeT index) {                                      \
    const auto beforeEnd = static_cast<QelSizeT>(deque->blockEnd - deque->head);                         \
    return index < beforeEnd ? deque->head + index : deque->blockBegin + (index - beforeEnd);            \
  }                                                                                                      \
  /* The element may be one of the deque's own: it is read before a growth. */                           \
  inline QelBool QelDeque_##T##PushBack(QelDeque_##T* deque, const T* element) {                         \
    const T value = *element;                                                                            \
    if (deque->blockBegin == nullptr ||                                                                  \
        (deque->tail + 1 == deque->blockEnd ? deque->blockBegin : deque->tail + 1) == deque->head) {     \
      if (!QelDeque_##T##Grow_(deque)) return false;                                                     \
    }                                                                                                    \
    *deque->tail = value;                                                                                \
    if (++deque->tail == deque->blockEnd) deque->tail = deque->blockBegin;                               \
    return true;                                                                                         \
  }                                                                                                      \
  /* Defined only for a deque that is not empty. */                                                      \
  inline void QelDeque_##T##PopFront(QelDeque_##T* deque) {                                              \
    if (++deque->head == deque->blockEnd) deque->head = deque->blockBegin;                               \
  }

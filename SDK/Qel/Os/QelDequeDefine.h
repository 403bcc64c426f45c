// Emits the out-of-line functions of one deque instantiation over the
// family's single implementation. Used in exactly one source per instantiation.
#pragma once

#include "Os/QelDeque.h"
#include "Os/QelDequeT.h"

#define QEL_DEQUE_DEFINE(T)                                                                    \
  QelDeque_##T* QelDeque_##T##ConstructCopy(QelDeque_##T* deque, const QelDeque_##T* source) { \
    return ::qel::DequeOps<QelDeque_##T, T>::ConstructCopy(deque, source);                     \
  }                                                                                            \
  QelBool QelDeque_##T##Reserve(QelDeque_##T* deque, QelSizeT n) {                             \
    return ::qel::DequeOps<QelDeque_##T, T>::Reserve(deque, n);                                \
  }                                                                                            \
  QelBool QelDeque_##T##Grow_(QelDeque_##T* deque) { return ::qel::DequeOps<QelDeque_##T, T>::Grow(deque); }

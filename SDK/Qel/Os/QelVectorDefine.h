// Emits the functions of one vector instantiation over the family's single
// implementation. Used in exactly one source per instantiation, where the
// element's traits (QelElementTraits.h) are visible.
#pragma once

#include "Os/QelVector.h"
#include "Os/QelVectorT.h"

#define QEL_VECTOR_OPS_(T) ::qel::VectorOps<QelVector_##T, T>

#define QEL_VECTOR_DEFINE(T)                                                                                         \
  QelVector_##T* QelVector_##T##ConstructN(QelVector_##T* x, QelSizeT n, const T* value, QelAllocator* allocator) {  \
    return QEL_VECTOR_OPS_(T)::ConstructN(x, n, value, allocator);                                                   \
  }                                                                                                                  \
  QelVector_##T* QelVector_##T##ConstructRange(QelVector_##T* x, const T* first, const T* last,                      \
                                               QelAllocator* allocator) {                                            \
    return QEL_VECTOR_OPS_(T)::ConstructRange(x, first, last, allocator);                                            \
  }                                                                                                                  \
  QelVector_##T* QelVector_##T##ConstructCopy(QelVector_##T* x, const QelVector_##T* source) {                       \
    return QEL_VECTOR_OPS_(T)::ConstructCopy(x, source);                                                             \
  }                                                                                                                  \
  void QelVector_##T##Destruct(QelVector_##T* x) { QEL_VECTOR_OPS_(T)::Destruct(x); }                                \
  QelVector_##T* QelVector_##T##Assign(QelVector_##T* x, const QelVector_##T* source) {                              \
    return QEL_VECTOR_OPS_(T)::Assign(x, source);                                                                    \
  }                                                                                                                  \
  QelBool QelVector_##T##Swap(QelVector_##T* x, QelVector_##T* other) { return QEL_VECTOR_OPS_(T)::Swap(x, other); } \
  QelBool QelVector_##T##Reserve(QelVector_##T* x, QelSizeT n) { return QEL_VECTOR_OPS_(T)::Reserve(x, n); }         \
  T* QelVector_##T##Insert(QelVector_##T* x, T* position, const T* value) {                                          \
    return QEL_VECTOR_OPS_(T)::Insert(x, position, value);                                                           \
  }                                                                                                                  \
  QelBool QelVector_##T##InsertN(QelVector_##T* x, T* position, QelSizeT n, const T* value) {                        \
    return QEL_VECTOR_OPS_(T)::InsertN(x, position, n, value);                                                       \
  }                                                                                                                  \
  QelBool QelVector_##T##InsertRange(QelVector_##T* x, T* position, const T* first, const T* last) {                 \
    return QEL_VECTOR_OPS_(T)::InsertRange(x, position, first, last);                                                \
  }                                                                                                                  \
  T* QelVector_##T##Erase(QelVector_##T* x, T* position) { return QEL_VECTOR_OPS_(T)::Erase(x, position); }          \
  T* QelVector_##T##EraseRange(QelVector_##T* x, T* first, T* last) {                                                \
    return QEL_VECTOR_OPS_(T)::EraseRange(x, first, last);                                                           \
  }                                                                                                                  \
  void QelVector_##T##Clear(QelVector_##T* x) { QEL_VECTOR_OPS_(T)::Clear(x); }                                      \
  QelBool QelVector_##T##Resize(QelVector_##T* x, QelSizeT n, const T* value) {                                      \
    return QEL_VECTOR_OPS_(T)::Resize(x, n, value);                                                                  \
  }

#define QEL_VECTOR_DEFINE_EQUAL(T)                                                   \
  QelBool QelVector_##T##Equal(const QelVector_##T* x, const QelVector_##T* other) { \
    return QEL_VECTOR_OPS_(T)::Equal(x, other);                                      \
  }

#define QEL_VECTOR_DEFINE_LESS(T)                                                   \
  QelBool QelVector_##T##Less(const QelVector_##T* x, const QelVector_##T* other) { \
    return QEL_VECTOR_OPS_(T)::Less(x, other);                                      \
  }

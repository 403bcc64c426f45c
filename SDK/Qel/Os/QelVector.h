// The vector family: a growable array instantiated per element type as
// QelVector_<T>, with functions named QelVector_<T><Operation>. A module that
// offers an instantiation declares it in its header with QEL_VECTOR_DECLARE
// (plus QEL_VECTOR_DECLARE_EQUAL / _LESS where the element has them) and
// defines it in one source with the matching QEL_VECTOR_DEFINE macros
// (QelVectorDefine.h).
//
// Positions are element pointers into the vector; values and ranges are passed
// by pointer and may lie inside the same vector. The caller guarantees
// first <= last and that positions lie within [begin, end].
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// The record alone. An element type that holds a vector of itself declares
// the record before the element (QEL_VECTOR_DECLARE_STRUCT) and the operations
// once the element is complete (QEL_VECTOR_DECLARE_OPERATIONS).
#define QEL_VECTOR_DECLARE_STRUCT(T) \
  struct QelVector_##T {             \
    QelAllocator* allocator;         \
    T* begin;                        \
    T* end;                          \
    T* capacityEnd;                  \
  };

// Every function but PushBack.
#define QEL_VECTOR_DECLARE_FUNCTIONS_(T)                                                                           \
  QelVector_##T* QelVector_##T##ConstructN(QelVector_##T* x, QelSizeT n, const T* value, QelAllocator* allocator); \
  QelVector_##T* QelVector_##T##ConstructRange(QelVector_##T* x, const T* first, const T* last,                    \
                                               QelAllocator* allocator);                                           \
  QelVector_##T* QelVector_##T##ConstructCopy(QelVector_##T* x, const QelVector_##T* source);                      \
  void QelVector_##T##Destruct(QelVector_##T* x);                                                                  \
  QelVector_##T* QelVector_##T##Assign(QelVector_##T* x, const QelVector_##T* source);                             \
  QelBool QelVector_##T##Swap(QelVector_##T* x, QelVector_##T* other);                                             \
  QelBool QelVector_##T##Reserve(QelVector_##T* x, QelSizeT n);                                                    \
  T* QelVector_##T##Insert(QelVector_##T* x, T* position, const T* value);                                         \
  QelBool QelVector_##T##InsertN(QelVector_##T* x, T* position, QelSizeT n, const T* value);                       \
  QelBool QelVector_##T##InsertRange(QelVector_##T* x, T* position, const T* first, const T* last);                \
  T* QelVector_##T##Erase(QelVector_##T* x, T* position);                                                          \
  T* QelVector_##T##EraseRange(QelVector_##T* x, T* first, T* last);                                               \
  void QelVector_##T##Clear(QelVector_##T* x);                                                                     \
  QelBool QelVector_##T##Resize(QelVector_##T* x, QelSizeT n, const T* value);                                     \
  inline QelVector_##T* QelVector_##T##ConstructDefault(QelVector_##T* x, QelAllocator* allocator) {               \
    x->allocator = allocator;                                                                                      \
    x->begin = x->end = x->capacityEnd = nullptr;                                                                  \
    return x;                                                                                                      \
  }                                                                                                                \
  inline void QelVector_##T##PopBack(QelVector_##T* x) { QelVector_##T##Erase(x, x->end - 1); }                    \
  inline QelSizeT QelVector_##T##Size(const QelVector_##T* x) { return static_cast<QelSizeT>(x->end - x->begin); } \
  inline QelBool QelVector_##T##IsEmpty(const QelVector_##T* x) { return x->begin == x->end; }                     \
  inline T* QelVector_##T##At(QelVector_##T* x, QelSizeT index) { return x->begin + index; }                       \
  inline const T* QelVector_##T##AtConst(const QelVector_##T* x, QelSizeT index) { return x->begin + index; }      \
  inline T* QelVector_##T##Begin(QelVector_##T* x) { return x->begin; }                                            \
  inline T* QelVector_##T##End(QelVector_##T* x) { return x->end; }                                                \
  inline T* QelVector_##T##Back(QelVector_##T* x) { return x->end - 1; }

// Elements copied through their own operations. PushBack grows to twice the
// size (2 when empty) when the vector is full.
#define QEL_VECTOR_DECLARE_OPERATIONS(T)                                     \
  QEL_VECTOR_DECLARE_FUNCTIONS_(T)                                           \
  inline QelBool QelVector_##T##PushBack(QelVector_##T* x, const T* value) { \
    return QelVector_##T##Insert(x, x->end, value) != nullptr;               \
  }
#define QEL_VECTOR_DECLARE(T)  \
  QEL_VECTOR_DECLARE_STRUCT(T) \
  QEL_VECTOR_DECLARE_OPERATIONS(T)

// Elements copied as plain values (basic types, records of pointers and
// counts): PushBack stores inline while there is room.
#define QEL_VECTOR_DECLARE_PLAIN(T)                                          \
  QEL_VECTOR_DECLARE_STRUCT(T)                                               \
  QEL_VECTOR_DECLARE_FUNCTIONS_(T)                                           \
  inline QelBool QelVector_##T##PushBack(QelVector_##T* x, const T* value) { \
    if (x->end != x->capacityEnd) {                                          \
      *x->end++ = *value;                                                    \
      return true;                                                           \
    }                                                                        \
    return QelVector_##T##Insert(x, x->end, value) != nullptr;               \
  }

#define QEL_VECTOR_DECLARE_EQUAL(T) QelBool QelVector_##T##Equal(const QelVector_##T* x, const QelVector_##T* other);
#define QEL_VECTOR_DECLARE_LESS(T) QelBool QelVector_##T##Less(const QelVector_##T* x, const QelVector_##T* other);

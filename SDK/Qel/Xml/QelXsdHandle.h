// The handle every generated object is held through, seen without its type.
// Each generated handle type (QelSharedPtr_<Type>, with the type name as a
// typedef of it) has the same four words as QelXsdHandle, and each generated
// vector of handles the same four words as QelXsdHandleVector; the generated
// names cast to these records and call one shared implementation.
//
// The untyped records are declared may_alias: the same words are read
// through a generated record type in one place and through these in another,
// and the optimiser must not assume the two never meet.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelSharedPtrInline.h"
#include "Types/QelTypes.h"

// Destroys a record's members and gives the record back to the allocator.
typedef void (*QelXsdDeleter)(void* record, QelAllocator* allocator);

struct __attribute__((may_alias)) QelXsdHandle {
  QelSharedPtrRefCount* ref;  // null for an empty handle
  void* object;               // the record
  QelAllocator* allocator;    // of the count block; given to the deleter
  QelXsdDeleter deleter;
};

struct __attribute__((may_alias)) QelXsdHandleVector {
  QelAllocator* allocator;
  QelXsdHandle* begin;
  QelXsdHandle* end;
  QelXsdHandle* capacityEnd;
};

namespace qel {
using XsdHandleOps = SharedPtrOps<QelXsdHandle, QelXsdHandle, void>;
}

// The shared-pointer family over one implementation. Copies add one use;
// nothing here allocates except the constructors.
inline QelXsdHandle* QelXsdHandleConstructWithDeleter(QelXsdHandle* x, void* record, QelXsdDeleter deleter,
                                                      QelAllocator* allocator) {
  return qel::XsdHandleOps::Construct(x, record, deleter, allocator);
}
inline QelXsdHandle* QelXsdHandleConstructCopy(QelXsdHandle* x, const QelXsdHandle* source) {
  return qel::XsdHandleOps::ConstructCopy(x, source);
}
inline QelXsdHandle* QelXsdHandleAssign(QelXsdHandle* x, const QelXsdHandle* source) {
  return qel::XsdHandleOps::Assign(x, source);
}
inline void QelXsdHandleRelease(QelXsdHandle* x) { qel::XsdHandleOps::ReleaseShared(x); }
inline QelBool QelXsdHandleEqual(const QelXsdHandle* a, const QelXsdHandle* b) { return a->object == b->object; }
inline QelBool QelXsdHandleIncrementUseCount(QelXsdHandle* x) { return QelSharedPtrRefCountIncUseCount(x->ref); }
inline QelBool QelXsdHandleSwap(QelXsdHandle* a, QelXsdHandle* b) { return qel::XsdHandleOps::Swap(a, b); }
inline QelBool QelXsdHandleIsUnique(const QelXsdHandle* x) {
  return x->ref != nullptr && QelSharedPtrRefCountGetUseCount(x->ref) == 1;
}
inline void QelXsdHandleClear(QelXsdHandle* x) {
  x->ref = nullptr;
  x->object = nullptr;
  x->allocator = nullptr;
  x->deleter = nullptr;
}

// The vector family of handles: elements are shared on copy. Growth and
// failure rules are those of the foundation vectors.
QelXsdHandleVector* QelXsdHandleVectorConstructN(QelXsdHandleVector* x, QelSizeT n, const QelXsdHandle* value,
                                                 QelAllocator* allocator);
QelXsdHandleVector* QelXsdHandleVectorConstructRange(QelXsdHandleVector* x, const QelXsdHandle* first,
                                                     const QelXsdHandle* last, QelAllocator* allocator);
QelXsdHandleVector* QelXsdHandleVectorConstructCopy(QelXsdHandleVector* x, const QelXsdHandleVector* source);
void QelXsdHandleVectorDestruct(QelXsdHandleVector* x);
QelXsdHandleVector* QelXsdHandleVectorAssign(QelXsdHandleVector* x, const QelXsdHandleVector* source);
QelBool QelXsdHandleVectorSwap(QelXsdHandleVector* x, QelXsdHandleVector* other);
QelBool QelXsdHandleVectorReserve(QelXsdHandleVector* x, QelSizeT n);
QelXsdHandle* QelXsdHandleVectorInsert(QelXsdHandleVector* x, QelXsdHandle* position, const QelXsdHandle* value);
QelBool QelXsdHandleVectorInsertN(QelXsdHandleVector* x, QelXsdHandle* position, QelSizeT n, const QelXsdHandle* value);
QelBool QelXsdHandleVectorInsertRange(QelXsdHandleVector* x, QelXsdHandle* position, const QelXsdHandle* first,
                                      const QelXsdHandle* last);
QelXsdHandle* QelXsdHandleVectorErase(QelXsdHandleVector* x, QelXsdHandle* position);
// Answers `last` as given.
QelXsdHandle* QelXsdHandleVectorEraseRange(QelXsdHandleVector* x, QelXsdHandle* first, QelXsdHandle* last);
void QelXsdHandleVectorClear(QelXsdHandleVector* x);
QelBool QelXsdHandleVectorResize(QelXsdHandleVector* x, QelSizeT n, const QelXsdHandle* value);
inline QelXsdHandleVector* QelXsdHandleVectorConstructDefault(QelXsdHandleVector* x, QelAllocator* allocator) {
  x->allocator = allocator;
  x->begin = x->end = x->capacityEnd = nullptr;
  return x;
}
inline QelBool QelXsdHandleVectorPushBack(QelXsdHandleVector* x, const QelXsdHandle* value) {
  return QelXsdHandleVectorInsert(x, x->end, value) != nullptr;
}
inline QelSizeT QelXsdHandleVectorSize(const QelXsdHandleVector* x) { return static_cast<QelSizeT>(x->end - x->begin); }

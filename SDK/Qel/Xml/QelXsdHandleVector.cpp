// The vector family of generated handles, written once over the foundation
// vector algorithms: copying an element shares its record.
#include "Xml/QelXsdHandle.h"

#include "Os/QelVectorT.h"

template <>
struct qel::ElementTraits<QelXsdHandle> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelXsdHandle* destination, const QelXsdHandle* source) {
    QelXsdHandleConstructCopy(destination, source);
    return true;
  }
  static bool Assign(QelXsdHandle* destination, const QelXsdHandle* source) {
    QelXsdHandleAssign(destination, source);
    return true;
  }
  static void Destruct(QelXsdHandle* handle) { QelXsdHandleRelease(handle); }
};

namespace {
using Ops = qel::VectorOps<QelXsdHandleVector, QelXsdHandle>;
}

QelXsdHandleVector* QelXsdHandleVectorConstructN(QelXsdHandleVector* x, QelSizeT n, const QelXsdHandle* value,
                                                 QelAllocator* allocator) {
  return Ops::ConstructN(x, n, value, allocator);
}
QelXsdHandleVector* QelXsdHandleVectorConstructRange(QelXsdHandleVector* x, const QelXsdHandle* first,
                                                     const QelXsdHandle* last, QelAllocator* allocator) {
  return Ops::ConstructRange(x, first, last, allocator);
}
QelXsdHandleVector* QelXsdHandleVectorConstructCopy(QelXsdHandleVector* x, const QelXsdHandleVector* source) {
  return Ops::ConstructCopy(x, source);
}
void QelXsdHandleVectorDestruct(QelXsdHandleVector* x) { Ops::Destruct(x); }
QelXsdHandleVector* QelXsdHandleVectorAssign(QelXsdHandleVector* x, const QelXsdHandleVector* source) {
  return Ops::Assign(x, source);
}
QelBool QelXsdHandleVectorSwap(QelXsdHandleVector* x, QelXsdHandleVector* other) { return Ops::Swap(x, other); }
QelBool QelXsdHandleVectorReserve(QelXsdHandleVector* x, QelSizeT n) { return Ops::Reserve(x, n); }
QelXsdHandle* QelXsdHandleVectorInsert(QelXsdHandleVector* x, QelXsdHandle* position, const QelXsdHandle* value) {
  return Ops::Insert(x, position, value);
}
QelBool QelXsdHandleVectorInsertN(QelXsdHandleVector* x, QelXsdHandle* position, QelSizeT n,
                                  const QelXsdHandle* value) {
  return Ops::InsertN(x, position, n, value);
}
QelBool QelXsdHandleVectorInsertRange(QelXsdHandleVector* x, QelXsdHandle* position, const QelXsdHandle* first,
                                      const QelXsdHandle* last) {
  return Ops::InsertRange(x, position, first, last);
}
QelXsdHandle* QelXsdHandleVectorErase(QelXsdHandleVector* x, QelXsdHandle* position) { return Ops::Erase(x, position); }
// Answers the given end of the range, as the generated vectors always have.
QelXsdHandle* QelXsdHandleVectorEraseRange(QelXsdHandleVector* x, QelXsdHandle* first, QelXsdHandle* last) {
  Ops::EraseRange(x, first, last);
  return last;
}
void QelXsdHandleVectorClear(QelXsdHandleVector* x) { Ops::Clear(x); }
QelBool QelXsdHandleVectorResize(QelXsdHandleVector* x, QelSizeT n, const QelXsdHandle* value) {
  return Ops::Resize(x, n, value);
}

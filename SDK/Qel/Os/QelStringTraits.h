// Element operations of QelString for the container families: a copy is bound
// to the allocator of the string it copies, an assignment keeps the
// destination's allocator.
#pragma once

#include "QelElementTraits.h"
#include "QelString.h"

template <>
struct qel::ElementTraits<QelString> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelString* destination, const QelString* source) {
    return QelStringConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelString* destination, const QelString* source) {
    return QelStringAssign(destination, source) != nullptr;
  }
  static void Destruct(QelString* string) { QelStringDestruct(string); }
  static bool Equal(const QelString* a, const QelString* b) { return QelStringEqual(a, b); }
  static bool Less(const QelString* a, const QelString* b) { return QelStringCompare(a, b) < 0; }
  static QelUint Hash(const QelString* string) { return QelStringHash(string); }
};

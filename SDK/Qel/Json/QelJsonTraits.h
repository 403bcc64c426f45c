// Element operations of QelJson for the container families: a copy is deep
// and bound to the allocator of the value it copies.
#pragma once

#include "Json/QelJsonValue.h"
#include "Os/QelElementTraits.h"

template <>
struct qel::ElementTraits<QelJson> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelJson* destination, const QelJson* source) {
    return QelJsonConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelJson* destination, const QelJson* source) {
    return QelJsonAssign(destination, source) != nullptr;
  }
  static void Destruct(QelJson* value) { QelJsonDestruct(value); }
};

// Element operations of QelPropertyValue for the container families (the
// vector kind's vectors, the bag's ordered map). Included only by the sources
// that define those instantiations.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelPropertyValue.h"

namespace qel {

// Makes `value` a copy of `source`, writable flag included, whatever its own
// flag; null (value unchanged) when the copy fails.
QelPropertyValue* PropertyValueAssignElement(QelPropertyValue* value, const QelPropertyValue* source);

}  // namespace qel

template <>
struct qel::ElementTraits<QelPropertyValue> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelPropertyValue* destination, const QelPropertyValue* source) {
    return QelPropertyValueConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelPropertyValue* destination, const QelPropertyValue* source) {
    return PropertyValueAssignElement(destination, source) != nullptr;
  }
  static void Destruct(QelPropertyValue* value) { QelPropertyValueDestruct(value); }
  static bool Equal(const QelPropertyValue* a, const QelPropertyValue* b) { return QelPropertyValueEqual(a, b); }
};

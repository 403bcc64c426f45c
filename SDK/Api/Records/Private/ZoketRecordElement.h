// The element operations of an API record, as a base for traits that add
// ordering or equality: its own ConstructCopy, Assign and Destruct, whose null
// results are failures.
#pragma once

#include "Os/QelElementTraits.h"

namespace zoket {

template <class T, T* (*kCopy)(T*, const T*), T* (*kAssign)(T*, const T*), void (*kDestruct)(T*)>
struct RecordElementTraits {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(T* destination, const T* source) { return kCopy(destination, source) != nullptr; }
  static bool Assign(T* destination, const T* source) { return kAssign(destination, source) != nullptr; }
  static void Destruct(T* record) { kDestruct(record); }
};

}  // namespace zoket

#define ZOKET_RECORD_ELEMENT_TRAITS(T) zoket::RecordElementTraits<T, T##ConstructCopy, T##Assign, T##Destruct>

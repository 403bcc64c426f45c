// Element traits of the records of this module for the container families:
// each record's own copy, assignment and destruction, so that no record that
// owns memory is ever copied bit by bit.
#pragma once

#include "Os/QelElementTraits.h"

#define QEL_RESOURCE_RECORD_ELEMENT(T)                                                                        \
  template <>                                                                                                 \
  struct qel::ElementTraits<T> {                                                                              \
    static constexpr bool kPlain = false;                                                                     \
    static bool ConstructCopy(T* destination, const T* source) {                                              \
      return T##ConstructCopy(destination, source) != nullptr;                                                \
    }                                                                                                         \
    static bool Assign(T* destination, const T* source) { return T##Assign(destination, source) != nullptr; } \
    static void Destruct(T* record) { T##Destruct(record); }                                                  \
  };

namespace qel::resource {

// Exchanges two records through a temporary copy of the first; false when a
// copy fails (the two may then be partly exchanged).
template <class T>
bool SwapThroughCopy(T* a, T* b) {
  using Traits = qel::ElementTraits<T>;
  T held;
  if (!Traits::ConstructCopy(&held, a)) return false;
  const bool swapped = Traits::Assign(a, b) && Traits::Assign(b, &held);
  Traits::Destruct(&held);
  return swapped;
}

}  // namespace qel::resource

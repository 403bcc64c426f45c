// The exchange of two records through a temporary copy, for the records of
// this module that are sorted in place.
#pragma once

#include "Os/QelElementTraits.h"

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

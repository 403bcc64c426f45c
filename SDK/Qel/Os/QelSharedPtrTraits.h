// Element operations of shared pointers for the container families: a copy
// takes a use, destruction drops it, equality compares objects.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelSharedPtrInline.h"

namespace qel {

template <class Shared, class Weak, class T>
struct SharedPtrElementTraits {
  using Ops = SharedPtrOps<Shared, Weak, T>;
  static constexpr bool kPlain = false;
  static bool ConstructCopy(Shared* destination, const Shared* source) {
    Ops::ConstructCopy(destination, source);
    return true;
  }
  static bool Assign(Shared* destination, const Shared* source) {
    Ops::Assign(destination, source);
    return true;
  }
  static void Destruct(Shared* pointer) { Ops::ReleaseShared(pointer); }
  static bool Equal(const Shared* a, const Shared* b) { return a->object == b->object; }
};

// A weak pointer as an element: a copy takes a weak count (never keeping the
// object alive), destruction drops it, equality compares count blocks.
template <class Shared, class Weak, class T>
struct WeakPtrElementTraits {
  using Ops = SharedPtrOps<Shared, Weak, T>;
  static constexpr bool kPlain = false;
  static bool ConstructCopy(Weak* destination, const Weak* source) {
    Ops::WeakConstructCopy(destination, source);
    return true;
  }
  static bool Assign(Weak* destination, const Weak* source) {
    Ops::WeakAssign(destination, source);
    return true;
  }
  static void Destruct(Weak* pointer) { Ops::ReleaseWeak(pointer); }
  static bool Equal(const Weak* a, const Weak* b) { return a->ref == b->ref; }
};

}  // namespace qel

// Declares QelSharedPtr_T an element of the container families.
#define QEL_SHAREDPTR_ELEMENT(T) \
  template <>                    \
  struct qel::ElementTraits<QelSharedPtr_##T> : qel::SharedPtrElementTraits<QelSharedPtr_##T, QelWeakPtr_##T, T> {};

// Declares QelWeakPtr_T an element of the container families.
#define QEL_WEAKPTR_ELEMENT(T) \
  template <>                  \
  struct qel::ElementTraits<QelWeakPtr_##T> : qel::WeakPtrElementTraits<QelSharedPtr_##T, QelWeakPtr_##T, T> {};

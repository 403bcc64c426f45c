// Element operations that the container families build in per instantiation:
// copy-construct into raw storage, assign, destroy, and where the element type
// has them, equality and order. Included only by the sources that define
// instantiations.
#pragma once

#include "Types/QelTypes.h"

#include <type_traits>

namespace qel {

// Values copied, assigned and compared as plain values; nothing to destroy.
// Copies cannot fail, so the containers' failure paths fold away for them.
template <class T>
struct PlainElementTraits {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr bool kPlain = true;
  static bool ConstructCopy(T* destination, const T* source) {
    *destination = *source;
    return true;
  }
  static bool Assign(T* destination, const T* source) {
    *destination = *source;
    return true;
  }
  static void Destruct(T*) {}
  static bool Equal(const T* a, const T* b) { return *a == *b; }
  static bool Less(const T* a, const T* b) { return *a < *b; }
};

// The traits of an element type. There is no default: every element type
// states its own, so that a record owning storage is never copied bit by bit
// by mistake.
template <class T>
struct ElementTraits;

// A record made of `first` and `second`, copied member by member: when the
// second copy fails the first is undone.
template <class Pair, class First, class Second>
struct PairElementTraits {
  using FirstTraits = ElementTraits<First>;
  using SecondTraits = ElementTraits<Second>;
  static constexpr bool kPlain = FirstTraits::kPlain && SecondTraits::kPlain;
  static bool ConstructCopy(Pair* destination, const Pair* source) {
    if (!FirstTraits::ConstructCopy(&destination->first, &source->first)) return false;
    if (SecondTraits::ConstructCopy(&destination->second, &source->second)) return true;
    FirstTraits::Destruct(&destination->first);
    return false;
  }
  static bool Assign(Pair* destination, const Pair* source) {
    return FirstTraits::Assign(&destination->first, &source->first) &&
           SecondTraits::Assign(&destination->second, &source->second);
  }
  static void Destruct(Pair* pair) {
    FirstTraits::Destruct(&pair->first);
    SecondTraits::Destruct(&pair->second);
  }
  static bool Equal(const Pair* a, const Pair* b) {
    return FirstTraits::Equal(&a->first, &b->first) && SecondTraits::Equal(&a->second, &b->second);
  }
  // By first, then by second.
  static bool Less(const Pair* a, const Pair* b) {
    if (FirstTraits::Less(&a->first, &b->first)) return true;
    if (FirstTraits::Less(&b->first, &a->first)) return false;
    return SecondTraits::Less(&a->second, &b->second);
  }
};

}  // namespace qel

// Declares T an element copied, assigned and compared as a plain value; its
// equality and order exist only where T has == and <, and are used only by the
// instantiations that ask for them.
#define QEL_PLAIN_ELEMENT(T) \
  template <>                \
  struct qel::ElementTraits<T> : qel::PlainElementTraits<T> {};

// Declares T an element copied, assigned and destroyed by its own
// T##ConstructCopy, T##Assign and T##Destruct (each copy or assignment
// answering null on failure), for records that own memory.
#define QEL_RECORD_ELEMENT(T)                                                                                 \
  template <>                                                                                                 \
  struct qel::ElementTraits<T> {                                                                              \
    static constexpr bool kPlain = false;                                                                     \
    static bool ConstructCopy(T* destination, const T* source) {                                              \
      return T##ConstructCopy(destination, source) != nullptr;                                                \
    }                                                                                                         \
    static bool Assign(T* destination, const T* source) { return T##Assign(destination, source) != nullptr; } \
    static void Destruct(T* record) { T##Destruct(record); }                                                  \
  };

// Declares QelPair_A__B an element copied member by member.
#define QEL_PAIR_ELEMENT(A, B) \
  template <>                  \
  struct qel::ElementTraits<QelPair_##A##__##B> : qel::PairElementTraits<QelPair_##A##__##B, A, B> {};

QEL_PLAIN_ELEMENT(QelBool)
QEL_PLAIN_ELEMENT(QelInt8)
QEL_PLAIN_ELEMENT(QelUint8)
QEL_PLAIN_ELEMENT(QelInt16)
QEL_PLAIN_ELEMENT(QelUint16)
QEL_PLAIN_ELEMENT(QelInt)
QEL_PLAIN_ELEMENT(QelUint)
QEL_PLAIN_ELEMENT(QelInt64)
QEL_PLAIN_ELEMENT(QelUint64)  // also QelSizeT, the same type here
QEL_PLAIN_ELEMENT(QelFloat32)
QEL_PLAIN_ELEMENT(QelFloat64)
QEL_PLAIN_ELEMENT(QelVoidPtr)

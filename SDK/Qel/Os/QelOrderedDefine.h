// Emits the functions of one ordered-container instantiation over the family's
// single implementation. Used in exactly one source per instantiation, where
// the key's traits (and for maps the value's) are visible.
#pragma once

#include "Os/QelOrderedT.h"

// The operations every form has. C: container, N: node, K: key.
#define QEL_ORDERED_DEFINE_COMMON_(C, N, K)                                                                      \
  C* C##Construct(C* x, QelAllocator* allocator) { return ::qel::OrderedOps<C>::Construct(x, allocator); }       \
  C* C##ConstructCopy(C* x, const C* source) { return ::qel::OrderedOps<C>::ConstructCopy(x, source); }          \
  void C##Destruct(C* x) { ::qel::OrderedOps<C>::Destruct(x); }                                                  \
  C* C##Assign(C* x, const C* source) { return ::qel::OrderedOps<C>::Assign(x, source); }                        \
  QelBool C##Swap(C* x, C* other) { return ::qel::OrderedOps<C>::Swap(x, other); }                               \
  N* C##Find(C* x, const K* key) { return ::qel::OrderedOps<C>::Find(x, key); }                                  \
  const N* C##FindConst(const C* x, const K* key) { return ::qel::OrderedOps<C>::Find(const_cast<C*>(x), key); } \
  N* C##LowerBound(C* x, const K* key) { return ::qel::OrderedOps<C>::LowerBound(x, key); }                      \
  const N* C##LowerBoundConst(const C* x, const K* key) {                                                        \
    return ::qel::OrderedOps<C>::LowerBound(const_cast<C*>(x), key);                                             \
  }                                                                                                              \
  N* C##UpperBound(C* x, const K* key) { return ::qel::OrderedOps<C>::UpperBound(x, key); }                      \
  const N* C##UpperBoundConst(const C* x, const K* key) {                                                        \
    return ::qel::OrderedOps<C>::UpperBound(const_cast<C*>(x), key);                                             \
  }                                                                                                              \
  N* C##Erase(C* x, N* node) { return ::qel::OrderedOps<C>::Erase(x, node); }                                    \
  N* C##EraseRange(C* x, N* first, N* last) { return ::qel::OrderedOps<C>::EraseRange(x, first, last); }         \
  QelSizeT C##EraseKey(C* x, const K* key) { return ::qel::OrderedOps<C>::EraseKey(x, key); }                    \
  void C##Clear(C* x) { ::qel::OrderedOps<C>::Clear(x); }

#define QEL_ORDERED_SET_DEFINE(K)                                                                            \
  template <>                                                                                                \
  struct qel::OrderedForm<QelOrderedSet_##K> {                                                               \
    using Entry = ::qel::OrderedSetEntry<QelOrderedSetNode_##K, K>;                                          \
    static constexpr bool kUnique = true;                                                                    \
  };                                                                                                         \
  QEL_ORDERED_DEFINE_COMMON_(QelOrderedSet_##K, QelOrderedSetNode_##K, K)                                    \
  QelOrderedSetInsertResult_##K QelOrderedSet_##K##Insert(QelOrderedSet_##K* x, const K* key) {              \
    const auto result = ::qel::OrderedOps<QelOrderedSet_##K>::Insert(x, key);                                \
    return {result.first, result.second};                                                                    \
  }                                                                                                          \
  QelOrderedSetRange_##K QelOrderedSet_##K##EqualRange(QelOrderedSet_##K* x, const K* key) {                 \
    const auto range = ::qel::OrderedOps<QelOrderedSet_##K>::EqualRange(x, key);                             \
    return {range.first, range.second};                                                                      \
  }                                                                                                          \
  QelBool QelOrderedSet_##K##Contains(const QelOrderedSet_##K* x, const K* key) {                            \
    return ::qel::OrderedOps<QelOrderedSet_##K>::Find(const_cast<QelOrderedSet_##K*>(x), key) != &x->header; \
  }

#define QEL_ORDERED_MULTISET_DEFINE(K)                                                                      \
  template <>                                                                                               \
  struct qel::OrderedForm<QelOrderedMultiSet_##K> {                                                         \
    using Entry = ::qel::OrderedSetEntry<QelOrderedMultiSetNode_##K, K>;                                    \
    static constexpr bool kUnique = false;                                                                  \
  };                                                                                                        \
  QEL_ORDERED_DEFINE_COMMON_(QelOrderedMultiSet_##K, QelOrderedMultiSetNode_##K, K)                         \
  QelOrderedMultiSetNode_##K* QelOrderedMultiSet_##K##Insert(QelOrderedMultiSet_##K* x, const K* key) {     \
    const auto result = ::qel::OrderedOps<QelOrderedMultiSet_##K>::Insert(x, key);                          \
    return result.second ? result.first : nullptr;                                                          \
  }                                                                                                         \
  QelOrderedMultiSetRange_##K QelOrderedMultiSet_##K##EqualRange(QelOrderedMultiSet_##K* x, const K* key) { \
    const auto range = ::qel::OrderedOps<QelOrderedMultiSet_##K>::EqualRange(x, key);                       \
    return {range.first, range.second};                                                                     \
  }                                                                                                         \
  QelSizeT QelOrderedMultiSet_##K##Count(const QelOrderedMultiSet_##K* x, const K* key) {                   \
    return ::qel::OrderedOps<QelOrderedMultiSet_##K>::Count(x, key);                                        \
  }

// The entry QelPair_<K>__<V> is copied and destroyed member by member through
// the traits of K and V.
#define QEL_ORDERED_MAP_DEFINE(K, V)                                                                              \
  template <>                                                                                                     \
  struct qel::OrderedForm<QelOrderedMap_##K##__##V> {                                                             \
    using Entry = ::qel::OrderedMapEntry<QelOrderedMapNode_##K##__##V, QelPair_##K##__##V>;                       \
    static constexpr bool kUnique = true;                                                                         \
  };                                                                                                              \
  QEL_ORDERED_DEFINE_COMMON_(QelOrderedMap_##K##__##V, QelOrderedMapNode_##K##__##V, K)                           \
  QelOrderedMapInsertResult_##K##__##V QelOrderedMap_##K##__##V##Insert(QelOrderedMap_##K##__##V* x,              \
                                                                        const QelPair_##K##__##V* entry) {        \
    const auto result = ::qel::OrderedOps<QelOrderedMap_##K##__##V>::Insert(x, entry);                            \
    return {result.first, result.second};                                                                         \
  }                                                                                                               \
  QelOrderedMapRange_##K##__##V QelOrderedMap_##K##__##V##EqualRange(QelOrderedMap_##K##__##V* x, const K* key) { \
    const auto range = ::qel::OrderedOps<QelOrderedMap_##K##__##V>::EqualRange(x, key);                           \
    return {range.first, range.second};                                                                           \
  }                                                                                                               \
  QelSizeT QelOrderedMap_##K##__##V##Count(const QelOrderedMap_##K##__##V* x, const K* key) {                     \
    return ::qel::OrderedOps<QelOrderedMap_##K##__##V>::Count(x, key);                                            \
  }

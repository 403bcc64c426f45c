// The ordered family: height-balanced (AVL) search trees whose nodes are
// allocated one by one from the container's allocator. Three forms share one
// implementation (QelOrderedT.h):
// - QelOrderedSet_<K>: each key once (QEL_ORDERED_SET_DECLARE(K));
// - QelOrderedMultiSet_<K>: equal keys kept in insertion order
//   (QEL_ORDERED_MULTISET_DECLARE(K));
// - QelOrderedMap_<K>__<V>: unique keys with values, the node holding a
//   QelPair_<K>__<V> (QEL_ORDERED_MAP_DECLARE(K, V), after QEL_PAIR_DECLARE).
// Define each in one source with the matching macro of QelOrderedDefine.h.
//
// A node holds its entry, then left, right, parent, link and height. `link` is
// the address of the pointer that points at the node (its parent's left or
// right field, or the container's root field), so a node can be replaced
// without asking its parent which side it hangs on. The container record
// starts with a node-shaped header whose left field is the root; the header is
// the end position (its parent field is null) and the root's parent. Iterators
// are node pointers. Keys are passed by pointer.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

namespace qel {

template <class Node>
Node* OrderedLeftmost(const Node* node) {
  while (node->left != nullptr) node = node->left;
  return const_cast<Node*>(node);
}

template <class Node>
Node* OrderedRightmost(const Node* node) {
  while (node->right != nullptr) node = node->right;
  return const_cast<Node*>(node);
}

// The in-order successor; the header after the last node. The header's right
// field is always null, so the upward walk ends there.
template <class Node>
Node* OrderedNext(const Node* node) {
  if (node->right != nullptr) return OrderedLeftmost(node->right);
  const Node* parent = node->parent;
  while (node == parent->right) {
    node = parent;
    parent = parent->parent;
  }
  return const_cast<Node*>(parent);
}

// The in-order predecessor; from the header, the last node.
template <class Node>
Node* OrderedPrev(const Node* node) {
  if (node->parent == nullptr) return node->left != nullptr ? OrderedRightmost(node->left) : const_cast<Node*>(node);
  if (node->left != nullptr) return OrderedRightmost(node->left);
  const Node* parent = node->parent;
  while (parent->parent != nullptr && node == parent->left) {
    node = parent;
    parent = parent->parent;
  }
  return const_cast<Node*>(parent);
}

}  // namespace qel

// The records and the operations every form has. C: container, N: node,
// E and F: the entry's type and field name, K: the key type.
#define QEL_ORDERED_DECLARE_COMMON_(C, N, E, F, K)                                                                   \
  struct N {                                                                                                         \
    E F;                                                                                                             \
    N* left;                                                                                                         \
    N* right;                                                                                                        \
    N* parent; /* the container's header for the root */                                                             \
    N** link;                                                                                                        \
    QelUint height; /* 1 for a leaf */                                                                               \
  };                                                                                                                 \
  struct C {                                                                                                         \
    N header; /* left: the root; the entry, right, parent, link and height are unused */                             \
    QelUint count;                                                                                                   \
    QelAllocator* allocator;                                                                                         \
  };                                                                                                                 \
  C* C##Construct(C* x, QelAllocator* allocator);                                                                    \
  C* C##ConstructCopy(C* x, const C* source);                                                                        \
  void C##Destruct(C* x);                                                                                            \
  C* C##Assign(C* x, const C* source);                                                                               \
  QelBool C##Swap(C* x, C* other);                                                                                   \
  N* C##Find(C* x, const K* key);                                                                                    \
  const N* C##FindConst(const C* x, const K* key);                                                                   \
  N* C##LowerBound(C* x, const K* key);                                                                              \
  const N* C##LowerBoundConst(const C* x, const K* key);                                                             \
  N* C##UpperBound(C* x, const K* key);                                                                              \
  const N* C##UpperBoundConst(const C* x, const K* key);                                                             \
  N* C##Erase(C* x, N* node);                                                                                        \
  N* C##EraseRange(C* x, N* first, N* last);                                                                         \
  QelSizeT C##EraseKey(C* x, const K* key);                                                                          \
  void C##Clear(C* x);                                                                                               \
  inline N* C##End(C* x) { return &x->header; }                                                                      \
  inline const N* C##EndConst(const C* x) { return &x->header; }                                                     \
  inline N* C##Begin(C* x) { return x->header.left != nullptr ? qel::OrderedLeftmost(x->header.left) : &x->header; } \
  inline const N* C##BeginConst(const C* x) { return C##Begin(const_cast<C*>(x)); }                                  \
  inline N* C##Front(C* x) { return x->header.left != nullptr ? qel::OrderedLeftmost(x->header.left) : nullptr; }    \
  inline N* C##Back(C* x) { return x->header.left != nullptr ? qel::OrderedRightmost(x->header.left) : nullptr; }    \
  inline N* C##Next(const N* node) { return qel::OrderedNext(node); }                                                \
  inline N* C##Prev(const N* node) { return qel::OrderedPrev(node); }                                                \
  inline QelSizeT C##Size(const C* x) { return x->count; }                                                           \
  inline QelSizeT C##MaxSize(const C*) { return 4294967295u; }                                                       \
  inline QelBool C##IsEmpty(const C* x) { return x->count == 0; }                                                    \
  inline QelAllocator* C##GetAllocator(const C* x) { return x->allocator; }

// The equal range and the insert result of one form.
#define QEL_ORDERED_DECLARE_RANGE_(R, N)       \
  struct R {                                   \
    N* first;                                  \
    N* second; /* after the last equal node */ \
  };
#define QEL_ORDERED_DECLARE_INSERT_RESULT_(I, N)                                \
  struct I {                                                                    \
    N* first;       /* the new node, the existing one, or the end on failure */ \
    QelBool second; /* inserted */                                              \
  };

#define QEL_ORDERED_SET_DECLARE(K)                                                             \
  QEL_ORDERED_DECLARE_COMMON_(QelOrderedSet_##K, QelOrderedSetNode_##K, K, key, K)             \
  QEL_ORDERED_DECLARE_RANGE_(QelOrderedSetRange_##K, QelOrderedSetNode_##K)                    \
  QEL_ORDERED_DECLARE_INSERT_RESULT_(QelOrderedSetInsertResult_##K, QelOrderedSetNode_##K)     \
  QelOrderedSetInsertResult_##K QelOrderedSet_##K##Insert(QelOrderedSet_##K* x, const K* key); \
  QelOrderedSetRange_##K QelOrderedSet_##K##EqualRange(QelOrderedSet_##K* x, const K* key);    \
  QelBool QelOrderedSet_##K##Contains(const QelOrderedSet_##K* x, const K* key);

#define QEL_ORDERED_MULTISET_DECLARE(K)                                                                    \
  QEL_ORDERED_DECLARE_COMMON_(QelOrderedMultiSet_##K, QelOrderedMultiSetNode_##K, K, key, K)               \
  QEL_ORDERED_DECLARE_RANGE_(QelOrderedMultiSetRange_##K, QelOrderedMultiSetNode_##K)                      \
  /* Inserts after the equal keys already present; null when memory runs out. */                           \
  QelOrderedMultiSetNode_##K* QelOrderedMultiSet_##K##Insert(QelOrderedMultiSet_##K* x, const K* key);     \
  QelOrderedMultiSetRange_##K QelOrderedMultiSet_##K##EqualRange(QelOrderedMultiSet_##K* x, const K* key); \
  QelSizeT QelOrderedMultiSet_##K##Count(const QelOrderedMultiSet_##K* x, const K* key);

#define QEL_ORDERED_MAP_DECLARE(K, V)                                                                               \
  QEL_ORDERED_DECLARE_COMMON_(QelOrderedMap_##K##__##V, QelOrderedMapNode_##K##__##V, QelPair_##K##__##V, entry, K) \
  QEL_ORDERED_DECLARE_RANGE_(QelOrderedMapRange_##K##__##V, QelOrderedMapNode_##K##__##V)                           \
  QEL_ORDERED_DECLARE_INSERT_RESULT_(QelOrderedMapInsertResult_##K##__##V, QelOrderedMapNode_##K##__##V)            \
  /* An existing equal key is returned with false and keeps its value. */                                           \
  QelOrderedMapInsertResult_##K##__##V QelOrderedMap_##K##__##V##Insert(QelOrderedMap_##K##__##V* x,                \
                                                                        const QelPair_##K##__##V* entry);           \
  QelOrderedMapRange_##K##__##V QelOrderedMap_##K##__##V##EqualRange(QelOrderedMap_##K##__##V* x, const K* key);    \
  QelSizeT QelOrderedMap_##K##__##V##Count(const QelOrderedMap_##K##__##V* x, const K* key);                        \
  inline QelPair_##K##__##V* QelOrderedMap_##K##__##V##IteratorGet(QelOrderedMapNode_##K##__##V* iterator) {        \
    return &iterator->entry;                                                                                        \
  }                                                                                                                 \
  inline void QelOrderedMap_##K##__##V##IteratorNext(QelOrderedMapNode_##K##__##V** iterator) {                     \
    *iterator = qel::OrderedNext(*iterator);                                                                        \
  }                                                                                                                 \
  inline QelBool QelOrderedMap_##K##__##V##IteratorEqual(const QelOrderedMapNode_##K##__##V* a,                     \
                                                         const QelOrderedMapNode_##K##__##V* b) {                   \
    return a == b;                                                                                                  \
  }                                                                                                                 \
  inline void QelOrderedMap_##K##__##V##IteratorAssign(QelOrderedMapNode_##K##__##V** destination,                  \
                                                       QelOrderedMapNode_##K##__##V* source) {                      \
    *destination = source;                                                                                          \
  }

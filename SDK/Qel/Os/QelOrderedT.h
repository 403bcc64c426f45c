// The ordered family, written once (see QelOrdered.h). Included only by the
// sources that define instantiations.
//
// Invariants: in-order traversal gives the keys in ascending order (equal keys
// of a multiset in insertion order); every node's height is 1 + its taller
// child's; child heights differ by at most 1; a node's link is the address of
// the field that points at it, and its parent is the node (or header) owning
// that field; count is the number of nodes.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelOrdered.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qel {

// Three-way order of keys: pointers by address, else the traits' Compare when
// they have one (one call per step of a descent instead of two), else Less.
template <class K>
int OrderedCompare(const K* a, const K* b) {
  using Traits = ElementTraits<K>;
  if constexpr (std::is_pointer_v<K>) {
    const auto x = reinterpret_cast<std::uintptr_t>(*a);
    const auto y = reinterpret_cast<std::uintptr_t>(*b);
    return (x > y) - (x < y);
  } else if constexpr (requires { Traits::Compare(a, b); }) {
    return Traits::Compare(a, b);
  } else {
    return Traits::Less(a, b) ? -1 : (Traits::Less(b, a) ? 1 : 0);
  }
}

// A set node's entry is its key.
template <class Node, class K>
struct OrderedSetEntry {
  using Key = K;
  using Value = K;
  using Traits = ElementTraits<K>;
  static Value* Of(Node* node) { return &node->key; }
  static const Value* Of(const Node* node) { return &node->key; }
  static const Key* KeyOfValue(const Value* key) { return key; }
};

// A map node's entry is a pair of key and value, copied member by member.
template <class Node, class Pair>
struct OrderedMapEntry {
  using Key = decltype(Pair::first);
  using Value = Pair;
  using Traits = PairElementTraits<Pair, Key, decltype(Pair::second)>;
  static Value* Of(Node* node) { return &node->entry; }
  static const Value* Of(const Node* node) { return &node->entry; }
  static const Key* KeyOfValue(const Value* entry) { return &entry->first; }
};

// The form of one container record: its entry (OrderedSetEntry or
// OrderedMapEntry) and whether keys are unique. Each define macro specialises it.
template <class Container>
struct OrderedForm;

template <class Container>
struct OrderedOps {
  using Node = decltype(Container::header);
  using Entry = typename OrderedForm<Container>::Entry;
  using Key = typename Entry::Key;
  using Value = typename Entry::Value;
  using Traits = typename Entry::Traits;
  static constexpr bool kUnique = OrderedForm<Container>::kUnique;
  static constexpr QelUint kMaxCount = 4294967295u;

  // ---------------------------------------------------------------- structure

  static Node* Header(Container* x) { return &x->header; }
  static const Key* KeyOf(const Node* node) { return Entry::KeyOfValue(Entry::Of(node)); }
  static QelUint Height(const Node* node) { return node != nullptr ? node->height : 0; }
  static void UpdateHeight(Node* node) { node->height = 1 + std::max(Height(node->left), Height(node->right)); }

  // Hangs `child` (possibly null) in the field `slot` of `parent`.
  static void Attach(Node* parent, Node** slot, Node* child) {
    *slot = child;
    if (child != nullptr) {
      child->parent = parent;
      child->link = slot;
    }
  }

  // p's left child takes p's place, p becomes its right child; returns the new top.
  static Node* RotateRight(Node* p) {
    Node* top = p->left;
    Node* parent = p->parent;
    Node** link = p->link;
    Attach(p, &p->left, top->right);
    Attach(top, &top->right, p);
    Attach(parent, link, top);
    UpdateHeight(p);
    UpdateHeight(top);
    return top;
  }

  static Node* RotateLeft(Node* p) {
    Node* top = p->right;
    Node* parent = p->parent;
    Node** link = p->link;
    Attach(p, &p->right, top->left);
    Attach(top, &top->left, p);
    Attach(parent, link, top);
    UpdateHeight(p);
    UpdateHeight(top);
    return top;
  }

  // Restores heights and balance from p up towards the header after one node
  // was linked in or taken out below p. The walk ends where a subtree keeps
  // the height it had: nothing above it has changed.
  static void Rebalance(const Node* header, Node* p) {
    while (p != header) {
      const QelUint left = Height(p->left);
      const QelUint right = Height(p->right);
      Node* top;
      if (left > right + 1) {
        if (Height(p->left->right) > Height(p->left->left)) RotateLeft(p->left);
        top = RotateRight(p);
      } else if (right > left + 1) {
        if (Height(p->right->left) > Height(p->right->right)) RotateRight(p->right);
        top = RotateLeft(p);
      } else {
        const QelUint height = 1 + std::max(left, right);
        if (height == p->height) return;
        p->height = height;
        top = p;
      }
      p = top->parent;
    }
  }

  // ---------------------------------------------------------- node storage

  // A detached node holding a copy of the value; null when the node or the
  // copy cannot be had.
  static Node* NewNode(QelAllocator* allocator, const Value* value) {
    auto* node = static_cast<Node*>(QelAllocatorAllocate(allocator, sizeof(Node)));
    if (node == nullptr) return nullptr;
    if (!Traits::ConstructCopy(Entry::Of(node), value)) {
      QelAllocatorDeallocate(allocator, node, sizeof(Node));
      return nullptr;
    }
    node->left = node->right = nullptr;
    node->height = 1;
    return node;
  }

  static void FreeNode(QelAllocator* allocator, Node* node) {
    Traits::Destruct(Entry::Of(node));
    QelAllocatorDeallocate(allocator, node, sizeof(Node));
  }

  // Recursion goes as deep as the tree is high, which the balance keeps small.
  static void FreeTree(QelAllocator* allocator, Node* node) {
    while (node != nullptr) {
      FreeTree(allocator, node->left);
      Node* right = node->right;
      FreeNode(allocator, node);
      node = right;
    }
  }

  // Copies the subtree `source` into the field `slot` of `parent`, same shape
  // and heights, nodes from `allocator`. On failure frees every node it
  // copied and leaves the field null.
  static bool CopyTree(QelAllocator* allocator, const Node* source, Node* parent, Node** slot) {
    *slot = nullptr;
    if (source == nullptr) return true;
    Node* node = NewNode(allocator, Entry::Of(source));
    if (node == nullptr) return false;
    node->height = source->height;
    Attach(parent, slot, node);
    if (CopyTree(allocator, source->left, node, &node->left) &&
        CopyTree(allocator, source->right, node, &node->right)) {
      return true;
    }
    FreeTree(allocator, node);
    *slot = nullptr;
    return false;
  }

  // Makes `root` (a tree built beside the container) the container's tree.
  static void Adopt(Container* x, Node* root, QelUint count) {
    Attach(Header(x), &x->header.left, root);
    x->count = count;
  }

  // ------------------------------------------------------------- construction

  static Container* Construct(Container* x, QelAllocator* allocator) {
    x->header.left = x->header.right = x->header.parent = nullptr;
    x->header.link = nullptr;
    x->header.height = 0;
    x->count = 0;
    x->allocator = allocator;
    return x;
  }

  static Container* ConstructCopy(Container* x, const Container* source) {
    Construct(x, source->allocator);
    if (!CopyTree(x->allocator, source->header.left, Header(x), &x->header.left)) return nullptr;
    x->count = source->count;
    return x;
  }

  static void Destruct(Container* x) { Clear(x); }

  // The copy is complete before the old nodes go, so a failure changes nothing.
  static Container* Assign(Container* x, const Container* source) {
    if (x == source) return x;
    Node* copy;
    if (!CopyTree(x->allocator, source->header.left, Header(x), &copy)) return nullptr;
    const auto count = source->count;  // the source may live inside the tree freed next
    FreeTree(x->allocator, x->header.left);
    Adopt(x, copy, count);
    return x;
  }

  // Each container keeps its allocator. With different allocators the
  // contents travel as copies, and both copies exist before either container
  // changes: a failure leaves both as they were.
  static QelBool Swap(Container* x, Container* other) {
    Node* mine = x->header.left;
    Node* theirs = other->header.left;
    const QelUint myCount = x->count;
    const QelUint theirCount = other->count;
    if (x->allocator != other->allocator) {
      Node* forOther;
      Node* forMe;
      if (!CopyTree(other->allocator, mine, Header(other), &forOther)) return false;
      if (!CopyTree(x->allocator, theirs, Header(x), &forMe)) {
        FreeTree(other->allocator, forOther);
        return false;
      }
      FreeTree(x->allocator, mine);
      FreeTree(other->allocator, theirs);
      mine = forOther;
      theirs = forMe;
    }
    Adopt(x, theirs, theirCount);
    Adopt(other, mine, myCount);
    return true;
  }

  // ------------------------------------------------------------------- lookup

  // A lower-bound descent and one last comparison: a descent that stops at an
  // equal key costs a badly predicted branch on every level.
  static Node* Find(Container* x, const Key* key) {
    Node* bound = LowerBound(x, key);
    return bound != Header(x) && OrderedCompare(key, KeyOf(bound)) == 0 ? bound : Header(x);
  }

  // The first node whose key is not less than `key`.
  static Node* LowerBound(Container* x, const Key* key) {
    Node* bound = Header(x);
    for (Node* node = x->header.left; node != nullptr;) {
      if (OrderedCompare(KeyOf(node), key) < 0) {
        node = node->right;
      } else {
        bound = node;
        node = node->left;
      }
    }
    return bound;
  }

  // The first node whose key is greater than `key`.
  static Node* UpperBound(Container* x, const Key* key) {
    Node* bound = Header(x);
    for (Node* node = x->header.left; node != nullptr;) {
      if (OrderedCompare(key, KeyOf(node)) < 0) {
        bound = node;
        node = node->left;
      } else {
        node = node->right;
      }
    }
    return bound;
  }

  static std::pair<Node*, Node*> EqualRange(Container* x, const Key* key) {
    if constexpr (kUnique) {
      Node* node = Find(x, key);
      return {node, node == Header(x) ? node : OrderedNext(node)};
    } else {
      return {LowerBound(x, key), UpperBound(x, key)};
    }
  }

  static QelSizeT Count(const Container* x, const Key* key) {
    const auto range = EqualRange(const_cast<Container*>(x), key);
    QelSizeT count = 0;
    for (const Node* node = range.first; node != range.second; node = OrderedNext(node)) ++count;
    return count;
  }

  // ---------------------------------------------------------------- insertion

  // Descends to the free field for the key (left of greater keys, right of
  // smaller and equal ones) before allocating, so a key that is already
  // present costs no allocation. In a set, the key is present when the node
  // just before that field holds it. Returns (new node, true), (existing
  // node, false), or (end, false) when memory runs out.
  static std::pair<Node*, QelBool> Insert(Container* x, const Value* value) {
    const Key* key = Entry::KeyOfValue(value);
    Node* const header = Header(x);
    Node* parent = header;
    Node** slot = &x->header.left;
    bool wentLeft = true;
    while (*slot != nullptr) {
      parent = *slot;
      wentLeft = OrderedCompare(key, KeyOf(parent)) < 0;
      slot = wentLeft ? &parent->left : &parent->right;
    }
    if constexpr (kUnique) {
      Node* before = wentLeft ? (parent == header ? header : OrderedPrev(parent)) : parent;
      if (before != header && OrderedCompare(KeyOf(before), key) == 0) return {before, false};
    }
    if (x->count == kMaxCount) return {header, false};
    Node* node = NewNode(x->allocator, value);
    if (node == nullptr) return {header, false};
    Attach(parent, slot, node);
    ++x->count;
    Rebalance(header, parent);
    return {node, true};
  }

  // ------------------------------------------------------------------ erasure

  // The node is replaced by an in-order neighbour: the rightmost node of its
  // left subtree, else the leftmost of its right one. That neighbour leaves its own place first (its single
  // child moves up) and the tree is rebalanced from there, with the erased
  // node still standing as a placeholder that rotations may move; then the
  // neighbour takes over the placeholder's children, parent, link and height.
  // No other node moves in memory, so iterators to them stay valid.
  static Node* Erase(Container* x, Node* node) {
    Node* const next = OrderedNext(node);
    Node* replacement = nullptr;
    if (node->left != nullptr) {
      replacement = OrderedRightmost(node->left);
    } else if (node->right != nullptr) {
      replacement = OrderedLeftmost(node->right);
    }
    if (replacement != nullptr) {
      Node* start = replacement->parent;
      Attach(start, replacement->link, replacement->left != nullptr ? replacement->left : replacement->right);
      Rebalance(Header(x), start);
      Attach(replacement, &replacement->left, node->left);
      Attach(replacement, &replacement->right, node->right);
      Attach(node->parent, node->link, replacement);
      replacement->height = node->height;
    } else {
      *node->link = nullptr;
      Rebalance(Header(x), node->parent);
    }
    FreeNode(x->allocator, node);
    --x->count;
    return next;
  }

  static Node* EraseRange(Container* x, Node* first, Node* last) {
    while (first != last) first = Erase(x, first);
    return last;
  }

  // The range is found before anything is freed: the key may belong to one of
  // the nodes being erased.
  static QelSizeT EraseKey(Container* x, const Key* key) {
    if constexpr (kUnique) {
      Node* node = Find(x, key);
      if (node == Header(x)) return 0;
      Erase(x, node);
      return 1;
    }
    auto [first, last] = EqualRange(x, key);
    QelSizeT erased = 0;
    for (; first != last; ++erased) first = Erase(x, first);
    return erased;
  }

  static void Clear(Container* x) {
    FreeTree(x->allocator, x->header.left);
    x->header.left = nullptr;
    x->count = 0;
  }
};

}  // namespace qel

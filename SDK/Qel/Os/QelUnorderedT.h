// The hash-map family, written once (see QelUnordered.h).
//
// Invariants: the nodes of one bucket form one contiguous run of the list and
// equal keys stand next to each other inside it; an empty bucket's first node
// is the list head; size is the sum of the bucket counts; the bucket count is
// always an entry of the prime table and never shrinks.
#pragma once

#include "Os/QelAssert.h"
#include "Os/QelListT.h"
#include "Os/QelUnordered.h"
#include "Os/QelVectorT.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace qel {

template <class Map>
struct UnorderedOps {
  using List = decltype(Map::nodes);
  using BucketVector = decltype(Map::buckets);
  using Bucket = std::remove_pointer_t<decltype(BucketVector::begin)>;
  using Node = std::remove_pointer_t<decltype(Bucket::first)>;
  using Pair = decltype(Node::element);
  using Key = decltype(Pair::first);
  using Nodes = ListOps<List, Node, Pair>;
  using Buckets = VectorOps<BucketVector, Bucket>;
  using KeyTraits = ElementTraits<Key>;
  using Hash = QelUint (*)(const Key*);

  static constexpr QelSizeT kPrimes[] = {2,         3,          7,          17,        31,       61,        127,
                                         257,       509,        1021,       2053,      4093,     8191,      16381,
                                         32771,     65537,      131071,     262147,    524287,   1048573,   2097143,
                                         4194301,   8388617,    16777213,   33554467,  67108859, 134217757, 268435459,
                                         536870909, 1073741827, 2147483647, 4294967291};

  // The bucket count for a request of n: 2 up to 2, else the first prime from
  // 3 on that is not below n. False beyond the table.
  static bool BucketCountFor(QelSizeT n, QelSizeT* count) {
    if (n <= 2) {
      *count = 2;
      return true;
    }
    for (QelSizeT prime : kPrimes) {
      if (prime >= n && prime != 2) {
        *count = prime;
        return true;
      }
    }
    return false;
  }

  static Node* End(Map* map) { return Nodes::End(&map->nodes); }
  static Node* Next(const Node* node) {
    return reinterpret_cast<Node*>(reinterpret_cast<const QelListLink*>(node)->next);
  }
  static const Key* KeyOf(const Node* node) { return &node->element.first; }
  static QelSizeT BucketCount(const Map* map) { return Buckets::Size(&map->buckets); }
  // Bucket counts come from the prime table and fit 32 bits: a 32-bit
  // remainder is much cheaper than a 64-bit one.
  static QelUint BucketIndex(QelUint hash, QelSizeT count) { return hash % static_cast<QelUint>(count); }

  static Bucket* BucketOf(const Map* map, const Key* key) {
    return map->buckets.begin + BucketIndex(map->hash(key), BucketCount(map));
  }

  // The first node of the key's bucket with an equal key, or null.
  static Node* Lookup(const Map* map, const Key* key) {
    const Bucket* bucket = BucketOf(map, key);
    Node* node = bucket->first;
    for (QelSizeT i = 0; i < bucket->count; ++i, node = Next(node)) {
      if (KeyTraits::Equal(KeyOf(node), key)) return node;
    }
    return nullptr;
  }

  // The node after the run of nodes whose keys equal `first`'s, in a list
  // that ends at `end`; counts the run.
  static Node* RunEnd(Node* first, const Node* end, QelSizeT* length) {
    Node* node = first;
    *length = 0;
    do {
      node = Next(node);
      ++*length;
    } while (node != end && KeyTraits::Equal(KeyOf(node), KeyOf(first)));
    return node;
  }

  // Points the buckets of a freshly copied list at their runs: the first node
  // of each run, then the list head for every empty bucket.
  static void RepairBuckets(Map* map) {
    for (Node* node = Nodes::NodeOf(map->nodes.head.next); node != End(map);) {
      Bucket* bucket = BucketOf(map, KeyOf(node));
      bucket->first = node;
      for (QelSizeT i = 0; i < bucket->count; ++i) node = Next(node);
    }
    for (Bucket* bucket = map->buckets.begin; bucket != map->buckets.end; ++bucket) {
      if (bucket->count == 0) bucket->first = End(map);
    }
  }

  // ------------------------------------------------------------- construction

  static Map* Construct(Map* map, Hash hash, QelSizeT hint, QelAllocator* bucketAllocator,
                        QelAllocator* nodeAllocator) {
    map->size = 0;
    map->hash = hash;
    Nodes::Construct(&map->nodes, nodeAllocator);
    QelSizeT count;
    const Bucket empty{End(map), 0};
    if (!BucketCountFor(hint, &count) ||
        Buckets::ConstructN(&map->buckets, count, &empty, bucketAllocator) == nullptr) {
      return nullptr;
    }
    return map;
  }

  static Map* ConstructCopy(Map* map, const Map* source) {
    map->size = source->size;
    map->hash = source->hash;
    if (Nodes::ConstructCopy(&map->nodes, &source->nodes) == nullptr) return nullptr;
    if (Buckets::ConstructCopy(&map->buckets, &source->buckets) == nullptr) {
      Nodes::Destruct(&map->nodes);
      return nullptr;
    }
    RepairBuckets(map);
    return map;
  }

  static void Destruct(Map* map) {
    Nodes::Destruct(&map->nodes);
    Buckets::Destruct(&map->buckets);
  }

  // The copies are built first and put in place only when all of them
  // succeeded, so a failed Assign leaves the map as it was.
  static Map* Assign(Map* map, const Map* source) {
    if (map == source) return map;
    List nodes;
    Nodes::Construct(&nodes, map->nodes.allocator);
    const Node* first = reinterpret_cast<const Node*>(source->nodes.head.next);
    const Node* last = reinterpret_cast<const Node*>(&source->nodes.head);
    BucketVector buckets;
    if (!Nodes::InsertRange(&nodes, Nodes::End(&nodes), first, last)) {
      Nodes::Destruct(&nodes);
      return nullptr;
    }
    if (Buckets::ConstructRange(&buckets, source->buckets.begin, source->buckets.end, map->buckets.allocator) ==
        nullptr) {
      Nodes::Destruct(&nodes);
      return nullptr;
    }
    Nodes::Destruct(&map->nodes);
    Nodes::Swap(&map->nodes, &nodes);
    Buckets::Destruct(&map->buckets);
    map->buckets = buckets;
    map->size = source->size;
    map->hash = source->hash;
    RepairBuckets(map);
    return map;
  }

  static QelBool Swap(Map* map, Map* other) {
    if (map->nodes.allocator != other->nodes.allocator || map->buckets.allocator != other->buckets.allocator) {
      return false;
    }
    Nodes::Swap(&map->nodes, &other->nodes);
    std::swap(map->buckets, other->buckets);
    std::swap(map->size, other->size);
    std::swap(map->hash, other->hash);
    auto adopt = [](Map* to, Map* from) {
      for (Bucket* bucket = to->buckets.begin; bucket != to->buckets.end; ++bucket) {
        if (bucket->first == End(from)) bucket->first = End(to);
      }
    };
    adopt(map, other);
    adopt(other, map);
    return true;
  }

  // ------------------------------------------------------------------- lookup

  static Node* Find(Map* map, const Key* key) {
    Node* node = Lookup(map, key);
    return node != nullptr ? node : End(map);
  }

  static QelSizeT Count(const Map* map, const Key* key) {
    Node* node = Lookup(map, key);
    if (node == nullptr) return 0;
    QelSizeT length;
    RunEnd(node, Nodes::EndConst(&map->nodes), &length);
    return length;
  }

  static std::pair<Node*, Node*> EqualRange(Map* map, const Key* key) {
    Node* node = Lookup(map, key);
    if (node == nullptr) return {End(map), End(map)};
    QelSizeT length;
    return {node, RunEnd(node, End(map), &length)};
  }

  // ------------------------------------------------------------------- growth

  // Moves every run of equal keys, as a whole and without touching a node's
  // allocation, into its bucket under the new count: in front of the
  // bucket's current run, or at the end of the list for an empty bucket.
  static QelBool Rehash(Map* map, QelSizeT n) {
    if (BucketCount(map) >= n) return true;
    QelSizeT count;
    BucketVector fresh;
    const Bucket empty{End(map), 0};
    if (!BucketCountFor(n, &count) || Buckets::ConstructN(&fresh, count, &empty, map->buckets.allocator) == nullptr) {
      return false;
    }
    List pending;
    Nodes::Construct(&pending, map->nodes.allocator);
    Nodes::Swap(&map->nodes, &pending);
    Buckets::Swap(&map->buckets, &fresh);
    map->size = 0;
    while (pending.head.next != &pending.head) {
      Node* first = Nodes::NodeOf(pending.head.next);
      QelSizeT length;
      Node* last = RunEnd(first, Nodes::End(&pending), &length);
      Bucket* bucket = BucketOf(map, KeyOf(first));
      Nodes::Splice(&map->nodes, bucket->first, &pending, first, last);
      bucket->first = first;
      bucket->count += length;
      map->size += length;
    }
    Buckets::Destruct(&fresh);
    return true;
  }

  // ---------------------------------------------------------------- insertion

  // Grows for one more entry; a failure to grow is not an error, the map
  // stays correct with its old buckets.
  static std::pair<Node*, QelBool> Insert(Map* map, const Pair* element) {
    Rehash(map, map->size + 1);
    Bucket* bucket = BucketOf(map, &element->first);
    Node* node = bucket->first;
    for (QelSizeT i = 0; i < bucket->count; ++i, node = Next(node)) {
      if (KeyTraits::Equal(KeyOf(node), &element->first)) return {node, false};
    }
    Node* created = Nodes::Insert(&map->nodes, node, element);  // behind the bucket's run
    if (created == nullptr) return {nullptr, false};
    if (bucket->count == 0) bucket->first = created;
    ++bucket->count;
    ++map->size;
    return {created, true};
  }

  // Inserts in front of the first equal key, so equal keys stay together and
  // the newest stands first; behind the bucket's run when there is none.
  static Node* InsertMulti(Map* map, const Pair* element) {
    Rehash(map, map->size + 1);
    Bucket* bucket = BucketOf(map, &element->first);
    Node* at = bucket->first;
    for (QelSizeT i = 0; i < bucket->count; ++i, at = Next(at)) {
      if (KeyTraits::Equal(KeyOf(at), &element->first)) break;
    }
    Node* created = Nodes::Insert(&map->nodes, at, element);
    if (created == nullptr) return nullptr;
    if (at == bucket->first) bucket->first = created;
    ++bucket->count;
    ++map->size;
    return created;
  }

  // ------------------------------------------------------------------ erasure

  static Node* Erase(Map* map, Node* node) {
    Bucket* bucket = BucketOf(map, KeyOf(node));
    QEL_ASSERT(map->size != 0);
    QEL_ASSERT(bucket->count != 0);
    Node* next = Next(node);
    if (--bucket->count == 0) {
      bucket->first = End(map);
    } else if (bucket->first == node) {
      bucket->first = next;
    }
    Nodes::Erase(&map->nodes, node);
    --map->size;
    return next;
  }

  static Node* EraseRange(Map* map, Node* first, Node* last) {
    while (first != last) first = Erase(map, first);
    return last;
  }

  // The run of equal keys is measured before anything is freed: the key may
  // belong to one of the nodes being erased.
  static QelSizeT EraseKey(Map* map, const Key* key) {
    Node* first = Lookup(map, key);
    if (first == nullptr) return 0;
    Bucket* bucket = BucketOf(map, key);
    QelSizeT length;
    Node* last = RunEnd(first, End(map), &length);
    if (bucket->first == first) bucket->first = last;
    bucket->count -= length;
    if (bucket->count == 0) bucket->first = End(map);
    map->size -= length;
    Nodes::EraseRange(&map->nodes, first, last);
    return length;
  }

  static void Clear(Map* map) {
    Nodes::Clear(&map->nodes);
    map->size = 0;
    for (Bucket* bucket = map->buckets.begin; bucket != map->buckets.end; ++bucket) {
      bucket->first = End(map);
      bucket->count = 0;
    }
  }

  static void GetBucketStatistics(const Map* map, QelUnorderedBucketStatistics* statistics) {
    statistics->smallest = 4294967295u;
    statistics->largest = 0;
    for (const Bucket* bucket = map->buckets.begin; bucket != map->buckets.end; ++bucket) {
      statistics->smallest = std::min(statistics->smallest, bucket->count);
      statistics->largest = std::max(statistics->largest, bucket->count);
    }
  }
};

}  // namespace qel

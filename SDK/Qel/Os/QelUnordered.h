// The hash-map family, instantiated per key and value type as
// QelUnordered_<K>__<V>. All nodes live in one doubly linked list
// (QelList_QelPair_<K>__<V>); each bucket records where its run of nodes
// begins in that list and how long it is. Bucket counts come from a table of
// primes and the map grows before an insertion would hold more entries than
// buckets. Iterators are list nodes; iteration is unordered.
//
// Declare with QEL_PAIR_DECLARE(K, V), QEL_LIST_DECLARE(QelPair_K__V) and
// QEL_UNORDERED_DECLARE(K, V) in a header; define with QEL_UNORDERED_DEFINE
// (QelUnorderedDefine.h) in one source.
#pragma once

#include "Os/QelList.h"
#include "Os/QelVector.h"

// Smallest and largest bucket length, for diagnostics.
struct QelUnorderedBucketStatistics {
  QelSizeT smallest;
  QelSizeT largest;
};

#define QEL_UNORDERED_NODE_(K, V) QelListNode_QelPair_##K##__##V

#define QEL_UNORDERED_DECLARE(K, V)                                                                                    \
  struct QelUnorderedBucket_##K##__##V {                                                                               \
    QEL_UNORDERED_NODE_(K, V) * first; /* the map's list head when empty */                                            \
    QelSizeT count;                                                                                                    \
  };                                                                                                                   \
  QEL_VECTOR_DECLARE_PLAIN(QelUnorderedBucket_##K##__##V)                                                              \
  struct QelUnordered_##K##__##V {                                                                                     \
    QelSizeT size;                                                                                                     \
    QelUint (*hash)(const K* key);                                                                                     \
    QelList_QelPair_##K##__##V nodes;                                                                                  \
    QelVector_QelUnorderedBucket_##K##__##V buckets;                                                                   \
  };                                                                                                                   \
  struct QelUnorderedInsertResult_##K##__##V {                                                                         \
    QEL_UNORDERED_NODE_(K, V) * first; /* the new node, the existing one, or null */                                   \
    QelBool second;                    /* inserted */                                                                  \
  };                                                                                                                   \
  struct QelUnorderedRange_##K##__##V {                                                                                \
    QEL_UNORDERED_NODE_(K, V) * first;                                                                                 \
    QEL_UNORDERED_NODE_(K, V) * second;                                                                                \
  };                                                                                                                   \
  QelUnordered_##K##__##V* QelUnordered_##K##__##V##Construct(                                                         \
      QelUnordered_##K##__##V* map, QelUint (*hash)(const K* key), QelSizeT bucketHint, QelAllocator* bucketAllocator, \
      QelAllocator* nodeAllocator);                                                                                    \
  QelUnordered_##K##__##V* QelUnordered_##K##__##V##ConstructCopy(QelUnordered_##K##__##V* map,                        \
                                                                  const QelUnordered_##K##__##V* source);              \
  void QelUnordered_##K##__##V##Destruct(QelUnordered_##K##__##V* map);                                                \
  QelUnordered_##K##__##V* QelUnordered_##K##__##V##Assign(QelUnordered_##K##__##V* map,                               \
                                                           const QelUnordered_##K##__##V* source);                     \
  QelBool QelUnordered_##K##__##V##Swap(QelUnordered_##K##__##V* map, QelUnordered_##K##__##V* other);                 \
  QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##Find(QelUnordered_##K##__##V* map, const K* key);               \
  const QEL_UNORDERED_NODE_(K, V) *                                                                                    \
      QelUnordered_##K##__##V##FindConst(const QelUnordered_##K##__##V* map, const K* key);                            \
  QelSizeT QelUnordered_##K##__##V##Count(const QelUnordered_##K##__##V* map, const K* key);                           \
  QelUnorderedRange_##K##__##V QelUnordered_##K##__##V##EqualRange(QelUnordered_##K##__##V* map, const K* key);        \
  QelUnorderedInsertResult_##K##__##V QelUnordered_##K##__##V##Insert(QelUnordered_##K##__##V* map,                    \
                                                                      const QelPair_##K##__##V* element);              \
  QEL_UNORDERED_NODE_(K, V) *                                                                                          \
      QelUnordered_##K##__##V##InsertMulti(QelUnordered_##K##__##V* map, const QelPair_##K##__##V* element);           \
  QEL_UNORDERED_NODE_(K, V) *                                                                                          \
      QelUnordered_##K##__##V##Erase(QelUnordered_##K##__##V* map, QEL_UNORDERED_NODE_(K, V) * node);                  \
  QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##EraseRange(QelUnordered_##K##__##V* map,                        \
                                                                  QEL_UNORDERED_NODE_(K, V) * first,                   \
                                                                  QEL_UNORDERED_NODE_(K, V) * last);                   \
  QelSizeT QelUnordered_##K##__##V##EraseKey(QelUnordered_##K##__##V* map, const K* key);                              \
  void QelUnordered_##K##__##V##Clear(QelUnordered_##K##__##V* map);                                                   \
  QelBool QelUnordered_##K##__##V##Rehash(QelUnordered_##K##__##V* map, QelSizeT n);                                   \
  void QelUnordered_##K##__##V##GetBucketStatistics(const QelUnordered_##K##__##V* map,                                \
                                                    QelUnorderedBucketStatistics* statistics);                         \
  inline QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##Begin(QelUnordered_##K##__##V* map) {                    \
    return QelList_QelPair_##K##__##V##Begin(&map->nodes);                                                             \
  }                                                                                                                    \
  inline QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##End(QelUnordered_##K##__##V* map) {                      \
    return QelList_QelPair_##K##__##V##End(&map->nodes);                                                               \
  }                                                                                                                    \
  inline const QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##BeginConst(const QelUnordered_##K##__##V* map) {   \
    return QelList_QelPair_##K##__##V##BeginConst(&map->nodes);                                                        \
  }                                                                                                                    \
  inline const QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##EndConst(const QelUnordered_##K##__##V* map) {     \
    return QelList_QelPair_##K##__##V##EndConst(&map->nodes);                                                          \
  }                                                                                                                    \
  inline QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##Next(const QEL_UNORDERED_NODE_(K, V) * node) {           \
    return QelList_QelPair_##K##__##V##Next(node);                                                                     \
  }                                                                                                                    \
  inline QelSizeT QelUnordered_##K##__##V##Size(const QelUnordered_##K##__##V* map) { return map->size; }              \
  inline QelBool QelUnordered_##K##__##V##IsEmpty(const QelUnordered_##K##__##V* map) { return map->size == 0; }       \
  inline QelSizeT QelUnordered_##K##__##V##MaxSize(const QelUnordered_##K##__##V*) { return 536870911; }               \
  inline QelAllocator* QelUnordered_##K##__##V##GetAllocator(const QelUnordered_##K##__##V* map) {                     \
    return map->buckets.allocator;                                                                                     \
  }                                                                                                                    \
  inline QelSizeT QelUnordered_##K##__##V##BucketCount(const QelUnordered_##K##__##V* map) {                           \
    return static_cast<QelSizeT>(map->buckets.end - map->buckets.begin);                                               \
  }                                                                                                                    \
  inline QelUnorderedBucket_##K##__##V* QelUnordered_##K##__##V##BucketAt(QelUnordered_##K##__##V* map,                \
                                                                          QelSizeT index) {                            \
    return map->buckets.begin + index;                                                                                 \
  }                                                                                                                    \
  inline QelUnorderedBucket_##K##__##V* QelUnordered_##K##__##V##BucketNext(QelUnorderedBucket_##K##__##V* bucket) {   \
    return bucket + 1;                                                                                                 \
  }

// Emits the functions of one hash-map instantiation, with its node list and
// bucket vector, over the family's single implementation. Used in exactly one
// source per instantiation, where the traits of K and V are visible.
#pragma once

#include "Os/QelListDefine.h"
#include "Os/QelUnorderedT.h"
#include "Os/QelVectorDefine.h"

#define QEL_UNORDERED_MAP_(K, V) QelUnordered_##K##__##V
#define QEL_UNORDERED_OPS_(K, V) ::qel::UnorderedOps<QelUnordered_##K##__##V>

#define QEL_UNORDERED_DEFINE(K, V)                                                                                    \
  QEL_PAIR_ELEMENT(K, V)                                                                                              \
  QEL_PLAIN_ELEMENT(QelUnorderedBucket_##K##__##V)                                                                    \
  QEL_LIST_DEFINE(QelPair_##K##__##V)                                                                                 \
  QEL_VECTOR_DEFINE(QelUnorderedBucket_##K##__##V)                                                                    \
  QEL_UNORDERED_MAP_(K, V) * QelUnordered_##K##__##V##Construct(                                                      \
                                 QEL_UNORDERED_MAP_(K, V) * map, QelUint(*hash)(const K* key), QelSizeT bucketHint,   \
                                 QelAllocator * bucketAllocator, QelAllocator * nodeAllocator) {                      \
    return QEL_UNORDERED_OPS_(K, V)::Construct(map, hash, bucketHint, bucketAllocator, nodeAllocator);                \
  }                                                                                                                   \
  QEL_UNORDERED_MAP_(K, V) * QelUnordered_##K##__##V##ConstructCopy(QEL_UNORDERED_MAP_(K, V) * map,                   \
                                                                    const QEL_UNORDERED_MAP_(K, V) * source) {        \
    return QEL_UNORDERED_OPS_(K, V)::ConstructCopy(map, source);                                                      \
  }                                                                                                                   \
  void QelUnordered_##K##__##V##Destruct(QEL_UNORDERED_MAP_(K, V) * map) { QEL_UNORDERED_OPS_(K, V)::Destruct(map); } \
  QEL_UNORDERED_MAP_(K, V) *                                                                                          \
      QelUnordered_##K##__##V##Assign(QEL_UNORDERED_MAP_(K, V) * map, const QEL_UNORDERED_MAP_(K, V) * source) {      \
    return QEL_UNORDERED_OPS_(K, V)::Assign(map, source);                                                             \
  }                                                                                                                   \
  QelBool QelUnordered_##K##__##V##Swap(QEL_UNORDERED_MAP_(K, V) * map, QEL_UNORDERED_MAP_(K, V) * other) {           \
    return QEL_UNORDERED_OPS_(K, V)::Swap(map, other);                                                                \
  }                                                                                                                   \
  QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##Find(QEL_UNORDERED_MAP_(K, V) * map, const K* key) {           \
    return QEL_UNORDERED_OPS_(K, V)::Find(map, key);                                                                  \
  }                                                                                                                   \
  const QEL_UNORDERED_NODE_(K, V) *                                                                                   \
      QelUnordered_##K##__##V##FindConst(const QEL_UNORDERED_MAP_(K, V) * map, const K* key) {                        \
    return QEL_UNORDERED_OPS_(K, V)::Find(const_cast<QEL_UNORDERED_MAP_(K, V)*>(map), key);                           \
  }                                                                                                                   \
  QelSizeT QelUnordered_##K##__##V##Count(const QEL_UNORDERED_MAP_(K, V) * map, const K* key) {                       \
    return QEL_UNORDERED_OPS_(K, V)::Count(map, key);                                                                 \
  }                                                                                                                   \
  QelUnorderedRange_##K##__##V QelUnordered_##K##__##V##EqualRange(QEL_UNORDERED_MAP_(K, V) * map, const K* key) {    \
    const auto range = QEL_UNORDERED_OPS_(K, V)::EqualRange(map, key);                                                \
    return {range.first, range.second};                                                                               \
  }                                                                                                                   \
  QelUnorderedInsertResult_##K##__##V QelUnordered_##K##__##V##Insert(QEL_UNORDERED_MAP_(K, V) * map,                 \
                                                                      const QelPair_##K##__##V* element) {            \
    const auto result = QEL_UNORDERED_OPS_(K, V)::Insert(map, element);                                               \
    return {result.first, result.second};                                                                             \
  }                                                                                                                   \
  QEL_UNORDERED_NODE_(K, V) *                                                                                         \
      QelUnordered_##K##__##V##InsertMulti(QEL_UNORDERED_MAP_(K, V) * map, const QelPair_##K##__##V* element) {       \
    return QEL_UNORDERED_OPS_(K, V)::InsertMulti(map, element);                                                       \
  }                                                                                                                   \
  QEL_UNORDERED_NODE_(K, V) *                                                                                         \
      QelUnordered_##K##__##V##Erase(QEL_UNORDERED_MAP_(K, V) * map, QEL_UNORDERED_NODE_(K, V) * node) {              \
    return QEL_UNORDERED_OPS_(K, V)::Erase(map, node);                                                                \
  }                                                                                                                   \
  QEL_UNORDERED_NODE_(K, V) * QelUnordered_##K##__##V##EraseRange(QEL_UNORDERED_MAP_(K, V) * map,                     \
                                                                  QEL_UNORDERED_NODE_(K, V) * first,                  \
                                                                  QEL_UNORDERED_NODE_(K, V) * last) {                 \
    return QEL_UNORDERED_OPS_(K, V)::EraseRange(map, first, last);                                                    \
  }                                                                                                                   \
  QelSizeT QelUnordered_##K##__##V##EraseKey(QEL_UNORDERED_MAP_(K, V) * map, const K* key) {                          \
    return QEL_UNORDERED_OPS_(K, V)::EraseKey(map, key);                                                              \
  }                                                                                                                   \
  void QelUnordered_##K##__##V##Clear(QEL_UNORDERED_MAP_(K, V) * map) { QEL_UNORDERED_OPS_(K, V)::Clear(map); }       \
  QelBool QelUnordered_##K##__##V##Rehash(QEL_UNORDERED_MAP_(K, V) * map, QelSizeT n) {                               \
    return QEL_UNORDERED_OPS_(K, V)::Rehash(map, n);                                                                  \
  }                                                                                                                   \
  void QelUnordered_##K##__##V##GetBucketStatistics(const QEL_UNORDERED_MAP_(K, V) * map,                             \
                                                    QelUnorderedBucketStatistics * statistics) {                      \
    QEL_UNORDERED_OPS_(K, V)::GetBucketStatistics(map, statistics);                                                   \
  }

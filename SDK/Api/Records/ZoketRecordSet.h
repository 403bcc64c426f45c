// The client API calls its ordered sets of records QelSet_<T>: they are the
// foundation's ordered sets of T (each key once) under that name, keyed by
// what T's element traits compare.
#pragma once

#include "Os/QelOrdered.h"

#define ZOKET_RECORD_SET_NAMES(T)                                                                                   \
  typedef QelOrderedSet_##T QelSet_##T;                                                                             \
  typedef QelOrderedSetNode_##T QelSetNode_##T;                                                                     \
  typedef QelOrderedSetInsertResult_##T QelSetInsertResult_##T;                                                     \
  typedef QelOrderedSetRange_##T QelSetRange_##T;                                                                   \
  inline QelSet_##T* QelSet_##T##Construct(QelSet_##T* x, QelAllocator* allocator) {                                \
    return QelOrderedSet_##T##Construct(x, allocator);                                                              \
  }                                                                                                                 \
  inline QelSet_##T* QelSet_##T##ConstructCopy(QelSet_##T* x, const QelSet_##T* source) {                           \
    return QelOrderedSet_##T##ConstructCopy(x, source);                                                             \
  }                                                                                                                 \
  inline void QelSet_##T##Destruct(QelSet_##T* x) { QelOrderedSet_##T##Destruct(x); }                               \
  inline QelSet_##T* QelSet_##T##Assign(QelSet_##T* x, const QelSet_##T* source) {                                  \
    return QelOrderedSet_##T##Assign(x, source);                                                                    \
  }                                                                                                                 \
  inline QelBool QelSet_##T##Swap(QelSet_##T* x, QelSet_##T* other) { return QelOrderedSet_##T##Swap(x, other); }   \
  inline void QelSet_##T##Clear(QelSet_##T* x) { QelOrderedSet_##T##Clear(x); }                                     \
  inline QelSetInsertResult_##T QelSet_##T##Insert(QelSet_##T* x, const T* element) {                               \
    return QelOrderedSet_##T##Insert(x, element);                                                                   \
  }                                                                                                                 \
  inline QelSetNode_##T* QelSet_##T##Erase(QelSet_##T* x, QelSetNode_##T* node) {                                   \
    return QelOrderedSet_##T##Erase(x, node);                                                                       \
  }                                                                                                                 \
  inline QelSetNode_##T* QelSet_##T##EraseRange(QelSet_##T* x, QelSetNode_##T* first, QelSetNode_##T* last) {       \
    return QelOrderedSet_##T##EraseRange(x, first, last);                                                           \
  }                                                                                                                 \
  inline QelSizeT QelSet_##T##EraseKey(QelSet_##T* x, const T* key) { return QelOrderedSet_##T##EraseKey(x, key); } \
  inline QelSetNode_##T* QelSet_##T##Find(QelSet_##T* x, const T* key) { return QelOrderedSet_##T##Find(x, key); }  \
  inline QelSizeT QelSet_##T##Count(const QelSet_##T* x, const T* key) {                                            \
    return QelOrderedSet_##T##Contains(x, key) ? 1 : 0;                                                             \
  }                                                                                                                 \
  inline QelSetNode_##T* QelSet_##T##LowerBound(QelSet_##T* x, const T* key) {                                      \
    return QelOrderedSet_##T##LowerBound(x, key);                                                                   \
  }                                                                                                                 \
  inline QelSetNode_##T* QelSet_##T##UpperBound(QelSet_##T* x, const T* key) {                                      \
    return QelOrderedSet_##T##UpperBound(x, key);                                                                   \
  }                                                                                                                 \
  inline QelSetRange_##T QelSet_##T##EqualRange(QelSet_##T* x, const T* key) {                                      \
    return QelOrderedSet_##T##EqualRange(x, key);                                                                   \
  }                                                                                                                 \
  inline QelSizeT QelSet_##T##Size(const QelSet_##T* x) { return QelOrderedSet_##T##Size(x); }                      \
  inline QelBool QelSet_##T##IsEmpty(const QelSet_##T* x) { return QelOrderedSet_##T##IsEmpty(x); }                 \
  inline QelSetNode_##T* QelSet_##T##Begin(QelSet_##T* x) { return QelOrderedSet_##T##Begin(x); }                   \
  inline QelSetNode_##T* QelSet_##T##End(QelSet_##T* x) { return QelOrderedSet_##T##End(x); }                       \
  inline QelSetNode_##T* QelSet_##T##Next(const QelSetNode_##T* node) { return QelOrderedSet_##T##Next(node); }     \
  inline const QelSetNode_##T* QelSet_##T##FindConst(const QelSet_##T* x, const T* key) {                           \
    return QelOrderedSet_##T##FindConst(x, key);                                                                    \
  }                                                                                                                 \
  inline const QelSetNode_##T* QelSet_##T##LowerBoundConst(const QelSet_##T* x, const T* key) {                     \
    return QelOrderedSet_##T##LowerBoundConst(x, key);                                                              \
  }                                                                                                                 \
  inline const QelSetNode_##T* QelSet_##T##UpperBoundConst(const QelSet_##T* x, const T* key) {                     \
    return QelOrderedSet_##T##UpperBoundConst(x, key);                                                              \
  }                                                                                                                 \
  struct QelSetConstRange_##T {                                                                                     \
    const QelSetNode_##T* first;                                                                                    \
    const QelSetNode_##T* second;                                                                                   \
  };                                                                                                                \
  /* The element and its successor, or the end position twice. */                                                   \
  inline QelSetConstRange_##T QelSet_##T##EqualRangeConst(const QelSet_##T* x, const T* key) {                      \
    const QelSetNode_##T* end = QelOrderedSet_##T##EndConst(x);                                                     \
    const QelSetNode_##T* found = QelOrderedSet_##T##FindConst(x, key);                                             \
    return {found, found == end ? end : QelOrderedSet_##T##Next(found)};                                            \
  }                                                                                                                 \
  inline QelSizeT QelSet_##T##MaxSize(const QelSet_##T* x) { return QelOrderedSet_##T##MaxSize(x); }                \
  inline QelAllocator* QelSet_##T##GetAllocator(const QelSet_##T* x) { return QelOrderedSet_##T##GetAllocator(x); } \
  /* Null when the set is empty. */                                                                                 \
  inline QelSetNode_##T* QelSet_##T##Front(QelSet_##T* x) { return QelOrderedSet_##T##Front(x); }                   \
  inline QelSetNode_##T* QelSet_##T##Back(QelSet_##T* x) { return QelOrderedSet_##T##Back(x); }

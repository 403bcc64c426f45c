// The list family: a circular doubly linked list instantiated per element type
// as QelList_<E>. The list record is the sentinel: an empty list's links point
// at itself, and End is that sentinel. Iterators are node pointers; a node is
// allocated and freed as one block through the list's allocator.
// Declare with QEL_LIST_DECLARE in a header, define with QEL_LIST_DEFINE
// (QelListDefine.h) in one source.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// The two links every node and every list head begin with.
struct QelListLink {
  QelListLink* prev;
  QelListLink* next;
};

#define QEL_LIST_DECLARE(E)                                                                                           \
  struct QelListNode_##E {                                                                                            \
    QelListLink link;                                                                                                 \
    E element;                                                                                                        \
  };                                                                                                                  \
  struct QelList_##E {                                                                                                \
    QelListLink head; /* prev: last node, next: first node */                                                         \
    QelAllocator* allocator;                                                                                          \
  };                                                                                                                  \
  QelList_##E* QelList_##E##Construct(QelList_##E* list, QelAllocator* allocator);                                    \
  QelList_##E* QelList_##E##ConstructCopy(QelList_##E* list, const QelList_##E* source);                              \
  void QelList_##E##Destruct(QelList_##E* list);                                                                      \
  void QelList_##E##Clear(QelList_##E* list);                                                                         \
  QelList_##E* QelList_##E##Assign(QelList_##E* list, const QelList_##E* source);                                     \
  QelBool QelList_##E##Swap(QelList_##E* list, QelList_##E* other);                                                   \
  QelListNode_##E* QelList_##E##Insert(QelList_##E* list, QelListNode_##E* position, const E* element);               \
  QelBool QelList_##E##InsertRange(QelList_##E* list, QelListNode_##E* position, const QelListNode_##E* first,        \
                                   const QelListNode_##E* last);                                                      \
  QelListNode_##E* QelList_##E##Erase(QelList_##E* list, QelListNode_##E* node);                                      \
  QelListNode_##E* QelList_##E##EraseRange(QelList_##E* list, QelListNode_##E* first, QelListNode_##E* last);         \
  void QelList_##E##Splice(QelList_##E* list, QelListNode_##E* position, QelList_##E* source, QelListNode_##E* first, \
                           QelListNode_##E* last);                                                                    \
  inline QelListNode_##E* QelList_##E##Begin(QelList_##E* list) {                                                     \
    return reinterpret_cast<QelListNode_##E*>(list->head.next);                                                       \
  }                                                                                                                   \
  inline QelListNode_##E* QelList_##E##End(QelList_##E* list) {                                                       \
    return reinterpret_cast<QelListNode_##E*>(&list->head);                                                           \
  }                                                                                                                   \
  inline const QelListNode_##E* QelList_##E##BeginConst(const QelList_##E* list) {                                    \
    return reinterpret_cast<const QelListNode_##E*>(list->head.next);                                                 \
  }                                                                                                                   \
  inline const QelListNode_##E* QelList_##E##EndConst(const QelList_##E* list) {                                      \
    return reinterpret_cast<const QelListNode_##E*>(&list->head);                                                     \
  }                                                                                                                   \
  inline QelListNode_##E* QelList_##E##Next(const QelListNode_##E* node) {                                            \
    return reinterpret_cast<QelListNode_##E*>(node->link.next);                                                       \
  }                                                                                                                   \
  inline QelAllocator* QelList_##E##GetAllocator(const QelList_##E* list) { return list->allocator; }

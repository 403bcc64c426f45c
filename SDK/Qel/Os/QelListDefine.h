// Emits the functions of one list instantiation over the family's single
// implementation. Used in exactly one source per instantiation.
#pragma once

#include "Os/QelListT.h"

#define QEL_LIST_OPS_(E) ::qel::ListOps<QelList_##E, QelListNode_##E, E>

#define QEL_LIST_DEFINE(E)                                                                                            \
  QelList_##E* QelList_##E##Construct(QelList_##E* list, QelAllocator* allocator) {                                   \
    return QEL_LIST_OPS_(E)::Construct(list, allocator);                                                              \
  }                                                                                                                   \
  QelList_##E* QelList_##E##ConstructCopy(QelList_##E* list, const QelList_##E* source) {                             \
    return QEL_LIST_OPS_(E)::ConstructCopy(list, source);                                                             \
  }                                                                                                                   \
  void QelList_##E##Destruct(QelList_##E* list) { QEL_LIST_OPS_(E)::Destruct(list); }                                 \
  void QelList_##E##Clear(QelList_##E* list) { QEL_LIST_OPS_(E)::Clear(list); }                                       \
  QelList_##E* QelList_##E##Assign(QelList_##E* list, const QelList_##E* source) {                                    \
    return QEL_LIST_OPS_(E)::Assign(list, source);                                                                    \
  }                                                                                                                   \
  QelBool QelList_##E##Swap(QelList_##E* list, QelList_##E* other) { return QEL_LIST_OPS_(E)::Swap(list, other); }    \
  QelListNode_##E* QelList_##E##Insert(QelList_##E* list, QelListNode_##E* position, const E* element) {              \
    return QEL_LIST_OPS_(E)::Insert(list, position, element);                                                         \
  }                                                                                                                   \
  QelBool QelList_##E##InsertRange(QelList_##E* list, QelListNode_##E* position, const QelListNode_##E* first,        \
                                   const QelListNode_##E* last) {                                                     \
    return QEL_LIST_OPS_(E)::InsertRange(list, position, first, last);                                                \
  }                                                                                                                   \
  QelListNode_##E* QelList_##E##Erase(QelList_##E* list, QelListNode_##E* node) {                                     \
    return QEL_LIST_OPS_(E)::Erase(list, node);                                                                       \
  }                                                                                                                   \
  QelListNode_##E* QelList_##E##EraseRange(QelList_##E* list, QelListNode_##E* first, QelListNode_##E* last) {        \
    return QEL_LIST_OPS_(E)::EraseRange(list, first, last);                                                           \
  }                                                                                                                   \
  void QelList_##E##Splice(QelList_##E* list, QelListNode_##E* position, QelList_##E* source, QelListNode_##E* first, \
                           QelListNode_##E* last) {                                                                   \
    QEL_LIST_OPS_(E)::Splice(list, position, source, first, last);                                                    \
  }

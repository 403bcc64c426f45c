// The query of a directory search: a tree of "and" and "or" nodes whose
// leaves are field terms (a directory field compared with a value, with an
// optional operator). Kinds alternate by construction: an "or" node holds
// terms and "and" nodes, an "and" node terms and "or" nodes. Items keep the
// order in which they were added.
//
// Every record is a search-model handle (Model/QelSearchHandle.h): setters
// copy the one body they change when it is shared, never the subtree below
// it; only Clone copies a whole tree. Constructors and clones return null,
// with the destination empty, when memory runs out; setters then return null
// and change nothing. C strings given as null read as "".
#pragma once

#include "Model/QelSearchEnums.h"
#include "Model/QelSearchHandle.h"
#include "Os/QelString.h"

// ---------------------------------------------------------------- conditions

struct QelSearchFieldCondition {
  QelString name;                    // the directory field
  QelString value;                   // the value compared with
  QelSearchOperator searchOperator;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionConstruct(QelSharedPtr_QelSearchFieldCondition* condition,
                                                                       const char* name, const char* value,
                                                                       QelAllocator* allocator);
QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionConstructString(
    QelSharedPtr_QelSearchFieldCondition* condition, const QelString* name, const QelString* value,
    QelAllocator* allocator);
QelString* QelSearchFieldConditionSetName(QelSharedPtr_QelSearchFieldCondition* condition, const char* name);
QelString* QelSearchFieldConditionSetNameString(QelSharedPtr_QelSearchFieldCondition* condition, const QelString* name);
QelString* QelSearchFieldConditionSetValue(QelSharedPtr_QelSearchFieldCondition* condition, const char* value);
QelString* QelSearchFieldConditionSetValueString(QelSharedPtr_QelSearchFieldCondition* condition,
                                                 const QelString* value);
QelSearchOperator* QelSearchFieldConditionSetOperator(QelSharedPtr_QelSearchFieldCondition* condition,
                                                      QelSearchOperator value);
QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionClone(QelSharedPtr_QelSearchFieldCondition* destination,
                                                                   const QelSharedPtr_QelSearchFieldCondition* source);
QelAllocator* QelSearchFieldConditionGetAllocator(const QelSharedPtr_QelSearchFieldCondition* condition);
const QelString* QelSearchFieldConditionGetName(const QelSharedPtr_QelSearchFieldCondition* condition);
const QelString* QelSearchFieldConditionGetValue(const QelSharedPtr_QelSearchFieldCondition* condition);
// Null while no operator was set.
const QelSearchOperator* QelSearchFieldConditionGetOperator(const QelSharedPtr_QelSearchFieldCondition* condition);

// --------------------------------------------------------------------- terms

struct QelSearchFieldTerm {
  QelSharedPtr_QelSearchFieldCondition condition;  // always held
  QelAllocator* allocator;
};

QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermConstruct(QelSharedPtr_QelSearchFieldTerm* term, const char* name,
                                                             const char* value, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermConstructString(QelSharedPtr_QelSearchFieldTerm* term,
                                                                   const QelString* name, const QelString* value,
                                                                   QelAllocator* allocator);
QelSharedPtr_QelSearchFieldCondition* QelSearchFieldTermSetCondition(
    QelSharedPtr_QelSearchFieldTerm* term, const QelSharedPtr_QelSearchFieldCondition* condition);
// These four give both the term and its condition bodies of their own; null
// for an empty term handle.
QelString* QelSearchFieldTermSetName(QelSharedPtr_QelSearchFieldTerm* term, const char* name);
QelString* QelSearchFieldTermSetNameString(QelSharedPtr_QelSearchFieldTerm* term, const QelString* name);
QelString* QelSearchFieldTermSetValue(QelSharedPtr_QelSearchFieldTerm* term, const char* value);
QelString* QelSearchFieldTermSetValueString(QelSharedPtr_QelSearchFieldTerm* term, const QelString* value);
QelSearchOperator* QelSearchFieldTermSetOperator(QelSharedPtr_QelSearchFieldTerm* term, QelSearchOperator value);
QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermClone(QelSharedPtr_QelSearchFieldTerm* destination,
                                                         const QelSharedPtr_QelSearchFieldTerm* source);
QelAllocator* QelSearchFieldTermGetAllocator(const QelSharedPtr_QelSearchFieldTerm* term);
const QelSharedPtr_QelSearchFieldCondition* QelSearchFieldTermGetCondition(const QelSharedPtr_QelSearchFieldTerm* term);

// ------------------------------------------------------------ choice records

// Kind 0 holds no member; its text, and that of any unnamed kind, is
// "Unknown enum".
enum : QelInt {
  QEL_SEARCHORITEM_None = 0,
  QEL_SEARCHORITEM_Field = 1,
  QEL_SEARCHORITEM_And = 2,
};
enum : QelInt {
  QEL_SEARCHANDITEM_None = 0,
  QEL_SEARCHANDITEM_Field = 1,
  QEL_SEARCHANDITEM_Or = 2,
};
enum : QelInt {
  QEL_SEARCHQUERY_None = 0,
  QEL_SEARCHQUERY_Field = 1,
  QEL_SEARCHQUERY_And = 2,
  QEL_SEARCHQUERY_Or = 3,
};

struct QelSearchOrItem {
  QelInt kind;
  union {
    QelSharedPtr_QelSearchFieldTerm field;
    QelSharedPtr_QelSearchAnd andNode;
  } member;
  QelAllocator* allocator;
};

struct QelSearchAndItem {
  QelInt kind;
  union {
    QelSharedPtr_QelSearchFieldTerm field;
    QelSharedPtr_QelSearchOr orNode;
  } member;
  QelAllocator* allocator;
};

struct QelSearchQuery {
  QelInt kind;
  union {
    QelSharedPtr_QelSearchFieldTerm field;
    QelSharedPtr_QelSearchAnd andNode;
    QelSharedPtr_QelSearchOr orNode;
  } member;
  QelAllocator* allocator;
};

// --------------------------------------------------------------------- nodes

struct QelSearchOr {
  QelVector_QelSharedPtr_QelSearchOrItem items;
  QelAllocator* allocator;
};

struct QelSearchAnd {
  QelVector_QelSharedPtr_QelSearchAndItem items;
  QelAllocator* allocator;
};

QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstruct(QelSharedPtr_QelSearchOrItem* item, QelAllocator* allocator);
QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstructField(QelSharedPtr_QelSearchOrItem* item,
                                                            const QelSharedPtr_QelSearchFieldTerm* term,
                                                            QelAllocator* allocator);
QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstructAnd(QelSharedPtr_QelSearchOrItem* item,
                                                          const QelSharedPtr_QelSearchAnd* node,
                                                          QelAllocator* allocator);
QelInt QelSearchOrItemGetKind(const QelSharedPtr_QelSearchOrItem* item);
QelSharedPtr_QelSearchFieldTerm* QelSearchOrItemSetField(QelSharedPtr_QelSearchOrItem* item,
                                                         const QelSharedPtr_QelSearchFieldTerm* term);
QelSharedPtr_QelSearchAnd* QelSearchOrItemSetAnd(QelSharedPtr_QelSearchOrItem* item,
                                                 const QelSharedPtr_QelSearchAnd* node);
QelSharedPtr_QelSearchOrItem* QelSearchOrItemClone(QelSharedPtr_QelSearchOrItem* destination,
                                                   const QelSharedPtr_QelSearchOrItem* source);
QelAllocator* QelSearchOrItemGetAllocator(const QelSharedPtr_QelSearchOrItem* item);
const char* QelSearchOrItemGetKindName(QelInt kind);

QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstruct(QelSharedPtr_QelSearchAndItem* item, QelAllocator* allocator);
QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstructField(QelSharedPtr_QelSearchAndItem* item,
                                                              const QelSharedPtr_QelSearchFieldTerm* term,
                                                              QelAllocator* allocator);
QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstructOr(QelSharedPtr_QelSearchAndItem* item,
                                                           const QelSharedPtr_QelSearchOr* node,
                                                           QelAllocator* allocator);
QelInt QelSearchAndItemGetKind(const QelSharedPtr_QelSearchAndItem* item);
QelSharedPtr_QelSearchFieldTerm* QelSearchAndItemSetField(QelSharedPtr_QelSearchAndItem* item,
                                                          const QelSharedPtr_QelSearchFieldTerm* term);
QelSharedPtr_QelSearchOr* QelSearchAndItemSetOr(QelSharedPtr_QelSearchAndItem* item,
                                                const QelSharedPtr_QelSearchOr* node);
QelSharedPtr_QelSearchAndItem* QelSearchAndItemClone(QelSharedPtr_QelSearchAndItem* destination,
                                                     const QelSharedPtr_QelSearchAndItem* source);
QelAllocator* QelSearchAndItemGetAllocator(const QelSharedPtr_QelSearchAndItem* item);
const char* QelSearchAndItemGetKindName(QelInt kind);

QelSharedPtr_QelSearchQuery* QelSearchQueryConstruct(QelSharedPtr_QelSearchQuery* query, QelAllocator* allocator);
QelSharedPtr_QelSearchQuery* QelSearchQueryConstructField(QelSharedPtr_QelSearchQuery* query,
                                                          const QelSharedPtr_QelSearchFieldTerm* term,
                                                          QelAllocator* allocator);
QelSharedPtr_QelSearchQuery* QelSearchQueryConstructAnd(QelSharedPtr_QelSearchQuery* query,
                                                        const QelSharedPtr_QelSearchAnd* node, QelAllocator* allocator);
QelSharedPtr_QelSearchQuery* QelSearchQueryConstructOr(QelSharedPtr_QelSearchQuery* query,
                                                       const QelSharedPtr_QelSearchOr* node, QelAllocator* allocator);
QelInt QelSearchQueryGetKind(const QelSharedPtr_QelSearchQuery* query);
QelSharedPtr_QelSearchFieldTerm* QelSearchQuerySetField(QelSharedPtr_QelSearchQuery* query,
                                                        const QelSharedPtr_QelSearchFieldTerm* term);
QelSharedPtr_QelSearchAnd* QelSearchQuerySetAnd(QelSharedPtr_QelSearchQuery* query,
                                                const QelSharedPtr_QelSearchAnd* node);
QelSharedPtr_QelSearchOr* QelSearchQuerySetOr(QelSharedPtr_QelSearchQuery* query, const QelSharedPtr_QelSearchOr* node);
QelSharedPtr_QelSearchQuery* QelSearchQueryClone(QelSharedPtr_QelSearchQuery* destination,
                                                 const QelSharedPtr_QelSearchQuery* source);
QelAllocator* QelSearchQueryGetAllocator(const QelSharedPtr_QelSearchQuery* query);
const char* QelSearchQueryGetKindName(QelInt kind);

// A node's items share the item bodies of the vector given (one more use each).
QelSharedPtr_QelSearchOr* QelSearchOrConstruct(QelSharedPtr_QelSearchOr* node,
                                               const QelVector_QelSharedPtr_QelSearchOrItem* items,
                                               QelAllocator* allocator);
QelVector_QelSharedPtr_QelSearchOrItem* QelSearchOrSetItems(QelSharedPtr_QelSearchOr* node,
                                                            const QelVector_QelSharedPtr_QelSearchOrItem* items);
QelSharedPtr_QelSearchOr* QelSearchOrClone(QelSharedPtr_QelSearchOr* destination,
                                           const QelSharedPtr_QelSearchOr* source);
QelAllocator* QelSearchOrGetAllocator(const QelSharedPtr_QelSearchOr* node);
const QelVector_QelSharedPtr_QelSearchOrItem* QelSearchOrGetItems(const QelSharedPtr_QelSearchOr* node);

QelSharedPtr_QelSearchAnd* QelSearchAndConstruct(QelSharedPtr_QelSearchAnd* node,
                                                 const QelVector_QelSharedPtr_QelSearchAndItem* items,
                                                 QelAllocator* allocator);
QelVector_QelSharedPtr_QelSearchAndItem* QelSearchAndSetItems(QelSharedPtr_QelSearchAnd* node,
                                                              const QelVector_QelSharedPtr_QelSearchAndItem* items);
QelSharedPtr_QelSearchAnd* QelSearchAndClone(QelSharedPtr_QelSearchAnd* destination,
                                             const QelSharedPtr_QelSearchAnd* source);
QelAllocator* QelSearchAndGetAllocator(const QelSharedPtr_QelSearchAnd* node);
const QelVector_QelSharedPtr_QelSearchAndItem* QelSearchAndGetItems(const QelSharedPtr_QelSearchAnd* node);

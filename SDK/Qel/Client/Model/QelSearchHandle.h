// Every record of the search model is held through a shared handle over a
// copy-on-write body, and lists of records are vectors of such handles. The
// handle and its vector are one family, declared per record here and defined
// per record with QEL_SEARCH_HANDLE_DEFINE (Private/QelSearchRecordT.h).
//
// A handle has the four words of the foundation's shared pointers (count
// block, body, allocator, deleter); copies share the body, and setters give
// the handle a body of its own first, so a body seen by two handles is never
// written. Equality is identity of the body.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

#define QEL_SEARCH_HANDLE_OPS_(R) ::qel::SharedPtrOps<QelSharedPtr_##R, QelSharedPtr_##R, R>

// The handle record, its vector and every operation but the default
// constructor (choice records have none).
#define QEL_SEARCH_HANDLE_DECLARE(R)                                                                                \
  struct R;                                                                                                         \
  struct QelSharedPtr_##R {                                                                                         \
    QelSharedPtrRefCount* ref; /* null for an empty handle */                                                       \
    R* object;                                                                                                      \
    QelAllocator* allocator; /* of the count block; given to the deleter */                                         \
    void (*deleter)(R * object, QelAllocator* allocator);                                                           \
  };                                                                                                                \
  QEL_VECTOR_DECLARE(QelSharedPtr_##R)                                                                              \
  /* Destroys the body's members and gives the body back to the allocator. */                                       \
  void QelSharedPtr_##R##DefaultDeleter(R* body, QelAllocator* allocator);                                          \
  /* Null when the count block cannot be had: the body then stays the caller's. */                                  \
  inline QelSharedPtr_##R* QelSharedPtr_##R##ConstructWithDeleter(                                                  \
      QelSharedPtr_##R* x, R* body, void (*deleter)(R*, QelAllocator*), QelAllocator* allocator) {                  \
    return QEL_SEARCH_HANDLE_OPS_(R)::Construct(x, body, deleter, allocator);                                       \
  }                                                                                                                 \
  inline QelSharedPtr_##R* QelSharedPtr_##R##Construct(QelSharedPtr_##R* x, R* body, QelAllocator* allocator) {     \
    return QEL_SEARCH_HANDLE_OPS_(R)::Construct(x, body, &QelSharedPtr_##R##DefaultDeleter, allocator);             \
  }                                                                                                                 \
  /* Gives the handle a body no other handle uses; false for an empty handle or                                     \
     when memory runs out (the handle keeps its shared body). */                                                    \
  QelBool QelSharedPtr_##R##MakeUnique(QelSharedPtr_##R* x);                                                        \
  inline void QelSharedPtr_##R##Destruct(QelSharedPtr_##R* x) { QEL_SEARCH_HANDLE_OPS_(R)::ReleaseShared(x); }      \
  inline void QelSharedPtr_##R##Release(QelSharedPtr_##R* x) { QEL_SEARCH_HANDLE_OPS_(R)::ReleaseShared(x); }       \
  inline QelSharedPtr_##R* QelSharedPtr_##R##ConstructCopy(QelSharedPtr_##R* x, const QelSharedPtr_##R* source) {   \
    return QEL_SEARCH_HANDLE_OPS_(R)::ConstructCopy(x, source);                                                     \
  }                                                                                                                 \
  inline QelSharedPtr_##R* QelSharedPtr_##R##Assign(QelSharedPtr_##R* x, const QelSharedPtr_##R* source) {          \
    return QEL_SEARCH_HANDLE_OPS_(R)::Assign(x, source);                                                            \
  }                                                                                                                 \
  inline QelBool QelSharedPtr_##R##Equal(const QelSharedPtr_##R* a, const QelSharedPtr_##R* b) {                    \
    return a->object == b->object;                                                                                  \
  }                                                                                                                 \
  inline R* QelSharedPtr_##R##Get(const QelSharedPtr_##R* x) { return x->object; }                                  \
  inline QelAllocator* QelSharedPtr_##R##GetAllocator(const QelSharedPtr_##R* x) { return x->allocator; }           \
  inline void (*QelSharedPtr_##R##GetDeleter(const QelSharedPtr_##R* x))(R*, QelAllocator*) { return x->deleter; }  \
  inline QelBool QelSharedPtr_##R##AddUse(QelSharedPtr_##R* x) { return QelSharedPtrRefCountIncUseCount(x->ref); }  \
  inline QelBool QelSharedPtr_##R##Swap(QelSharedPtr_##R* a, QelSharedPtr_##R* b) {                                 \
    return QEL_SEARCH_HANDLE_OPS_(R)::Swap(a, b);                                                                   \
  }                                                                                                                 \
  inline QelBool QelSharedPtr_##R##IsUnique(const QelSharedPtr_##R* x) {                                            \
    return x->ref != nullptr && QelSharedPtrRefCountGetUseCount(x->ref) == 1;                                       \
  }                                                                                                                 \
  /* Deep copy: no body of the copy, at any depth, is shared with the source. */                                    \
  QelVector_QelSharedPtr_##R* QelVector_QelSharedPtr_##R##ConstructClone(QelVector_QelSharedPtr_##R* x,             \
                                                                         const QelVector_QelSharedPtr_##R* source); \
  inline QelAllocator* QelVector_QelSharedPtr_##R##GetAllocator(const QelVector_QelSharedPtr_##R* x) {              \
    return x->allocator;                                                                                            \
  }

// The handle's default constructor: a new default body of the record.
#define QEL_SEARCH_HANDLE_DECLARE_DEFAULT(R) \
  QelSharedPtr_##R* QelSharedPtr_##R##ConstructDefault(QelSharedPtr_##R* x, QelAllocator* allocator);

// The 24 records. Declared together because their bodies refer to each
// other's handles (a field reference holds a content that may hold a field
// reference, an "or" node holds items that may hold "and" nodes, ...).
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldCondition)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldTerm)
QEL_SEARCH_HANDLE_DECLARE(QelSearchOrItem)
QEL_SEARCH_HANDLE_DECLARE(QelSearchOr)
QEL_SEARCH_HANDLE_DECLARE(QelSearchAndItem)
QEL_SEARCH_HANDLE_DECLARE(QelSearchAnd)
QEL_SEARCH_HANDLE_DECLARE(QelSearchQuery)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldRefContent)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldRefAttributes)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldRef)
QEL_SEARCH_HANDLE_DECLARE(QelSearchSortKeyContent)
QEL_SEARCH_HANDLE_DECLARE(QelSearchSortKeyAttributes)
QEL_SEARCH_HANDLE_DECLARE(QelSearchSortKey)
QEL_SEARCH_HANDLE_DECLARE(QelSearchResultFieldContent)
QEL_SEARCH_HANDLE_DECLARE(QelSearchResultFieldAttributes)
QEL_SEARCH_HANDLE_DECLARE(QelSearchResultField)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldDescriptionContent)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldDescriptionAttributes)
QEL_SEARCH_HANDLE_DECLARE(QelSearchFieldDescription)
QEL_SEARCH_HANDLE_DECLARE(QelSearchRecordFieldAttributes)
QEL_SEARCH_HANDLE_DECLARE(QelSearchRecordField)
QEL_SEARCH_HANDLE_DECLARE(QelSearchResultItems)
QEL_SEARCH_HANDLE_DECLARE(QelSearchRecordContent)
QEL_SEARCH_HANDLE_DECLARE(QelSearchRecord)

QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldCondition)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldTerm)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchOr)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchAnd)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldRefContent)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldRefAttributes)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldRef)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchSortKeyContent)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchSortKeyAttributes)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchSortKey)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchResultFieldContent)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchResultFieldAttributes)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchResultField)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldDescriptionContent)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldDescriptionAttributes)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchFieldDescription)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchRecordFieldAttributes)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchRecordField)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchRecordContent)
QEL_SEARCH_HANDLE_DECLARE_DEFAULT(QelSearchRecord)

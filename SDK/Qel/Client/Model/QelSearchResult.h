// What a search delivers to its result callback, and the name/value pairs of
// a user search form.
#pragma once

#include "Model/QelSearchRecord.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

// One form field of a user search and the text entered for it.
struct QelSearchFieldValue {
  QelString name;
  QelString value;
};

// C strings given as null read as "".
QelSearchFieldValue* QelSearchFieldValueConstruct(QelSearchFieldValue* fieldValue, const char* name, const char* value,
                                                  QelAllocator* allocator);
QelSearchFieldValue* QelSearchFieldValueConstructCopy(QelSearchFieldValue* fieldValue,
                                                      const QelSearchFieldValue* source);
// Null when either assignment fails.
QelSearchFieldValue* QelSearchFieldValueAssign(QelSearchFieldValue* fieldValue, const QelSearchFieldValue* source);
void QelSearchFieldValueDestruct(QelSearchFieldValue* fieldValue);

QEL_VECTOR_DECLARE(QelSearchFieldValue)

// Outcome codes a service sets on a result.
enum : QelInt {
  QEL_SEARCHRESULTSTATUS_Success = 0,         // with a non-zero total
  QEL_SEARCHRESULTSTATUS_SuccessNoTotal = 1,  // without a total, or a total of 0
  QEL_SEARCHRESULTSTATUS_BadReply = 2,        // the reply could not be interpreted
  QEL_SEARCHRESULTSTATUS_ServiceError = 3,    // the service answered with an error
  QEL_SEARCHRESULTSTATUS_NoReply = 4,
};

// Handles in the two vectors are shared with whoever else holds them.
struct QelSearchResult {
  QelVector_QelSharedPtr_QelSearchFieldDescription fieldDescriptions;
  QelVector_QelSharedPtr_QelSearchRecord records;
  QelInt count;  // total number of matches the service reported
  QelInt status;
};

// Both vectors empty, count and status 0.
QelSearchResult* QelSearchResultConstruct(QelSearchResult* result, QelAllocator* allocator);
QelSearchResult* QelSearchResultConstructFromParts(QelSearchResult* result,
                                                   const QelVector_QelSharedPtr_QelSearchFieldDescription* descriptions,
                                                   const QelVector_QelSharedPtr_QelSearchRecord* records, QelInt count,
                                                   QelInt status);
QelSearchResult* QelSearchResultConstructCopy(QelSearchResult* result, const QelSearchResult* source);
QelSearchResult* QelSearchResultAssign(QelSearchResult* result, const QelSearchResult* source);
void QelSearchResultDestruct(QelSearchResult* result);
// A result has no equality or order: both answer false.
QelBool QelSearchResultEqual(const QelSearchResult* a, const QelSearchResult* b);
QelBool QelSearchResultLess(const QelSearchResult* a, const QelSearchResult* b);

// What a search service offers: the fields of its search forms, the fields its
// results may carry or be sorted by, and the answer to a query for them. The
// signalling services fill these from what a service announces; the client API
// shows them to the page.
#pragma once

#include "Model/QelSearchRecord.h"
#include "Os/QelBitSet.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelVector.h"

enum QelSearchFieldType : QelInt {
  QEL_SEARCHFIELDTYPE_String = 0,
  QEL_SEARCHFIELDTYPE_Text = 1,
  QEL_SEARCHFIELDTYPE_Number = 2,
  QEL_SEARCHFIELDTYPE_Boolean = 3,
  QEL_SEARCHFIELDTYPE_DateTime = 4,
  QEL_SEARCHFIELDTYPE_Set = 5,
};

// One field of a search form.
struct QelSearchField {
  QelString name;  // the form variable
  QelString label;
  QelVector_QelString options;  // the allowed values; empty for free text
  QelSearchFieldType type;
};

// Constructors copy their texts (null C strings read as "") without options
// and return null, with nothing left allocated, when memory runs out.
QelSearchField* QelSearchFieldConstruct(QelSearchField* field, const QelString* name, const QelString* label,
                                        QelSearchFieldType type, QelAllocator* allocator);
QelSearchField* QelSearchFieldConstructCStr(QelSearchField* field, const char* name, const char* label,
                                            QelSearchFieldType type, QelAllocator* allocator);
// Empty texts, no options, QEL_SEARCHFIELDTYPE_String.
QelSearchField* QelSearchFieldConstructDefault(QelSearchField* field, QelAllocator* allocator);
// Each member keeps the allocator of the source's member.
QelSearchField* QelSearchFieldConstructCopy(QelSearchField* field, const QelSearchField* source);
// Null when a text or the options cannot be assigned.
QelSearchField* QelSearchFieldAssign(QelSearchField* field, const QelSearchField* source);
void QelSearchFieldDestruct(QelSearchField* field);

QEL_VECTOR_DECLARE(QelSearchField)

// Capability bits of a search service.
enum : QelSizeT {
  QEL_SEARCHSERVICE_HasBasicFields = 0,
  QEL_SEARCHSERVICE_HasAdvancedFields = 1,
};

// One search service a signalling service discovered (or the portal's one).
struct QelSearchService {
  QelAllocator* allocator;
  QelString name;
  QelVector_QelSearchField basicFields;     // its standard search form
  QelVector_QelSearchField advancedFields;  // its advanced search form
  QelVector_QelSharedPtr_QelSearchFieldDescription returnFields;
  QelVector_QelSharedPtr_QelSearchFieldDescription orderByFields;
  QelBitSet capabilities;  // QEL_SEARCHSERVICE_... bits
};

// A copy of the name; every other member empty and bound to the allocator.
QelSearchService* QelSearchServiceConstruct(QelSearchService* service, const QelString* name, QelAllocator* allocator);
// Field descriptions are shared with the source.
QelSearchService* QelSearchServiceConstructCopy(QelSearchService* service, const QelSearchService* source);
// Null at the first member that cannot be assigned.
QelSearchService* QelSearchServiceAssign(QelSearchService* service, const QelSearchService* source);
void QelSearchServiceDestruct(QelSearchService* service);

QEL_VECTOR_DECLARE(QelSearchService)

// The answer to a query for a search service's fields; `status` takes the
// values of a search result's (QEL_SEARCHRESULTSTATUS_...).
struct QelSearchFieldsResult {
  QelVector_QelSearchField searchFields;  // the fields a query may test
  QelVector_QelSharedPtr_QelSearchFieldDescription returnFields;
  QelVector_QelSharedPtr_QelSearchFieldDescription orderByFields;
  QelInt status;
};

QelSearchFieldsResult* QelSearchFieldsResultConstruct(QelSearchFieldsResult* result, QelAllocator* allocator);
// Copies of the vectors, bound to `allocator`; a null description vector
// gives an empty one.
QelSearchFieldsResult* QelSearchFieldsResultConstructFromParts(
    QelSearchFieldsResult* result, const QelVector_QelSearchField* searchFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* returnFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* orderByFields, QelInt status, QelAllocator* allocator);
QelSearchFieldsResult* QelSearchFieldsResultConstructCopy(QelSearchFieldsResult* result,
                                                          const QelSearchFieldsResult* source);
QelSearchFieldsResult* QelSearchFieldsResultAssign(QelSearchFieldsResult* result, const QelSearchFieldsResult* source);
void QelSearchFieldsResultDestruct(QelSearchFieldsResult* result);

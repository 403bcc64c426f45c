#include "Model/QelSearchResult.h"

#include "Model/Private/QelSearchMembers.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

using qel::search::BuildString;

QelSearchFieldValue* QelSearchFieldValueConstruct(QelSearchFieldValue* fieldValue, const char* name, const char* value,
                                                  QelAllocator* allocator) {
  if (!BuildString(&fieldValue->name, name, allocator)) return nullptr;
  if (BuildString(&fieldValue->value, value, allocator)) return fieldValue;
  QelStringDestruct(&fieldValue->name);
  return nullptr;
}

QelSearchFieldValue* QelSearchFieldValueConstructCopy(QelSearchFieldValue* fieldValue,
                                                      const QelSearchFieldValue* source) {
  if (QelStringConstructCopy(&fieldValue->name, &source->name) == nullptr) return nullptr;
  if (QelStringConstructCopy(&fieldValue->value, &source->value) != nullptr) return fieldValue;
  QelStringDestruct(&fieldValue->name);
  return nullptr;
}

QelSearchFieldValue* QelSearchFieldValueAssign(QelSearchFieldValue* fieldValue, const QelSearchFieldValue* source) {
  if (QelStringAssign(&fieldValue->name, &source->name) == nullptr) return nullptr;
  if (QelStringAssign(&fieldValue->value, &source->value) == nullptr) return nullptr;
  return fieldValue;
}

void QelSearchFieldValueDestruct(QelSearchFieldValue* fieldValue) {
  QelStringDestruct(&fieldValue->value);
  QelStringDestruct(&fieldValue->name);
}

QEL_RECORD_ELEMENT(QelSearchFieldValue)
QEL_VECTOR_DEFINE(QelSearchFieldValue)

QelSearchResult* QelSearchResultConstruct(QelSearchResult* result, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&result->fieldDescriptions, allocator);
  QelVector_QelSharedPtr_QelSearchRecordConstructDefault(&result->records, allocator);
  result->count = 0;
  result->status = 0;
  return result;
}

QelSearchResult* QelSearchResultConstructFromParts(QelSearchResult* result,
                                                   const QelVector_QelSharedPtr_QelSearchFieldDescription* descriptions,
                                                   const QelVector_QelSharedPtr_QelSearchRecord* records, QelInt count,
                                                   QelInt status) {
  if (QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructCopy(&result->fieldDescriptions, descriptions) ==
      nullptr)
    return nullptr;
  if (QelVector_QelSharedPtr_QelSearchRecordConstructCopy(&result->records, records) == nullptr) {
    QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&result->fieldDescriptions);
    return nullptr;
  }
  result->count = count;
  result->status = status;
  return result;
}

QelSearchResult* QelSearchResultConstructCopy(QelSearchResult* result, const QelSearchResult* source) {
  return QelSearchResultConstructFromParts(result, &source->fieldDescriptions, &source->records, source->count,
                                           source->status);
}

QelSearchResult* QelSearchResultAssign(QelSearchResult* result, const QelSearchResult* source) {
  if (QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&result->fieldDescriptions, &source->fieldDescriptions) ==
      nullptr)
    return nullptr;
  if (QelVector_QelSharedPtr_QelSearchRecordAssign(&result->records, &source->records) == nullptr) return nullptr;
  result->count = source->count;
  result->status = source->status;
  return result;
}

void QelSearchResultDestruct(QelSearchResult* result) {
  QelVector_QelSharedPtr_QelSearchRecordDestruct(&result->records);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&result->fieldDescriptions);
}

QelBool QelSearchResultEqual(const QelSearchResult*, const QelSearchResult*) { return false; }
QelBool QelSearchResultLess(const QelSearchResult*, const QelSearchResult*) { return false; }

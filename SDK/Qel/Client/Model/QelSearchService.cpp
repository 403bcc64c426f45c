#include "Model/QelSearchService.h"

#include "Model/Private/QelRollback.h"
#include "Model/Private/QelSearchMembers.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

using qel::model::Rollback;
using qel::search::BuildString;

namespace {

typedef QelVector_QelSharedPtr_QelSearchFieldDescription DescriptionVector;

// Copies of `source`'s descriptions bound to `allocator`, or empty when there
// is no source.
bool BuildDescriptions(DescriptionVector* vector, const DescriptionVector* source, QelAllocator* allocator) {
  if (source == nullptr) {
    QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(vector, allocator);
    return true;
  }
  return QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructRange(vector, source->begin, source->end,
                                                                        allocator) != nullptr;
}

QelSearchField* FinishField(QelSearchField* field, QelSearchFieldType type, QelAllocator* allocator) {
  QelVector_QelStringConstructDefault(&field->options, allocator);
  field->type = type;
  return field;
}

}  // namespace

QelSearchField* QelSearchFieldConstruct(QelSearchField* field, const QelString* name, const QelString* label,
                                        QelSearchFieldType type, QelAllocator* allocator) {
  if (!BuildString(&field->name, name, allocator)) return nullptr;
  if (!BuildString(&field->label, label, allocator)) {
    QelStringDestruct(&field->name);
    return nullptr;
  }
  return FinishField(field, type, allocator);
}

QelSearchField* QelSearchFieldConstructCStr(QelSearchField* field, const char* name, const char* label,
                                            QelSearchFieldType type, QelAllocator* allocator) {
  if (!BuildString(&field->name, name, allocator)) return nullptr;
  if (!BuildString(&field->label, label, allocator)) {
    QelStringDestruct(&field->name);
    return nullptr;
  }
  return FinishField(field, type, allocator);
}

QelSearchField* QelSearchFieldConstructDefault(QelSearchField* field, QelAllocator* allocator) {
  return QelSearchFieldConstructCStr(field, "", "", QEL_SEARCHFIELDTYPE_String, allocator);
}

QelSearchField* QelSearchFieldConstructCopy(QelSearchField* field, const QelSearchField* source) {
  if (QelStringConstructCopy(&field->name, &source->name) == nullptr) return nullptr;
  if (QelStringConstructCopy(&field->label, &source->label) == nullptr) {
    QelStringDestruct(&field->name);
    return nullptr;
  }
  if (QelVector_QelStringConstructCopy(&field->options, &source->options) == nullptr) {
    QelStringDestruct(&field->label);
    QelStringDestruct(&field->name);
    return nullptr;
  }
  field->type = source->type;
  return field;
}

QelSearchField* QelSearchFieldAssign(QelSearchField* field, const QelSearchField* source) {
  if (QelStringAssign(&field->name, &source->name) == nullptr) return nullptr;
  if (QelStringAssign(&field->label, &source->label) == nullptr) return nullptr;
  if (QelVector_QelStringAssign(&field->options, &source->options) == nullptr) return nullptr;
  field->type = source->type;
  return field;
}

void QelSearchFieldDestruct(QelSearchField* field) {
  QelVector_QelStringDestruct(&field->options);
  QelStringDestruct(&field->label);
  QelStringDestruct(&field->name);
}

QEL_RECORD_ELEMENT(QelSearchField)
QEL_VECTOR_DEFINE(QelSearchField)

QelSearchService* QelSearchServiceConstruct(QelSearchService* service, const QelString* name, QelAllocator* allocator) {
  if (!BuildString(&service->name, name, allocator)) return nullptr;
  service->allocator = allocator;
  QelVector_QelSearchFieldConstructDefault(&service->basicFields, allocator);
  QelVector_QelSearchFieldConstructDefault(&service->advancedFields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&service->returnFields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&service->orderByFields, allocator);
  QelBitSetConstructDefault(&service->capabilities, allocator);
  return service;
}

QelSearchService* QelSearchServiceConstructCopy(QelSearchService* service, const QelSearchService* source) {
  Rollback<QelSearchService> rollback(service);
  if (QelStringConstructCopy(&service->name, &source->name) == nullptr) return nullptr;
  rollback.Built([](QelSearchService* s) { QelStringDestruct(&s->name); });
  if (QelVector_QelSearchFieldConstructCopy(&service->basicFields, &source->basicFields) == nullptr) return nullptr;
  rollback.Built([](QelSearchService* s) { QelVector_QelSearchFieldDestruct(&s->basicFields); });
  if (QelVector_QelSearchFieldConstructCopy(&service->advancedFields, &source->advancedFields) == nullptr)
    return nullptr;
  rollback.Built([](QelSearchService* s) { QelVector_QelSearchFieldDestruct(&s->advancedFields); });
  if (QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructCopy(&service->returnFields, &source->returnFields) ==
      nullptr)
    return nullptr;
  rollback.Built(
      [](QelSearchService* s) { QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&s->returnFields); });
  if (QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructCopy(&service->orderByFields, &source->orderByFields) ==
      nullptr)
    return nullptr;
  rollback.Built(
      [](QelSearchService* s) { QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&s->orderByFields); });
  if (QelBitSetConstructCopy(&service->capabilities, &source->capabilities) == nullptr) return nullptr;
  service->allocator = source->allocator;
  return rollback.Commit();
}

QelSearchService* QelSearchServiceAssign(QelSearchService* service, const QelSearchService* source) {
  if (QelStringAssign(&service->name, &source->name) == nullptr ||
      QelVector_QelSearchFieldAssign(&service->basicFields, &source->basicFields) == nullptr ||
      QelVector_QelSearchFieldAssign(&service->advancedFields, &source->advancedFields) == nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&service->returnFields, &source->returnFields) ==
          nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&service->orderByFields, &source->orderByFields) ==
          nullptr ||
      QelBitSetAssign(&service->capabilities, &source->capabilities) == nullptr) {
    return nullptr;
  }
  service->allocator = source->allocator;
  return service;
}

void QelSearchServiceDestruct(QelSearchService* service) {
  QelBitSetDestruct(&service->capabilities);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&service->orderByFields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&service->returnFields);
  QelVector_QelSearchFieldDestruct(&service->advancedFields);
  QelVector_QelSearchFieldDestruct(&service->basicFields);
  QelStringDestruct(&service->name);
}

QEL_RECORD_ELEMENT(QelSearchService)
QEL_VECTOR_DEFINE(QelSearchService)

QelSearchFieldsResult* QelSearchFieldsResultConstruct(QelSearchFieldsResult* result, QelAllocator* allocator) {
  QelVector_QelSearchFieldConstructDefault(&result->searchFields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&result->returnFields, allocator);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&result->orderByFields, allocator);
  result->status = 0;
  return result;
}

QelSearchFieldsResult* QelSearchFieldsResultConstructFromParts(QelSearchFieldsResult* result,
                                                               const QelVector_QelSearchField* searchFields,
                                                               const DescriptionVector* returnFields,
                                                               const DescriptionVector* orderByFields, QelInt status,
                                                               QelAllocator* allocator) {
  if (QelVector_QelSearchFieldConstructRange(&result->searchFields, searchFields->begin, searchFields->end,
                                             allocator) == nullptr)
    return nullptr;
  if (!BuildDescriptions(&result->returnFields, returnFields, allocator)) {
    QelVector_QelSearchFieldDestruct(&result->searchFields);
    return nullptr;
  }
  if (!BuildDescriptions(&result->orderByFields, orderByFields, allocator)) {
    QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&result->returnFields);
    QelVector_QelSearchFieldDestruct(&result->searchFields);
    return nullptr;
  }
  result->status = status;
  return result;
}

QelSearchFieldsResult* QelSearchFieldsResultConstructCopy(QelSearchFieldsResult* result,
                                                          const QelSearchFieldsResult* source) {
  return QelSearchFieldsResultConstructFromParts(result, &source->searchFields, &source->returnFields,
                                                 &source->orderByFields, source->status,
                                                 source->searchFields.allocator);
}

QelSearchFieldsResult* QelSearchFieldsResultAssign(QelSearchFieldsResult* result, const QelSearchFieldsResult* source) {
  if (QelVector_QelSearchFieldAssign(&result->searchFields, &source->searchFields) == nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&result->returnFields, &source->returnFields) == nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&result->orderByFields, &source->orderByFields) ==
          nullptr) {
    return nullptr;
  }
  result->status = source->status;
  return result;
}

void QelSearchFieldsResultDestruct(QelSearchFieldsResult* result) {
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&result->orderByFields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&result->returnFields);
  QelVector_QelSearchFieldDestruct(&result->searchFields);
}

#include "Xmpp/Bindings/QelXmppSearchComposite.h"

#include <type_traits>

namespace {

// Changes a copy of the inner record (which copy on write makes its own),
// then stores the copy into the outer record: either both succeed or the
// outer record is left as it was. The result points into the stored record.
template <class Inner, class Result, class Change, class Store>
Result* QelXmppSearchCompositeThrough(const Inner* inner, Change change, Store store,
                                      Inner* (*copy)(Inner*, const Inner*), void (*release)(Inner*)) {
  if (inner == nullptr || inner->object == nullptr) return nullptr;
  Inner own;
  copy(&own, inner);
  Result* result = change(&own);
  if (result != nullptr && !store(&own)) result = nullptr;
  release(&own);
  return result;
}

template <class Change>
auto QelXmppSearchCompositeInFields(QelXmppSearchQueryChoice* x, Change change) {
  using Result = std::remove_pointer_t<decltype(change(static_cast<QelXmppSearchQueryFields*>(nullptr)))>;
  if (x == nullptr || x->object == nullptr || QelXmppSearchQueryChoiceGetIndex(x) != 1)
    return static_cast<Result*>(nullptr);
  return QelXmppSearchCompositeThrough<QelXmppSearchQueryFields, Result>(
      QelXmppSearchQueryChoiceGetS0(x), change,
      [x](QelXmppSearchQueryFields* fields) { return QelXmppSearchQueryChoiceSetS0(x, fields) != nullptr; },
      QelXmppSearchQueryFieldsConstructCopy, QelXmppSearchQueryFieldsDestruct);
}

// Constructs the default record, then changes it; a failed change leaves
// the handle unconstructed.
template <class Handle, class Change>
Handle* QelXmppSearchCompositeBuild(Handle* x, Handle* (*construct)(Handle*, QelAllocator*), void (*release)(Handle*),
                                    QelAllocator* allocator, Change change) {
  if (construct(x, allocator) == nullptr) return nullptr;
  if (change(x)) return x;
  release(x);
  return nullptr;
}

}  // namespace

QelXmppSearchQuery* QelXmppSearchQueryConstruct(QelXmppSearchQuery* x, const QelXmppSearchQueryChoice* choice,
                                                QelAllocator* allocator) {
  return QelXmppSearchCompositeBuild(
      x, QelXmppSearchQueryConstructDefault, QelXmppSearchQueryDestruct, allocator,
      [choice](QelXmppSearchQuery* query) { return QelXmppSearchQuerySetChoice(query, choice) != nullptr; });
}

QelXmppSearchQueryContent* QelXmppSearchQueryContentConstruct(QelXmppSearchQueryContent* x,
                                                              const QelXmppSearchQueryChoice* choice,
                                                              QelAllocator* allocator) {
  return QelXmppSearchCompositeBuild(x, QelXmppSearchQueryContentConstructDefault, QelXmppSearchQueryContentDestruct,
                                     allocator, [choice](QelXmppSearchQueryContent* content) {
                                       return QelXmppSearchQueryContentSetChoice(content, choice) != nullptr;
                                     });
}

QelXmppSearchQueryChoice* QelXmppSearchQueryChoiceConstructFields(QelXmppSearchQueryChoice* x,
                                                                  QelAllocator* allocator) {
  QelXmppSearchQueryFields fields;
  if (QelXmppSearchQueryFieldsConstructDefault(&fields, allocator) == nullptr) return nullptr;
  QelXmppSearchQueryChoice* result = QelXmppSearchQueryChoiceConstructS0(x, &fields, allocator);
  QelXmppSearchQueryFieldsDestruct(&fields);
  return result;
}

QelString* QelXmppSearchQueryChoiceSetInstructionsCStr(QelXmppSearchQueryChoice* x, const char* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetInstructionsCStr(f, value); });
}

QelString* QelXmppSearchQueryChoiceSetFirstCStr(QelXmppSearchQueryChoice* x, const char* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetFirstCStr(f, value); });
}

QelString* QelXmppSearchQueryChoiceSetLastCStr(QelXmppSearchQueryChoice* x, const char* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetLastCStr(f, value); });
}

QelString* QelXmppSearchQueryChoiceSetNickCStr(QelXmppSearchQueryChoice* x, const char* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetNickCStr(f, value); });
}

QelString* QelXmppSearchQueryChoiceSetEmailCStr(QelXmppSearchQueryChoice* x, const char* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetEmailCStr(f, value); });
}

QelXmppDataElement* QelXmppSearchQueryChoiceSetX(QelXmppSearchQueryChoice* x, const QelXmppDataElement* value) {
  return QelXmppSearchCompositeInFields(
      x, [value](QelXmppSearchQueryFields* f) { return QelXmppSearchQueryFieldsSetX(f, value); });
}

QelXmppResultSetManagementSet* QelXmppSearchQueryContentSetSet(QelXmppSearchQueryContent* x,
                                                               const QelXmppResultSetManagementSet* value) {
  if (x == nullptr || x->object == nullptr) return nullptr;
  return QelXmppSearchCompositeThrough<QelXmppSearchQueryResultSet, QelXmppResultSetManagementSet>(
      QelXmppSearchQueryContentGetResultSet(x),
      [value](QelXmppSearchQueryResultSet* group) { return QelXmppSearchQueryResultSetSetSet(group, value); },
      [x](QelXmppSearchQueryResultSet* group) { return QelXmppSearchQueryContentSetResultSet(x, group) != nullptr; },
      QelXmppSearchQueryResultSetConstructCopy, QelXmppSearchQueryResultSetDestruct);
}

QelXmppResultSetManagementSet* QelXmppSearchQuerySetSet(QelXmppSearchQuery* x,
                                                        const QelXmppResultSetManagementSet* value) {
  if (x == nullptr || x->object == nullptr) return nullptr;
  return QelXmppSearchCompositeThrough<QelXmppSearchQueryContent, QelXmppResultSetManagementSet>(
      QelXmppSearchQueryGetContent(x),
      [value](QelXmppSearchQueryContent* content) { return QelXmppSearchQueryContentSetSet(content, value); },
      [x](QelXmppSearchQueryContent* content) { return QelXmppSearchQuerySetContent(x, content) != nullptr; },
      QelXmppSearchQueryContentConstructCopy, QelXmppSearchQueryContentDestruct);
}

// The standard user search: get-fields and search requests of
// jabber:iq:search with legacy fields, a submitted data form and result-set
// paging, and the replies read into the search model.
#include "Os/QelLog.h"
#include "Xmpp/Bindings/QelXmppSearchComposite.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppSearchManagementPrivate.h"
#include "Xmpp/QelXmppSearchManagement.h"

#include <cstring>

namespace {

using qel::xmpp::SearchFieldsOutcome;

// The legacy elements, in query order, with the labels this client shows.
struct SearchBasicLegacy {
  const char* name;
  const char* label;
  const QelString* (*fromQuery)(const QelXmppSearchQueryFields*);
  const QelString* (*fromItem)(const QelXmppSearchItemType*);
  QelString* (*toQuery)(QelXmppSearchQueryFields*, const QelString*);
};

constexpr SearchBasicLegacy kSearchBasicLegacy[] = {
    {"first", "First Name", QelXmppSearchQueryFieldsGetFirst, QelXmppSearchItemTypeGetFirst,
     QelXmppSearchQueryFieldsSetFirst},
    {"last", "Last Name", QelXmppSearchQueryFieldsGetLast, QelXmppSearchItemTypeGetLast,
     QelXmppSearchQueryFieldsSetLast},
    {"nick", "Nick Name", QelXmppSearchQueryFieldsGetNick, QelXmppSearchItemTypeGetNick,
     QelXmppSearchQueryFieldsSetNick},
    {"email", "Email Id", QelXmppSearchQueryFieldsGetEmail, QelXmppSearchItemTypeGetEmail,
     QelXmppSearchQueryFieldsSetEmail},
};
constexpr const char* kSearchBasicFormType = "FORM_TYPE";
constexpr const char* kSearchBasicNamespace = "jabber:iq:search";

const SearchBasicLegacy* SearchBasicFindLegacy(const QelString* name) {
  for (const SearchBasicLegacy& legacy : kSearchBasicLegacy) {
    if (std::strcmp(QelStringCStr(name), legacy.name) == 0) return &legacy;
  }
  return nullptr;
}

bool SearchBasicAddField(QelVector_QelSearchField* fields, const QelString* name, const QelString* label,
                         QelSearchFieldType type, const QelVector_QelXmppDataOption* options, QelAllocator* allocator) {
  QelSearchField field;
  if (QelSearchFieldConstruct(&field, name, label, type, allocator) == nullptr) return false;
  bool done = true;
  if (options != nullptr) {
    for (const QelXmppDataOption* it = options->begin; done && it != options->end; ++it) {
      const QelString* value = QelXmppDataOptionGetValue(it);
      if (value != nullptr) done = QelVector_QelStringPushBack(&field.options, value);
    }
  }
  done = done && QelVector_QelSearchFieldPushBack(fields, &field);
  QelSearchFieldDestruct(&field);
  return done;
}

bool SearchBasicAddDescription(QelVector_QelSharedPtr_QelSearchFieldDescription* descriptions, const QelString* name,
                               const QelString* desc, QelInt type, QelAllocator* allocator) {
  QelSharedPtr_QelSearchFieldDescription description;
  if (QelSearchFieldDescriptionConstructString(&description, name, desc, QelSearchFieldDescriptionType(type),
                                               allocator) == nullptr) {
    return false;
  }
  const bool done = QelSearchFieldDescriptionSetIsBool(&description, false) != nullptr &&
                    QelVector_QelSharedPtr_QelSearchFieldDescriptionPushBack(descriptions, &description);
  QelSharedPtr_QelSearchFieldDescriptionDestruct(&description);
  return done;
}

bool SearchBasicAddRecordField(QelVector_QelSharedPtr_QelSearchRecordField* fields, const QelString* name,
                               const QelVector_QelString* values, QelAllocator* allocator) {
  QelSharedPtr_QelSearchRecordField field;
  if (QelSearchRecordFieldConstructString(&field, name, allocator) == nullptr) return false;
  QelSharedPtr_QelSearchResultItems items;
  bool done = QelSearchResultItemsConstructSimple(&items, values, allocator) != nullptr;
  if (done) {
    done = QelSearchRecordFieldSetValue(&field, &items) != nullptr;
    QelSharedPtr_QelSearchResultItemsDestruct(&items);
  }
  done = done && QelVector_QelSharedPtr_QelSearchRecordFieldPushBack(fields, &field);
  QelSharedPtr_QelSearchRecordFieldDestruct(&field);
  return done;
}

bool SearchBasicAddRecord(QelVector_QelSharedPtr_QelSearchRecord* records,
                          const QelVector_QelSharedPtr_QelSearchRecordField* fields, QelAllocator* allocator) {
  QelSharedPtr_QelSearchRecord record;
  if (QelSearchRecordConstruct(&record, fields, allocator) == nullptr) return false;
  const bool done = QelVector_QelSharedPtr_QelSearchRecordPushBack(records, &record);
  QelSharedPtr_QelSearchRecordDestruct(&record);
  return done;
}

// One record per legacy item, its fields in the order jid, first, last,
// nick, email, each only with text.
bool SearchBasicItemToRecord(QelVector_QelSharedPtr_QelSearchRecord* records, const QelXmppSearchItemType* item,
                             QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchRecordField fields;
  QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&fields, allocator);
  QelVector_QelString values;
  QelVector_QelStringConstructDefault(&values, allocator);
  QelString name;
  QelStringConstructDefault(&name, allocator);
  bool done = true;
  auto add = [&](const char* member, const QelString* value) {
    if (!done || value == nullptr || QelStringIsEmpty(value)) return;
    QelVector_QelStringClear(&values);
    done = QelStringAssignCStr(&name, member) != nullptr && QelVector_QelStringPushBack(&values, value) &&
           SearchBasicAddRecordField(&fields, &name, &values, allocator);
  };
  add("jid", QelXmppSearchItemTypeGetJid(item));
  for (const SearchBasicLegacy& legacy : kSearchBasicLegacy) add(legacy.name, legacy.fromItem(item));
  done = done && SearchBasicAddRecord(records, &fields, allocator);
  QelStringDestruct(&name);
  QelVector_QelStringDestruct(&values);
  QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&fields);
  return done;
}

bool SearchBasicReadItems(QelSearchResult* result, const QelVector_QelXmppSearchItemType* items,
                          QelAllocator* allocator) {
  if (items == nullptr || items->begin == items->end) return true;
  // The first item alone says which members the results carry.
  const QelXmppSearchItemType* first = items->begin;
  QelString name;
  QelString label;
  QelStringConstructDefault(&name, allocator);
  QelStringConstructDefault(&label, allocator);
  bool done = true;
  auto describe = [&](const char* member, const char* text, const QelString* value) {
    if (!done || value == nullptr) return;
    done = QelStringAssignCStr(&name, member) != nullptr && QelStringAssignCStr(&label, text) != nullptr &&
           SearchBasicAddDescription(&result->fieldDescriptions, &name, &label, 0, allocator);
  };
  describe("jid", "Jabber Id", QelXmppSearchItemTypeGetJid(first));
  for (const SearchBasicLegacy& legacy : kSearchBasicLegacy) {
    describe(legacy.name, legacy.label, legacy.fromItem(first));
  }
  QelStringDestruct(&label);
  QelStringDestruct(&name);
  for (const QelXmppSearchItemType* it = items->begin; done && it != items->end; ++it) {
    done = SearchBasicItemToRecord(&result->records, it, allocator);
  }
  return done;
}

bool SearchBasicReadForm(QelSearchResult* result, const QelXmppDataElement* form, QelAllocator* allocator) {
  const QelXmppDataReported* reported = QelXmppDataElementGetReported(form);
  const QelVector_QelXmppDataField* columns = reported != nullptr ? QelXmppDataReportedGetField(reported) : nullptr;
  bool done = true;
  if (columns != nullptr) {
    for (const QelXmppDataField* it = columns->begin; done && it != columns->end; ++it) {
      const QelString* var = QelXmppDataFieldGetVar(it);
      const QelString* label = QelXmppDataFieldGetLabel(it);
      if (var == nullptr || label == nullptr) continue;
      const QelXmppDataFieldAttrsType* type = QelXmppDataFieldGetType(it);
      done = SearchBasicAddDescription(&result->fieldDescriptions, var, label, type != nullptr ? QelInt(*type) : 0,
                                       allocator);
    }
  }
  const QelVector_QelXmppDataItem* items = QelXmppDataElementGetItem(form);
  if (items == nullptr) return done;
  for (const QelXmppDataItem* item = items->begin; done && item != items->end; ++item) {
    QelVector_QelSharedPtr_QelSearchRecordField fields;
    QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&fields, allocator);
    const QelVector_QelXmppDataField* cells = QelXmppDataItemGetField(item);
    if (cells != nullptr) {
      for (const QelXmppDataField* it = cells->begin; done && it != cells->end; ++it) {
        const QelString* var = QelXmppDataFieldGetVar(it);
        const QelVector_QelString* values = QelXmppDataFieldGetValue(it);
        if (var == nullptr || values == nullptr || values->begin == values->end) continue;
        done = SearchBasicAddRecordField(&fields, var, values, allocator);
      }
    }
    done = done && SearchBasicAddRecord(&result->records, &fields, allocator);
    QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&fields);
  }
  return done;
}

const QelXmppSearchQuery* SearchBasicQueryOf(const QelXmppIqPayload* payload) {
  return QelXmppIqPayloadGetSearchQuery(payload);
}

// The form fields of a search: FORM_TYPE first when the service's form
// had it, then one field per pair offered as form field.
bool SearchBasicAddFormField(QelVector_QelXmppDataField* fields, const char* var, const QelString* value, bool hidden,
                             QelAllocator* allocator) {
  QelXmppDataField field;
  if (QelXmppDataFieldConstruct(&field, allocator) == nullptr) return false;
  QelVector_QelString values;
  QelVector_QelStringConstructDefault(&values, allocator);
  const bool done = QelXmppDataFieldSetVarCStr(&field, var) != nullptr &&
                    (!hidden || QelXmppDataFieldSetType(&field, QEL_XMPPDATAFIELDATTRSTYPE_Hidden) != nullptr) &&
                    QelVector_QelStringPushBack(&values, value) &&
                    QelXmppDataFieldSetValue(&field, &values) != nullptr &&
                    QelVector_QelXmppDataFieldPushBack(fields, &field);
  QelVector_QelStringDestruct(&values);
  QelXmppDataFieldDestruct(&field);
  return done;
}

// Fills the query's fields from the pairs the service offered; unknown
// service: false.
bool SearchBasicBuildQuery(QelXmppSearchManagement* manager, QelXmppSearchQueryFields* query,
                           const QelVector_QelSearchFieldValue* pairs, const QelString* service) {
  QelVector_QelXmppDataField form;
  QelVector_QelXmppDataFieldConstructDefault(&form, manager->allocator);
  QelString formType;
  QelStringConstructCStr(&formType, kSearchBasicNamespace, manager->allocator);
  bool known = false;
  bool done = true;
  {
    qel::MutexLock hold(&manager->lock);
    const QelXmppSearchService* entry = qel::xmpp::SearchFindService(manager, service);
    known = entry != nullptr;
    for (const QelSearchFieldValue* it = pairs->begin; known && done && it != pairs->end; ++it) {
      const auto* offered = QelUnordered_QelString__QelBoolFindConst(&entry->fields, &it->name);
      if (offered == QelUnordered_QelString__QelBoolEndConst(&entry->fields)) continue;
      const SearchBasicLegacy* legacy = SearchBasicFindLegacy(&it->name);
      if (!offered->element.second && legacy != nullptr) {
        done = legacy->toQuery(query, &it->value) != nullptr;
        continue;
      }
      if (form.begin == form.end && entry->form) {
        done = SearchBasicAddFormField(&form, kSearchBasicFormType, &formType, true, manager->allocator);
      }
      done = done && SearchBasicAddFormField(&form, QelStringCStr(&it->name), &it->value, false, manager->allocator);
    }
  }
  if (known && done && form.begin != form.end) {
    QelXmppDataElement x;
    done = QelXmppDataElementConstruct(&x, QEL_XMPPDATAELEMENTATTRSTYPE_Submit, manager->allocator) != nullptr;
    if (done) {
      done = QelXmppDataElementSetField(&x, &form) != nullptr && QelXmppSearchQueryFieldsSetX(query, &x) != nullptr;
      QelXmppDataElementDestruct(&x);
    }
  }
  QelStringDestruct(&formType);
  QelVector_QelXmppDataFieldDestruct(&form);
  return known && done;
}

// The query with `fields` and the paging set, in an iq payload.
bool SearchBasicPayload(QelXmppIqPayload* payload, const QelXmppSearchQueryFields* fields, QelUint index, QelUint max,
                        bool paged, QelAllocator* allocator) {
  QelXmppSearchQuery query;
  if (fields == nullptr) {
    if (QelXmppSearchQueryConstructDefault(&query, allocator) == nullptr) return false;
  } else {
    QelXmppSearchQueryChoice choice;
    if (QelXmppSearchQueryChoiceConstructS0(&choice, fields, allocator) == nullptr) return false;
    const bool made = QelXmppSearchQueryConstruct(&query, &choice, allocator) != nullptr;
    QelXmppSearchQueryChoiceDestruct(&choice);
    if (!made) return false;
  }
  bool done = true;
  if (paged) {
    QelXmppResultSetManagementSet set;
    done = QelXmppResultSetManagementSetConstruct(&set, allocator) != nullptr;
    if (done) {
      done = (index == 0 || QelXmppResultSetManagementSetSetIndex(&set, QelInt(index)) != nullptr) &&
             QelXmppResultSetManagementSetSetMax(&set, QelInt(max)) != nullptr &&
             QelXmppSearchQuerySetSet(&query, &set) != nullptr;
      QelXmppResultSetManagementSetDestruct(&set);
    }
  }
  done = done && QelXmppIqPayloadConstructSearchQuery(payload, &query, allocator) != nullptr;
  QelXmppSearchQueryDestruct(&query);
  return done;
}

}  // namespace

namespace qel::xmpp {

QelInt SearchReadBasicFields(QelXmppSearchManagement* manager, const QelXmppIq* reply, const QelString* service,
                             SearchFieldsOutcome* outcome) {
  const QelXmppIqPayload* payload = nullptr;
  const QelInt checked = SearchCheckReply(reply, kSearchFieldsFailure, service, 0, &payload);
  if (checked >= 0) return checked;
  const QelXmppSearchQuery* query = SearchBasicQueryOf(payload);
  if (query == nullptr) return QEL_SEARCHRESULTSTATUS_BadReply;
  const QelXmppSearchQueryChoice* choice = QelXmppSearchQueryGetChoice(query);
  const QelXmppSearchQueryFields* fields = choice != nullptr ? QelXmppSearchQueryChoiceGetFields(choice) : nullptr;
  if (fields == nullptr) return QEL_SEARCHRESULTSTATUS_Success;
  QelAllocator* allocator = manager->allocator;
  QelString name;
  QelString label;
  QelStringConstructDefault(&name, allocator);
  QelStringConstructDefault(&label, allocator);
  for (const SearchBasicLegacy& legacy : kSearchBasicLegacy) {
    if (legacy.fromQuery(fields) == nullptr) continue;
    if (QelStringAssignCStr(&name, legacy.name) == nullptr || QelStringAssignCStr(&label, legacy.label) == nullptr ||
        !SearchBasicAddField(&outcome->fields, &name, &label, QEL_SEARCHFIELDTYPE_String, nullptr, allocator)) {
      continue;
    }
    SearchFieldTableSet(&outcome->table, &name, false, false);
  }
  const QelXmppDataElement* x = QelXmppSearchQueryFieldsGetX(fields);
  const QelVector_QelXmppDataField* formFields = x != nullptr ? QelXmppDataElementGetField(x) : nullptr;
  if (formFields != nullptr) {
    for (const QelXmppDataField* it = formFields->begin; it != formFields->end; ++it) {
      const QelString* var = QelXmppDataFieldGetVar(it);
      if (var == nullptr) continue;
      if (std::strcmp(QelStringCStr(var), kSearchBasicFormType) == 0) {
        outcome->form = true;
        continue;
      }
      const QelString* given = QelXmppDataFieldGetLabel(it);
      QelStringClear(&label);
      if (given != nullptr) QelStringAssign(&label, given);
      const QelXmppDataFieldAttrsType* type = QelXmppDataFieldGetType(it);
      const QelSearchFieldType kind = type != nullptr && *type == QEL_XMPPDATAFIELDATTRSTYPE_Boolean
                                          ? QEL_SEARCHFIELDTYPE_Boolean
                                          : QEL_SEARCHFIELDTYPE_String;
      if (SearchBasicAddField(&outcome->fields, var, &label, kind, QelXmppDataFieldGetOption(it), allocator)) {
        SearchFieldTableSet(&outcome->table, var, true, true);
      }
    }
  }
  QelStringDestruct(&label);
  QelStringDestruct(&name);
  return QEL_SEARCHRESULTSTATUS_Success;
}

QelInt SearchReadBasicResult(QelXmppSearchManagement* manager, const QelXmppIq* reply, QelInt requestId,
                             QelSearchResult* result) {
  const QelXmppIqPayload* payload = nullptr;
  const QelInt checked = SearchCheckReply(reply, kSearchRequestFailure, nullptr, QelUint(requestId), &payload);
  if (checked >= 0) return checked;
  const QelXmppSearchQuery* query = SearchBasicQueryOf(payload);
  if (query == nullptr) return QEL_SEARCHRESULTSTATUS_BadReply;
  const QelXmppSearchQueryResultSet* paging = QelXmppSearchQueryGetResultSet(query);
  const QelXmppResultSetManagementSet* set = paging != nullptr ? QelXmppSearchQueryResultSetGetSet(paging) : nullptr;
  const QelInt* count = set != nullptr ? QelXmppResultSetManagementSetGetCount(set) : nullptr;
  // A negative count is no count at all.
  result->count = count != nullptr && *count > 0 ? *count : 0;
  const QelXmppSearchQueryChoice* choice = QelXmppSearchQueryGetChoice(query);
  if (choice != nullptr) {
    SearchBasicReadItems(result, QelXmppSearchQueryChoiceGetItems(choice), manager->allocator);
    const QelXmppSearchQueryFields* fields = QelXmppSearchQueryChoiceGetFields(choice);
    const QelXmppDataElement* x = fields != nullptr ? QelXmppSearchQueryFieldsGetX(fields) : nullptr;
    if (x != nullptr) SearchBasicReadForm(result, x, manager->allocator);
  }
  return result->count == 0 ? QEL_SEARCHRESULTSTATUS_SuccessNoTotal : QEL_SEARCHRESULTSTATUS_Success;
}

}  // namespace qel::xmpp

QelBool QelXmppSearchManagementGetFields(QelXmppSearchManagement* manager, const QelString* service,
                                         QelXmppSearchFieldsCallback callback, void* userData) {
  QelXmppIqPayload payload;
  if (!SearchBasicPayload(&payload, nullptr, 0, 0, false, manager->allocator)) return false;
  QelXmppSearchFieldsRequest record{*service, QEL_XMPPSEARCHKIND_Basic, 0, {}, userData};
  record.callback.basic = callback;
  const bool sent = qel::xmpp::SearchSendAndRecord(manager, service, QEL_XMPPIQATTRSTYPE_get, &payload,
                                                   qel::xmpp::SearchOnReply<qel::xmpp::SearchFieldsReply>,
                                                   qel::xmpp::SearchFieldsReply, qel::xmpp::SearchInsertFieldsRequest,
                                                   &record, "Sending get fields request to service: %s failed");
  QelXmppIqPayloadDestruct(&payload);
  return sent;
}

QelBool QelXmppSearchManagementSendRequest(QelXmppSearchManagement* manager, QelUserSearchRequest* request,
                                           QelUint index, QelUint max) {
  if (QelVector_QelSearchFieldValueIsEmpty(&request->fieldValues)) return false;
  if (!qel::xmpp::SearchChooseService(manager, &request->service, &request->hasService, request->requestId,
                                      QEL_XMPPSEARCHTYPE_User)) {
    return false;
  }
  QelXmppSearchQueryFields fields;
  if (QelXmppSearchQueryFieldsConstructDefault(&fields, manager->allocator) == nullptr) return false;
  if (!SearchBasicBuildQuery(manager, &fields, &request->fieldValues, &request->service)) {
    QelXmppSearchQueryFieldsDestruct(&fields);
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Unknown search service: %s",
            QelStringCStr(&request->service));
    return false;
  }
  QelXmppIqPayload payload;
  const bool built = SearchBasicPayload(&payload, &fields, index, max, true, manager->allocator);
  QelXmppSearchQueryFieldsDestruct(&fields);
  if (!built) return false;
  QelXmppSearchPendingRequest record;
  record.requestId = request->requestId;
  record.kind = QEL_XMPPSEARCHKIND_Basic;
  record.request.user = *request;  // copied by the insert
  const bool sent = qel::xmpp::SearchSendAndRecord(manager, &request->service, QEL_XMPPIQATTRSTYPE_set, &payload,
                                                   qel::xmpp::SearchOnReply<qel::xmpp::SearchResultReply>,
                                                   qel::xmpp::SearchResultReply, qel::xmpp::SearchInsertPendingRequest,
                                                   &record, "Sending search request to service: %s failed");
  QelXmppIqPayloadDestruct(&payload);
  return sent;
}

// The product's advanced search: the get-fields request and its form, the
// search request carrying the model's expression, result fields, sort keys
// and paging, and the result read back into the model.
#include "Xmpp/Private/QelXmppSearchManagementPrivate.h"
#include "Xmpp/QelXmppSearchConversion.h"
#include "Xmpp/QelXmppSearchManagement.h"

namespace {

using qel::xmpp::SearchFieldsOutcome;

QelUint SearchAdvancedWireType(QelUint searchType) {
  return searchType == QEL_XMPPSEARCHTYPE_Room || searchType == QEL_XMPPSEARCHTYPE_Message ? searchType
                                                                                           : QEL_XMPPSEARCHTYPE_User;
}

// The advanced-search query holding `choice`, in an iq payload.
bool SearchAdvancedPayload(QelXmppIqPayload* payload, const QelXmppAdvancedSearchQueryChoice* choice,
                           QelAllocator* allocator) {
  QelXmppAdvancedSearchQuery query;
  if (QelXmppAdvancedSearchQueryConstruct(&query, choice, allocator) == nullptr) return false;
  const bool done = QelXmppIqPayloadConstructAdvancedSearchQuery(payload, &query, allocator) != nullptr;
  QelXmppAdvancedSearchQueryDestruct(&query);
  return done;
}

// "return" with the paging and the request's result fields and sort keys;
// one that cannot be converted is left out and the request still goes.
bool SearchAdvancedReturn(QelXmppAdvancedSearchReturnType* out, const QelRoomSearchRequest* request, QelUint offset,
                          QelUint max, QelAllocator* allocator) {
  if (QelXmppAdvancedSearchReturnTypeConstruct(out, offset, max, allocator) == nullptr) return false;
  QelVector_QelXmppAdvancedSearchReturnFieldType fields;
  QelVector_QelXmppAdvancedSearchReturnFieldTypeConstructDefault(&fields, allocator);
  for (const QelSharedPtr_QelSearchResultField* it = request->resultFields.begin; it != request->resultFields.end;
       ++it) {
    QelXmppAdvancedSearchReturnFieldType field;
    if (!QelXmppSearchReturnFieldFromResultField(&field, it, allocator)) continue;
    QelVector_QelXmppAdvancedSearchReturnFieldTypePushBack(&fields, &field);
    QelXmppAdvancedSearchReturnFieldTypeDestruct(&field);
  }
  QelVector_QelXmppAdvancedSearchOrderbyType keys;
  QelVector_QelXmppAdvancedSearchOrderbyTypeConstructDefault(&keys, allocator);
  for (const QelSharedPtr_QelSearchSortKey* it = request->sortKeys.begin; it != request->sortKeys.end; ++it) {
    QelXmppAdvancedSearchOrderbyType key;
    if (!QelXmppSearchOrderbyFromSortKey(&key, it, allocator)) continue;
    QelVector_QelXmppAdvancedSearchOrderbyTypePushBack(&keys, &key);
    QelXmppAdvancedSearchOrderbyTypeDestruct(&key);
  }
  const bool done =
      (fields.begin == fields.end || QelXmppAdvancedSearchReturnTypeSetReturnfield(out, &fields) != nullptr) &&
      (keys.begin == keys.end || QelXmppAdvancedSearchReturnTypeSetOrderby(out, &keys) != nullptr);
  QelVector_QelXmppAdvancedSearchOrderbyTypeDestruct(&keys);
  QelVector_QelXmppAdvancedSearchReturnFieldTypeDestruct(&fields);
  if (!done) QelXmppAdvancedSearchReturnTypeDestruct(out);
  return done;
}

bool SearchAdvancedSearchPayload(QelXmppIqPayload* payload, const QelRoomSearchRequest* request, QelUint searchType,
                                 QelUint offset, QelUint max, QelAllocator* allocator) {
  QelXmppAdvancedSearchFindType find;
  if (!QelXmppSearchFindFromQuery(&find, &request->query, allocator)) return false;
  QelXmppAdvancedSearchReturnType paging;
  bool done = SearchAdvancedReturn(&paging, request, offset, max, allocator);
  if (done) {
    QelXmppAdvancedSearchSearchType search;
    done =
        QelXmppAdvancedSearchSearchTypeConstruct(
            &search, &find, &paging, QelXmppAdvancedSearchSearchTypeAttrsSearchtype(SearchAdvancedWireType(searchType)),
            allocator) != nullptr;
    if (done) {
      QelXmppAdvancedSearchQueryChoice choice;
      done = QelXmppAdvancedSearchQueryChoiceConstructSearch(&choice, &search, allocator) != nullptr;
      if (done) {
        done = SearchAdvancedPayload(payload, &choice, allocator);
        QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
      }
      QelXmppAdvancedSearchSearchTypeDestruct(&search);
    }
    QelXmppAdvancedSearchReturnTypeDestruct(&paging);
  }
  QelXmppAdvancedSearchFindTypeDestruct(&find);
  return done;
}

void SearchAdvancedReadDescriptions(QelVector_QelSharedPtr_QelSearchFieldDescription* out,
                                    const QelXmppAdvancedSearchFieldsDescriptionType* list, QelAllocator* allocator) {
  const QelVector_QelXmppAdvancedSearchFieldDescriptionType* descriptions =
      list != nullptr ? QelXmppAdvancedSearchFieldsDescriptionTypeGetFielddescription(list) : nullptr;
  if (descriptions == nullptr) return;
  for (const QelXmppAdvancedSearchFieldDescriptionType* it = descriptions->begin; it != descriptions->end; ++it) {
    QelSharedPtr_QelSearchFieldDescription description;
    if (!QelXmppSearchFieldDescriptionFromWire(&description, it, allocator)) continue;
    QelVector_QelSharedPtr_QelSearchFieldDescriptionPushBack(out, &description);
    QelSharedPtr_QelSearchFieldDescriptionDestruct(&description);
  }
}

// The reply's query member, or null when the reply holds another.
const QelXmppAdvancedSearchQueryChoice* SearchAdvancedChoiceOf(const QelXmppIqPayload* payload) {
  const QelXmppAdvancedSearchQuery* query = QelXmppIqPayloadGetAdvancedSearchQuery(payload);
  return query != nullptr ? QelXmppAdvancedSearchQueryGetChoice(query) : nullptr;
}

// The form's field types keep their numbers; any other is a string.
QelSearchFieldType SearchAdvancedFieldType(QelUint type) {
  return type <= QEL_SEARCHFIELDTYPE_Set ? QelSearchFieldType(type) : QEL_SEARCHFIELDTYPE_String;
}

}  // namespace

namespace qel::xmpp {

QelInt SearchReadAdvancedFields(QelXmppSearchManagement* manager, const QelXmppIq* reply, const QelString* service,
                                SearchFieldsOutcome* outcome) {
  const QelXmppIqPayload* payload = nullptr;
  const QelInt checked = SearchCheckReply(reply, kSearchAdvancedFieldsFailure, service, 0, &payload);
  if (checked >= 0) return checked;
  const QelXmppAdvancedSearchQueryChoice* choice = SearchAdvancedChoiceOf(payload);
  const QelXmppAdvancedSearchFormType* form =
      choice != nullptr ? QelXmppAdvancedSearchQueryChoiceGetForm(choice) : nullptr;
  if (form == nullptr) return QEL_SEARCHRESULTSTATUS_BadReply;
  QelAllocator* allocator = manager->allocator;
  const QelXmppAdvancedSearchQueryFieldsType* searchFields = QelXmppAdvancedSearchFormTypeGetSearchfields(form);
  const QelVector_QelXmppAdvancedSearchQueryFieldType* fields =
      searchFields != nullptr ? QelXmppAdvancedSearchQueryFieldsTypeGetQueryfield(searchFields) : nullptr;
  if (fields != nullptr) {
    for (const QelXmppAdvancedSearchQueryFieldType* it = fields->begin; it != fields->end; ++it) {
      const QelString* name = QelXmppAdvancedSearchQueryFieldTypeGetName(it);
      const QelString* desc = QelXmppAdvancedSearchQueryFieldTypeGetDesc(it);
      if (name == nullptr || desc == nullptr) continue;
      const QelXmppAdvancedSearchQueryFieldTypeAttrsType* type = QelXmppAdvancedSearchQueryFieldTypeGetType(it);
      QelSearchField field;
      if (QelSearchFieldConstruct(&field, name, desc,
                                  type != nullptr ? SearchAdvancedFieldType(*type) : QEL_SEARCHFIELDTYPE_String,
                                  allocator) == nullptr) {
        continue;
      }
      const QelVector_QelString* options = QelXmppAdvancedSearchQueryFieldTypeGetOptions(it);
      const bool made = (options == nullptr || QelVector_QelStringAssign(&field.options, options) != nullptr) &&
                        QelVector_QelSearchFieldPushBack(&outcome->fields, &field);
      QelSearchFieldDestruct(&field);
      if (made) SearchFieldTableSet(&outcome->table, name, true, false);
    }
  }
  SearchAdvancedReadDescriptions(&outcome->returnFields, QelXmppAdvancedSearchFormTypeGetReturnfields(form), allocator);
  SearchAdvancedReadDescriptions(&outcome->orderByFields, QelXmppAdvancedSearchFormTypeGetOrderbyfields(form),
                                 allocator);
  outcome->form = true;
  return QEL_SEARCHRESULTSTATUS_Success;
}

QelInt SearchReadAdvancedResult(QelXmppSearchManagement* manager, const QelXmppIq* reply, QelInt requestId,
                                QelSearchResult* result) {
  const QelXmppIqPayload* payload = nullptr;
  const QelInt checked = SearchCheckReply(reply, kSearchAdvancedRequestFailure, nullptr, QelUint(requestId), &payload);
  if (checked >= 0) return checked;
  const QelXmppAdvancedSearchQueryChoice* choice = SearchAdvancedChoiceOf(payload);
  const QelXmppAdvancedSearchResultType* found =
      choice != nullptr ? QelXmppAdvancedSearchQueryChoiceGetResult(choice) : nullptr;
  if (found == nullptr) return QEL_SEARCHRESULTSTATUS_BadReply;
  const QelUint* count = QelXmppAdvancedSearchResultTypeGetCount(found);
  result->count = count == nullptr ? 0 : *count > QelUint(INT32_MAX) ? INT32_MAX : QelInt(*count);
  QelAllocator* allocator = manager->allocator;
  SearchAdvancedReadDescriptions(&result->fieldDescriptions, QelXmppAdvancedSearchResultTypeGetReported(found),
                                 allocator);
  const QelVector_QelXmppAdvancedSearchRecordType* records = QelXmppAdvancedSearchResultTypeGetRecord(found);
  if (records != nullptr) {
    for (const QelXmppAdvancedSearchRecordType* it = records->begin; it != records->end; ++it) {
      QelSharedPtr_QelSearchRecord record;
      if (!QelXmppSearchRecordFromWire(&record, it, allocator)) continue;
      QelVector_QelSharedPtr_QelSearchRecordPushBack(&result->records, &record);
      QelSharedPtr_QelSearchRecordDestruct(&record);
    }
  }
  return result->count == 0 ? QEL_SEARCHRESULTSTATUS_SuccessNoTotal : QEL_SEARCHRESULTSTATUS_Success;
}

}  // namespace qel::xmpp

QelBool QelXmppSearchManagementGetFieldsAdvanced(QelXmppSearchManagement* manager, const QelString* service,
                                                 QelUint searchType, QelXmppSearchFieldsAdvancedCallback callback,
                                                 void* userData) {
  QelXmppAdvancedSearchGetFieldsType request;
  if (QelXmppAdvancedSearchGetFieldsTypeConstruct(
          &request, QelXmppAdvancedSearchGetFieldsTypeAttrsSearchtype(SearchAdvancedWireType(searchType)),
          manager->allocator) == nullptr) {
    return false;
  }
  QelXmppAdvancedSearchQueryChoice choice;
  bool built = QelXmppAdvancedSearchQueryChoiceConstructGetfields(&choice, &request, manager->allocator) != nullptr;
  QelXmppAdvancedSearchGetFieldsTypeDestruct(&request);
  QelXmppIqPayload payload;
  if (built) {
    built = SearchAdvancedPayload(&payload, &choice, manager->allocator);
    QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
  }
  if (!built) return false;
  QelXmppSearchFieldsRequest record{*service, QEL_XMPPSEARCHKIND_Advanced, searchType, {}, userData};
  record.callback.advanced = callback;
  const bool sent = qel::xmpp::SearchSendAndRecord(
      manager, service, QEL_XMPPIQATTRSTYPE_get, &payload, qel::xmpp::SearchOnReply<qel::xmpp::SearchFieldsReply>,
      qel::xmpp::SearchFieldsReply, qel::xmpp::SearchInsertFieldsRequest, &record,
      "Sending get fields advanced request to service: %s failed");
  QelXmppIqPayloadDestruct(&payload);
  return sent;
}

QelBool QelXmppSearchManagementSendRequestAdvanced(QelXmppSearchManagement* manager, QelRoomSearchRequest* request,
                                                   QelUint searchType, QelUint offset, QelUint max) {
  if (!qel::xmpp::SearchChooseService(manager, &request->service, &request->hasService, request->requestId,
                                      searchType)) {
    return false;
  }
  QelXmppIqPayload payload;
  if (!SearchAdvancedSearchPayload(&payload, request, searchType, offset, max, manager->allocator)) return false;
  QelXmppSearchPendingRequest record;
  record.requestId = request->requestId;
  record.kind = QEL_XMPPSEARCHKIND_Advanced;
  record.request.room = *request;  // copied by the insert
  const bool sent = qel::xmpp::SearchSendAndRecord(manager, &request->service, QEL_XMPPIQATTRSTYPE_set, &payload,
                                                   qel::xmpp::SearchOnReply<qel::xmpp::SearchResultReply>,
                                                   qel::xmpp::SearchResultReply, qel::xmpp::SearchInsertPendingRequest,
                                                   &record, "Sending advanced search request to service: %s failed");
  QelXmppIqPayloadDestruct(&payload);
  return sent;
}

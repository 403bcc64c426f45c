// The room directory of a service that hosts rooms, in the standard search
// dialect: the search form the room service's listener offers, and a
// submitted form's search with its results as a result form. The listener
// names the room address "id"; on the wire it is "jid".
#include "Model/QelSearchResult.h"
#include "Model/QelSearchService.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppResultSetManagement.h"
#include "Xmpp/Bindings/QelXmppSearch.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppJid.h"

#include <cstring>

namespace {

constexpr QelUint kQelXmppRoomSearchDefaultMax = 100;

bool QelXmppRoomSearchAppend(QelString* text, const QelString* value) { return QelXsdAppendEscaped(value, text); }

// A field name as the wire writes it.
bool QelXmppRoomSearchAppendVar(QelString* text, const QelString* name) {
  return QelStringEqualCStr(name, "id") ? QelStringAppendCStr(text, "jid") != nullptr
                                        : QelXmppRoomSearchAppend(text, name);
}

// The reply's payload: the query written in `text` (a whole iq).
void QelXmppRoomSearchAnswer(QelXmppService* service, QelXmppIq* reply, const QelString* text) {
  QelXmppIq* carrier = QelXmppClientIqCreateFromXmlString(QelStringCStr(text), service->allocator);
  if (carrier == nullptr) return;
  QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
  QelXmppClientIqDelete(carrier);
}

bool QelXmppRoomSearchRequester(const QelXmppIq* request, QelString* requester) {
  const QelString* from = QelXmppIqGetFrom(request);
  return from != nullptr && QelStringAssign(requester, from) != nullptr && QelXmppJidMakeBare(requester);
}

bool QelXmppRoomSearchAppendFormField(QelString* text, const QelSearchField* field) {
  const char* type = field->type == QEL_SEARCHFIELDTYPE_Boolean   ? "boolean"
                     : field->options.begin != field->options.end ? "list-single"
                                                                  : "text-single";
  bool built = QelStringAppendCStr(text, "<field var='") != nullptr && QelXmppRoomSearchAppendVar(text, &field->name) &&
               QelStringAppendPrintf(text, "' type='%s' label='", type) != nullptr &&
               QelXmppRoomSearchAppend(text, &field->label) && QelStringAppendCStr(text, "'>") != nullptr;
  for (const QelString* o = field->options.begin; built && o != field->options.end; ++o) {
    built = QelStringAppendCStr(text, "<option><value>") != nullptr && QelXmppRoomSearchAppend(text, o) &&
            QelStringAppendCStr(text, "</value></option>") != nullptr;
  }
  return built && QelStringAppendCStr(text, "</field>") != nullptr;
}

// The (var, first value) pairs of a submitted form, FORM_TYPE and empty
// fields left out.
bool QelXmppRoomSearchValues(const QelXmppDataElement* form, QelVector_QelSearchFieldValue* values,
                             QelAllocator* allocator) {
  const QelVector_QelXmppDataField* fields = QelXmppDataElementGetField(form);
  for (const QelXmppDataField* f = fields != nullptr ? fields->begin : nullptr; fields != nullptr && f != fields->end;
       ++f) {
    const QelString* var = QelXmppDataFieldGetVar(f);
    const QelVector_QelString* list = QelXmppDataFieldGetValue(f);
    if (var == nullptr || QelStringEqualCStr(var, "FORM_TYPE") || list == nullptr || list->begin == list->end) {
      continue;
    }
    QelSearchFieldValue pair;
    if (QelSearchFieldValueConstruct(&pair, QelStringCStr(var), QelStringCStr(list->begin), allocator) == nullptr) {
      return false;
    }
    const bool kept = QelVector_QelSearchFieldValuePushBack(values, &pair);
    QelSearchFieldValueDestruct(&pair);
    if (!kept) return false;
  }
  return true;
}

bool QelXmppRoomSearchAppendReported(QelString* text, const QelSearchResult* result) {
  if (result->fieldDescriptions.begin == result->fieldDescriptions.end) return true;
  bool built = QelStringAppendCStr(text, "<reported>") != nullptr;
  for (const QelSharedPtr_QelSearchFieldDescription* d = result->fieldDescriptions.begin;
       built && d != result->fieldDescriptions.end; ++d) {
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* a = QelSearchFieldDescriptionGetAttributes(d);
    if (a == nullptr) continue;
    const QelBool* isBool = QelSearchFieldDescriptionAttributesGetIsBool(a);
    const QelString* name = QelSearchFieldDescriptionAttributesGetName(a);
    const QelString* desc = QelSearchFieldDescriptionAttributesGetDesc(a);
    built = QelStringAppendCStr(text, "<field var='") != nullptr &&
            (name == nullptr || QelXmppRoomSearchAppendVar(text, name)) &&
            QelStringAppendPrintf(text, "' type='%s' label='",
                                  isBool != nullptr && *isBool ? "boolean" : "text-single") != nullptr &&
            (desc == nullptr || QelXmppRoomSearchAppend(text, desc)) && QelStringAppendCStr(text, "'/>") != nullptr;
  }
  return built && QelStringAppendCStr(text, "</reported>") != nullptr;
}

// One item per record, with the fields that carry values (nested records
// have no place in a result form).
bool QelXmppRoomSearchAppendItems(QelString* text, const QelSearchResult* result) {
  bool built = true;
  for (const QelSharedPtr_QelSearchRecord* r = result->records.begin; built && r != result->records.end; ++r) {
    const QelSharedPtr_QelSearchRecordContent* content = QelSearchRecordGetContent(r);
    const QelVector_QelSharedPtr_QelSearchRecordField* fields =
        content != nullptr ? QelSearchRecordContentGetFields(content) : nullptr;
    built = QelStringAppendCStr(text, "<item>") != nullptr;
    for (const QelSharedPtr_QelSearchRecordField* f = fields != nullptr ? fields->begin : nullptr;
         built && fields != nullptr && f != fields->end; ++f) {
      const QelSharedPtr_QelSearchResultItems* items = QelSearchRecordFieldGetValue(f);
      const QelSharedPtr_QelSearchRecordFieldAttributes* attributes = QelSearchRecordFieldGetAttributes(f);
      const QelString* name = attributes != nullptr ? QelSearchRecordFieldAttributesGetName(attributes) : nullptr;
      const QelVector_QelString* simple =
          items != nullptr && QelSearchResultItemsGetKind(items) == QEL_SEARCHRESULTITEMS_Simple
              ? QelSearchResultItemsGetSimple(items)
              : nullptr;
      if (simple == nullptr || name == nullptr) continue;
      built = QelStringAppendCStr(text, "<field var='") != nullptr && QelXmppRoomSearchAppendVar(text, name) &&
              QelStringAppendCStr(text, "'>") != nullptr;
      for (const QelString* v = simple->begin; built && v != simple->end; ++v) {
        built = QelStringAppendCStr(text, "<value>") != nullptr && QelXmppRoomSearchAppend(text, v) &&
                QelStringAppendCStr(text, "</value>") != nullptr;
      }
      built = built && QelStringAppendCStr(text, "</field>") != nullptr;
    }
    built = built && QelStringAppendCStr(text, "</item>") != nullptr;
  }
  return built;
}

}  // namespace

void QelXmppServiceReplySearchError(QelXmppService* service, QelXmppIq* reply, QelInt code) {
  // (condition by its binding number, error type)
  static constexpr QelInt kConditions[][2] = {{20, 1}, {7, 1}, {23, 1}, {10, 0}, {9, 1}};
  const bool known = code >= 1 && code <= 5;
  QelXmppIqSetErrorCondition(reply, known ? kConditions[code - 1][0] : 3, known ? kConditions[code - 1][1] : 1,
                             service->allocator);
}

void QelXmppServiceProcessRoomSearchForm(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  QelString requester;
  QelStringConstructDefault(&requester, service->allocator);
  QelVector_QelSearchField fields;
  QelVector_QelSearchFieldConstructDefault(&fields, service->allocator);
  if (QelXmppRoomSearchRequester(request, &requester)) {
    QelXmppRoomServiceGetBasicSearchFields(&service->roomService, &requester, &fields);
  }
  if (fields.begin != fields.end) {
    QelString text;
    QelStringConstructDefault(&text, service->allocator);
    bool built = QelStringAppendCStr(&text,
                                     "<iq xmlns='jabber:client' type='result'><query xmlns='jabber:iq:search'>"
                                     "<instructions>Use the enclosed form to search for rooms.</instructions>"
                                     "<x xmlns='jabber:x:data' type='form'><title>Room Search</title>"
                                     "<instructions>Fill in one or more fields to search for any matching rooms."
                                     "</instructions><field var='FORM_TYPE' type='hidden'>"
                                     "<value>jabber:iq:search</value></field>") != nullptr;
    for (const QelSearchField* f = fields.begin; built && f != fields.end; ++f) {
      built = QelXmppRoomSearchAppendFormField(&text, f);
    }
    if (built && QelStringAppendCStr(&text, "</x></query></iq>") != nullptr) {
      QelXmppRoomSearchAnswer(service, reply, &text);
    }
    QelStringDestruct(&text);
  }
  QelVector_QelSearchFieldDestruct(&fields);
  QelStringDestruct(&requester);
}

void QelXmppServiceProcessRoomSearch(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppSearchQuery* query = QelXmppIqPayloadGetSearchQuery(QelXmppIqGetPayload(request));
  const QelXmppSearchQueryChoice* choice = query != nullptr ? QelXmppSearchQueryGetChoice(query) : nullptr;
  const QelXmppSearchQueryFields* fields = choice != nullptr ? QelXmppSearchQueryChoiceGetFields(choice) : nullptr;
  const QelXmppDataElement* form = fields != nullptr ? QelXmppSearchQueryFieldsGetX(fields) : nullptr;
  if (form == nullptr) {
    QelXmppIqSetErrorCondition(reply, 1, 1, service->allocator);  // bad-request, cancel
    return;
  }
  const QelXmppSearchQueryResultSet* paging = QelXmppSearchQueryGetResultSet(query);
  const QelXmppResultSetManagementSet* set = paging != nullptr ? QelXmppSearchQueryResultSetGetSet(paging) : nullptr;
  const QelInt* index = set != nullptr ? QelXmppResultSetManagementSetGetIndex(set) : nullptr;
  const QelInt* max = set != nullptr ? QelXmppResultSetManagementSetGetMax(set) : nullptr;
  // A negative page bound reads as its default.
  const QelUint start = index != nullptr && *index > 0 ? static_cast<QelUint>(*index) : 0;
  const QelUint count = max != nullptr && *max >= 0 ? static_cast<QelUint>(*max) : kQelXmppRoomSearchDefaultMax;
  QelString requester;
  QelStringConstructDefault(&requester, service->allocator);
  QelVector_QelSearchFieldValue values;
  QelVector_QelSearchFieldValueConstructDefault(&values, service->allocator);
  QelSearchResult result;
  QelSearchResultConstruct(&result, service->allocator);
  if (QelXmppRoomSearchRequester(request, &requester) && QelXmppRoomSearchValues(form, &values, service->allocator)) {
    const QelInt code =
        QelXmppRoomServiceBasicSearch(&service->roomService, &requester, &values, start, count, &result);
    if (code != 0) {
      QelXmppServiceReplySearchError(service, reply, code);
    } else {
      QelString text;
      QelStringConstructDefault(&text, service->allocator);
      const bool built = QelStringAppendCStr(&text,
                                             "<iq xmlns='jabber:client' type='result'><query xmlns='jabber:iq:search'>"
                                             "<x xmlns='jabber:x:data' type='result'>") != nullptr &&
                         QelXmppRoomSearchAppendReported(&text, &result) &&
                         QelXmppRoomSearchAppendItems(&text, &result) &&
                         QelStringAppendPrintf(&text,
                                               "</x><set xmlns='http://jabber.org/protocol/rsm'><count>%d</count></set>"
                                               "</query></iq>",
                                               static_cast<int>(result.count)) != nullptr;
      if (built) QelXmppRoomSearchAnswer(service, reply, &text);
      QelStringDestruct(&text);
    }
  }
  QelSearchResultDestruct(&result);
  QelVector_QelSearchFieldValueDestruct(&values);
  QelStringDestruct(&requester);
}

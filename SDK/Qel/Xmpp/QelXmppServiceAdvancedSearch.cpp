// The room directory of a service that hosts rooms, in the product's
// advanced dialect: the fields a search may test, return and sort by, and
// a search with its records. Descriptions and records go to the wire
// through the search model's conversion.
#include "Model/QelSearchResult.h"
#include "Model/QelSearchService.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearch.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppSearchConversion.h"

namespace {

constexpr QelUint kQelXmppAdvancedSearchDefaultMax = 100;

const char* QelXmppAdvancedSearchTypeName(QelSearchFieldType type) {
  static constexpr const char* kNames[] = {"string", "text", "number", "boolean", "datetime", "set"};
  return type >= 0 && type < static_cast<QelInt>(std::size(kNames)) ? kNames[type] : "string";
}

bool QelXmppAdvancedSearchAppendName(QelString* text, const QelString* name) {
  return QelStringEqualCStr(name, "id") ? QelStringAppendCStr(text, "jid") != nullptr : QelXsdAppendEscaped(name, text);
}

bool QelXmppAdvancedSearchAppendDescriptions(QelString* text, const char* element,
                                             const QelVector_QelSharedPtr_QelSearchFieldDescription* list,
                                             QelAllocator* allocator) {
  if (list->begin == list->end) return true;
  bool built = QelStringAppendPrintf(text, "<%s>", element) != nullptr;
  for (const QelSharedPtr_QelSearchFieldDescription* d = list->begin; built && d != list->end; ++d) {
    QelXmppAdvancedSearchFieldDescriptionType wire;
    if (!QelXmppSearchFieldDescriptionToWire(&wire, d, allocator)) return false;
    built = QelXmppAdvancedSearchFieldDescriptionTypeSerialize(&wire, "fielddescription", nullptr,
                                                               QEL_XMPP_NAMESPACE_ADVANCED_SEARCH, 0, text);
    QelXmppAdvancedSearchFieldDescriptionTypeDestruct(&wire);
  }
  return built && QelStringAppendPrintf(text, "</%s>", element) != nullptr;
}

bool QelXmppAdvancedSearchAppendQueryField(QelString* text, const QelSearchField* field) {
  bool built = QelStringAppendCStr(text, "<queryfield name='") != nullptr &&
               QelXmppAdvancedSearchAppendName(text, &field->name) &&
               QelStringAppendCStr(text, "' desc='") != nullptr && QelXsdAppendEscaped(&field->label, text) &&
               QelStringAppendPrintf(text, "' type='%s'>", QelXmppAdvancedSearchTypeName(field->type)) != nullptr;
  for (const QelString* o = field->options.begin; built && o != field->options.end; ++o) {
    built = QelStringAppendCStr(text, "<options>") != nullptr && QelXsdAppendEscaped(o, text) &&
            QelStringAppendCStr(text, "</options>") != nullptr;
  }
  return built && QelStringAppendCStr(text, "</queryfield>") != nullptr;
}

void QelXmppAdvancedSearchAnswer(QelXmppService* service, QelXmppIq* reply, const QelString* text) {
  QelXmppIq* carrier = QelXmppClientIqCreateFromXmlString(QelStringCStr(text), service->allocator);
  if (carrier == nullptr) return;
  QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
  QelXmppClientIqDelete(carrier);
}

// The bare "from" and "to" of a request; false without "from".
bool QelXmppAdvancedSearchAddresses(const QelXmppIq* request, QelString* requester, QelString* to) {
  const QelString* from = QelXmppIqGetFrom(request);
  const QelString* target = QelXmppIqGetTo(request);
  if (from == nullptr || QelStringAssign(requester, from) == nullptr || !QelXmppJidMakeBare(requester)) return false;
  return target == nullptr || (QelStringAssign(to, target) != nullptr && QelXmppJidMakeBare(to));
}

const QelXmppAdvancedSearchQueryChoice* QelXmppAdvancedSearchChoice(const QelXmppIq* request) {
  const QelXmppAdvancedSearchQuery* query = QelXmppIqPayloadGetAdvancedSearchQuery(QelXmppIqGetPayload(request));
  return query != nullptr ? QelXmppAdvancedSearchQueryGetChoice(query) : nullptr;
}

}  // namespace

void QelXmppServiceProcessAdvancedSearchFields(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppAdvancedSearchQueryChoice* choice = QelXmppAdvancedSearchChoice(request);
  const QelXmppAdvancedSearchGetFieldsType* getfields =
      choice != nullptr ? QelXmppAdvancedSearchQueryChoiceGetGetfields(choice) : nullptr;
  if (getfields == nullptr) {
    QelXmppIqSetErrorCondition(reply, 1, 1, service->allocator);  // bad-request, cancel
    return;
  }
  const QelXmppAdvancedSearchGetFieldsTypeAttrsSearchtype* type =
      QelXmppAdvancedSearchGetFieldsTypeGetSearchtype(getfields);
  QelString requester;
  QelString to;
  QelStringConstructDefault(&requester, service->allocator);
  QelStringConstructDefault(&to, service->allocator);
  QelSearchFieldsResult fields;
  QelSearchFieldsResultConstruct(&fields, service->allocator);
  if (QelXmppAdvancedSearchAddresses(request, &requester, &to)) {
    const QelInt code =
        type != nullptr && *type == QEL_XMPPADVANCEDSEARCHGETFIELDSTYPEATTRSSEARCHTYPE_message
            ? QelXmppRoomServiceGetAdvancedSearchFieldsOfType(&service->roomService, &to, &requester, &fields)
            : QelXmppRoomServiceGetAdvancedSearchFields(&service->roomService, &requester, &fields);
    if (code != 0) {
      QelXmppServiceReplySearchError(service, reply, code);
    } else if (fields.searchFields.begin != fields.searchFields.end) {
      QelString text;
      QelStringConstructDefault(&text, service->allocator);
      bool built = QelStringAppendPrintf(&text,
                                         "<iq xmlns='jabber:client' type='result'><query xmlns='%s'><form>"
                                         "<searchfields>",
                                         QEL_XMPP_NAMESPACE_ADVANCED_SEARCH) != nullptr;
      for (const QelSearchField* f = fields.searchFields.begin; built && f != fields.searchFields.end; ++f) {
        built = QelXmppAdvancedSearchAppendQueryField(&text, f);
      }
      built =
          built && QelStringAppendCStr(&text, "</searchfields>") != nullptr &&
          QelXmppAdvancedSearchAppendDescriptions(&text, "returnfields", &fields.returnFields, service->allocator) &&
          QelXmppAdvancedSearchAppendDescriptions(&text, "orderbyfields", &fields.orderByFields, service->allocator) &&
          QelStringAppendCStr(&text, "</form></query></iq>") != nullptr;
      if (built) QelXmppAdvancedSearchAnswer(service, reply, &text);
      QelStringDestruct(&text);
    }
  }
  QelSearchFieldsResultDestruct(&fields);
  QelStringDestruct(&to);
  QelStringDestruct(&requester);
}

void QelXmppServiceProcessAdvancedSearch(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppAdvancedSearchQueryChoice* choice = QelXmppAdvancedSearchChoice(request);
  const QelXmppAdvancedSearchSearchType* search =
      choice != nullptr ? QelXmppAdvancedSearchQueryChoiceGetSearch(choice) : nullptr;
  const QelXmppAdvancedSearchFindType* find =
      search != nullptr ? QelXmppAdvancedSearchSearchTypeGetFind(search) : nullptr;
  const QelXmppAdvancedSearchReturnType* wanted =
      search != nullptr ? QelXmppAdvancedSearchSearchTypeGetReturn(search) : nullptr;
  if (find == nullptr || QelXmppAdvancedSearchFindTypeGetContent(find) == nullptr || wanted == nullptr) {
    QelXmppIqSetErrorCondition(reply, 1, 1, service->allocator);  // bad-request, cancel
    return;
  }
  const QelXmppAdvancedSearchSearchTypeAttrsSearchtype* type = QelXmppAdvancedSearchSearchTypeGetSearchtype(search);
  const QelUint* offset = QelXmppAdvancedSearchReturnTypeGetOffset(wanted);
  const QelUint* max = QelXmppAdvancedSearchReturnTypeGetMax(wanted);
  QelVector_QelXmppAdvancedSearchReturnFieldType noFields;
  QelVector_QelXmppAdvancedSearchOrderbyType noOrder;
  QelVector_QelXmppAdvancedSearchReturnFieldTypeConstructDefault(&noFields, service->allocator);
  QelVector_QelXmppAdvancedSearchOrderbyTypeConstructDefault(&noOrder, service->allocator);
  const QelVector_QelXmppAdvancedSearchReturnFieldType* fields = QelXmppAdvancedSearchReturnTypeGetReturnfield(wanted);
  const QelVector_QelXmppAdvancedSearchOrderbyType* order = QelXmppAdvancedSearchReturnTypeGetOrderby(wanted);
  QelString requester;
  QelString to;
  QelStringConstructDefault(&requester, service->allocator);
  QelStringConstructDefault(&to, service->allocator);
  QelSearchResult result;
  QelSearchResultConstruct(&result, service->allocator);
  if (QelXmppAdvancedSearchAddresses(request, &requester, &to)) {
    const QelUint start = offset != nullptr ? *offset : 0;
    const QelUint count = max != nullptr ? *max : kQelXmppAdvancedSearchDefaultMax;
    const QelInt code = type != nullptr && *type == QEL_XMPPADVANCEDSEARCHSEARCHTYPEATTRSSEARCHTYPE_message
                            ? QelXmppRoomServiceAdvancedSearchOfType(
                                  &service->roomService, &to, &requester, find, fields != nullptr ? fields : &noFields,
                                  order != nullptr ? order : &noOrder, start, count, &result)
                            : QelXmppRoomServiceAdvancedSearch(
                                  &service->roomService, &requester, find, fields != nullptr ? fields : &noFields,
                                  order != nullptr ? order : &noOrder, start, count, &result);
    if (code != 0) {
      QelXmppServiceReplySearchError(service, reply, code);
    } else {
      QelString text;
      QelStringConstructDefault(&text, service->allocator);
      bool built =
          QelStringAppendPrintf(&text,
                                "<iq xmlns='jabber:client' type='result'><query xmlns='%s'>"
                                "<result count='%u'>",
                                QEL_XMPP_NAMESPACE_ADVANCED_SEARCH,
                                static_cast<unsigned>(result.count > 0 ? result.count : 0)) != nullptr &&
          QelXmppAdvancedSearchAppendDescriptions(&text, "reported", &result.fieldDescriptions, service->allocator);
      for (const QelSharedPtr_QelSearchRecord* r = result.records.begin; built && r != result.records.end; ++r) {
        QelXmppAdvancedSearchRecordType wire;
        if (!QelXmppSearchRecordToWire(&wire, r, service->allocator)) {
          built = false;
          break;
        }
        built = QelXmppAdvancedSearchRecordTypeSerialize(&wire, "record", nullptr, QEL_XMPP_NAMESPACE_ADVANCED_SEARCH,
                                                         0, &text);
        QelXmppAdvancedSearchRecordTypeDestruct(&wire);
      }
      built = built && QelStringAppendCStr(&text, "</result></query></iq>") != nullptr;
      if (built) QelXmppAdvancedSearchAnswer(service, reply, &text);
      QelStringDestruct(&text);
    }
  }
  QelSearchResultDestruct(&result);
  QelStringDestruct(&to);
  QelStringDestruct(&requester);
  QelVector_QelXmppAdvancedSearchOrderbyTypeDestruct(&noOrder);
  QelVector_QelXmppAdvancedSearchReturnFieldTypeDestruct(&noFields);
}

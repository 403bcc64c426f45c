// Search replies of both dialects read into the search model: the first
// byte picks the dialect (even: jabber:iq:search, odd: advanced), the rest
// is what the iq result holds. The same reply is also read as a get-fields
// answer. Oracle: a read result has status NoRecords exactly when its count
// is 0; every advanced record and field description read converts back to
// the wire, and that wire form converted to the model and back again is
// written the same (the conversion is a fixed point).
#include "Os/QelOs.h"
#include "QelFuzzHeap.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppSearchManagementPrivate.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppSearchConversion.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

void SearchResultFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

std::string SearchResultFuzzWritten(const std::function<bool(QelString*)>& write) {
  QelString text;
  QelStringConstructDefault(&text, QelFuzzHeap());
  SearchResultFuzzCheck(write(&text));
  std::string written(QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return written;
}

// Model -> wire -> model -> wire writes what the first wire form wrote.
template <typename Model, typename Wire>
void SearchResultFuzzFixedPoint(const Model* model, bool (*toWire)(Wire*, const Model*, QelAllocator*),
                                bool (*fromWire)(Model*, const Wire*, QelAllocator*), void (*destroyWire)(Wire*),
                                void (*destroyModel)(Model*),
                                QelBool (*serialize)(const Wire*, const char*, const char*, const char*, QelUint,
                                                     QelString*),
                                const char* element) {
  Wire first;
  SearchResultFuzzCheck(toWire(&first, model, QelFuzzHeap()));
  Model again;
  SearchResultFuzzCheck(fromWire(&again, &first, QelFuzzHeap()));
  Wire second;
  SearchResultFuzzCheck(toWire(&second, &again, QelFuzzHeap()));
  const char* ns = "http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd";
  SearchResultFuzzCheck(
      SearchResultFuzzWritten([&](QelString* o) { return serialize(&first, element, nullptr, ns, 0, o); }) ==
      SearchResultFuzzWritten([&](QelString* o) { return serialize(&second, element, nullptr, ns, 0, o); }));
  destroyWire(&second);
  destroyModel(&again);
  destroyWire(&first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppInitialize();
  SearchResultFuzzCheck(started);
  if (size == 0) return 0;
  const bool advanced = (data[0] & 1) != 0;
  const std::string text = "<iq xmlns='jabber:client' type='result' id='1'>" +
                           std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "</iq>";
  QelXmppIq* reply = QelXmppClientIqCreateFromXml(text.data(), text.size(), QelFuzzHeap());
  if (reply == nullptr) return 0;
  QelXmppSearchManagement manager;
  SearchResultFuzzCheck(QelXmppSearchManagementConstruct(&manager, nullptr, nullptr, QelFuzzHeap()) != nullptr);

  QelSearchResult result;
  SearchResultFuzzCheck(QelSearchResultConstruct(&result, QelFuzzHeap()) != nullptr);
  result.status = advanced ? qel::xmpp::SearchReadAdvancedResult(&manager, reply, 1, &result)
                           : qel::xmpp::SearchReadBasicResult(&manager, reply, 1, &result);
  SearchResultFuzzCheck(result.status >= QEL_SEARCHRESULTSTATUS_Success &&
                        result.status <= QEL_SEARCHRESULTSTATUS_ServiceError);
  if (result.status <= QEL_SEARCHRESULTSTATUS_SuccessNoTotal) {
    SearchResultFuzzCheck(result.count >= 0);
    SearchResultFuzzCheck((result.status == QEL_SEARCHRESULTSTATUS_SuccessNoTotal) == (result.count == 0));
  }
  if (advanced) {
    for (const QelSharedPtr_QelSearchRecord* it = result.records.begin; it != result.records.end; ++it) {
      SearchResultFuzzFixedPoint<QelSharedPtr_QelSearchRecord, QelXmppAdvancedSearchRecordType>(
          it, QelXmppSearchRecordToWire, QelXmppSearchRecordFromWire, QelXmppAdvancedSearchRecordTypeDestruct,
          QelSharedPtr_QelSearchRecordDestruct, QelXmppAdvancedSearchRecordTypeSerialize, "record");
    }
    for (const QelSharedPtr_QelSearchFieldDescription* it = result.fieldDescriptions.begin;
         it != result.fieldDescriptions.end; ++it) {
      SearchResultFuzzFixedPoint<QelSharedPtr_QelSearchFieldDescription, QelXmppAdvancedSearchFieldDescriptionType>(
          it, QelXmppSearchFieldDescriptionToWire, QelXmppSearchFieldDescriptionFromWire,
          QelXmppAdvancedSearchFieldDescriptionTypeDestruct, QelSharedPtr_QelSearchFieldDescriptionDestruct,
          QelXmppAdvancedSearchFieldDescriptionTypeSerialize, "fielddescription");
    }
  }
  QelSearchResultDestruct(&result);

  qel::xmpp::SearchFieldsOutcome outcome;
  outcome.form = false;
  QelVector_QelSearchFieldConstructDefault(&outcome.fields, QelFuzzHeap());
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&outcome.returnFields, QelFuzzHeap());
  QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(&outcome.orderByFields, QelFuzzHeap());
  SearchResultFuzzCheck(qel::xmpp::SearchFieldTableConstruct(&outcome.table, QelFuzzHeap()) != nullptr);
  QelString service;
  QelStringConstructCStr(&service, "search.example.org", QelFuzzHeap());
  const QelInt status = advanced ? qel::xmpp::SearchReadAdvancedFields(&manager, reply, &service, &outcome)
                                 : qel::xmpp::SearchReadBasicFields(&manager, reply, &service, &outcome);
  SearchResultFuzzCheck(status >= QEL_SEARCHRESULTSTATUS_Success && status <= QEL_SEARCHRESULTSTATUS_ServiceError);
  // Every offered name is in the service's table.
  for (const QelSearchField* it = outcome.fields.begin; it != outcome.fields.end; ++it) {
    SearchResultFuzzCheck(QelUnordered_QelString__QelBoolCount(&outcome.table, &it->name) == 1);
  }
  QelStringDestruct(&service);
  QelUnordered_QelString__QelBoolDestruct(&outcome.table);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome.orderByFields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&outcome.returnFields);
  QelVector_QelSearchFieldDestruct(&outcome.fields);
  QelXmppSearchManagementDestruct(&manager);
  QelXmppClientIqDelete(reply);
  return 0;
}

// What the search manager's two dialects share with its core: sending a
// request and recording it under its transaction number, the check every
// reply goes through, the choice of a request's service and the log texts.
#pragma once

#include "Signaling/QelTransaction.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppSearchManagement.h"

namespace qel::xmpp {

// Handles the reply (null: none came) to transaction `number`.
typedef void (*SearchReplyProcessor)(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply);
// Records the pending request under `number`, under the manager's lock;
// false when the key is taken or memory runs out.
typedef bool (*SearchRecordInserter)(QelXmppSearchManagement* manager, QelUint number, const void* record);

// The transaction callback of every request: the processor with the reply.
template <SearchReplyProcessor Process>
void SearchOnReply(QelTransaction* transaction, void* response, void* data) {
  const QelXmppIq* reply = response != nullptr ? &static_cast<QelXmppIqResponseMessage*>(response)->iq : nullptr;
  Process(static_cast<QelXmppSearchManagement*>(data), QelTransactionGetNumber(transaction), reply);
}

// Sends an iq of `type` to `to` holding `payload`, then records `record`.
// A reply that overtook the recording is processed here, on this thread.
// `failure` is the log text (with the service) when the connection refuses.
bool SearchSendAndRecord(QelXmppSearchManagement* manager, const QelString* to, QelXmppIqAttrsType type,
                         const QelXmppIqPayload* payload, QelTransactionResponseCallback callback,
                         SearchReplyProcessor process, SearchRecordInserter insert, const void* record,
                         const char* failure);

// The log texts of a failed reply: with the code, with the reason, neither.
struct SearchFailureTexts {
  const char* code;
  const char* reason;
  const char* unknown;
};
extern const SearchFailureTexts kSearchFieldsFailure;
extern const SearchFailureTexts kSearchAdvancedFieldsFailure;
extern const SearchFailureTexts kSearchRequestFailure;
extern const SearchFailureTexts kSearchAdvancedRequestFailure;

// The check every reply goes through. Answers -1 with the payload when the
// reply holds one and no error; otherwise the status to report, after the
// error's log records. The texts name `service` when given, else `id`.
QelInt SearchCheckReply(const QelXmppIq* reply, const SearchFailureTexts& texts, const QelString* service, QelUint id,
                        const QelXmppIqPayload** payload);

// Fills an unnamed service from the owner's first one of `type` (or the
// server's domain) and answers whether the request has a service.
bool SearchChooseService(QelXmppSearchManagement* manager, QelString* service, QelBool* hasService, QelInt requestId,
                         QelUint type);

QelXmppSearchService* SearchFindService(QelXmppSearchManagement* manager, const QelString* service);

// What a get-fields answer gives: the search fields, the field table of
// the service (name -> offered as form field), and for the advanced dialect
// the return and order-by descriptions.
struct SearchFieldsOutcome {
  QelVector_QelSearchField fields;
  QelVector_QelSharedPtr_QelSearchFieldDescription returnFields;
  QelVector_QelSharedPtr_QelSearchFieldDescription orderByFields;
  QelUnordered_QelString__QelBool table;
  QelBool form;
};

// The dialects' readers, under the manager's lock: each fills the outcome
// and answers the status.
QelInt SearchReadBasicFields(QelXmppSearchManagement* manager, const QelXmppIq* reply, const QelString* service,
                             SearchFieldsOutcome* outcome);
QelInt SearchReadAdvancedFields(QelXmppSearchManagement* manager, const QelXmppIq* reply, const QelString* service,
                                SearchFieldsOutcome* outcome);
QelInt SearchReadBasicResult(QelXmppSearchManagement* manager, const QelXmppIq* reply, QelInt requestId,
                             QelSearchResult* result);
QelInt SearchReadAdvancedResult(QelXmppSearchManagement* manager, const QelXmppIq* reply, QelInt requestId,
                                QelSearchResult* result);

// The two reply processors (get-fields of both dialects, searches of both)
// and the inserters of their pending records.
void SearchFieldsReply(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply);
void SearchResultReply(QelXmppSearchManagement* manager, QelUint number, const QelXmppIq* reply);
bool SearchInsertFieldsRequest(QelXmppSearchManagement* manager, QelUint number, const void* record);
bool SearchInsertPendingRequest(QelXmppSearchManagement* manager, QelUint number, const void* record);

// The identity hash of the tables keyed by transaction number.
QelUint SearchNumberHash(const QelUint* key);
QelUnordered_QelString__QelBool* SearchFieldTableConstruct(QelUnordered_QelString__QelBool* table,
                                                           QelAllocator* allocator);
// Adds (name, value); with `upgrade` an existing false entry becomes true.
bool SearchFieldTableSet(QelUnordered_QelString__QelBool* table, const QelString* name, QelBool value, bool upgrade);

}  // namespace qel::xmpp

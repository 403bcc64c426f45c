// The room's requests for its configuration: read from the room's owner
// form, changed through a submitted one. Each request carries its caller's
// completion in a record of its own that the answer's handler receives, so
// an answer handled at once still finds it.
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelLog.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppRoomConfigForm.h"

#include <cstring>

namespace {

struct RequestRecord {
  QelXmppMembership* membership;  // one reference
  QelRoomPropertiesCompletion propertiesCompletion;
  QelRoomCodeCompletion codeCompletion;
  void* context;
  QelRoomProperties sent;  // what a change asked for
};

const char* RequestConditionOf(const QelXmppIq* iq) {
  const QelXmppStanzaError* error = QelXmppIqGetError(iq);
  const QelXmppStanzaErrorCondition* condition =
      error != nullptr ? QelXmppStanzaErrorGetDefinedCondition(error) : nullptr;
  const char* name = condition != nullptr ? QelXmppStanzaErrorConditionGetChoiceName(condition) : nullptr;
  return name != nullptr ? name : "";
}

bool RequestIsError(const QelXmppIq* iq) {
  const QelXmppIqAttrsType* type = QelXmppIqGetType(iq);
  return type != nullptr && *type == QEL_XMPPIQATTRSTYPE_error;
}

void RequestEnd(RequestRecord* record) {
  QelRoomPropertiesDestruct(&record->sent);
  QelXmppMembershipRelease(record->membership);
  delete record;
}

RequestRecord* RequestBegin(QelXmppMembership* m, const QelRoomProperties* sent) {
  RequestRecord* record = new (std::nothrow) RequestRecord{m, nullptr, nullptr, nullptr, {}};
  if (record == nullptr) return nullptr;
  if ((sent != nullptr ? QelRoomPropertiesConstructCopy(&record->sent, sent)
                       : QelRoomPropertiesConstruct(&record->sent, m->allocator)) == nullptr) {
    delete record;
    return nullptr;
  }
  QelXmppMembershipAddReference(m);
  return record;
}

bool RequestSend(QelXmppMembership* m, RequestRecord* record, const char* type, const std::string& body,
                 QelTransactionResponseCallback handler) {
  const std::string xml = "<iq xmlns='jabber:client' type='" + std::string(type) + "' id='1' to='" +
                          QelXmppMembershipEscape(QelXmppMembershipRoomAddress(m)) +
                          "'><query xmlns='http://jabber.org/protocol/muc#owner'>" + body + "</query></iq>";
  if (QelXmppMembershipSendIqData(m, xml, handler, record)) return true;
  RequestEnd(record);
  return false;
}

void RequestOnGetProperties(QelTransaction*, void* response, void* data) {
  RequestRecord* record = static_cast<RequestRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  QelInt code = QelXmppMembershipReadCode(iq);
  if (code == 0) {
    code = 4;
    const QelXmppIqPayload* payload = QelXmppIqGetPayload(iq);
    const QelXmppMucOwnerQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucOwnerQuery(payload) : nullptr;
    const QelXmppMucOwnerQueryChoice* choice = query != nullptr ? QelXmppMucOwnerQueryGetChoice(query) : nullptr;
    const QelXmppDataElement* form = choice != nullptr ? QelXmppMucOwnerQueryChoiceGetX(choice) : nullptr;
    const QelVector_QelXmppDataField* fields = form != nullptr ? QelXmppDataElementGetField(form) : nullptr;
    if (fields != nullptr && QelVector_QelXmppDataFieldSize(fields) > 0) {
      QelXmppRoomConfigFormToRoomProperties(&record->sent, fields, m->allocator);
      // The room's own form tells which fields a later change may carry.
      QelMutexLock(&m->lock);
      QelXmppRoomConfigFormGetFieldSet(fields, &m->configFields);
      QelMutexUnlock(&m->lock);
      code = 0;
    }
  }
  if (code != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Get properties failed for room: %s, reason: %s",
            QelXmppMembershipRoomAddress(m).c_str(), QelXmppMembershipReadText(code));
  }
  if (record->propertiesCompletion != nullptr) {
    QelXmppMembershipReportGuarded(m, [&] { record->propertiesCompletion(record->context, &record->sent, code); });
  }
  RequestEnd(record);
}

void RequestOnSetProperties(QelTransaction*, void* response, void* data) {
  RequestRecord* record = static_cast<RequestRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelInt code = QelXmppMembershipChangeCode(QelXmppMembershipAnswer(response));
  QelXmppMembershipCompleteChange(m, "Set properties", code, false, record->codeCompletion, record->context);
  if (code == 0) {
    QelMutexLock(&m->lock);
    QelRoomPropertiesApplyChanges(&m->properties, &record->sent);
    QelMutexUnlock(&m->lock);
  }
  RequestEnd(record);
}

}  // namespace

std::string QelXmppMembershipRoomAddress(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  const std::string room = m->roomAddress;
  QelMutexUnlock(&m->lock);
  return room;
}

QelInt QelXmppMembershipReadCode(const QelXmppIq* answer) {
  if (answer == nullptr) return 1;
  if (RequestIsError(answer)) {
    const char* condition = RequestConditionOf(answer);
    return strcmp(condition, "forbidden") == 0 || strcmp(condition, "not-authorized") == 0 ? 2 : 4;
  }
  return QelXmppMembershipIsResult(answer) ? 0 : 4;
}

QelInt QelXmppMembershipChangeCode(const QelXmppIq* answer) {
  if (answer == nullptr) return 1;
  if (!RequestIsError(answer)) return QelXmppMembershipIsResult(answer) ? 0 : 7;
  const char* condition = RequestConditionOf(answer);
  if (strcmp(condition, "conflict") == 0) return 2;
  if (strcmp(condition, "forbidden") == 0 || strcmp(condition, "not-authorized") == 0) return 3;
  if (strcmp(condition, "not-acceptable") == 0) return 4;
  if (strcmp(condition, "not-allowed") == 0) return 5;
  return 7;
}

const QelXmppIqPayload* QelXmppMembershipResultPayload(const QelXmppIq* answer) {
  return QelXmppMembershipReadCode(answer) == 0 ? QelXmppIqGetPayload(answer) : nullptr;
}

void QelXmppMembershipCompleteChange(QelXmppMembership* m, const char* request, QelInt code, bool logTimeout,
                                     QelRoomCodeCompletion completion, void* context) {
  if (code > 1 || (code == 1 && logTimeout)) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "%s failed for room: %s, reason: %s", request,
            QelXmppMembershipRoomAddress(m).c_str(), QelXmppMembershipChangeText(code));
  }
  if (completion != nullptr) QelXmppMembershipReportGuarded(m, [&] { completion(context, code); });
}

const char* QelXmppMembershipReadText(QelInt code) {
  static constexpr const char* kTexts[] = {"OK", "No Response from server", "Unauthorized", "Miscellaneous Local Error",
                                           "Miscellaneous Remote Error"};
  return code >= 0 && code < QelInt(sizeof kTexts / sizeof *kTexts) ? kTexts[code] : "Unknown";
}

const char* QelXmppMembershipChangeText(QelInt code) {
  static constexpr const char* kTexts[] = {"OK",
                                           "No Response from server",
                                           "Conflict",
                                           "Unauthorized",
                                           "Not Acceptable",
                                           "Not Allowed",
                                           "Miscellaneous Local Error",
                                           "Miscellaneous Remote Error"};
  return code >= 0 && code < QelInt(sizeof kTexts / sizeof *kTexts) ? kTexts[code] : "Unknown";
}

QelBool QelXmppMembershipGetRoomProperties(QelRoomSignalingInterface* signaling, QelRoomPropertiesCompletion completion,
                                           void* context) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  RequestRecord* record = RequestBegin(m, nullptr);
  if (record == nullptr) return false;
  record->propertiesCompletion = completion;
  record->context = context;
  return RequestSend(m, record, "get", "", &RequestOnGetProperties);
}

QelBool QelXmppMembershipSetRoomProperties(QelRoomSignalingInterface* signaling, const QelRoomProperties* properties,
                                           QelRoomCodeCompletion completion, void* context) {
  if (properties == nullptr) return false;
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  RequestRecord* record = RequestBegin(m, properties);
  if (record == nullptr) return false;
  record->codeCompletion = completion;
  record->context = context;
  QelMutexLock(&m->lock);
  const std::string submission = QelXmppMembershipSubmission(m, properties);
  QelMutexUnlock(&m->lock);
  return RequestSend(m, record, "set", submission, &RequestOnSetProperties);
}

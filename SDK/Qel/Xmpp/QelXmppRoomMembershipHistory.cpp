// The room's message history and its participants' message cursors, asked
// of room services that announce them. History items become chat messages
// credited as live ones are: to the real sender a room names, to a present
// occupant, or else to the room or the service.
#include "Client/Model/QelChatMessage.h"
#include "Os/QelLog.h"
#include "Session/QelRoomHistory.h"
#include "Xmpp/Bindings/QelXmppMessageCursor.h"
#include "Xmpp/Bindings/QelXmppMucHistory.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppDateTime.h"

namespace {

constexpr const char* kHistoryNamespace = "http://www.zoket.com/ns/QelXmppMucHistory.xsd";
constexpr const char* kHistoryCursorNamespace = "http://www.zoket.com/ns/QelXmppMessageCursor.xsd";

struct HistoryRecord {
  QelXmppMembership* membership;  // one reference
  QelRoomHistoryCompletion historyCompletion;
  QelRoomCursorCompletion cursorCompletion;
  void* context;
};

HistoryRecord* HistoryBegin(QelXmppMembership* m, void* context) {
  void* block = QelAllocatorAllocate(m->allocator, sizeof(HistoryRecord));
  if (block == nullptr) return nullptr;
  QelXmppMembershipAddReference(m);
  return new (block) HistoryRecord{m, nullptr, nullptr, context};
}

void HistoryEnd(HistoryRecord* record) {
  QelXmppMembership* m = record->membership;
  QelAllocatorDeallocate(m->allocator, record, sizeof(HistoryRecord));
  QelXmppMembershipRelease(m);
}

bool HistorySend(QelXmppMembership* m, HistoryRecord* record, const char* space, const std::string& body,
                 QelTransactionResponseCallback handler) {
  const std::string xml = "<iq xmlns='jabber:client' type='set' id='1' to='" +
                          QelXmppMembershipEscape(QelXmppMembershipRoomAddress(m)) + "'><query xmlns='" + space + "'>" +
                          body + "</query></iq>";
  if (QelXmppMembershipSendIqData(m, xml, handler, record)) return true;
  HistoryEnd(record);
  return false;
}

// One item as a chat message; false when it lacks what every message needs.
bool HistoryMessage(QelXmppMembership* m, const std::string& roomAddress, const QelXmppMucHistoryItemType* item,
                    QelSharedPtr_QelChatMessage* out) {
  const QelInt64* id = QelXmppMucHistoryItemTypeGetMessageid(item);
  const QelString* stamp = QelXmppMucHistoryItemTypeGetTimestamp(item);
  const QelString* fromText = QelXmppMucHistoryItemTypeGetFrom(item);
  const QelString* body = QelXmppMucHistoryItemTypeGetBody(item);
  if (id == nullptr || stamp == nullptr || fromText == nullptr || body == nullptr) return false;
  QelTime time = 0;
  QelXmppDateTimeParse(&time, QelStringCStr(stamp));
  const QelXmppMucHistoryMessageType* type = QelXmppMucHistoryItemTypeGetType(item);
  const QelChatMessageType kind = type == nullptr                                     ? QEL_CHATMESSAGETYPE_Chat
                                  : *type == QEL_XMPPMUCHISTORYMESSAGETYPE_mediastart ? QEL_CHATMESSAGETYPE_MediaStart
                                  : *type == QEL_XMPPMUCHISTORYMESSAGETYPE_mediastop  ? QEL_CHATMESSAGETYPE_MediaStop
                                                                                      : QEL_CHATMESSAGETYPE_Chat;
  const std::string from = QelXmppMembershipPrepare(fromText);
  const QelString* ofromText = QelXmppMucHistoryItemTypeGetOfrom(item);
  const std::string ofrom = ofromText != nullptr ? QelXmppMembershipPrepare(ofromText) : "";
  QelSessionParticipant participant;
  bool withParticipant = false;
  QelMutexLock(&m->lock);
  if (!ofrom.empty()) {
    withParticipant = QelXmppMembershipFillHistorySender(m, from, ofrom, &participant);
  } else if (!from.empty() && from == m->occupantAddress) {
    QelXmppMembershipFillOwnParticipant(m, &participant);
    withParticipant = true;
  } else if (auto found = m->occupants.find(from); found != m->occupants.end()) {
    QelXmppMembershipFillParticipant(m, found->second, &participant);
    withParticipant = true;
  }
  QelMutexUnlock(&m->lock);
  const QelChatMessageSenderType sender = withParticipant       ? QEL_CHATMESSAGESENDERTYPE_User
                                          : from == roomAddress ? QEL_CHATMESSAGESENDERTYPE_Room
                                                                : QEL_CHATMESSAGESENDERTYPE_System;
  const bool made =
      withParticipant
          ? QelChatMessageCreate(out, QelStringCStr(&participant.id),
                                 participant.userIdPresent ? QelStringCStr(&participant.userId) : nullptr,
                                 participant.local, QelStringCStr(&participant.displayName),
                                 participant.contactPresent ? &participant.contact : nullptr, sender,
                                 QelStringCStr(body), kind, &time, m->allocator) != nullptr
          : QelChatMessageCreateSystem(out, sender, QelStringCStr(body), kind, &time, m->allocator) != nullptr;
  if (withParticipant) QelSessionParticipantDestruct(&participant);
  if (made) QelChatMessageSetMessageId(out, *id);
  return made;
}

void HistoryOnAnswer(QelTransaction*, void* response, void* data) {
  HistoryRecord* record = static_cast<HistoryRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  QelInt code = QelXmppMembershipReadCode(iq);
  const QelXmppIqPayload* payload = QelXmppMembershipResultPayload(iq);
  const QelXmppMucHistoryQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucHistoryQuery(payload) : nullptr;
  const QelXmppMucHistoryHistoryType* history = query != nullptr ? QelXmppMucHistoryQueryGetHistory(query) : nullptr;
  if (code == 0 && history == nullptr) code = 4;
  QelVector_QelSharedPtr_QelChatMessage messages;
  QelVector_QelSharedPtr_QelChatMessageConstructDefault(&messages, m->allocator);
  QelInt64 total = 0;
  if (history != nullptr) {
    const std::string roomAddress = QelXmppMembershipRoomAddress(m);
    if (const QelInt64* count = QelXmppMucHistoryHistoryTypeGetCount(history)) total = *count;
    const QelVector_QelXmppMucHistoryItemType* items = QelXmppMucHistoryHistoryTypeGetItem(history);
    for (QelSizeT i = 0; items != nullptr && i < QelVector_QelXmppMucHistoryItemTypeSize(items); ++i) {
      QelSharedPtr_QelChatMessage message;
      if (!HistoryMessage(m, roomAddress, items->begin + i, &message)) continue;
      QelVector_QelSharedPtr_QelChatMessagePushBack(&messages, &message);
      QelSharedPtr_QelChatMessageDestruct(&message);
    }
  }
  if (code != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Get room history failed for room: %s, reason: %s",
            QelXmppMembershipRoomAddress(m).c_str(), QelXmppMembershipReadText(code));
  }
  if (record->historyCompletion != nullptr) {
    QelXmppMembershipReportGuarded(
        m, [&] { record->historyCompletion(record->context, code == 0 ? &messages : nullptr, total, code); });
  }
  QelVector_QelSharedPtr_QelChatMessageDestruct(&messages);
  HistoryEnd(record);
}

void HistoryOnCursor(QelTransaction*, void* response, void* data) {
  HistoryRecord* record = static_cast<HistoryRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  QelInt code = QelXmppMembershipReadCode(iq);
  const QelXmppIqPayload* payload = QelXmppMembershipResultPayload(iq);
  const QelXmppMessageCursorQuery* query =
      payload != nullptr ? QelXmppIqPayloadGetMessageCursorQuery(payload) : nullptr;
  const QelXmppMessageCursorCursorPosType* positions =
      query != nullptr ? QelXmppMessageCursorQueryGetCursorpos(query) : nullptr;
  if (code == 0 && positions == nullptr) code = 4;
  QelVector_QelRoomMessageCursor cursors;
  QelVector_QelRoomMessageCursorConstructDefault(&cursors, m->allocator);
  const QelVector_QelXmppMessageCursorParticipantPosType* entries =
      positions != nullptr ? QelXmppMessageCursorCursorPosTypeGetParticipantpos(positions) : nullptr;
  for (QelSizeT i = 0; entries != nullptr && i < QelVector_QelXmppMessageCursorParticipantPosTypeSize(entries); ++i) {
    const QelString* participant = QelXmppMessageCursorParticipantPosTypeGetParticipant(entries->begin + i);
    const QelInt64* position = QelXmppMessageCursorParticipantPosTypeGetPos(entries->begin + i);
    QelRoomMessageCursor cursor;
    if (QelRoomMessageCursorConstruct(&cursor, participant != nullptr ? QelStringCStr(participant) : nullptr,
                                      position != nullptr ? *position : 0, m->allocator) == nullptr)
      continue;
    QelVector_QelRoomMessageCursorPushBack(&cursors, &cursor);
    QelRoomMessageCursorDestruct(&cursor);
  }
  if (code != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Get message cursor failed for room: %s, reason: %s",
            QelXmppMembershipRoomAddress(m).c_str(), QelXmppMembershipReadText(code));
  }
  if (record->cursorCompletion != nullptr) {
    QelXmppMembershipReportGuarded(
        m, [&] { record->cursorCompletion(record->context, code == 0 ? &cursors : nullptr, code); });
  }
  QelVector_QelRoomMessageCursorDestruct(&cursors);
  HistoryEnd(record);
}

}  // namespace

QelBool QelXmppMembershipGetHistory(QelRoomSignalingInterface* signaling, const QelRoomHistoryQuery* query,
                                    QelRoomHistoryCompletion completion, void* context) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (query == nullptr || !signaling->functions->isHistoryAvailable(signaling)) return false;
  std::string apex;
  if (query->apexKind == QEL_ROOMHISTORYAPEX_Timestamp) {
    char stamp[32];
    // A moment the writer cannot give would ask around an empty one.
    if (*QelXmppDateTimeFormat(query->apex, stamp, sizeof stamp) == '\0') return false;
    apex = std::string("<apextimestamp>") + stamp + "</apextimestamp>";
  } else {
    apex = "<apexmessageid>" + std::to_string(query->apex) + "</apexmessageid>";
  }
  std::string counts;
  if (query->before != 0) counts += " before='" + std::to_string(query->before) + "'";
  if (query->after != 0) counts += " after='" + std::to_string(query->after) + "'";
  HistoryRecord* record = HistoryBegin(m, context);
  if (record == nullptr) return false;
  record->historyCompletion = completion;
  return HistorySend(m, record, kHistoryNamespace, "<gethistory" + counts + ">" + apex + "</gethistory>",
                     &HistoryOnAnswer);
}

QelBool QelXmppMembershipGetMessageCursor(QelRoomSignalingInterface* signaling, const QelVector_QelString* participants,
                                          QelRoomCursorCompletion completion, void* context) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (!signaling->functions->supportsMessageCursor(signaling)) return false;
  std::string asked;
  for (const QelString* p = participants != nullptr ? participants->begin : nullptr;
       participants != nullptr && p != participants->end; ++p)
    asked += "<participant>" + QelXmppMembershipEscape(QelStringCStr(p)) + "</participant>";
  HistoryRecord* record = HistoryBegin(m, context);
  if (record == nullptr) return false;
  record->cursorCompletion = completion;
  return HistorySend(m, record, kHistoryCursorNamespace, "<getcursor>" + asked + "</getcursor>", &HistoryOnCursor);
}

// The room's chat: subject, messages, receipts and typing, invitations and
// the history, with the engine's reports of them.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelLog.h"

namespace {

QelInt ZoketRoomChatCategory() { return ZoketClientGetLogCategory(); }

template <class Report>
void ZoketRoomChatWithRoom(const QelRoom* engineRoom, Report&& report) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  report(&room, room.object);
  ZoketRoomDestruct(&room);
}

void ZoketRoomChatSubject(QelClientUser*, const QelRoom* engineRoom, const char* subject, void*) {
  ZoketRoomChatWithRoom(engineRoom, [subject](const ZoketRoom* handle, ZoketRoomImpl* room) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomSubjectChangedCallback %p %s",
            static_cast<void*>(room), ZoketRoomIdText(room));
    ZoketRoomInGuard(&room->subjectGuard, [&] {
      if (room->onSetSubject != nullptr) room->onSetSubject(handle, subject);
    });
  });
}

void ZoketRoomChatMessage(QelClientUser*, const QelRoom* engineRoom, const QelChatMessage* engineMessage,
                          QelUint64 messageId, QelBool, void*) {
  ZoketRoomChatWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    QEL_LOG(
        QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomReceiveMessageCallback %p %s %s %s",
        static_cast<void*>(room), ZoketRoomIdText(room),
        ZoketChatMessageSenderTypeGetName(static_cast<ZoketChatMessageSenderType>(engineMessage->sender.senderType)),
        ZoketChatMessageTypeGetName(static_cast<ZoketChatMessageType>(engineMessage->type)));
    ZoketChatMessage message{};
    if (ZoketChatMessageConstructFromQelChatMessage(&message, engineMessage, room->allocator) == nullptr) return;
    if (message.id == 0) message.id = static_cast<QelInt64>(messageId);
    // A message of the room itself, or of someone the room no longer
    // holds, comes without a participant.
    const QelString* senderId = QelChatMessageSenderGetParticipantId(&engineMessage->sender);
    ZoketParticipant sender{};
    const bool known =
        senderId != nullptr && ZoketRoomFindParticipant(&room->participants, QelStringCStr(senderId), &sender);
    ZoketRoomInGuard(&room->messageGuard, [&] {
      if (room->onMessageReceived != nullptr) room->onMessageReceived(handle, known ? &sender : nullptr, &message);
    });
    if (known) ZoketParticipantDestruct(&sender);
    ZoketChatMessageDestruct(&message);
  });
}

void ZoketRoomChatRead(QelClientUser*, const QelRoom* engineRoom, const QelString* participantId, QelUint64 messageId,
                       QelInt, void*) {
  ZoketRoomChatWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    ZoketParticipant reader{};
    const bool known = participantId != nullptr &&
                       ZoketRoomFindParticipant(&room->participants, QelStringCStr(participantId), &reader);
    ZoketRoomInGuard(&room->messageGuard, [&] {
      if (room->onMessageRead != nullptr)
        room->onMessageRead(handle, known ? &reader : nullptr, static_cast<QelInt64>(messageId));
    });
    if (known) ZoketParticipantDestruct(&reader);
  });
}

void ZoketRoomChatTyping(QelClientUser*, const QelRoom* engineRoom, const QelRemoteParticipant* engineParticipant,
                         QelInt state, void*) {
  const ZoketChatMessageTypingIndication indication =
      state >= ZOKET_CHATMESSAGETYPINGINDICATION_Active && state <= ZOKET_CHATMESSAGETYPINGINDICATION_None
          ? state
          : ZOKET_CHATMESSAGETYPINGINDICATION_None;
  ZoketRoomChatWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    ZoketParticipant typist{};
    const bool known =
        engineParticipant != nullptr && engineParticipant->ref != nullptr &&
        ZoketRoomFindParticipant(&room->participants, QelRemoteParticipantGetId(engineParticipant), &typist);
    ZoketRoomInGuard(&room->messageGuard, [&] {
      if (room->onMessageTypingIndication != nullptr)
        room->onMessageTypingIndication(handle, known ? &typist : nullptr, indication);
    });
    if (known) ZoketParticipantDestruct(&typist);
  });
}

void ZoketRoomChatHistoryAnswer(const QelRoom* engineRoom, const QelVector_QelSharedPtr_QelChatMessage* engineMessages,
                                QelInt64 total, QelInt code, void*) {
  ZoketRoomChatWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    static constexpr const char* kNames[] = {"OK", "NoResponse", "Unauthorized", "MiscLocalError", "MiscRemoteError"};
    static constexpr ZoketRoomSearchResult kResults[] = {
        ZOKET_ROOMSEARCHRESULT_OK, ZOKET_ROOMSEARCHRESULT_NoResponse, ZOKET_ROOMSEARCHRESULT_Unauthorized,
        ZOKET_ROOMSEARCHRESULT_MiscLocalError, ZOKET_ROOMSEARCHRESULT_MiscRemoteError};
    const QelInt index = code >= 0 && code <= 4 && (code == 0) == (engineMessages != nullptr) ? code : 3;
    QelVector_ZoketChatMessage messages{};
    QelVector_ZoketChatMessageConstructDefault(&messages, room->allocator);
    if (engineMessages != nullptr) {
      for (const QelSharedPtr_QelChatMessage* m = engineMessages->begin; m != engineMessages->end; ++m) {
        ZoketChatMessage message{};
        if (ZoketChatMessageConstructFromQelChatMessage(&message, m->object, room->allocator) == nullptr) continue;
        QelVector_ZoketChatMessagePushBack(&messages, &message);
        ZoketChatMessageDestruct(&message);
      }
    }
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(),
            "ZoketRoomGetHistoryResultCallback %p %s ZOKET_ROOMSEARCHRESULT_%s %lld results", static_cast<void*>(room),
            ZoketRoomIdText(room), kNames[index], static_cast<long long>(total));
    ZoketRoomOnGetHistoryResults onResults = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onGetHistoryResults);
    if (onResults != nullptr) onResults(handle, &messages, total, kResults[index]);
    QelVector_ZoketChatMessageDestruct(&messages);
  });
}

QelBool ZoketRoomChatAskHistory(ZoketRoomImpl* room, const char* what, const QelRoomHistoryQuery* query,
                                ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  if (!QelRoomIsHistoryAvailable(&room->room)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomChatCategory(), "%s Not supported", what);
    return false;
  }
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onGetHistoryResults, onGetHistoryResults);
  return QelRoomGetHistory(&room->room, query, ZoketRoomChatHistoryAnswer, nullptr);
}

// The page around a message or a moment, logged under the asking function.
QelBool ZoketRoomChatAskAround(ZoketRoomImpl* room, const char* what, const QelRoomHistoryQuery& query,
                               ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "%s %p %s before: %d after: %d", what, static_cast<void*>(room),
          ZoketRoomIdText(room), static_cast<QelInt>(query.before), static_cast<QelInt>(query.after));
  return ZoketRoomChatAskHistory(room, what, &query, onGetHistoryResults);
}

QelBool ZoketRoomChatInvitable(ZoketRoomImpl* room) {
  return room->type == ZOKET_ROOMTYPE_Topic || room->type == ZOKET_ROOMTYPE_Scheduled;
}

}  // namespace

void ZoketRoomInstallChatCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->subjectChanged = ZoketRoomChatSubject;
  callbacks->messageReceived = ZoketRoomChatMessage;
  callbacks->messageAcknowledged = ZoketRoomChatRead;
  callbacks->typingIndication = ZoketRoomChatTyping;
}

QelBool ZoketRoomSetSubject(ZoketRoomImpl* room, const char* subject) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomSetSubject %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  return QelRoomSetSubject(&room->room, subject != nullptr ? subject : "");
}

QelBool ZoketRoomSendMessage(ZoketRoomImpl* room, const char* message) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomSendMessage %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  return message != nullptr && QelRoomSendMessage(&room->room, message);
}

QelBool ZoketRoomSendMessageAcknowledged(ZoketRoomImpl* room, QelInt64 messageId) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomSendMessageAcknowledged %p %s",
          static_cast<void*>(room), ZoketRoomIdText(room));
  return QelRoomSendMessageAcknowledged(&room->room, static_cast<QelUint64>(messageId));
}

QelBool ZoketRoomSendMessageTypingIndication(ZoketRoomImpl* room, ZoketChatMessageTypingIndication typingIndication) {
  const QelInt state = typingIndication >= ZOKET_CHATMESSAGETYPINGINDICATION_Active &&
                               typingIndication <= ZOKET_CHATMESSAGETYPINGINDICATION_Paused
                           ? typingIndication
                           : ZOKET_CHATMESSAGETYPINGINDICATION_None;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomSendMessageTypingIndication %p %s",
          static_cast<void*>(room), ZoketRoomIdText(room));
  return QelRoomSendTypingIndication(&room->room, state);
}

QelBool ZoketRoomInvite(ZoketRoomImpl* room, const char* userId, const char* message) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomInvite %p %s %s", static_cast<void*>(room),
          ZoketRoomIdText(room), userId != nullptr ? userId : "");
  if (userId == nullptr || !ZoketRoomChatInvitable(room)) return false;
  QelString address{};
  if (QelStringConstructCStr(&address, userId, room->allocator) == nullptr) return false;
  const QelBool sent = QelRoomInvite(&room->room, &address, message != nullptr ? message : "");
  QelStringDestruct(&address);
  return sent;
}

QelBool ZoketRoomInviteN(ZoketRoomImpl* room, const QelVector_QelString* userIds, const char* message) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomInviteN %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  if (userIds == nullptr || !ZoketRoomChatInvitable(room)) return false;
  return QelRoomInviteN(&room->room, userIds, message != nullptr ? message : "");
}

QelBool ZoketRoomInviteAll(ZoketRoomImpl* room, const char* message) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomInviteAll %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  if (room->type != ZOKET_ROOMTYPE_Conversation) return false;
  const QelString* own = ZoketUserGetId(room->user.object);
  for (const QelString* member = room->conversationMembers.begin; member != room->conversationMembers.end; ++member)
    if (own == nullptr || !QelStringEqual(member, own))
      QelRoomInvite(&room->room, member, message != nullptr ? message : "");
  return true;
}

QelBool ZoketRoomGetHistory(ZoketRoomImpl* room, QelUint numMessages,
                            ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomGetHistory %p %s %d", static_cast<void*>(room),
          ZoketRoomIdText(room), static_cast<QelInt>(numMessages));
  const QelRoomHistoryQuery query{QEL_ROOMHISTORYAPEX_Timestamp, QelTimeGetCurrentWallClockTime(), numMessages, 0};
  return ZoketRoomChatAskHistory(room, "ZoketRoomGetHistory", &query, onGetHistoryResults);
}

QelBool ZoketRoomGetHistoryById(ZoketRoomImpl* room, QelInt64 messageId, QelUint numMessagesBefore,
                                QelUint numMessagesAfter, ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  return ZoketRoomChatAskAround(room, "ZoketRoomGetHistoryById",
                                {QEL_ROOMHISTORYAPEX_MessageId, messageId, numMessagesBefore, numMessagesAfter},
                                onGetHistoryResults);
}

QelBool ZoketRoomGetHistoryByTime(ZoketRoomImpl* room, QelTime time, QelUint numMessagesBefore,
                                  QelUint numMessagesAfter, ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  return ZoketRoomChatAskAround(room, "ZoketRoomGetHistoryByTime",
                                {QEL_ROOMHISTORYAPEX_Timestamp, time, numMessagesBefore, numMessagesAfter},
                                onGetHistoryResults);
}

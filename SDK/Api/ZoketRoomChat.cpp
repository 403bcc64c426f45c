// The room's chat: subject, messages, receipts and typing, invitations and
// the history, with the engine's reports of them.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelLog.h"
#include "Session/QelRoomHistory.h"

#include <cstdint>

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

// One history entry as a message of its own: nothing of the entry before it
// carries over.
ZoketChatMessage* ZoketRoomChatFromHistory(ZoketChatMessage* message, const QelRoomHistoryEntry* entry,
                                           const QelString* roomId, QelAllocator* allocator) {
  QelString sender{};
  QelStringConstructDefault(&sender, allocator);
  if (!QelStringIsEmpty(&entry->senderNickname)) {
    QelStringAssign(&sender, roomId);
    QelStringAppendCStr(&sender, "/");
    QelStringAppend(&sender, &entry->senderNickname);
  }
  ZoketChatMessage* made = ZoketChatMessageConstruct(
      message, &sender, ZOKET_CHATMESSAGESENDERTYPE_User, static_cast<QelInt64>(entry->messageId), &entry->body,
      static_cast<ZoketChatMessageType>(QelRoomHistoryEntryGetReportedType(entry)), entry->time, allocator);
  QelStringDestruct(&sender);
  return made;
}

void ZoketRoomChatHistoryAnswer(const QelRoom* engineRoom, const QelRoomHistoryPage* page, const QelRoomMessageCursor*,
                                QelBool, QelInt code, void* data) {
  const QelUint keepLast = static_cast<QelUint>(reinterpret_cast<std::uintptr_t>(data));
  ZoketRoomChatWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    static constexpr const char* kNames[] = {"OK", "NoResponse", "Unauthorized", "MiscLocalError", "MiscRemoteError"};
    static constexpr ZoketRoomSearchResult kResults[] = {
        ZOKET_ROOMSEARCHRESULT_OK, ZOKET_ROOMSEARCHRESULT_NoResponse, ZOKET_ROOMSEARCHRESULT_Unauthorized,
        ZOKET_ROOMSEARCHRESULT_MiscLocalError, ZOKET_ROOMSEARCHRESULT_MiscRemoteError};
    const QelInt index = code >= 0 && code <= 4 && (code == 0) == (page != nullptr) ? code : 3;
    QelVector_ZoketChatMessage messages{};
    QelVector_ZoketChatMessageConstructDefault(&messages, room->allocator);
    QelInt64 size = 0;
    if (page != nullptr) {
      const QelSizeT count = QelVector_QelRoomHistoryEntrySize(&page->entries);
      const QelSizeT first = keepLast != 0 && count > keepLast ? count - keepLast : 0;
      size = static_cast<QelInt64>(count - first);
      for (QelSizeT i = first; i < count; ++i) {
        ZoketChatMessage message{};
        if (ZoketRoomChatFromHistory(&message, &page->entries.begin[i], ZoketRoomGetId(room), room->allocator) ==
            nullptr)
          continue;
        QelVector_ZoketChatMessagePushBack(&messages, &message);
        ZoketChatMessageDestruct(&message);
      }
    }
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(),
            "ZoketRoomGetHistoryResultCallback %p %s ZOKET_ROOMSEARCHRESULT_%s %lld results", static_cast<void*>(room),
            ZoketRoomIdText(room), kNames[index], static_cast<long long>(size));
    ZoketRoomOnGetHistoryResults onResults = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onGetHistoryResults);
    if (onResults != nullptr) onResults(handle, &messages, size, kResults[index]);
    QelVector_ZoketChatMessageDestruct(&messages);
  });
}

QelBool ZoketRoomChatAskHistory(ZoketRoomImpl* room, const char* what, QelInt64 messageId, QelUint keepLast,
                                ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  if (!QelRoomIsHistoryAvailable(&room->room)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomChatCategory(), "%s Not supported", what);
    return false;
  }
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onGetHistoryResults, onGetHistoryResults);
  QelRoomMessageCursor cursor{};
  if (QelRoomMessageCursorConstruct(&cursor, ZoketRoomIdText(room), messageId, room->allocator) == nullptr)
    return false;
  const QelBool asked = QelRoomGetHistory(&room->room, &cursor, ZoketRoomChatHistoryAnswer,
                                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(keepLast)));
  QelRoomMessageCursorDestruct(&cursor);
  return asked;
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
  // The newest page, of which the last `numMessages` are kept.
  return ZoketRoomChatAskHistory(room, "ZoketRoomGetHistory", 0, numMessages, onGetHistoryResults);
}

QelBool ZoketRoomGetHistoryById(ZoketRoomImpl* room, QelInt64 messageId, QelUint numMessagesBefore,
                                QelUint numMessagesAfter, ZoketRoomOnGetHistoryResults onGetHistoryResults) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomChatCategory(), "ZoketRoomGetHistoryById %p %s before: %d after: %d",
          static_cast<void*>(room), ZoketRoomIdText(room), static_cast<QelInt>(numMessagesBefore),
          static_cast<QelInt>(numMessagesAfter));
  return ZoketRoomChatAskHistory(room, "ZoketRoomGetHistoryById", messageId, 0, onGetHistoryResults);
}

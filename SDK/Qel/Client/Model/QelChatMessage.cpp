#include "Model/QelChatMessage.h"

#include "Model/Private/QelRollback.h"
#include "Model/Private/QelSharedRecord.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

const QelString* NullWhenEmpty(const QelString* string) { return QelStringIsEmpty(string) ? nullptr : string; }

const QelChatMessage* MessageOf(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return QelSharedPtr_QelChatMessageGet(sharedPtr);
}

}  // namespace

QelChatMessageSender* QelChatMessageSenderConstruct(QelChatMessageSender* sender, const char* participantId,
                                                    const char* userId, QelBool fromSelf, const char* displayName,
                                                    const QelContact* contact, QelChatMessageSenderType senderType,
                                                    QelAllocator* allocator) {
  qel::model::Rollback<QelChatMessageSender> undo(sender);
  if (QelStringConstructCStr(&sender->participantId, OrEmpty(participantId), allocator) == nullptr) return nullptr;
  undo.Built([](QelChatMessageSender* s) { QelStringDestruct(&s->participantId); });
  if (QelStringConstructCStr(&sender->userId, OrEmpty(userId), allocator) == nullptr) return nullptr;
  undo.Built([](QelChatMessageSender* s) { QelStringDestruct(&s->userId); });
  if (QelStringConstructCStr(&sender->displayName, OrEmpty(displayName), allocator) == nullptr) return nullptr;
  undo.Built([](QelChatMessageSender* s) { QelStringDestruct(&s->displayName); });
  sender->hasContact = contact != nullptr;
  if (contact == nullptr) {
    // Defined bytes rather than whatever the block held.
    std::memset(static_cast<void*>(&sender->contact), 0, sizeof sender->contact);
  } else if (QelContactConstructCopy(&sender->contact, contact) == nullptr) {
    return nullptr;
  }
  sender->fromSelf = fromSelf;
  sender->senderType = senderType;
  return undo.Commit();
}

void QelChatMessageSenderDestruct(QelChatMessageSender* sender) {
  if (sender->hasContact) QelContactDestruct(&sender->contact);
  QelStringDestruct(&sender->displayName);
  QelStringDestruct(&sender->userId);
  QelStringDestruct(&sender->participantId);
}

const QelString* QelChatMessageSenderGetParticipantId(const QelChatMessageSender* sender) {
  return NullWhenEmpty(&sender->participantId);
}

const QelString* QelChatMessageSenderGetUserId(const QelChatMessageSender* sender) {
  return NullWhenEmpty(&sender->userId);
}

const QelString* QelChatMessageSenderGetDisplayName(const QelChatMessageSender* sender) {
  if (!QelStringIsEmpty(&sender->displayName)) return &sender->displayName;
  if (sender->hasContact) return QelContactGetDisplayName(&sender->contact);
  return &sender->participantId;
}

const QelContact* QelChatMessageSenderGetContact(const QelChatMessageSender* sender) {
  return sender->hasContact ? &sender->contact : nullptr;
}

QelBool QelChatMessageSenderGetFromSelf(const QelChatMessageSender* sender) { return sender->fromSelf; }

QelChatMessageSenderType QelChatMessageSenderGetSenderType(const QelChatMessageSender* sender) {
  return sender->senderType;
}

QelChatMessage* QelChatMessageConstruct(QelChatMessage* message, const char* participantId, const char* userId,
                                        QelBool fromSelf, const char* displayName, const QelContact* contact,
                                        QelChatMessageSenderType senderType, const char* body, QelChatMessageType type,
                                        const QelTime* timestamp, QelAllocator* allocator) {
  if (QelChatMessageSenderConstruct(&message->sender, participantId, userId, fromSelf, displayName, contact, senderType,
                                    allocator) == nullptr) {
    return nullptr;
  }
  if (QelStringConstructCStr(&message->body, OrEmpty(body), allocator) == nullptr) {
    QelChatMessageSenderDestruct(&message->sender);
    return nullptr;
  }
  message->type = type;
  message->messageId = 0;
  message->timestamp = timestamp != nullptr ? *timestamp : QelTimeGetCurrentWallClockTime();
  return message;
}

void QelChatMessageDestruct(QelChatMessage* message) {
  QelStringDestruct(&message->body);
  QelChatMessageSenderDestruct(&message->sender);
}

QelSharedPtr_QelChatMessage* QelChatMessageCreate(QelSharedPtr_QelChatMessage* sharedPtr, const char* participantId,
                                                  const char* userId, QelBool fromSelf, const char* displayName,
                                                  const QelContact* contact, QelChatMessageSenderType senderType,
                                                  const char* body, QelChatMessageType type, const QelTime* timestamp,
                                                  QelAllocator* allocator) {
  auto construct = [&](QelChatMessage* message) {
    return QelChatMessageConstruct(message, participantId, userId, fromSelf, displayName, contact, senderType, body,
                                   type, timestamp, allocator) != nullptr;
  };
  return qel::model::CreateSharedRecord<QelSharedPtr_QelChatMessage, QelChatMessage, QelChatMessageDestruct>(
      sharedPtr, allocator, construct, QelSharedPtr_QelChatMessageConstructWithDeleter);
}

QelSharedPtr_QelChatMessage* QelChatMessageCreateSystem(QelSharedPtr_QelChatMessage* sharedPtr,
                                                        QelChatMessageSenderType senderType, const char* body,
                                                        QelChatMessageType type, const QelTime* timestamp,
                                                        QelAllocator* allocator) {
  return QelChatMessageCreate(sharedPtr, nullptr, nullptr, false, nullptr, nullptr, senderType, body, type, timestamp,
                              allocator);
}

const QelString* QelChatMessageGetParticipantId(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return QelChatMessageSenderGetParticipantId(&MessageOf(sharedPtr)->sender);
}

const QelString* QelChatMessageGetUserId(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return QelChatMessageSenderGetUserId(&MessageOf(sharedPtr)->sender);
}

const QelString* QelChatMessageGetDisplayName(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return QelChatMessageSenderGetDisplayName(&MessageOf(sharedPtr)->sender);
}

const QelContact* QelChatMessageGetContact(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return QelChatMessageSenderGetContact(&MessageOf(sharedPtr)->sender);
}

QelBool QelChatMessageGetFromSelf(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return MessageOf(sharedPtr)->sender.fromSelf;
}

QelChatMessageSenderType QelChatMessageGetSenderType(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return MessageOf(sharedPtr)->sender.senderType;
}

const QelString* QelChatMessageGetBody(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return &MessageOf(sharedPtr)->body;
}

QelChatMessageType QelChatMessageGetType(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return MessageOf(sharedPtr)->type;
}

QelInt64 QelChatMessageGetMessageId(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return MessageOf(sharedPtr)->messageId;
}

const QelTime* QelChatMessageGetTimestamp(const QelSharedPtr_QelChatMessage* sharedPtr) {
  return &MessageOf(sharedPtr)->timestamp;
}

void QelChatMessageSetMessageId(const QelSharedPtr_QelChatMessage* sharedPtr, QelInt64 id) {
  QelSharedPtr_QelChatMessageGet(sharedPtr)->messageId = id;
}

QEL_SHAREDPTR_ELEMENT(QelChatMessage)
QEL_VECTOR_DEFINE(QelSharedPtr_QelChatMessage)

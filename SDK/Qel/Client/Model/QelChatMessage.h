// Chat messages as every signalling technology hands them to the conference
// objects and the public API: who sent them (a sender head that the
// camera-control message shares), the text, its kind, the service's message
// id and the time. Immutable once created apart from the message id, and
// always held through shared pointers.
#pragma once

#include "Model/QelContact.h"
#include "Os/QelSharedPtrInline.h"

enum QelChatMessageSenderType : QelInt {
  QEL_CHATMESSAGESENDERTYPE_User = 0,    // a user, normally a participant or contact
  QEL_CHATMESSAGESENDERTYPE_Room = 1,    // the room itself
  QEL_CHATMESSAGESENDERTYPE_System = 2,  // the service
  QEL_CHATMESSAGESENDERTYPE_None = 3,
};

enum QelChatMessageType : QelInt {
  QEL_CHATMESSAGETYPE_Chat = 0,
  QEL_CHATMESSAGETYPE_MediaStart = 1,  // a participant's media started
  QEL_CHATMESSAGETYPE_MediaStop = 2,   // a participant's media stopped
};

struct QelChatMessageSender {
  QelString participantId;  // address in the conversation; may be empty
  QelString userId;         // bare address; may be empty
  QelString displayName;    // may be empty
  QelContact contact;       // valid only while hasContact is set (zero bytes otherwise)
  QelBool hasContact;
  QelBool fromSelf;  // an echo of the local user's own message
  QelChatMessageSenderType senderType;
};

// Null texts are empty; a contact, when given, is deep-copied.
QelChatMessageSender* QelChatMessageSenderConstruct(QelChatMessageSender* sender, const char* participantId,
                                                    const char* userId, QelBool fromSelf, const char* displayName,
                                                    const QelContact* contact, QelChatMessageSenderType senderType,
                                                    QelAllocator* allocator);
void QelChatMessageSenderDestruct(QelChatMessageSender* sender);
// Null when empty.
const QelString* QelChatMessageSenderGetParticipantId(const QelChatMessageSender* sender);
const QelString* QelChatMessageSenderGetUserId(const QelChatMessageSender* sender);
// The display name when set, else the contact's display name when a contact
// is held, else the participant id (even when empty). Never null.
const QelString* QelChatMessageSenderGetDisplayName(const QelChatMessageSender* sender);
const QelContact* QelChatMessageSenderGetContact(const QelChatMessageSender* sender);
QelBool QelChatMessageSenderGetFromSelf(const QelChatMessageSender* sender);
QelChatMessageSenderType QelChatMessageSenderGetSenderType(const QelChatMessageSender* sender);

struct QelChatMessage {
  QelChatMessageSender sender;
  QelString body;
  QelChatMessageType type;
  QelInt64 messageId;  // given by the service; 0 until set
  QelTime timestamp;   // wall-clock time of the message
};

// A null timestamp means now; a null body is taken as empty.
QelChatMessage* QelChatMessageConstruct(QelChatMessage* message, const char* participantId, const char* userId,
                                        QelBool fromSelf, const char* displayName, const QelContact* contact,
                                        QelChatMessageSenderType senderType, const char* body, QelChatMessageType type,
                                        const QelTime* timestamp, QelAllocator* allocator);
void QelChatMessageDestruct(QelChatMessage* message);

QEL_SHAREDPTR_DECLARE(QelChatMessage)

// A message in a block of its own from the allocator, shared by sharedPtr.
// Null (nothing left allocated) on failure.
QelSharedPtr_QelChatMessage* QelChatMessageCreate(QelSharedPtr_QelChatMessage* sharedPtr, const char* participantId,
                                                  const char* userId, QelBool fromSelf, const char* displayName,
                                                  const QelContact* contact, QelChatMessageSenderType senderType,
                                                  const char* body, QelChatMessageType type, const QelTime* timestamp,
                                                  QelAllocator* allocator);
// A message no known participant sent (the room or the service).
QelSharedPtr_QelChatMessage* QelChatMessageCreateSystem(QelSharedPtr_QelChatMessage* sharedPtr,
                                                        QelChatMessageSenderType senderType, const char* body,
                                                        QelChatMessageType type, const QelTime* timestamp,
                                                        QelAllocator* allocator);

const QelString* QelChatMessageGetParticipantId(const QelSharedPtr_QelChatMessage* sharedPtr);
const QelString* QelChatMessageGetUserId(const QelSharedPtr_QelChatMessage* sharedPtr);
const QelString* QelChatMessageGetDisplayName(const QelSharedPtr_QelChatMessage* sharedPtr);
const QelContact* QelChatMessageGetContact(const QelSharedPtr_QelChatMessage* sharedPtr);
QelBool QelChatMessageGetFromSelf(const QelSharedPtr_QelChatMessage* sharedPtr);
QelChatMessageSenderType QelChatMessageGetSenderType(const QelSharedPtr_QelChatMessage* sharedPtr);
const QelString* QelChatMessageGetBody(const QelSharedPtr_QelChatMessage* sharedPtr);
QelChatMessageType QelChatMessageGetType(const QelSharedPtr_QelChatMessage* sharedPtr);
QelInt64 QelChatMessageGetMessageId(const QelSharedPtr_QelChatMessage* sharedPtr);
const QelTime* QelChatMessageGetTimestamp(const QelSharedPtr_QelChatMessage* sharedPtr);
// The only change allowed after creation, by the creator before sharing.
void QelChatMessageSetMessageId(const QelSharedPtr_QelChatMessage* sharedPtr, QelInt64 id);

// History results, in the order the service delivered them.
QEL_VECTOR_DECLARE(QelSharedPtr_QelChatMessage)

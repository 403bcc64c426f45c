// ZoketChatMessage: one chat message as the application sees it (a room's or
// a call's message, history and search results, the recent messages of a room
// information record), with its JSON form. It owns its two strings; copies
// and construction report a refused string by returning null, having
// released what they built.
#pragma once

#include "Json/QelJsonValue.h"
#include "Model/QelChatMessage.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

// The same codes as the data model's sender and message types.
enum ZoketChatMessageSenderType : QelInt {
  ZOKET_CHATMESSAGESENDERTYPE_User = 0,
  ZOKET_CHATMESSAGESENDERTYPE_Room = 1,
  ZOKET_CHATMESSAGESENDERTYPE_System = 2,
  ZOKET_CHATMESSAGESENDERTYPE_None = 3,
};

enum ZoketChatMessageType : QelInt {
  ZOKET_CHATMESSAGETYPE_Chat = 0,
  ZOKET_CHATMESSAGETYPE_MediaStart = 1,
  ZOKET_CHATMESSAGETYPE_MediaStop = 2,
};

struct ZoketChatMessage {
  QelString userId;  // empty when the message names no sender
  ZoketChatMessageSenderType senderType;
  QelInt64 id;
  QelString body;
  ZoketChatMessageType type;
  QelTime timestamp;  // nanoseconds since 1970; QEL_TIME_INFINITE when unknown
};

// A null sender id gives an empty userId bound to `allocator`.
ZoketChatMessage* ZoketChatMessageConstruct(ZoketChatMessage* message, const QelString* userId,
                                            ZoketChatMessageSenderType senderType, QelInt64 id, const QelString* body,
                                            ZoketChatMessageType type, QelTime timestamp, QelAllocator* allocator);
// From the data model's message: sender id, sender type, id, body, type and
// time; both strings are built with `allocator`.
ZoketChatMessage* ZoketChatMessageConstructFromQelChatMessage(ZoketChatMessage* message, const QelChatMessage* source,
                                                              QelAllocator* allocator);
ZoketChatMessage* ZoketChatMessageConstructCopy(ZoketChatMessage* message, const ZoketChatMessage* source);
// Null when a string cannot take the source's text; the message stays valid.
ZoketChatMessage* ZoketChatMessageAssign(ZoketChatMessage* message, const ZoketChatMessage* source);
void ZoketChatMessageDestruct(ZoketChatMessage* message);

QEL_VECTOR_DECLARE(ZoketChatMessage)

// The enumerator names; null outside the tables.
const char* ZoketChatMessageSenderTypeGetName(ZoketChatMessageSenderType senderType);
const char* ZoketChatMessageTypeGetName(ZoketChatMessageType type);

// Sets "body", "id" (signed), "senderType", "timestamp" (unsigned), "type"
// and "userId" in that order; an enumeration without a name is left out.
QelJson* ZoketChatMessageToJson(const ZoketChatMessage* message, QelJson* object);
// Constructs the message from any JSON value: absent strings are empty,
// numbers of another kind read as 0, enumerations match their names ignoring
// ASCII case, and anything absent or unmatched keeps its default (User,
// Chat, id 0, timestamp QEL_TIME_INFINITE). A refused string is left empty.
ZoketChatMessage* ZoketChatMessageFromJson(ZoketChatMessage* message, const QelJson* value, QelAllocator* allocator);

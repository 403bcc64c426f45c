#include "Api/Records/ZoketChatMessage.h"

#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <iterator>

namespace {

constexpr const char* kSenderTypes[] = {"ZOKET_CHATMESSAGESENDERTYPE_User", "ZOKET_CHATMESSAGESENDERTYPE_Room",
                                        "ZOKET_CHATMESSAGESENDERTYPE_System", "ZOKET_CHATMESSAGESENDERTYPE_None"};
constexpr const char* kTypes[] = {"ZOKET_CHATMESSAGETYPE_Chat", "ZOKET_CHATMESSAGETYPE_MediaStart",
                                  "ZOKET_CHATMESSAGETYPE_MediaStop"};

template <size_t N>
const char* NameOf(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<size_t>(value) < N ? names[value] : nullptr;
}

// The value whose name the member's text is, ignoring ASCII case; `value` is
// left alone otherwise.
template <class Enum, size_t N>
void ReadName(const char* const (&names)[N], const QelJson* member, Enum* value) {
  const QelString* text = member != nullptr ? QelJsonGetString(member) : nullptr;
  if (text == nullptr) return;
  for (size_t i = 0; i < N; ++i) {
    if (QelCStrCompareNoCase(names[i], QelStringCStr(text)) == 0) {
      *value = static_cast<Enum>(i);
      return;
    }
  }
}

void ReadString(const QelJson* object, const char* name, QelString* field) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (const QelString* text = member != nullptr ? QelJsonGetString(member) : nullptr) QelStringAssign(field, text);
}

}  // namespace

ZoketChatMessage* ZoketChatMessageConstruct(ZoketChatMessage* message, const QelString* userId,
                                            ZoketChatMessageSenderType senderType, QelInt64 id, const QelString* body,
                                            ZoketChatMessageType type, QelTime timestamp, QelAllocator* allocator) {
  if (userId != nullptr ? QelStringConstructCopy(&message->userId, userId) == nullptr
                        : QelStringConstructDefault(&message->userId, allocator) == nullptr)
    return nullptr;
  if (QelStringConstructCopy(&message->body, body) == nullptr) {
    QelStringDestruct(&message->userId);
    return nullptr;
  }
  message->senderType = senderType;
  message->id = id;
  message->type = type;
  message->timestamp = timestamp;
  return message;
}

ZoketChatMessage* ZoketChatMessageConstructFromQelChatMessage(ZoketChatMessage* message, const QelChatMessage* source,
                                                              QelAllocator* allocator) {
  const QelString* userId = &source->sender.userId;
  if (QelStringConstructCStrLen(&message->userId, QelStringCStr(userId), userId->length, allocator) == nullptr)
    return nullptr;
  if (QelStringConstructCStrLen(&message->body, QelStringCStr(&source->body), source->body.length, allocator) ==
      nullptr) {
    QelStringDestruct(&message->userId);
    return nullptr;
  }
  message->senderType = static_cast<ZoketChatMessageSenderType>(source->sender.senderType);
  message->id = source->messageId;
  message->type = static_cast<ZoketChatMessageType>(source->type);
  message->timestamp = source->timestamp;
  return message;
}

ZoketChatMessage* ZoketChatMessageConstructCopy(ZoketChatMessage* message, const ZoketChatMessage* source) {
  return ZoketChatMessageConstruct(message, &source->userId, source->senderType, source->id, &source->body,
                                   source->type, source->timestamp, source->userId.allocator);
}

ZoketChatMessage* ZoketChatMessageAssign(ZoketChatMessage* message, const ZoketChatMessage* source) {
  if (message == source) return message;
  if (QelStringAssign(&message->userId, &source->userId) == nullptr) return nullptr;
  if (QelStringAssign(&message->body, &source->body) == nullptr) return nullptr;
  message->senderType = source->senderType;
  message->id = source->id;
  message->type = source->type;
  message->timestamp = source->timestamp;
  return message;
}

void ZoketChatMessageDestruct(ZoketChatMessage* message) {
  QelStringDestruct(&message->body);
  QelStringDestruct(&message->userId);
}

template <>
struct qel::ElementTraits<ZoketChatMessage> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(ZoketChatMessage* destination, const ZoketChatMessage* source) {
    return ZoketChatMessageConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(ZoketChatMessage* destination, const ZoketChatMessage* source) {
    return ZoketChatMessageAssign(destination, source) != nullptr;
  }
  static void Destruct(ZoketChatMessage* message) { ZoketChatMessageDestruct(message); }
};

QEL_VECTOR_DEFINE(ZoketChatMessage)

const char* ZoketChatMessageSenderTypeGetName(ZoketChatMessageSenderType senderType) {
  return NameOf(kSenderTypes, senderType);
}

const char* ZoketChatMessageTypeGetName(ZoketChatMessageType type) { return NameOf(kTypes, type); }

QelJson* ZoketChatMessageToJson(const ZoketChatMessage* message, QelJson* object) {
  QelJsonObjectSetString(object, "body", QelStringCStr(&message->body));
  QelJsonObjectSetInt64(object, "id", message->id);
  if (const char* name = ZoketChatMessageSenderTypeGetName(message->senderType))
    QelJsonObjectSetString(object, "senderType", name);
  QelJsonObjectSetUint64(object, "timestamp", static_cast<QelUint64>(message->timestamp));
  if (const char* name = ZoketChatMessageTypeGetName(message->type)) QelJsonObjectSetString(object, "type", name);
  QelJsonObjectSetString(object, "userId", QelStringCStr(&message->userId));
  return object;
}

ZoketChatMessage* ZoketChatMessageFromJson(ZoketChatMessage* message, const QelJson* value, QelAllocator* allocator) {
  QelStringConstructDefault(&message->userId, allocator);
  QelStringConstructDefault(&message->body, allocator);
  message->senderType = ZOKET_CHATMESSAGESENDERTYPE_User;
  message->id = 0;
  message->type = ZOKET_CHATMESSAGETYPE_Chat;
  message->timestamp = QEL_TIME_INFINITE;
  if (!QelJsonIsObject(value)) return message;
  ReadString(value, "body", &message->body);
  if (const QelJson* id = QelJsonObjectGet(value, "id")) message->id = QelJsonIsNumber(id) ? QelJsonGetInt64(id) : 0;
  ReadName(kSenderTypes, QelJsonObjectGet(value, "senderType"), &message->senderType);
  if (const QelJson* time = QelJsonObjectGet(value, "timestamp"))
    message->timestamp = QelJsonIsNumber(time) ? static_cast<QelTime>(QelJsonGetUint64(time)) : 0;
  ReadName(kTypes, QelJsonObjectGet(value, "type"), &message->type);
  ReadString(value, "userId", &message->userId);
  return message;
}

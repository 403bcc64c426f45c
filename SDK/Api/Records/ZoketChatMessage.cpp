#include "Api/Records/ZoketChatMessage.h"

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <iterator>

namespace {

constexpr const char* kSenderTypes[] = {"ZOKET_CHATMESSAGESENDERTYPE_User", "ZOKET_CHATMESSAGESENDERTYPE_Room",
                                        "ZOKET_CHATMESSAGESENDERTYPE_System", "ZOKET_CHATMESSAGESENDERTYPE_None"};
constexpr const char* kTypes[] = {"ZOKET_CHATMESSAGETYPE_Chat", "ZOKET_CHATMESSAGETYPE_MediaStart",
                                  "ZOKET_CHATMESSAGETYPE_MediaStop"};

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

QEL_RECORD_ELEMENT(ZoketChatMessage)
QEL_VECTOR_DEFINE(ZoketChatMessage)

const char* ZoketChatMessageSenderTypeGetName(ZoketChatMessageSenderType senderType) {
  return zoket::form::NameOf(kSenderTypes, senderType);
}

const char* ZoketChatMessageTypeGetName(ZoketChatMessageType type) { return zoket::form::NameOf(kTypes, type); }

QelJson* ZoketChatMessageToJson(const ZoketChatMessage* message, QelJson* object) {
  QelJsonObjectSetString(object, "body", QelStringCStr(&message->body));
  QelJsonObjectSetInt64(object, "id", message->id);
  zoket::form::WriteEnum(object, "senderType", kSenderTypes, message->senderType);
  QelJsonObjectSetUint64(object, "timestamp", static_cast<QelUint64>(message->timestamp));
  zoket::form::WriteEnum(object, "type", kTypes, message->type);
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
  using namespace zoket::form;
  ReadString(value, "body", &message->body);
  ReadSigned(value, "id", &message->id);
  ReadEnum(kSenderTypes, value, "senderType", &message->senderType);
  if (QelUint64 time; ReadUnsigned(value, "timestamp", &time)) message->timestamp = static_cast<QelTime>(time);
  ReadEnum(kTypes, value, "type", &message->type);
  ReadString(value, "userId", &message->userId);
  return message;
}

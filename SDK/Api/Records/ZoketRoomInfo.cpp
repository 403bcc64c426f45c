#include "Api/Records/ZoketRoomInfo.h"

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <iterator>

namespace {

constexpr const char* kRoomTypes[] = {"ZOKET_ROOMTYPE_Unknown", "ZOKET_ROOMTYPE_Conversation", "ZOKET_ROOMTYPE_Topic",
                                      "ZOKET_ROOMTYPE_Scheduled"};

constexpr QelString ZoketRoomInfo::*kRoomInfoStrings[] = {&ZoketRoomInfo::id, &ZoketRoomInfo::name,
                                                          &ZoketRoomInfo::description, &ZoketRoomInfo::language};

// Strings and lists empty, bound to the allocators of `like`'s or all to `allocator`.
void RoomInfoEmpty(ZoketRoomInfo* room, const ZoketRoomInfo* like, QelAllocator* allocator) {
  for (QelString ZoketRoomInfo::*field : kRoomInfoStrings)
    QelStringConstructDefault(&(room->*field), like != nullptr ? (like->*field).allocator : allocator);
  QelVector_QelStringConstructDefault(&room->ownerList, like != nullptr ? like->ownerList.allocator : allocator);
  QelVector_QelStringConstructDefault(&room->userList, like != nullptr ? like->userList.allocator : allocator);
  QelVector_ZoketChatMessageConstructDefault(&room->messageList,
                                             like != nullptr ? like->messageList.allocator : allocator);
  room->type = ZOKET_ROOMTYPE_Conversation;
  room->IsPublic = false;
  room->IsFavorite = false;
  room->numUsers = 0;
  room->creationTime = 0;
}

}  // namespace

ZoketRoomInfo* ZoketRoomInfoConstructDefault(ZoketRoomInfo* room, QelAllocator* allocator) {
  RoomInfoEmpty(room, nullptr, allocator);
  return room;
}

ZoketRoomInfo* ZoketRoomInfoConstruct(ZoketRoomInfo* room, const QelString* id, const QelString* name,
                                      const QelString* description, const QelString* language, ZoketRoomType type,
                                      QelBool isPublic, QelBool isFavorite, QelInt numUsers,
                                      const QelVector_QelString* ownerList, const QelVector_QelString* userList,
                                      const QelVector_ZoketChatMessage* messageList, QelTime creationTime) {
  const ZoketRoomInfo like = {*id,        *name,    *description, *language, type,         isPublic,
                              isFavorite, numUsers, *ownerList,   *userList, *messageList, creationTime};
  return ZoketRoomInfoConstructCopy(room, &like);
}

ZoketRoomInfo* ZoketRoomInfoConstructCopy(ZoketRoomInfo* room, const ZoketRoomInfo* source) {
  RoomInfoEmpty(room, source, nullptr);
  if (ZoketRoomInfoAssign(room, source) != nullptr) return room;
  ZoketRoomInfoDestruct(room);
  return nullptr;
}

ZoketRoomInfo* ZoketRoomInfoAssign(ZoketRoomInfo* room, const ZoketRoomInfo* source) {
  if (room == source) return room;
  for (QelString ZoketRoomInfo::*field : kRoomInfoStrings)
    if (QelStringAssign(&(room->*field), &(source->*field)) == nullptr) return nullptr;
  if (QelVector_QelStringAssign(&room->ownerList, &source->ownerList) == nullptr ||
      QelVector_QelStringAssign(&room->userList, &source->userList) == nullptr ||
      QelVector_ZoketChatMessageAssign(&room->messageList, &source->messageList) == nullptr)
    return nullptr;
  room->type = source->type;
  room->IsPublic = source->IsPublic;
  room->IsFavorite = source->IsFavorite;
  room->numUsers = source->numUsers;
  room->creationTime = source->creationTime;
  return room;
}

void ZoketRoomInfoDestruct(ZoketRoomInfo* room) {
  QelVector_ZoketChatMessageDestruct(&room->messageList);
  QelVector_QelStringDestruct(&room->userList);
  QelVector_QelStringDestruct(&room->ownerList);
  for (QelSizeT i = std::size(kRoomInfoStrings); i-- > 0;) QelStringDestruct(&(room->*kRoomInfoStrings[i]));
}

QEL_RECORD_ELEMENT(ZoketRoomInfo)
QEL_VECTOR_DEFINE(ZoketRoomInfo)

const char* ZoketRoomTypeGetName(ZoketRoomType type) { return zoket::form::NameOf(kRoomTypes, type); }

namespace {

QelJson* RoomInfoMessageToJson(const ZoketChatMessage* message, QelJson* object, QelAllocator*) {
  return ZoketChatMessageToJson(message, object);
}

}  // namespace

QelJson* ZoketRoomInfoToJson(const ZoketRoomInfo* room, QelJson* object, QelAllocator* allocator) {
  using namespace zoket::form;
  QelJsonObjectSetBool(object, "IsFavorite", room->IsFavorite == 1);
  QelJsonObjectSetBool(object, "IsPublic", room->IsPublic == 1);
  QelJsonObjectSetUint64(object, "creationTime", static_cast<QelUint64>(room->creationTime));
  QelJsonObjectSetString(object, "description", QelStringCStr(&room->description));
  QelJsonObjectSetString(object, "id", QelStringCStr(&room->id));
  QelJsonObjectSetString(object, "language", QelStringCStr(&room->language));
  WriteArray(object, "messageList", room->messageList.begin, room->messageList.end, RoomInfoMessageToJson, allocator);
  QelJsonObjectSetString(object, "name", QelStringCStr(&room->name));
  QelJsonObjectSetInt64(object, "numUsers", room->numUsers);
  WriteStrings(object, "ownerList", &room->ownerList, allocator);
  WriteEnum(object, "type", kRoomTypes, room->type);
  WriteStrings(object, "userList", &room->userList, allocator);
  return object;
}

ZoketRoomInfo* ZoketRoomInfoFromJson(ZoketRoomInfo* room, const QelJson* value, QelAllocator* allocator) {
  using namespace zoket::form;
  RoomInfoEmpty(room, nullptr, allocator);
  if (!QelJsonIsObject(value)) return room;
  ReadBool(value, "IsFavorite", &room->IsFavorite);
  ReadBool(value, "IsPublic", &room->IsPublic);
  if (QelUint64 time; ReadUnsigned(value, "creationTime", &time)) room->creationTime = static_cast<QelTime>(time);
  ReadString(value, "description", &room->description);
  ReadString(value, "id", &room->id);
  ReadString(value, "language", &room->language);
  ReadArray(value, "messageList", &room->messageList, ZoketChatMessageFromJson, QelVector_ZoketChatMessagePushBack,
            ZoketChatMessageDestruct, allocator);
  ReadString(value, "name", &room->name);
  if (QelInt64 users; ReadSigned(value, "numUsers", &users)) room->numUsers = static_cast<QelInt>(users);
  ReadStrings(value, "ownerList", &room->ownerList);
  ReadEnum(kRoomTypes, value, "type", &room->type);
  ReadStrings(value, "userList", &room->userList);
  return room;
}

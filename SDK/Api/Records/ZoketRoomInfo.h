// ZoketRoomInfo: one conference room as a room search or a recent or
// favourite room listing returns it, with its recent messages, and its JSON
// form. The record owns its strings and lists; construction and copies that
// cannot get memory release what they built and return null.
#pragma once

#include "Api/Records/ZoketChatMessage.h"
#include "Json/QelJsonValue.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

enum ZoketRoomType : QelInt {
  ZOKET_ROOMTYPE_Unknown = 0,
  ZOKET_ROOMTYPE_Conversation = 1,
  ZOKET_ROOMTYPE_Topic = 2,
  ZOKET_ROOMTYPE_Scheduled = 3,
};

struct ZoketRoomInfo {
  QelString id;
  QelString name;
  QelString description;  // the room's subject
  QelString language;
  ZoketRoomType type;
  QelBool IsPublic;
  QelBool IsFavorite;
  QelInt numUsers;
  QelVector_QelString ownerList;
  QelVector_QelString userList;
  QelVector_ZoketChatMessage messageList;
  QelTime creationTime;  // QEL_TIME_INFINITE when unknown
};

// Empty strings and lists bound to `allocator`, type Conversation, both
// flags false, no users, creation time 0.
ZoketRoomInfo* ZoketRoomInfoConstructDefault(ZoketRoomInfo* room, QelAllocator* allocator);
// Copies of the strings and lists, each keeping the allocator of what it copies.
ZoketRoomInfo* ZoketRoomInfoConstruct(ZoketRoomInfo* room, const QelString* id, const QelString* name,
                                      const QelString* description, const QelString* language, ZoketRoomType type,
                                      QelBool isPublic, QelBool isFavorite, QelInt numUsers,
                                      const QelVector_QelString* ownerList, const QelVector_QelString* userList,
                                      const QelVector_ZoketChatMessage* messageList, QelTime creationTime);
ZoketRoomInfo* ZoketRoomInfoConstructCopy(ZoketRoomInfo* room, const ZoketRoomInfo* source);
// Null when memory is refused; the record then holds some of source's fields.
ZoketRoomInfo* ZoketRoomInfoAssign(ZoketRoomInfo* room, const ZoketRoomInfo* source);
void ZoketRoomInfoDestruct(ZoketRoomInfo* room);

QEL_VECTOR_DECLARE(ZoketRoomInfo)

const char* ZoketRoomTypeGetName(ZoketRoomType type);

// Sets "IsFavorite", "IsPublic", "creationTime", "description", "id",
// "language", "messageList", "name", "numUsers", "ownerList", "type" and
// "userList" in that order; a type without a name is left out.
QelJson* ZoketRoomInfoToJson(const ZoketRoomInfo* room, QelJson* object, QelAllocator* allocator);
// Constructs the record from any JSON value: a member of the wrong kind
// reads as absent, a number member that is no number as 0, a flag is true
// for JSON true only; whatever is absent or unmatched keeps the default of
// ZoketRoomInfoConstructDefault. Always returns the record.
ZoketRoomInfo* ZoketRoomInfoFromJson(ZoketRoomInfo* room, const QelJson* value, QelAllocator* allocator);

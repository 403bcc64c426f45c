// What the answers of the user's searches become for the page.
#include "Api/Private/ZoketUserSearch.h"
#include "Xmpp/QelXmppDateTime.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The name of a record field, or "".
const char* ZoketUserRecordFieldName(const QelSharedPtr_QelSearchRecordField* field) {
  const QelSharedPtr_QelSearchRecordFieldAttributes* attributes = QelSearchRecordFieldGetAttributes(field);
  if (attributes == nullptr || attributes->object == nullptr) return "";
  return QelStringCStr(QelSearchRecordFieldAttributesGetName(attributes));
}

// The texts of a field, null when it holds records or nothing.
const QelVector_QelString* ZoketUserRecordFieldTexts(const QelSharedPtr_QelSearchRecordField* field) {
  const QelSharedPtr_QelSearchResultItems* items = QelSearchRecordFieldGetValue(field);
  return items != nullptr && items->object != nullptr ? QelSearchResultItemsGetSimple(items) : nullptr;
}

const QelVector_QelSharedPtr_QelSearchRecord* ZoketUserRecordFieldRecords(
    const QelSharedPtr_QelSearchRecordField* field) {
  const QelSharedPtr_QelSearchResultItems* items = QelSearchRecordFieldGetValue(field);
  return items != nullptr && items->object != nullptr ? QelSearchResultItemsGetRecords(items) : nullptr;
}

// The first text of a field, or "".
const char* ZoketUserRecordFieldCStr(const QelSharedPtr_QelSearchRecordField* field) {
  const QelVector_QelString* texts = ZoketUserRecordFieldTexts(field);
  return texts != nullptr && texts->begin != texts->end ? QelStringCStr(texts->begin) : "";
}

std::string ZoketUserRecordFieldText(const QelSharedPtr_QelSearchRecordField* field) {
  return ZoketUserRecordFieldCStr(field);
}

// Calls visit(name, field) for each field of a record, the name a C string.
template <class Visit>
void ZoketUserRecordFields(const QelSharedPtr_QelSearchRecord* record, Visit visit) {
  if (record->object == nullptr) return;
  const QelSharedPtr_QelSearchRecordContent* content = QelSearchRecordGetContent(record);
  if (content == nullptr || content->object == nullptr) return;
  const QelVector_QelSharedPtr_QelSearchRecordField* fields = QelSearchRecordContentGetFields(content);
  for (const QelSharedPtr_QelSearchRecordField* field = fields->begin; field != fields->end; ++field) {
    if (field->object != nullptr) visit(ZoketUserRecordFieldName(field), field);
  }
}

QelTime ZoketUserRecordTime(const std::string& text) {
  QelTime time = 0;
  return QelXmppDateTimeParse(&time, text.c_str()) != nullptr ? time : QEL_TIME_INFINITE;
}

// A whole decimal number, or `otherwise`.
QelInt64 ZoketUserRecordNumber(const std::string& text, QelInt64 otherwise) {
  if (text.empty()) return otherwise;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' ? value : otherwise;
}

bool ZoketUserAssign(QelString* string, const std::string& text) {
  return QelStringAssignCStrLen(string, text.data(), text.size()) != nullptr;
}

// One message of a record; its body is the field `bodyField`, and a record
// without one is left out when `needsBody`.
bool ZoketUserRoomMessage(const QelSharedPtr_QelSearchRecord* record, const char* bodyField, bool needsBody,
                          QelAllocator* allocator, QelVector_ZoketChatMessage* messages) {
  // Every message starts afresh: a field it lacks is not the last one's.
  std::string userId, text;
  QelInt64 id = 0;
  QelInt type = ZOKET_CHATMESSAGETYPE_Chat;
  QelTime time = QEL_TIME_INFINITE;
  ZoketUserRecordFields(record, [&](const std::string& name, const QelSharedPtr_QelSearchRecordField* field) {
    const std::string value = ZoketUserRecordFieldText(field);
    if (name == "messageId") id = ZoketUserRecordNumber(value, 0);
    if (name == "userId") userId = value;
    if (name == bodyField) text = value;
    if (name == "time") time = ZoketUserRecordTime(value);
    if (name == "type") {
      const QelInt64 number = ZoketUserRecordNumber(value, -1);
      if (number >= 0 && number <= 2) type = static_cast<QelInt>(number);
    }
  });
  if (needsBody && text.empty()) return true;
  QelString sender, body;
  if (QelStringConstructCStrLen(&sender, userId.data(), userId.size(), allocator) == nullptr) return false;
  bool ok = QelStringConstructCStrLen(&body, text.data(), text.size(), allocator) != nullptr;
  if (ok) {
    ZoketChatMessage message;
    ok = ZoketChatMessageConstruct(&message, &sender, ZOKET_CHATMESSAGESENDERTYPE_User, id, &body,
                                   static_cast<ZoketChatMessageType>(type), time, allocator) != nullptr;
    if (ok) {
      ok = QelVector_ZoketChatMessagePushBack(messages, &message);
      ZoketChatMessageDestruct(&message);
    }
    QelStringDestruct(&body);
  }
  QelStringDestruct(&sender);
  return ok;
}

bool ZoketUserRoomItem(const QelSharedPtr_QelSearchRecord* record, QelAllocator* allocator, ZoketRoomInfo* room) {
  bool ok = true;
  ZoketUserRecordFields(record, [&](const std::string& name, const QelSharedPtr_QelSearchRecordField* field) {
    const std::string value = ZoketUserRecordFieldText(field);
    if (name == "id") ok = ZoketUserAssign(&room->id, value) && ok;
    if (name == "name") ok = ZoketUserAssign(&room->name, value) && ok;
    if (name == "language") ok = ZoketUserAssign(&room->language, value) && ok;
    if (name == "subject") ok = ZoketUserAssign(&room->description, value) && ok;
    if (name == "type") {
      room->type = value == "CONVERSATION" ? ZOKET_ROOMTYPE_Conversation
                   : value == "TOPIC"      ? ZOKET_ROOMTYPE_Topic
                   : value == "SCHEDULED"  ? ZOKET_ROOMTYPE_Scheduled
                                           : ZOKET_ROOMTYPE_Unknown;
    }
    if (name == "public") room->IsPublic = value != "0";
    if (name == "favorite") room->IsFavorite = value != "0";
    if (name == "num_users") room->numUsers = static_cast<QelInt>(ZoketUserRecordNumber(value, 0));
    if (name == "last_activity_time") room->creationTime = ZoketUserRecordTime(value);
    if (name == "owner") {
      if (const QelVector_QelString* owners = ZoketUserRecordFieldTexts(field)) {
        for (const QelString* owner = owners->begin; owner != owners->end; ++owner) {
          ok = QelVector_QelStringPushBack(&room->ownerList, owner) && ok;
        }
      }
    }
    if (name == "joined") {
      if (const QelVector_QelSharedPtr_QelSearchRecord* joined = ZoketUserRecordFieldRecords(field)) {
        for (const QelSharedPtr_QelSearchRecord* user = joined->begin; user != joined->end; ++user) {
          ZoketUserRecordFields(user, [&](const std::string& inner, const QelSharedPtr_QelSearchRecordField* id) {
            if (inner != "userId") return;
            QelString text;
            const std::string userId = ZoketUserRecordFieldText(id);
            if (QelStringConstructCStrLen(&text, userId.data(), userId.size(), allocator) == nullptr) {
              ok = false;
              return;
            }
            ok = QelVector_QelStringPushBack(&room->userList, &text) && ok;
            QelStringDestruct(&text);
          });
        }
      }
    }
    if (name == "messages") {
      if (const QelVector_QelSharedPtr_QelSearchRecord* messages = ZoketUserRecordFieldRecords(field)) {
        for (const QelSharedPtr_QelSearchRecord* message = messages->begin; message != messages->end; ++message) {
          ok = ZoketUserRoomMessage(message, "text", false, allocator, &room->messageList) && ok;
        }
      }
    }
  });
  return ok;
}

}  // namespace

ZoketUserSearchResult ZoketUserSearchStatus(QelInt status) {
  switch (status) {
    case QEL_SEARCHRESULTSTATUS_Success: return ZOKET_USERSEARCHRESULT_OK;
    case QEL_SEARCHRESULTSTATUS_SuccessNoTotal: return ZOKET_USERSEARCHRESULT_NoRecords;
    case QEL_SEARCHRESULTSTATUS_BadReply: return ZOKET_USERSEARCHRESULT_MiscLocalError;
    case QEL_SEARCHRESULTSTATUS_ServiceError: return ZOKET_USERSEARCHRESULT_MiscRemoteError;
    case QEL_SEARCHRESULTSTATUS_NoReply: return ZOKET_USERSEARCHRESULT_NoResponse;
    default: return ZOKET_USERSEARCHRESULT_MiscRemoteError;
  }
}

bool ZoketUserSearchContacts(const QelSearchResult* result, QelAllocator* allocator,
                             QelVector_ZoketUserSearchContact* contacts, QelSizeT* numRecords,
                             ZoketUserSearchResult* status) {
  // A page of results holds up to thousands of items: each is copied into
  // place from a blank contact and filled there, so that none is built twice
  // and the list never grows.
  QelVector_ZoketUserSearchContactReserve(contacts, QelVector_ZoketUserSearchContactSize(contacts) +
                                                        QelVector_QelSharedPtr_QelSearchRecordSize(&result->records));
  ZoketUserSearchContact blank;
  bool hasBlank = false;
  bool ok = true;
  QelSizeT made = 0;
  for (const QelSharedPtr_QelSearchRecord* record = result->records.begin; ok && record != result->records.end;
       ++record) {
    // Every item starts empty, whatever the item before it carried.
    const char *jid = "", *nickname = "", *name = "", *photo = nullptr, *timestamp = nullptr;
    ZoketUserRecordFields(record, [&](const char* field, const QelSharedPtr_QelSearchRecordField* value) {
      const char** text = std::strcmp(field, "jid") == 0         ? &jid
                          : std::strcmp(field, "NICKNAME") == 0  ? &nickname
                          : std::strcmp(field, "FN") == 0        ? &name
                          : std::strcmp(field, "PHOTO") == 0     ? &photo
                          : std::strcmp(field, "TIMESTAMP") == 0 ? &timestamp
                                                                 : nullptr;
      if (text != nullptr) *text = ZoketUserRecordFieldCStr(value);
    });
    if (*jid == '\0') continue;
    if (!hasBlank) {
      // The blank's id is the first item's: a contact is never without one.
      QelString id;
      if (QelStringConstructCStr(&id, jid, allocator) == nullptr) return false;
      hasBlank = ZoketUserSearchContactConstruct(&blank, &id, allocator) != nullptr;
      QelStringDestruct(&id);
      if (!hasBlank) return false;
    }
    ++made;
    ok = QelVector_ZoketUserSearchContactPushBack(contacts, &blank);
    if (!ok) break;
    ZoketUserSearchContact* contact = contacts->end - 1;
    if (timestamp != nullptr) contact->timestamp = ZoketUserRecordTime(timestamp);
    ok = QelStringAssignCStr(&contact->id, jid) != nullptr && QelStringAssignCStr(&contact->nickname, nickname) &&
         QelStringAssignCStr(&contact->name, name) &&
         (photo == nullptr || (QelStringAssignCStr(&contact->photo, "data:image/jpeg;base64,") != nullptr &&
                               QelStringAppendCStr(&contact->photo, photo) != nullptr));
  }
  if (hasBlank) ZoketUserSearchContactDestruct(&blank);
  const QelSizeT total = result->count > 0 ? static_cast<QelSizeT>(result->count) : 0;
  *numRecords = made > total ? made : total;
  *status = made > total ? ZOKET_USERSEARCHRESULT_OK : ZoketUserSearchStatus(result->status);
  return ok;
}

bool ZoketUserSearchRooms(const QelSearchResult* result, QelAllocator* allocator, QelVector_ZoketRoomInfo* rooms) {
  bool ok = true;
  for (const QelSharedPtr_QelSearchRecord* record = result->records.begin; record != result->records.end; ++record) {
    // A fresh record for every item.
    ZoketRoomInfo room;
    if (ZoketRoomInfoConstructDefault(&room, allocator) == nullptr) return false;
    room.type = ZOKET_ROOMTYPE_Unknown;
    room.creationTime = QEL_TIME_INFINITE;
    ok = ZoketUserRoomItem(record, allocator, &room) && ok;
    if (!QelStringIsEmpty(&room.id)) ok = QelVector_ZoketRoomInfoPushBack(rooms, &room) && ok;
    ZoketRoomInfoDestruct(&room);
  }
  return ok;
}

bool ZoketUserSearchMessages(const QelSearchResult* result, QelAllocator* allocator,
                             QelVector_ZoketChatMessage* messages) {
  bool ok = true;
  for (const QelSharedPtr_QelSearchRecord* record = result->records.begin; record != result->records.end; ++record) {
    ok = ZoketUserRoomMessage(record, "message", true, allocator, messages) && ok;
  }
  return ok;
}

std::string ZoketUserOldestPrivateRoom(const QelSearchResult* result, QelTime before) {
  std::string found;
  QelTime best = before;
  for (const QelSharedPtr_QelSearchRecord* record = result->records.begin; record != result->records.end; ++record) {
    // Each item on its own: a field it lacks is not the last item's.
    std::string id, isPublic;
    QelTime created = QEL_TIME_INFINITE;
    ZoketUserRecordFields(record, [&](const std::string& name, const QelSharedPtr_QelSearchRecordField* field) {
      if (name == "id") id = ZoketUserRecordFieldText(field);
      if (name == "public") isPublic = ZoketUserRecordFieldText(field);
      if (name == "creation_time") created = ZoketUserRecordTime(ZoketUserRecordFieldText(field));
    });
    if (!id.empty() && isPublic == "0" && created < best) {
      found = id;
      best = created;
    }
  }
  return found;
}

// Hosted rooms' answers to iq requests: member lists and their changes,
// unique room names, message history, message cursors and media starts;
// and the forwards through which the service's searches and discovery ask
// the listener.
#include "Xmpp/Bindings/QelXmppMessageCursor.h"
#include "Xmpp/Bindings/QelXmppMucAdmin.h"
#include "Xmpp/Bindings/QelXmppMucHistory.h"
#include "Xmpp/Private/QelXmppRoomServiceSupport.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppSignalingStack.h"

using qel::xmpp::RoomServiceAsk;
using qel::xmpp::RoomServiceText;

namespace {

constexpr QelInt kRoomRequestBadRequest = 1;
constexpr QelInt kRoomRequestFeatureNotImplemented = 3;
constexpr QelInt kRoomRequestItemNotFound = 7;
constexpr QelInt kRoomRequestForbidden = 4;
constexpr QelInt kRoomRequestNotAcceptable = 9;
constexpr QelInt kRoomRequestServiceUnavailable = 20;
enum : QelInt { kRoomRequestAuth = 0, kRoomRequestCancel = 1, kRoomRequestModify = 3 };

// The room (bare "to") and the requester (bare "from") of a request; a
// request from elsewhere than a user, or to another component's room, is
// refused here.
class RoomRequest {
 public:
  RoomRequest(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply)
      : room_(service->allocator), requester_(service->allocator) {
    valid_ = qel::xmpp::RoomServiceAddresses(service, QelXmppIqGetFrom(request), QelXmppIqGetTo(request), room_.get(),
                                             nullptr, requester_.get());
    if (!valid_) QelXmppIqSetErrorCondition(reply, kRoomRequestBadRequest, kRoomRequestModify, service->allocator);
  }
  bool valid() const { return valid_; }
  const QelString* room() const { return room_.get(); }
  const QelString* requester() const { return requester_.get(); }

 private:
  RoomServiceText room_;
  RoomServiceText requester_;
  bool valid_ = false;
};

const QelXmppIqPayload* RoomRequestPayload(const QelXmppIq* request) { return QelXmppIqGetPayload(request); }

// The clearances a muc#admin get asks for, from its first item.
QelUint RoomRequestMask(const QelXmppMucAdminItem* item) {
  const QelXmppMucAdminItemAttrsAffiliation* affiliation = QelXmppMucAdminItemGetAffiliation(item);
  const QelXmppMucAdminItemAttrsRole* role = QelXmppMucAdminItemGetRole(item);
  const auto roleIs = [&](QelXmppMucAdminItemAttrsRole r) { return role != nullptr && *role == r; };
  if (affiliation == nullptr) {
    if (roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_moderator)) return 56;
    return roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_participant) ? 4 : 0;
  }
  switch (*affiliation) {
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_admin:
      return role == nullptr || roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_moderator) ? 16 : 0;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_member:
      if (role == nullptr) return 12;
      if (roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_moderator)) return 8;
      return roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_participant) ? 4 : 0;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_outcast:
      return role == nullptr || roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_none) ? 1 : 0;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_owner:
      return role == nullptr || roleIs(QEL_XMPPMUCADMINITEMATTRSROLE_moderator) ? 32 : 0;
    default: return 0;
  }
}

bool RoomRequestAnswerItem(QelVector_QelXmppMucAdminItem* items, const QelPair_QelString__QelRoomClearance* entry,
                           QelAllocator* allocator) {
  QelXmppMucAdminItem item;
  QelXmppMucAdminItemConstruct(&item, allocator);
  bool ok = QelXmppMucAdminItemSetJid(&item, &entry->first) != nullptr;
  switch (entry->second) {
    case QEL_ROOMCLEARANCE_OUTCAST:
      ok = ok && QelXmppMucAdminItemSetAffiliation(&item, QEL_XMPPMUCADMINITEMATTRSAFFILIATION_outcast) != nullptr;
      break;
    case QEL_ROOMCLEARANCE_MEMBER:
      ok = ok && QelXmppMucAdminItemSetAffiliation(&item, QEL_XMPPMUCADMINITEMATTRSAFFILIATION_member) != nullptr;
      break;
    case QEL_ROOMCLEARANCE_MODERATOR:
      ok = ok && QelXmppMucAdminItemSetRole(&item, QEL_XMPPMUCADMINITEMATTRSROLE_moderator) != nullptr;
      break;
    case QEL_ROOMCLEARANCE_ADMIN:
      ok = ok && QelXmppMucAdminItemSetAffiliation(&item, QEL_XMPPMUCADMINITEMATTRSAFFILIATION_admin) != nullptr;
      break;
    case QEL_ROOMCLEARANCE_OWNER:
      ok = ok && QelXmppMucAdminItemSetAffiliation(&item, QEL_XMPPMUCADMINITEMATTRSAFFILIATION_owner) != nullptr;
      break;
    default: break;
  }
  ok = ok && QelVector_QelXmppMucAdminItemPushBack(items, &item);
  QelXmppMucAdminItemDestruct(&item);
  return ok;
}

void QelXmppRoomServiceProcessAdminGet(QelXmppRoomService* service, const RoomRequest& r,
                                       const QelXmppMucAdminQuery* query, QelXmppIq* reply) {
  const QelVector_QelXmppMucAdminItem* asked = QelXmppMucAdminQueryGetItem(query);
  if (asked == nullptr || asked->begin == asked->end) return;
  const QelUint mask = RoomRequestMask(asked->begin);
  QelAllocator* allocator = service->allocator;
  QelVector_QelPair_QelString__QelRoomClearance users;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&users, allocator);
  const QelInt result =
      RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
        return l->ops->getUsersByClearance(l, r.room(), r.requester(), mask, &users);
      });
  if (result != QEL_XMPPROOMSERVICE_Ok) {
    QelXmppRoomServiceReplyError(reply, result, allocator);
  } else {
    QelVector_QelXmppMucAdminItem items;
    QelVector_QelXmppMucAdminItemConstruct(&items, allocator);
    bool ok = true;
    for (const auto* entry = users.begin; ok && entry != users.end; ++entry)
      ok = RoomRequestAnswerItem(&items, entry, allocator);
    QelXmppMucAdminQuery answer;
    QelXmppMucAdminQueryConstruct(&answer, allocator);
    QelXmppIqPayload payload;
    if (ok && QelXmppMucAdminQuerySetItem(&answer, &items) != nullptr &&
        QelXmppIqPayloadConstructMucAdminQuery(&payload, &answer, allocator) != nullptr) {
      QelXmppIqSetPayload(reply, &payload);
      QelXmppIqPayloadDestruct(&payload);
    }
    QelXmppMucAdminQueryDestruct(&answer);
    QelVector_QelXmppMucAdminItemDestruct(&items);
  }
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&users);
}

QelInt RoomRequestClearance(QelXmppMucAdminItemAttrsAffiliation affiliation) {
  switch (affiliation) {
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_admin: return QEL_ROOMCLEARANCE_ADMIN;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_member: return QEL_ROOMCLEARANCE_MEMBER;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_outcast: return QEL_ROOMCLEARANCE_OUTCAST;
    case QEL_XMPPMUCADMINITEMATTRSAFFILIATION_owner: return QEL_ROOMCLEARANCE_OWNER;
    default: return QEL_ROOMCLEARANCE_NONMEMBER;
  }
}

// One role change of an occupant named by nick; its listener result.
QelInt RoomRequestRoleChange(QelXmppRoomService* service, const RoomRequest& r, const QelXmppMucAdminItem* item,
                             QelXmppMucAdminItemAttrsRole role, const QelString* nick) {
  if (role == QEL_XMPPMUCADMINITEMATTRSROLE_visitor) return QEL_XMPPROOMSERVICE_NotAcceptable;
  RoomServiceText occupant(service->allocator);
  if (!qel::xmpp::RoomServiceOccupantAddress(occupant.get(), r.room(), nick)) return QEL_XMPPROOMSERVICE_Unavailable;
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    if (role == QEL_XMPPMUCADMINITEMATTRSROLE_none)
      return l->ops->kickOccupant(l, r.room(), r.requester(), occupant.get(), QelXmppMucAdminItemGetReason(item));
    return l->ops->setModerator(l, r.room(), r.requester(), occupant.get(),
                                role == QEL_XMPPMUCADMINITEMATTRSROLE_moderator);
  });
}

void RoomRequestAdminChange(QelXmppRoomService* service, const RoomRequest& r, const QelXmppMucAdminQuery* query,
                            QelXmppIq* reply) {
  QelAllocator* allocator = service->allocator;
  QelVector_QelPair_QelString__QelRoomClearance changes;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&changes, allocator);
  QelInt result = QEL_XMPPROOMSERVICE_Ok;
  const QelVector_QelXmppMucAdminItem* items = QelXmppMucAdminQueryGetItem(query);
  for (const QelXmppMucAdminItem* item = items != nullptr ? items->begin : nullptr;
       items != nullptr && item != items->end && result == QEL_XMPPROOMSERVICE_Ok; ++item) {
    const QelXmppMucAdminItemAttrsAffiliation* affiliation = QelXmppMucAdminItemGetAffiliation(item);
    const QelXmppMucAdminItemAttrsRole* role = QelXmppMucAdminItemGetRole(item);
    const QelString* jid = QelXmppMucAdminItemGetJid(item);
    const QelString* nick = QelXmppMucAdminItemGetNick(item);
    if (affiliation != nullptr) {
      if (jid == nullptr) continue;
      QelPair_QelString__QelRoomClearance pair;
      if (QelStringConstructCopy(&pair.first, jid) == nullptr) {
        result = QEL_XMPPROOMSERVICE_Unavailable;
        break;
      }
      pair.second = static_cast<QelRoomClearance>(RoomRequestClearance(*affiliation));
      if (!QelVector_QelPair_QelString__QelRoomClearancePushBack(&changes, &pair))
        result = QEL_XMPPROOMSERVICE_Unavailable;
      QelStringDestruct(&pair.first);
    } else if (role != nullptr && nick != nullptr) {
      result = RoomRequestRoleChange(service, r, item, *role, nick);
    }
  }
  if (result == QEL_XMPPROOMSERVICE_Ok && changes.begin != changes.end) {
    result = RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
      return l->ops->setClearances(l, r.room(), r.requester(), &changes);
    });
  }
  QelXmppRoomServiceReplyError(reply, result, allocator);
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&changes);
}

bool RoomRequestHistoryItem(QelVector_QelXmppMucHistoryItemType* items, const QelString* room,
                            const QelRoomHistoryEntry* entry, QelAllocator* allocator) {
  char stamp[32];
  QelXmppDateTimeFormat(entry->time, stamp, sizeof stamp);
  RoomServiceText from(allocator);
  if (!qel::xmpp::RoomServiceOccupantAddress(from.get(), room, &entry->senderNickname)) return false;
  QelXmppMucHistoryItemType item;
  if (QelXmppMucHistoryItemTypeConstructWithMessageidTimestampFromBodyCStr(
          &item, static_cast<QelInt64>(entry->messageId), stamp, from.c_str(), QelStringCStr(&entry->body),
          allocator) == nullptr)
    return false;
  const QelInt kind = QelRoomHistoryEntryGetReportedType(entry);
  const QelXmppMucHistoryMessageType type = kind == 1   ? QEL_XMPPMUCHISTORYMESSAGETYPE_mediastart
                                            : kind == 2 ? QEL_XMPPMUCHISTORYMESSAGETYPE_mediastop
                                                        : QEL_XMPPMUCHISTORYMESSAGETYPE_chat;
  const bool ok = (QelStringIsEmpty(&entry->furtherText) ||
                   QelXmppMucHistoryItemTypeSetOfrom(&item, &entry->furtherText) != nullptr) &&
                  QelXmppMucHistoryItemTypeSetType(&item, type) != nullptr &&
                  QelVector_QelXmppMucHistoryItemTypePushBack(items, &item);
  QelXmppMucHistoryItemTypeDestruct(&item);
  return ok;
}

void RoomRequestHistoryAnswer(const QelString* room, const QelRoomHistory* history, QelXmppIq* reply,
                              QelAllocator* allocator) {
  QelVector_QelXmppMucHistoryItemType items;
  QelVector_QelXmppMucHistoryItemTypeConstruct(&items, allocator);
  bool ok = true;
  for (const QelRoomHistoryEntry* e = history->entries.begin; ok && e != history->entries.end; ++e)
    ok = RoomRequestHistoryItem(&items, room, e, allocator);
  QelXmppMucHistoryHistoryType answer;
  QelXmppMucHistoryHistoryTypeConstructWithCount(&answer, history->count, allocator);
  QelXmppMucHistoryQueryChoice choice;
  QelXmppMucHistoryQuery query;
  QelXmppIqPayload payload;
  ok = ok && QelXmppMucHistoryHistoryTypeSetItem(&answer, &items) != nullptr &&
       QelXmppMucHistoryQueryChoiceConstructWithHistory(&choice, &answer, allocator) != nullptr;
  if (ok) {
    if (QelXmppMucHistoryQueryConstructWithChoice(&query, &choice, allocator) != nullptr) {
      if (QelXmppIqPayloadConstructMucHistoryQuery(&payload, &query, allocator) != nullptr) {
        QelXmppIqSetPayload(reply, &payload);
        QelXmppIqPayloadDestruct(&payload);
      }
      QelXmppMucHistoryQueryDestruct(&query);
    }
    QelXmppMucHistoryQueryChoiceDestruct(&choice);
  }
  QelXmppMucHistoryHistoryTypeDestruct(&answer);
  QelVector_QelXmppMucHistoryItemTypeDestruct(&items);
}

void RoomRequestCursorAnswer(const QelVector_QelRoomCursorPosition* positions, QelXmppIq* reply,
                             QelAllocator* allocator) {
  QelVector_QelXmppMessageCursorParticipantPosType entries;
  QelVector_QelXmppMessageCursorParticipantPosTypeConstruct(&entries, allocator);
  bool ok = true;
  for (const QelRoomCursorPosition* p = positions->begin; ok && p != positions->end; ++p) {
    QelXmppMessageCursorParticipantPosType entry;
    ok = QelXmppMessageCursorParticipantPosTypeConstructWithParticipantPos(&entry, &p->participant, p->position,
                                                                           allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelXmppMessageCursorParticipantPosTypePushBack(&entries, &entry);
      QelXmppMessageCursorParticipantPosTypeDestruct(&entry);
    }
  }
  QelXmppMessageCursorCursorPosType answer;
  QelXmppMessageCursorQueryChoice choice;
  QelXmppMessageCursorQuery query;
  QelXmppIqPayload payload;
  if (ok && QelXmppMessageCursorCursorPosTypeConstructWithParticipantpos(&answer, &entries, allocator) != nullptr) {
    if (QelXmppMessageCursorQueryChoiceConstructWithCursorpos(&choice, &answer, allocator) != nullptr) {
      if (QelXmppMessageCursorQueryConstructWithChoice(&query, &choice, allocator) != nullptr) {
        if (QelXmppIqPayloadConstructMessageCursorQuery(&payload, &query, allocator) != nullptr) {
          QelXmppIqSetPayload(reply, &payload);
          QelXmppIqPayloadDestruct(&payload);
        }
        QelXmppMessageCursorQueryDestruct(&query);
      }
      QelXmppMessageCursorQueryChoiceDestruct(&choice);
    }
    QelXmppMessageCursorCursorPosTypeDestruct(&answer);
  }
  QelVector_QelXmppMessageCursorParticipantPosTypeDestruct(&entries);
}

}  // namespace

void QelXmppRoomServiceReplyError(QelXmppIq* reply, QelInt result, QelAllocator* allocator) {
  switch (result) {
    case QEL_XMPPROOMSERVICE_Ok: return;
    case QEL_XMPPROOMSERVICE_NotFound:
    case QEL_XMPPROOMSERVICE_NoSuchRoom:
      QelXmppIqSetErrorCondition(reply, kRoomRequestItemNotFound, kRoomRequestCancel, allocator);
      return;
    case QEL_XMPPROOMSERVICE_Forbidden:
      QelXmppIqSetErrorCondition(reply, kRoomRequestForbidden, kRoomRequestAuth, allocator);
      return;
    case QEL_XMPPROOMSERVICE_NotAcceptable:
      QelXmppIqSetErrorCondition(reply, kRoomRequestNotAcceptable, kRoomRequestModify, allocator);
      return;
    default: QelXmppIqSetErrorCondition(reply, kRoomRequestServiceUnavailable, kRoomRequestCancel, allocator); return;
  }
}

void QelXmppRoomServiceProcessAdminQuery(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = RoomRequestPayload(request);
  const QelXmppMucAdminQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucAdminQuery(payload) : nullptr;
  if (query == nullptr) return;
  const RoomRequest r(service, request, reply);
  if (!r.valid()) return;
  const QelXmppIqAttrsType* type = QelXmppIqGetType(request);
  if (type != nullptr && *type == QEL_XMPPIQATTRSTYPE_get) {
    QelXmppRoomServiceProcessAdminGet(service, r, query, reply);
  } else {
    RoomRequestAdminChange(service, r, query, reply);
  }
}

void QelXmppRoomServiceProcessUnique(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const RoomRequest r(service, request, reply);
  if (!r.valid()) return;
  QelAllocator* allocator = service->allocator;
  RoomServiceText address(allocator);
  const QelInt result = RoomServiceAsk(
      service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
      [&](QelXmppRoomServiceListener* l) { return l->ops->getUniqueRoomName(l, r.requester(), address.get()); });
  if (result != QEL_XMPPROOMSERVICE_Ok) {
    QelXmppRoomServiceReplyError(reply, result, allocator);
    return;
  }
  RoomServiceText node(allocator);
  QelXmppIqPayload payload;
  if (!qel::xmpp::RoomServiceSplit(address.get(), nullptr, node.get(), nullptr) || node.empty()) {
    QelXmppIqSetErrorCondition(reply, kRoomRequestServiceUnavailable, kRoomRequestCancel, allocator);
  } else if (QelXmppIqPayloadConstructUnique(&payload, node.get(), allocator) != nullptr) {
    QelXmppIqSetPayload(reply, &payload);
    QelXmppIqPayloadDestruct(&payload);
  }
}

void QelXmppRoomServiceProcessHistory(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = RoomRequestPayload(request);
  const QelXmppMucHistoryQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucHistoryQuery(payload) : nullptr;
  const QelXmppMucHistoryGetHistoryType* get = query != nullptr ? QelXmppMucHistoryQueryGetGethistory(query) : nullptr;
  QelAllocator* allocator = service->allocator;
  if (get == nullptr) {
    // Only requests for history are served; a page sent to us is not one.
    QelXmppIqSetErrorCondition(reply, kRoomRequestFeatureNotImplemented, kRoomRequestCancel, allocator);
    return;
  }
  const RoomRequest r(service, request, reply);
  if (!r.valid()) return;
  QelXmppRoomHistoryQuery asked{QEL_ROOMHISTORYAPEX_MessageId, 0, 0, 0};
  if (const QelInt64* id = QelXmppMucHistoryGetHistoryTypeGetApexmessageid(get)) {
    asked.apex = *id;
  } else if (const QelString* stamp = QelXmppMucHistoryGetHistoryTypeGetApextimestamp(get)) {
    QelTime time = 0;
    asked.apexKind = QEL_ROOMHISTORYAPEX_Timestamp;
    if (QelXmppDateTimeParse(&time, QelStringCStr(stamp)) != nullptr) asked.apex = time;
  }
  if (const QelUint* before = QelXmppMucHistoryGetHistoryTypeGetBefore(get)) asked.before = *before;
  if (const QelUint* after = QelXmppMucHistoryGetHistoryTypeGetAfter(get)) asked.after = *after;
  QelRoomHistory history;
  QelRoomHistoryConstruct(&history, allocator);
  const QelInt result = RoomServiceAsk(
      service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
      [&](QelXmppRoomServiceListener* l) { return l->ops->getHistory(l, r.room(), r.requester(), &asked, &history); });
  if (result != QEL_XMPPROOMSERVICE_Ok) {
    QelXmppRoomServiceReplyError(reply, result, allocator);
  } else {
    RoomRequestHistoryAnswer(r.room(), &history, reply, allocator);
  }
  QelRoomHistoryDestruct(&history);
}

void QelXmppRoomServiceProcessCursor(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = RoomRequestPayload(request);
  const QelXmppMessageCursorQuery* query =
      payload != nullptr ? QelXmppIqPayloadGetMessageCursorQuery(payload) : nullptr;
  const QelXmppMessageCursorGetCursorType* get =
      query != nullptr ? QelXmppMessageCursorQueryGetGetcursor(query) : nullptr;
  QelAllocator* allocator = service->allocator;
  if (get == nullptr) {
    QelXmppIqSetErrorCondition(reply, kRoomRequestFeatureNotImplemented, kRoomRequestCancel, allocator);
    return;
  }
  const RoomRequest r(service, request, reply);
  if (!r.valid()) return;
  const QelVector_QelString* participants = QelXmppMessageCursorGetCursorTypeGetParticipant(get);
  if (participants != nullptr && participants->begin == participants->end) participants = nullptr;
  QelVector_QelRoomCursorPosition positions;
  QelVector_QelRoomCursorPositionConstructDefault(&positions, allocator);
  const QelInt result =
      RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
        return l->ops->getMessageCursor(l, r.room(), r.requester(), participants, &positions);
      });
  if (result != QEL_XMPPROOMSERVICE_Ok) {
    QelXmppRoomServiceReplyError(reply, result, allocator);
  } else if (positions.begin != positions.end) {
    RoomRequestCursorAnswer(&positions, reply, allocator);
  }
  QelVector_QelRoomCursorPositionDestruct(&positions);
}

void QelXmppRoomServiceProcessMediaStart(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = RoomRequestPayload(request);
  const QelXmppMucMediaStart* start = payload != nullptr ? QelXmppIqPayloadGetStart(payload) : nullptr;
  if (start == nullptr) return;
  const RoomRequest r(service, request, reply);
  if (!r.valid()) return;
  const QelString* from = QelXmppIqGetFrom(request);
  const QelInt result = RoomServiceAsk(
      service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
      [&](QelXmppRoomServiceListener* l) { return l->ops->mediaStartReceived(l, r.room(), from, start); });
  QelXmppRoomServiceReplyError(reply, result, service->allocator);
}

// A stop needs no answer beyond the empty result.
void QelXmppRoomServiceProcessMediaStop(QelXmppRoomService*, const QelXmppIq*, QelXmppIq*) {}

QelInt QelXmppRoomServiceGetBasicSearchFields(QelXmppRoomService* service, const QelString* requester,
                                              QelVector_QelSearchField* fields) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->getBasicSearchFields(l, requester, fields);
  });
}

QelInt QelXmppRoomServiceBasicSearch(QelXmppRoomService* service, const QelString* requester,
                                     const QelVector_QelSearchFieldValue* values, QelUint startIndex,
                                     QelUint maxResults, QelSearchResult* result) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->basicSearch(l, requester, values, startIndex, maxResults, result);
  });
}

QelInt QelXmppRoomServiceGetAdvancedSearchFields(QelXmppRoomService* service, const QelString* requester,
                                                 QelSearchFieldsResult* fields) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->getAdvancedSearchFields(l, requester, fields);
  });
}

QelInt QelXmppRoomServiceAdvancedSearch(QelXmppRoomService* service, const QelString* requester,
                                        const QelXmppAdvancedSearchFindType* find,
                                        const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                                        const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                                        QelUint maxResults, QelSearchResult* result) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->advancedSearch(l, requester, find, returnFields, orderBy, offset, maxResults, result);
  });
}

QelInt QelXmppRoomServiceGetAdvancedSearchFieldsOfType(QelXmppRoomService* service, const QelString* type,
                                                       const QelString* requester, QelSearchFieldsResult* fields) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->getAdvancedSearchFieldsOfType(l, type, requester, fields);
  });
}

QelInt QelXmppRoomServiceAdvancedSearchOfType(QelXmppRoomService* service, const QelString* type,
                                              const QelString* requester, const QelXmppAdvancedSearchFindType* find,
                                              const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                                              const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                                              QelUint maxResults, QelSearchResult* result) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
    return l->ops->advancedSearchOfType(l, type, requester, find, returnFields, orderBy, offset, maxResults, result);
  });
}

QelBool QelXmppRoomServiceGetRoomProperties(QelXmppRoomService* service, const QelString* room,
                                            const QelString* requester, QelRoomProperties* properties) {
  return RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
           return l->ops->getRoomProperties(l, room, requester, properties);
         }) == QEL_XMPPROOMSERVICE_Ok;
}

// What the hosted rooms say to their occupants, on the listener's behalf:
// presences, subjects, messages, receipts, chat states and media signals.
#include "Os/QelLog.h"
#include "Xmpp/Bindings/QelXmppAddress.h"
#include "Xmpp/Bindings/QelXmppDelay.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"
#include "Xmpp/Bindings/QelXmppMuc.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomServiceSupport.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppShow.h"
#include "Xmpp/QelXmppSignalingStack.h"

#include <cinttypes>

using qel::xmpp::RoomServiceAsk;
using qel::xmpp::RoomServiceTell;
using qel::xmpp::RoomServiceText;

namespace {

// Condition indices of the stanza error and its types.
enum : QelInt {
  kRoomSendItemNotFound = 7,
  kRoomSendNotAuthorized = 10,
  kRoomSendRegistrationRequired = 16,
  kRoomSendForbidden = 4,
  kRoomSendServiceUnavailable = 20,
};
enum : QelInt { kRoomSendAuth = 0, kRoomSendCancel = 1, kRoomSendWait = 4 };

void RoomSendLog(const QelRoomServiceOccupant* occupant, const char* operation) {
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "%s: %s",
          QelStringCStr(QelRoomServiceOccupantGetLabel(occupant)), operation);
}

bool RoomSendOccupantAddress(QelString* out, const QelRoomServiceOccupant* occupant) {
  return qel::xmpp::RoomServiceOccupantAddress(out, QelRoomServiceOccupantGetRoomAddress(occupant),
                                               QelRoomServiceOccupantGetNickname(occupant));
}

// A groupchat message to the recipient from `from` with the given payload.
bool RoomSendGroupchat(QelXmppRoomService* service, const QelString* from, const QelRoomServiceOccupant* recipient,
                       const QelVector_QelXmppMessagePayload* payload) {
  QelXmppMessage message;
  QelXmppMessageConstruct(&message, service->allocator);
  const bool built = QelXmppMessageSetFrom(&message, from) != nullptr &&
                     QelXmppMessageSetTo(&message, QelRoomServiceOccupantGetUserAddress(recipient)) != nullptr &&
                     QelXmppMessageSetType(&message, QEL_XMPPMESSAGEATTRSTYPE_groupchat) != nullptr &&
                     QelXmppMessageSetPayload(&message, payload) != nullptr;
  const bool sent = built && QelXmppSignalingConnectionSendMessage(service->connection, &message);
  QelXmppMessageDestruct(&message);
  return sent;
}

// A message payload of one member, built by `make` into a fresh choice.
template <typename Make>
bool RoomSendAppend(QelVector_QelXmppMessagePayload* payload, QelAllocator* allocator, Make make) {
  QelXmppMessagePayload child;
  const bool made = make(&child) != nullptr;
  const bool added = made && QelVector_QelXmppMessagePayloadPushBack(payload, &child);
  if (made) QelXmppMessagePayloadDestruct(&child);
  (void)allocator;
  return added;
}

bool RoomSendChatState(QelVector_QelXmppMessagePayload* payload, QelInt state, QelAllocator* allocator) {
  return RoomSendAppend(payload, allocator, [&](QelXmppMessagePayload* c) {
    switch (state) {
      case QEL_XMPPROOMCHATSTATE_Active: return QelXmppMessagePayloadConstructActive(c, 0, allocator);
      case QEL_XMPPROOMCHATSTATE_Composing: return QelXmppMessagePayloadConstructComposing(c, 0, allocator);
      case QEL_XMPPROOMCHATSTATE_Gone: return QelXmppMessagePayloadConstructGone(c, 0, allocator);
      case QEL_XMPPROOMCHATSTATE_Inactive: return QelXmppMessagePayloadConstructInactive(c, 0, allocator);
      case QEL_XMPPROOMCHATSTATE_Paused: return QelXmppMessagePayloadConstructPaused(c, 0, allocator);
      default: return static_cast<QelXmppMessagePayload*>(nullptr);
    }
  });
}

// The delay and original-sender extensions of a message from the history.
bool RoomSendHistoryExtensions(QelXmppMessage* message, const QelRoomServiceOccupant* recipient,
                               const QelRoomServiceMessage* m, QelBool semiAnonymous, QelAllocator* allocator) {
  char stamp[32];
  QelXmppDateTimeFormat(QelRoomServiceMessageGetTime(m), stamp, sizeof stamp);
  RoomServiceText stampText(allocator);
  RoomServiceText empty(allocator);
  QelVector_QelXmppMessageExtension extensions;
  QelVector_QelXmppMessageExtensionConstruct(&extensions, allocator);
  QelXmppDelayElement delay;
  bool ok = QelStringAssignCStr(stampText.get(), stamp) != nullptr &&
            QelXmppDelayElementConstructWithStamp(&delay, empty.get(), stampText.get(), allocator) != nullptr;
  if (ok) {
    QelXmppMessageExtension extension;
    ok = QelXmppDelayElementSetFrom(&delay, QelRoomServiceOccupantGetRoomAddress(recipient)) != nullptr &&
         QelXmppMessageExtensionConstructDelay(&extension, &delay, allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelXmppMessageExtensionPushBack(&extensions, &extension);
      QelXmppMessageExtensionDestruct(&extension);
    }
    QelXmppDelayElementDestruct(&delay);
  }
  const QelString* ofrom = QelRoomServiceMessageGetFurtherAddress(m);
  if (ok && !semiAnonymous && ofrom != nullptr && !QelStringIsEmpty(ofrom)) {
    QelXmppAddress address;
    QelXmppAddressConstructWithType(&address, 0, QEL_XMPPADDRESSATTRSTYPE_ofrom, allocator);
    QelVector_QelXmppAddress list;
    QelVector_QelXmppAddressConstruct(&list, allocator);
    QelXmppAddresses addresses;
    QelXmppMessageExtension extension;
    ok = QelXmppAddressSetJid(&address, ofrom) != nullptr && QelVector_QelXmppAddressPushBack(&list, &address) &&
         QelXmppAddressesConstructWithAddress(&addresses, &list, allocator) != nullptr;
    if (ok) {
      ok = QelXmppMessageExtensionConstructAddresses(&extension, &addresses, allocator) != nullptr;
      if (ok) {
        ok = QelVector_QelXmppMessageExtensionPushBack(&extensions, &extension);
        QelXmppMessageExtensionDestruct(&extension);
      }
      QelXmppAddressesDestruct(&addresses);
    }
    QelVector_QelXmppAddressDestruct(&list);
    QelXmppAddressDestruct(&address);
  }
  ok = ok && QelXmppMessageSetExtension(message, &extensions) != nullptr;
  QelVector_QelXmppMessageExtensionDestruct(&extensions);
  return ok;
}

// An iq set from the occupant's room address to the occupant, without an
// answer callback.
bool RoomSendIq(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant, const QelXmppIqPayload* payload) {
  RoomServiceText from(service->allocator);
  QelXmppIq iq;
  QelXmppIqConstructWithId(&iq, "1", QEL_XMPPIQATTRSTYPE_set, service->allocator);
  const bool built = RoomSendOccupantAddress(from.get(), occupant) && QelXmppIqSetFrom(&iq, from.get()) != nullptr &&
                     QelXmppIqSetTo(&iq, QelRoomServiceOccupantGetUserAddress(occupant)) != nullptr &&
                     QelXmppIqSetPayload(&iq, payload) != nullptr;
  QelTransaction* transaction =
      built ? QelXmppSignalingConnectionSendIq(service->connection, &iq, nullptr, nullptr) : nullptr;
  if (transaction != nullptr) QelTransactionRemoveReference(transaction);
  QelXmppIqDestruct(&iq);
  return transaction != nullptr;
}

bool RoomSendMediaProperty(QelVector_QelXmppMucMediaProperty* props, const QelString* name, const char* value,
                           QelXmppMucMediaPropertyType type, QelAllocator* allocator) {
  RoomServiceText text(allocator);
  QelXmppMucMediaProperty prop;
  if (QelStringAssignCStr(text.get(), value) == nullptr ||
      QelXmppMucMediaPropertyConstructWithNameValueType(&prop, name, text.get(), type, allocator) == nullptr)
    return false;
  const bool added = QelVector_QelXmppMucMediaPropertyPushBack(props, &prop);
  QelXmppMucMediaPropertyDestruct(&prop);
  return added;
}

}  // namespace

QelBool QelXmppRoomServiceSetItemClearance(QelXmppMucUserItem* item, QelInt clearance, QelBool present) {
  QelXmppMucUserItemAttrsAffiliation affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_none;
  QelXmppMucUserItemAttrsRole role = QEL_XMPPMUCUSERITEMATTRSROLE_participant;
  switch (clearance) {
    case QEL_ROOMCLEARANCE_OUTCAST:
      role = QEL_XMPPMUCUSERITEMATTRSROLE_none;
      affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_outcast;
      break;
    case QEL_ROOMCLEARANCE_MEMBER: affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_member; break;
    case QEL_ROOMCLEARANCE_MODERATOR:
      affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_member;
      role = QEL_XMPPMUCUSERITEMATTRSROLE_moderator;
      break;
    case QEL_ROOMCLEARANCE_ADMIN:
      affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_admin;
      role = QEL_XMPPMUCUSERITEMATTRSROLE_moderator;
      break;
    case QEL_ROOMCLEARANCE_OWNER:
      affiliation = QEL_XMPPMUCUSERITEMATTRSAFFILIATION_owner;
      role = QEL_XMPPMUCUSERITEMATTRSROLE_moderator;
      break;
    default: break;
  }
  if (!present) role = QEL_XMPPMUCUSERITEMATTRSROLE_none;
  return QelXmppMucUserItemSetAffiliation(item, affiliation) != nullptr &&
         QelXmppMucUserItemSetRole(item, role) != nullptr;
}

QelBool QelXmppRoomServiceAddStatusCode(QelVector_QelXmppMucUserElementChoice* children, QelInt code) {
  QelAllocator* allocator = children->allocator;
  QelXmppMucUserStatus status;
  QelXmppMucUserStatusConstructWithCode(&status, code, allocator);
  QelXmppMucUserElementChoice child;
  const bool added = QelXmppMucUserElementChoiceConstructStatus(&child, &status, allocator) != nullptr &&
                     QelVector_QelXmppMucUserElementChoicePushBack(children, &child);
  QelXmppMucUserElementChoiceDestruct(&child);
  QelXmppMucUserStatusDestruct(&status);
  return added;
}

QelBool QelXmppRoomServiceSendPresenceStanza(QelXmppRoomService* service, const QelRoomServiceOccupant* subject,
                                             const QelString* to, QelBool present, const QelContactPresence* presence,
                                             const QelXmppMucUserElement* x) {
  QelAllocator* allocator = service->allocator;
  RoomServiceText from(allocator);
  QelVector_QelXmppPresencePayload children;
  QelVector_QelXmppPresencePayloadConstruct(&children, allocator);
  auto add = [&](auto make) {
    QelXmppPresencePayload child;
    if (make(&child) == nullptr) return false;
    const bool added = QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
    return added;
  };
  bool ok = true;
  QelXmppShow show;
  if (presence != nullptr && QelXmppShowFromPresenceState(presence->state, &show))
    ok = add([&](QelXmppPresencePayload* c) { return QelXmppPresencePayloadConstructShow(c, show, allocator); });
  if (ok && presence != nullptr && !QelStringIsEmpty(&presence->status)) {
    QelXmppStatus status;
    QelXmppStatusConstructWith(&status, &presence->status, allocator);
    ok = add([&](QelXmppPresencePayload* c) { return QelXmppPresencePayloadConstructStatus(c, &status, allocator); });
    QelXmppStatusDestruct(&status);
  }
  ok = ok && add([&](QelXmppPresencePayload* c) { return QelXmppPresencePayloadConstructMucUserX(c, x, allocator); });
  const QelComponentPropertiesContent* content =
      QelComponentPropertiesGetContent(QelRoomServiceOccupantGetProperties(subject));
  const QelString* name = content != nullptr ? QelComponentPropertiesContentGetName(content) : nullptr;
  if (ok && name != nullptr) {
    QelComponentProperties props;
    QelComponentPropertiesConstruct(&props, allocator);
    ok = QelComponentPropertiesSetName(&props, name) != nullptr &&
         add([&](QelXmppPresencePayload* c) { return QelXmppPresencePayloadConstructProps(c, &props, allocator); });
    QelComponentPropertiesDestruct(&props);
  }
  QelXmppPresence stanza;
  QelXmppPresenceConstruct(&stanza, allocator);
  ok = ok && RoomSendOccupantAddress(from.get(), subject) && QelXmppPresenceSetFrom(&stanza, from.get()) != nullptr &&
       QelXmppPresenceSetTo(&stanza, to) != nullptr &&
       (present || QelXmppPresenceSetType(&stanza, QEL_XMPPPRESENCEATTRSTYPE_unavailable) != nullptr) &&
       QelXmppPresenceSetPayload(&stanza, &children) != nullptr;
  const QelBool sent = ok && QelXmppSignalingConnectionSendPresence(service->connection, &stanza);
  QelXmppPresenceDestruct(&stanza);
  QelVector_QelXmppPresencePayloadDestruct(&children);
  return sent;
}

// The children of a muc#user element: one item, then status codes.
static QelBool RoomSendUserElement(QelXmppRoomService* service, const QelRoomServiceOccupant* subject,
                                   const QelString* to, QelBool present, const QelContactPresence* presence,
                                   const QelXmppMucUserItem* item, const QelInt* codes, QelSizeT count) {
  QelAllocator* allocator = service->allocator;
  QelVector_QelXmppMucUserElementChoice children;
  QelVector_QelXmppMucUserElementChoiceConstructDefault(&children, allocator);
  QelXmppMucUserElementChoice child;
  bool ok = QelXmppMucUserElementChoiceConstructItem(&child, item, allocator) != nullptr &&
            QelVector_QelXmppMucUserElementChoicePushBack(&children, &child);
  QelXmppMucUserElementChoiceDestruct(&child);
  for (QelSizeT i = 0; ok && i < count; ++i) ok = QelXmppRoomServiceAddStatusCode(&children, codes[i]);
  QelXmppMucUserElement x;
  QelXmppMucUserElementConstruct(&x, allocator);
  ok = ok && QelXmppMucUserElementSetChoices(&x, &children) != nullptr;
  const QelBool sent = ok && QelXmppRoomServiceSendPresenceStanza(service, subject, to, present, presence, &x);
  QelXmppMucUserElementDestruct(&x);
  QelVector_QelXmppMucUserElementChoiceDestruct(&children);
  return sent;
}

QelBool QelXmppRoomServiceSendOccupantPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                               const QelRoomServiceJoinRequest* participant, QelBool present,
                                               QelBool semiAnonymous) {
  QelXmppMucUserItem item;
  QelXmppMucUserItemConstruct(&item, service->allocator);
  bool ok = QelXmppRoomServiceSetItemClearance(&item, QelRoomServiceJoinRequestGetLevel(participant), present) &&
            (semiAnonymous ||
             QelXmppMucUserItemSetJid(&item, QelRoomServiceJoinRequestGetUserAddress(participant)) != nullptr);
  QelContactPresence presence;
  ok = ok && QelContactPresenceConstruct(
                 &presence, static_cast<QelContactPresenceState>(QelRoomServiceJoinRequestGetKind(participant)),
                 QelStringCStr(QelRoomServiceJoinRequestGetText(participant)), service->allocator) != nullptr;
  const QelBool sent =
      ok && RoomSendUserElement(service, QelRoomServiceJoinRequestGetOccupant(participant),
                                QelRoomServiceOccupantGetUserAddress(recipient), present, &presence, &item, nullptr, 0);
  if (ok) QelContactPresenceDestruct(&presence);
  QelXmppMucUserItemDestruct(&item);
  return sent;
}

QelBool QelXmppRoomServiceSendSelfPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                           QelInt clearance, QelBool present, QelBool semiAnonymous,
                                           const QelXmppRoomServiceBootInfo* boot) {
  QelAllocator* allocator = service->allocator;
  QelXmppMucUserItem item;
  QelXmppMucUserItemConstruct(&item, allocator);
  bool ok = QelXmppRoomServiceSetItemClearance(&item, clearance, present);
  QelInt codes[3];
  QelSizeT count = 0;
  if (boot != nullptr) {
    if (ok && boot->actor != nullptr) {
      QelXmppMucUserActor actor;
      QelXmppMucUserActorConstructWithValue(&actor, 0, allocator);
      ok = QelXmppMucUserActorSetNick(&actor, QelRoomServiceOccupantGetLabel(boot->actor)) != nullptr &&
           QelXmppMucUserItemSetActor(&item, &actor) != nullptr;
      QelXmppMucUserActorDestruct(&actor);
    }
    if (ok && boot->reason != nullptr) ok = QelXmppMucUserItemSetReason(&item, boot->reason) != nullptr;
    codes[count++] = 307;
  } else {
    if (present && !semiAnonymous) codes[count++] = 100;
    codes[count++] = 110;
    if (present) codes[count++] = 210;
  }
  const QelBool sent = ok && RoomSendUserElement(service, occupant, QelRoomServiceOccupantGetUserAddress(occupant),
                                                 present, nullptr, &item, codes, count);
  QelXmppMucUserItemDestruct(&item);
  return sent;
}

QelBool QelXmppRoomServiceSendUserElement(QelXmppRoomService* service, const QelString* from, const QelString* to,
                                          const QelXmppMucUserElementChoice* child) {
  QelAllocator* allocator = service->allocator;
  QelVector_QelXmppMucUserElementChoice children;
  QelVector_QelXmppMucUserElementChoiceConstructDefault(&children, allocator);
  QelXmppMucUserElement x;
  QelXmppMucUserElementConstruct(&x, allocator);
  QelVector_QelXmppMessageExtension extensions;
  QelVector_QelXmppMessageExtensionConstruct(&extensions, allocator);
  QelXmppMessageExtension extension;
  bool ok = QelVector_QelXmppMucUserElementChoicePushBack(&children, child) &&
            QelXmppMucUserElementSetChoices(&x, &children) != nullptr &&
            QelXmppMessageExtensionConstructMucUserX(&extension, &x, allocator) != nullptr;
  if (ok) {
    ok = QelVector_QelXmppMessageExtensionPushBack(&extensions, &extension);
    QelXmppMessageExtensionDestruct(&extension);
  }
  QelXmppMessage message;
  QelXmppMessageConstruct(&message, allocator);
  ok = ok && QelXmppMessageSetFrom(&message, from) != nullptr && QelXmppMessageSetTo(&message, to) != nullptr &&
       QelXmppMessageSetExtension(&message, &extensions) != nullptr;
  const QelBool sent = ok && QelXmppSignalingConnectionSendMessage(service->connection, &message);
  QelXmppMessageDestruct(&message);
  QelVector_QelXmppMessageExtensionDestruct(&extensions);
  QelXmppMucUserElementDestruct(&x);
  QelVector_QelXmppMucUserElementChoiceDestruct(&children);
  return sent;
}

QelBool QelXmppRoomServiceAccept(QelXmppRoomService* service, void* roomContext,
                                 const QelRoomServiceJoinRequest* participant, void* callerValue) {
  const QelRoomServiceOccupant* joiner = QelRoomServiceJoinRequestGetOccupant(participant);
  RoomSendLog(joiner, "QelXmppRoomServiceAccept");
  const QelString* user = QelRoomServiceOccupantGetUserAddress(joiner);
  QelVector_QelRoomServiceJoinRequest present;
  QelVector_QelRoomServiceJoinRequestConstructDefault(&present, service->allocator);
  QelBool semiAnonymous = false;
  RoomServiceTell(service, [&](QelXmppRoomServiceListener* l) {
    l->ops->getParticipants(l, roomContext, user, &present, &semiAnonymous);
  });
  const QelString* nick = QelRoomServiceOccupantGetNickname(joiner);
  for (const QelRoomServiceJoinRequest* p = present.begin; p != present.end; ++p) {
    if (!QelStringEqual(QelRoomServiceJoinRequestGetNickname(p), nick))
      QelXmppRoomServiceSendOccupantPresence(service, joiner, p, true, semiAnonymous);
  }
  QelXmppRoomServiceSendSelfPresence(service, joiner, QelRoomServiceJoinRequestGetLevel(participant), true,
                                     semiAnonymous, nullptr);
  RoomServiceTell(service,
                  [&](QelXmppRoomServiceListener* l) { l->ops->joinAccepted(l, roomContext, user, callerValue); });
  QelVector_QelRoomServiceJoinRequestDestruct(&present);
  return true;
}

QelBool QelXmppRoomServiceReject(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant, QelInt reason) {
  RoomSendLog(occupant, "QelXmppRoomServiceReject");
  QelInt condition = kRoomSendServiceUnavailable;
  QelInt type = kRoomSendCancel;
  switch (reason) {
    case 0:
    case QEL_XMPPROOMREJECT_NotAuthorized:
      condition = kRoomSendNotAuthorized;
      type = kRoomSendAuth;
      break;
    case QEL_XMPPROOMREJECT_NoSuchRoom: condition = kRoomSendItemNotFound; break;
    case QEL_XMPPROOMREJECT_Busy: type = kRoomSendWait; break;
    case QEL_XMPPROOMREJECT_MembersOnly:
      condition = kRoomSendRegistrationRequired;
      type = kRoomSendAuth;
      break;
    case QEL_XMPPROOMREJECT_Banned:
      condition = kRoomSendForbidden;
      type = kRoomSendAuth;
      break;
    default: break;
  }
  QelAllocator* allocator = service->allocator;
  // The error element is made as iq answers make theirs.
  QelXmppIq carrier;
  QelXmppIqConstructWithId(&carrier, "1", QEL_XMPPIQATTRSTYPE_error, allocator);
  const QelXmppStanzaError* error =
      QelXmppIqSetErrorCondition(&carrier, condition, type, allocator) ? QelXmppIqGetError(&carrier) : nullptr;
  QelVector_QelXmppPresencePayload children;
  QelVector_QelXmppPresencePayloadConstruct(&children, allocator);
  QelXmppMucElement x;
  QelXmppMucElementConstruct(&x, allocator);
  QelXmppPresencePayload child;
  bool ok = error != nullptr && QelXmppPresencePayloadConstructMucX(&child, &x, allocator) != nullptr;
  if (ok) {
    ok = QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
  }
  if (ok && QelXmppPresencePayloadConstructError(&child, error, allocator) != nullptr) {
    ok = QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
  } else {
    ok = false;
  }
  RoomServiceText from(allocator);
  QelXmppPresence presence;
  QelXmppPresenceConstruct(&presence, allocator);
  ok = ok && RoomSendOccupantAddress(from.get(), occupant) &&
       QelXmppPresenceSetFrom(&presence, from.get()) != nullptr &&
       QelXmppPresenceSetTo(&presence, QelRoomServiceOccupantGetUserAddress(occupant)) != nullptr &&
       QelXmppPresenceSetType(&presence, QEL_XMPPPRESENCEATTRSTYPE_error) != nullptr &&
       QelXmppPresenceSetPayload(&presence, &children) != nullptr;
  const QelBool sent = ok && QelXmppSignalingConnectionSendPresence(service->connection, &presence);
  QelXmppPresenceDestruct(&presence);
  QelXmppMucElementDestruct(&x);
  QelVector_QelXmppPresencePayloadDestruct(&children);
  QelXmppIqDestruct(&carrier);
  return sent;
}

QelBool QelXmppRoomServiceBoot(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                               const QelRoomServiceOccupant* actor, const QelString* reason) {
  RoomSendLog(occupant, "QelXmppRoomServiceBoot");
  const QelXmppRoomServiceBootInfo boot{actor, reason};
  QelXmppRoomServiceSendSelfPresence(service, occupant, QEL_ROOMCLEARANCE_NONMEMBER, false, false, &boot);
  return true;
}

QelBool QelXmppRoomServiceNotifyJoined(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                       const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous) {
  RoomSendLog(recipient, "QelXmppRoomServiceNotifyJoined");
  if (QelStringEqual(QelRoomServiceJoinRequestGetNickname(participant), QelRoomServiceOccupantGetNickname(recipient)))
    return true;
  return QelXmppRoomServiceSendOccupantPresence(service, recipient, participant, true, semiAnonymous);
}

QelBool QelXmppRoomServiceNotifyLeft(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                     const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous) {
  RoomSendLog(recipient, "QelXmppRoomServiceNotifyLeft");
  if (QelStringEqual(QelRoomServiceJoinRequestGetNickname(participant), QelRoomServiceOccupantGetNickname(recipient)))
    return true;
  return QelXmppRoomServiceSendOccupantPresence(service, recipient, participant, false, semiAnonymous);
}

QelBool QelXmppRoomServiceSendPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                       const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous) {
  RoomSendLog(recipient, "QelXmppRoomServiceSendPresence");
  return QelXmppRoomServiceSendOccupantPresence(service, recipient, participant, true, semiAnonymous);
}

QelBool QelXmppRoomServiceSendSubject(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                      const QelRoomServiceOccupant* setter, const QelString* subject) {
  RoomSendLog(recipient, "QelXmppRoomServiceSendSubject");
  QelAllocator* allocator = service->allocator;
  RoomServiceText from(allocator);
  QelVector_QelXmppMessagePayload payload;
  QelVector_QelXmppMessagePayloadConstruct(&payload, allocator);
  QelXmppSubject text;
  QelXmppSubjectConstructWith(&text, subject, allocator);
  const bool ok =
      qel::xmpp::RoomServiceOccupantAddress(from.get(), QelRoomServiceOccupantGetRoomAddress(recipient),
                                            setter != nullptr ? QelRoomServiceOccupantGetNickname(setter) : nullptr) &&
      RoomSendAppend(&payload, allocator, [&](QelXmppMessagePayload* c) {
        return QelXmppMessagePayloadConstructSubject(c, &text, allocator);
      });
  if (ok) RoomSendGroupchat(service, from.get(), recipient, &payload);
  QelXmppSubjectDestruct(&text);
  QelVector_QelXmppMessagePayloadDestruct(&payload);
  // Callers learn nothing of the subject's delivery.
  return false;
}

QelBool QelXmppRoomServiceSendMessage(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                      const QelRoomServiceMessage* m, QelBool live, QelBool semiAnonymous) {
  RoomSendLog(recipient, "QelXmppRoomServiceSendMessage");
  QelAllocator* allocator = service->allocator;
  QelVector_QelXmppMessagePayload payload;
  QelVector_QelXmppMessagePayloadConstruct(&payload, allocator);
  QelXmppBody body;
  QelXmppBodyConstructWith(&body, QelRoomServiceMessageGetBody(m), allocator);
  bool ok = RoomSendAppend(
                &payload, allocator,
                [&](QelXmppMessagePayload* c) { return QelXmppMessagePayloadConstructBody(c, &body, allocator); }) &&
            RoomSendAppend(
                &payload, allocator,
                [&](QelXmppMessagePayload* c) { return QelXmppMessagePayloadConstructRequest(c, 0, allocator); }) &&
            (!QelRoomServiceMessageGetFlag(m) || RoomSendChatState(&payload, QEL_XMPPROOMCHATSTATE_Active, allocator));
  RoomServiceText from(allocator);
  RoomServiceText id(allocator);
  QelXmppMessage message;
  QelXmppMessageConstruct(&message, allocator);
  const QelInt kind = QelRoomServiceMessageGetType(m);
  ok = ok &&
       QelStringAppendPrintf(id.get(), "%lld", static_cast<long long>(QelRoomServiceMessageGetId(m))) != nullptr &&
       qel::xmpp::RoomServiceOccupantAddress(from.get(), QelRoomServiceOccupantGetRoomAddress(recipient),
                                             QelRoomServiceMessageGetSender(m)) &&
       QelXmppMessageSetId(&message, id.get()) != nullptr && QelXmppMessageSetFrom(&message, from.get()) != nullptr &&
       QelXmppMessageSetTo(&message, QelRoomServiceOccupantGetUserAddress(recipient)) != nullptr &&
       QelXmppMessageSetType(&message, QEL_XMPPMESSAGEATTRSTYPE_groupchat) != nullptr &&
       (kind != 1 || QelXmppMessageSetSubtype(&message, QEL_XMPPMESSAGEATTRSSUBTYPE_mediastart) != nullptr) &&
       (kind != 2 || QelXmppMessageSetSubtype(&message, QEL_XMPPMESSAGEATTRSSUBTYPE_mediastop) != nullptr) &&
       QelXmppMessageSetPayload(&message, &payload) != nullptr &&
       (live || RoomSendHistoryExtensions(&message, recipient, m, semiAnonymous, allocator));
  if (ok) QelXmppSignalingConnectionSendMessage(service->connection, &message);
  QelXmppMessageDestruct(&message);
  QelXmppBodyDestruct(&body);
  QelVector_QelXmppMessagePayloadDestruct(&payload);
  return true;
}

QelBool QelXmppRoomServiceSendMessageAck(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                         const QelRoomServiceOccupant* sender, QelInt64 messageId) {
  if (recipient == nullptr || sender == nullptr || messageId == 0) return false;
  RoomSendLog(recipient, "QelXmppRoomServiceSendMessageAck");
  QelAllocator* allocator = service->allocator;
  RoomServiceText id(allocator);
  RoomServiceText from(allocator);
  QelXmppMessageReceiptsReceived received;
  QelXmppMessageReceiptsReceivedConstructWithValue(&received, 0, allocator);
  QelVector_QelXmppMessagePayload payload;
  QelVector_QelXmppMessagePayloadConstruct(&payload, allocator);
  const bool ok = QelStringAppendPrintf(id.get(), "%lld", static_cast<long long>(messageId)) != nullptr &&
                  QelXmppMessageReceiptsReceivedSetId(&received, id.get()) != nullptr &&
                  RoomSendAppend(&payload, allocator,
                                 [&](QelXmppMessagePayload* c) {
                                   return QelXmppMessagePayloadConstructReceived(c, &received, allocator);
                                 }) &&
                  RoomSendOccupantAddress(from.get(), sender);
  if (ok) RoomSendGroupchat(service, from.get(), recipient, &payload);
  QelVector_QelXmppMessagePayloadDestruct(&payload);
  QelXmppMessageReceiptsReceivedDestruct(&received);
  return true;
}

QelBool QelXmppRoomServiceSendChatState(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                        const QelRoomServiceOccupant* subject, QelInt chatState) {
  // States beyond the five of the protocol have no element to carry them.
  if (recipient == nullptr || subject == nullptr || chatState < QEL_XMPPROOMCHATSTATE_Active ||
      chatState >= QEL_XMPPROOMCHATSTATE_None)
    return false;
  RoomSendLog(recipient, "QelXmppRoomServiceSendChatState");
  QelAllocator* allocator = service->allocator;
  RoomServiceText from(allocator);
  QelVector_QelXmppMessagePayload payload;
  QelVector_QelXmppMessagePayloadConstruct(&payload, allocator);
  if (RoomSendChatState(&payload, chatState, allocator) && RoomSendOccupantAddress(from.get(), subject))
    RoomSendGroupchat(service, from.get(), recipient, &payload);
  QelVector_QelXmppMessagePayloadDestruct(&payload);
  return true;
}

QelBool QelXmppRoomServiceAppendMediaProperties(QelVector_QelXmppMucMediaProperty* props, QelProperties* bag,
                                                const QelString* prefix, QelAllocator* allocator) {
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  bool ok = QelPropertiesGetNames(bag, &names);
  for (const QelString* name = names.begin; ok && name != names.end; ++name) {
    const QelPropertyValue* value = QelPropertiesGetValueStr(bag, name);
    if (value == nullptr) continue;
    RoomServiceText item(allocator);
    ok = QelStringAssign(item.get(), prefix) != nullptr && QelStringAppend(item.get(), name) != nullptr;
    char text[64];
    QelBool flag = false;
    QelInt signedValue = 0;
    QelUint unsignedValue = 0;
    QelFloat64 real = 0;
    switch (QelPropertyValueGetType(value)) {
      case QEL_PROPERTYVALUETYPE_Bool:
        QelPropertyValueGetBool(value, &flag);
        ok = ok && RoomSendMediaProperty(props, item.get(), flag ? "true" : "false", QEL_XMPPMUCMEDIAPROPERTYTYPE_bool,
                                         allocator);
        break;
      case QEL_PROPERTYVALUETYPE_Int:
        QelPropertyValueGetInt(value, &signedValue);
        snprintf(text, sizeof text, "%d", signedValue);
        ok = ok && RoomSendMediaProperty(props, item.get(), text, QEL_XMPPMUCMEDIAPROPERTYTYPE_int, allocator);
        break;
      case QEL_PROPERTYVALUETYPE_Uint:
        QelPropertyValueGetUint(value, &unsignedValue);
        snprintf(text, sizeof text, "%u", unsignedValue);
        ok = ok && RoomSendMediaProperty(props, item.get(), text, QEL_XMPPMUCMEDIAPROPERTYTYPE_uint, allocator);
        break;
      case QEL_PROPERTYVALUETYPE_Float64:
        QelPropertyValueGetFloat64(value, &real);
        snprintf(text, sizeof text, "%.10f", real);
        ok = ok && RoomSendMediaProperty(props, item.get(), text, QEL_XMPPMUCMEDIAPROPERTYTYPE_double, allocator);
        break;
      case QEL_PROPERTYVALUETYPE_String: {
        RoomServiceText string(allocator);
        ok = ok && QelPropertyValueCopyString(value, string.get()) != nullptr &&
             RoomSendMediaProperty(props, item.get(), string.c_str(), QEL_XMPPMUCMEDIAPROPERTYTYPE_string, allocator);
        break;
      }
      case QEL_PROPERTYVALUETYPE_Properties:
        // The nested bag is read where it lies, as the outer one is.
        ok = ok && QelStringAppendPrintf(item.get(), ".") != nullptr &&
             QelXmppRoomServiceAppendMediaProperties(
                 props, QelPropertyValueGetProperties(const_cast<QelPropertyValue*>(value)), item.get(), allocator);
        break;
      default: break;
    }
  }
  QelVector_QelStringDestruct(&names);
  return ok;
}

QelBool QelXmppRoomServiceSendMediaConference(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                              const QelString* reflector, const QelString* conferenceId,
                                              QelProperties* properties) {
  QelAllocator* allocator = service->allocator;
  QelXmppMucMediaConference conf;
  if (QelXmppMucMediaConferenceConstructWithReflectorId(&conf, reflector, conferenceId, allocator) == nullptr)
    return false;
  QelVector_QelXmppMucMediaProperty props;
  QelVector_QelXmppMucMediaPropertyConstruct(&props, allocator);
  RoomServiceText prefix(allocator);
  bool ok =
      properties == nullptr || (QelXmppRoomServiceAppendMediaProperties(&props, properties, prefix.get(), allocator) &&
                                QelXmppMucMediaConferenceSetProp(&conf, &props) != nullptr);
  QelXmppIqPayload payload;
  ok = ok && QelXmppIqPayloadConstructConf(&payload, &conf, allocator) != nullptr;
  const QelBool sent = ok && RoomSendIq(service, occupant, &payload);
  if (ok) QelXmppIqPayloadDestruct(&payload);
  QelVector_QelXmppMucMediaPropertyDestruct(&props);
  QelXmppMucMediaConferenceDestruct(&conf);
  return sent;
}

QelBool QelXmppRoomServiceSendMediaState(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                         QelUint state) {
  QelXmppMucMediaStateAttrsMedia media = QEL_XMPPMUCMEDIASTATEATTRSMEDIA_conference_failed;
  if (state != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, qel::xmpp::SignalingCategory(), "Unexpected media state: %u", state);
    media = QEL_XMPPMUCMEDIASTATEATTRSMEDIA_enabled;
  }
  QelXmppMucMediaState element;
  QelXmppMucMediaStateConstructWithMedia(&element, media, service->allocator);
  QelXmppIqPayload payload;
  const bool built = QelXmppIqPayloadConstructState(&payload, &element, service->allocator) != nullptr;
  const QelBool sent = built && RoomSendIq(service, occupant, &payload);
  if (built) QelXmppIqPayloadDestruct(&payload);
  QelXmppMucMediaStateDestruct(&element);
  return sent;
}

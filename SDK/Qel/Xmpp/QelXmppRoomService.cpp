// The hosted-room service's record, its listener, and what occupants send
// to their rooms: presences and messages.
#include "Xmpp/QelXmppRoomService.h"

#include "Xmpp/Bindings/QelXmppMuc.h"
#include "Xmpp/Bindings/QelXmppMucUser.h"
#include "Xmpp/Private/QelXmppRoomServiceSupport.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppShow.h"

#include <cstdlib>

using qel::xmpp::RoomServiceAsk;
using qel::xmpp::RoomServiceTell;
using qel::xmpp::RoomServiceText;

namespace {

// The message payload members the intake reads.
enum : QelUint {
  kRoomServiceSubject = 1,
  kRoomServiceBody = 2,
  kRoomServiceReceived = 5,
  kRoomServiceActive = 6,
  kRoomServicePaused = 10,
};
// The presence payload members.
enum : QelUint {
  kRoomServiceShow = 2,
  kRoomServiceStatus = 3,
  kRoomServiceMucX = 5,
  kRoomServiceProps = 7,
};
constexpr QelUint kRoomServiceMucUserX = 1;  // the message extension
constexpr QelUint kRoomServiceDecline = 1;   // muc#user children
constexpr QelUint kRoomServiceInvite = 3;

// The history a join asks for, each value only when given.
void RoomServiceReadHistory(const QelXmppMucElement* x, QelRoomHistoryRequest* request) {
  const QelXmppMucHistory* history = x != nullptr ? QelXmppMucElementGetHistory(x) : nullptr;
  if (history == nullptr) return;
  if (const QelInt* v = QelXmppMucHistoryGetMaxchars(history)) QelRoomHistoryRequestSetMaxChars(request, *v);
  if (const QelInt* v = QelXmppMucHistoryGetMaxstanzas(history)) QelRoomHistoryRequestSetMaxStanzas(request, *v);
  if (const QelInt* v = QelXmppMucHistoryGetSeconds(history)) QelRoomHistoryRequestSetSeconds(request, *v);
  QelTime since = 0;
  const QelString* text = QelXmppMucHistoryGetSince(history);
  if (text != nullptr && QelXmppDateTimeParse(&since, QelStringCStr(text)) != nullptr)
    QelRoomHistoryRequestSetSince(request, since);
}

void RoomServiceJoin(QelXmppRoomService* service, const QelString* from, const QelString* room, const QelString* nick,
                     const QelString* user, const QelXmppMucElement* x, const QelComponentProperties* props) {
  QelRoomHistoryRequest history;
  if (QelRoomHistoryRequestConstruct(&history, service->allocator) == nullptr) return;
  RoomServiceReadHistory(x, &history);
  QelRoomServiceOccupant occupant;
  if (QelRoomServiceOccupantCreate(&occupant, QelStringCStr(nick), QelStringCStr(room), QelStringCStr(user),
                                   QelStringCStr(from), QelStringCStr(nick), props, service->allocator) != nullptr) {
    RoomServiceTell(service,
                    [&](QelXmppRoomServiceListener* l) { l->ops->joinRequested(l, service, &occupant, &history); });
    QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
  }
  QelRoomHistoryRequestDestruct(&history);
}

void RoomServiceLeave(QelXmppRoomService* service, const QelString* from, const QelString* room, const QelString* nick,
                      const QelString* user) {
  const QelInt result =
      RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
                     [&](QelXmppRoomServiceListener* l) { return l->ops->leaveRequested(l, room, from); });
  if (result != QEL_XMPPROOMSERVICE_Ok) return;
  QelRoomServiceOccupant occupant;
  if (QelRoomServiceOccupantCreate(&occupant, QelStringCStr(nick), QelStringCStr(room), QelStringCStr(user),
                                   QelStringCStr(from), QelStringCStr(nick), nullptr, service->allocator) == nullptr)
    return;
  QelXmppRoomServiceSendSelfPresence(service, &occupant, QEL_ROOMCLEARANCE_NONMEMBER, false, false, nullptr);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
}

// A decline goes back to the inviter it names, from the room.
void RoomServiceForwardDecline(QelXmppRoomService* service, const QelString* room, const QelString* from,
                               const QelXmppMucUserDecline* decline) {
  const QelXmppMucUserDeclineAttrs* attrs = QelXmppMucUserDeclineGetAttrs(decline);
  const QelString* to = attrs != nullptr ? QelXmppMucUserDeclineAttrsGetTo(attrs) : nullptr;
  if (to == nullptr) return;
  const QelXmppMucUserDeclineSequence* sequence = QelXmppMucUserDeclineGetSequence(decline);
  const QelString* reason = sequence != nullptr ? QelXmppMucUserDeclineSequenceGetReason(sequence) : nullptr;
  QelXmppMucUserDecline forwarded;
  QelXmppMucUserDeclineConstruct(&forwarded, service->allocator);
  const bool built = QelXmppMucUserDeclineSetFrom(&forwarded, from) != nullptr &&
                     (reason == nullptr || QelXmppMucUserDeclineSetReason(&forwarded, reason) != nullptr);
  QelXmppMucUserElementChoice child;
  QelXmppMucUserElementChoiceConstructDecline(&child, &forwarded, service->allocator);
  if (built) QelXmppRoomServiceSendUserElement(service, room, to, &child);
  QelXmppMucUserElementChoiceDestruct(&child);
  QelXmppMucUserDeclineDestruct(&forwarded);
}

// An invitation goes on from the room only when the listener lets it.
void RoomServiceForwardInvite(QelXmppRoomService* service, const QelString* room, const QelString* from,
                              const QelString* inviter, const QelXmppMucUserInvite* invite) {
  const QelXmppMucUserInviteAttrs* attrs = QelXmppMucUserInviteGetAttrs(invite);
  const QelString* to = attrs != nullptr ? QelXmppMucUserInviteAttrsGetTo(attrs) : nullptr;
  if (to == nullptr) return;
  RoomServiceText invitee(service->allocator);
  if (!qel::xmpp::RoomServiceSplit(to, invitee.get(), nullptr, nullptr)) return;
  RoomServiceText text(service->allocator);
  const QelInt result =
      RoomServiceAsk(service, QelInt{QEL_XMPPROOMSERVICE_Unavailable}, [&](QelXmppRoomServiceListener* l) {
        return l->ops->inviteRequested(l, room, inviter, invitee.get(), text.get());
      });
  if (result != QEL_XMPPROOMSERVICE_Ok) return;
  const QelXmppMucUserInviteSequence* sequence = QelXmppMucUserInviteGetSequence(invite);
  const QelString* reason = sequence != nullptr ? QelXmppMucUserInviteSequenceGetReason(sequence) : nullptr;
  QelXmppMucUserInvite forwarded;
  QelXmppMucUserInviteConstruct(&forwarded, service->allocator);
  const bool built = QelXmppMucUserInviteSetFrom(&forwarded, from) != nullptr &&
                     (reason == nullptr || QelXmppMucUserInviteSetReason(&forwarded, reason) != nullptr);
  QelXmppMucUserElementChoice child;
  QelXmppMucUserElementChoiceConstructInvite(&child, &forwarded, service->allocator);
  if (built) QelXmppRoomServiceSendUserElement(service, room, to, &child);
  QelXmppMucUserElementChoiceDestruct(&child);
  QelXmppMucUserInviteDestruct(&forwarded);
}

void RoomServiceProcessUserElement(QelXmppRoomService* service, const QelString* room, const QelString* from,
                                   const QelString* user, const QelXmppMucUserElement* x) {
  const QelVector_QelXmppMucUserElementChoice* children = QelXmppMucUserElementGetChoices(x);
  if (children == nullptr) return;
  for (const QelXmppMucUserElementChoice* c = children->begin; c != children->end; ++c) {
    switch (QelXmppMucUserElementChoiceGetType(c)) {
      case kRoomServiceDecline:
        RoomServiceForwardDecline(service, room, from, QelXmppMucUserElementChoiceGetDecline(c));
        break;
      case kRoomServiceInvite:
        RoomServiceForwardInvite(service, room, from, user, QelXmppMucUserElementChoiceGetInvite(c));
        break;
      default: break;
    }
  }
}

// A receipt's id as a signed decimal number; false for anything else.
bool RoomServiceReadId(const QelXmppMessageReceiptsReceived* received, QelInt64* id) {
  const QelXmppMessageReceiptsReceivedAttrs* attrs = QelXmppMessageReceiptsReceivedGetAttrs(received);
  const QelString* text = attrs != nullptr ? QelXmppMessageReceiptsReceivedAttrsGetId(attrs) : nullptr;
  if (text == nullptr || QelStringIsEmpty(text)) return false;
  char* end = nullptr;
  *id = std::strtoll(QelStringCStr(text), &end, 10);
  return *end == '\0';
}

}  // namespace

const QelXmppRoomServiceOps QelXmppRoomServiceOperations = {
    QelXmppRoomServiceAccept,
    QelXmppRoomServiceReject,
    QelXmppRoomServiceBoot,
    QelXmppRoomServiceNotifyJoined,
    QelXmppRoomServiceNotifyLeft,
    QelXmppRoomServiceSendPresence,
    QelXmppRoomServiceSendSubject,
    QelXmppRoomServiceSendMessage,
    QelXmppRoomServiceSendMessageAck,
    QelXmppRoomServiceSendChatState,
    QelXmppRoomServiceSendMediaConference,
    QelXmppRoomServiceSendMediaState,
};

QelXmppRoomService* QelXmppRoomServiceConstruct(QelXmppRoomService* service, QelXmppSignalingConnection* connection,
                                                QelAllocator* allocator) {
  service->ops = &QelXmppRoomServiceOperations;
  QelMutexConstruct(&service->lock);
  service->listener = nullptr;
  service->connection = connection;
  service->allocator = allocator;
  return service;
}

void QelXmppRoomServiceDestruct(QelXmppRoomService* service) { QelMutexDestruct(&service->lock); }

void QelXmppRoomServiceSetListener(QelXmppRoomService* service, QelXmppRoomServiceListener* listener) {
  qel::MutexLock hold(&service->lock);
  service->listener = listener;
}

void QelXmppRoomServiceProcessPresence(QelXmppRoomService* service, const QelXmppPresence* presence) {
  const QelString* from = QelXmppPresenceGetFrom(presence);
  RoomServiceText room(service->allocator);
  RoomServiceText nick(service->allocator);
  RoomServiceText user(service->allocator);
  if (!qel::xmpp::RoomServiceAddresses(service, from, QelXmppPresenceGetTo(presence), room.get(), nick.get(),
                                       user.get()) ||
      nick.empty())
    return;
  const QelXmppShow* show = nullptr;
  const QelXmppStatus* status = nullptr;
  const QelXmppMucElement* x = nullptr;
  const QelComponentProperties* props = nullptr;
  if (const QelVector_QelXmppPresencePayload* children = QelXmppPresenceGetPayload(presence)) {
    for (const QelXmppPresencePayload* c = children->begin; c != children->end; ++c) {
      switch (QelXmppPresencePayloadGetType(c)) {
        case kRoomServiceShow: show = QelXmppPresencePayloadGetShow(c); break;
        case kRoomServiceStatus: status = QelXmppPresencePayloadGetStatus(c); break;
        case kRoomServiceMucX: x = QelXmppPresencePayloadGetMucX(c); break;
        case kRoomServiceProps: props = QelXmppPresencePayloadGetProps(c); break;
        default: break;
      }
    }
  }
  const QelXmppPresenceAttrsType* type = QelXmppPresenceGetType(presence);
  if (type == nullptr && show != nullptr) {
    const QelString* text = status != nullptr ? QelXmppStatusGetValue(status) : nullptr;
    QelContactPresence state;
    if (QelContactPresenceConstruct(&state, static_cast<QelContactPresenceState>(QelXmppShowToPresenceState(*show)),
                                    text != nullptr ? QelStringCStr(text) : "", service->allocator) == nullptr)
      return;
    RoomServiceTell(service,
                    [&](QelXmppRoomServiceListener* l) { l->ops->presenceChanged(l, room.get(), from, &state); });
    QelContactPresenceDestruct(&state);
  } else if (type == nullptr) {
    RoomServiceJoin(service, from, room.get(), nick.get(), user.get(), x, props);
  } else if (*type == QEL_XMPPPRESENCEATTRSTYPE_unavailable) {
    RoomServiceLeave(service, from, room.get(), nick.get(), user.get());
  }
}

void QelXmppRoomServiceProcessMessage(QelXmppRoomService* service, const QelXmppMessage* message) {
  const QelString* from = QelXmppMessageGetFrom(message);
  RoomServiceText room(service->allocator);
  RoomServiceText user(service->allocator);
  if (!qel::xmpp::RoomServiceAddresses(service, from, QelXmppMessageGetTo(message), room.get(), nullptr, user.get()))
    return;
  QelInt chatState = QEL_XMPPROOMCHATSTATE_None;
  const QelString* body = nullptr;
  if (const QelVector_QelXmppMessagePayload* children = QelXmppMessageGetPayload(message)) {
    for (const QelXmppMessagePayload* c = children->begin; c != children->end; ++c) {
      const QelUint kind = QelXmppMessagePayloadGetType(c);
      if (kind == kRoomServiceSubject) {
        const QelString* subject = QelXmppSubjectGetValue(QelXmppMessagePayloadGetSubject(c));
        if (subject != nullptr)
          RoomServiceTell(
              service, [&](QelXmppRoomServiceListener* l) { l->ops->subjectReceived(l, room.get(), from, subject); });
      } else if (kind == kRoomServiceBody) {
        body = QelXmppBodyGetValue(QelXmppMessagePayloadGetBody(c));
      } else if (kind == kRoomServiceReceived) {
        QelInt64 id = 0;
        if (RoomServiceReadId(QelXmppMessagePayloadGetReceived(c), &id))
          RoomServiceTell(service,
                          [&](QelXmppRoomServiceListener* l) { l->ops->messageAcknowledged(l, room.get(), from, id); });
      } else if (kind >= kRoomServiceActive && kind <= kRoomServicePaused) {
        // The payload's order (active, composing, gone, inactive, paused) is
        // the chat states' own.
        chatState = static_cast<QelInt>(kind - kRoomServiceActive);
      }
    }
  }
  RoomServiceTell(service, [&](QelXmppRoomServiceListener* l) {
    if (body != nullptr) {
      l->ops->messageReceived(l, room.get(), from, body, 0, chatState == QEL_XMPPROOMCHATSTATE_Active);
    } else if (chatState != QEL_XMPPROOMCHATSTATE_None) {
      l->ops->chatStateReceived(l, room.get(), from, chatState);
    }
  });
  if (const QelVector_QelXmppMessageExtension* extensions = QelXmppMessageGetExtension(message)) {
    for (const QelXmppMessageExtension* e = extensions->begin; e != extensions->end; ++e) {
      if (QelXmppMessageExtensionGetType(e) == kRoomServiceMucUserX)
        RoomServiceProcessUserElement(service, room.get(), from, user.get(), QelXmppMessageExtensionGetMucUserX(e));
    }
  }
}

namespace qel::xmpp {

bool RoomServiceSplit(const QelString* address, QelString* bare, QelString* node, QelString* resource) {
  return address != nullptr && QelXmppJidSplit(address, bare, node, nullptr, resource);
}

bool RoomServiceAddresses(const QelXmppRoomService* service, const QelString* from, const QelString* to,
                          QelString* room, QelString* nick, QelString* user) {
  RoomServiceText roomDomain(service->allocator);
  RoomServiceText userNode(service->allocator);
  RoomServiceText userDomain(service->allocator);
  RoomServiceText own(service->allocator);
  if (to == nullptr || from == nullptr || !QelXmppJidSplit(to, room, nullptr, roomDomain.get(), nick) ||
      !QelXmppJidSplit(from, user, userNode.get(), userDomain.get(), nullptr))
    return false;
  if (QelStringAssign(own.get(), &service->connection->identity) == nullptr || !QelXmppJidPrepare(own.get()))
    return false;
  // Only our own rooms answer, and only to users: a room or a server of ours
  // does not speak to a room as an occupant.
  return QelStringEqual(roomDomain.get(), own.get()) && !userNode.empty() &&
         !QelStringEqual(userDomain.get(), own.get());
}

bool RoomServiceOccupantAddress(QelString* out, const QelString* room, const QelString* nick) {
  if (QelStringAssign(out, room) == nullptr) return false;
  return nick == nullptr || QelStringIsEmpty(nick) || QelStringAppendPrintf(out, "/%s", QelStringCStr(nick)) != nullptr;
}

}  // namespace qel::xmpp

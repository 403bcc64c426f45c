// Where each received stanza goes: room memberships, calls, the component
// management, the service's own answers and the client user's listeners.
//
// Rooms are entered by the user, so a stanza that merely names a room never
// creates its membership: only an invitation does, and invitations are
// bounded in number per minute. Product requests (hello, update-disco) are
// taken only from components discovery registered.
#include "Jingle/QelJingleSession.h"
#include "Model/QelChatMessage.h"
#include "Model/QelContact.h"
#include "Os/QelLog.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentMessage.h"
#include "Xmpp/Bindings/QelXmppConference.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppJid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using qel::xmpp::SignalingCategory;

// Stanza error conditions by their binding index, and error types.
enum : QelInt {
  kQelXmppRoutingBadRequest = 1,
  kQelXmppRoutingFeatureNotImplemented = 3,
  kQelXmppRoutingItemNotFound = 7,
};
enum : QelInt { kQelXmppRoutingCancel = 1, kQelXmppRoutingModify = 3 };

// Payload members of an iq request.
enum : QelUint {
  kQelXmppRoutingComponentRequest = 5,
  kQelXmppRoutingComponentNotify = 7,
  kQelXmppRoutingDiscoInfo = 8,
  kQelXmppRoutingDiscoItems = 9,
  kQelXmppRoutingHello = 10,
  kQelXmppRoutingIdentify = 11,
  kQelXmppRoutingJingle = 12,
  kQelXmppRoutingAdminQuery = 15,
  kQelXmppRoutingCursor = 16,
  kQelXmppRoutingMediaStart = 17,
  kQelXmppRoutingMediaStop = 18,
  kQelXmppRoutingMediaConference = 19,
  kQelXmppRoutingMediaState = 20,
  kQelXmppRoutingOwnerQuery = 21,
  kQelXmppRoutingHistory = 22,
  kQelXmppRoutingUnique = 23,
  kQelXmppRoutingPing = 24,
  kQelXmppRoutingRoster = 25,
  kQelXmppRoutingUpdateDisco = 29,
};

// Message payload and extension members.
enum : QelUint {
  kQelXmppRoutingBody = 2,
  kQelXmppRoutingReceiptRequest = 4,
  kQelXmppRoutingReceiptReceived = 5,
  kQelXmppRoutingMucUserX = 1,
  kQelXmppRoutingInvitationX = 2,
};

QelXmppService* QelXmppRoutingService(void* handler) { return static_cast<QelXmppService*>(handler); }

void QelXmppRoutingError(QelXmppService* service, QelXmppIq* reply, QelInt condition, QelInt type) {
  QelXmppIqSetErrorCondition(reply, condition, type, service->allocator);
}

const QelXmppMembershipFunctions* QelXmppRoutingMembershipFunctions(QelXmppService* service) {
  QelMutexLock(&service->listenerLock);
  const QelXmppMembershipFunctions* functions = service->membershipFunctions;
  QelMutexUnlock(&service->listenerLock);
  return functions;
}

// Invitations may create memberships, at most this many in a minute.
constexpr QelInt kQelXmppRoutingInvitationsPerMinute = 8;
constexpr QelTime kQelXmppRoutingMinute = 60000000000LL;

bool QelXmppRoutingTakeInvitation(QelXmppService* service) {
  const QelTime now = QelTimerManagerGetTime(service->timerManager);
  QelMutexLock(&service->listenerLock);
  if (now - service->invitationWindowStart >= kQelXmppRoutingMinute) {
    service->invitationWindowStart = now;
    service->invitationsInWindow = 0;
  }
  const bool allowed = service->invitationsInWindow < kQelXmppRoutingInvitationsPerMinute;
  if (allowed) ++service->invitationsInWindow;
  QelMutexUnlock(&service->listenerLock);
  if (!allowed) QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Too many room invitations, one dropped");
  return allowed;
}

// The room a message belongs to, and whether it is an invitation into it.
bool QelXmppRoutingMessageRoom(const QelXmppMessage* message, const QelString* from, QelString* room,
                               bool* invitation) {
  const QelXmppMessageAttrsType* type = QelXmppMessageGetType(message);
  *invitation = false;
  if ((type != nullptr && *type == QEL_XMPPMESSAGEATTRSTYPE_groupchat) ||
      QelXmppMessageGetSubtype(message) != nullptr) {
    return QelStringAssign(room, from) != nullptr;
  }
  const QelVector_QelXmppMessageExtension* extensions = QelXmppMessageGetExtension(message);
  for (const QelXmppMessageExtension* e = extensions != nullptr ? extensions->begin : nullptr;
       extensions != nullptr && e != extensions->end; ++e) {
    const QelUint index = QelXmppMessageExtensionGetType(e);
    if (index == kQelXmppRoutingMucUserX) return QelStringAssign(room, from) != nullptr;
    if (index == kQelXmppRoutingInvitationX) {
      const QelXmppConferenceElement* x = QelXmppMessageExtensionGetConferenceX(e);
      const QelString* jid = x != nullptr ? QelXmppConferenceElementGetJid(x) : nullptr;
      *invitation = true;
      return jid != nullptr && QelStringAssign(room, jid) != nullptr;
    }
  }
  return false;
}

// A room message goes to its membership; true when the message was a room's
// (handled or dropped).
bool QelXmppRoutingRoomMessage(QelXmppService* service, const QelXmppMessage* message, const QelString* from) {
  QelString room;
  QelStringConstructDefault(&room, service->allocator);
  bool invitation = false;
  const bool roomMessage = QelXmppRoutingMessageRoom(message, from, &room, &invitation);
  if (roomMessage) {
    QelXmppMembership* membership = nullptr;
    if (!invitation) {
      membership = QelXmppServiceFindMembership(service, QelStringCStr(&room));
    } else {
      membership = QelXmppServiceFindMembership(service, QelStringCStr(&room));
      if (membership == nullptr && QelXmppRoutingTakeInvitation(service)) {
        membership = QelXmppServiceGetMembership(service, QelStringCStr(&room));
      }
    }
    const QelXmppMembershipFunctions* functions = QelXmppRoutingMembershipFunctions(service);
    if (membership != nullptr) {
      if (functions != nullptr && functions->processMessage != nullptr) functions->processMessage(membership, message);
      QelXmppServiceReleaseMembership(membership);
    }
  }
  QelStringDestruct(&room);
  return roomMessage;
}

void QelXmppRoutingSendReceipt(QelXmppService* service, const QelXmppMessage* message) {
  const QelString* id = QelXmppMessageGetId(message);
  const QelString* from = QelXmppMessageGetFrom(message);
  if (id == nullptr || from == nullptr) return;
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  const bool built = QelStringAppendCStr(&text, "<message xmlns='jabber:client' to='") != nullptr &&
                     QelXsdAppendEscaped(from, &text) &&
                     QelStringAppendCStr(&text, "'><received xmlns='urn:xmpp:receipts' id='") != nullptr &&
                     QelXsdAppendEscaped(id, &text) && QelStringAppendCStr(&text, "'/></message>") != nullptr;
  QelXmppMessage* receipt =
      built ? QelXmppClientMessageCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  if (receipt == nullptr) return;
  QelXmppSignalingConnectionSendMessage(&service->connection, receipt);
  QelXmppClientMessageDelete(receipt);
}

// A receipt's id as the number we sent; text that is no number gives 0.
QelInt64 QelXmppRoutingReceiptNumber(const QelString* id) {
  if (id == nullptr) return 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(QelStringCStr(id), &end, 10);
  if (errno != 0 || end == QelStringCStr(id) || *end != '\0') return 0;
  return value;
}

struct QelXmppRoutingChat {
  const QelXmppBody* body = nullptr;
  bool receiptRequested = false;
  const QelXmppMessageReceiptsReceived* received = nullptr;
};

void QelXmppRoutingChatMessage(QelXmppService* service, const QelXmppMessage* message, const QelString* from) {
  QelXmppRoutingChat chat;
  const QelVector_QelXmppMessagePayload* payload = QelXmppMessageGetPayload(message);
  for (const QelXmppMessagePayload* p = payload != nullptr ? payload->begin : nullptr;
       payload != nullptr && p != payload->end; ++p) {
    switch (QelXmppMessagePayloadGetType(p)) {
      case kQelXmppRoutingBody: chat.body = QelXmppMessagePayloadGetBody(p); break;
      case kQelXmppRoutingReceiptRequest: chat.receiptRequested = true; break;
      case kQelXmppRoutingReceiptReceived: chat.received = QelXmppMessagePayloadGetReceived(p); break;
      default: break;
    }
  }
  QelString bare;
  QelString node;
  QelStringConstructDefault(&bare, service->allocator);
  QelStringConstructDefault(&node, service->allocator);
  const bool user = QelXmppJidSplit(from, &bare, &node, nullptr, nullptr) && !QelStringIsEmpty(&node);
  const char* participant = user ? QelStringCStr(from) : nullptr;
  const char* userId = user ? QelStringCStr(&bare) : nullptr;
  QelContact contact;
  const bool contactBuilt = user && QelContactConstruct(&contact, &bare, service->allocator) != nullptr;
  const QelContact* known =
      contactBuilt ? QelXmppContactManagementCopyContact(&service->contacts, &contact, userId) : nullptr;
  const QelXmppMessageAttrsSubtype* subtype = QelXmppMessageGetSubtype(message);
  const QelChatMessageType type = subtype == nullptr                                   ? QEL_CHATMESSAGETYPE_Chat
                                  : *subtype == QEL_XMPPMESSAGEATTRSSUBTYPE_mediastart ? QEL_CHATMESSAGETYPE_MediaStart
                                                                                       : QEL_CHATMESSAGETYPE_MediaStop;
  bool sendReceipt = false;
  QelMutexLock(&service->listenerLock);
  QelUserChatListener* listener = service->chatListener;
  if (listener != nullptr && chat.body != nullptr) {
    const QelString* text = QelXmppBodyGetValue(chat.body);
    QelChatMessage received;
    if (QelChatMessageConstruct(&received, participant, userId, false, nullptr, known,
                                known != nullptr ? QEL_CHATMESSAGESENDERTYPE_User : QEL_CHATMESSAGESENDERTYPE_System,
                                text != nullptr ? QelStringCStr(text) : "", type, nullptr,
                                service->allocator) != nullptr) {
      QelBool acknowledge = true;
      listener->functions->messageReceived(listener, &received, &acknowledge);
      sendReceipt = chat.receiptRequested && acknowledge;
      QelChatMessageDestruct(&received);
    }
  } else if (listener != nullptr && chat.received != nullptr) {
    const QelXmppMessageReceiptsReceivedAttrs* attrs = QelXmppMessageReceiptsReceivedGetAttrs(chat.received);
    const QelString* id = attrs != nullptr ? QelXmppMessageReceiptsReceivedAttrsGetId(attrs) : nullptr;
    listener->functions->receiptReceived(listener, QelStringCStr(from),
                                         static_cast<QelUint64>(QelXmppRoutingReceiptNumber(id)), 0);
  }
  QelMutexUnlock(&service->listenerLock);
  if (sendReceipt) QelXmppRoutingSendReceipt(service, message);
  if (contactBuilt) QelContactDestruct(&contact);
  QelStringDestruct(&node);
  QelStringDestruct(&bare);
}

// ---------------------------------------------------------------------------
// Iq requests

void QelXmppRoutingMembershipMedia(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply,
                                   bool conference) {
  if (service->role != QEL_XMPPSERVICEROLE_Client) {
    QelXmppRoutingError(service, reply, kQelXmppRoutingFeatureNotImplemented, kQelXmppRoutingCancel);
    return;
  }
  const QelString* from = QelXmppIqGetFrom(request);
  if (from == nullptr) {
    QelXmppRoutingError(service, reply, kQelXmppRoutingBadRequest, kQelXmppRoutingCancel);
    return;
  }
  // Only a room the user is in takes media requests: a request naming any
  // other room must not create one.
  QelXmppMembership* membership = QelXmppServiceFindMembership(service, QelStringCStr(from));
  const QelXmppMembershipFunctions* functions = QelXmppRoutingMembershipFunctions(service);
  if (membership == nullptr || functions == nullptr) {
    QelXmppRoutingError(service, reply, kQelXmppRoutingItemNotFound, kQelXmppRoutingCancel);
  } else if (conference ? functions->processConference != nullptr : functions->processMediaState != nullptr) {
    (conference ? functions->processConference : functions->processMediaState)(membership, request, reply);
  }
  if (membership != nullptr) QelXmppServiceReleaseMembership(membership);
}

// The reply an unknown jingle session gets: item-not-found with the jingle
// condition, or what the session asked for.
void QelXmppRoutingJingleError(QelXmppService* service, QelXmppIq* reply, const char* condition,
                               const char* jingleCondition) {
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  bool built = QelStringAppendPrintf(&text,
                                     "<iq xmlns='jabber:client' type='error'><error type='cancel'><%s "
                                     "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>",
                                     condition) != nullptr;
  if (built && jingleCondition != nullptr) {
    built = QelStringAppendPrintf(&text, "<%s xmlns='urn:xmpp:jingle:errors:1'/>", jingleCondition) != nullptr;
  }
  built = built && QelStringAppendCStr(&text, "</error></iq>") != nullptr;
  QelXmppIq* carrier = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  const QelXmppStanzaError* error = carrier != nullptr ? QelXmppIqGetError(carrier) : nullptr;
  if (error != nullptr) QelXmppIqSetError(reply, error);
  if (carrier != nullptr) QelXmppClientIqDelete(carrier);
}

void QelXmppRoutingJingle(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  const QelJingle* jingle = QelXmppIqPayloadGetJingle(payload);
  const QelJingleAttrs* attrs = jingle != nullptr ? QelJingleGetAttrs(jingle) : nullptr;
  const QelString* sid = attrs != nullptr ? QelJingleAttrsGetSid(attrs) : nullptr;
  const QelJingleAttrsAction* action = attrs != nullptr ? QelJingleAttrsGetAction(attrs) : nullptr;
  const QelString* from = QelXmppIqGetFrom(request);
  const QelString* to = QelXmppIqGetTo(request);
  QelJingleSession* session = sid != nullptr ? QelXmppServiceFindCall(service, QelStringCStr(sid)) : nullptr;
  if (session == nullptr && sid != nullptr && from != nullptr && action != nullptr &&
      *action == QEL_JINGLEATTRSACTION_session_initiate) {
    QelString bare;
    QelContact contact;
    const bool built = QelStringConstructCopy(&bare, from) != nullptr;
    const bool contactBuilt =
        built && QelXmppJidMakeBare(&bare) && QelContactConstruct(&contact, &bare, service->allocator) != nullptr;
    const QelContact* known =
        contactBuilt ? QelXmppContactManagementCopyContact(&service->contacts, &contact, QelStringCStr(&bare))
                     : nullptr;
    session = QelXmppServiceCreateIncomingCall(service, QelStringCStr(sid), known, QelStringCStr(from));
    if (contactBuilt) QelContactDestruct(&contact);
    if (built) QelStringDestruct(&bare);
  }
  if (session == nullptr) {
    QelXmppRoutingJingleError(service, reply, "item-not-found", "unknown-session");
    return;
  }
  QelJingleSessionReply answer{nullptr, nullptr};
  QelJingleSessionProcessRequest(session, from != nullptr ? QelStringCStr(from) : nullptr,
                                 to != nullptr ? QelStringCStr(to) : nullptr, jingle, &answer);
  if (answer.condition != nullptr) {
    QelXmppRoutingJingleError(service, reply, answer.condition, answer.jingleCondition);
  }
  QelJingleSessionRelease(session);
}

// A query to a hosted room: only on a component connection, and only with
// both addresses.
void QelXmppRoutingHostedRoom(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply,
                              void (*process)(QelXmppRoomService*, const QelXmppIq*, QelXmppIq*)) {
  if (!service->connection.component) {
    QelXmppRoutingError(service, reply, kQelXmppRoutingBadRequest, kQelXmppRoutingCancel);
  } else if (QelXmppIqGetFrom(request) == nullptr || QelXmppIqGetTo(request) == nullptr) {
    QelXmppRoutingError(service, reply, kQelXmppRoutingBadRequest, kQelXmppRoutingModify);
  } else {
    process(&service->roomService, request, reply);
  }
}

void QelXmppRoutingHello(QelXmppService* service, const QelXmppIq* request) {
  const QelString* from = QelXmppIqGetFrom(request);
  if (from == nullptr || !QelXmppServiceIsRegisteredComponent(service, from)) return;
  const QelXmppHelloHello* hello = QelXmppIqPayloadGetHello(QelXmppIqGetPayload(request));
  QelMutexLock(&service->listenerLock);
  QelXmppHelloListener* listener = service->helloListener;
  if (listener != nullptr) listener->ops->helloReceived(listener, QelStringCStr(from), hello);
  QelMutexUnlock(&service->listenerLock);
}

void QelXmppRoutingUpdateDisco(QelXmppService* service, const QelXmppIq* request) {
  const QelString* from = QelXmppIqGetFrom(request);
  if (from != nullptr && QelXmppServiceIsRegisteredComponent(service, from)) {
    QelXmppServiceDiscoveryRefresh(service, QelStringCStr(from));
  }
}

}  // namespace

void QelXmppServiceLoggedIn(void* handler) {
  QelXmppService* service = QelXmppRoutingService(handler);
  // Search services answer afresh at each log-in.
  QelXmppSearchManagementForgetServices(&service->search);
  QelXmppServiceDiscoveryStart(service);
  if (!service->connection.component && !QelStringIsEmpty(&service->connection.credentials.userName)) {
    QelXmppContactManagementRequestRosterAndCard(&service->contacts);
  }
}

void QelXmppServiceProcessPresence(void* handler, const QelXmppPresence* presence) {
  QelXmppService* service = QelXmppRoutingService(handler);
  const QelString* from = QelXmppPresenceGetFrom(presence);
  if (from == nullptr) return;
  if (service->connection.component) {
    if (QelXmppPresenceGetTo(presence) != nullptr) QelXmppRoomServiceProcessPresence(&service->roomService, presence);
    return;
  }
  QelXmppMembership* membership = QelXmppServiceFindMembership(service, QelStringCStr(from));
  if (membership == nullptr) {
    QelXmppContactManagementProcessPresence(&service->contacts, presence);
    return;
  }
  const QelXmppMembershipFunctions* functions = QelXmppRoutingMembershipFunctions(service);
  if (functions != nullptr && functions->processPresence != nullptr) functions->processPresence(membership, presence);
  QelXmppServiceReleaseMembership(membership);
}

void QelXmppServiceProcessMessage(void* handler, const QelXmppMessage* message) {
  QelXmppService* service = QelXmppRoutingService(handler);
  const QelString* from = QelXmppMessageGetFrom(message);
  const QelXmppMessageAttrsType* type = QelXmppMessageGetType(message);
  if (from == nullptr || (type != nullptr && *type == QEL_XMPPMESSAGEATTRSTYPE_error)) return;
  if (service->connection.component) {
    if (QelXmppMessageGetTo(message) != nullptr) QelXmppRoomServiceProcessMessage(&service->roomService, message);
    return;
  }
  if (QelXmppRoutingRoomMessage(service, message, from)) return;
  QelXmppRoutingChatMessage(service, message, from);
}

void QelXmppServiceProcessIq(void* handler, const QelXmppIq* request, QelXmppIq* reply) {
  QelXmppService* service = QelXmppRoutingService(handler);
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  if (payload == nullptr) return;
  const QelXmppIqAttrsType* type = QelXmppIqGetType(request);
  switch (QelXmppIqPayloadGetType(payload)) {
    case kQelXmppRoutingComponentRequest: QelXmppServiceProcessComponentRequest(service, request, reply); return;
    case kQelXmppRoutingComponentNotify: QelXmppServiceProcessComponentNotify(service, request, reply); return;
    case kQelXmppRoutingDiscoInfo:
      if (type != nullptr && *type == QEL_XMPPIQATTRSTYPE_get) {
        QelXmppServiceProcessDiscoInfo(service, request, reply);
      } else {
        QelXmppRoutingError(service, reply, kQelXmppRoutingBadRequest, kQelXmppRoutingModify);
      }
      return;
    case kQelXmppRoutingDiscoItems: QelXmppServiceProcessDiscoItems(service, request, reply); return;
    case kQelXmppRoutingHello: QelXmppRoutingHello(service, request); return;
    case kQelXmppRoutingIdentify: {
      const QelString* from = QelXmppIqGetFrom(request);
      if (from != nullptr && service->role == QEL_XMPPSERVICEROLE_Svcs) {
        QelXmppServiceSendIdentify(service, QelStringCStr(from));
      }
      return;
    }
    case kQelXmppRoutingJingle: QelXmppRoutingJingle(service, request, reply); return;
    case kQelXmppRoutingAdminQuery:
      QelXmppRoutingHostedRoom(service, request, reply, QelXmppRoomServiceProcessAdminQuery);
      return;
    case kQelXmppRoutingOwnerQuery:
      QelXmppRoutingHostedRoom(service, request, reply, QelXmppRoomServiceProcessOwnerQuery);
      return;
    case kQelXmppRoutingUnique:
      QelXmppRoutingHostedRoom(service, request, reply, QelXmppRoomServiceProcessUnique);
      return;
    case kQelXmppRoutingCursor: QelXmppRoomServiceProcessCursor(&service->roomService, request, reply); return;
    case kQelXmppRoutingHistory: QelXmppRoomServiceProcessHistory(&service->roomService, request, reply); return;
    case kQelXmppRoutingMediaStart: QelXmppRoomServiceProcessMediaStart(&service->roomService, request, reply); return;
    case kQelXmppRoutingMediaStop: QelXmppRoomServiceProcessMediaStop(&service->roomService, request, reply); return;
    case kQelXmppRoutingMediaConference: QelXmppRoutingMembershipMedia(service, request, reply, true); return;
    case kQelXmppRoutingMediaState: QelXmppRoutingMembershipMedia(service, request, reply, false); return;
    case kQelXmppRoutingPing: return;
    case kQelXmppRoutingUpdateDisco: QelXmppRoutingUpdateDisco(service, request); return;
    default:
      // Requests of parts the service does not hold (conference control,
      // room and message search) and requests a client never answers.
      QelXmppRoutingError(service, reply, kQelXmppRoutingFeatureNotImplemented, kQelXmppRoutingCancel);
      return;
  }
}

const QelXmppStanzaHandlerOps QelXmppServiceStanzaHandlerOps = {QelXmppServiceLoggedIn, QelXmppServiceProcessPresence,
                                                                QelXmppServiceProcessMessage, QelXmppServiceProcessIq};

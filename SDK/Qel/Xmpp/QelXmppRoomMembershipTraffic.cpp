// A membership's traffic inside its room: occupants, messages, invitations
// and the conference request; and the room signalling table.
#include "Client/Model/QelCameraControl.h"
#include "Client/Model/QelChatMessage.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelContactPresence.h"
#include "Client/Model/QelMediaReflector.h"
#include "Client/Model/QelSourceRemoteControl.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Session/QelSessionParticipant.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppShow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <class Call>
void TrafficTellRoom(QelXmppMembership* m, QelRoomListener* listener, Call call) {
  if (listener == nullptr || !QelUsageGuardAcquire(&m->listenerGuard)) return;
  call(listener);
  QelUsageGuardRelease(&m->listenerGuard);
}

std::string TrafficText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

QelUint64 TrafficReadId(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  return *end == '\0' ? QelUint64(value) : 0;
}

// One occupant's item, with the presence's details.
void TrafficProcessItem(QelXmppMembership* m, const std::string& from, const QelXmppMucUserItem* item, QelBool present,
                        QelBool created, const QelXmppShow* show, const std::string& status, const std::string& name) {
  const QelXmppMucUserItemAttrs* attrs = QelXmppMucUserItemGetAttrs(item);
  const QelString* jid = attrs != nullptr ? QelXmppMucUserItemAttrsGetJid(attrs) : nullptr;
  const QelXmppMucUserItemAttrsAffiliation* affiliation =
      attrs != nullptr ? QelXmppMucUserItemAttrsGetAffiliation(attrs) : nullptr;
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "%s has %s room.",
          jid != nullptr ? QelStringCStr(jid) : from.c_str(), present ? "entered" : "exited");
  QelMutexLock(&m->lock);
  if (from == m->occupantAddress) {
    const bool owner = affiliation != nullptr && *affiliation == QEL_XMPPMUCUSERITEMATTRSAFFILIATION_owner;
    QelXmppMembershipOwnPresence(m, present, owner, created);
    return;
  }
  QelRoomListener* listener = m->listener;
  const bool inRoom = m->state == QEL_XMPPMEMBERSHIP_InRoom;
  auto found = m->occupants.find(from);
  if (!present) {
    if (found == m->occupants.end()) {
      QelMutexUnlock(&m->lock);
      return;
    }
    QelSessionParticipant participant;
    if (inRoom) QelXmppMembershipFillParticipant(m, found->second, &participant);
    m->occupants.erase(found);
    QelMutexUnlock(&m->lock);
    if (!inRoom) return;
    QelVector_QelSessionParticipant removed;
    QelVector_QelSessionParticipantConstructDefault(&removed, m->allocator);
    QelVector_QelSessionParticipantPushBack(&removed, &participant);
    TrafficTellRoom(m, listener, [m, &removed](QelRoomListener* l) {
      l->functions->participantsChanged(l, &m->room.signaling, nullptr, nullptr, &removed);
    });
    QelVector_QelSessionParticipantDestruct(&removed);
    QelSessionParticipantDestruct(&participant);
    return;
  }
  const bool added = found == m->occupants.end();
  QelXmppMembershipOccupant& occupant = m->occupants[from];
  if (added) {
    occupant.nickname = from.substr(m->roomAddress.size() + 1);
    occupant.displayName = name;
  }
  if (jid != nullptr) occupant.realAddress = QelXmppMembershipPrepare(jid);
  if (!inRoom) {
    QelMutexUnlock(&m->lock);
    return;
  }
  QelSessionParticipant participant;
  QelXmppMembershipFillParticipant(m, occupant, &participant);
  QelMutexUnlock(&m->lock);
  if (added) {
    QelVector_QelSessionParticipant list;
    QelVector_QelSessionParticipantConstructDefault(&list, m->allocator);
    QelVector_QelSessionParticipantPushBack(&list, &participant);
    TrafficTellRoom(m, listener, [m, &list](QelRoomListener* l) {
      l->functions->participantsChanged(l, &m->room.signaling, &list, nullptr, nullptr);
    });
    QelVector_QelSessionParticipantDestruct(&list);
  } else {
    const QelInt state = show != nullptr ? QelXmppShowToPresenceState(*show) : QEL_CONTACTPRESENCESTATE_Available;
    TrafficTellRoom(m, listener, [m, &participant, state](QelRoomListener* l) {
      l->functions->participantStateChanged(l, &m->room.signaling, &participant.id, state);
    });
  }
  (void)status;
  QelSessionParticipantDestruct(&participant);
}

void TrafficInvitation(QelXmppMembership* m, const std::string& inviter, const std::string& reason, QelBool mediated) {
  QelXmppMembershipInvitationReceived(m, inviter.c_str(), reason.c_str(), mediated);
}

void TrafficMucUserMessage(QelXmppMembership* m, const QelXmppMucUserElement* x) {
  const QelVector_QelXmppMucUserElementChoice* choices = QelXmppMucUserElementGetChoices(x);
  for (QelSizeT i = 0; choices != nullptr && i < QelVector_QelXmppMucUserElementChoiceSize(choices); ++i) {
    const QelXmppMucUserElementChoice* choice = choices->begin + i;
    if (const QelXmppMucUserDecline* decline = QelXmppMucUserElementChoiceGetDecline(choice)) {
      const QelXmppMucUserDeclineAttrs* attrs = QelXmppMucUserDeclineGetAttrs(decline);
      const QelString* from = attrs != nullptr ? QelXmppMucUserDeclineAttrsGetFrom(attrs) : nullptr;
      if (from != nullptr)
        QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "The invitation to %s was declined.",
                QelStringCStr(from));
    } else if (const QelXmppMucUserInvite* invite = QelXmppMucUserElementChoiceGetInvite(choice)) {
      const QelXmppMucUserInviteAttrs* attrs = QelXmppMucUserInviteGetAttrs(invite);
      const QelString* from = attrs != nullptr ? QelXmppMucUserInviteAttrsGetFrom(attrs) : nullptr;
      const QelXmppMucUserInviteSequence* sequence = QelXmppMucUserInviteGetSequence(invite);
      const QelString* reason = sequence != nullptr ? QelXmppMucUserInviteSequenceGetReason(sequence) : nullptr;
      if (from != nullptr) TrafficInvitation(m, TrafficText(from), TrafficText(reason), true);
    }
  }
}

std::string TrafficBare(const std::string& address) { return address.substr(0, address.find('/')); }

QelBool TrafficSendGroupchat(QelXmppMembership* m, const std::string& payload) {
  QelMutexLock(&m->lock);
  const bool inRoom = m->state == QEL_XMPPMEMBERSHIP_InRoom;
  const std::string to = m->roomAddress;
  QelMutexUnlock(&m->lock);
  if (!inRoom) return false;
  return QelXmppMembershipSendMessageText(m, "<message xmlns='jabber:client' type='groupchat' to='" +
                                                 QelXmppMembershipEscape(to) + "'>" + payload + "</message>");
}

void TrafficConferenceFailed(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  const bool failed = m->session == QEL_XMPPROOMSESSION_GettingConf;
  if (failed) m->session = QEL_XMPPROOMSESSION_Idle;
  QelRoomListener* listener = m->listener;
  QelMutexUnlock(&m->lock);
  if (failed)
    TrafficTellRoom(m, listener,
                    [m](QelRoomListener* l) { l->functions->mediaEnableFailed(l, &m->room.signaling, 1); });
}

void TrafficOnConferenceRequest(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  if (!QelXmppMembershipIsResult(QelXmppMembershipAnswer(response))) TrafficConferenceFailed(m);
  QelXmppMembershipRelease(m);
}

void TrafficSendMediaStop(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  const std::string to = m->occupantAddress;
  QelMutexUnlock(&m->lock);
  QelXmppMembershipSendIqText(m,
                              "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(to) +
                                  "'><stop xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'/></iq>",
                              nullptr);
}

// Whether the iq request comes from the room or one of its occupants.
bool TrafficFromRoom(QelXmppMembership* m, const QelXmppIq* request) {
  const std::string from = QelXmppMembershipPrepare(QelXmppIqGetFrom(request));
  QelMutexLock(&m->lock);
  const bool fromRoom = QelXmppMembershipIsRoomSender(m, from);
  QelMutexUnlock(&m->lock);
  return fromRoom;
}

// Room operations of this file.

QelBool TrafficInvite(QelRoomSignalingInterface* signaling, const QelString* invitee, const char* reason) {
  if (invitee == nullptr) return false;
  return QelXmppMembershipSendInvitations(QelXmppMembershipOf(signaling), {QelStringCStr(invitee)},
                                          reason != nullptr ? reason : "");
}

QelBool TrafficInviteN(QelRoomSignalingInterface* signaling, const QelVector_QelString* invitees, const char* reason) {
  std::vector<std::string> list;
  for (QelSizeT i = 0; invitees != nullptr && i < QelVector_QelStringSize(invitees); ++i) {
    list.push_back(QelStringCStr(QelVector_QelStringAtConst(invitees, i)));
  }
  return QelXmppMembershipSendInvitations(QelXmppMembershipOf(signaling), list, reason != nullptr ? reason : "");
}

QelBool TrafficReject(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool invited = m->state == QEL_XMPPMEMBERSHIP_KnownInvited || m->state == QEL_XMPPMEMBERSHIP_MayEnter;
  const bool mediated = m->mediated;
  const std::string room = m->roomAddress;
  const std::string inviter = m->inviter;
  QelMutexUnlock(&m->lock);
  if (!invited) return false;
  if (!mediated) return true;
  return QelXmppMembershipSendMessageText(m, "<message xmlns='jabber:client' to='" + QelXmppMembershipEscape(room) +
                                                 "'><x xmlns='http://jabber.org/protocol/muc#user'><decline to='" +
                                                 QelXmppMembershipEscape(inviter) + "'/></x></message>");
}

QelBool TrafficSendPresence(QelRoomSignalingInterface* signaling, const QelContactPresence* presence) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (presence == nullptr || presence->state == QEL_CONTACTPRESENCESTATE_Unavailable) return false;
  QelMutexLock(&m->lock);
  const std::string to = m->occupantAddress;
  QelMutexUnlock(&m->lock);
  std::string xml = "<presence xmlns='jabber:client' to='" + QelXmppMembershipEscape(to) + "'>";
  QelXmppShow show;
  static const char* const kTrafficShows[] = {"away", "chat", "dnd", "xa"};
  if (QelXmppShowFromPresenceState(presence->state, &show) && QelUint(show) < 4) {
    xml += std::string("<show>") + kTrafficShows[show] + "</show>";
  }
  if (!QelStringIsEmpty(&presence->status)) {
    xml += "<status>" + QelXmppMembershipEscape(QelStringCStr(&presence->status)) + "</status>";
  }
  return QelXmppMembershipSendPresenceText(m, xml + "</presence>");
}

QelBool TrafficSetSubject(QelRoomSignalingInterface* signaling, const char* subject) {
  return TrafficSendGroupchat(QelXmppMembershipOf(signaling),
                              "<subject>" + QelXmppMembershipEscape(subject != nullptr ? subject : "") +
                                  "</subject><active xmlns='http://jabber.org/protocol/chatstates'/>");
}

QelBool TrafficSendMessage(QelRoomSignalingInterface* signaling, const char* text) {
  return TrafficSendGroupchat(QelXmppMembershipOf(signaling),
                              "<body>" + QelXmppMembershipEscape(text != nullptr ? text : "") +
                                  "</body><active xmlns='http://jabber.org/protocol/chatstates'/>");
}

QelBool TrafficSendTyping(QelRoomSignalingInterface* signaling, QelInt state) {
  static const char* const kTrafficStates[] = {"active", "composing", "gone", "inactive", "paused"};
  if (state < 0 || state > 4) return false;
  return TrafficSendGroupchat(QelXmppMembershipOf(signaling), std::string("<") + kTrafficStates[state] +
                                                                  " xmlns='http://jabber.org/protocol/chatstates'/>");
}

QelBool TrafficAcknowledge(QelRoomSignalingInterface* signaling, QelUint64 id) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool inRoom = m->state == QEL_XMPPMEMBERSHIP_InRoom;
  const std::string to = m->roomAddress;
  QelString service;
  QelStringConstructCStr(&service, m->mucService.c_str(), m->allocator);
  QelMutexUnlock(&m->lock);
  const bool receipts = m->host.functions->hasMucFeature(m->host.object, &service, QEL_XMPPMUCFEATURE_Receipts);
  QelStringDestruct(&service);
  if (!receipts || !inRoom) return false;
  return QelXmppMembershipSendMessageText(m, "<message xmlns='jabber:client' to='" + QelXmppMembershipEscape(to) +
                                                 "'><received xmlns='urn:xmpp:receipts' id='" + std::to_string(id) +
                                                 "'/></message>");
}

QelBool TrafficAcquireMediaRoute(QelRoomSignalingInterface* signaling, const QelVector_QelNetworkInterface*,
                                 const QelLocation*) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  bool request = false;
  if (m->session == QEL_XMPPROOMSESSION_Idle) {
    request = m->state == QEL_XMPPMEMBERSHIP_InRoom;
    m->session = request ? QEL_XMPPROOMSESSION_GettingConf : QEL_XMPPROOMSESSION_WaitConnected;
  }
  QelMutexUnlock(&m->lock);
  if (request) QelXmppMembershipRequestConference(m);
  return true;
}

QelBool TrafficDisableMedia(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const QelInt session = m->session;
  const bool report = session == QEL_XMPPROOMSESSION_WaitConnected || session == QEL_XMPPROOMSESSION_GettingConf ||
                      session == QEL_XMPPROOMSESSION_WaitStart;
  if (report) m->session = QEL_XMPPROOMSESSION_Idle;
  QelRoomListener* listener = m->listener;
  QelMutexUnlock(&m->lock);
  if (!report) return QelXmppMembershipDisableMediaSession(m);
  TrafficTellRoom(m, listener, [m](QelRoomListener* l) { l->functions->mediaEnableFailed(l, &m->room.signaling, 0); });
  if (session != QEL_XMPPROOMSESSION_WaitConnected) TrafficSendMediaStop(m);
  return true;
}

// Far-end camera control of an occupant whose real address the room tells:
// one command in a camera-control message to that address.
QelBool TrafficControlCamera(QelRoomSignalingInterface* signaling, const QelString* participantId,
                             const QelSourceRemoteControl* properties, const QelCameraControlAction* action) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (participantId == nullptr || action == nullptr) return false;
  QelMutexLock(&m->lock);
  auto found = m->occupants.find(m->roomAddress + "/" + QelStringCStr(participantId));
  const std::string to = found != m->occupants.end() ? found->second.realAddress : "";
  QelMutexUnlock(&m->lock);
  if (to.empty()) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "ControlCamera failed. Could not find participant %s.",
            QelStringCStr(participantId));
    return false;
  }
  char number[32];
  std::string command;
  switch (action->kind) {
    case QEL_CAMERACONTROLACTIONKIND_Go:
      snprintf(number, sizeof number, "%.17g", action->go.vel);
      command = "<go param='" + QelXmppMembershipEscape(QelStringCStr(&action->go.param)) + "' vel='" + number + "'/>";
      break;
    case QEL_CAMERACONTROLACTIONKIND_Stop:
      command = "<stop param='" + QelXmppMembershipEscape(QelStringCStr(&action->stop.param)) + "'/>";
      break;
    case QEL_CAMERACONTROLACTIONKIND_Nudge:
      command = "<nudge param='" + QelXmppMembershipEscape(QelStringCStr(&action->nudge.param)) + "' nudges='" +
                std::to_string(action->nudge.nudges) + "'/>";
      break;
    case QEL_CAMERACONTROLACTIONKIND_Set:
      snprintf(number, sizeof number, "%.17g", action->set.val);
      command =
          "<set param='" + QelXmppMembershipEscape(QelStringCStr(&action->set.param)) + "' val='" + number + "'/>";
      break;
    default: return false;
  }
  const std::string source = properties != nullptr ? QelStringCStr(&properties->name) : "";
  return QelXmppMembershipSendMessageText(
      m, "<message xmlns='jabber:client' type='normal' to='" + QelXmppMembershipEscape(to) +
             "'><fecc xmlns='http://www.zoket.com/ns/QelXmppFecc.xsd'>"
             "<cmds source='" +
             QelXmppMembershipEscape(source) + "'>" + command + "</cmds></fecc></message>");
}

// Rooms over XMPP cannot be deleted from here.
QelBool TrafficRefuse(QelRoomSignalingInterface*) { return false; }

QelBool TrafficSetProperties(QelRoomSignalingInterface* signaling, const QelVector_QelSessionProperty* properties) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (properties == nullptr) return false;
  QelMutexLock(&m->lock);
  const bool set = m->entry == QEL_XMPPMEMBERSHIPENTRY_None &&
                   QelVector_QelSessionPropertyAssign(&m->sessionProperties, properties) != nullptr;
  QelMutexUnlock(&m->lock);
  return set;
}

QelBool TrafficSupports(QelRoomSignalingInterface* signaling, QelXmppMucFeature feature) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelString service;
  QelMutexLock(&m->lock);
  QelStringConstructCStr(&service, m->mucService.c_str(), m->allocator);
  QelMutexUnlock(&m->lock);
  const QelBool supported = m->host.functions->hasMucFeature(m->host.object, &service, feature);
  QelStringDestruct(&service);
  return supported;
}

QelBool TrafficSupportsHistory(QelRoomSignalingInterface* signaling) {
  return TrafficSupports(signaling, QEL_XMPPMUCFEATURE_History);
}
QelBool TrafficSupportsReceipts(QelRoomSignalingInterface* signaling) {
  return TrafficSupports(signaling, QEL_XMPPMUCFEATURE_Receipts);
}
QelBool TrafficSupportsCursor(QelRoomSignalingInterface* signaling) {
  return TrafficSupports(signaling, QEL_XMPPMUCFEATURE_MessageCursor);
}
QelBool TrafficFavorite(QelRoomSignalingInterface*, QelBool) { return false; }

}  // namespace

QelBool QelXmppMembershipStart(QelRoomSignalingInterface* signaling, QelRoomListener* listener);
QelBool QelXmppMembershipEnter(QelRoomSignalingInterface* signaling, QelRoomListener* listener);
QelBool QelXmppMembershipLeave(QelRoomSignalingInterface* signaling);
void QelXmppMembershipStop(QelRoomSignalingInterface* signaling);
const QelString* QelXmppMembershipGetId(QelRoomSignalingInterface* signaling);
const char* QelXmppMembershipGetName(QelRoomSignalingInterface* signaling);
QelBool QelXmppMembershipSetDisplayName(QelRoomSignalingInterface* signaling, const char* name);

const QelRoomSignalingInterfaceFunctions QelXmppMembershipRoomFunctions = {
    &QelXmppMembershipStart,
    &QelXmppMembershipEnter,
    &QelXmppMembershipLeave,
    &QelXmppMembershipStop,
    &QelXmppMembershipGetId,
    &QelXmppMembershipGetName,
    &TrafficInvite,
    &TrafficInviteN,
    &TrafficReject,
    &TrafficSendPresence,
    &TrafficSetSubject,
    &TrafficSendMessage,
    &TrafficAcknowledge,
    &TrafficSendTyping,
    &TrafficAcquireMediaRoute,
    &QelXmppMembershipEnableMedia,
    &TrafficDisableMedia,
    &QelXmppMembershipGetConferenceProperties,
    &QelXmppMembershipSetLocalCapabilities,
    &QelXmppMembershipShowSource,
    &QelXmppMembershipHideSource,
    &QelXmppMembershipShowSourceAuto,
    &QelXmppMembershipSetMaxAudioSources,
    &QelXmppMembershipShow,
    &QelXmppMembershipSetConferenceMode,
    &QelXmppMembershipSetConferenceFlag,
    &QelXmppMembershipSetConferenceValue,
    &QelXmppMembershipSetSourceLists,
    &TrafficControlCamera,
    &QelXmppMembershipSetDisplayName,
    &TrafficSetProperties,
    &QelXmppMembershipSetMediaState,
    &QelXmppMembershipSetRoomProperties,
    &QelXmppMembershipGetRoomProperties,
    &QelXmppMembershipSetClearances,
    &QelXmppMembershipGetUsersByClearance,
    &QelXmppMembershipBoot,
    &QelXmppMembershipGetHistory,
    &QelXmppMembershipGetMessageCursor,
    &TrafficSupportsHistory,
    &TrafficSupportsReceipts,
    &TrafficSupportsCursor,
    &TrafficFavorite,
    &TrafficRefuse,
};

namespace {

// The optional real address and contact of a participant record.
void TrafficFillAddress(QelXmppMembership* m, const std::string& bare, QelSessionParticipant* out) {
  if (bare.empty() || QelStringConstructCStr(&out->userId, bare.c_str(), m->allocator) == nullptr) return;
  out->userIdPresent = true;
  if (QelContactConstruct(&out->contact, &out->userId, m->allocator) == nullptr) return;
  out->contactPresent = m->host.functions->copyContact(m->host.object, &out->userId, &out->contact);
  if (!out->contactPresent) QelContactDestruct(&out->contact);
}

// The real sender's prepared address from the first XEP-0033 addresses
// element, when its first address is an "ofrom" one; empty otherwise.
std::string TrafficOriginalSender(const QelXmppAddresses* addresses) {
  const QelVector_QelXmppAddress* list = QelXmppAddressesGetAddress(addresses);
  if (list == nullptr || QelVector_QelXmppAddressSize(list) == 0) return "";
  const QelXmppAddress* first = list->begin;
  const QelXmppAddressAttrsType* type = QelXmppAddressGetType(first);
  if (type == nullptr || *type != QEL_XMPPADDRESSATTRSTYPE_ofrom) return "";
  return QelXmppMembershipPrepare(QelXmppAddressGetJid(first));
}

}  // namespace

void QelXmppMembershipFillParticipant(QelXmppMembership* m, const QelXmppMembershipOccupant& occupant,
                                      QelSessionParticipant* out) {
  QelSessionParticipantConstruct(out, occupant.nickname.c_str(), m->allocator);
  QelStringAssignCStr(&out->displayName, occupant.displayName.c_str());
  TrafficFillAddress(m, TrafficBare(occupant.realAddress), out);
}

bool QelXmppMembershipFillHistorySender(QelXmppMembership* m, const std::string& from, const std::string& ofrom,
                                        QelSessionParticipant* out) {
  const size_t slash = from.find('/');
  if (slash == std::string::npos || slash + 1 >= from.size()) return false;
  QelSessionParticipantConstruct(out, from.substr(slash + 1).c_str(), m->allocator);
  const std::string bare = TrafficBare(ofrom);
  TrafficFillAddress(m, bare, out);
  QelString bound;
  QelStringConstructDefault(&bound, m->allocator);
  out->local = !bare.empty() && QelXmppSignalingConnectionGetUserId(m->connection, &bound) &&
               TrafficBare(QelStringCStr(&bound)) == bare;
  QelStringDestruct(&bound);
  return true;
}

void QelXmppMembershipFillOwnParticipant(QelXmppMembership* m, QelSessionParticipant* out) {
  QelSessionParticipantConstruct(out, m->nickname.c_str(), m->allocator);
  QelStringAssignCStr(&out->displayName, m->displayName.c_str());
  out->local = true;
  QelString bound;
  QelStringConstructDefault(&bound, m->allocator);
  if (QelXmppSignalingConnectionGetUserId(m->connection, &bound))
    TrafficFillAddress(m, TrafficBare(QelStringCStr(&bound)), out);
  QelStringDestruct(&bound);
}

void QelXmppMembershipRequestConference(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  const std::string to = m->occupantAddress;
  QelMutexUnlock(&m->lock);
  if (!QelXmppMembershipSendIqText(m,
                                   "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(to) +
                                       "'><start xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'/></iq>",
                                   &TrafficOnConferenceRequest)) {
    TrafficConferenceFailed(m);
  }
}

QelBool QelXmppMembershipSendInvitations(QelXmppMembership* m, const std::vector<std::string>& invitees,
                                         const std::string& reason) {
  QelMutexLock(&m->lock);
  if (m->state >= QEL_XMPPMEMBERSHIP_AwaitingName && m->state <= QEL_XMPPMEMBERSHIP_Submitted) {
    for (const std::string& invitee : invitees) m->queuedInvitations.emplace_back(invitee, reason);
    QelMutexUnlock(&m->lock);
    return true;
  }
  const bool mediated = m->properties.membersOnly;
  const std::string room = m->roomAddress;
  const std::string password = QelStringCStr(&m->properties.password);
  QelMutexUnlock(&m->lock);
  bool sent = true;
  for (const std::string& invitee : invitees) {
    QelString resolved;
    QelStringConstructDefault(&resolved, m->allocator);
    const std::string to = m->host.functions->getContactResource(m->host.object, invitee.c_str(), &resolved)
                               ? std::string(QelStringCStr(&resolved))
                               : invitee;
    QelStringDestruct(&resolved);
    const std::string why = reason.empty() ? "" : "<reason>" + QelXmppMembershipEscape(reason) + "</reason>";
    if (mediated) {
      sent = QelXmppMembershipSendMessageText(m, "<message xmlns='jabber:client' to='" + QelXmppMembershipEscape(room) +
                                                     "'><x xmlns='http://jabber.org/protocol/muc#user'><invite to='" +
                                                     QelXmppMembershipEscape(to) + "'>" + why +
                                                     "</invite></x></message>") &&
             sent;
    } else {
      std::string x = "<x xmlns='jabber:x:conference' jid='" + QelXmppMembershipEscape(room) + "'";
      if (!reason.empty()) x += " reason='" + QelXmppMembershipEscape(reason) + "'";
      if (!password.empty()) x += " password='" + QelXmppMembershipEscape(password) + "'";
      sent = QelXmppMembershipSendMessageText(
                 m, "<message xmlns='jabber:client' to='" + QelXmppMembershipEscape(to) + "'>" + x + "/></message>") &&
             sent;
    }
  }
  return sent;
}

void QelXmppMembershipInvitationReceived(QelXmppMembership* m, const char* inviter, const char* reason,
                                         QelBool mediated) {
  QelString address;
  QelStringConstructCStr(&address, inviter != nullptr ? inviter : "", m->allocator);
  QelXmppJidMakeBare(&address);
  QelMutexLock(&m->lock);
  const QelInt state = m->state;
  if (state != QEL_XMPPMEMBERSHIP_Known && state != QEL_XMPPMEMBERSHIP_Informed) {
    QelMutexUnlock(&m->lock);
    QelStringDestruct(&address);
    return;
  }
  m->state = state == QEL_XMPPMEMBERSHIP_Known ? QEL_XMPPMEMBERSHIP_KnownInvited : QEL_XMPPMEMBERSHIP_MayEnter;
  m->inviter = QelStringCStr(&address);
  m->inviteReason = reason != nullptr ? reason : "";
  m->mediated = mediated;
  QelMutexUnlock(&m->lock);
  QelStringDestruct(&address);
  if (state == QEL_XMPPMEMBERSHIP_Informed) QelXmppMembershipReportInvitation(m);
}

void QelXmppMembershipReportInvitation(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  QelString id;
  QelStringConstructCStr(&id, m->inviter.c_str(), m->allocator);
  const std::string reason = m->inviteReason;
  QelRoomProperties properties;
  QelRoomPropertiesConstructCopy(&properties, &m->properties);
  QelMutexUnlock(&m->lock);
  QelContact inviter;
  QelContactConstruct(&inviter, &id, m->allocator);
  m->host.functions->copyContact(m->host.object, &id, &inviter);
  m->host.functions->roomInvited(m->host.object, &m->room.signaling, &inviter,
                                 reason.empty() ? nullptr : reason.c_str(), &properties);
  QelContactDestruct(&inviter);
  QelRoomPropertiesDestruct(&properties);
  QelStringDestruct(&id);
}

void QelXmppMembershipProcessPresence(QelXmppMembership* m, const QelXmppPresence* presence) {
  const std::string from = QelXmppMembershipPrepare(QelXmppPresenceGetFrom(presence));
  QelMutexLock(&m->lock);
  const bool fromRoom = QelXmppMembershipIsRoomSender(m, from);
  const bool fromOccupant = fromRoom && from.size() > m->roomAddress.size();
  QelMutexUnlock(&m->lock);
  if (!fromRoom) return;
  const QelXmppPresenceAttrsType* type = QelXmppPresenceGetType(presence);
  if (type != nullptr && *type == QEL_XMPPPRESENCEATTRSTYPE_error) {
    QelXmppMembershipProcessPresenceError(m, presence);
    return;
  }
  const QelXmppShow* show = nullptr;
  std::string status;
  std::string name;
  const QelXmppMucUserElement* x = nullptr;
  const QelVector_QelXmppPresencePayload* payload = QelXmppPresenceGetPayload(presence);
  for (QelSizeT i = 0; payload != nullptr && i < QelVector_QelXmppPresencePayloadSize(payload); ++i) {
    const QelXmppPresencePayload* child = payload->begin + i;
    if (const QelXmppShow* s = QelXmppPresencePayloadGetShow(child)) show = s;
    if (const QelXmppStatus* s = QelXmppPresencePayloadGetStatus(child)) status = TrafficText(QelXmppStatusGetValue(s));
    if (const QelXmppMucUserElement* e = QelXmppPresencePayloadGetMucUserX(child)) x = e;
    if (const QelComponentProperties* props = QelXmppPresencePayloadGetProps(child)) {
      const QelComponentPropertiesContent* content = QelComponentPropertiesGetContent(props);
      name = content != nullptr ? TrafficText(QelComponentPropertiesContentGetName(content)) : "";
    }
  }
  if (x == nullptr || !fromOccupant) return;
  const QelVector_QelXmppMucUserElementChoice* choices = QelXmppMucUserElementGetChoices(x);
  // Status 201: this presence made the room.
  bool created = false;
  for (QelSizeT i = 0; choices != nullptr && i < QelVector_QelXmppMucUserElementChoiceSize(choices); ++i) {
    const QelXmppMucUserStatus* code = QelXmppMucUserElementChoiceGetStatus(choices->begin + i);
    const QelXmppMucUserStatusAttrs* attrs = code != nullptr ? QelXmppMucUserStatusGetAttrs(code) : nullptr;
    const QelInt* value = attrs != nullptr ? QelXmppMucUserStatusAttrsGetCode(attrs) : nullptr;
    created = created || (value != nullptr && *value == 201);
  }
  for (QelSizeT i = 0; choices != nullptr && i < QelVector_QelXmppMucUserElementChoiceSize(choices); ++i) {
    if (const QelXmppMucUserItem* item = QelXmppMucUserElementChoiceGetItem(choices->begin + i)) {
      TrafficProcessItem(m, from, item, type == nullptr, created, show, status, name);
    }
  }
}

void QelXmppMembershipProcessMessage(QelXmppMembership* m, const QelXmppMessage* message) {
  const std::string from = QelXmppMembershipPrepare(QelXmppMessageGetFrom(message));
  if (from.empty()) return;
  // A direct invitation comes from the inviter, not from the room.
  const QelVector_QelXmppMessageExtension* extensions = QelXmppMessageGetExtension(message);
  for (QelSizeT i = 0; extensions != nullptr && i < QelVector_QelXmppMessageExtensionSize(extensions); ++i) {
    if (const QelXmppConferenceElement* x = QelXmppMessageExtensionGetConferenceX(extensions->begin + i)) {
      const std::string room = QelXmppMembershipPrepare(QelXmppConferenceElementGetJid(x));
      QelMutexLock(&m->lock);
      const bool here = room == m->roomAddress && m->state != QEL_XMPPMEMBERSHIP_AwaitingName;
      QelMutexUnlock(&m->lock);
      if (here) TrafficInvitation(m, from, TrafficText(QelXmppConferenceElementGetReason(x)), false);
    }
  }
  QelMutexLock(&m->lock);
  const bool fromRoom = QelXmppMembershipIsRoomSender(m, from);
  QelMutexUnlock(&m->lock);
  if (!fromRoom) return;
  bool delayed = false;
  QelTime time = 0;
  bool addressed = false;
  std::string ofrom;
  for (QelSizeT i = 0; extensions != nullptr && i < QelVector_QelXmppMessageExtensionSize(extensions); ++i) {
    const QelXmppMessageExtension* extension = extensions->begin + i;
    if (const QelXmppMucUserElement* x = QelXmppMessageExtensionGetMucUserX(extension)) TrafficMucUserMessage(m, x);
    const QelXmppAddresses* addresses = QelXmppMessageExtensionGetAddresses(extension);
    if (addresses != nullptr && !addressed) {
      addressed = true;
      ofrom = TrafficOriginalSender(addresses);
    }
    const QelXmppDelayElement* delay = QelXmppMessageExtensionGetDelay(extension);
    if (delay != nullptr && !delayed) {
      delayed = true;
      QelXmppDateTimeParse(&time, TrafficText(QelXmppDelayElementGetStamp(delay)).c_str());
    }
  }
  const QelXmppSubject* subject = nullptr;
  const QelXmppBody* body = nullptr;
  bool receipt = false;
  const QelXmppMessageReceiptsReceived* received = nullptr;
  QelInt chatState = -1;
  const QelVector_QelXmppMessagePayload* payload = QelXmppMessageGetPayload(message);
  for (QelSizeT i = 0; payload != nullptr && i < QelVector_QelXmppMessagePayloadSize(payload); ++i) {
    const QelXmppMessagePayload* child = payload->begin + i;
    if (const QelXmppSubject* s = QelXmppMessagePayloadGetSubject(child)) subject = s;
    if (const QelXmppBody* b = QelXmppMessagePayloadGetBody(child)) body = b;
    if (QelXmppMessagePayloadGetRequest(child) != nullptr) receipt = true;
    if (const QelXmppMessageReceiptsReceived* r = QelXmppMessagePayloadGetReceived(child)) received = r;
    const void* states[] = {QelXmppMessagePayloadGetActive(child), QelXmppMessagePayloadGetComposing(child),
                            QelXmppMessagePayloadGetGone(child), QelXmppMessagePayloadGetInactive(child),
                            QelXmppMessagePayloadGetPaused(child)};
    for (QelInt s = 0; s < 5; ++s) {
      if (states[s] != nullptr) chatState = s;
    }
  }
  const std::string bodyText = body != nullptr ? TrafficText(QelXmppBodyGetValue(body)) : "";
  QelMutexLock(&m->lock);
  if (m->state != QEL_XMPPMEMBERSHIP_InRoom) {
    QelMutexUnlock(&m->lock);
    return;
  }
  QelRoomListener* listener = m->listener;
  const bool roomMessage = from == m->roomAddress;
  const std::string roomAddress = m->roomAddress;
  const bool own = from == m->occupantAddress && !delayed;
  QelSessionParticipant participant;
  bool withParticipant = false;
  if (own) {
    QelXmppMembershipFillOwnParticipant(m, &participant);
    withParticipant = true;
  } else if (!roomMessage && delayed && !ofrom.empty()) {
    withParticipant = QelXmppMembershipFillHistorySender(m, from, ofrom, &participant);
  } else if (!roomMessage) {
    auto found = m->occupants.find(from);
    if (found == m->occupants.end()) {
      QelMutexUnlock(&m->lock);
      return;
    }
    QelXmppMembershipFillParticipant(m, found->second, &participant);
    withParticipant = true;
  }
  QelMutexUnlock(&m->lock);
  const QelXmppMessageAttrsSubtype* subtype = QelXmppMessageGetSubtype(message);
  const QelChatMessageType kind = subtype == nullptr                                   ? QEL_CHATMESSAGETYPE_Chat
                                  : *subtype == QEL_XMPPMESSAGEATTRSSUBTYPE_mediastart ? QEL_CHATMESSAGETYPE_MediaStart
                                                                                       : QEL_CHATMESSAGETYPE_MediaStop;
  const std::string idText = TrafficText(QelXmppMessageGetId(message));
  const QelUint64 id = TrafficReadId(idText);
  if (subject != nullptr) {
    const std::string text = TrafficText(QelXmppSubjectGetValue(subject));
    TrafficTellRoom(m, listener, [m, &text](QelRoomListener* l) {
      l->functions->subjectChanged(l, &m->room.signaling, text.c_str());
    });
  }
  if (!bodyText.empty()) {
    QelChatMessage chat;
    const QelChatMessageSenderType sender = withParticipant ? QEL_CHATMESSAGESENDERTYPE_User
                                            : roomMessage   ? QEL_CHATMESSAGESENDERTYPE_Room
                                                            : QEL_CHATMESSAGESENDERTYPE_System;
    QelChatMessageConstruct(&chat, withParticipant ? QelStringCStr(&participant.id) : nullptr,
                            withParticipant && participant.userIdPresent ? QelStringCStr(&participant.userId) : nullptr,
                            withParticipant && participant.local,
                            withParticipant ? QelStringCStr(&participant.displayName) : nullptr,
                            withParticipant && participant.contactPresent ? &participant.contact : nullptr, sender,
                            bodyText.c_str(), kind, delayed ? &time : nullptr, m->allocator);
    chat.messageId = QelInt64(id);
    TrafficTellRoom(m, listener, [m, &chat, id, receipt](QelRoomListener* l) {
      l->functions->messageReceived(l, &m->room.signaling, &chat, id, receipt);
    });
    QelChatMessageDestruct(&chat);
    if (receipt && withParticipant && !own && !idText.empty()) {
      QelXmppMembershipSendMessageText(m, "<message xmlns='jabber:client' to='" + QelXmppMembershipEscape(roomAddress) +
                                              "'><received xmlns='urn:xmpp:receipts' id='" +
                                              QelXmppMembershipEscape(idText) + "'/></message>");
    }
  }
  if (withParticipant) {
    if (chatState >= 0) {
      TrafficTellRoom(m, listener, [m, &participant, chatState](QelRoomListener* l) {
        l->functions->typingIndication(l, &m->room.signaling, &participant.id, chatState);
      });
    }
    if (received != nullptr) {
      const QelXmppMessageReceiptsReceivedAttrs* attrs = QelXmppMessageReceiptsReceivedGetAttrs(received);
      const QelUint64 acknowledged =
          TrafficReadId(TrafficText(attrs != nullptr ? QelXmppMessageReceiptsReceivedAttrsGetId(attrs) : nullptr));
      TrafficTellRoom(m, listener, [m, &participant, acknowledged](QelRoomListener* l) {
        l->functions->messageAcknowledged(l, &m->room.signaling, &participant.id, acknowledged, 0);
      });
    }
    QelSessionParticipantDestruct(&participant);
  }
}

void QelXmppMembershipProcessConference(QelXmppMembership* m, const QelXmppIq* request, QelXmppIq*) {
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  const QelXmppMucMediaConference* conf = payload != nullptr ? QelXmppIqPayloadGetConf(payload) : nullptr;
  if (conf == nullptr || !TrafficFromRoom(m, request)) return;
  QelMutexLock(&m->lock);
  const bool known = m->session == QEL_XMPPROOMSESSION_GettingConf;
  if (known) {
    m->session = QEL_XMPPROOMSESSION_WaitStart;
    m->reflector = TrafficText(QelXmppMucMediaConferenceGetReflector(conf));
    m->conferenceId = TrafficText(QelXmppMucMediaConferenceGetId(conf));
  }
  QelRoomListener* listener = m->listener;
  QelMutexUnlock(&m->lock);
  if (!known) return;
  QelMediaReflector reflector;
  if (QelMediaReflectorConstructFromParts(&reflector, TrafficText(QelXmppMucMediaConferenceGetReflector(conf)).c_str(),
                                          TrafficText(QelXmppMucMediaConferenceGetId(conf)).c_str(),
                                          m->allocator) == nullptr) {
    return;
  }
  TrafficTellRoom(m, listener, [m, &reflector](QelRoomListener* l) {
    l->functions->mediaRouteAcquired(l, &m->room.signaling, &reflector);
  });
  QelMediaReflectorDestruct(&reflector);
}

void QelXmppMembershipProcessMediaState(QelXmppMembership* m, const QelXmppIq* request, QelXmppIq*) {
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  const QelXmppMucMediaState* state = payload != nullptr ? QelXmppIqPayloadGetState(payload) : nullptr;
  const QelXmppMucMediaStateAttrsMedia* media = state != nullptr ? QelXmppMucMediaStateGetMedia(state) : nullptr;
  if (media == nullptr || !TrafficFromRoom(m, request)) return;
  if (*media == QEL_XMPPMUCMEDIASTATEATTRSMEDIA_conference_failed) TrafficConferenceFailed(m);
}

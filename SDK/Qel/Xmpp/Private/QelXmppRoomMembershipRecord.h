// The membership record and what its source files share.
#pragma once

#include "Client/Model/QelRoomProperties.h"
#include "Os/QelBitSet.h"
#include "Os/QelMutex.h"
#include "Os/QelRefCount.h"
#include "Os/QelTimer.h"
#include "Os/QelUsageGuard.h"
#include "Xmpp/QelXmppRoomMembership.h"
#include "Xmpp/QelXmppSignalingConnection.h"

#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

enum QelXmppMembershipState : QelInt {
  QEL_XMPPMEMBERSHIP_Constructing = 0,
  QEL_XMPPMEMBERSHIP_ToCreate = 1,
  QEL_XMPPMEMBERSHIP_AwaitingName = 2,
  QEL_XMPPMEMBERSHIP_Joining = 3,
  QEL_XMPPMEMBERSHIP_Configuring = 4,
  QEL_XMPPMEMBERSHIP_Submitted = 5,
  QEL_XMPPMEMBERSHIP_CreatedNotEntered = 6,
  QEL_XMPPMEMBERSHIP_Known = 7,
  QEL_XMPPMEMBERSHIP_KnownInvited = 8,
  QEL_XMPPMEMBERSHIP_Informed = 9,
  QEL_XMPPMEMBERSHIP_MayEnter = 10,
  QEL_XMPPMEMBERSHIP_Entering = 11,
  QEL_XMPPMEMBERSHIP_InRoom = 12,
  QEL_XMPPMEMBERSHIP_Leaving = 13,
  QEL_XMPPMEMBERSHIP_Out = 14,
};

enum QelXmppMembershipEntry : QelInt {
  QEL_XMPPMEMBERSHIPENTRY_None = 0,
  QEL_XMPPMEMBERSHIPENTRY_Asked = 1,
  QEL_XMPPMEMBERSHIPENTRY_Reported = 2,
  QEL_XMPPMEMBERSHIPENTRY_LeftBeforeReport = 3,
  QEL_XMPPMEMBERSHIPENTRY_LeftAfterReport = 4,
};

enum QelXmppMembershipSession : QelInt {
  QEL_XMPPROOMSESSION_Idle = 0,
  QEL_XMPPROOMSESSION_WaitConnected = 1,
  QEL_XMPPROOMSESSION_GettingConf = 2,
  QEL_XMPPROOMSESSION_WaitStart = 3,
};

// One other occupant, by occupant address.
struct QelXmppMembershipOccupant {
  std::string nickname;
  std::string realAddress;  // prepared full address; empty while anonymous
  std::string displayName;
};

struct QelXmppMembership {
  QelRefCount refCount;
  QelRoomSignalingInterface signaling;
  QelMutex lock;
  QelUsageGuard listenerGuard;
  QelXmppMembershipHost host;
  QelXmppSignalingConnection* connection;
  QelAllocator* allocator;
  QelRoomListener* listener;
  QelRoomProperties properties;
  QelBitSet configFields;  // the configuration fields the room's forms held
  QelString id;            // the room address handed to the room
  QelInt state;
  QelInt entry;
  QelInt session;
  QelBool uniqueNames;
  QelBool mediated;
  QelTimer pingTimer;  // on the host's timer manager; unused without one
  QelBool pinging;     // the timer was armed: it holds a reference until stop
  QelBool alive;       // the room service answered a ping since the last tick
  QelBool timerBuilt;
  std::string displayName;
  std::string nickname;
  std::string mucService;
  std::string roomAddress;
  std::string occupantAddress;
  std::string inviter;
  std::string inviteReason;
  std::string startRequest;  // the media start's children
  std::vector<std::pair<std::string, std::string>> queuedInvitations;
  std::map<std::string, QelXmppMembershipOccupant> occupants;
};

// Shared by the membership's source files.
QelXmppMembership* QelXmppMembershipOf(QelRoomSignalingInterface* signaling);
// Sends stanza text written in jabber:client; false when it cannot be parsed or sent.
QelBool QelXmppMembershipSendPresenceText(QelXmppMembership* m, const std::string& xml);
QelBool QelXmppMembershipSendMessageText(QelXmppMembership* m, const std::string& xml);
// An iq whose answer reaches the handler with `data` (no reference taken).
QelBool QelXmppMembershipSendIqData(QelXmppMembership* m, const std::string& xml,
                                    QelTransactionResponseCallback handler, void* data);
// The changed members of the properties that the room's forms know, as a
// room configuration form of type submit; called with the lock held.
std::string QelXmppMembershipSubmission(QelXmppMembership* m, const QelRoomProperties* properties);
// An iq; with a handler one membership reference goes with it.
QelBool QelXmppMembershipSendIqText(QelXmppMembership* m, const std::string& xml,
                                    QelTransactionResponseCallback handler);
std::string QelXmppMembershipEscape(const std::string& text);
// The answer iq of a response callback; null when none came.
const QelXmppIq* QelXmppMembershipAnswer(void* response);
QelBool QelXmppMembershipIsResult(const QelXmppIq* iq);
// The prepared form of an address; empty when it cannot be prepared.
std::string QelXmppMembershipPrepare(const QelString* address);
// Whether a prepared address is the room's own or one of its occupants'.
QelBool QelXmppMembershipIsRoomSender(QelXmppMembership* m, const std::string& from);
// Called with the lock held; they release it.
void QelXmppMembershipReportEntered(QelXmppMembership* m, QelBool created);
void QelXmppMembershipUnregisterLocked(QelXmppMembership* m);
void QelXmppMembershipProcessPresenceError(QelXmppMembership* m, const QelXmppPresence* presence);
// The room's traffic (QelXmppRoomMembershipTraffic.cpp).
void QelXmppMembershipOwnPresence(QelXmppMembership* m, QelBool available, QelBool owner);
QelBool QelXmppMembershipSendInvitations(QelXmppMembership* m, const std::vector<std::string>& invitees,
                                         const std::string& reason);
void QelXmppMembershipReportInvitation(QelXmppMembership* m);
void QelXmppMembershipFillParticipant(QelXmppMembership* m, const QelXmppMembershipOccupant& occupant,
                                      QelSessionParticipant* out);
void QelXmppMembershipFillOwnParticipant(QelXmppMembership* m, QelSessionParticipant* out);
void QelXmppMembershipRequestConference(QelXmppMembership* m);
// The room's requests for its properties (QelXmppRoomMembershipRequests.cpp).
QelBool QelXmppMembershipGetRoomProperties(QelRoomSignalingInterface* signaling, QelRoomPropertiesCompletion completion,
                                           void* context);
QelBool QelXmppMembershipSetRoomProperties(QelRoomSignalingInterface* signaling, const QelRoomProperties* properties,
                                           QelRoomCodeCompletion completion, void* context);
// The table of the room signalling interface.
extern const QelRoomSignalingInterfaceFunctions QelXmppMembershipRoomFunctions;

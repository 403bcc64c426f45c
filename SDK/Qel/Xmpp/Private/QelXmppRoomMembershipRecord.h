// The membership record and what its source files share.
#pragma once

#include "Client/Model/QelRoomProperties.h"
#include "Os/QelBitSet.h"
#include "Os/QelMutex.h"
#include "Os/QelRefCount.h"
#include "Os/QelTimer.h"
#include "Os/QelUsageGuard.h"
#include "Session/QelMediaState.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionProperty.h"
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
  QEL_XMPPROOMSESSION_Initiating = 4,
  QEL_XMPPROOMSESSION_Joining = 5,
  QEL_XMPPROOMSESSION_Connected = 6,
  QEL_XMPPROOMSESSION_Leaving = 7,
  QEL_XMPPROOMSESSION_Terminating = 8,
};

// One other occupant, by occupant address.
struct QelXmppMembershipOccupant {
  std::string nickname;
  std::string realAddress;  // prepared full address; empty while anonymous
  std::string displayName;
};

// Each interface record the membership hands out, with the way back to it.
struct QelXmppMembershipRoomInterface {
  QelRoomSignalingInterface signaling;  // first: a slot's object is this record
  QelXmppMembership* owner;
};
struct QelXmppMembershipCallListener {
  QelCallListener listener;
  QelXmppMembership* owner;
};
struct QelXmppMembershipMemberListener {
  QelXmppConferenceMemberListener listener;
  QelXmppMembership* owner;
};

struct QelXmppMembership {
  QelRefCount refCount;  // first, as the service counts every membership
  QelXmppMembershipRoomInterface room;
  QelMutex lock;
  QelUsageGuard listenerGuard;
  QelXmppMembershipHost host;
  QelXmppSignalingConnection* connection;
  QelAllocator* allocator;
  QelRoomListener* listener;
  QelRoomProperties properties;
  QelBitSet configFields;                          // the configuration fields the room's forms held
  QelVector_QelSessionProperty sessionProperties;  // given before entering; the Jingle session's identities
  QelString id;                                    // the room address handed to the room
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
  // The conference session: the Jingle session to the reflector and the
  // conference member inside it (one reference each, or null).
  QelXmppMembershipCallListener sessionListener;
  QelXmppMembershipMemberListener memberListener;
  QelCallSignalingInterface* call;
  QelXmppConferenceMember* member;
  QelBool mediaWanted;
  QelBool connected;
  QelInt failureReason;      // reported when a session ends before it connected
  QelInt terminationReason;  // reported when a connected session ends
  std::string reflector;
  std::string conferenceId;
  QelUint maxAudioSources;
  QelInt conferenceMode;
  QelInt conferenceFlag;
  QelInt conferenceValue;
  QelMediaState mediaState;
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
void QelXmppMembershipOwnPresence(QelXmppMembership* m, QelBool available, QelBool owner, QelBool created);
QelBool QelXmppMembershipSendInvitations(QelXmppMembership* m, const std::vector<std::string>& invitees,
                                         const std::string& reason);
void QelXmppMembershipReportInvitation(QelXmppMembership* m);
void QelXmppMembershipFillParticipant(QelXmppMembership* m, const QelXmppMembershipOccupant& occupant,
                                      QelSessionParticipant* out);
void QelXmppMembershipFillOwnParticipant(QelXmppMembership* m, QelSessionParticipant* out);
// The sender of a history message that names its real address ("ofrom"):
// the nickname from the occupant address, the bare real address (local when
// it is the user's own). False, with nothing made, without a nickname.
bool QelXmppMembershipFillHistorySender(QelXmppMembership* m, const std::string& from, const std::string& ofrom,
                                        QelSessionParticipant* out);
void QelXmppMembershipRequestConference(QelXmppMembership* m);
// The room's requests for its properties (QelXmppRoomMembershipRequests.cpp)
// and what every room request shares: the room address (read under the
// lock), the result code an answer gives (1 without one; an error's
// condition mapped; 0 for a result, which the caller may still find lacking)
// and the texts of the codes ("Unknown" outside them).
std::string QelXmppMembershipRoomAddress(QelXmppMembership* m);
QelInt QelXmppMembershipReadCode(const QelXmppIq* answer);
QelInt QelXmppMembershipChangeCode(const QelXmppIq* answer);
const char* QelXmppMembershipReadText(QelInt code);
const char* QelXmppMembershipChangeText(QelInt code);
// The payload of a result; null for none, an error or a time-out.
const QelXmppIqPayload* QelXmppMembershipResultPayload(const QelXmppIq* answer);
// A change request's end: the failure logged as "<request> failed for room"
// (a time-out only when `logTimeout`), then the completion, when set, run
// through the listener guard.
void QelXmppMembershipCompleteChange(QelXmppMembership* m, const char* request, QelInt code, bool logTimeout,
                                     QelRoomCodeCompletion completion, void* context);
// Runs a report through the listener guard: none starts once the room
// stopped the membership.
template <class Report>
void QelXmppMembershipReportGuarded(QelXmppMembership* m, Report&& report) {
  if (!QelUsageGuardAcquire(&m->listenerGuard)) return;
  report();
  QelUsageGuardRelease(&m->listenerGuard);
}
QelBool QelXmppMembershipGetRoomProperties(QelRoomSignalingInterface* signaling, QelRoomPropertiesCompletion completion,
                                           void* context);
QelBool QelXmppMembershipSetRoomProperties(QelRoomSignalingInterface* signaling, const QelRoomProperties* properties,
                                           QelRoomCodeCompletion completion, void* context);
// Clearances and booting (QelXmppRoomMembershipClearances.cpp), the
// history and the participants' message cursors
// (QelXmppRoomMembershipHistory.cpp).
QelBool QelXmppMembershipSetClearances(QelRoomSignalingInterface* signaling,
                                       const QelVector_QelRoomUserClearance* clearances,
                                       QelRoomCodeCompletion completion, void* context);
// After the configuration of a room the membership made: the members it was
// made with whose clearance the room's form has no list for get theirs by
// an admin request. Called without the lock.
void QelXmppMembershipGrantUnlistedClearances(QelXmppMembership* m);
QelBool QelXmppMembershipGetUsersByClearance(QelRoomSignalingInterface* signaling, QelRoomClearance clearance,
                                             QelRoomUsersCompletion completion, void* context);
QelBool QelXmppMembershipBoot(QelRoomSignalingInterface* signaling, const char* nickname, const char* reason);
QelBool QelXmppMembershipGetHistory(QelRoomSignalingInterface* signaling, const QelRoomHistoryQuery* query,
                                    QelRoomHistoryCompletion completion, void* context);
QelBool QelXmppMembershipGetMessageCursor(QelRoomSignalingInterface* signaling, const QelVector_QelString* participants,
                                          QelRoomCursorCompletion completion, void* context);
// The conference session (QelXmppRoomMembershipSession.cpp): the listener
// tables, the session's part of leaving (called with the lock held; it
// releases it) and the room operations on media.
extern const QelCallListenerFunctions QelXmppMembershipSessionListenerFunctions;
extern const QelXmppConferenceMemberListenerFunctions QelXmppMembershipMemberListenerFunctions;
void QelXmppMembershipEndConferenceLocked(QelXmppMembership* m);
void QelXmppMembershipReleaseConference(QelXmppMembership* m);
QelBool QelXmppMembershipEnableMedia(QelRoomSignalingInterface* signaling, const QelSessionDescription* local,
                                     const QelMediaReflector* reflector);
QelBool QelXmppMembershipDisableMediaSession(QelXmppMembership* m);
QelBool QelXmppMembershipGetConferenceProperties(QelRoomSignalingInterface* signaling,
                                                 QelVector_QelSessionProperty* properties);
QelBool QelXmppMembershipSetLocalCapabilities(QelRoomSignalingInterface* signaling, const QelSessionDescription* local);
QelBool QelXmppMembershipShowSource(QelRoomSignalingInterface* signaling, const QelSourceDescription* source,
                                    const QelShowParameters* parameters);
QelBool QelXmppMembershipHideSource(QelRoomSignalingInterface* signaling, const QelSourceDescription* source);
QelBool QelXmppMembershipShowSourceAuto(QelRoomSignalingInterface* signaling, const QelSourceDescription* source);
QelBool QelXmppMembershipSetMaxAudioSources(QelRoomSignalingInterface* signaling, QelUint count);
QelBool QelXmppMembershipShow(QelRoomSignalingInterface* signaling, const QelRoomShowTarget* target, QelBool flag1,
                              QelBool flag2, const QelShowParameters* parameters, QelInt value1, QelInt value2);
QelBool QelXmppMembershipSetConferenceMode(QelRoomSignalingInterface* signaling, QelInt mode);
QelBool QelXmppMembershipSetConferenceFlag(QelRoomSignalingInterface* signaling, QelInt flag);
QelBool QelXmppMembershipSetConferenceValue(QelRoomSignalingInterface* signaling, QelInt value);
QelBool QelXmppMembershipSetSourceLists(QelRoomSignalingInterface* signaling, const QelVector_QelString* add,
                                        const QelVector_QelString* remove);
QelBool QelXmppMembershipSetMediaState(QelRoomSignalingInterface* signaling, const QelMediaState* state);
// The table of the room signalling interface.
extern const QelRoomSignalingInterfaceFunctions QelXmppMembershipRoomFunctions;

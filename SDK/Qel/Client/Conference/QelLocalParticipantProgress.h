// The local participant's call progress: its ten states, the count of
// operations that still use the call or the conference, and the rules that
// turn technology and conference endings into the reasons the application
// sees. The local participant keeps one record under its own lock and acts
// on what these functions answer (stopping the watchdog, taking the idle
// gate, returning to IDLE outside the lock).
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

typedef enum QelLocalParticipantState {
  QEL_LOCALPARTICIPANTSTATE_Idle = 0,
  QEL_LOCALPARTICIPANTSTATE_Authorizing = 1,
  QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer = 2,
  QEL_LOCALPARTICIPANTSTATE_DelayAnswer = 3,
  QEL_LOCALPARTICIPANTSTATE_CreatingSession = 4,
  QEL_LOCALPARTICIPANTSTATE_WaitGathering = 5,
  QEL_LOCALPARTICIPANTSTATE_Connecting = 6,
  QEL_LOCALPARTICIPANTSTATE_Connected = 7,
  QEL_LOCALPARTICIPANTSTATE_Disconnecting = 8,
  QEL_LOCALPARTICIPANTSTATE_Terminated = 9,
} QelLocalParticipantState;

// The name the state is logged under; "?" for any other value.
const char* QelLocalParticipantStateName(QelUint state);

// Reasons handed to the call-ended report.
QelUint QelLocalParticipantMapTechnologyReason(QelUint technologyReason);
QelUint QelLocalParticipantMapJoinFailure(QelUint failureType);
QelUint QelLocalParticipantMapConferenceEnd(QelUint endType);

// Media keeps a call alive, but restarting the 30 s watchdog on every packet
// would cost a timer operation per packet: at most one restart per 2 s.
#define QEL_LOCALPARTICIPANT_WATCHDOG_NS ((QelTime)30000000000)
#define QEL_LOCALPARTICIPANT_KICK_INTERVAL_NS ((QelTime)2000000000)

typedef struct QelLocalParticipantProgress {
  QelUint state;
  QelUint pending;  // operations under way, plus one unit per part of an ending
  QelBool conferenceStopPending;
  QelBool callReleasePending;
  QelBool reportEnd;  // whether the return to IDLE reports the call's end
  QelUint endReason;
  QelTime lastKick;
  QelTime lastActivity;
} QelLocalParticipantProgress;

void QelLocalParticipantProgressInit(QelLocalParticipantProgress* progress);

// Only states a call can be ended from: false in IDLE, DISCONNECTING and
// TERMINATED, and then nothing changed. Otherwise DISCONNECTING with one
// unit for the disconnection itself, one for the conference and one for the
// call when they exist; the caller runs the disconnection and gives each
// unit back as its part finishes.
QelBool QelLocalParticipantProgressBeginEnd(QelLocalParticipantProgress* progress, QelBool hasConference,
                                            QelBool hasCall, QelBool report, QelUint endReason);

void QelLocalParticipantProgressBeginOperation(QelLocalParticipantProgress* progress);
// True when this was the last unit of an ending: the state is TERMINATED
// and the caller must stop the watchdog and return to IDLE. A count already
// at zero stays there (an unbalanced end is not allowed to wrap).
QelBool QelLocalParticipantProgressEndOperation(QelLocalParticipantProgress* progress);
// The conference's and the call's units; each is given back once, however
// many of the paths that may end it report.
QelBool QelLocalParticipantProgressConferenceStopped(QelLocalParticipantProgress* progress);
QelBool QelLocalParticipantProgressCallReleased(QelLocalParticipantProgress* progress);

// The return to IDLE: answers whether the end is to be reported, with its
// reason in `endReason`, and clears everything of the finished call.
QelBool QelLocalParticipantProgressReturnToIdle(QelLocalParticipantProgress* progress, QelUint* endReason);

// Media activity at `time`: true when the watchdog is to be restarted. An
// activity not later than the last one seen changes nothing.
QelBool QelLocalParticipantProgressNoteActivity(QelLocalParticipantProgress* progress, QelTime time);

// Property names and values travel in the local session: letters, digits
// and "_.+-" only (an empty text is accepted).
QelBool QelLocalParticipantIsPropertyText(const char* text);

// Source numbers handed to local sources: never 0.
QelUint QelLocalParticipantNextSourceNumber(QelUint* counter);

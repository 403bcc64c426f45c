#include "Client/Conference/QelLocalParticipantProgress.h"

namespace {

const char* const kLocalParticipantProgressNames[] = {
    "IDLE",          "AUTHORIZING", "WAITLOCALANSWER", "DELAYANSWER",   "CREATINGSESSION",
    "WAITGATHERING", "CONNECTING",  "CONNECTED",       "DISCONNECTING", "TERMINATED",
};

QelBool LocalParticipantProgressCanEnd(QelUint state) {
  return state != QEL_LOCALPARTICIPANTSTATE_Idle && state != QEL_LOCALPARTICIPANTSTATE_Disconnecting &&
         state != QEL_LOCALPARTICIPANTSTATE_Terminated;
}

}  // namespace

const char* QelLocalParticipantStateName(QelUint state) {
  if (state >= sizeof kLocalParticipantProgressNames / sizeof kLocalParticipantProgressNames[0]) return "?";
  return kLocalParticipantProgressNames[state];
}

QelUint QelLocalParticipantMapTechnologyReason(QelUint technologyReason) {
  switch (technologyReason) {
    case 0: return 1;
    case 1:
    case 8: return 2;
    case 3:
    case 5:
    case 6: return 4;
    case 4: return 3;
    case 7: return 5;
    default: return 11;
  }
}

QelUint QelLocalParticipantMapJoinFailure(QelUint failureType) {
  switch (failureType) {
    case 1: return 2;
    case 3: return 4;
    case 4: return 6;
    case 5: return 7;
    case 6: return 8;
    default: return 11;
  }
}

QelUint QelLocalParticipantMapConferenceEnd(QelUint endType) {
  switch (endType) {
    case 0: return 2;
    case 2: return 5;
    case 4: return 9;
    case 5: return 10;
    default: return 11;
  }
}

void QelLocalParticipantProgressInit(QelLocalParticipantProgress* progress) {
  *progress = QelLocalParticipantProgress{};
  progress->state = QEL_LOCALPARTICIPANTSTATE_Idle;
}

QelBool QelLocalParticipantProgressBeginEnd(QelLocalParticipantProgress* progress, QelBool hasConference,
                                            QelBool hasCall, QelBool report, QelUint endReason) {
  if (!LocalParticipantProgressCanEnd(progress->state)) return false;
  progress->state = QEL_LOCALPARTICIPANTSTATE_Disconnecting;
  progress->reportEnd = report;
  progress->endReason = endReason;
  progress->pending += 1;
  progress->conferenceStopPending = hasConference;
  progress->callReleasePending = hasCall;
  if (hasConference) progress->pending += 1;
  if (hasCall) progress->pending += 1;
  return true;
}

void QelLocalParticipantProgressBeginOperation(QelLocalParticipantProgress* progress) { progress->pending += 1; }

QelBool QelLocalParticipantProgressEndOperation(QelLocalParticipantProgress* progress) {
  if (progress->pending == 0) return false;
  progress->pending -= 1;
  if (progress->pending != 0 || progress->state != QEL_LOCALPARTICIPANTSTATE_Disconnecting) return false;
  progress->state = QEL_LOCALPARTICIPANTSTATE_Terminated;
  return true;
}

QelBool QelLocalParticipantProgressConferenceStopped(QelLocalParticipantProgress* progress) {
  if (!progress->conferenceStopPending) return false;
  progress->conferenceStopPending = false;
  return QelLocalParticipantProgressEndOperation(progress);
}

QelBool QelLocalParticipantProgressCallReleased(QelLocalParticipantProgress* progress) {
  if (!progress->callReleasePending) return false;
  progress->callReleasePending = false;
  return QelLocalParticipantProgressEndOperation(progress);
}

QelBool QelLocalParticipantProgressReturnToIdle(QelLocalParticipantProgress* progress, QelUint* endReason) {
  const QelBool report = progress->reportEnd;
  *endReason = progress->endReason;
  progress->state = QEL_LOCALPARTICIPANTSTATE_Idle;
  progress->reportEnd = false;
  progress->endReason = 0;
  return report;
}

QelBool QelLocalParticipantProgressNoteActivity(QelLocalParticipantProgress* progress, QelTime time) {
  if (time <= progress->lastActivity) return false;
  QelBool restart = false;
  if (time - progress->lastKick > QEL_LOCALPARTICIPANT_KICK_INTERVAL_NS) {
    progress->lastKick = time;
    restart = true;
  }
  progress->lastActivity = time;
  return restart;
}

QelBool QelLocalParticipantIsPropertyText(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const char ch = *c;
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    const bool digit = ch >= '0' && ch <= '9';
    if (!letter && !digit && ch != '_' && ch != '.' && ch != '+' && ch != '-') return false;
  }
  return true;
}

QelUint QelLocalParticipantNextSourceNumber(QelUint* counter) {
  if (*counter == 0) *counter = 1;
  return (*counter)++;
}

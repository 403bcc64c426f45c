// One occupant of a room or conference as a membership reports it to the
// room: its id, display name and, when known, its user id and contact.
#pragma once

#include "Model/QelContact.h"

struct QelSessionParticipant {
  QelString id;           // never empty
  QelString displayName;  // empty: the room shows the id
  QelString userId;       // valid only with userIdPresent
  QelContact contact;     // valid only with contactPresent
  QelBool local;          // the signed-in user's own entry
  QelBool userIdPresent;
  QelBool contactPresent;
};

// Null for an empty or null id and without memory.
QelSessionParticipant* QelSessionParticipantConstruct(QelSessionParticipant* participant, const char* id,
                                                      QelAllocator* allocator);
QelSessionParticipant* QelSessionParticipantConstructCopy(QelSessionParticipant* participant,
                                                          const QelSessionParticipant* other);
// Drops an optional member the other lacks. Null without memory; the target
// then stays destructible.
QelSessionParticipant* QelSessionParticipantAssign(QelSessionParticipant* participant,
                                                   const QelSessionParticipant* other);
void QelSessionParticipantDestruct(QelSessionParticipant* participant);

QEL_VECTOR_DECLARE(QelSessionParticipant)

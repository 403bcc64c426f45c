// The caller of an incoming call as the application sees it: built when the
// call reaches the local participant, handed to the application with the
// incoming-call report and handed back to answer. The application adds the
// name of the conference to join before it answers; the record keeps the
// call alive until it is destroyed, so an answer always names a call that
// can still be compared with the current one.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Utils/QelUri.h"

struct QelLocalParticipantCaller {
  QelUri address;
  QelString name;  // empty when the technology has none yet
  QelVector_QelString conferenceNames;
  QelCallSignalingInterface* call;  // one reference
  QelUint reserved;
};

// Reads the caller's address and display name from the call's technology;
// null when the technology has no address or memory runs out, with
// everything built undone.
QelLocalParticipantCaller* QelLocalParticipantCallerConstruct(QelLocalParticipantCaller* caller,
                                                              QelCallSignalingInterface* call, QelAllocator* allocator);
void QelLocalParticipantCallerDestruct(QelLocalParticipantCaller* caller);

QelBool QelLocalParticipantCallerAddConference(QelLocalParticipantCaller* caller, const char* conferenceName);
// Whether the record was built for `call` (an answer for any other call is
// refused).
QelBool QelLocalParticipantCallerIsOf(const QelLocalParticipantCaller* caller, const QelCallSignalingInterface* call);

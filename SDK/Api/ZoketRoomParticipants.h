// The remote participants of a room: the engine's participant reports
// become ZoketParticipant objects held in the room's participants, and the
// application hears of joins and leaves through the participant listener
// (local, hidden and recording participants are not announced).
#pragma once

#include "Api/ZoketParticipant.h"
#include "Api/ZoketRoom.h"

QEL_VECTOR_DECLARE(ZoketParticipant)

typedef void (*ZoketRoomOnParticipantJoined)(const ZoketRoom* room, const ZoketParticipant* participant);
typedef void (*ZoketRoomOnParticipantLeft)(const ZoketRoom* room, const ZoketParticipant* participant);

// Registering replaces the listener and reports every non-local participant
// already in the room through onJoined at once, on the calling thread.
// Unregistering waits for a running callback of the group.
QelBool ZoketRoomRegisterParticipantEventListener(ZoketRoomImpl* room, ZoketRoomOnParticipantJoined onJoined,
                                                  ZoketRoomOnParticipantLeft onLeft);
QelBool ZoketRoomUnregisterParticipantEventListener(ZoketRoomImpl* room);

// The participants in the room now, appended in id order.
QelBool ZoketRoomGetParticipants(ZoketRoomImpl* room, QelVector_ZoketParticipant* participants);

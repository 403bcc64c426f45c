// A remote participant of a room as the client API shows it: made by the
// room when the engine reports the participant, kept in the room's
// participants until the engine reports it gone. Its texts are the engine
// participant's; its flags are read from the engine participant at each
// call, since the conference changes them.
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Client/Conference/QelRemoteParticipant.h"

ZOKET_API_HANDLE_DECLARE(ZoketParticipant)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketParticipant)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketParticipant)

// Null, with nothing left behind, without memory or an engine participant.
ZoketParticipant* ZoketParticipantConstruct(ZoketParticipant* participant, const QelRemoteParticipant* engine,
                                            QelAllocator* allocator);

// Texts live as long as the participant.
const char* ZoketParticipantGetId(ZoketParticipantImpl* participant);
const char* ZoketParticipantGetName(ZoketParticipantImpl* participant);
const char* ZoketParticipantGetUserId(ZoketParticipantImpl* participant);
QelBool ZoketParticipantIsLocal(ZoketParticipantImpl* participant);
QelBool ZoketParticipantIsHidden(ZoketParticipantImpl* participant);
QelBool ZoketParticipantIsRecording(ZoketParticipantImpl* participant);
QelBool ZoketParticipantIsSelectable(ZoketParticipantImpl* participant);
void ZoketParticipantSetUserData(ZoketParticipantImpl* participant, QelVoidPtr userData);
QelVoidPtr ZoketParticipantGetUserData(ZoketParticipantImpl* participant);

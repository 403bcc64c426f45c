// The room's participant record: the participants by id and the listeners
// that hear of them. One member of the room's record; the room builds and
// destroys it and installs its engine reports.
#pragma once

#include "Api/ZoketRoomParticipants.h"
#include "Client/Conference/QelClientUserCallbacks.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelMutex.h"

#include <map>
#include <string>

struct ZoketRoomParticipantsRecord {
  QelMutex lock;  // the map
  std::map<std::string, ZoketParticipant>* byId;
  QelCallbackGuard guard;
  ZoketRoomOnParticipantJoined onJoined;
  ZoketRoomOnParticipantLeft onLeft;
};

QelBool ZoketRoomParticipantsConstruct(ZoketRoomParticipantsRecord* record, QelAllocator* allocator);
// Lets every participant go and clears their engine back-pointers.
void ZoketRoomParticipantsDestruct(ZoketRoomParticipantsRecord* record);
// The participant of that id, as a strong handle; false (and nothing to
// release) when the room holds none.
QelBool ZoketRoomFindParticipant(ZoketRoomParticipantsRecord* record, const char* id, ZoketParticipant* participant);
// The participant slots of the user's engine callback table.
void ZoketRoomInstallParticipantCallbacks(QelClientUserCallbacks* callbacks);

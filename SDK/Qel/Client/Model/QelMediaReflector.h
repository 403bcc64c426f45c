// The media reflector (the conference server relaying a room's media) that
// the signalling assigns to a room, with its connection settings, and the
// outcomes of the room-property requests of the signalling services.
#pragma once

#include "Os/QelProperties.h"
#include "Os/QelString.h"

struct QelMediaReflector {
  QelString reflectorId;
  QelString conferenceId;
  // Connection settings: "PROXY_ADDR", "PROXY_PORT", "PROXY_ONTLS",
  // "PROXY_ONTLS12", "WEBPROXY_ADDR", "WEBPROXY_PORT", "WEBPROXY_AUTH",
  // "WEBPROXY_ONTLS", "WEBPROXY_ONTLS12" and the nested bag "turn".
  QelProperties properties;
};

// Both strings empty, an empty bag.
QelMediaReflector* QelMediaReflectorConstruct(QelMediaReflector* reflector, QelAllocator* allocator);
// Null texts are empty; the bag starts empty, for the caller to fill.
QelMediaReflector* QelMediaReflectorConstructFromParts(QelMediaReflector* reflector, const char* reflectorId,
                                                       const char* conferenceId, QelAllocator* allocator);
// A deep copy of the bag.
QelMediaReflector* QelMediaReflectorConstructCopy(QelMediaReflector* reflector, const QelMediaReflector* other);
// Null at the first member that fails.
QelMediaReflector* QelMediaReflectorAssign(QelMediaReflector* reflector, const QelMediaReflector* other);
void QelMediaReflectorDestruct(QelMediaReflector* reflector);

enum QelRoomSetPropertiesResult : QelInt {
  QEL_ROOMSETPROPERTIESRESULT_OK = 0,
  QEL_ROOMSETPROPERTIESRESULT_NoResponse = 1,
  QEL_ROOMSETPROPERTIESRESULT_Conflict = 2,
  QEL_ROOMSETPROPERTIESRESULT_Unauthorized = 3,
  QEL_ROOMSETPROPERTIESRESULT_NotAcceptable = 4,
  QEL_ROOMSETPROPERTIESRESULT_NotAllowed = 5,
  QEL_ROOMSETPROPERTIESRESULT_MiscLocalError = 6,
  QEL_ROOMSETPROPERTIESRESULT_MiscRemoteError = 7,
};

enum QelRoomGetPropertiesResult : QelInt {
  QEL_ROOMGETPROPERTIESRESULT_OK = 0,
  QEL_ROOMGETPROPERTIESRESULT_NoResponse = 1,
  QEL_ROOMGETPROPERTIESRESULT_Unauthorized = 2,
  QEL_ROOMGETPROPERTIESRESULT_MiscLocalError = 3,
  QEL_ROOMGETPROPERTIESRESULT_MiscRemoteError = 4,
};

// "OK", "No response", ...; "?" for any other value.
const char* QelRoomSetPropertiesResultGetName(QelRoomSetPropertiesResult result);
const char* QelRoomGetPropertiesResultGetName(QelRoomGetPropertiesResult result);

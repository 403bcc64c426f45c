// The signalling-neutral session records (descriptions, participants'
// conference information, properties, media states, registration tokens),
// the contact map, the room membership records and the translation of
// session descriptions to and from the capabilities that SCIP carries.
#pragma once

#include "Session/QelMediaState.h"
#include "Session/QelRegistrationTokens.h"
#include "Session/QelRoomHistory.h"
#include "Session/QelRoomService.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionProperty.h"
#include "Session/QelSessionReasons.h"
#include "Session/QelSessionSource.h"
#include "Session/QelUserMap.h"

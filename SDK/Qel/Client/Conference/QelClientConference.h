// The media engine's conference objects: the client user, its rooms and
// calls with their remote participants, remote sources and local sources, and the
// tables through which they and the signalling technologies that carry them
// drive and hear each other.
#pragma once

#include "Client/Conference/QelActionToken.h"
#include "Client/Conference/QelCall.h"
#include "Client/Conference/QelCallSignalingInterface.h"
#include "Client/Conference/QelClientConferenceView.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelClientUserCallbacks.h"
#include "Client/Conference/QelConferenceControlSession.h"
#include "Client/Conference/QelConferenceMedia.h"
#include "Client/Conference/QelConferenceSessionMedia.h"
#include "Client/Conference/QelLocalParticipant.h"
#include "Client/Conference/QelLocalParticipantProgress.h"
#include "Client/Conference/QelLocalSource.h"
#include "Client/Conference/QelRemoteParticipant.h"
#include "Client/Conference/QelRoom.h"
#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Conference/QelUserSignalingInterface.h"

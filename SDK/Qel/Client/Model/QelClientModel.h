// The room, user and search data model: the signalling-neutral records that
// the client API, the conference objects and every signalling technology
// exchange (contacts and their presence, chat and camera-control messages,
// log-in credentials, source descriptions and their payload form, room
// properties with their containers, media reflectors).
#pragma once

#include "Model/QelCameraControl.h"
#include "Model/QelChatMessage.h"
#include "Model/QelContact.h"
#include "Model/QelContactPresence.h"
#include "Model/QelLoginCredentials.h"
#include "Model/QelMediaReflector.h"
#include "Model/QelRoomContainers.h"
#include "Model/QelRoomControlSettings.h"
#include "Model/QelRoomEnums.h"
#include "Model/QelRoomHistoryQuery.h"
#include "Model/QelRoomProperties.h"
#include "Model/QelRoomSchedule.h"
#include "Model/QelRoomUserControl.h"
#include "Model/QelSourceDescription.h"
#include "Model/QelSourceProtocolConversions.h"
#include "Model/QelSourceRemoteControl.h"

// The media engine's conference objects: for now the tables through which
// the client user, its rooms and calls and the signalling technologies that
// carry them drive and hear each other.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Conference/QelUserSignalingInterface.h"

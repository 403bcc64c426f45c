// The media engine's conference objects for calls: for now the tables
// through which a call and the signalling technology that carries it drive
// and hear each other.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"

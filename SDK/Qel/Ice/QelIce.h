// The STUN and ICE module.
#pragma once

#include "Ice/QelIceModule.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Ice/QelStunEndpoint.h"
#include "Ice/QelStunMessage.h"
#include "Ice/QelStunModule.h"
#include "Ice/QelStunStreamFramer.h"

// The STUN and ICE module.
#pragma once

#include "Ice/QelIceCandidatePair.h"
#include "Ice/QelIceComponent.h"
#include "Ice/QelIceLocalCandidate.h"
#include "Ice/QelIceMediaStream.h"
#include "Ice/QelIceModule.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Ice/QelIceRemoteCandidate.h"
#include "Ice/QelIceStreamInstance.h"
#include "Ice/QelIceTypes.h"
#include "Ice/QelStunEndpoint.h"
#include "Ice/QelStunMessage.h"
#include "Ice/QelStunModule.h"
#include "Ice/QelStunStreamFramer.h"

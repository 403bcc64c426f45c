// The TURN module: allocations on TURN servers, their permissions and
// channels, and the framer of a TURN client's stream.
#pragma once

#include "Turn/QelTurnAddressData.h"
#include "Turn/QelTurnAllocation.h"
#include "Turn/QelTurnChannel.h"
#include "Turn/QelTurnChannelData.h"
#include "Turn/QelTurnClient.h"
#include "Turn/QelTurnConnection.h"
#include "Turn/QelTurnDataIndication.h"
#include "Turn/QelTurnDestination.h"
#include "Turn/QelTurnHandles.h"
#include "Turn/QelTurnModule.h"
#include "Turn/QelTurnStreamFramer.h"
#include "Turn/QelTurnUdpTransport.h"

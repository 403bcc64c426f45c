// The TURN module: allocations on TURN servers with their permissions,
// channels and relayed TCP connections, the framer of a TURN client's
// stream, and the TURN transports that offer relayed sockets through the
// transport plug-in tables.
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
#include "Turn/QelTurnTransport.h"

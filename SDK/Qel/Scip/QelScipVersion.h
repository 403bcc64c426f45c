// What the signalling stack asks of the session control binding beyond the
// generated object model: the command version it speaks.
#pragma once

#include "Scip/QelScipRecords.h"

// The command version written on every commands element.
QelUint QelScipGetVersion();
// Whether a packet's version attribute is that command version.
QelBool QelScipPacketIsVersionSupported(const QelScipPacket* packet);

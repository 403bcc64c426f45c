// Start and stop of the ICE module: utilities, the operating-system layer,
// transports and STUN, then the log category "QelIce".
#pragma once

#include "Types/QelTypes.h"

// Use-counted.
QelBool QelIceInitialize(void);
void QelIceUninitialize(void);

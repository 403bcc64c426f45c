// Start and stop of the STUN module: utilities, the operating-system layer,
// transports and crypto, then the log category "QelStun".
#pragma once

#include "Types/QelTypes.h"

// Use-counted.
QelBool QelStunInitialize(void);
void QelStunUninitialize(void);

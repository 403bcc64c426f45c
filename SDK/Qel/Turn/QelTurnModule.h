// The TURN module: relays through TURN servers over the STUN endpoint.
// Use-counted; starts the utilities, the runtime, the transports, crypto and
// STUN first.
#pragma once

#include "Types/QelTypes.h"

QelBool QelTurnInitialize(void);
void QelTurnUninitialize(void);

// Start and stop of the signalling module: the runtime, the network layer
// and the XML runtime below it, then its log categories.
#pragma once

#include "Types/QelTypes.h"

// Use-counted.
QelBool QelSignalingInitialize(void);
void QelSignalingUninitialize(void);
// Registers "QelSignaling", "QelProtocolStackStats", "QelProtocolStackRtt"
// and "QelProtocolStackObjects"; false when the log refuses one.
QelBool QelSignalingRegisterLogCategories(void);

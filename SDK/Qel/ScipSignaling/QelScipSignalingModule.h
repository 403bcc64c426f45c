// Start and stop of the SCIP signalling module: the transaction stack and the
// SCIP binding below it, then its log categories (records of the stack go to
// the transaction stack's "QelSignaling"; sessions have "QelScipSessionDialog").
#pragma once

#include "Types/QelTypes.h"

// Use-counted.
QelBool QelScipSignalingInitialize(void);
void QelScipSignalingUninitialize(void);

// What the signalling stack asks of the session control binding beyond the
// generated object model: the command version it speaks.
#pragma once

#include "Os/QelTypes.h"

// The command version written on every commands element.
QelUint QelScipGetVersion();

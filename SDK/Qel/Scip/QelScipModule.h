// Start-up and shut-down of the session control binding: the foundation, the
// XML module and the media-description binding its session commands carry.
// The binding keeps no state of its own. Use-counted; start-up and shut-down
// run on one thread.
#pragma once

#include "Types/QelTypes.h"

// False, with nothing left started, when a module below fails to start; a
// later call tries again from the start.
QelBool QelScipBindingInitialize(void);
void QelScipBindingUninitialize(void);

// The utilities module: the framework's version, stack-trace symbol support
// and the shared easing curves. It is the first entry of the operating-system
// layer's start-up and runs before any allocator exists.
#pragma once

#include "Types/QelTypes.h"

// Use-counted (module table).
QelBool QelUtilsInitialize(void);
void QelUtilsUninitialize(void);

// Start-up and shut-down of the protocol payload schemas: the foundation and
// the XML module whose reader and writers the bindings use. Use-counted;
// start-up and shut-down run on one thread.
#pragma once

#include "Types/QelTypes.h"

// False, with nothing left started, when a module below fails to start.
QelBool QelProtocolSchemasInitialize(void);
void QelProtocolSchemasUninitialize(void);

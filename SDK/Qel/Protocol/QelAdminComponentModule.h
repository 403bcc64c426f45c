// Start-up and shut-down of the administration-component schema module: the
// foundation it reads and writes its values with, and the transport module
// its users reach the network through. Use-counted; start-up and shut-down
// run on one thread.
#pragma once

#include "Types/QelTypes.h"

// False, with nothing left started, when a module below fails to start.
QelBool QelAdminComponentSchemaInitialize(void);
void QelAdminComponentSchemaUninitialize(void);

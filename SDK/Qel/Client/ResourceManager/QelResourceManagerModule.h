// Start-up of the resource manager's module: the foundation it stands on,
// its three log categories and the constraint-class registry with the nine
// classes. Use-counted; start-up and shut-down run on one thread at a time.
#pragma once

#include "Types/QelTypes.h"

QelBool QelResourceManagerInitialize(void);
void QelResourceManagerUninitialize(void);

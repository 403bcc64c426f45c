// The log categories of the resource manager, registered by its module
// start-up; -1 before.
#pragma once

#include "Types/QelTypes.h"

QelInt QelResourceManagerLogCategory_(void);
QelInt QelResourceManagerUpdatesLogCategory_(void);
QelInt QelResourceManagerInputsLogCategory_(void);

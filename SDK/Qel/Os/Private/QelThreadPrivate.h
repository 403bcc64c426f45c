// The thread module's mapping of framework priorities, for its tests.
#pragma once

#include "Types/QelTypes.h"

// The platform level of a framework priority: the scale's minimum and maximum
// become the idle (-15) and time-critical (15) levels, others pass unchanged.
QelInt QelThreadPlatformLevel_(QelInt priority);
// The niceness that stands for a platform level on Linux.
QelInt QelThreadNiceOf_(QelInt platformLevel);

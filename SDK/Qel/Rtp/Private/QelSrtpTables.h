// The context table that SrtpSessionConstruct gives every session; filled by
// the module's start-up.
#pragma once

#include "Rtp/QelSrtpInterfaces.h"

const QelSrtpContextOps* SrtpSessionContextOps_(void);

// Views into the random-number module for its tests.
#pragma once

#include "Crypto/QelCtrDrbg.h"
#include "Types/QelTypes.h"

QelCtrDrbg* QelRandomGetCtrDrbg_(void);
// Pool bytes not yet served.
QelSizeT QelRandomGetPoolUnserved_(void);

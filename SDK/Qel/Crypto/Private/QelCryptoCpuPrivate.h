// Probes used inside the crypto module only.
#pragma once

#include "Types/QelTypes.h"

// The SHA instruction extensions (with SSSE3, which their routine also uses).
QelBool QelCryptoHasShaExtensions_(void);

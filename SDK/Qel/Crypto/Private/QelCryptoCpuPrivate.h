// Probes used inside the crypto module only.
#pragma once

#include "Types/QelTypes.h"

// The SHA instruction extensions (with SSSE3, which their routine also uses).
QelBool QelCryptoHasShaExtensions_(void);
// The 256-bit AES instructions with AVX2, their registers saved by the
// operating system (and the AES instructions and SSSE3 the same routines use).
QelBool QelCryptoHasVaesAvx2_(void);

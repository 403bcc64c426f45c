// Start-up of the crypto module: picks the implementations that suit the
// processor, proves every primitive against known answers and opens the
// entropy source. It starts when the library is loaded; module tables that
// need it only count up and down, unless that start failed, in which case the
// next start runs the whole start-up again.
#pragma once

#include "Types/QelTypes.h"

// Use-counted; false, with everything undone, when a known answer or the entropy source fails.
QelBool QelCryptoInitialize(void);
void QelCryptoUninitialize(void);
QelBool QelCryptoIsInitialized(void);
// Runs every known-answer test again; a failure stops the module at once.
QelBool QelCryptoSelfTest(void);
// The crypto module's revision, "2".
const char* QelCryptoGetVersion(void);

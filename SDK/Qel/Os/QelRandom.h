// The process's only source of random bytes: cryptographically strong bytes
// from one counter-mode generator through a 500-byte pool, and the
// process-wide secure and pseudo-random generator objects.
#pragma once

#include "Os/QelRandomGenerator.h"
#include "Types/QelTypes.h"

// Use-counted; the first start also starts the crypto module.
QelBool QelRandomInitialize(void);
void QelRandomUninitialize(void);
// Safe from any thread while the module runs. False when the generator fails
// (the buffer may then be partly written); a failed generator fails every
// later request until the module is restarted.
QelBool QelRandomGetBytes(void* buffer, QelSizeT byteCount);
// Process-wide generators, usable while the module runs.
QelRandomGenerator* QelRandomGetSecureGenerator(void);
QelRandomGenerator* QelRandomGetPseudoGenerator(void);

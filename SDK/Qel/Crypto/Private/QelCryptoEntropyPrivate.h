// The entropy source and nonce counter behind the random bit generator,
// opened and closed by crypto start-up and shut-down.
#pragma once

#include "Types/QelTypes.h"

// Verifies that the kernel's random source answers; false when it does not.
QelBool QelCryptoOpenEntropySource_(void);
void QelCryptoCloseEntropySource_(void);
QelBool QelCryptoEntropySourceIsOpen_(void);

inline constexpr QelSizeT QEL_CRYPTO_NONCE_SIZE_ = 8;

// Writes the process-wide nonce counter big-endian and advances it; false once
// the counter has reached all ones. Safe from any thread.
QelBool QelCryptoTakeNonce_(QelUint8* nonce);
// The value the next nonce will carry. For tests.
QelUint64 QelCryptoPeekNonce_(void);

// Entropy for the random bit generator: wall time, the monotonic clock and the
// kernel's random source, which crypto start-up verifies before anything may
// draw on it.
#pragma once

#include "Types/QelTypes.h"

// Fills `length` bytes (at least 17: eight of wall time, eight of monotonic
// clock, the rest from the kernel) and returns length, or wipes the buffer and
// returns 0. Fails while the crypto module is stopped.
QelSizeT QelCryptoGetEntropy(void* buffer, QelSizeT length);

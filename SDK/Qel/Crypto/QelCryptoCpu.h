// Processor probes the crypto module uses to choose its implementations. They
// keep no state: every call asks the processor again.
#pragma once

#include "Types/QelTypes.h"

QelBool QelCryptoHasCpuid(void);
// Runs CPUID for `leaf` with sub-leaf 0.
void QelCryptoCpuid(QelUint leaf, QelUint* eax, QelUint* ebx, QelUint* ecx, QelUint* edx);
// Stores nothing and returns false when CPUID is unavailable.
QelBool QelCryptoCpuidChecked(QelUint leaf, QelUint* eax, QelUint* ebx, QelUint* ecx, QelUint* edx);
QelBool QelCryptoHasSsse3(void);
QelBool QelCryptoHasAesNi(void);

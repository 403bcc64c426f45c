// Small integer helpers: greatest common divisor and least common multiple
// (sample-rate conversion and frame timing use them with rates and sizes),
// and a swap of two 32-bit values.
#pragma once

#include "Types/QelTypes.h"

// Euclid's algorithm; a zero argument yields the other one.
QelUint QelGreatestCommonDivisor(QelUint a, QelUint b);
// Exact whenever the multiple fits 32 bits; 0 when it does not, or when an
// argument is 0.
QelUint QelLeastCommonMultiple(QelUint a, QelUint b);
void QelSwapInt(QelInt* a, QelInt* b);

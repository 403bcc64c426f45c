// Draws from any random generator: unbiased integers below a bound, uniform
// reals strictly between 0 and 1, and exponentially distributed reals. Each
// takes 32-bit values from the generator's fill operation.
#pragma once

#include "Os/QelRandomGenerator.h"
#include "Types/QelTypes.h"

// Uniform in [0, n); 0 without drawing for n below 2.
QelUint QelRandomGeneratorGetUint32Below(QelRandomGenerator* generator, QelUint n);
// (u + 0.5) / 2^32: never 0, never 1.
QelFloat64 QelRandomGeneratorGetUniform(QelRandomGenerator* generator);
// -mean * ln(1 - u / 2^32).
QelFloat64 QelRandomGeneratorGetExponential(QelRandomGenerator* generator, QelFloat64 mean);

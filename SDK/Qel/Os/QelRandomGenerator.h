// Sources of random bytes behind one fill operation, so that code can take any
// source as an argument: the secure generator (the process's random-number
// pool), a locked pseudo-random generator and the 48-bit linear congruential
// generator beneath it.
#pragma once

#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

struct QelRandomGenerator;

// Fills byteCount bytes; false when the source fails (the buffer may then be partly written).
typedef QelBool (*QelRandomGeneratorFillFunction)(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount);

struct QelRandomGeneratorTable {
  QelRandomGeneratorFillFunction fill;
};

// Every concrete generator begins with this record.
struct QelRandomGenerator {
  const QelRandomGeneratorTable* table;
};

QelBool QelRandomGeneratorGetBytes(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount);

// The secure generator draws on QelRandomGetBytes.
QelRandomGenerator* QelSecureRandomGeneratorConstruct(QelRandomGenerator* generator);
void QelSecureRandomGeneratorDestruct(QelRandomGenerator* generator);

// x(n+1) = (x(n) * 0x5DEECE66D + 11) mod 2^48; fast and predictable. Not locked.
struct QelLcgGenerator {
  QelRandomGenerator generator;
  QelUint64 state;  // the low 48 bits are used
};

// The state becomes (seedHigh AND 0xFFFF) * 2^32 + seedLow, taken as it is.
QelLcgGenerator* QelLcgGeneratorConstruct(QelLcgGenerator* lcg, QelUint seedLow, QelUint seedHigh);
void QelLcgGeneratorDestruct(QelLcgGenerator* lcg);
// Returns bits 47 to 16 of the state, then advances it.
QelUint QelLcgNext(QelUint64* state);

// An LCG generator seeded once from secure bytes, behind its own lock so that
// one instance may serve several threads.
struct QelPseudoRandomGenerator {
  QelRandomGenerator generator;
  QelMutex lock;
  QelLcgGenerator lcg;
};

// Null when the lock cannot be made or the secure seed cannot be drawn.
QelPseudoRandomGenerator* QelPseudoRandomGeneratorConstruct(QelPseudoRandomGenerator* pseudo);
void QelPseudoRandomGeneratorDestruct(QelPseudoRandomGenerator* pseudo);

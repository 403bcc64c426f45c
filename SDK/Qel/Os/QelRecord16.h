// A plain 16-byte record and its vector, for fixed-size binary values (such
// as 128-bit identifiers) that are copied whole and need no destruction.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Os/QelVector.h"

struct QelRecord16 {
  QelUint8 bytes[16];
};

QEL_BASIC_ELEMENT_DECLARE(QelRecord16)
QEL_VECTOR_DECLARE_PLAIN(QelRecord16)

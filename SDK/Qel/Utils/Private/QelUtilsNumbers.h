// Number reading shared by the utilities' text parsers.
#pragma once

#include "Types/QelTypes.h"

// Reads an unsigned decimal number the way the C library's unsigned
// conversion does, from at most `length` characters: leading blanks, an
// optional sign, then digits up to the first non-digit. A minus sign negates
// modulo 2^32; a value beyond 32 bits reads as the largest one. Stores the
// number of characters used (0 when there are no digits, which reads as 0).
QelUint QelReadDecimalUint_(const char* text, QelSizeT length, QelSizeT* consumed);

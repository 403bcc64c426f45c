// Hexadecimal text of bytes, two digits per byte, high nibble first, in upper
// or lower case. There is no decoder here.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Writes 2 * count digits and a terminator into `text`.
void QelHexEncode(const void* data, QelSizeT count, char* text, QelBool lowerCase);
// Writes the digits behind the string's text; false, with the string
// unchanged, when it cannot grow.
QelBool QelHexEncodeAppend(const void* data, QelSizeT count, QelString* string, QelBool lowerCase);

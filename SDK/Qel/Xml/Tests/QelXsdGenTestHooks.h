// The hand-written part of the generator's test schema: a member writer
// that replaces the generated one.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Writes the string in upper case inside its element.
QelBool QelXsdGenTestWriteShout(const void* value, const char* name, const char* namespaceUri,
                                const char* namespaceInForce, QelUint flags, QelString* output);

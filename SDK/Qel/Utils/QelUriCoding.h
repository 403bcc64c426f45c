// Percent-encoding of URI parts, shared by the URI and its path segments.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"

// Appends the string with every byte outside A-Z, a-z, 0-9, "-", ".", "_" and
// "~" written as "%" and two upper-case hexadecimal digits.
QelBool QelUriAppendEncoded_(QelString* out, const QelString* string);
// Appends the decoded text: "%" and two hexadecimal digits give that byte,
// "+" a space; a "%" without two hexadecimal digits behind it stays as it is.
QelBool QelUriAppendDecoded_(QelString* out, const char* text);
QelString* QelUriStringConstructDecoded_(QelString* string, const char* text, QelAllocator* allocator);
QelPair_QelString__QelString* QelUriPairConstructDecoded_(QelPair_QelString__QelString* pair, const char* name,
                                                          const char* value, QelAllocator* allocator);

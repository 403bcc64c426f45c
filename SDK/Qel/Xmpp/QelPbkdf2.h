// PBKDF2 with HMAC-SHA1 (RFC 2898), as SCRAM-SHA-1 salts the password: output
// blocks of 20 bytes numbered from 1, each the XOR of `iterations` chained
// MACs, the last block cut to the remaining length. The cost grows linearly
// with the iteration count: callers bound it before calling.
#pragma once

#include "Types/QelTypes.h"

// NUL-terminated password and salt. False for 0 iterations.
QelBool QelPbkdf2HmacSha1(const char* password, const char* salt, QelUint iterations, QelUint8* output,
                          QelSizeT outputLength);
QelBool QelPbkdf2HmacSha1Bytes(const void* password, QelSizeT passwordLength, const void* salt, QelSizeT saltLength,
                               QelUint iterations, QelUint8* output, QelSizeT outputLength);

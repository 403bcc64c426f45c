// NTLM proxy authentication (version 1, with extended session security when
// the proxy offers it): the negotiate message that opens it and the
// authenticate message that answers the proxy's challenge. Both are binary;
// the proxy client sends them in Base64.
#pragma once

#include "Os/QelString.h"

// Constructs out as the 32-byte negotiate message; false, with out
// unconstructed, when memory runs out.
QelBool QelCsWebProxyNtlmConstructNegotiate(QelString* out, QelAllocator* allocator);
// Constructs out as the authenticate message answering the challenge bytes
// for the user (UTF-8 texts, sent as UTF-16LE); every argument is required.
// False, with out unconstructed, when the challenge is malformed or a step fails.
QelBool QelCsWebProxyNtlmConstructAuthenticate(QelString* out, const QelString* challenge, const QelString* user,
                                               const QelString* password, const QelString* domain,
                                               QelAllocator* allocator);
// False while the cryptographic library runs in FIPS mode (no MD4 or DES).
QelBool QelCsWebProxyNtlmIsAvailable(void);

// The steps of NTLM version 1 authentication: message layouts, challenge
// reading, the one-way functions and responses, and DES with keys of seven
// bytes.
#pragma once

#include "Os/QelString.h"

constexpr QelUint QEL_NTLM_NEGOTIATE_UNICODE = 0x1;
constexpr QelUint QEL_NTLM_NEGOTIATE_OEM = 0x2;
constexpr QelUint QEL_NTLM_REQUEST_TARGET = 0x4;
constexpr QelUint QEL_NTLM_NEGOTIATE_NTLM = 0x200;
constexpr QelUint QEL_NTLM_NEGOTIATE_ALWAYS_SIGN = 0x8000;
constexpr QelUint QEL_NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x80000;

constexpr QelSizeT QEL_NTLM_NEGOTIATE_SIZE = 32;
constexpr QelSizeT QEL_NTLM_CHALLENGE_MIN_SIZE = 48;
constexpr QelSizeT QEL_NTLM_AUTHENTICATE_HEADER_SIZE = 64;
constexpr QelSizeT QEL_NTLM_AUTHENTICATE_MAX_SIZE = 1092;
constexpr QelSizeT QEL_NTLM_RESPONSE_SIZE = 24;

struct QelCsWebProxyNtlmNegotiate {
  QelUint flags;
};

struct QelCsWebProxyNtlmChallenge {
  QelUint flags;
  QelUint8 serverChallenge[8];
};

// Domain and user travel as UTF-16LE.
struct QelCsWebProxyNtlmAuthenticate {
  QelUint flags;
  QelUint8 lmResponse[QEL_NTLM_RESPONSE_SIZE];
  QelUint8 ntResponse[QEL_NTLM_RESPONSE_SIZE];
  QelUint8 payload[QEL_NTLM_AUTHENTICATE_MAX_SIZE - QEL_NTLM_AUTHENTICATE_HEADER_SIZE - 2 * QEL_NTLM_RESPONSE_SIZE];
  QelSizeT domainLength;  // bytes at the start of payload
  QelSizeT userLength;    // bytes behind the domain
};

void QelCsWebProxyNtlmBuildNegotiate(QelCsWebProxyNtlmNegotiate* message);
// The message's bytes into (buffer, size); false when it does not fit.
QelBool QelCsWebProxyNtlmSerializeNeg(const QelCsWebProxyNtlmNegotiate* message, QelUint8* buffer, QelSizeT size);
QelBool QelCsWebProxyNtlmGetChallenge(const QelUint8* bytes, QelSizeT size, QelCsWebProxyNtlmChallenge* challenge);
// The responses the challenge asks for, domain and user; false when a step
// fails or domain and user do not fit the message.
QelBool QelCsWebProxyNtlmBuildAuthenticate(const QelCsWebProxyNtlmChallenge* challenge, const QelString* user,
                                           const QelString* password, const QelString* domain,
                                           QelCsWebProxyNtlmAuthenticate* message);
// The number of bytes written, 0 when they do not fit.
QelSizeT QelCsWebProxyNtlmSerializeAuth(const QelCsWebProxyNtlmAuthenticate* message, QelUint8* buffer, QelSizeT size);

// Text as UTF-16LE into (buffer, size bytes); the byte count, 0 for empty or
// malformed text or when it does not fit.
QelSizeT QelStrToUnicode(const QelString* text, QelUint8* buffer, QelSizeT size);
// MD4 of the password in UTF-16LE.
QelBool QelCsWebProxyNtlmGetNTOWFv1(const QelString* password, QelUint8 hash[16]);
QelBool QelCsWebProxyNtlmGetV1ExtendedResp(const QelString* password, const QelUint8 serverChallenge[8],
                                           const QelUint8 clientChallenge[8], QelUint8 lmResponse[24],
                                           QelUint8 ntResponse[24]);
QelBool QelCsWebProxyNtlmGetLMV1Resp(const QelString* password, const QelUint8 serverChallenge[8],
                                     QelUint8 lmResponse[24], QelUint8 ntResponse[24]);
// DES-ECB of the 8 data bytes under keys made from bytes 0-6, 7-13 and, for an
// output of 24 bytes, 14-20 of the 16-byte key padded with zeros.
QelBool QelDESLEncrypt(const QelUint8 key[16], const QelUint8 data[8], QelUint8* output, QelSizeT outputSize);
// Spreads the 56 bits of 7 bytes over 8, each with odd parity in its lowest bit.
void QelCreateDESKey(const QelUint8 bytes[7], QelUint8 key[8]);

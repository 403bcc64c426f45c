// The tokens a registration listener hands back after a log-in: an access
// token and, with some log-ins, a refresh token.
#pragma once

#include "Os/QelString.h"

enum : QelUint {
  QEL_REGISTRATIONTOKENS_AccessTokenPresent = 1u << 0,
  QEL_REGISTRATIONTOKENS_RefreshTokenPresent = 1u << 1,
};

struct QelRegistrationTokens {
  QelUint flags;
  QelString accessToken;
  QelString refreshToken;
};

// Null texts are empty. Null without memory.
QelRegistrationTokens* QelRegistrationTokensConstruct(QelRegistrationTokens* tokens, QelAllocator* allocator);
QelRegistrationTokens* QelRegistrationTokensConstructCopy(QelRegistrationTokens* tokens,
                                                          const QelRegistrationTokens* other);
QelRegistrationTokens* QelRegistrationTokensAssign(QelRegistrationTokens* tokens, const QelRegistrationTokens* other);
void QelRegistrationTokensDestruct(QelRegistrationTokens* tokens);
// Both tokens; false without memory.
QelBool QelRegistrationTokensSet(QelRegistrationTokens* tokens, const char* refreshToken, const char* accessToken);
// The access token alone; the refresh token is no longer reported.
QelBool QelRegistrationTokensSetAccessToken(QelRegistrationTokens* tokens, const char* accessToken);
// Null while the token is not present.
const QelString* QelRegistrationTokensGetAccessToken(const QelRegistrationTokens* tokens);
const QelString* QelRegistrationTokensGetRefreshToken(const QelRegistrationTokens* tokens);

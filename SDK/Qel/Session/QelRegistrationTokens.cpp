#include "Session/QelRegistrationTokens.h"

#include "Session/Private/QelSessionText.h"

QelRegistrationTokens* QelRegistrationTokensConstruct(QelRegistrationTokens* tokens, QelAllocator* allocator) {
  QelString* strings[] = {&tokens->accessToken, &tokens->refreshToken};
  if (!qel::session::ConstructStrings(strings, {"", ""}, allocator)) return nullptr;
  tokens->flags = 0;
  return tokens;
}

QelRegistrationTokens* QelRegistrationTokensConstructCopy(QelRegistrationTokens* tokens,
                                                          const QelRegistrationTokens* other) {
  QelString* strings[] = {&tokens->accessToken, &tokens->refreshToken};
  if (!qel::session::CopyStrings(strings, {&other->accessToken, &other->refreshToken})) return nullptr;
  tokens->flags = other->flags;
  return tokens;
}

QelRegistrationTokens* QelRegistrationTokensAssign(QelRegistrationTokens* tokens, const QelRegistrationTokens* other) {
  if (QelStringAssign(&tokens->accessToken, &other->accessToken) == nullptr ||
      QelStringAssign(&tokens->refreshToken, &other->refreshToken) == nullptr)
    return nullptr;
  tokens->flags = other->flags;
  return tokens;
}

void QelRegistrationTokensDestruct(QelRegistrationTokens* tokens) {
  QelStringDestruct(&tokens->refreshToken);
  QelStringDestruct(&tokens->accessToken);
}

QelBool QelRegistrationTokensSet(QelRegistrationTokens* tokens, const char* refreshToken, const char* accessToken) {
  if (QelStringAssignCStr(&tokens->refreshToken, qel::session::TextOrEmpty(refreshToken)) == nullptr ||
      QelStringAssignCStr(&tokens->accessToken, qel::session::TextOrEmpty(accessToken)) == nullptr)
    return false;
  tokens->flags = QEL_REGISTRATIONTOKENS_AccessTokenPresent | QEL_REGISTRATIONTOKENS_RefreshTokenPresent;
  return true;
}

QelBool QelRegistrationTokensSetAccessToken(QelRegistrationTokens* tokens, const char* accessToken) {
  if (QelStringAssignCStr(&tokens->accessToken, qel::session::TextOrEmpty(accessToken)) == nullptr) return false;
  tokens->flags = QEL_REGISTRATIONTOKENS_AccessTokenPresent;
  return true;
}

const QelString* QelRegistrationTokensGetAccessToken(const QelRegistrationTokens* tokens) {
  return (tokens->flags & QEL_REGISTRATIONTOKENS_AccessTokenPresent) != 0 ? &tokens->accessToken : nullptr;
}

const QelString* QelRegistrationTokensGetRefreshToken(const QelRegistrationTokens* tokens) {
  return (tokens->flags & QEL_REGISTRATIONTOKENS_RefreshTokenPresent) != 0 ? &tokens->refreshToken : nullptr;
}

#include "Model/QelLoginCredentials.h"

#include "Os/QelSecretString.h"

const char QEL_LOGINCREDENTIALS_SECRET_PLACEHOLDER[] = "********";

namespace {

const char* const kTypeNames[] = {
    "QEL_LOGINCREDENTIALSTYPE_None",
    "QEL_LOGINCREDENTIALSTYPE_Password",
    "QEL_LOGINCREDENTIALSTYPE_RefreshToken",
    "QEL_LOGINCREDENTIALSTYPE_AccessToken",
};

const char* LoginCredentialsOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

QelLoginCredentials* QelLoginCredentialsConstruct(QelLoginCredentials* credentials, const char* userName,
                                                  const char* secret, QelLoginCredentialsType type,
                                                  const char* applicationName, QelAllocator* allocator) {
  credentials->type = type;
  if (QelStringConstructCStr(&credentials->userName, LoginCredentialsOrEmpty(userName), allocator) == nullptr)
    return nullptr;
  if (QelStringConstructCStr(&credentials->secret, LoginCredentialsOrEmpty(secret), allocator) == nullptr) {
    QelStringDestruct(&credentials->userName);
    return nullptr;
  }
  if (QelStringConstructCStr(&credentials->applicationName, LoginCredentialsOrEmpty(applicationName), allocator) ==
      nullptr) {
    QelSecretStringDestruct(&credentials->secret);
    QelStringDestruct(&credentials->userName);
    return nullptr;
  }
  return credentials;
}

QelLoginCredentials* QelLoginCredentialsConstructDefault(QelLoginCredentials* credentials, QelAllocator* allocator) {
  credentials->type = QEL_LOGINCREDENTIALSTYPE_None;
  QelStringConstructDefault(&credentials->userName, allocator);
  QelStringConstructDefault(&credentials->secret, allocator);
  QelStringConstructDefault(&credentials->applicationName, allocator);
  return credentials;
}

QelLoginCredentials* QelLoginCredentialsConstructCopy(QelLoginCredentials* credentials,
                                                      const QelLoginCredentials* other) {
  credentials->type = other->type;
  if (QelStringConstructCopy(&credentials->userName, &other->userName) == nullptr) return nullptr;
  if (QelStringConstructCopy(&credentials->secret, &other->secret) == nullptr) {
    QelStringDestruct(&credentials->userName);
    return nullptr;
  }
  if (QelStringConstructCopy(&credentials->applicationName, &other->applicationName) == nullptr) {
    QelSecretStringDestruct(&credentials->secret);
    QelStringDestruct(&credentials->userName);
    return nullptr;
  }
  return credentials;
}

QelLoginCredentials* QelLoginCredentialsAssign(QelLoginCredentials* credentials, const QelLoginCredentials* other) {
  if (credentials == other) return credentials;
  credentials->type = other->type;
  if (QelStringAssign(&credentials->userName, &other->userName) == nullptr) return nullptr;
  if (QelSecretStringAssign(&credentials->secret, &other->secret) == nullptr) return nullptr;
  if (QelStringAssign(&credentials->applicationName, &other->applicationName) == nullptr) return nullptr;
  return credentials;
}

void QelLoginCredentialsDestruct(QelLoginCredentials* credentials) {
  QelStringDestruct(&credentials->applicationName);
  QelSecretStringDestruct(&credentials->secret);
  QelStringDestruct(&credentials->userName);
}

const char* QelLoginCredentialsTypeGetName(QelLoginCredentialsType type) {
  const auto index = static_cast<QelUint>(type);
  return index < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[index] : "?";
}

QelString* QelLoginCredentialsDescribe(const QelLoginCredentials* credentials, QelString* output) {
  const char* secret = QelStringIsEmpty(&credentials->secret) ? "" : QEL_LOGINCREDENTIALS_SECRET_PLACEHOLDER;
  return QelStringAppendPrintf(output, "type=%s userName=\"%s\" secret=\"%s\" applicationName=\"%s\"",
                               QelLoginCredentialsTypeGetName(credentials->type), QelStringCStr(&credentials->userName),
                               secret, QelStringCStr(&credentials->applicationName));
}

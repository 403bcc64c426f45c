// What a user logs in with, handed from the user object to the signalling
// technology that performs the log-in, and the tokens the service issues in
// return. A small value record: every holder keeps its own copy.
//
// The secret (password or token) is never written to a log by this record,
// and its bytes are overwritten before its memory is given back.
#pragma once

#include "Os/QelString.h"

enum QelLoginCredentialsType : QelInt {
  QEL_LOGINCREDENTIALSTYPE_None = 0,          // guest log-in
  QEL_LOGINCREDENTIALSTYPE_Password = 1,      // user name and password, or a tenant token as secret
  QEL_LOGINCREDENTIALSTYPE_RefreshToken = 2,  // the secret is a refresh token
  QEL_LOGINCREDENTIALSTYPE_AccessToken = 3,   // the secret is an access token
};

struct QelLoginCredentials {
  QelLoginCredentialsType type;
  QelString userName;         // may be empty (token log-ins)
  QelString secret;           // the password or the token
  QelString applicationName;  // may be empty
};

// Null texts stand for empty ones. Null when a string cannot be copied (what
// was built is undone).
QelLoginCredentials* QelLoginCredentialsConstruct(QelLoginCredentials* credentials, const char* userName,
                                                  const char* secret, QelLoginCredentialsType type,
                                                  const char* applicationName, QelAllocator* allocator);
// Type None, three empty strings; cannot fail.
QelLoginCredentials* QelLoginCredentialsConstructDefault(QelLoginCredentials* credentials, QelAllocator* allocator);
// The copy's strings use the allocators of the other record's strings.
QelLoginCredentials* QelLoginCredentialsConstructCopy(QelLoginCredentials* credentials,
                                                      const QelLoginCredentials* other);
// The type, then the strings in order; null at the first string that fails
// (the strings before it keep their new values).
QelLoginCredentials* QelLoginCredentialsAssign(QelLoginCredentials* credentials, const QelLoginCredentials* other);
void QelLoginCredentialsDestruct(QelLoginCredentials* credentials);

// The placeholder that stands for a secret wherever credentials are described.
extern const char QEL_LOGINCREDENTIALS_SECRET_PLACEHOLDER[];
// "QEL_LOGINCREDENTIALSTYPE_None", ...; "?" out of range.
const char* QelLoginCredentialsTypeGetName(QelLoginCredentialsType type);
// A one-line description fit for logs: type, user name, application name and
// the placeholder in place of the secret (or "" when there is none). Appends
// to output; null when it cannot grow.
QelString* QelLoginCredentialsDescribe(const QelLoginCredentials* credentials, QelString* output);

#include "Xmpp/Private/QelXmppSasl.h"

#include "Xmpp/Private/QelXmppSecretStrings.h"

#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"
#include "Utils/QelHex.h"

#include <cstring>

const char QelXmppSaslScramSha1[] = "SCRAM-SHA-1";
const char QelXmppSaslDigestMd5[] = "DIGEST-MD5";
const char QelXmppSaslFacebookPlatform[] = "X-FACEBOOK-PLATFORM";
const char QelXmppSaslPlain[] = "PLAIN";
const char QelXmppSaslAnonymous[] = "ANONYMOUS";
const char QelXmppSaslOAuth2[] = "X-OAUTH2";
const char QelXmppSaslOAuth[] = "X-OAUTH";

namespace {

struct XmppSaslPreference {
  const char* mechanisms[3];
};

XmppSaslPreference XmppSaslPreferencesOf(QelInt kind) {
  switch (kind) {
    case QEL_LOGINCREDENTIALSTYPE_None: return {{QelXmppSaslAnonymous, nullptr, nullptr}};
    case QEL_LOGINCREDENTIALSTYPE_Password: return {{QelXmppSaslScramSha1, QelXmppSaslDigestMd5, QelXmppSaslPlain}};
    case QEL_LOGINCREDENTIALSTYPE_RefreshToken:
    case QEL_LOGINCREDENTIALSTYPE_AccessToken:
    case QEL_XMPPSASLCREDENTIALS_OtherToken: return {{QelXmppSaslOAuth2, QelXmppSaslOAuth, nullptr}};
    case QEL_XMPPSASLCREDENTIALS_SocialToken: return {{QelXmppSaslFacebookPlatform, nullptr, nullptr}};
    default: return {{nullptr, nullptr, nullptr}};
  }
}

// These carry the secret, or a token that works as one, readable on the wire.
bool XmppSaslShowsSecret(const char* mechanism) {
  return mechanism == QelXmppSaslPlain || mechanism == QelXmppSaslOAuth2 || mechanism == QelXmppSaslOAuth ||
         mechanism == QelXmppSaslFacebookPlatform;
}

bool XmppSaslOffered(const char* mechanism, const char* const* offered, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    if (offered[i] != nullptr && std::strcmp(offered[i], mechanism) == 0) return true;
  }
  return false;
}

QelXmppSaslStep XmppSaslRefuse(QelXmppSasl* sasl, const char* error) {
  sasl->error = error;
  sasl->phase = QEL_XMPPSASLPHASE_Over;
  return QEL_XMPPSASLSTEP_Refused;
}

// Base64 of user-chosen bytes: NUL, identity or localpart, NUL, secret.
bool XmppSaslPlainMessage(const QelXmppSasl* sasl, bool localpartOnly, QelString* out) {
  const QelString* identity = &sasl->credentials.userName;
  QelSizeT length = QelStringLength(identity);
  if (localpartOnly) {
    const QelSizeT at = QelStringFindChar(identity, 0, '@');
    if (at != QEL_STRING_NOT_FOUND) length = at;
  }
  qel::xmpp::SecretStrings<1> scratch(sasl->allocator);
  QelString* message = scratch.get();
  return QelStringAppendChar(message, '\0') != nullptr &&
         QelStringAppendCStrLen(message, QelStringCStr(identity), length) != nullptr &&
         QelStringAppendChar(message, '\0') != nullptr &&
         QelStringAppend(message, &sasl->credentials.secret) != nullptr &&
         QelBase64EncodeAppend(message->buffer, message->length, out, false);
}

// An empty text and "=" both stand for no data.
bool XmppSaslDecode(const char* text, QelString* out) {
  QelStringClear(out);
  const QelSizeT length = std::strlen(text);
  if (length == 0 || (length == 1 && text[0] == '=')) return true;
  return QelBase64DecodeAppend(text, length, out);
}

// A value of a form-encoded answer: a token or key holding "&" or "=" would
// otherwise end its field and could add fields of its own.
bool XmppSaslAppendFormValue(QelString* out, const QelString* value) {
  static const char kHex[] = "0123456789ABCDEF";
  for (QelSizeT i = 0; i < QelStringLength(value); ++i) {
    const auto c = static_cast<unsigned char>(QelStringCStr(value)[i]);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    const bool appended = plain ? QelStringAppendChar(out, static_cast<char>(c)) != nullptr
                                : QelStringAppendChar(out, '%') != nullptr &&
                                      QelStringAppendChar(out, kHex[c >> 4]) != nullptr &&
                                      QelStringAppendChar(out, kHex[c & 15]) != nullptr;
    if (!appended) return false;
  }
  return true;
}

// Challenge answers of the token mechanisms: X-FACEBOOK-PLATFORM's one
// challenge, "&"-separated name=value pairs.
QelXmppSaslStep XmppSaslFacebookChallenge(QelXmppSasl* sasl, const QelString* decoded, QelString* out) {
  const char* version = nullptr;
  const char* method = nullptr;
  const char* nonce = nullptr;
  QelSizeT lengths[3] = {0, 0, 0};
  const char* text = QelStringCStr(decoded);
  const char* end = text + QelStringLength(decoded);
  for (const char* p = text; p < end;) {
    const char* next = static_cast<const char*>(std::memchr(p, '&', static_cast<QelSizeT>(end - p)));
    if (next == nullptr) next = end;
    const struct {
      const char* name;
      const char** value;
      QelSizeT* length;
    } fields[] = {
        {"version=", &version, &lengths[0]}, {"method=", &method, &lengths[1]}, {"nonce=", &nonce, &lengths[2]}};
    for (const auto& field : fields) {
      const QelSizeT nameLength = std::strlen(field.name);
      if (static_cast<QelSizeT>(next - p) >= nameLength && std::memcmp(p, field.name, nameLength) == 0) {
        *field.value = p + nameLength;
        *field.length = static_cast<QelSizeT>(next - p) - nameLength;
      }
    }
    p = next + 1;
  }
  if (version == nullptr || lengths[0] != 1 || version[0] != '1' || method == nullptr || nonce == nullptr) {
    return XmppSaslRefuse(sasl, "Unusable X-FACEBOOK-PLATFORM challenge");
  }
  qel::xmpp::SecretStrings<1> scratch(sasl->allocator);
  QelString* response = scratch.get();
  const bool ok = QelStringPrintf(response, "method=%.*s&api_key=", static_cast<int>(lengths[1]), method) != nullptr &&
                  XmppSaslAppendFormValue(response, &sasl->credentials.applicationName) &&
                  QelStringAppendCStr(response, "&access_token=") != nullptr &&
                  XmppSaslAppendFormValue(response, &sasl->credentials.secret) &&
                  QelStringAppendCStr(response, "&call_id=1&v=1&nonce=") != nullptr &&
                  QelStringAppendCStrLen(response, nonce, lengths[2]) != nullptr &&
                  QelBase64EncodeAppend(response->buffer, response->length, out, false);
  if (!ok) return XmppSaslRefuse(sasl, "Out of memory");
  sasl->phase = QEL_XMPPSASLPHASE_Answered;
  return QEL_XMPPSASLSTEP_Send;
}

}  // namespace

QelXmppSasl* QelXmppSaslConstruct(QelXmppSasl* sasl, QelAllocator* allocator) {
  sasl->allocator = allocator;
  sasl->mechanism = nullptr;
  sasl->phase = QEL_XMPPSASLPHASE_Idle;
  QelStringConstructDefault(&sasl->scramClientMessage, allocator);
  QelStringConstructDefault(&sasl->clientNonce, allocator);
  QelStringConstructDefault(&sasl->expectedServerProof, allocator);
  QelLoginCredentialsConstructDefault(&sasl->credentials, allocator);
  sasl->error = nullptr;
  return sasl;
}

void QelXmppSaslDestruct(QelXmppSasl* sasl) {
  QelString* secret = &sasl->credentials.secret;
  if (secret->length != 0) std::memset(secret->buffer, 0, secret->length);
  QelLoginCredentialsDestruct(&sasl->credentials);
  QelStringDestruct(&sasl->expectedServerProof);
  QelStringDestruct(&sasl->clientNonce);
  QelStringDestruct(&sasl->scramClientMessage);
}

const char* QelXmppSaslChoose(QelInt kind, const char* const* offered, QelSizeT count, QelBool secure) {
  for (const char* mechanism : XmppSaslPreferencesOf(kind).mechanisms) {
    if (mechanism == nullptr) break;
    if (!secure && XmppSaslShowsSecret(mechanism)) continue;
    if (XmppSaslOffered(mechanism, offered, count)) return mechanism;
  }
  return nullptr;
}

QelXmppSaslStep QelXmppSaslStart(QelXmppSasl* sasl, const QelLoginCredentials* credentials, const char* const* offered,
                                 QelSizeT count, QelBool secure, QelString* out) {
  return QelXmppSaslStartWithNonce_(sasl, credentials, offered, count, secure, nullptr, out);
}

QelXmppSaslStep QelXmppSaslStartWithNonce_(QelXmppSasl* sasl, const QelLoginCredentials* credentials,
                                           const char* const* offered, QelSizeT count, QelBool secure,
                                           const char* clientNonce, QelString* out) {
  QelStringClear(out);
  QelStringClear(&sasl->scramClientMessage);
  QelStringClear(&sasl->clientNonce);
  QelStringClear(&sasl->expectedServerProof);
  sasl->error = nullptr;
  sasl->mechanism = QelXmppSaslChoose(credentials->type, offered, count, secure);
  if (sasl->mechanism == nullptr) {
    return XmppSaslRefuse(sasl, "Bad credentials. No matching authentication method offered.");
  }
  if (QelLoginCredentialsAssign(&sasl->credentials, credentials) == nullptr) {
    return XmppSaslRefuse(sasl, "Out of memory");
  }
  sasl->phase = QEL_XMPPSASLPHASE_Started;
  bool ok = true;
  if (sasl->mechanism == QelXmppSaslDigestMd5 && clientNonce != nullptr) {
    ok = QelStringAssignCStr(&sasl->clientNonce, clientNonce) != nullptr;
  } else if (sasl->mechanism == QelXmppSaslScramSha1) {
    ok = QelXmppSaslScramFirst(sasl, clientNonce, out);
    if (!ok && sasl->error != nullptr) return XmppSaslRefuse(sasl, sasl->error);
  } else if (sasl->mechanism == QelXmppSaslPlain || sasl->mechanism == QelXmppSaslOAuth2) {
    // PLAIN authenticates the localpart, as servers expect of an XMPP client.
    ok = XmppSaslPlainMessage(sasl, sasl->mechanism == QelXmppSaslPlain, out);
  } else if (sasl->mechanism == QelXmppSaslOAuth) {
    ok = QelStringAssign(out, &credentials->secret) != nullptr;
  }
  return ok ? QEL_XMPPSASLSTEP_Send : XmppSaslRefuse(sasl, "Out of memory");
}

QelXmppSaslStep QelXmppSaslChallenge(QelXmppSasl* sasl, const char* challenge, QelString* out) {
  QelStringClear(out);
  if (sasl->phase == QEL_XMPPSASLPHASE_Idle || sasl->phase == QEL_XMPPSASLPHASE_Over) {
    return XmppSaslRefuse(sasl, "Challenge outside an authentication");
  }
  qel::xmpp::SecretStrings<1> decoded(sasl->allocator);
  if (!XmppSaslDecode(challenge, decoded.get())) return XmppSaslRefuse(sasl, "Challenge is not Base64");
  const char* mechanism = sasl->mechanism;
  if (sasl->phase == QEL_XMPPSASLPHASE_Started) {
    if (mechanism == QelXmppSaslScramSha1) return QelXmppSaslScramChallenge(sasl, decoded.get(), out);
    if (mechanism == QelXmppSaslDigestMd5) return QelXmppSaslDigestChallenge(sasl, decoded.get(), out);
    if (mechanism == QelXmppSaslFacebookPlatform) return XmppSaslFacebookChallenge(sasl, decoded.get(), out);
  } else if (sasl->phase == QEL_XMPPSASLPHASE_Answered) {
    // The server's proof may come as a further challenge; an empty response
    // asks for the success.
    const bool verified = (mechanism == QelXmppSaslScramSha1 && QelXmppSaslScramVerify(sasl, decoded.get())) ||
                          (mechanism == QelXmppSaslDigestMd5 && QelXmppSaslDigestVerify(sasl, decoded.get()));
    if (verified) {
      sasl->phase = QEL_XMPPSASLPHASE_Verified;
      return QEL_XMPPSASLSTEP_Send;
    }
    if (sasl->error != nullptr) return XmppSaslRefuse(sasl, sasl->error);
  }
  return XmppSaslRefuse(sasl, "Unexpected challenge");
}

QelXmppSaslStep QelXmppSaslSuccess(QelXmppSasl* sasl, const char* text) {
  const char* mechanism = sasl->mechanism;
  if (sasl->phase == QEL_XMPPSASLPHASE_Idle || sasl->phase == QEL_XMPPSASLPHASE_Over) {
    return XmppSaslRefuse(sasl, "Success outside an authentication");
  }
  qel::xmpp::SecretStrings<1> decoded(sasl->allocator);
  if (!XmppSaslDecode(text, decoded.get())) return XmppSaslRefuse(sasl, "Success is not Base64");
  const bool mutual = mechanism == QelXmppSaslScramSha1 || mechanism == QelXmppSaslDigestMd5;
  if (mutual && sasl->phase != QEL_XMPPSASLPHASE_Verified) {
    // The proof must come with the success, after our answer to the first challenge.
    if (sasl->phase != QEL_XMPPSASLPHASE_Answered) return XmppSaslRefuse(sasl, "Early success");
    const bool verified = mechanism == QelXmppSaslScramSha1 ? QelXmppSaslScramVerify(sasl, decoded.get())
                                                            : QelXmppSaslDigestVerify(sasl, decoded.get());
    if (!verified) return XmppSaslRefuse(sasl, sasl->error != nullptr ? sasl->error : "Invalid server signature");
  } else if (mechanism == QelXmppSaslFacebookPlatform && sasl->phase != QEL_XMPPSASLPHASE_Answered) {
    return XmppSaslRefuse(sasl, "Early success");
  }
  sasl->phase = QEL_XMPPSASLPHASE_Over;
  return QEL_XMPPSASLSTEP_Accepted;
}

QelInt QelXmppSaslFailureResult(QelInt condition) {
  switch (condition) {
    case 2:  // account-disabled
    case 3:  // credentials-expired
      return QEL_XMPPSASLRESULT_InvalidUser;
    case 10:  // not-authorized
      return QEL_XMPPSASLRESULT_InvalidPassword;
    default: return QEL_XMPPSASLRESULT_MiscAuthError;
  }
}

// DIGEST-MD5 with qop "auth": one answer to the server's challenge, then the
// check of the server's rspauth, which may come as a second challenge or with
// the success.
#include "Crypto/QelMd5.h"
#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"
#include "Utils/QelHex.h"
#include "Xmpp/Private/QelXmppSasl.h"
#include "Xmpp/Private/QelXmppSecretStrings.h"
#include "Xmpp/QelXmppJid.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

constexpr const char* kXmppDigestNc = "00000001";
constexpr const char* kXmppDigestQop = "auth";

// Lower-case hexadecimal MD5 of the pieces, written with a terminator.
void XmppDigestHex(std::initializer_list<std::string_view> pieces, char hex[33]) {
  QelMd5 md5;
  QelMd5Construct(&md5);
  for (std::string_view piece : pieces) QelMd5Update(&md5, piece.data(), piece.size());
  QelUint8 digest[QEL_MD5_DIGEST_SIZE];
  QelMd5Final(&md5, digest);
  QelHexEncode(digest, sizeof digest, hex, true);
}

// The directives of a challenge: name=token or name="quoted", separated by
// commas and blanks. Quoted values keep their escapes removed.
class XmppDigestDirectives {
 public:
  XmppDigestDirectives(const char* text, QelSizeT length, QelAllocator* allocator) {
    for (QelString& s : values_) QelStringConstructDefault(&s, allocator);
    ok_ = Parse(text, text + length);
  }
  ~XmppDigestDirectives() {
    for (QelString& s : values_) QelStringDestruct(&s);
  }
  XmppDigestDirectives(const XmppDigestDirectives&) = delete;
  XmppDigestDirectives& operator=(const XmppDigestDirectives&) = delete;

  enum Name { kRealm, kNonce, kQop, kCharset, kRspauth, kCount };
  bool ok() const { return ok_; }
  bool has(Name name) const { return seen_[name]; }
  const QelString* get(Name name) const { return &values_[name]; }

 private:
  static int Find(std::string_view name) {
    static constexpr std::string_view kNames[kCount] = {"realm", "nonce", "qop", "charset", "rspauth"};
    for (int i = 0; i < kCount; ++i) {
      if (name == kNames[i]) return i;
    }
    return -1;
  }

  bool Parse(const char* p, const char* end) {
    while (p < end) {
      while (p < end && (*p == ',' || *p == ' ' || *p == '\t')) ++p;
      if (p == end) break;
      const char* nameStart = p;
      while (p < end && *p != '=' && *p != ',') ++p;
      if (p == end || *p != '=') return false;
      const int index = Find(std::string_view(nameStart, static_cast<QelSizeT>(p - nameStart)));
      ++p;
      QelString scratch;
      QelStringConstructDefault(&scratch, values_[0].allocator);
      QelString* value = index >= 0 && !seen_[index] ? &values_[index] : &scratch;
      bool ok = true;
      if (p < end && *p == '"') {
        for (++p; ok && p < end && *p != '"'; ++p) {
          if (*p == '\\' && p + 1 < end) ++p;
          ok = QelStringAppendChar(value, *p) != nullptr;
        }
        ok = ok && p < end;
        ++p;
      } else {
        const char* start = p;
        while (p < end && *p != ',') ++p;
        ok = QelStringAppendRange(value, start, p) != nullptr;
      }
      QelStringDestruct(&scratch);
      if (!ok) return false;
      if (index >= 0) seen_[index] = true;
    }
    return true;
  }

  QelString values_[kCount];
  bool seen_[kCount] = {};
  bool ok_ = false;
};

// A quoted-string value: quotes and backslashes escaped.
bool XmppDigestAppendQuoted(QelString* out, const char* name, const QelString* value) {
  if (QelStringAppendPrintf(out, "%s=\"", name) == nullptr) return false;
  const char* text = QelStringCStr(value);
  for (QelSizeT i = 0; i < QelStringLength(value); ++i) {
    if ((text[i] == '"' || text[i] == '\\') && QelStringAppendChar(out, '\\') == nullptr) return false;
    if (QelStringAppendChar(out, text[i]) == nullptr) return false;
  }
  return QelStringAppendCStr(out, "\",") != nullptr;
}

bool XmppDigestQopOffersAuth(const QelString* qop) {
  const char* text = QelStringCStr(qop);
  const char* end = text + QelStringLength(qop);
  for (const char* p = text; p < end;) {
    while (p < end && (*p == ',' || *p == ' ' || *p == '\t')) ++p;
    const char* start = p;
    while (p < end && *p != ',' && *p != ' ' && *p != '\t') ++p;
    if (std::string_view(start, static_cast<QelSizeT>(p - start)) == kXmppDigestQop) return true;
  }
  return false;
}

QelXmppSaslStep XmppDigestRefuse(QelXmppSasl* sasl, const char* error) {
  sasl->error = error;
  sasl->phase = QEL_XMPPSASLPHASE_Over;
  return QEL_XMPPSASLSTEP_Refused;
}

}  // namespace

void QelXmppSaslDigestCompute(const char* user, const char* realm, const QelString* password, const char* nonce,
                              const char* cnonce, const char* digestUri, char response[33], char rspauth[33]) {
  QelMd5 md5;
  QelMd5Construct(&md5);
  const std::string_view secret(QelStringCStr(password), QelStringLength(password));
  for (std::string_view piece :
       {std::string_view(user), std::string_view(":"), std::string_view(realm), std::string_view(":"), secret}) {
    QelMd5Update(&md5, piece.data(), piece.size());
  }
  QelUint8 userHash[QEL_MD5_DIGEST_SIZE];
  QelMd5Final(&md5, userHash);
  char ha1[33], ha2[33], serverHa2[33];
  XmppDigestHex({std::string_view(reinterpret_cast<const char*>(userHash), sizeof userHash), ":", nonce, ":", cnonce},
                ha1);
  std::memset(userHash, 0, sizeof userHash);
  XmppDigestHex({"AUTHENTICATE:", digestUri}, ha2);
  XmppDigestHex({":", digestUri}, serverHa2);
  XmppDigestHex({ha1, ":", nonce, ":", kXmppDigestNc, ":", cnonce, ":", kXmppDigestQop, ":", ha2}, response);
  XmppDigestHex({ha1, ":", nonce, ":", kXmppDigestNc, ":", cnonce, ":", kXmppDigestQop, ":", serverHa2}, rspauth);
  std::memset(ha1, 0, sizeof ha1);
}

QelXmppSaslStep QelXmppSaslDigestChallenge(QelXmppSasl* sasl, const QelString* decoded, QelString* out) {
  XmppDigestDirectives directives(QelStringCStr(decoded), QelStringLength(decoded), sasl->allocator);
  if (!directives.ok() || !directives.has(XmppDigestDirectives::kNonce) ||
      directives.has(XmppDigestDirectives::kRspauth)) {
    return XmppDigestRefuse(sasl, "Unusable DIGEST-MD5 challenge");
  }
  if (directives.has(XmppDigestDirectives::kQop) &&
      !XmppDigestQopOffersAuth(directives.get(XmppDigestDirectives::kQop))) {
    return XmppDigestRefuse(sasl, "DIGEST-MD5 challenge without qop auth");
  }
  qel::xmpp::SecretStrings<4> s(sasl->allocator);
  QelString* user = s.get(0);
  QelString* domain = s.get(1);
  QelString* realm = s.get(2);
  QelString* text = s.get(3);
  if (!QelXmppJidSplit(&sasl->credentials.userName, nullptr, user, domain, nullptr)) {
    return XmppDigestRefuse(sasl, "User name cannot be prepared");
  }
  const bool realmGiven = directives.has(XmppDigestDirectives::kRealm);
  if (QelStringAssign(realm, realmGiven ? directives.get(XmppDigestDirectives::kRealm) : domain) == nullptr) {
    return XmppDigestRefuse(sasl, "Out of memory");
  }
  if (QelStringIsEmpty(&sasl->clientNonce)) {
    QelUint8 random[8];
    if (!QelRandomGetBytes(random, sizeof random) ||
        !QelBase64EncodeAppend(random, sizeof random, &sasl->clientNonce, false)) {
      return XmppDigestRefuse(sasl, "No random bytes for the nonce");
    }
  }
  // The service is named by the server's domain, which the realm normally repeats.
  QelString digestUri;
  QelStringConstructDefault(&digestUri, sasl->allocator);
  char response[33], rspauth[33];
  const QelString* nonce = directives.get(XmppDigestDirectives::kNonce);
  bool ok = QelStringPrintf(&digestUri, "xmpp/%s", QelStringCStr(domain)) != nullptr;
  if (ok) {
    QelXmppSaslDigestCompute(QelStringCStr(user), QelStringCStr(realm), &sasl->credentials.secret, QelStringCStr(nonce),
                             QelStringCStr(&sasl->clientNonce), QelStringCStr(&digestUri), response, rspauth);
  }
  const bool utf8 = directives.has(XmppDigestDirectives::kCharset);
  ok = ok && (!utf8 || QelStringAppendCStr(text, "charset=utf-8,") != nullptr) &&
       XmppDigestAppendQuoted(text, "username", user) && XmppDigestAppendQuoted(text, "realm", realm) &&
       XmppDigestAppendQuoted(text, "nonce", nonce) && XmppDigestAppendQuoted(text, "cnonce", &sasl->clientNonce) &&
       QelStringAppendPrintf(text, "nc=%s,qop=%s,maxbuf=65536,", kXmppDigestNc, kXmppDigestQop) != nullptr &&
       XmppDigestAppendQuoted(text, "digest-uri", &digestUri) &&
       QelStringAppendPrintf(text, "response=%s", response) != nullptr &&
       QelBase64EncodeAppend(text->buffer, text->length, out, false) &&
       QelStringAssignCStr(&sasl->expectedServerProof, rspauth) != nullptr;
  QelStringDestruct(&digestUri);
  std::memset(response, 0, sizeof response);
  if (!ok) return XmppDigestRefuse(sasl, "Out of memory");
  sasl->phase = QEL_XMPPSASLPHASE_Answered;
  return QEL_XMPPSASLSTEP_Send;
}

QelBool QelXmppSaslDigestVerify(QelXmppSasl* sasl, const QelString* decoded) {
  XmppDigestDirectives directives(QelStringCStr(decoded), QelStringLength(decoded), sasl->allocator);
  sasl->error = "Invalid server rspauth";
  if (!directives.ok() || !directives.has(XmppDigestDirectives::kRspauth) ||
      QelStringIsEmpty(&sasl->expectedServerProof) ||
      !QelStringEqual(directives.get(XmppDigestDirectives::kRspauth), &sasl->expectedServerProof)) {
    return false;
  }
  sasl->error = nullptr;
  return true;
}

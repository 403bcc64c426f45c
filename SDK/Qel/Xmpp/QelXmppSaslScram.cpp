// SCRAM-SHA-1 without channel binding.
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelSha1.h"
#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"
#include "Utils/QelHex.h"
#include "Utils/QelWideString.h"
#include "Xml/QelStringPrep.h"
#include "Xmpp/Private/QelXmppSasl.h"
#include "Xmpp/Private/QelXmppSecretStrings.h"
#include "Xmpp/QelPbkdf2.h"

#include <cstring>
#include <initializer_list>

namespace {

bool XmppScramHmac(const void* key, QelSizeT keyLength, const void* data, QelSizeT length, QelUint8* mac) {
  QelHmacSha1 hmac;
  QelHmacSha1Construct(&hmac, key, keyLength);
  const bool ok = QelHmacSha1Update(&hmac, data, length) && QelHmacSha1Final(&hmac, mac, QEL_SHA1_DIGEST_SIZE);
  QelHmacSha1Destruct(&hmac);
  return ok;
}

// "=" and "," cannot stand in a SCRAM name as they are.
bool XmppScramAppendEscapedName(QelString* out, const QelString* name) {
  const char* text = QelStringCStr(name);
  for (QelSizeT i = 0; i < QelStringLength(name); ++i) {
    const char* piece = text[i] == '=' ? "=3D" : text[i] == ',' ? "=2C" : nullptr;
    if ((piece != nullptr ? QelStringAppendCStr(out, piece) : QelStringAppendChar(out, text[i])) == nullptr) {
      return false;
    }
  }
  return true;
}

struct XmppScramServerFirst {
  const char* nonce = nullptr;
  QelSizeT nonceLength = 0;
  const char* salt = nullptr;
  QelSizeT saltLength = 0;
  const char* iterations = nullptr;
  QelSizeT iterationsLength = 0;
  bool mandatoryExtension = false;
};

XmppScramServerFirst XmppScramParse(const char* text, QelSizeT length) {
  XmppScramServerFirst first;
  const char* end = text + length;
  for (const char* p = text; p < end;) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<QelSizeT>(end - p)));
    if (comma == nullptr) comma = end;
    const QelSizeT size = static_cast<QelSizeT>(comma - p);
    if (size >= 2 && p[1] == '=') {
      const char* value = p + 2;
      const QelSizeT valueLength = size - 2;
      switch (p[0]) {
        case 'r':
          first.nonce = value;
          first.nonceLength = valueLength;
          break;
        case 's':
          first.salt = value;
          first.saltLength = valueLength;
          break;
        case 'i':
          first.iterations = value;
          first.iterationsLength = valueLength;
          break;
        case 'm': first.mandatoryExtension = true; break;
        default: break;
      }
    }
    p = comma + 1;
  }
  return first;
}

// Digits only, within the bounds; 0 otherwise.
QelUint XmppScramIterations(const char* text, QelSizeT length) {
  if (length == 0 || length > 9) return 0;
  QelUint value = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + static_cast<QelUint>(text[i] - '0');
  }
  return value >= QEL_XMPP_SCRAM_MIN_ITERATIONS && value <= QEL_XMPP_SCRAM_MAX_ITERATIONS ? value : 0;
}

QelXmppSaslStep XmppScramRefuse(QelXmppSasl* sasl, const char* error) {
  sasl->error = error;
  sasl->phase = QEL_XMPPSASLPHASE_Over;
  return QEL_XMPPSASLSTEP_Refused;
}

}  // namespace

QelBool QelXmppSaslPrepare(QelString* out, const char* text, QelSizeT length) {
  bool ascii = true;
  for (QelSizeT i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) return QelStringAssignCStrLen(out, text, length) != nullptr;
  QelWideString wide;
  QelWideStringConstructDefault(&wide, out->allocator);
  bool ok = QelWideStringAssignCStrLen(&wide, text, length) != nullptr && QelStringPrepResourceMap(&wide, &wide) &&
            QelStringPrepNormalize(&wide, &wide);
  for (QelSizeT i = 0; ok && i < wide.length; ++i) ok = wide.buffer[i] != 0;
  ok = ok && QelStringAssignUtf32CStr(out, wide.buffer) != nullptr;
  if (wide.length != 0) std::memset(wide.buffer, 0, wide.length * sizeof *wide.buffer);
  QelWideStringDestruct(&wide);
  return ok;
}

QelBool QelXmppSaslScramFirst(QelXmppSasl* sasl, const char* clientNonce, QelString* out) {
  if (clientNonce != nullptr) {
    if (QelStringAssignCStr(&sasl->clientNonce, clientNonce) == nullptr) return false;
  } else {
    QelUint8 random[32];
    if (!QelRandomGetBytes(random, sizeof random)) {
      sasl->error = "No random bytes for the nonce";
      return false;
    }
    QelStringClear(&sasl->clientNonce);
    if (!QelHexEncodeAppend(random, sizeof random, &sasl->clientNonce, false)) return false;
  }
  const QelString* identity = &sasl->credentials.userName;
  QelSizeT userLength = QelStringFindChar(identity, 0, '@');
  if (userLength == QEL_STRING_NOT_FOUND) userLength = QelStringLength(identity);
  qel::xmpp::SecretStrings<1> user(sasl->allocator);
  if (!QelXmppSaslPrepare(user.get(), QelStringCStr(identity), userLength)) {
    sasl->error = "User name cannot be prepared";
    return false;
  }
  QelString* bare = &sasl->scramClientMessage;
  QelStringClear(bare);
  if (QelStringAppendCStr(bare, "n=") == nullptr || !XmppScramAppendEscapedName(bare, user.get()) ||
      QelStringAppendCStr(bare, ",r=") == nullptr || QelStringAppend(bare, &sasl->clientNonce) == nullptr) {
    return false;
  }
  qel::xmpp::SecretStrings<1> first(sasl->allocator);
  return QelStringAppendCStr(first.get(), "n,,") != nullptr && QelStringAppend(first.get(), bare) != nullptr &&
         QelBase64EncodeAppend(first.get()->buffer, first.get()->length, out, false);
}

QelXmppSaslStep QelXmppSaslScramChallenge(QelXmppSasl* sasl, const QelString* decoded, QelString* out) {
  const char* text = QelStringCStr(decoded);
  const QelSizeT length = QelStringLength(decoded);
  if (std::memchr(text, '\0', length) != nullptr) return XmppScramRefuse(sasl, "Malformed server-first message");
  const XmppScramServerFirst first = XmppScramParse(text, length);
  if (first.mandatoryExtension) return XmppScramRefuse(sasl, "Unsupported mandatory SCRAM extension");
  const QelString* ours = &sasl->clientNonce;
  if (first.nonce == nullptr || first.nonceLength <= QelStringLength(ours) ||
      std::memcmp(first.nonce, QelStringCStr(ours), QelStringLength(ours)) != 0) {
    return XmppScramRefuse(sasl, "Server nonce does not extend ours");
  }
  const QelUint iterations = XmppScramIterations(first.iterations, first.iterationsLength);
  if (iterations == 0) return XmppScramRefuse(sasl, "Iteration count missing or out of range");
  qel::xmpp::SecretStrings<1> salt(sasl->allocator);
  if (first.salt == nullptr || !QelBase64DecodeAppend(first.salt, first.saltLength, salt.get()) ||
      QelStringIsEmpty(salt.get())) {
    return XmppScramRefuse(sasl, "Salt missing or not Base64");
  }
  qel::xmpp::SecretStrings<1> password(sasl->allocator);
  const QelString* secret = &sasl->credentials.secret;
  if (!QelXmppSaslPrepare(password.get(), QelStringCStr(secret), QelStringLength(secret))) {
    return XmppScramRefuse(sasl, "Password cannot be prepared");
  }
  QelUint8 salted[QEL_SHA1_DIGEST_SIZE], clientKey[QEL_SHA1_DIGEST_SIZE], serverKey[QEL_SHA1_DIGEST_SIZE];
  QelUint8 storedKey[QEL_SHA1_DIGEST_SIZE], clientSignature[QEL_SHA1_DIGEST_SIZE];
  QelUint8 serverSignature[QEL_SHA1_DIGEST_SIZE];
  qel::xmpp::SecretStrings<1> finalMessage(sasl->allocator);
  QelString* authMessage = &sasl->scramClientMessage;
  QelString* final = finalMessage.get();
  bool ok = QelPbkdf2HmacSha1Bytes(password.get()->buffer, password.get()->length, salt.get()->buffer,
                                   salt.get()->length, iterations, salted, sizeof salted) &&
            XmppScramHmac(salted, sizeof salted, "Client Key", 10, clientKey) &&
            XmppScramHmac(salted, sizeof salted, "Server Key", 10, serverKey) &&
            QelSha1Compute(clientKey, sizeof clientKey, storedKey) &&
            QelStringAppendCStr(final, "c=biws,r=") != nullptr &&
            QelStringAppendCStrLen(final, first.nonce, first.nonceLength) != nullptr &&
            QelStringAppendChar(authMessage, ',') != nullptr && QelStringAppend(authMessage, decoded) != nullptr &&
            QelStringAppendChar(authMessage, ',') != nullptr && QelStringAppend(authMessage, final) != nullptr &&
            XmppScramHmac(storedKey, sizeof storedKey, authMessage->buffer, authMessage->length, clientSignature) &&
            XmppScramHmac(serverKey, sizeof serverKey, authMessage->buffer, authMessage->length, serverSignature);
  QelUint8 proof[QEL_SHA1_DIGEST_SIZE];
  for (QelSizeT i = 0; i < sizeof proof; ++i) proof[i] = clientKey[i] ^ clientSignature[i];
  QelStringClear(&sasl->expectedServerProof);
  ok = ok && QelBase64EncodeAppend(serverSignature, sizeof serverSignature, &sasl->expectedServerProof, false) &&
       QelStringAppendCStr(final, ",p=") != nullptr && QelBase64EncodeAppend(proof, sizeof proof, final, false) &&
       QelBase64EncodeAppend(final->buffer, final->length, out, false);
  for (QelUint8* secretBytes : {salted, clientKey, serverKey, storedKey, clientSignature, proof}) {
    std::memset(secretBytes, 0, QEL_SHA1_DIGEST_SIZE);
  }
  if (!ok) return XmppScramRefuse(sasl, "Out of memory");
  sasl->phase = QEL_XMPPSASLPHASE_Answered;
  return QEL_XMPPSASLSTEP_Send;
}

QelBool QelXmppSaslScramVerify(QelXmppSasl* sasl, const QelString* decoded) {
  const char* text = QelStringCStr(decoded);
  const QelSizeT length = QelStringLength(decoded);
  const QelString* expected = &sasl->expectedServerProof;
  sasl->error = "Invalid server signature";
  if (length < 2 || text[0] != 'v' || text[1] != '=' || QelStringIsEmpty(expected)) return false;
  const char* comma = static_cast<const char*>(std::memchr(text + 2, ',', length - 2));
  const QelSizeT valueLength = comma != nullptr ? static_cast<QelSizeT>(comma - text) - 2 : length - 2;
  if (!QelStringEqualCStrLen(expected, text + 2, valueLength)) return false;
  sasl->error = nullptr;
  return true;
}

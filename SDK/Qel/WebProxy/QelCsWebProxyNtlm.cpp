// MD4 and single DES exist in OpenSSL 3 only behind its deprecated low-level
// calls; NTLM needs exactly those.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "WebProxy/QelCsWebProxyNtlm.h"

#include "Crypto/QelMd5.h"
#include "Net/QelCsUtils.h"
#include "Os/QelLog.h"
#include "Os/QelRandom.h"
#include "WebProxy/Private/QelCsWebProxyNtlmSteps.h"
#include "WebProxy/Private/QelWebProxyLog.h"

#include <openssl/des.h>
#include <openssl/md4.h>
#include <string.h>

#include <algorithm>

namespace {

using qel::webproxy::ClientCategory;

constexpr QelUint8 kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr QelUint kNegotiateFlags = QEL_NTLM_NEGOTIATE_UNICODE | QEL_NTLM_NEGOTIATE_OEM | QEL_NTLM_REQUEST_TARGET |
                                    QEL_NTLM_NEGOTIATE_NTLM | QEL_NTLM_NEGOTIATE_ALWAYS_SIGN |
                                    QEL_NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY;
constexpr QelUint kAuthenticateFlags = kNegotiateFlags & ~QEL_NTLM_NEGOTIATE_OEM;
constexpr QelSizeT kMaxLmPassword = 14;
constexpr QelUint8 kLmMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
// Room for a UTF-16LE password: up to two units per UTF-8 byte is far more
// than a password needs.
constexpr QelSizeT kMaxUnicodePassword = 512;

void Put16(QelUint8* at, QelSizeT value) {
  at[0] = static_cast<QelUint8>(value);
  at[1] = static_cast<QelUint8>(value >> 8);
}
void Put32(QelUint8* at, QelUint value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<QelUint8>(value >> (8 * i));
}
// Length, maximum length (the same) and offset of a payload field.
void PutFields(QelUint8* at, QelSizeT length, QelSizeT offset) {
  Put16(at, length);
  Put16(at + 2, length);
  Put32(at + 4, static_cast<QelUint>(offset));
}
QelUint Get32(const QelUint8* at) {
  return static_cast<QelUint>(at[0]) | static_cast<QelUint>(at[1]) << 8 | static_cast<QelUint>(at[2]) << 16 |
         static_cast<QelUint>(at[3]) << 24;
}
QelUint Get16(const QelUint8* at) { return static_cast<QelUint>(at[0]) | static_cast<QelUint>(at[1]) << 8; }

// The schedule of one DES key; the first key of a DESL is checked and a weak
// key refused.
bool MakeSchedule(const QelUint8 bytes[7], bool checked, DES_key_schedule* schedule) {
  DES_cblock key;
  QelCreateDESKey(bytes, key);
  if (!checked) {
    DES_set_key_unchecked(&key, schedule);
    return true;
  }
  if (DES_set_key_checked(&key, schedule) == 0) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "lowkey-2 not strong enough");
  return false;
}

}  // namespace

void QelCreateDESKey(const QelUint8 bytes[7], QelUint8 key[8]) {
  key[0] = bytes[0];
  for (int i = 1; i < 7; ++i) key[i] = static_cast<QelUint8>(bytes[i - 1] << (8 - i) | bytes[i] >> i);
  key[7] = static_cast<QelUint8>(bytes[6] << 1);
  DES_set_odd_parity(reinterpret_cast<DES_cblock*>(key));
}

QelBool QelDESLEncrypt(const QelUint8 key[16], const QelUint8 data[8], QelUint8* output, QelSizeT outputSize) {
  if (outputSize != 24 && outputSize != 16) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "invalid arg");
    return false;
  }
  QelUint8 padded[21] = {};
  memcpy(padded, key, 16);
  DES_cblock input;
  memcpy(input, data, 8);
  for (QelSizeT part = 0; part * 8 < outputSize; ++part) {
    DES_key_schedule schedule;
    if (!MakeSchedule(padded + 7 * part, part == 0, &schedule)) return false;
    DES_ecb_encrypt(&input, reinterpret_cast<DES_cblock*>(output + 8 * part), &schedule, DES_ENCRYPT);
  }
  return true;
}

QelSizeT QelStrToUnicode(const QelString* text, QelUint8* buffer, QelSizeT size) {
  QelSizeT units = 0;
  char16_t wide[kMaxUnicodePassword];
  if (QelStringIsEmpty(text) || !QelStringGetWCStr(text, nullptr, 0, &units) || units >= kMaxUnicodePassword ||
      units * 2 > size || !QelStringGetWCStr(text, wide, units + 1, &units)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelStrToUnicode failed");
    return 0;
  }
  for (QelSizeT i = 0; i < units; ++i) Put16(buffer + 2 * i, wide[i]);
  return units * 2;
}

QelBool QelCsWebProxyNtlmGetNTOWFv1(const QelString* password, QelUint8 hash[16]) {
  QelUint8 unicode[2 * kMaxUnicodePassword];
  const QelSizeT length = QelStrToUnicode(password, unicode, sizeof unicode);
  const bool hashed = length != 0 && MD4(unicode, length, hash) != nullptr;
  explicit_bzero(unicode, sizeof unicode);
  if (length != 0 && !hashed) QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelGetMD4 failed");
  return hashed;
}

QelBool QelCsWebProxyNtlmGetV1ExtendedResp(const QelString* password, const QelUint8 serverChallenge[8],
                                           const QelUint8 clientChallenge[8], QelUint8 lmResponse[24],
                                           QelUint8 ntResponse[24]) {
  memcpy(lmResponse, clientChallenge, 8);
  memset(lmResponse + 8, 0, 16);
  QelUint8 challenges[16];
  memcpy(challenges, serverChallenge, 8);
  memcpy(challenges + 8, clientChallenge, 8);
  QelUint8 digest[16];
  QelUint8 ntowf[16];
  if (!QelMd5Compute(challenges, sizeof challenges, digest)) return false;
  if (!QelCsWebProxyNtlmGetNTOWFv1(password, ntowf)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelCsWebProxyNtlmGetNTOWFv1 failed");
    return false;
  }
  const bool encrypted = QelDESLEncrypt(ntowf, digest, ntResponse, 24);
  explicit_bzero(ntowf, sizeof ntowf);
  if (!encrypted) QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelDESLEncrypt failed for NTv1Resp");
  return encrypted;
}

QelBool QelCsWebProxyNtlmGetLMV1Resp(const QelString* password, const QelUint8 serverChallenge[8],
                                     QelUint8 lmResponse[24], QelUint8 ntResponse[24]) {
  const QelSizeT length = QelStringLength(password);
  if (length > kMaxLmPassword) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "password is over 14 bytes long, not supported by NTLM v1 (server must support v1 extended to allow "
            "longer passwords)");
    return false;
  }
  QelUint8 upper[16] = {};
  const char* text = QelStringCStr(password);
  for (QelSizeT i = 0; i < length; ++i) {
    const char c = text[i];
    upper[i] = static_cast<QelUint8>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  QelUint8 lmowf[16];
  QelUint8 ntowf[16];
  bool built = QelDESLEncrypt(upper, kLmMagic, lmowf, 16);
  if (!built) QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelDESLEncrypt failed for MAGIC");
  if (built && !(built = QelDESLEncrypt(lmowf, serverChallenge, lmResponse, 24)))
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelDESLEncrypt failed for LMResp");
  if (built && !(built = QelCsWebProxyNtlmGetNTOWFv1(password, ntowf)))
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelCsWebProxyNtlmGetNTOWFv1 failed");
  if (built && !(built = QelDESLEncrypt(ntowf, serverChallenge, ntResponse, 24)))
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelDESLEncrypt failed for NTv1Resp");
  explicit_bzero(upper, sizeof upper);
  explicit_bzero(lmowf, sizeof lmowf);
  explicit_bzero(ntowf, sizeof ntowf);
  return built;
}

void QelCsWebProxyNtlmBuildNegotiate(QelCsWebProxyNtlmNegotiate* message) { message->flags = kNegotiateFlags; }

QelBool QelCsWebProxyNtlmSerializeNeg(const QelCsWebProxyNtlmNegotiate* message, QelUint8* buffer, QelSizeT size) {
  if (size < QEL_NTLM_NEGOTIATE_SIZE) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "bufLen: %d, too small, needed %d", static_cast<int>(size),
            static_cast<int>(QEL_NTLM_NEGOTIATE_SIZE));
    return false;
  }
  memcpy(buffer, kSignature, 8);
  Put32(buffer + 8, 1);
  Put32(buffer + 12, message->flags);
  PutFields(buffer + 16, 0, QEL_NTLM_NEGOTIATE_SIZE);
  PutFields(buffer + 24, 0, QEL_NTLM_NEGOTIATE_SIZE);
  return true;
}

QelBool QelCsWebProxyNtlmGetChallenge(const QelUint8* bytes, QelSizeT size, QelCsWebProxyNtlmChallenge* challenge) {
  if (size < QEL_NTLM_CHALLENGE_MIN_SIZE) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "challenge buffer received size: %d, too small",
            static_cast<int>(std::min<QelSizeT>(size, 0x7fffffff)));
    return false;
  }
  if (memcmp(bytes, kSignature, 7) != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "NTLM signature not found");
    return false;
  }
  const QelUint type = Get32(bytes + 8);
  if (type != 2) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "invalid msgType %d", static_cast<int>(type));
    return false;
  }
  if (Get16(bytes + 12) != 0)
    QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "targetName present in challenge, ignore it");
  if (Get16(bytes + 40) != 0)
    QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "targetInfo present in challenge, ignore it");
  challenge->flags = Get32(bytes + 20);
  memcpy(challenge->serverChallenge, bytes + 24, 8);
  return true;
}

QelBool QelCsWebProxyNtlmBuildAuthenticate(const QelCsWebProxyNtlmChallenge* challenge, const QelString* user,
                                           const QelString* password, const QelString* domain,
                                           QelCsWebProxyNtlmAuthenticate* message) {
  message->flags = kAuthenticateFlags;
  if ((challenge->flags & QEL_NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY) != 0) {
    QelUint8 clientChallenge[8];
    if (!QelRandomGetBytes(clientChallenge, sizeof clientChallenge))
      QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelRandomGetBytes failed");
    if (!QelCsWebProxyNtlmGetV1ExtendedResp(password, challenge->serverChallenge, clientChallenge, message->lmResponse,
                                            message->ntResponse)) {
      QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelCsWebProxyNtlmGetV1ExtendedResp failed");
      return false;
    }
  } else if (!QelCsWebProxyNtlmGetLMV1Resp(password, challenge->serverChallenge, message->lmResponse,
                                           message->ntResponse)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "QelCsWebProxyNtlmGetLMV1Resp failed");
    return false;
  }
  // Empty texts travel as empty fields; texts that do not fit refuse the message.
  const QelSizeT room = sizeof message->payload;
  message->domainLength = QelStringIsEmpty(domain) ? 0 : QelStrToUnicode(domain, message->payload, room);
  message->userLength = QelStringIsEmpty(user) ? 0
                                               : QelStrToUnicode(user, message->payload + message->domainLength,
                                                                 room - message->domainLength);
  const QelSizeT wanted = 2 * (QelStringLength(domain) + QelStringLength(user));
  if ((!QelStringIsEmpty(domain) && message->domainLength == 0) ||
      (!QelStringIsEmpty(user) && message->userLength == 0)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "couldn't add %d bytes payload", static_cast<int>(wanted));
    return false;
  }
  return true;
}

QelSizeT QelCsWebProxyNtlmSerializeAuth(const QelCsWebProxyNtlmAuthenticate* message, QelUint8* buffer, QelSizeT size) {
  const QelSizeT domainOffset = QEL_NTLM_AUTHENTICATE_HEADER_SIZE + 2 * QEL_NTLM_RESPONSE_SIZE;
  const QelSizeT userOffset = domainOffset + message->domainLength;
  const QelSizeT end = userOffset + message->userLength;
  if (size < end) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "bufLen: %d, too small, needed %d", static_cast<int>(size),
            static_cast<int>(end));
    return 0;
  }
  memset(buffer, 0, QEL_NTLM_AUTHENTICATE_HEADER_SIZE);
  memcpy(buffer, kSignature, 8);
  Put32(buffer + 8, 3);
  PutFields(buffer + 12, QEL_NTLM_RESPONSE_SIZE, QEL_NTLM_AUTHENTICATE_HEADER_SIZE);
  PutFields(buffer + 20, QEL_NTLM_RESPONSE_SIZE, QEL_NTLM_AUTHENTICATE_HEADER_SIZE + QEL_NTLM_RESPONSE_SIZE);
  PutFields(buffer + 28, message->domainLength, domainOffset);
  PutFields(buffer + 36, message->userLength, userOffset);
  PutFields(buffer + 44, 0, end);
  PutFields(buffer + 52, 0, end);
  Put32(buffer + 60, message->flags);
  memcpy(buffer + QEL_NTLM_AUTHENTICATE_HEADER_SIZE, message->lmResponse, QEL_NTLM_RESPONSE_SIZE);
  QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "added %d bytes lmResp", static_cast<int>(QEL_NTLM_RESPONSE_SIZE));
  memcpy(buffer + QEL_NTLM_AUTHENTICATE_HEADER_SIZE + QEL_NTLM_RESPONSE_SIZE, message->ntResponse,
         QEL_NTLM_RESPONSE_SIZE);
  QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "added %d bytes ntResp", static_cast<int>(QEL_NTLM_RESPONSE_SIZE));
  if (message->domainLength != 0) {
    memcpy(buffer + domainOffset, message->payload, message->domainLength);
    QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "added %d bytes domain", static_cast<int>(message->domainLength));
  }
  if (message->userLength != 0) {
    memcpy(buffer + userOffset, message->payload + message->domainLength, message->userLength);
    QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "added %d bytes user", static_cast<int>(message->userLength));
  }
  return end;
}

QelBool QelCsWebProxyNtlmConstructNegotiate(QelString* out, QelAllocator* allocator) {
  QelCsWebProxyNtlmNegotiate message;
  QelCsWebProxyNtlmBuildNegotiate(&message);
  QelUint8 bytes[QEL_NTLM_NEGOTIATE_SIZE];
  if (!QelCsWebProxyNtlmSerializeNeg(&message, bytes, sizeof bytes)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "WebProxyNtlmConstructNegotiate: ProxyNtlmSerializeNeg failed.");
    return false;
  }
  if (QelStringConstructCStrLen(out, reinterpret_cast<const char*>(bytes), sizeof bytes, allocator) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNtlmConstructNegotiate: StringReserve of ntlm negotiation buffer failed.");
    return false;
  }
  return true;
}

QelBool QelCsWebProxyNtlmConstructAuthenticate(QelString* out, const QelString* challenge, const QelString* user,
                                               const QelString* password, const QelString* domain,
                                               QelAllocator* allocator) {
  if (out == nullptr || challenge == nullptr || user == nullptr || password == nullptr || domain == nullptr ||
      allocator == nullptr)
    return false;
  QelCsWebProxyNtlmChallenge parsed;
  if (!QelCsWebProxyNtlmGetChallenge(reinterpret_cast<const QelUint8*>(QelStringCStr(challenge)),
                                     QelStringLength(challenge), &parsed)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "WebProxyNtlmConstructAuthenticate: ProxyNtlmGetChallenge failed.");
    return false;
  }
  QelCsWebProxyNtlmAuthenticate message;
  QelUint8 bytes[QEL_NTLM_AUTHENTICATE_MAX_SIZE];
  bool built = QelCsWebProxyNtlmBuildAuthenticate(&parsed, user, password, domain, &message);
  QelSizeT length = 0;
  if (!built) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNtlmConstructAuthenticate: ProxyNtlmBuildAuthenticate failed.");
  } else if ((length = QelCsWebProxyNtlmSerializeAuth(&message, bytes, sizeof bytes)) == 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "WebProxyNtlmConstructAuthenticate: ProxyNtlmSerializeAuth failed.");
    built = false;
  } else if (QelStringConstructCStrLen(out, reinterpret_cast<const char*>(bytes), length, allocator) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNtlmConstructAuthenticate: StringReserve of ntlm authetication buffer failed.");
    built = false;
  }
  explicit_bzero(&message, sizeof message);
  return built;
}

QelBool QelCsWebProxyNtlmIsAvailable(void) { return !QelCsUtilsIsFipsMode(); }

// Keys are read whole or not at all: a crypto whose material is short, whose
// lifetime or MKI does not parse or that asks for key derivation is refused
// rather than patched up, because a patched key is one both sides cannot
// share (or, zero-padded, one an eavesdropper can guess).
#include "Jingle/QelJingleCrypto.h"

#include "Jingle/Private/QelJingleLog.h"
#include "Session/QelVeruAccessors.h"
#include "Utils/QelBase64.h"

#include <cstring>
#include <string_view>

namespace {

constexpr QelJingleCryptoSuite kJingleCryptoSuites[] = {
    {"AES_CM_128_HMAC_SHA1_80", "AES", "CM", 128, "SHA-1", "HMAC", 80, 112},
    {"AES_CM_128_HMAC_SHA1_32", "AES", "CM", 128, "SHA-1", "HMAC", 32, 112},
    {"AES_192_CM_HMAC_SHA1_80", "AES", "CM", 192, "SHA-1", "HMAC", 80, 112},
    {"AES_192_CM_HMAC_SHA1_32", "AES", "CM", 192, "SHA-1", "HMAC", 32, 112},
    {"AES_256_CM_HMAC_SHA1_80", "AES", "CM", 256, "SHA-1", "HMAC", 80, 112},
    {"AES_256_CM_HMAC_SHA1_32", "AES", "CM", 256, "SHA-1", "HMAC", 32, 112},
};

// Longer session or key parameters are no key we could use.
constexpr std::size_t kJingleCryptoMaxParams = 1023;
constexpr QelUint kJingleCryptoAuthenticationKeyBits = 160;
// The largest lifetime the 32-bit field holds as a power of two.
constexpr unsigned kJingleCryptoMaxLifetimeExponent = 31;
constexpr QelUint kJingleCryptoMaxMkiLength = 128;
constexpr QelUint kJingleCryptoMinWindowSizeHint = 64;

// Everything one crypto element says, read before anything is changed.
struct JingleCryptoRead {
  const QelJingleCryptoSuite* suite = nullptr;
  QelUint tag = 0;
  bool rtpUnencrypted = false;
  bool rtcpUnencrypted = false;
  bool rtpUnauthenticated = false;
  QelUint windowSizeHint = 0;
  QelUint lifetime = 0;
  bool mkiPresent = false;
  std::string_view mki;
  QelUint mkiLength = 0;
  QelString material;  // key bytes, then salt bytes
};

std::string_view JingleCryptoView(const QelString* text) {
  return text != nullptr ? std::string_view(QelStringCStr(text), QelStringLength(text)) : std::string_view();
}

// A whole unsigned decimal of at most nine digits (no sign, no blank).
bool JingleCryptoDecimal(std::string_view text, QelUint* value) {
  if (text.empty() || text.size() > 9) return false;
  QelUint read = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    read = read * 10 + static_cast<QelUint>(c - '0');
  }
  *value = read;
  return true;
}

// Cuts `text` at the first `separator`: the part before it is returned, the
// rest (after the separator, or empty) stays in `text`.
std::string_view JingleCryptoCut(std::string_view* text, char separator) {
  const std::size_t at = text->find(separator);
  const std::string_view head = text->substr(0, at);
  *text = at == std::string_view::npos ? std::string_view() : text->substr(at + 1);
  return head;
}

bool JingleCryptoReadSessionParams(std::string_view params, JingleCryptoRead* read) {
  if (params.size() > kJingleCryptoMaxParams) return false;
  while (!params.empty()) {
    const std::string_view piece = JingleCryptoCut(&params, ' ');
    QelUint value = 0;
    if (piece == "UNENCRYPTED_SRTCP") {
      read->rtcpUnencrypted = true;
    } else if (piece == "UNENCRYPTED_SRTP") {
      read->rtpUnencrypted = true;
    } else if (piece == "UNAUTHENTICATED_SRTP") {
      read->rtpUnauthenticated = true;
    } else if (piece.starts_with("KDR=")) {
      if (!JingleCryptoDecimal(piece.substr(4), &value) || value != 0) return false;
    } else if (piece.starts_with("WSH=")) {
      if (JingleCryptoDecimal(piece.substr(4), &value) && value >= kJingleCryptoMinWindowSizeHint)
        read->windowSizeHint = value;
    }
  }
  return true;
}

// "2^n" or a decimal count; larger than the field holds: capped.
bool JingleCryptoReadLifetime(std::string_view piece, QelUint* lifetime) {
  QelUint value = 0;
  if (piece.starts_with("2^")) {
    if (!JingleCryptoDecimal(piece.substr(2), &value)) return false;
    *lifetime = 1u << (value < kJingleCryptoMaxLifetimeExponent ? value : kJingleCryptoMaxLifetimeExponent);
    return true;
  }
  if (!JingleCryptoDecimal(piece, &value)) return false;
  *lifetime = value;
  return true;
}

bool JingleCryptoReadKeyParams(std::string_view params, JingleCryptoRead* read) {
  if (params.size() > kJingleCryptoMaxParams) return false;
  JingleCryptoCut(&params, ':');  // the key method; "inline" is the only one in use
  const std::string_view material = JingleCryptoCut(&params, '|');
  const std::size_t wanted = read->suite->keyBits / 8 + read->suite->saltBits / 8;
  if (material.empty() || !QelBase64DecodeAppend(material.data(), material.size(), &read->material) ||
      QelStringLength(&read->material) != wanted)
    return false;
  std::string_view piece = JingleCryptoCut(&params, '|');
  // The lifetime may be left out; an MKI always has its ":length".
  if (!piece.empty() && piece.find(':') == std::string_view::npos) {
    if (!JingleCryptoReadLifetime(piece, &read->lifetime)) return false;
    piece = JingleCryptoCut(&params, '|');
  }
  if (piece.empty()) return params.empty();
  read->mki = JingleCryptoCut(&piece, ':');
  QelUint ignored = 0;
  if (!params.empty() || !JingleCryptoDecimal(read->mki, &ignored) || !JingleCryptoDecimal(piece, &read->mkiLength) ||
      read->mkiLength == 0 || read->mkiLength > kJingleCryptoMaxMkiLength)
    return false;
  read->mkiPresent = true;
  return true;
}

bool JingleCryptoRead_(const QelJingleRtpCryptoElementType* crypto, JingleCryptoRead* read) {
  const QelJingleRtpCryptoElementTypeAttrs* attrs = QelJingleRtpCryptoElementTypeGetAttrs(crypto);
  if (attrs == nullptr) return false;
  const QelString* suite = QelJingleRtpCryptoElementTypeAttrsGetCryptoSuite(attrs);
  read->suite = suite != nullptr ? QelJingleCryptoSuiteFind(QelStringCStr(suite)) : nullptr;
  if (read->suite == nullptr) {
    QEL_JINGLE_LOG(QEL_LOGLEVEL_Error, "Unsupported crypto suite: %s", suite != nullptr ? QelStringCStr(suite) : "");
    return false;
  }
  return JingleCryptoDecimal(JingleCryptoView(QelJingleRtpCryptoElementTypeAttrsGetTag(attrs)), &read->tag) &&
         JingleCryptoReadSessionParams(JingleCryptoView(QelJingleRtpCryptoElementTypeAttrsGetSessionParams(attrs)),
                                       read) &&
         JingleCryptoReadKeyParams(JingleCryptoView(QelJingleRtpCryptoElementTypeAttrsGetKeyParams(attrs)), read);
}

QelMasterKey* JingleCryptoMakeKey(QelMasterKey* masterKey, const JingleCryptoRead& read, QelAllocator* allocator) {
  const auto* bytes = reinterpret_cast<const QelUint8*>(QelStringCStr(&read.material));
  const QelInt keyLength = static_cast<QelInt>(read.suite->keyBits / 8);
  const QelInt saltLength = static_cast<QelInt>(read.suite->saltBits / 8);
  if (QelMasterKeyConstruct(masterKey, bytes + keyLength, saltLength, bytes, keyLength, allocator) == nullptr)
    return nullptr;
  masterKey->windowSizeHint = static_cast<QelInt>(read.windowSizeHint);
  // Kept as the bits of the unsigned count: 2^31 reads back as such.
  masterKey->lifetime = static_cast<QelInt>(read.lifetime);
  if (read.mkiPresent) {
    const std::string mki(read.mki);
    if (!QelMasterKeySetMki(masterKey, mki.c_str(), static_cast<QelInt>(read.mkiLength))) {
      QelMasterKeyDestruct(masterKey);
      return nullptr;
    }
  }
  return masterKey;
}

bool JingleCryptoApply(const JingleCryptoRead& read, QelMediaComponent* rtp, QelMediaComponent* rtcp) {
  const QelJingleCryptoSuite* suite = read.suite;
  bool set = true;
  if (rtp != nullptr && !read.rtpUnencrypted)
    set = set && QelMediaComponentSetEncryption(rtp, suite->cipherName, suite->cipherMode, suite->keyBits);
  if (rtcp != nullptr && !read.rtcpUnencrypted)
    set = set && QelMediaComponentSetEncryption(rtcp, suite->cipherName, suite->cipherMode, suite->keyBits);
  if (rtp != nullptr && !read.rtpUnauthenticated)
    set = set && QelMediaComponentSetAuthentication(rtp, suite->authenticationName, suite->authenticationMode,
                                                    kJingleCryptoAuthenticationKeyBits, suite->tagBits);
  if (rtcp != nullptr)
    set = set && QelMediaComponentSetAuthentication(rtcp, suite->authenticationName, suite->authenticationMode,
                                                    kJingleCryptoAuthenticationKeyBits, suite->tagBits);
  return set;
}

unsigned JingleCryptoHighestBit(QelUint value) {
  unsigned bit = 0;
  while (value > 1) {
    value >>= 1;
    ++bit;
  }
  return bit;
}

}  // namespace

const QelJingleCryptoSuite* QelJingleCryptoSuiteFind(const char* name) {
  for (const QelJingleCryptoSuite& suite : kJingleCryptoSuites) {
    if (std::strcmp(suite.name, name) == 0) return &suite;
  }
  return nullptr;
}

const char* QelJingleCryptoSuiteGetName(const QelMediaComponent* component) {
  if (component == nullptr || component->encryption == nullptr || component->authentication == nullptr ||
      !component->encryption->modePresent || !component->authentication->modePresent)
    return nullptr;
  const QelMediaEncryption* cipher = component->encryption;
  const QelMediaAuthentication* authentication = component->authentication;
  for (const QelJingleCryptoSuite& suite : kJingleCryptoSuites) {
    if (std::strcmp(suite.cipherName, QelStringCStr(&cipher->method)) == 0 &&
        std::strcmp(suite.cipherMode, QelStringCStr(&cipher->mode)) == 0 && suite.keyBits == cipher->keyLength &&
        std::strcmp(suite.authenticationName, QelStringCStr(&authentication->method)) == 0 &&
        std::strcmp(suite.authenticationMode, QelStringCStr(&authentication->mode)) == 0 &&
        suite.tagBits == authentication->tagLength)
      return suite.name;
  }
  return nullptr;
}

namespace {

QelJingleRtpCryptoElementType* JingleCryptoConstructTagged(QelJingleRtpCryptoElementType* crypto,
                                                           const QelMasterKey* masterKey,
                                                           const QelMediaComponent* rtpComponent, QelUint tag,
                                                           QelAllocator* allocator) {
  const char* name = QelJingleCryptoSuiteGetName(rtpComponent);
  const QelJingleCryptoSuite* suite = name != nullptr ? QelJingleCryptoSuiteFind(name) : nullptr;
  if (suite == nullptr) {
    const QelMediaEncryption* cipher = rtpComponent != nullptr ? rtpComponent->encryption : nullptr;
    const QelMediaAuthentication* authentication = rtpComponent != nullptr ? rtpComponent->authentication : nullptr;
    QEL_JINGLE_LOG(QEL_LOGLEVEL_Error, "Unsupported crypto suite: %s/%s/%u, %s/%s/%u",
                   cipher != nullptr ? QelStringCStr(&cipher->method) : "",
                   cipher != nullptr && cipher->modePresent ? QelStringCStr(&cipher->mode) : "",
                   cipher != nullptr ? cipher->keyLength : 0u,
                   authentication != nullptr ? QelStringCStr(&authentication->method) : "",
                   authentication != nullptr && authentication->modePresent ? QelStringCStr(&authentication->mode) : "",
                   authentication != nullptr ? authentication->tagLength : 0u);
    return nullptr;
  }
  // The peer refuses material of any other length, so none is sent.
  if (masterKey->keyLength != static_cast<QelInt>(suite->keyBits / 8) ||
      masterKey->saltLength != static_cast<QelInt>(suite->saltBits / 8) ||
      QelStringLength(&masterKey->key) != static_cast<QelSizeT>(masterKey->keyLength) ||
      QelStringLength(&masterKey->salt) != static_cast<QelSizeT>(masterKey->saltLength)) {
    QEL_JINGLE_LOG(QEL_LOGLEVEL_Error, "Master key of %d+%d bytes does not fit crypto suite %s", masterKey->keyLength,
                   masterKey->saltLength, suite->name);
    return nullptr;
  }
  QelString material;
  QelString keyParams;
  QelString sessionParams;
  QelString tagText;
  QelStringConstructDefault(&material, allocator);
  QelStringConstructDefault(&keyParams, allocator);
  QelStringConstructDefault(&sessionParams, allocator);
  QelStringConstructDefault(&tagText, allocator);
  QelStringAppend(&material, &masterKey->key);
  QelStringAppend(&material, &masterKey->salt);
  bool built =
      QelStringLength(&material) == static_cast<QelSizeT>(masterKey->keyLength + masterKey->saltLength) &&
      QelStringAppendCStr(&keyParams, "inline:") != nullptr &&
      QelBase64EncodeAppend(QelStringCStr(&material), QelStringLength(&material), &keyParams, false) &&
      QelStringAppendPrintf(&keyParams, "|2^%u", JingleCryptoHighestBit(static_cast<QelUint>(masterKey->lifetime))) !=
          nullptr &&
      (!masterKey->mkiPresent ||
       QelStringAppendPrintf(&keyParams, "|%s:%d", QelStringCStr(&masterKey->mki), masterKey->mkiLength) != nullptr) &&
      QelStringAppendPrintf(&sessionParams, "KDR=%u WSH=%u", static_cast<QelUint>(masterKey->keyDerivationRate),
                            static_cast<QelUint>(masterKey->windowSizeHint)) != nullptr &&
      QelStringAppendPrintf(&tagText, "%u", tag) != nullptr;
  built = built && QelJingleRtpCryptoElementTypeConstructCStr(crypto, 0, suite->name, QelStringCStr(&keyParams),
                                                              QelStringCStr(&tagText), allocator) != nullptr;
  if (built && QelJingleRtpCryptoElementTypeSetSessionParams(crypto, &sessionParams) == nullptr) {
    QelJingleRtpCryptoElementTypeDestruct(crypto);
    built = false;
  }
  QelStringDestruct(&material);
  QelStringDestruct(&keyParams);
  QelStringDestruct(&sessionParams);
  QelStringDestruct(&tagText);
  return built ? crypto : nullptr;
}

}  // namespace

QelJingleRtpCryptoElementType* QelJingleRtpCryptoElementTypeConstructFromGeneric(QelJingleRtpCryptoElementType* crypto,
                                                                                 const QelMasterKey* masterKey,
                                                                                 const QelMediaComponent* rtpComponent,
                                                                                 const QelMediaComponent*,
                                                                                 QelAllocator* allocator) {
  return JingleCryptoConstructTagged(crypto, masterKey, rtpComponent, 1, allocator);
}

QelJingleRtpEncryptionElementType* QelJingleRtpEncryptionElementTypeConstructFromGeneric(
    QelJingleRtpEncryptionElementType* encryption, const QelVector_QelMasterKey* masterKeys,
    const QelMediaComponent* rtpComponent, const QelMediaComponent*, QelAllocator* allocator) {
  if (QelJingleRtpEncryptionElementTypeConstruct(encryption, allocator) == nullptr) return nullptr;
  if (masterKeys == nullptr) return encryption;
  QelVector_QelJingleRtpCryptoElementType list;
  QelVector_QelJingleRtpCryptoElementTypeConstructDefault(&list, allocator);
  bool built = true;
  QelUint tag = 1;
  for (const QelMasterKey* key = masterKeys->begin; built && key != masterKeys->end; ++key) {
    QelJingleRtpCryptoElementType crypto;
    if (JingleCryptoConstructTagged(&crypto, key, rtpComponent, tag, allocator) == nullptr) continue;
    built = QelVector_QelJingleRtpCryptoElementTypePushBack(&list, &crypto);
    QelJingleRtpCryptoElementTypeDestruct(&crypto);
    ++tag;
  }
  built = built && QelJingleRtpEncryptionElementTypeSetCrypto(encryption, &list) != nullptr;
  QelVector_QelJingleRtpCryptoElementTypeDestruct(&list);
  if (built) return encryption;
  QelJingleRtpEncryptionElementTypeDestruct(encryption);
  return nullptr;
}

QelMasterKey* QelMasterKeyConstructFromJingle(QelMasterKey* masterKey, const QelJingleRtpCryptoElementType* crypto,
                                              QelMediaComponent* rtpComponent, QelMediaComponent* rtcpComponent,
                                              QelAllocator* allocator) {
  JingleCryptoRead read;
  QelStringConstructDefault(&read.material, allocator);
  QelMasterKey* result = nullptr;
  if (JingleCryptoRead_(crypto, &read) && JingleCryptoMakeKey(masterKey, read, allocator) != nullptr) {
    result = masterKey;
    if (!JingleCryptoApply(read, rtpComponent, rtcpComponent)) {
      QelMasterKeyDestruct(masterKey);
      result = nullptr;
    }
  }
  QelStringDestruct(&read.material);
  return result;
}

QelVector_QelMasterKey* QelVector_QelMasterKeyConstructFromJingle(QelVector_QelMasterKey* masterKeys,
                                                                  QelMediaComponent* rtpComponent,
                                                                  QelMediaComponent* rtcpComponent,
                                                                  const QelJingleRtpEncryptionElementType* encryption,
                                                                  QelAllocator* allocator) {
  if (QelVector_QelMasterKeyConstructDefault(masterKeys, allocator) == nullptr) return nullptr;
  const QelJingleRtpEncryptionElementTypeSequence* sequence = QelJingleRtpEncryptionElementTypeGetSequence(encryption);
  const QelVector_QelJingleRtpCryptoElementType* list =
      sequence != nullptr ? QelJingleRtpEncryptionElementTypeSequenceGetCrypto(sequence) : nullptr;
  if (list == nullptr) return masterKeys;
  const QelJingleRtpCryptoElementType* chosen = nullptr;
  QelUint chosenTag = 0;
  for (const QelJingleRtpCryptoElementType* crypto = list->begin; crypto != list->end; ++crypto) {
    JingleCryptoRead read;
    QelStringConstructDefault(&read.material, allocator);
    if (JingleCryptoRead_(crypto, &read) && (chosen == nullptr || read.tag < chosenTag)) {
      chosen = crypto;
      chosenTag = read.tag;
    }
    QelStringDestruct(&read.material);
  }
  if (chosen == nullptr) return masterKeys;
  QelMasterKey key;
  if (QelMasterKeyConstructFromJingle(&key, chosen, rtpComponent, rtcpComponent, allocator) == nullptr)
    return masterKeys;
  const bool appended = QelVector_QelMasterKeyPushBack(masterKeys, &key);
  QelMasterKeyDestruct(&key);
  if (appended) return masterKeys;
  QelVector_QelMasterKeyDestruct(masterKeys);
  return nullptr;
}

// SRTP parameters of a component and the master keys of a media line. Keys
// travel as Base64 texts of their raw bytes.
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruAccessors.h"
#include "Session/QelVeruTransportTranslation.h"
#include "Utils/QelBase64.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TextOf;

namespace {

// Decodes the whole text into `bytes`; false for invalid Base64 or without memory.
bool DecodeBase64(const QelString* text, QelString* bytes) {
  return text != nullptr && QelBase64DecodeAppend(QelStringCStr(text), QelStringLength(text), bytes);
}

// Owns a string for the length of a scope.
struct ScopedString {
  explicit ScopedString(QelAllocator* allocator) { QelStringConstructDefault(&text, allocator); }
  ~ScopedString() { QelStringDestruct(&text); }
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  QelString text;
};

}  // namespace

QelMediaAuthentication* QelMediaAuthenticationConstructFromVeru(QelMediaAuthentication* record,
                                                                const QelVeruAuthentication* veru,
                                                                QelAllocator* allocator) {
  const QelVeruAuthenticationContent* content = QelVeruAuthenticationGetContent(veru);
  const char* method = TextOf(MemberOf(content, QelVeruAuthenticationContentGetMethod));
  if (method == nullptr || QelMediaAuthenticationConstruct(record, method, allocator) == nullptr) return nullptr;
  if (const char* mode = TextOf(QelVeruAuthenticationContentGetMode(content))) {
    if (!QelMediaAuthenticationSetMode(record, mode)) {
      QelMediaAuthenticationDestruct(record);
      return nullptr;
    }
  }
  if (const QelUint* bits = QelVeruAuthenticationContentGetKeyLength(content))
    QelMediaAuthenticationSetKeyLength(record, *bits);
  if (const QelUint* bits = QelVeruAuthenticationContentGetTagLength(content))
    QelMediaAuthenticationSetTagLength(record, *bits);
  return record;
}

QelVeruAuthentication* QelVeruAuthenticationConstructFromGeneric(QelVeruAuthentication* veru,
                                                                 const QelMediaAuthentication* record,
                                                                 QelAllocator* allocator) {
  if (QelVeruAuthenticationConstructCStr(veru, QelStringCStr(&record->method), allocator) == nullptr) return nullptr;
  const bool stored = (!record->modePresent || QelVeruAuthenticationSetMode(veru, &record->mode) != nullptr) &&
                      (record->keyLength == 0 || QelVeruAuthenticationSetKeyLength(veru, record->keyLength)) &&
                      (record->tagLength == 0 || QelVeruAuthenticationSetTagLength(veru, record->tagLength));
  if (stored) return veru;
  QelVeruAuthenticationDestruct(veru);
  return nullptr;
}

QelMediaEncryption* QelMediaEncryptionConstructFromVeru(QelMediaEncryption* record, const QelVeruEncryption* veru,
                                                        QelAllocator* allocator) {
  const QelVeruEncryptionContent* content = QelVeruEncryptionGetContent(veru);
  const char* method = TextOf(MemberOf(content, QelVeruEncryptionContentGetMethod));
  if (method == nullptr || QelMediaEncryptionConstruct(record, method, allocator) == nullptr) return nullptr;
  if (const char* mode = TextOf(QelVeruEncryptionContentGetMode(content))) {
    if (!QelMediaEncryptionSetMode(record, mode)) {
      QelMediaEncryptionDestruct(record);
      return nullptr;
    }
  }
  if (const QelUint* bits = QelVeruEncryptionContentGetKeyLength(content))
    QelMediaEncryptionSetKeyLength(record, *bits);
  return record;
}

QelVeruEncryption* QelVeruEncryptionConstructFromGeneric(QelVeruEncryption* veru, const QelMediaEncryption* record,
                                                         QelAllocator* allocator) {
  if (QelVeruEncryptionConstructCStr(veru, QelStringCStr(&record->method), allocator) == nullptr) return nullptr;
  const bool stored = (!record->modePresent || QelVeruEncryptionSetMode(veru, &record->mode) != nullptr) &&
                      (record->keyLength == 0 || QelVeruEncryptionSetKeyLength(veru, record->keyLength));
  if (stored) return veru;
  QelVeruEncryptionDestruct(veru);
  return nullptr;
}

QelMasterKey* QelMasterKeyConstructFromVeru(QelMasterKey* key, const QelVeruMasterKey* veru, QelAllocator* allocator) {
  const QelVeruMasterKeyContent* content = QelVeruMasterKeyGetContent(veru);
  ScopedString salt(allocator);
  ScopedString bytes(allocator);
  if (!DecodeBase64(MemberOf(content, QelVeruMasterKeyContentGetSalt), &salt.text) ||
      !DecodeBase64(MemberOf(content, QelVeruMasterKeyContentGetKey), &bytes.text))
    return nullptr;
  if (QelMasterKeyConstruct(key, reinterpret_cast<const QelUint8*>(QelStringCStr(&salt.text)),
                            static_cast<QelInt>(QelStringLength(&salt.text)),
                            reinterpret_cast<const QelUint8*>(QelStringCStr(&bytes.text)),
                            static_cast<QelInt>(QelStringLength(&bytes.text)), allocator) == nullptr)
    return nullptr;
  const QelVeruMasterKeyMki* mki = QelVeruMasterKeyGetMki(veru);
  if (mki != nullptr &&
      !QelMasterKeySetMki(key, QelVeruMkiGetValue(mki), static_cast<QelInt>(*QelVeruMkiGetLength(mki)))) {
    QelMasterKeyDestruct(key);
    return nullptr;
  }
  const QelUint* rate = QelVeruMasterKeyGetKeyDerivationRate(veru);
  const QelUint* window = QelVeruMasterKeyGetReplayWindowSize(veru);
  const QelUint* lifetime = QelVeruMasterKeyGetLifeTime(veru);
  key->keyDerivationRate = rate != nullptr ? static_cast<QelInt>(*rate) : 0;
  key->windowSizeHint = window != nullptr ? static_cast<QelInt>(*window) : 0;
  key->lifetime = lifetime != nullptr ? static_cast<QelInt>(*lifetime) : 0;
  return key;
}

QelVeruMasterKey* QelVeruMasterKeyConstructFromGeneric(QelVeruMasterKey* veru, const QelMasterKey* key,
                                                       QelAllocator* allocator) {
  ScopedString salt(allocator);
  ScopedString bytes(allocator);
  if (!QelBase64EncodeAppend(QelStringCStr(&key->salt), static_cast<QelSizeT>(key->saltLength), &salt.text, false) ||
      !QelBase64EncodeAppend(QelStringCStr(&key->key), static_cast<QelSizeT>(key->keyLength), &bytes.text, false))
    return nullptr;
  if (QelVeruMasterKeyConstructCStr(veru, QelStringCStr(&salt.text), QelStringCStr(&bytes.text), allocator) == nullptr)
    return nullptr;
  bool stored = true;
  if (key->mkiPresent) {
    QelVeruMasterKeyMki mki;
    stored = QelVeruMasterKeyMkiConstructCStr(&mki, QelStringCStr(&key->mki), static_cast<QelUint>(key->mkiLength),
                                              allocator) != nullptr;
    if (stored) {
      stored = QelVeruMasterKeySetMki(veru, &mki) != nullptr;
      QelVeruMasterKeyMkiSequenceDestruct(&mki);
    }
  }
  stored = stored &&
           (key->keyDerivationRate == 0 ||
            QelVeruMasterKeySetKeyDerivationRate(veru, static_cast<QelUint>(key->keyDerivationRate))) &&
           (key->windowSizeHint == 0 ||
            QelVeruMasterKeySetReplayWindowSize(veru, static_cast<QelUint>(key->windowSizeHint))) &&
           (key->lifetime == 0 || QelVeruMasterKeySetLifeTime(veru, static_cast<QelUint>(key->lifetime)));
  if (stored) return veru;
  QelVeruMasterKeyDestruct(veru);
  return nullptr;
}

QelBool QelMediaSrtpConstructFromVeru(QelVector_QelMasterKey* keys, const QelVeruSrtp* veru, QelAllocator* allocator) {
  const QelVector_QelVeruMasterKey* list = MemberOf(QelVeruSrtpGetContent(veru), QelVeruSrtpContentGetKeys);
  if (list == nullptr) return true;
  bool appended = true;
  for (const QelVeruMasterKey* entry = list->begin; entry != list->end; ++entry) {
    QelMasterKey key;
    if (QelMasterKeyConstructFromVeru(&key, entry, allocator) == nullptr) continue;
    if (!QelVector_QelMasterKeyPushBack(keys, &key)) appended = false;
    QelMasterKeyDestruct(&key);
  }
  return appended;
}

QelVeruSrtp* QelVeruSrtpConstructFromGeneric(QelVeruSrtp* veru, const QelMediaSrtp* srtp, QelAllocator* allocator) {
  QelVector_QelVeruMasterKey keys;
  QelVector_QelVeruMasterKeyConstructDefault(&keys, allocator);
  bool built = true;
  for (const QelMasterKey* key = srtp->keys.begin; built && key != srtp->keys.end; ++key) {
    QelVeruMasterKey entry;
    if (QelVeruMasterKeyConstructFromGeneric(&entry, key, allocator) == nullptr) continue;
    built = QelVector_QelVeruMasterKeyPushBack(&keys, &entry);
    QelVeruMasterKeyDestruct(&entry);
  }
  built = built && QelVeruSrtpConstruct(veru, allocator) != nullptr;
  if (built && QelVeruSrtpSetKeys(veru, &keys) == nullptr) {
    QelVeruSrtpDestruct(veru);
    built = false;
  }
  QelVector_QelVeruMasterKeyDestruct(&keys);
  return built ? veru : nullptr;
}

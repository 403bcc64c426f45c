#include "Media/QelMasterKey.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelMasterKey> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMasterKey* destination, const QelMasterKey* source) {
    return QelMasterKeyConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMasterKey* destination, const QelMasterKey* source) {
    return QelMasterKeyAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMasterKey* key) { QelMasterKeyDestruct(key); }
};

QEL_VECTOR_DEFINE(QelMasterKey)

namespace {

void CopyNumbers(QelMasterKey* key, const QelMasterKey* source) {
  key->saltLength = source->saltLength;
  key->keyLength = source->keyLength;
  key->keyDerivationRate = source->keyDerivationRate;
  key->mkiPresent = source->mkiPresent;
  key->mkiLength = source->mkiLength;
  key->windowSizeHint = source->windowSizeHint;
  key->lifetime = source->lifetime;
}

void ClearNumbers(QelMasterKey* key) {
  key->saltLength = key->keyLength = key->keyDerivationRate = 0;
  key->mkiPresent = 0;
  key->mkiLength = key->windowSizeHint = key->lifetime = 0;
}

}  // namespace

QelMasterKey* QelMasterKeyConstruct(QelMasterKey* key, const QelUint8* salt, QelInt saltLength,
                                    const QelUint8* keyBytes, QelInt keyLength, QelAllocator* allocator) {
  if (saltLength < 0 || keyLength < 0) return nullptr;
  if (QelStringConstructCStrLen(&key->salt, reinterpret_cast<const char*>(salt), saltLength, allocator) == nullptr) {
    return nullptr;
  }
  if (QelStringConstructCStrLen(&key->key, reinterpret_cast<const char*>(keyBytes), keyLength, allocator) == nullptr) {
    QelStringDestruct(&key->salt);
    return nullptr;
  }
  QelStringConstructDefault(&key->mki, allocator);
  ClearNumbers(key);
  key->saltLength = saltLength;
  key->keyLength = keyLength;
  key->allocator = allocator;
  return key;
}

QelMasterKey* QelMasterKeyConstructCopy(QelMasterKey* key, const QelMasterKey* source) {
  if (QelStringConstructCopy(&key->salt, &source->salt) == nullptr) return nullptr;
  if (QelStringConstructCopy(&key->key, &source->key) == nullptr) {
    QelStringDestruct(&key->salt);
    return nullptr;
  }
  if (QelStringConstructCopy(&key->mki, &source->mki) == nullptr) {
    QelStringDestruct(&key->key);
    QelStringDestruct(&key->salt);
    return nullptr;
  }
  CopyNumbers(key, source);
  key->allocator = source->allocator;
  return key;
}

QelMasterKey* QelMasterKeyAssign(QelMasterKey* key, const QelMasterKey* source) {
  if (key == source) return key;
  if (QelStringAssign(&key->salt, &source->salt) == nullptr || QelStringAssign(&key->key, &source->key) == nullptr ||
      QelStringAssign(&key->mki, &source->mki) == nullptr) {
    return nullptr;
  }
  CopyNumbers(key, source);
  return key;
}

void QelMasterKeyDestruct(QelMasterKey* key) {
  QelStringDestruct(&key->salt);
  QelStringDestruct(&key->key);
  QelStringDestruct(&key->mki);
  ClearNumbers(key);
}

QelMediaSrtp* QelMediaSrtpConstruct(QelMediaSrtp* srtp, QelAllocator* allocator) {
  QelVector_QelMasterKeyConstructDefault(&srtp->keys, allocator);
  srtp->allocator = allocator;
  return srtp;
}

QelMediaSrtp* QelMediaSrtpConstructCopy(QelMediaSrtp* srtp, const QelMediaSrtp* source) {
  if (QelVector_QelMasterKeyConstructCopy(&srtp->keys, &source->keys) == nullptr) return nullptr;
  srtp->allocator = source->allocator;
  return srtp;
}

QelMediaSrtp* QelMediaSrtpAssign(QelMediaSrtp* srtp, const QelMediaSrtp* source) {
  return QelVector_QelMasterKeyAssign(&srtp->keys, &source->keys) == nullptr ? nullptr : srtp;
}

void QelMediaSrtpDestruct(QelMediaSrtp* srtp) { QelVector_QelMasterKeyDestruct(&srtp->keys); }

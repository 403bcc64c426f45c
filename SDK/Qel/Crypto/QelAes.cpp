#include "Crypto/QelAes.h"

#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/Private/QelCryptoCpuPrivate.h"
#include "Crypto/Private/QelCryptoModulePrivate.h"
#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/QelCryptoSelfTests.h"

#include <cstdint>
#include <cstring>

using namespace qel::crypto;

namespace {

// Written only by crypto start-up and shut-down, read without a lock. All null
// while nothing is selected.
QelAesRoutines_ selected = {};

constexpr QelAesRoutines_ kPortable = {&QelAesPortableSetEncryptKey_, &QelAesPortableEncryptBlock_,
                                       &QelAesPortableSetDecryptKey_, &QelAesPortableDecryptBlock_,
                                       &QelAesPortableCounterModeXor_};
// Without SSSE3 the counter mode stays portable: it runs the portable block
// routine on the schedule the instructions made, which has the same layout.
constexpr QelAesRoutines_ kAesNi = {&QelAesNiSetEncryptKey_, &QelAesNiEncryptBlock_, &QelAesNiSetDecryptKey_,
                                    &QelAesNiDecryptBlock_, &QelAesPortableCounterModeXor_};
constexpr QelAesRoutines_ kAesNiCounter = {&QelAesNiSetEncryptKey_, &QelAesNiEncryptBlock_, &QelAesNiSetDecryptKey_,
                                           &QelAesNiDecryptBlock_, &QelAesNiCounterModeXor_};
constexpr QelAesRoutines_ kVaesCounter = {&QelAesNiSetEncryptKey_, &QelAesNiEncryptBlock_, &QelAesNiSetDecryptKey_,
                                          &QelAesNiDecryptBlock_, &QelAesVaesCounterModeXor_};

bool IsKeyed(const QelAes* record) {
  return record->roundKeyCount == 11 || record->roundKeyCount == 13 || record->roundKeyCount == 15;
}

QelUint8* AlignedStorage(QelAes* record) {
  const auto address = reinterpret_cast<std::uintptr_t>(record->keyStorage);
  const auto aligned = (address + QEL_AES_BLOCK_SIZE - 1) & ~std::uintptr_t{QEL_AES_BLOCK_SIZE - 1};
  return record->keyStorage + (aligned - address);
}

void Select(const QelAesRoutines_& routines) { selected = routines; }

}  // namespace

QelAes* QelAesSetEncryptKey(QelAes* record, const void* key, QelSizeT keyLength) {
  if (selected.setEncryptKey == nullptr) return nullptr;
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return nullptr;
  const int keyWords = static_cast<int>(keyLength / 4);
  record->roundKeys = AlignedStorage(record);
  selected.setEncryptKey(record->roundKeys, static_cast<const QelUint8*>(key), keyWords);
  record->roundKeyCount = keyWords + 7;
  return record;
}

QelAes* QelAesSetDecryptKey(QelAes* decryption, const QelAes* encryption) {
  if (selected.setDecryptKey == nullptr || !IsKeyed(encryption)) return nullptr;
  const int count = encryption->roundKeyCount;
  // A private copy lets the decryption record be the encryption record itself.
  alignas(16) QelUint8 encryptionKeys[QEL_AES_MAX_ROUND_KEYS * QEL_AES_BLOCK_SIZE];
  std::memcpy(encryptionKeys, encryption->roundKeys, static_cast<QelSizeT>(count) * QEL_AES_BLOCK_SIZE);
  decryption->roundKeys = AlignedStorage(decryption);
  selected.setDecryptKey(decryption->roundKeys, encryptionKeys, count);
  decryption->roundKeyCount = count;
  Wipe(encryptionKeys, sizeof encryptionKeys);
  return decryption;
}

QelBool QelAesEncryptBlock(const QelAes* record, const QelUint8* in, QelUint8* out) {
  if (selected.encryptBlock == nullptr || !IsKeyed(record)) return false;
  selected.encryptBlock(record->roundKeys, record->roundKeyCount, in, out);
  return true;
}

QelBool QelAesDecryptBlock(const QelAes* record, const QelUint8* in, QelUint8* out) {
  if (selected.decryptBlock == nullptr || !IsKeyed(record)) return false;
  selected.decryptBlock(record->roundKeys, record->roundKeyCount, in, out);
  return true;
}

QelBool QelAesCounterModeXor(const QelAes* record, const QelUint8* counter, const void* in, void* out,
                             QelSizeT byteCount) {
  if (selected.counterModeXor == nullptr || !IsKeyed(record)) return false;
  if (byteCount == 0) return true;
  selected.counterModeXor(record->roundKeys, record->roundKeyCount, counter, static_cast<const QelUint8*>(in),
                          static_cast<QelUint8*>(out), byteCount);
  return true;
}

void QelAesDestruct(QelAes* record) { WipeRecord(record); }

QelAesForm_ QelAesBestForm_(void) {
  if (!QelCryptoHasAesNi()) return QelAesForm_::Portable;
  if (QelCryptoHasVaesAvx2_()) return QelAesForm_::VaesCounter;
  return QelCryptoHasSsse3() ? QelAesForm_::AesNiCounter : QelAesForm_::AesNi;
}

QelBool QelAesSelectForm_(QelAesForm_ form) {
  switch (form) {
    case QelAesForm_::Portable: Select(kPortable); return true;
    case QelAesForm_::AesNi:
      if (!QelCryptoHasAesNi()) return false;
      Select(kAesNi);
      return true;
    case QelAesForm_::AesNiCounter:
      if (!QelCryptoHasAesNi() || !QelCryptoHasSsse3()) return false;
      Select(kAesNiCounter);
      return true;
    case QelAesForm_::VaesCounter:
      if (!QelCryptoHasVaesAvx2_()) return false;
      Select(kVaesCounter);
      return true;
  }
  return false;
}

QelBool QelAesInitialize(void) {
  QelAesSelectForm_(QelAesBestForm_());
  if (QelAesSelfTest()) return true;
  QelAesUninitialize();
  return false;
}

void QelAesUninitialize(void) { Select(QelAesRoutines_{}); }

QelBool QelAesSelfTest(void) { return QelCryptoTestAesBlocks_() && QelCryptoTestAesCounterMode_(); }

QelBool QelAesIsAccelerated(void) {
  return selected.counterModeXor == &QelAesNiCounterModeXor_ || selected.counterModeXor == &QelAesVaesCounterModeXor_;
}

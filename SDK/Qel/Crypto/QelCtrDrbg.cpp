#include "Crypto/QelCtrDrbg.h"

#include "Crypto/Private/QelCryptoEntropyPrivate.h"
#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelCryptoEntropy.h"

#include <cstring>
#include <initializer_list>

using namespace qel::crypto;

namespace {

constexpr QelSizeT kEntropyLength = 125;
constexpr QelSizeT kMaxNonceLength = QEL_CRYPTO_NONCE_SIZE_;
constexpr QelSizeT kMaxPersonalizationLength = 100;
constexpr QelSizeT kMaxAdditionalLength = 100;
constexpr QelSizeT kMaxSeedMaterial = 256;
constexpr QelSizeT kMaxRequest = 500;
constexpr QelUint kReseedInterval = 100000;
constexpr QelSizeT kBlock = QEL_AES_BLOCK_SIZE;
constexpr QelSizeT kKeyLength = 16;
constexpr QelSizeT kSeedLength = kKeyLength + kBlock;
constexpr QelSizeT kPrimingLength = kBlock;
// Derivation function: the padded input (a 16-byte chaining prefix, the two
// length words, the input, 0x80 and zeros) and the output are bounded.
constexpr QelSizeT kMaxDerivationPadded = 272;
constexpr QelSizeT kMaxDerivationOutput = 64;

struct Bytes {
  const QelUint8* data;
  QelSizeT length;
};

Bytes BytesOf(const void* data, QelSizeT length) { return {static_cast<const QelUint8*>(data), length}; }

// Wipes a local buffer when it goes out of scope.
template <QelSizeT Size>
struct SecretBuffer {
  QelUint8 bytes[Size] = {};
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { Wipe(bytes, Size); }
};

// Wipes a key schedule when it goes out of scope.
struct ScopedAes {
  QelAes aes = {};
  ScopedAes() = default;
  ScopedAes(const ScopedAes&) = delete;
  ScopedAes& operator=(const ScopedAes&) = delete;
  ~ScopedAes() { QelAesDestruct(&aes); }
};

// Concatenates up to three pieces into `buffer` (kMaxSeedMaterial bytes);
// false when they do not fit.
bool Concatenate(QelUint8* buffer, QelSizeT* length, Bytes a, Bytes b, Bytes c = {nullptr, 0}) {
  if (a.length + b.length + c.length > kMaxSeedMaterial) return false;
  *length = 0;
  for (const Bytes& piece : {a, b, c}) {
    if (piece.length > 0) std::memcpy(buffer + *length, piece.data, piece.length);
    *length += piece.length;
  }
  return true;
}

// The block-cipher derivation function with AES-128.
bool Derive(Bytes input, QelUint8* output, QelSizeT outputLength) {
  const QelSizeT padded = (input.length + 40) / kBlock * kBlock;
  if (outputLength > kMaxDerivationOutput || padded > kMaxDerivationPadded) return false;

  SecretBuffer<kMaxDerivationPadded> material;
  StoreBigEndian32(material.bytes + kBlock, static_cast<QelUint>(input.length));
  StoreBigEndian32(material.bytes + kBlock + 4, static_cast<QelUint>(outputLength));
  if (input.length > 0) std::memcpy(material.bytes + kBlock + 8, input.data, input.length);
  material.bytes[kBlock + 8 + input.length] = 0x80;

  static constexpr QelUint8 kDerivationKey[kKeyLength] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ScopedAes derivationKey;
  if (QelAesSetEncryptKey(&derivationKey.aes, kDerivationKey, kKeyLength) == nullptr) return false;
  SecretBuffer<kSeedLength> temp;
  for (QelUint i = 0; i < kSeedLength / kBlock; ++i) {
    StoreBigEndian32(material.bytes, i);
    QelUint8* chaining = temp.bytes + kBlock * i;
    for (QelSizeT offset = 0; offset < padded; offset += kBlock) {
      for (QelSizeT j = 0; j < kBlock; ++j) chaining[j] ^= material.bytes[offset + j];
      if (!QelAesEncryptBlock(&derivationKey.aes, chaining, chaining)) return false;
    }
  }

  ScopedAes outputKey;
  if (QelAesSetEncryptKey(&outputKey.aes, temp.bytes, kKeyLength) == nullptr) return false;
  QelUint8* x = temp.bytes + kKeyLength;
  for (QelSizeT done = 0; done < outputLength; done += kBlock) {
    if (!QelAesEncryptBlock(&outputKey.aes, x, x)) return false;
    std::memcpy(output + done, x, outputLength - done < kBlock ? outputLength - done : kBlock);
  }
  return true;
}

bool Update(QelCtrDrbg* record, const QelUint8* provided) {
  IncrementBlock128(record->v);
  SecretBuffer<kSeedLength> temp;
  const bool streamed = QelAesCounterModeXor(&record->key, record->v, provided, temp.bytes, kSeedLength);
  QelAesDestruct(&record->key);
  if (!streamed || QelAesSetEncryptKey(&record->key, temp.bytes, kKeyLength) == nullptr) {
    QelAesDestruct(&record->key);
    return false;
  }
  std::memcpy(record->v, temp.bytes + kKeyLength, kBlock);
  return true;
}

bool InstantiateAlgorithm(QelCtrDrbg* record, Bytes entropy, Bytes nonce, Bytes personalization) {
  SecretBuffer<kMaxSeedMaterial> material;
  QelSizeT length = 0;
  SecretBuffer<kSeedLength> seed;
  if (!Concatenate(material.bytes, &length, entropy, nonce, personalization) ||
      !Derive({material.bytes, length}, seed.bytes, kSeedLength))
    return false;
  static constexpr QelUint8 kZeroKey[kKeyLength] = {};
  if (QelAesSetEncryptKey(&record->key, kZeroKey, kKeyLength) == nullptr) return false;
  std::memset(record->v, 0, kBlock);
  if (!Update(record, seed.bytes)) return false;
  record->reseedCounter = 1;
  return true;
}

bool ReseedAlgorithm(QelCtrDrbg* record, Bytes entropy, Bytes additional) {
  SecretBuffer<kMaxSeedMaterial> material;
  QelSizeT length = 0;
  SecretBuffer<kSeedLength> seed;
  if (!Concatenate(material.bytes, &length, entropy, additional) ||
      !Derive({material.bytes, length}, seed.bytes, kSeedLength) || !Update(record, seed.bytes))
    return false;
  record->reseedCounter = 1;
  return true;
}

enum class Generated { Done, Failed, ReseedRequired };

Generated GenerateAlgorithm(QelCtrDrbg* record, QelUint8* output, QelSizeT length, Bytes additional, bool priming) {
  if (record->reseedCounter > kReseedInterval) return Generated::ReseedRequired;
  if (priming && (length != kPrimingLength || record->reseedCounter != 1)) return Generated::Failed;
  SecretBuffer<kSeedLength> derived;
  if (additional.length > 0 && (!Derive(additional, derived.bytes, kSeedLength) || !Update(record, derived.bytes)))
    return Generated::Failed;

  QelUint8 block[kBlock];
  for (QelSizeT done = 0; done < length; done += kBlock) {
    IncrementBlock128(record->v);
    if (!QelAesEncryptBlock(&record->key, record->v, block)) return Generated::Failed;
    // The continuous test; the priming block only seeds it.
    if (!priming && std::memcmp(block, record->lastOutputBlock, kBlock) == 0) {
      Wipe(block, kBlock);
      return Generated::Failed;
    }
    std::memcpy(record->lastOutputBlock, block, kBlock);
    std::memcpy(output + done, block, length - done < kBlock ? length - done : kBlock);
  }
  Wipe(block, kBlock);
  if (!Update(record, derived.bytes)) {
    Wipe(output, length);
    return Generated::Failed;
  }
  ++record->reseedCounter;
  return Generated::Done;
}

// Entropy input for (re)seeding: the platform's in normal mode, the supplied
// bytes (used once) in deterministic mode. Returns the length, 0 for none.
QelSizeT TakeEntropy(QelCtrDrbg* record, QelUint8* buffer) {
  if (!record->deterministic) return QelCryptoGetEntropy(buffer, kEntropyLength);
  const QelSizeT length = record->suppliedEntropyLength;
  const QelUint8* supplied = record->suppliedEntropy;
  record->suppliedEntropy = nullptr;
  record->suppliedEntropyLength = 0;
  if (supplied == nullptr || length == 0 || length > kEntropyLength) return 0;
  std::memcpy(buffer, supplied, length);
  return length;
}

void Abandon(QelCtrDrbg* record) {
  QelAesDestruct(&record->key);
  WipeRecord(record);
}

bool Instantiate(QelCtrDrbg* record, Bytes personalization, Bytes nonce) {
  if (personalization.length > kMaxPersonalizationLength ||
      (personalization.data == nullptr && personalization.length > 0))
    return false;
  SecretBuffer<kEntropyLength> entropy;
  const QelSizeT entropyLength = TakeEntropy(record, entropy.bytes);
  if (entropyLength == 0) return false;

  QelUint8 counterNonce[kMaxNonceLength];
  if (nonce.data == nullptr) {
    if (record->deterministic || nonce.length != 0 || !QelCryptoTakeNonce_(counterNonce)) return false;
    nonce = {counterNonce, sizeof counterNonce};
  } else if (!record->deterministic || nonce.length > kMaxNonceLength) {
    return false;
  }
  if (!InstantiateAlgorithm(record, {entropy.bytes, entropyLength}, nonce, personalization)) return false;
  record->suppliedEntropy = nullptr;
  record->suppliedEntropyLength = 0;
  record->instantiated = true;
  return true;
}

bool Reseed(QelCtrDrbg* record, Bytes additional) {
  if (!record->instantiated || additional.length > kMaxAdditionalLength ||
      (additional.data == nullptr && additional.length > 0))
    return false;
  SecretBuffer<kEntropyLength> entropy;
  const QelSizeT entropyLength = TakeEntropy(record, entropy.bytes);
  if (entropyLength == 0 || !ReseedAlgorithm(record, {entropy.bytes, entropyLength}, additional)) {
    Abandon(record);
    return false;
  }
  return true;
}

QelCtrDrbg* ConstructCommon(QelCtrDrbg* record, bool deterministic, Bytes entropy, Bytes personalization, Bytes nonce) {
  WipeRecord(record);
  record->deterministic = deterministic;
  record->suppliedEntropy = entropy.data;
  record->suppliedEntropyLength = static_cast<QelUint>(entropy.length > kEntropyLength ? 0 : entropy.length);
  if (!Instantiate(record, personalization, nonce)) {
    Abandon(record);
    return nullptr;
  }
  return record;
}

}  // namespace

QelCtrDrbg* QelCtrDrbgConstruct(QelCtrDrbg* record, const void* personalization, QelSizeT personalizationLength) {
  if (ConstructCommon(record, false, {nullptr, 0}, BytesOf(personalization, personalizationLength), {nullptr, 0}) ==
      nullptr)
    return nullptr;
  QelUint8 priming[kPrimingLength];
  const Generated primed = GenerateAlgorithm(record, priming, sizeof priming, {nullptr, 0}, true);
  Wipe(priming, sizeof priming);
  if (primed != Generated::Done) {
    Abandon(record);
    return nullptr;
  }
  return record;
}

QelCtrDrbg* QelCtrDrbgConstructWithEntropy(QelCtrDrbg* record, const void* personalization,
                                           QelSizeT personalizationLength, const void* nonce, QelSizeT nonceLength,
                                           const void* entropy, QelSizeT entropyLength) {
  return ConstructCommon(record, true, BytesOf(entropy, entropyLength), BytesOf(personalization, personalizationLength),
                         BytesOf(nonce, nonceLength));
}

QelBool QelCtrDrbgGenerate(QelCtrDrbg* record, void* output, QelSizeT length) {
  return QelCtrDrbgGenerateWithInput(record, output, length, false, nullptr, 0);
}

QelBool QelCtrDrbgGenerateWithInput(QelCtrDrbg* record, void* output, QelSizeT length, QelBool predictionResistance,
                                    const void* additionalInput, QelSizeT additionalLength) {
  Bytes additional = BytesOf(additionalInput, additionalLength);
  if (!record->instantiated || length > kMaxRequest || additional.length > kMaxAdditionalLength ||
      (additional.data == nullptr && additional.length > 0))
    return false;
  if (predictionResistance) {
    if (!Reseed(record, additional)) return false;
    additional = {nullptr, 0};
  }
  auto* bytes = static_cast<QelUint8*>(output);
  Generated result = GenerateAlgorithm(record, bytes, length, additional, false);
  if (result == Generated::ReseedRequired) {
    if (!Reseed(record, additional)) return false;
    result = GenerateAlgorithm(record, bytes, length, {nullptr, 0}, false);
  }
  if (result != Generated::Done) {
    QelCtrDrbgDestruct(record);
    return false;
  }
  return true;
}

QelBool QelCtrDrbgReseed(QelCtrDrbg* record, QelBool /*predictionResistance*/, const void* additionalInput,
                         QelSizeT additionalLength) {
  return Reseed(record, BytesOf(additionalInput, additionalLength));
}

QelBool QelCtrDrbgSetEntropy(QelCtrDrbg* record, const void* entropy, QelSizeT length) {
  if (!record->deterministic || length > kEntropyLength) return false;
  record->suppliedEntropy = static_cast<const QelUint8*>(entropy);
  record->suppliedEntropyLength = static_cast<QelUint>(length);
  return true;
}

QelBool QelCtrDrbgIsUninstantiated(const QelCtrDrbg* record) { return !record->instantiated; }

void QelCtrDrbgDestruct(QelCtrDrbg* record) { Abandon(record); }

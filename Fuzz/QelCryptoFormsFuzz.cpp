// Every form of our AES counter mode, SHA-1 and HMAC-SHA1 that this processor
// runs, on fuzzed keys, counters, lengths and update boundaries, against
// OpenSSL. Input: a flag byte (key length), two bytes placing the update
// boundaries, the HMAC key length, a 32-byte AES key, a 16-byte counter
// block, then the message (whose first bytes are also the HMAC key).
#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoModule.h"
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelSha1.h"
#include "Crypto/QelSha1Compress.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr QelSizeT kHeaderSize = 4 + 32 + 16;

// The key stream by OpenSSL's single blocks: the counter advances as a whole
// 128-bit integer, or (the instruction forms) only in bytes 8 to 15.
Bytes ReferenceStream(const QelUint8* key, QelSizeT keyLength, const QelUint8* counter, QelSizeT byteCount,
                      bool lowHalfOnly) {
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Check(EVP_EncryptInit_ex(context, cipher, nullptr, key, nullptr) == 1);
  EVP_CIPHER_CTX_set_padding(context, 0);
  Bytes block(counter, counter + 16), stream((byteCount + 15) / 16 * 16);
  for (QelSizeT offset = 0; offset < stream.size(); offset += 16) {
    int length = 0;
    Check(EVP_EncryptUpdate(context, stream.data() + offset, &length, block.data(), 16) == 1);
    for (int i = 15; i >= (lowHalfOnly ? 8 : 0); --i)
      if (++block[static_cast<QelSizeT>(i)] != 0) break;
  }
  EVP_CIPHER_CTX_free(context);
  stream.resize(byteCount);
  return stream;
}

void CheckCounterMode(const QelUint8* key, QelSizeT keyLength, const QelUint8* counter, const Bytes& message) {
  const Bytes carried = ReferenceStream(key, keyLength, counter, message.size(), false);
  const Bytes lowHalf = ReferenceStream(key, keyLength, counter, message.size(), true);
  for (QelAesForm_ form :
       {QelAesForm_::Portable, QelAesForm_::AesNi, QelAesForm_::AesNiCounter, QelAesForm_::VaesCounter}) {
    if (!QelAesSelectForm_(form)) continue;
    const Bytes& stream = form == QelAesForm_::AesNiCounter || form == QelAesForm_::VaesCounter ? lowHalf : carried;
    QelAes aes;
    Check(QelAesSetEncryptKey(&aes, key, keyLength) != nullptr);
    Bytes work = message;
    Check(QelAesCounterModeXor(&aes, counter, work.data(), work.data(), work.size()));
    for (QelSizeT i = 0; i < work.size(); ++i) Check(work[i] == (message[i] ^ stream[i]));
    QelAesDestruct(&aes);
  }
  QelAesSelectForm_(QelAesBestForm_());
}

void CheckDigests(const Bytes& message, QelSizeT firstBoundary, QelSizeT secondBoundary, QelSizeT hmacKeyLength) {
  QelUint8 expectedDigest[QEL_SHA1_DIGEST_SIZE];
  Check(EVP_Digest(message.data(), message.size(), expectedDigest, nullptr, EVP_sha1(), nullptr) == 1);
  QelUint8 expectedMac[QEL_SHA1_DIGEST_SIZE];
  unsigned int macLength = 0;
  // OpenSSL refuses a null key even of length 0.
  static const QelUint8 kNoKey = 0;
  const QelUint8* hmacKey = message.empty() ? &kNoKey : message.data();
  Check(HMAC(EVP_sha1(), hmacKey, static_cast<int>(hmacKeyLength), message.data(), message.size(), expectedMac,
             &macLength) != nullptr);
  const QelSizeT pieces[3] = {firstBoundary, secondBoundary - firstBoundary, message.size() - secondBoundary};
  for (QelSha1Form_ form : {QelSha1Form_::Portable, QelSha1Form_::Ssse3, QelSha1Form_::ShaExtensions}) {
    if (!QelSha1SelectForm_(form)) continue;
    QelSha1 sha1;
    QelSha1Construct(&sha1);
    QelHmacSha1 hmac;
    Check(QelHmacSha1Construct(&hmac, message.data(), hmacKeyLength) != nullptr);
    const QelUint8* next = message.data();
    for (QelSizeT piece : pieces) {
      Check(QelSha1Update(&sha1, next, piece) && QelHmacSha1Update(&hmac, next, piece));
      next += piece;
    }
    QelUint8 digest[QEL_SHA1_DIGEST_SIZE], mac[QEL_SHA1_DIGEST_SIZE];
    Check(QelSha1Final(&sha1, digest) && QelHmacSha1Final(&hmac, mac, sizeof mac));
    Check(std::memcmp(digest, expectedDigest, sizeof digest) == 0 && std::memcmp(mac, expectedMac, sizeof mac) == 0);
    QelHmacSha1Destruct(&hmac);
  }
  QelSha1SelectForm_(QelSha1BestForm_());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelCryptoInitialize();
  Check(started);
  if (size < kHeaderSize) return 0;
  const QelSizeT keyLength = QelSizeT{16} + 8 * (data[0] % 3);
  const Bytes message(data + kHeaderSize, data + size);
  const QelSizeT firstBoundary = data[1] * message.size() / 256;
  const QelSizeT secondBoundary = firstBoundary + data[2] * (message.size() - firstBoundary) / 256;
  const QelSizeT hmacKeyLength = data[3] < message.size() ? data[3] : message.size();
  CheckCounterMode(data + 4, keyLength, data + 36, message);
  CheckDigests(message, firstBoundary, secondBoundary, hmacKeyLength);
  return 0;
}

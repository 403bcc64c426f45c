// AES integer counter mode for libsrtp on the system's AES: the cipher's
// counter block is the salt-derived offset XOR the IV libsrtp sets before
// every packet, and each IV serves exactly one encryption.
#include "Rtp/QelSrtpAesIcm.h"

#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoBytes.h"
#include "Os/QelMallocAllocator.h"

#include <cstring>
#include <new>

namespace {

constexpr int kSaltLength = 14;

// One block from the default allocator: libsrtp's record, then ours.
struct AesIcmCipher {
  srtp_cipher_t cipher;
  QelAes aes;
  QelUint8 offset[QEL_AES_BLOCK_SIZE];   // salt followed by two zero bytes
  QelUint8 counter[QEL_AES_BLOCK_SIZE];  // offset XOR the current IV
  QelBool ready;                         // an IV is set and unused
};

const srtp_cipher_type_t* TypeForKeyLength(int keyLength) {
  switch (keyLength) {
    case SRTP_AES_ICM_128_KEY_LEN_WSALT: return &SrtpAesIcmCipherType;
    case SRTP_AES_ICM_192_KEY_LEN_WSALT: return &SrtpAesIcm192CipherType;
    case SRTP_AES_ICM_256_KEY_LEN_WSALT: return &SrtpAesIcm256CipherType;
    default: return nullptr;
  }
}

srtp_err_status_t Alloc(srtp_cipher_t** cipher, int keyLength, int /*tagLength*/) {
  const srtp_cipher_type_t* type = TypeForKeyLength(keyLength);
  if (type == nullptr) return srtp_err_status_bad_param;
  void* block = QelAllocatorAllocate(QelAllocatorGetDefault(), sizeof(AesIcmCipher));
  if (block == nullptr) return srtp_err_status_alloc_fail;
  auto* context = new (block) AesIcmCipher{};
  context->cipher.type = type;
  context->cipher.state = context;
  context->cipher.key_len = keyLength;
  context->cipher.algorithm = type->id;
  *cipher = &context->cipher;
  return srtp_err_status_ok;
}

srtp_err_status_t Dealloc(srtp_cipher_t* cipher) {
  auto* context = static_cast<AesIcmCipher*>(cipher->state);
  QelAesDestruct(&context->aes);
  qel::crypto::WipeRecord(context);
  QelAllocatorDeallocate(QelAllocatorGetDefault(), context, sizeof(AesIcmCipher));
  return srtp_err_status_ok;
}

// The key is the AES key followed by the salt; libsrtp passes the length it
// gave to Alloc through the cipher record, not through this call.
srtp_err_status_t Init(void* state, const QelUint8* key) {
  auto* context = static_cast<AesIcmCipher*>(state);
  const int aesKeyLength = context->cipher.key_len - kSaltLength;
  if (QelAesSetEncryptKey(&context->aes, key, static_cast<QelSizeT>(aesKeyLength)) == nullptr) {
    return srtp_err_status_bad_param;
  }
  std::memcpy(context->offset, key + aesKeyLength, kSaltLength);
  context->offset[14] = 0;
  context->offset[15] = 0;
  context->ready = false;
  return srtp_err_status_ok;
}

srtp_err_status_t SetIv(void* state, QelUint8* iv, srtp_cipher_direction_t /*direction*/) {
  auto* context = static_cast<AesIcmCipher*>(state);
  for (QelSizeT i = 0; i < QEL_AES_BLOCK_SIZE; ++i) context->counter[i] = context->offset[i] ^ iv[i];
  context->ready = true;
  return srtp_err_status_ok;
}

// Encrypts and decrypts alike.
srtp_err_status_t Encrypt(void* state, QelUint8* buffer, unsigned int* length) {
  if (*length == 0) return srtp_err_status_ok;
  auto* context = static_cast<AesIcmCipher*>(state);
  if (!context->ready) return srtp_err_status_bad_param;
  if (!QelAesCounterModeXor(&context->aes, context->counter, buffer, buffer, *length)) {
    return srtp_err_status_cipher_fail;
  }
  context->ready = false;
  return srtp_err_status_ok;
}

// Known answers: the first two key-stream blocks of each key size for a zero
// IV and the salt F0F1...FD (RFC 3711 B.2 and RFC 6188 7.1 and 7.3).
QelUint8 zeroIv[QEL_AES_BLOCK_SIZE] = {};

constexpr QelUint8 kZeroPlaintext[32] = {};

constexpr QelUint8 k128Key[SRTP_AES_ICM_128_KEY_LEN_WSALT] = {
    0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f,
    0x3c, 0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
constexpr QelUint8 k128Ciphertext[32] = {0xe0, 0x3e, 0xad, 0x09, 0x35, 0xc9, 0x5e, 0x80, 0xe1, 0x66, 0xb1,
                                         0x6d, 0xd9, 0x2b, 0x4e, 0xb4, 0xd2, 0x35, 0x13, 0x16, 0x2b, 0x02,
                                         0xd0, 0xf7, 0x2a, 0x43, 0xa2, 0xfe, 0x4a, 0x5f, 0x97, 0xab};

constexpr QelUint8 k192Key[SRTP_AES_ICM_192_KEY_LEN_WSALT] = {
    0xea, 0xb2, 0x34, 0x76, 0x4e, 0x51, 0x7b, 0x2d, 0x3d, 0x16, 0x0d, 0x58, 0x7d, 0x8c, 0x86, 0x21, 0x97, 0x40, 0xf6,
    0x5f, 0x99, 0xb6, 0xbc, 0xf7, 0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
constexpr QelUint8 k192Ciphertext[32] = {0x35, 0x09, 0x6c, 0xba, 0x46, 0x10, 0x02, 0x8d, 0xc1, 0xb5, 0x75,
                                         0x03, 0x80, 0x4c, 0xe3, 0x7c, 0x5d, 0xe9, 0x86, 0x29, 0x1d, 0xcc,
                                         0xe1, 0x61, 0xd5, 0x16, 0x5e, 0xc4, 0x56, 0x8f, 0x5c, 0x9a};

constexpr QelUint8 k256Key[SRTP_AES_ICM_256_KEY_LEN_WSALT] = {
    0x57, 0xf8, 0x2f, 0xe3, 0x61, 0x3f, 0xd1, 0x70, 0xa8, 0x5e, 0xc9, 0x3c, 0x40, 0xb1, 0xf0, 0x92,
    0x2e, 0xc4, 0xcb, 0x0d, 0xc0, 0x25, 0xb5, 0x82, 0x72, 0x14, 0x7c, 0xc4, 0x38, 0x94, 0x4a, 0x98,
    0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
constexpr QelUint8 k256Ciphertext[32] = {0x92, 0xbd, 0xd2, 0x8a, 0x93, 0xc3, 0xf5, 0x25, 0x11, 0xc6, 0x77,
                                         0xd0, 0x8b, 0x55, 0x15, 0xa4, 0x9d, 0xa7, 0x1b, 0x23, 0x78, 0xa8,
                                         0x54, 0xf6, 0x70, 0x50, 0x75, 0x6d, 0xed, 0x16, 0x5b, 0xac};

constexpr srtp_cipher_test_case_t TestCase(int keyLength, const QelUint8* key, const QelUint8* ciphertext) {
  return {keyLength, key, zeroIv, sizeof kZeroPlaintext, kZeroPlaintext, sizeof kZeroPlaintext, ciphertext, 0,
          nullptr,   0,   nullptr};
}

const srtp_cipher_test_case_t k128TestCase = TestCase(sizeof k128Key, k128Key, k128Ciphertext);
const srtp_cipher_test_case_t k192TestCase = TestCase(sizeof k192Key, k192Key, k192Ciphertext);
const srtp_cipher_test_case_t k256TestCase = TestCase(sizeof k256Key, k256Key, k256Ciphertext);

constexpr srtp_cipher_type_t CipherType(const char* description, const srtp_cipher_test_case_t* testCase,
                                        srtp_cipher_type_id_t id) {
  return {Alloc, Dealloc, Init, nullptr, Encrypt, Encrypt, SetIv, nullptr, description, testCase, id};
}

}  // namespace

const srtp_cipher_type_t SrtpAesIcmCipherType =
    CipherType("aes integer counter mode (Zoket implementation)", &k128TestCase, SRTP_AES_ICM_128);
const srtp_cipher_type_t SrtpAesIcm192CipherType =
    CipherType("aes-192 integer counter mode (Zoket implementation)", &k192TestCase, SRTP_AES_ICM_192);
const srtp_cipher_type_t SrtpAesIcm256CipherType =
    CipherType("aes-256 integer counter mode (Zoket implementation)", &k256TestCase, SRTP_AES_ICM_256);

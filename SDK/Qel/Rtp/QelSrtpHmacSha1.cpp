// HMAC-SHA1 for libsrtp on the system's HMAC-SHA1. The keyed state is built
// once per key; each packet restarts from it.
#include "Rtp/QelSrtpHmacSha1.h"

#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelSha1.h"
#include "Os/QelMallocAllocator.h"

#include <new>

namespace {

// One block from the default allocator: libsrtp's record, then ours.
struct HmacSha1Auth {
  srtp_auth_t auth;
  QelHmacSha1 hmac;
};

srtp_err_status_t Alloc(srtp_auth_t** auth, int keyLength, int tagLength) {
  if (tagLength < 0 || static_cast<QelSizeT>(tagLength) > QEL_SHA1_DIGEST_SIZE || keyLength < 0) {
    return srtp_err_status_bad_param;
  }
  void* block = QelAllocatorAllocate(QelAllocatorGetDefault(), sizeof(HmacSha1Auth));
  if (block == nullptr) return srtp_err_status_alloc_fail;
  auto* context = new (block) HmacSha1Auth{};
  context->auth.type = &SrtpHmacSha1AuthType;
  context->auth.state = &context->hmac;
  context->auth.out_len = tagLength;
  context->auth.key_len = keyLength;
  context->auth.prefix_len = 0;
  *auth = &context->auth;
  return srtp_err_status_ok;
}

srtp_err_status_t Dealloc(srtp_auth_t* auth) {
  auto* context = reinterpret_cast<HmacSha1Auth*>(auth);
  QelHmacSha1Destruct(&context->hmac);
  qel::crypto::WipeRecord(context);
  QelAllocatorDeallocate(QelAllocatorGetDefault(), context, sizeof(HmacSha1Auth));
  return srtp_err_status_ok;
}

// Leaves the state ready for a first message, as libsrtp's own tests expect.
srtp_err_status_t Init(void* state, const QelUint8* key, int keyLength) {
  auto* hmac = static_cast<QelHmacSha1*>(state);
  QelHmacSha1Destruct(hmac);
  if (keyLength < 0 || QelHmacSha1Construct(hmac, key, static_cast<QelSizeT>(keyLength)) == nullptr) {
    return srtp_err_status_bad_param;
  }
  return srtp_err_status_ok;
}

srtp_err_status_t Start(void* state) {
  return QelHmacSha1Reset(static_cast<QelHmacSha1*>(state)) ? srtp_err_status_ok : srtp_err_status_fail;
}

srtp_err_status_t Update(void* state, const QelUint8* message, int length) {
  if (length < 0 || !QelHmacSha1Update(static_cast<QelHmacSha1*>(state), message, static_cast<QelSizeT>(length))) {
    return srtp_err_status_bad_param;
  }
  return srtp_err_status_ok;
}

srtp_err_status_t Compute(void* state, const QelUint8* message, int length, int tagLength, QelUint8* tag) {
  auto* hmac = static_cast<QelHmacSha1*>(state);
  if (length != 0 && Update(state, message, length) != srtp_err_status_ok) return srtp_err_status_bad_param;
  if (tagLength < 0 || !QelHmacSha1Final(hmac, tag, static_cast<QelSizeT>(tagLength))) {
    return srtp_err_status_bad_param;
  }
  return srtp_err_status_ok;
}

// RFC 2202, test case 1.
constexpr QelUint8 kTestKey[20] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                   0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
constexpr QelUint8 kTestData[8] = {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'};
constexpr QelUint8 kTestTag[20] = {0xb6, 0x17, 0x31, 0x86, 0x55, 0x05, 0x72, 0x64, 0xe2, 0x8b,
                                   0xc0, 0xb6, 0xfb, 0x37, 0x8c, 0x8e, 0xf1, 0x46, 0xbe, 0x00};

const srtp_auth_test_case_t kTestCase = {sizeof kTestKey, kTestKey, sizeof kTestData, kTestData,
                                         sizeof kTestTag, kTestTag, nullptr};

}  // namespace

const srtp_auth_type_t SrtpHmacSha1AuthType = {Alloc,
                                               Dealloc,
                                               Init,
                                               Compute,
                                               Update,
                                               Start,
                                               "hmac sha-1 authentication function (Zoket implementation)",
                                               &kTestCase,
                                               SRTP_HMAC_SHA1};

#include "Crypto/QelHmacSha1.h"

#include "Crypto/QelCryptoBytes.h"

#include <cstring>

using namespace qel::crypto;

namespace {

constexpr QelUint8 kInnerPad = 0x36;
// Turns a block already XORed with the inner pad into key XOR 0x5C.
constexpr QelUint8 kInnerToOuterPad = 0x36 ^ 0x5C;

void XorBlock(QelUint8* block, QelUint8 pad) {
  for (QelSizeT i = 0; i < QEL_SHA1_BLOCK_SIZE; ++i) block[i] ^= pad;
}

}  // namespace

QelHmacSha1* QelHmacSha1Construct(QelHmacSha1* state, const void* key, QelSizeT keyLength) {
  QelSha1Construct(&state->inner);
  QelSha1Construct(&state->outer);

  QelUint8 keyBlock[QEL_SHA1_BLOCK_SIZE] = {};
  QelBool built = true;
  if (keyLength <= QEL_SHA1_BLOCK_SIZE) {
    if (keyLength > 0) std::memcpy(keyBlock, key, keyLength);
  } else {
    built = QelSha1Compute(key, keyLength, keyBlock);
  }
  XorBlock(keyBlock, kInnerPad);
  built = built && QelSha1Update(&state->inner, keyBlock, sizeof keyBlock);
  XorBlock(keyBlock, kInnerToOuterPad);
  built = built && QelSha1Update(&state->outer, keyBlock, sizeof keyBlock);
  Wipe(keyBlock, sizeof keyBlock);
  if (!built) {
    QelSha1Destruct(&state->inner);
    QelSha1Destruct(&state->outer);
    return nullptr;
  }
  QelSha1Copy(&state->working, &state->inner);
  return state;
}

QelBool QelHmacSha1Reset(QelHmacSha1* state) {
  QelSha1Copy(&state->working, &state->inner);
  return true;
}

QelBool QelHmacSha1Update(QelHmacSha1* state, const void* data, QelSizeT byteCount) {
  return QelSha1Update(&state->working, data, byteCount);
}

QelBool QelHmacSha1Final(QelHmacSha1* state, QelUint8* mac, QelSizeT n) {
  if (n > QEL_SHA1_DIGEST_SIZE) return false;
  QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
  if (!QelSha1Final(&state->working, digest)) return false;
  QelSha1Copy(&state->working, &state->outer);
  QelSha1Update(&state->working, digest, sizeof digest);
  QelSha1Final(&state->working, digest);
  if (n > 0) std::memcpy(mac, digest, n);
  Wipe(digest, sizeof digest);
  return true;
}

void QelHmacSha1Destruct(QelHmacSha1* state) {
  QelSha1Destruct(&state->working);
  QelSha1Destruct(&state->inner);
  QelSha1Destruct(&state->outer);
}

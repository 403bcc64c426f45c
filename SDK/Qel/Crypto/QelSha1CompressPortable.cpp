#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelSha1Compress.h"

#include <bit>

using namespace qel::crypto;

namespace {

// Round function and constant of each group of twenty rounds.
template <int Group>
inline QelUint Round(QelUint b, QelUint c, QelUint d) {
  if constexpr (Group == 0) return (b & c) | (~b & d);
  if constexpr (Group == 2) return (b & c) | (b & d) | (c & d);
  return b ^ c ^ d;
}

constexpr QelUint kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

template <int Group>
inline void RunGroup(QelUint* w, QelUint& a, QelUint& b, QelUint& c, QelUint& d, QelUint& e) {
  // Unrolled, the five working variables rotate through registers without moves.
#pragma GCC unroll 20
  for (int t = Group * 20; t < Group * 20 + 20; ++t) {
    QelUint word;
    if (t < 16) {
      word = w[t];
    } else {
      // The schedule kept as a ring of the last sixteen words.
      word = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
      w[t & 15] = word;
    }
    const QelUint next = std::rotl(a, 5) + Round<Group>(b, c, d) + e + kRoundConstants[Group] + word;
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
}

}  // namespace

void QelSha1CompressPortable_(QelSha1* context, const QelUint8* data, QelSizeT byteCount) {
  for (; byteCount >= QEL_SHA1_BLOCK_SIZE; data += QEL_SHA1_BLOCK_SIZE, byteCount -= QEL_SHA1_BLOCK_SIZE) {
    QelUint w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian32(data + 4 * t);
    QelUint a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
            e = context->state[4];
    RunGroup<0>(w, a, b, c, d, e);
    RunGroup<1>(w, a, b, c, d, e);
    RunGroup<2>(w, a, b, c, d, e);
    RunGroup<3>(w, a, b, c, d, e);
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
  }
}

#include "Crypto/QelMd5.h"

#include "Crypto/Private/QelCryptoBlockBuffer.h"

#include <bit>
#include <cstring>

using namespace qel::crypto;

namespace {

// Sine-derived additive constants, one per step.
constexpr QelUint kSteps[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

template <int Round>
inline QelUint Function(QelUint b, QelUint c, QelUint d) {
  if constexpr (Round == 0) return d ^ (b & (c ^ d));
  if constexpr (Round == 1) return c ^ (d & (b ^ c));
  if constexpr (Round == 2) return b ^ c ^ d;
  return c ^ (b | ~d);
}

// Message word used by step i of round Round.
template <int Round>
constexpr int WordIndex(int i) {
  if constexpr (Round == 0) return i;
  if constexpr (Round == 1) return (5 * i + 1) & 15;
  if constexpr (Round == 2) return (3 * i + 5) & 15;
  return (7 * i) & 15;
}

template <int Round>
inline void RunRound(const QelUint* x, QelUint& a, QelUint& b, QelUint& c, QelUint& d) {
  // Unrolled, the four working variables rotate through registers without moves.
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    const QelUint next = b + std::rotl(a + Function<Round>(b, c, d) + x[WordIndex<Round>(i)] + kSteps[16 * Round + i],
                                       kShifts[Round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
}

void Compress(QelMd5* context, const QelUint8* data, QelSizeT byteCount) {
  for (; byteCount >= QEL_MD5_BLOCK_SIZE; data += QEL_MD5_BLOCK_SIZE, byteCount -= QEL_MD5_BLOCK_SIZE) {
    QelUint x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(data + 4 * i);
    QelUint a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];
    RunRound<0>(x, a, b, c, d);
    RunRound<1>(x, a, b, c, d);
    RunRound<2>(x, a, b, c, d);
    RunRound<3>(x, a, b, c, d);
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
  }
}

}  // namespace

QelMd5* QelMd5Construct(QelMd5* context) {
  context->lengthInBits = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->fillPosition = 0;
  return context;
}

QelBool QelMd5Update(QelMd5* context, const void* data, QelSizeT byteCount) {
  return AbsorbBytes(context, data, byteCount, &Compress);
}

QelBool QelMd5Final(QelMd5* context, QelUint8* digest) {
  if (!PadLastBlocks(context, &Compress, false)) return false;
  for (int i = 0; i < 4; ++i) StoreLittleEndian32(digest + 4 * i, context->state[i]);
  context->fillPosition = kDigestFinished;
  return true;
}

QelMd5* QelMd5Copy(QelMd5* destination, const QelMd5* source) {
  std::memcpy(destination, source, sizeof *destination);
  return destination;
}

void QelMd5Destruct(QelMd5* context) {
  WipeRecord(context);
  context->fillPosition = kDigestFinished;
}

QelBool QelMd5Compute(const void* data, QelSizeT byteCount, QelUint8* digest) {
  QelMd5 context;
  QelMd5Construct(&context);
  const QelBool done = QelMd5Update(&context, data, byteCount) && QelMd5Final(&context, digest);
  QelMd5Destruct(&context);
  return done;
}

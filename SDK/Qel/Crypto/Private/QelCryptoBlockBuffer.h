// The block buffering and padding that SHA-1 and MD5 share: whole blocks are
// compressed straight from the caller's memory and only the head and tail of
// an update pass through the context's block buffer.
#pragma once

#include "Crypto/QelCryptoBytes.h"

#include <cstring>

namespace qel::crypto {

constexpr QelInt kDigestFinished = -1;

// Context: lengthInBits, block[64] and fillPosition as in QelSha1 and QelMd5.
// Compress(context, data, byteCount) consumes byteCount / 64 whole blocks.
template <class Context, class Compress>
bool AbsorbBytes(Context* context, const void* data, QelSizeT byteCount, Compress compress) {
  constexpr QelSizeT kBlockSize = sizeof context->block;
  if (context->fillPosition == kDigestFinished) return false;
  constexpr QelUint64 kMaximumBits = ~QelUint64{0};
  if (byteCount > kMaximumBits / 8 || context->lengthInBits > kMaximumBits - 8 * QelUint64{byteCount}) return false;
  if (byteCount == 0) return true;
  context->lengthInBits += 8 * QelUint64{byteCount};

  const auto* bytes = static_cast<const QelUint8*>(data);
  const auto fill = static_cast<QelSizeT>(context->fillPosition);
  if (fill > 0) {
    if (fill + byteCount < kBlockSize) {
      std::memcpy(context->block + fill, bytes, byteCount);
      context->fillPosition = static_cast<QelInt>(fill + byteCount);
      return true;
    }
    const QelSizeT head = kBlockSize - fill;
    std::memcpy(context->block + fill, bytes, head);
    compress(context, context->block, kBlockSize);
    bytes += head;
    byteCount -= head;
  }
  compress(context, bytes, byteCount);
  const QelSizeT tail = byteCount % kBlockSize;
  std::memcpy(context->block, bytes + byteCount - tail, tail);
  context->fillPosition = static_cast<QelInt>(tail);
  return true;
}

// Appends 0x80, zeros and the 64-bit message length in bits (big- or
// little-endian) and compresses the last one or two blocks.
template <class Context, class Compress>
bool PadLastBlocks(Context* context, Compress compress, bool bigEndianLength) {
  constexpr QelSizeT kBlockSize = sizeof context->block;
  constexpr QelSizeT kLengthOffset = kBlockSize - 8;
  if (context->fillPosition == kDigestFinished) return false;
  auto position = static_cast<QelSizeT>(context->fillPosition);
  context->block[position++] = 0x80;
  if (position > kLengthOffset) {
    std::memset(context->block + position, 0, kBlockSize - position);
    compress(context, context->block, kBlockSize);
    position = 0;
  }
  std::memset(context->block + position, 0, kLengthOffset - position);
  if (bigEndianLength)
    StoreBigEndian64(context->block + kLengthOffset, context->lengthInBits);
  else
    StoreLittleEndian64(context->block + kLengthOffset, context->lengthInBits);
  compress(context, context->block, kBlockSize);
  return true;
}

}  // namespace qel::crypto

// MD5 message digests for the protocols that still require them: an
// incremental context (construct, update, final, copy, destruct) and a
// one-shot form. No selection and no start-up: usable at any time.
#pragma once

#include "Types/QelTypes.h"

inline constexpr QelSizeT QEL_MD5_DIGEST_SIZE = 16;
inline constexpr QelSizeT QEL_MD5_BLOCK_SIZE = 64;

// Owns no memory; embedded and copied by value.
struct QelMd5 {
  QelUint64 lengthInBits;
  QelUint state[4];
  QelUint8 block[QEL_MD5_BLOCK_SIZE];
  // Bytes held in `block` (0 to 63), or -1 once finished (after final or destruct).
  QelInt fillPosition;
};

QelMd5* QelMd5Construct(QelMd5* context);
// False, with nothing changed, when finished or when the message would exceed 2^64 - 1 bits.
QelBool QelMd5Update(QelMd5* context, const void* data, QelSizeT byteCount);
// Writes the 16-byte digest and finishes the context; false when already finished.
QelBool QelMd5Final(QelMd5* context, QelUint8* digest);
QelMd5* QelMd5Copy(QelMd5* destination, const QelMd5* source);
void QelMd5Destruct(QelMd5* context);
QelBool QelMd5Compute(const void* data, QelSizeT byteCount, QelUint8* digest);

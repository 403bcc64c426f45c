// SHA-1 message digests: an incremental context (construct, update, final,
// copy, destruct) and a one-shot form. The compression routine is chosen once
// at crypto start-up; digests may be taken only while the module runs.
#pragma once

#include "Types/QelTypes.h"

inline constexpr QelSizeT QEL_SHA1_DIGEST_SIZE = 20;
inline constexpr QelSizeT QEL_SHA1_BLOCK_SIZE = 64;

// Owns no memory; embedded and copied by value.
struct QelSha1 {
  QelUint64 lengthInBits;
  QelUint state[5];
  QelUint8 block[QEL_SHA1_BLOCK_SIZE];
  // Bytes held in `block` (0 to 63), or -1 once finished (after final or destruct).
  QelInt fillPosition;
};

QelSha1* QelSha1Construct(QelSha1* context);
// False, with nothing changed, when finished or when the message would exceed 2^64 - 1 bits.
QelBool QelSha1Update(QelSha1* context, const void* data, QelSizeT byteCount);
// Writes the 20-byte digest and finishes the context; false when already finished.
QelBool QelSha1Final(QelSha1* context, QelUint8* digest);
QelSha1* QelSha1Copy(QelSha1* destination, const QelSha1* source);
// Wipes the context; a destroyed context refuses update and final.
void QelSha1Destruct(QelSha1* context);
QelBool QelSha1Compute(const void* data, QelSizeT byteCount, QelUint8* digest);

// Implementation selection, run by the crypto module start-up.
QelBool QelSha1Initialize(void);
void QelSha1Uninitialize(void);
QelBool QelSha1IsAccelerated(void);

// HMAC-SHA1 as a keyed state built once per key: each message starts from a
// copy of the inner context, and the MAC may be cut to its first n bytes.
// Calling sequence: construct, then (update..., final, reset) per message, destruct.
#pragma once

#include "Crypto/QelSha1.h"

// Owns no memory; embedded by value. The key itself is not kept.
struct QelHmacSha1 {
  QelSha1 working;  // the message being authenticated
  QelSha1 inner;    // after absorbing key block XOR 0x36; fixed after construction
  QelSha1 outer;    // after absorbing key block XOR 0x5C; fixed after construction
};

// Any key length, including 0; keys above 64 bytes are hashed first.
QelHmacSha1* QelHmacSha1Construct(QelHmacSha1* state, const void* key, QelSizeT keyLength);
// Makes the state ready for a new message under the same key.
QelBool QelHmacSha1Reset(QelHmacSha1* state);
QelBool QelHmacSha1Update(QelHmacSha1* state, const void* data, QelSizeT byteCount);
// Writes the first n bytes (n at most 20) of the MAC and finishes the message.
// n above 20 is refused without finishing it.
QelBool QelHmacSha1Final(QelHmacSha1* state, QelUint8* mac, QelSizeT n);
void QelHmacSha1Destruct(QelHmacSha1* state);

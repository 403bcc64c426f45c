// The deterministic random bit generator behind every secure random byte:
// counter mode with AES-128 and the derivation function (seed length 256 bits,
// counter 128 bits), seeded from the crypto entropy source and a process-wide
// nonce counter. A deterministic mode takes entropy and nonce from the caller
// for known-answer tests. Two equal consecutive output blocks destroy the
// instance. A record is not locked: its owner serialises calls.
#pragma once

#include "Crypto/QelAes.h"
#include "Types/QelTypes.h"

// Owns no memory. Every failure that abandons the instance wipes the whole
// record, which also clears `instantiated`.
struct QelCtrDrbg {
  QelAes key;
  QelUint8 v[QEL_AES_BLOCK_SIZE];
  QelUint reseedCounter;  // 1 after instantiate and reseed, +1 per generate
  QelUint8 lastOutputBlock[QEL_AES_BLOCK_SIZE];
  const QelUint8* suppliedEntropy;  // deterministic mode: entropy for the next (re)seeding
  QelUint suppliedEntropyLength;
  QelBool instantiated;
  QelBool deterministic;
};

// Seeds from the entropy source and the nonce counter (personalization may be
// null with length 0), then runs one discarded 16-byte generate that primes
// the continuous test.
QelCtrDrbg* QelCtrDrbgConstruct(QelCtrDrbg* record, const void* personalization, QelSizeT personalizationLength);
// Deterministic mode: the caller's entropy (at most 125 bytes) and nonce (at most 8 bytes).
QelCtrDrbg* QelCtrDrbgConstructWithEntropy(QelCtrDrbg* record, const void* personalization,
                                           QelSizeT personalizationLength, const void* nonce, QelSizeT nonceLength,
                                           const void* entropy, QelSizeT entropyLength);
// At most 500 bytes per call.
QelBool QelCtrDrbgGenerate(QelCtrDrbg* record, void* output, QelSizeT length);
// Additional input of at most 100 bytes; prediction resistance reseeds first.
QelBool QelCtrDrbgGenerateWithInput(QelCtrDrbg* record, void* output, QelSizeT length, QelBool predictionResistance,
                                    const void* additionalInput, QelSizeT additionalLength);
QelBool QelCtrDrbgReseed(QelCtrDrbg* record, QelBool predictionResistance, const void* additionalInput,
                         QelSizeT additionalLength);
// Deterministic mode only: the entropy (at most 125 bytes) the next reseed
// uses. The bytes must stay valid until then.
QelBool QelCtrDrbgSetEntropy(QelCtrDrbg* record, const void* entropy, QelSizeT length);
QelBool QelCtrDrbgIsUninstantiated(const QelCtrDrbg* record);
void QelCtrDrbgDestruct(QelCtrDrbg* record);

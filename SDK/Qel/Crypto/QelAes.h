// The AES block cipher for 128-, 192- and 256-bit keys: key schedules, single
// blocks and counter mode. The routines (portable tables or the processor's
// AES instructions) are chosen once at crypto start-up; every operation fails
// while none is chosen.
#pragma once

#include "Types/QelTypes.h"

inline constexpr QelSizeT QEL_AES_BLOCK_SIZE = 16;
inline constexpr QelSizeT QEL_AES_MAX_ROUND_KEYS = 15;

// A key schedule. Round keys are kept in the cipher's byte order at a 16-byte
// aligned address inside the record's own storage, whatever the alignment of
// the record, so the record must not be copied by value. Owns no memory.
struct QelAes {
  QelUint8* roundKeys;   // the first aligned address in keyStorage
  QelInt roundKeyCount;  // 11, 13 or 15 when keyed; 0 otherwise
  QelUint8 keyStorage[QEL_AES_MAX_ROUND_KEYS * QEL_AES_BLOCK_SIZE + QEL_AES_BLOCK_SIZE - 1];
};

// Key lengths 16, 24 and 32; any other length returns null and leaves the record as it was.
QelAes* QelAesSetEncryptKey(QelAes* record, const void* key, QelSizeT keyLength);
// Builds the decryption schedule from a keyed encryption record (the two may be the same record).
QelAes* QelAesSetDecryptKey(QelAes* decryption, const QelAes* encryption);
// One 16-byte block each; blocks may overlap exactly and need no alignment.
QelBool QelAesEncryptBlock(const QelAes* record, const QelUint8* in, QelUint8* out);
QelBool QelAesDecryptBlock(const QelAes* record, const QelUint8* in, QelUint8* out);
// out = in XOR E(counter), E(counter + 1), ... over byteCount bytes. The
// counter block is read, never written: a caller that continues a stream
// advances its own. In and out may be the same range. Encrypts and decrypts.
QelBool QelAesCounterModeXor(const QelAes* record, const QelUint8* counter, const void* in, void* out,
                             QelSizeT byteCount);
// Wipes the record; every later block operation on it fails.
void QelAesDestruct(QelAes* record);

// Implementation selection, run by the crypto module start-up.
QelBool QelAesInitialize(void);
void QelAesUninitialize(void);
QelBool QelAesSelfTest(void);
// Whether a counter mode of the AES instructions (several blocks per step, the
// 64-bit counter) is selected.
QelBool QelAesIsAccelerated(void);

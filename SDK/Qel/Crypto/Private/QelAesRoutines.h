// The two AES implementations and the routine slots every public operation
// dispatches through. Both work on one round-key layout: round key i is the
// 16 bytes of words w[4i] .. w[4i+3], so a schedule made by either serves both.
#pragma once

#include "Crypto/QelAes.h"

struct QelAesRoutines_ {
  // Writes the expanded schedule of a key of keyWords (4, 6 or 8) words.
  void (*setEncryptKey)(QelUint8* roundKeys, const QelUint8* key, int keyWords);
  void (*encryptBlock)(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
  // Writes the equivalent-inverse-cipher schedule; the two ranges do not overlap.
  void (*setDecryptKey)(QelUint8* decryptionKeys, const QelUint8* encryptionKeys, int roundKeyCount);
  void (*decryptBlock)(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
  void (*counterModeXor)(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter, const QelUint8* in,
                         QelUint8* out, QelSizeT byteCount);
};

void QelAesPortableSetEncryptKey_(QelUint8* roundKeys, const QelUint8* key, int keyWords);
void QelAesPortableEncryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
void QelAesPortableSetDecryptKey_(QelUint8* decryptionKeys, const QelUint8* encryptionKeys, int roundKeyCount);
void QelAesPortableDecryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
// Carries over all 128 bits of the counter block.
void QelAesPortableCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter,
                                   const QelUint8* in, QelUint8* out, QelSizeT byteCount);

void QelAesNiSetEncryptKey_(QelUint8* roundKeys, const QelUint8* key, int keyWords);
void QelAesNiEncryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
void QelAesNiSetDecryptKey_(QelUint8* decryptionKeys, const QelUint8* encryptionKeys, int roundKeyCount);
void QelAesNiDecryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out);
// Eight blocks per step; bytes 8 to 15 of the counter count modulo 2^64 and
// never carry into byte 7. Needs SSSE3 besides the AES instructions.
void QelAesNiCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter, const QelUint8* in,
                             QelUint8* out, QelSizeT byteCount);
// The same stream as the above, sixteen blocks per step in 256-bit registers.
// Needs the VAES and AVX2 instructions.
void QelAesVaesCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter,
                               const QelUint8* in, QelUint8* out, QelSizeT byteCount);

enum class QelAesForm_ {
  Portable,
  AesNi,         // instruction blocks and key schedules, portable counter mode
  AesNiCounter,  // instruction blocks and the 128-bit instruction counter mode
  VaesCounter,   // instruction blocks and the 256-bit instruction counter mode
};

// The form the processor's features call for.
QelAesForm_ QelAesBestForm_(void);
// Fills the slots with `form` without running the known-answer tests; false,
// with nothing changed, when the processor cannot run it. For tests.
QelBool QelAesSelectForm_(QelAesForm_ form);

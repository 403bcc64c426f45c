// SRTP master keys as a media description offers them, and the key set of a
// description. Key and salt are raw bytes (zero bytes included); the
// translators carry them as Base64.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelMasterKey {
  QelString salt;
  QelInt saltLength;  // bytes; 14 for the AES counter-mode suites
  QelString key;
  QelInt keyLength;          // bytes
  QelInt keyDerivationRate;  // exponent n of 2^n packets; 0 for none
  QelUint8 mkiPresent;
  QelString mki;  // the master key identifier, as text
  QelInt mkiLength;
  QelInt windowSizeHint;  // 0 for none
  QelInt lifetime;        // packets, a power of two; 0 when not given
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelMasterKey)

// The keys of one description, in order of preference.
struct QelMediaSrtp {
  QelVector_QelMasterKey keys;
  QelAllocator* allocator;
};

// Copies the bytes; every other number 0, no identifier. Null without memory.
QelMasterKey* QelMasterKeyConstruct(QelMasterKey* key, const QelUint8* salt, QelInt saltLength,
                                    const QelUint8* keyBytes, QelInt keyLength, QelAllocator* allocator);
QelMasterKey* QelMasterKeyConstructCopy(QelMasterKey* key, const QelMasterKey* source);
// Null without memory; the fields copied so far keep their new values.
QelMasterKey* QelMasterKeyAssign(QelMasterKey* key, const QelMasterKey* source);
void QelMasterKeyDestruct(QelMasterKey* key);

QelMediaSrtp* QelMediaSrtpConstruct(QelMediaSrtp* srtp, QelAllocator* allocator);
QelMediaSrtp* QelMediaSrtpConstructCopy(QelMediaSrtp* srtp, const QelMediaSrtp* source);
QelMediaSrtp* QelMediaSrtpAssign(QelMediaSrtp* srtp, const QelMediaSrtp* source);
void QelMediaSrtpDestruct(QelMediaSrtp* srtp);

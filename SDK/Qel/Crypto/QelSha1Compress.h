// The SHA-1 compression routines and their selection. Every routine runs the
// compression over byteCount / 64 whole blocks of `data` and adds the result
// into the context's state words; all give identical results.
#pragma once

#include "Crypto/QelSha1.h"

typedef void (*QelSha1CompressFunction_)(QelSha1* context, const QelUint8* data, QelSizeT byteCount);

void QelSha1CompressPortable_(QelSha1* context, const QelUint8* data, QelSizeT byteCount);
// Message schedule four words at a time in SSSE3 registers, rounds in general registers.
void QelSha1CompressSsse3_(QelSha1* context, const QelUint8* data, QelSizeT byteCount);
// The processor's SHA instructions; preferred by the accelerated choice when present.
void QelSha1CompressShaExtensions_(QelSha1* context, const QelUint8* data, QelSizeT byteCount);

enum class QelSha1Form_ { Portable, Ssse3, ShaExtensions };

// The fastest form this processor runs.
QelSha1Form_ QelSha1BestForm_(void);
// Makes `form` the selected routine without running the known-answer test;
// false, with nothing changed, when the processor cannot run it. For tests.
QelBool QelSha1SelectForm_(QelSha1Form_ form);

// Real FFT of a power-of-two length from 16 to 4096 samples. The forward
// transform packs the spectrum into N floats: X[0] (DC) at 0, the real and
// imaginary parts of X[k] at 2k - 1 and 2k for k = 1 .. N/2 - 1, X[N/2]
// (Nyquist) at N - 1. The inverse undoes the forward; the 1/N scaling sits in
// the inverse unless moved to the forward. Tables are built once; transforms
// allocate nothing and may run in place. Lengths below 16 are refused: the
// inverse's last stage needs a group larger than the fixed small stages.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioComplexArray {
  QelFloat32* data;  // interleaved real and imaginary parts
  QelUint count;     // complex values
  QelUint floats;    // 2 x count
  QelAllocator* allocator;
};

QelAudioComplexArray* QelAudioComplexArrayConstruct(QelAudioComplexArray* array, QelUint count,
                                                    QelAllocator* allocator);
void QelAudioComplexArrayDestruct(QelAudioComplexArray* array);
QelBool QelAudioComplexArrayAllocateObjects(QelAudioComplexArray* array);
void QelAudioComplexArrayDeallocateObjects(QelAudioComplexArray* array);
// Copies `count` complex values; false unless count equals the array's.
QelBool QelAudioComplexArrayInsertComplexInput(QelAudioComplexArray* array, const QelFloat32* data, QelUint count);
QelFloat32* QelAudioComplexArrayGetData(QelAudioComplexArray* array, QelUint* count);

struct QelAudioRFFT {
  QelUint length;
  // One table per stage s, 2^(s+1)/2 values e^(-j 2 pi k / 2^(s+1)) each
  // (cos, -sin). Both directions run the same half-length complex
  // transform, so no separate forward table (or index table of the packed
  // spectrum) is kept: the inverse recombines the spectrum in natural order.
  QelAudioComplexArray* inverseTwiddles;
  QelInt stages;
  QelUint* bitReversal;
  QelFloat32 scale;
  QelBool scaleForward;
  QelUint64 forwardCount;
  QelUint64 inverseCount;
  QelAllocator* allocator;
};

constexpr QelUint kQelAudioRFFTMinLength = 16;
constexpr QelUint kQelAudioRFFTMaxLength = 4096;

QelAudioRFFT* QelAudioRFFTConstruct(QelAudioRFFT* rfft, QelUint length, QelAllocator* allocator);
void QelAudioRFFTDestruct(QelAudioRFFT* rfft);
// N real samples to the packed spectrum; false (output untouched) unless
// length equals N.
QelBool QelAudioRFFTForwardTransform(QelAudioRFFT* rfft, const QelFloat32* input, QelUint length, QelFloat32* output);
QelBool QelAudioRFFTInverseTransform(QelAudioRFFT* rfft, const QelFloat32* input, QelUint length, QelFloat32* output);
void QelAudioRFFTSetScaleForward(QelAudioRFFT* rfft, QelBool scaleForward);

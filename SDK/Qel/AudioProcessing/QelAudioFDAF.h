// Frequency-domain echo suppression gain from magnitudes only: per bin, the
// coupling H = 3 avg|Xc conj(Xr)| / avg|Xr|^2 (averages over 1 / mu
// segments) predicts the echo magnitude H |Xr| in the capture, and the gain
// removes it where the capture stands at least 3 dB above its noise.
#pragma once

#include "AudioProcessing/QelAudioSegment.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioFDAF {
  QelUint fftLength;
  QelUint bins;
  QelFloat32 mu;
  QelFloat32* crossAverage;
  QelFloat32* cross;
  QelFloat32* referenceAverage;
  QelFloat32* referencePower;
  QelFloat32* coupling;
  QelFloat32* captureMagnitude;
  QelFloat32* echo;
  QelFloat32* gains;
  QelUint8* mask;
  QelBool silentReference;
  QelAllocator* allocator;
};

QelAudioFDAF* QelAudioFDAFConstruct(QelAudioFDAF* filter, QelUint fftLength, QelFloat32 segmentsPerSecond,
                                    QelFloat32 averagingSeconds, QelAllocator* allocator);
void QelAudioFDAFDestruct(QelAudioFDAF* filter);
// Coupling back to 1 and averages to 0; the gains keep their values.
QelBool QelAudioFDAFReset(QelAudioFDAF* filter);
// A silent reference leaves everything as it was. A bin without reference
// energy so far predicts no echo. Averages that stop being
// finite (a NaN in a spectrum) restart from the reset state.
QelBool QelAudioFDAFInsertSegment(QelAudioFDAF* filter, QelAudioSegment* capture, QelAudioSegment* reference,
                                  QelUint fftLength);
const QelFloat32* QelAudioFDAFGetGains(const QelAudioFDAF* filter);

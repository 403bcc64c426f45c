// Block sample-rate conversion of interleaved "in16" or "fl32" samples: each
// call turns one input block into one output block through the shared
// low-pass filter, keeping history and phase across calls so that blocks of
// unchanged sizes join without seams. Down-sampling is limited to 8:1, and
// the least common multiple of the two sizes to 512 input blocks.
#pragma once

#include "Os/QelAllocator.h"
#include "Utils/QelMediaFormat.h"

struct QelAudioInterpolator {
  QelAllocator* allocator;
  QelUint bytesPerSample;    // 2 or 4
  QelFloat32* floatHistory;  // "fl32": one ring of 1024 samples per channel
  QelInt16* integerHistory;  // "in16": the same
  QelUint currentPhase;
  QelUint phasesBuilt;
  QelUint leftCounts[512];
  QelUint rightCounts[512];
  QelInt16* integerBank;  // "in16": 512 sets of 257 coefficients
  QelFloat32* floatBank;  // "fl32": the same
  QelUint channels;
  QelMediaFormat format;
  QelInt64 accumulator;
  QelUint writeIndex;
  QelUint lastInputCount;
  QelUint lastOutputCount;
  QelUint numberOfPhases;      // least common multiple / input count
  QelUint multipleOverOutput;  // least common multiple / output count
  QelFloat32 clipScale;        // lowered when an output would clip, then recovered
  QelFloat32 clipRecoveryStep;
  QelBool firstRun;
};

// Null, nothing left behind, for another format, no channels, or when memory
// runs out.
QelAudioInterpolator* QelAudioInterpolatorConstruct(QelAudioInterpolator* interpolator, QelUint channels,
                                                    const QelMediaFormat* format, QelAllocator* allocator);
// The source's history, banks, phase and indices; the clip scale starts anew.
QelAudioInterpolator* QelAudioInterpolatorConstructCopy(QelAudioInterpolator* interpolator,
                                                        const QelAudioInterpolator* source);
void QelAudioInterpolatorDestruct(QelAudioInterpolator* interpolator);
QelBool QelAudioInterpolatorReset(QelAudioInterpolator* interpolator);
// Counts are samples over all channels, taken modulo 65536, and multiples of
// the channels. Equal counts copy; a zero count does nothing. False, the
// state unchanged, for another channel count or format, a down-sampling
// beyond 8:1, or sizes with too many phases.
QelBool QelAudioInterpolatorResample(QelAudioInterpolator* interpolator, const void* input, QelUint inputCount,
                                     void* output, QelUint outputCount, QelUint channels, const QelMediaFormat* format);

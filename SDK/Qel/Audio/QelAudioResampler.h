// Streaming sample-rate conversion of one float channel, one sample at a
// time: push while the resampler is not ready to pull, pull while it is.
// After construction the first operation is a pull, which yields silence.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioResampler {
  QelAllocator* allocator;
  QelUint inputRate;
  QelUint outputRate;
  QelUint64 h;  // output/input ratio in 16.16, at most 1.0
  QelFloat32 outputScale;
  QelUint delay;
  QelUint readIndex;
  QelInt64 tracker;
  QelInt64 inputStep;  // the rates over their greatest common divisor
  QelInt64 outputStep;
  QelFloat32* history;  // 1024 samples
  QelUint currentPhase;
  QelUint numberOfPhases;
  QelUint* leftCounts;
  QelUint* rightCounts;
  QelFloat32* bank;  // numberOfPhases sets of 257 coefficients
  QelUint writeIndex;
  QelBool readyToPull;
};

// Null, nothing left behind, for a rate of 0, a down-sampling beyond 8:1, more
// than 512 phases, or when memory runs out.
QelAudioResampler* QelAudioResamplerConstruct(QelAudioResampler* resampler, QelUint inputRate, QelUint outputRate,
                                              QelAllocator* allocator);
void QelAudioResamplerDestruct(QelAudioResampler* resampler);
// False while the resampler is ready to pull.
QelBool QelAudioResamplerPushData(QelAudioResampler* resampler, QelFloat32 sample, QelBool* readyToPull);
// False while it is not ready to pull.
QelBool QelAudioResamplerPullData(QelAudioResampler* resampler, QelFloat32* sample, QelBool* readyToPull);
QelBool QelAudioResamplerIsReadyToPull(const QelAudioResampler* resampler);

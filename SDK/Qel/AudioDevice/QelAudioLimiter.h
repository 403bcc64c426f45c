// A look-ahead peak limiter for 16-bit output. It sums 16-bit inputs (or
// takes one 32-bit sum), delays the result by 5 ms (L frames), and where a
// sample would leave the 16-bit range lowers the gain along a raised-cosine
// ramp over the L frames before it, holds the lowest gain the block needed,
// and rises again over L frames after it, so the output never clips hard.
// Integer Q23 gains (1.0 = 8388608), 64-bit products, blocks of 10 ms.
// Up to 960 delayed samples: a set-up whose L x channels exceeds that (more
// than four channels at 48 kHz) passes the saturated sum through unlimited.
#pragma once

#include "Os/QelMutex.h"

constexpr QelInt QEL_AUDIOLIMITER_HISTORY = 960;

struct QelAudioLimiter {
  QelMutex lock;
  QelInt blockLength;  // 2 x L x channels samples
  QelInt blockCount;
  QelInt blockIndex;
  QelInt blocksProcessed;
  QelUint numberOfChannels;
  QelUint sampleRate;
  QelInt historyLength;  // L x channels
  QelInt rampLength;     // L, frames
  QelInt releaseRemaining;
  const QelInt64* ramp;
  QelInt16* output16;
  QelInt* output32;
  QelInt delayLine[QEL_AUDIOLIMITER_HISTORY];
  QelInt64 gainTrack[QEL_AUDIOLIMITER_HISTORY];
  QelInt attackStart;
  QelInt releaseEnd;
};

QelAudioLimiter* QelAudioLimiterConstruct(QelAudioLimiter* limiter, QelUint sampleRate, QelUint numberOfChannels);
void QelAudioLimiterDestruct(QelAudioLimiter* limiter);
// Sets up again for the current rate and channels: no delayed audio, gain 1.
void QelAudioLimiterReset(QelAudioLimiter* limiter);
void QelAudioLimiterSetRate(QelAudioLimiter* limiter, QelUint sampleRate, QelUint numberOfChannels);
// out = the limited sum of `inputCount` buffers of `count` samples, 5 ms late.
void QelAudioLimiterMixInt16(QelAudioLimiter* limiter, const QelInt16* const* inputs, QelInt16* output, QelUint count,
                             QelUint inputCount, QelUint sampleRate, QelUint numberOfChannels);
// The same for one 32-bit sum; the output holds 16-bit values.
void QelAudioLimiterProcessInt32(QelAudioLimiter* limiter, const QelInt* input, QelInt* output, QelUint count,
                                 QelUint sampleRate, QelUint numberOfChannels);
// Block kernels: `block` holds the previous L x channels samples (history)
// followed by `count` new ones, which are filled from the inputs (from
// `offset` on) and limited in place; the history takes the attack of an
// early overflow.
void QelAudioLimiterMixBlockInt16(QelAudioLimiter* limiter, const QelInt16* const* inputs, QelUint inputCount,
                                  QelUint offset, QelInt* block, QelInt count);
void QelAudioLimiterBlockInt32(QelAudioLimiter* limiter, const QelInt* input, QelInt* block, QelInt count);

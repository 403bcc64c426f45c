#include "AudioDevice/QelAudioLimiter.h"

#include <cmath>

namespace {

constexpr QelInt64 kLimiterUnity = 1 << 23;
constexpr QelUint kLimiterRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr QelInt kLimiterLengths[] = {40, 55, 80, 110, 120, 160, 220, 240};
constexpr QelInt kLimiterTableCount = 8;
constexpr QelInt kLimiterMaxLength = 240;

struct LimiterRampTables {
  QelInt64 entries[kLimiterTableCount][kLimiterMaxLength];
  LimiterRampTables() {
    for (QelInt t = 0; t < kLimiterTableCount; ++t) {
      const QelInt length = kLimiterLengths[t];
      for (QelInt k = 0; k < length; ++k) {
        const double s = std::sin(M_PI * k / (2.0 * (length - 1)));
        entries[t][k] = std::llround(static_cast<double>(kLimiterUnity) * s * s);
      }
    }
  }
};

const LimiterRampTables& LimiterTables() {
  static const LimiterRampTables tables;
  return tables;
}

QelInt LimiterTableIndex(QelUint sampleRate) {
  for (QelInt t = 0; t < kLimiterTableCount; ++t) {
    if (kLimiterRates[t] == sampleRate) return t;
  }
  return kLimiterTableCount - 1;
}

QelInt LimiterScale(QelInt64 x, QelInt64 gain) {
  const QelInt64 y = x * gain / kLimiterUnity;
  return static_cast<QelInt>(y < -32768 ? -32768 : y > 32767 ? 32767 : y);
}

QelBool LimiterFits(const QelAudioLimiter* limiter) {
  return limiter->historyLength > 0 && limiter->historyLength <= QEL_AUDIOLIMITER_HISTORY;
}

// Applies the pending release to the new samples, then the gain shape of an
// overflow in this block. `block` starts with the history.
void LimiterShape(QelAudioLimiter* limiter, QelInt* block, QelInt count) {
  const QelInt channels = static_cast<QelInt>(limiter->numberOfChannels);
  const QelInt history = limiter->historyLength;
  const QelInt length = limiter->rampLength;
  const QelInt frames = count / channels;
  QelInt* samples = block + history;
  // The release left by the previous block.
  QelInt consumed = 0;
  for (QelInt frame = 0; frame < frames && limiter->releaseRemaining > 0; ++frame, ++consumed) {
    for (QelInt c = 0; c < channels; ++c) {
      samples[frame * channels + c] = LimiterScale(samples[frame * channels + c], limiter->gainTrack[frame]);
    }
    --limiter->releaseRemaining;
  }
  for (QelInt i = 0; i < QEL_AUDIOLIMITER_HISTORY; ++i) {
    limiter->gainTrack[i] = i + consumed < QEL_AUDIOLIMITER_HISTORY ? limiter->gainTrack[i + consumed] : kLimiterUnity;
  }
  // Overflow detection, saturating what overflows.
  QelInt64 minGain = kLimiterUnity;
  QelInt first = -1;
  QelInt last = -1;
  for (QelInt frame = 0; frame < frames; ++frame) {
    for (QelInt c = 0; c < channels; ++c) {
      QelInt& x = samples[frame * channels + c];
      if (x >= -32768 && x < 32768) continue;
      const QelInt64 magnitude = x < 0 ? -static_cast<QelInt64>(x) : x;
      const QelInt64 needed = (32767 * kLimiterUnity) / magnitude;
      if (needed < minGain) minGain = needed;
      if (first < 0) first = frame;
      last = frame;
      x = x < 0 ? -32768 : 32767;
    }
  }
  if (first < 0) return;
  const QelInt64* table = limiter->ramp;
  auto envelope = [&](QelInt k) {
    return k < length ? minGain + (kLimiterUnity - minGain) * table[k] / kLimiterUnity : kLimiterUnity;
  };
  auto scaleFrame = [&](QelInt frame, QelInt64 gain) {
    for (QelInt c = 0; c < channels; ++c)
      samples[frame * channels + c] = LimiterScale(samples[frame * channels + c], gain);
  };
  // Attack: down the ramp over the L frames before the first overflow, into
  // the history when the overflow comes early.
  for (QelInt n = 1; n < length && first - n >= -(history / channels); ++n) scaleFrame(first - n, envelope(n));
  limiter->attackStart = first - length + 1;
  const QelInt holdEnd = channels == 1 ? last : frames - 1;
  for (QelInt frame = first; frame < holdEnd; ++frame) scaleFrame(frame, minGain);
  // Release: back up the ramp from the hold end; what runs past the block
  // goes into the gain track for the next one.
  QelInt pending = 0;
  for (QelInt j = 0; j < length; ++j) {
    const QelInt frame = holdEnd + j;
    if (frame < frames) {
      scaleFrame(frame, envelope(j));
    } else {
      QelInt64& track = limiter->gainTrack[frame - frames];
      track = track * envelope(j) / kLimiterUnity;
      pending = frame - frames + 1;
    }
  }
  limiter->releaseEnd = holdEnd + length;
  if (pending > limiter->releaseRemaining) limiter->releaseRemaining = pending;
}

// Runs the blocks of one call through `fill` (which writes the new samples
// after the history) and moves the delayed result to the output.
template <class Fill, class Out>
void LimiterRun(QelAudioLimiter* limiter, QelUint count, Fill fill, Out* output) {
  qel::MutexLock lock(&limiter->lock);
  QelInt block[3 * QEL_AUDIOLIMITER_HISTORY];
  const QelInt history = limiter->historyLength;
  QelUint done = 0;
  limiter->blockCount = static_cast<QelInt>((count + limiter->blockLength - 1) / limiter->blockLength);
  if (limiter->blockCount == 0) limiter->blockCount = 1;
  for (limiter->blockIndex = 0; limiter->blockIndex < limiter->blockCount; ++limiter->blockIndex) {
    const QelInt n = static_cast<QelInt>(
        count - done < static_cast<QelUint>(limiter->blockLength) ? count - done : limiter->blockLength);
    for (QelInt i = 0; i < history; ++i) block[i] = limiter->delayLine[i];
    fill(block, done, n);
    for (QelInt i = 0; i < n; ++i) output[done + i] = static_cast<Out>(block[i]);
    for (QelInt i = 0; i < history; ++i) limiter->delayLine[i] = block[n + i];
    done += static_cast<QelUint>(n);
    ++limiter->blocksProcessed;
  }
}

}  // namespace

QelAudioLimiter* QelAudioLimiterConstruct(QelAudioLimiter* limiter, QelUint sampleRate, QelUint numberOfChannels) {
  if (QelMutexConstruct(&limiter->lock) == nullptr) return nullptr;
  limiter->output16 = nullptr;
  limiter->output32 = nullptr;
  QelAudioLimiterSetRate(limiter, sampleRate, numberOfChannels);
  return limiter;
}

void QelAudioLimiterDestruct(QelAudioLimiter* limiter) { QelMutexDestruct(&limiter->lock); }

void QelAudioLimiterReset(QelAudioLimiter* limiter) {
  QelAudioLimiterSetRate(limiter, limiter->sampleRate, limiter->numberOfChannels);
}

void QelAudioLimiterSetRate(QelAudioLimiter* limiter, QelUint sampleRate, QelUint numberOfChannels) {
  const QelInt table = LimiterTableIndex(sampleRate);
  limiter->sampleRate = sampleRate;
  limiter->numberOfChannels = numberOfChannels;
  limiter->rampLength = kLimiterLengths[table];
  limiter->ramp = LimiterTables().entries[table];
  limiter->historyLength = limiter->rampLength * static_cast<QelInt>(numberOfChannels);
  limiter->blockLength = 2 * limiter->historyLength;
  limiter->blockCount = limiter->blockIndex = limiter->blocksProcessed = 0;
  limiter->releaseRemaining = 0;
  limiter->attackStart = limiter->releaseEnd = 0;
  for (QelInt i = 0; i < QEL_AUDIOLIMITER_HISTORY; ++i) {
    limiter->delayLine[i] = 0;
    limiter->gainTrack[i] = kLimiterUnity;
  }
}

void QelAudioLimiterMixBlockInt16(QelAudioLimiter* limiter, const QelInt16* const* inputs, QelUint inputCount,
                                  QelUint offset, QelInt* block, QelInt count) {
  QelInt* samples = block + limiter->historyLength;
  for (QelInt i = 0; i < count; ++i) {
    QelInt sum = 0;
    for (QelUint input = 0; input < inputCount; ++input) sum += inputs[input][offset + static_cast<QelUint>(i)];
    samples[i] = sum;
  }
  LimiterShape(limiter, block, count);
}

void QelAudioLimiterBlockInt32(QelAudioLimiter* limiter, const QelInt* input, QelInt* block, QelInt count) {
  QelInt* samples = block + limiter->historyLength;
  for (QelInt i = 0; i < count; ++i) samples[i] = input[i];
  LimiterShape(limiter, block, count);
}

void QelAudioLimiterMixInt16(QelAudioLimiter* limiter, const QelInt16* const* inputs, QelInt16* output, QelUint count,
                             QelUint inputCount, QelUint sampleRate, QelUint numberOfChannels) {
  if (sampleRate != limiter->sampleRate || numberOfChannels != limiter->numberOfChannels) {
    QelAudioLimiterSetRate(limiter, sampleRate, numberOfChannels);
  }
  limiter->output16 = output;
  if (!LimiterFits(limiter)) {
    for (QelUint i = 0; i < count; ++i) {
      QelInt sum = 0;
      for (QelUint input = 0; input < inputCount; ++input) sum += inputs[input][i];
      output[i] = static_cast<QelInt16>(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
    }
    return;
  }
  LimiterRun(
      limiter, count,
      [&](QelInt* block, QelUint done, QelInt n) {
        QelAudioLimiterMixBlockInt16(limiter, inputs, inputCount, done, block, n);
      },
      output);
}

void QelAudioLimiterProcessInt32(QelAudioLimiter* limiter, const QelInt* input, QelInt* output, QelUint count,
                                 QelUint sampleRate, QelUint numberOfChannels) {
  if (sampleRate != limiter->sampleRate || numberOfChannels != limiter->numberOfChannels) {
    QelAudioLimiterSetRate(limiter, sampleRate, numberOfChannels);
  }
  limiter->output32 = output;
  if (!LimiterFits(limiter)) {
    for (QelUint i = 0; i < count; ++i) output[i] = input[i] < -32768 ? -32768 : input[i] > 32767 ? 32767 : input[i];
    return;
  }
  LimiterRun(
      limiter, count,
      [&](QelInt* block, QelUint done, QelInt n) { QelAudioLimiterBlockInt32(limiter, input + done, block, n); },
      output);
}

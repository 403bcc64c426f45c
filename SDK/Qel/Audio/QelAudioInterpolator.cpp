#include "Audio/QelAudioInterpolator.h"

#include "Audio/Private/QelAudioFilter.h"
#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"
#include "Os/QelIntegerMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace qel::audio;

namespace {

#define INTERPOLATOR_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Interpolator, __VA_ARGS__)

constexpr QelFloat32 kClipLevel = 0.9999695f;

QelSizeT HistoryBytes(const QelAudioInterpolator* ip) {
  return static_cast<QelSizeT>(ip->channels) * kHistoryLength * ip->bytesPerSample;
}

QelSizeT BankBytes(const QelAudioInterpolator* ip) {
  return static_cast<QelSizeT>(kMaxPhases) * kMaxPhaseTaps * ip->bytesPerSample;
}

bool IsFloat(const QelAudioInterpolator* ip) { return ip->bytesPerSample == 4; }

void* History(const QelAudioInterpolator* ip) {
  return IsFloat(ip) ? static_cast<void*>(ip->floatHistory) : static_cast<void*>(ip->integerHistory);
}

void* Bank(const QelAudioInterpolator* ip) {
  return IsFloat(ip) ? static_cast<void*>(ip->floatBank) : static_cast<void*>(ip->integerBank);
}

void PushTimeStep(QelAudioInterpolator* ip, const QelUint8* input, QelUint step) {
  const QelUint channels = ip->channels;
  for (QelUint c = 0; c < channels; ++c) {
    const QelSizeT from = static_cast<QelSizeT>(step) * channels + c;
    const QelSizeT to = static_cast<QelSizeT>(c) * kHistoryLength + ip->writeIndex;
    if (IsFloat(ip)) {
      ip->floatHistory[to] = reinterpret_cast<const QelFloat32*>(input)[from];
    } else {
      ip->integerHistory[to] = reinterpret_cast<const QelInt16*>(input)[from];
    }
  }
  ip->writeIndex = (ip->writeIndex + 1) % kHistoryLength;
}

// The samples of one output time step from the current phase's set.
void Produce(QelAudioInterpolator* ip, QelUint centre, QelUint64 h, void* output, QelSizeT outStep) {
  const QelUint left = ip->leftCounts[ip->currentPhase];
  const QelUint taps = left + ip->rightCounts[ip->currentPhase];
  const QelUint start = (centre + kHistoryLength - (left - 1)) % kHistoryLength;
  const QelSizeT setAt = static_cast<QelSizeT>(ip->currentPhase) * kMaxPhaseTaps;
  if (IsFloat(ip)) {
    ip->clipScale = std::min(1.0f, ip->clipScale + ip->clipRecoveryStep);
    for (QelUint c = 0; c < ip->channels; ++c) {
      const QelFloat32 y = ApplyToRing(ip->floatHistory + static_cast<QelSizeT>(c) * kHistoryLength, start,
                                       ip->floatBank + setAt, taps) *
                           static_cast<QelFloat32>(h) / 65536.0f;
      if (std::fabs(y) > kClipLevel) {
        const QelFloat32 most = 1.0f / std::fabs(y);
        if (ip->clipScale > most) {
          ip->clipScale = most;
          ip->clipRecoveryStep = (1.0f - most) / 2000.0f;
          INTERPOLATOR_LOG(QEL_LOGLEVEL_Debug, "scale factor changed to: %.8f", static_cast<double>(most));
        }
      }
      static_cast<QelFloat32*>(output)[outStep * ip->channels + c] = ip->clipScale * y;
    }
    return;
  }
  for (QelUint c = 0; c < ip->channels; ++c) {
    const QelInt64 sum = ApplyToRing(ip->integerHistory + static_cast<QelSizeT>(c) * kHistoryLength, start,
                                     ip->integerBank + setAt, taps);
    // The filter overshoots on full-scale input: saturate rather than wrap.
    const QelInt64 value = (static_cast<QelInt64>(static_cast<QelInt>(sum >> 15)) * static_cast<QelInt64>(h)) >> 16;
    static_cast<QelInt16*>(output)[outStep * ip->channels + c] =
        static_cast<QelInt16>(std::clamp<QelInt64>(value, INT16_MIN, INT16_MAX));
  }
}

// Checks the sizes and, when they changed, takes the new phase count.
bool TakeCounts(QelAudioInterpolator* ip, QelUint in, QelUint out) {
  if (in == ip->lastInputCount && out == ip->lastOutputCount) return true;
  const QelUint64 multiple = static_cast<QelUint64>(in) / QelGreatestCommonDivisor(in, out) * out;
  if (multiple / in > kMaxPhases) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error,
                     "least common multiple of input and output number of samples divided by the input number of "
                     "samples can't exceed %u.",
                     static_cast<QelUint>(multiple / in));
    return false;
  }
  ip->lastInputCount = in;
  ip->lastOutputCount = out;
  const auto phases = static_cast<QelUint>(multiple / in);
  const auto overOutput = static_cast<QelUint>(multiple / out);
  if (phases != ip->numberOfPhases || overOutput != ip->multipleOverOutput) {
    ip->numberOfPhases = phases;
    ip->multipleOverOutput = overOutput;
    ip->phasesBuilt = 0;
    ip->currentPhase = 0;
  }
  return true;
}

// Equal sizes: a copy, whose time steps also enter the history so that a
// later conversion starts from them.
void Copy(QelAudioInterpolator* ip, const void* input, QelUint count, void* output) {
  std::memcpy(output, input, static_cast<QelSizeT>(count) * ip->bytesPerSample);
  const QelUint steps = count / ip->channels;
  for (QelUint step = steps > kHistoryLength ? steps - kHistoryLength : 0; step < steps; ++step) {
    PushTimeStep(ip, static_cast<const QelUint8*>(input), step);
  }
}

}  // namespace

QelAudioInterpolator* QelAudioInterpolatorConstruct(QelAudioInterpolator* ip, QelUint channels,
                                                    const QelMediaFormat* format, QelAllocator* allocator) {
  const QelUint bytesPerSample = QelAudioFormatGetBytesPerSample(format);
  if (bytesPerSample == 0) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "format should be either in16 or fl32");
    return nullptr;
  }
  if (channels == 0) return nullptr;
  ip->allocator = allocator;
  ip->bytesPerSample = bytesPerSample;
  ip->channels = channels;
  ip->floatHistory = nullptr;
  ip->integerHistory = nullptr;
  ip->floatBank = nullptr;
  ip->integerBank = nullptr;
  void* history = QelAllocatorAllocate(allocator, HistoryBytes(ip));
  void* bank = history == nullptr ? nullptr : QelAllocatorAllocate(allocator, BankBytes(ip));
  if (bank == nullptr) {
    if (history != nullptr) QelAllocatorDeallocate(allocator, history, HistoryBytes(ip));
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "can't allocate memory.");
    return nullptr;
  }
  if (IsFloat(ip)) {
    ip->floatHistory = static_cast<QelFloat32*>(history);
    ip->floatBank = static_cast<QelFloat32*>(bank);
  } else {
    ip->integerHistory = static_cast<QelInt16*>(history);
    ip->integerBank = static_cast<QelInt16*>(bank);
  }
  QelMediaFormatConstructCopy(&ip->format, format);
  QelAudioInterpolatorReset(ip);
  return ip;
}

QelAudioInterpolator* QelAudioInterpolatorConstructCopy(QelAudioInterpolator* ip, const QelAudioInterpolator* source) {
  if (QelAudioInterpolatorConstruct(ip, source->channels, &source->format, source->allocator) == nullptr) {
    return nullptr;
  }
  std::memcpy(History(ip), History(source), HistoryBytes(ip));
  std::memcpy(Bank(ip), Bank(source), BankBytes(ip));
  std::memcpy(ip->leftCounts, source->leftCounts, sizeof ip->leftCounts);
  std::memcpy(ip->rightCounts, source->rightCounts, sizeof ip->rightCounts);
  ip->currentPhase = source->currentPhase;
  ip->phasesBuilt = source->phasesBuilt;
  ip->accumulator = source->accumulator;
  ip->writeIndex = source->writeIndex;
  ip->lastInputCount = source->lastInputCount;
  ip->lastOutputCount = source->lastOutputCount;
  ip->numberOfPhases = source->numberOfPhases;
  ip->multipleOverOutput = source->multipleOverOutput;
  ip->firstRun = source->firstRun;
  return ip;
}

void QelAudioInterpolatorDestruct(QelAudioInterpolator* ip) {
  QelAllocatorDeallocate(ip->allocator, History(ip), HistoryBytes(ip));
  QelAllocatorDeallocate(ip->allocator, Bank(ip), BankBytes(ip));
  QelMediaFormatDestruct(&ip->format);
}

QelBool QelAudioInterpolatorReset(QelAudioInterpolator* ip) {
  std::memset(History(ip), 0, HistoryBytes(ip));
  ip->currentPhase = 0;
  ip->phasesBuilt = 0;
  ip->accumulator = 0;
  ip->writeIndex = 0;
  ip->lastInputCount = 0;
  ip->lastOutputCount = 0;
  ip->numberOfPhases = 0;
  ip->multipleOverOutput = 0;
  ip->clipScale = 1.0f;
  ip->clipRecoveryStep = 0;
  ip->firstRun = true;
  return true;
}

QelBool QelAudioInterpolatorResample(QelAudioInterpolator* ip, const void* input, QelUint inputCount, void* output,
                                     QelUint outputCount, QelUint channels, const QelMediaFormat* format) {
  const QelUint in = inputCount & 0xFFFF;
  const QelUint out = outputCount & 0xFFFF;
  if (channels != ip->channels) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "QelAudioInterpolator has %u channels, can't process data with %u channels.",
                     ip->channels, channels);
    return false;
  }
  if (in % channels != 0 || out % channels != 0) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "input or output number of samples is not a multiple of num channels.");
    return false;
  }
  if (!QelMediaFormatEqual(format, &ip->format)) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "formats don't match.\n");
    return false;
  }
  if (in == 0 || out == 0) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "input/output num samples are zero, no resampling necessary");
    return true;
  }
  if (static_cast<QelUint64>(out) * kMaxDownsampling < in) {
    INTERPOLATOR_LOG(QEL_LOGLEVEL_Error, "QelAudioInterpolator doesn't support downsampling ratios more than %u.",
                     kMaxDownsampling);
    return false;
  }
  if (in == out) {
    Copy(ip, input, in, output);
    return true;
  }
  if (!TakeCounts(ip, in, out)) return false;
  const FilterRatio ratio = GetFilterRatio(in, out);
  // Starting one input block ahead makes the first block push every one of
  // its time steps, as later blocks do; starting at `out` would leave the
  // first block's last time steps out and put a seam after it.
  if (ip->firstRun) {
    ip->accumulator = static_cast<QelInt64>(out) + in;
    ip->firstRun = false;
  }
  const QelUint inputSteps = in / channels;
  const QelUint outputSteps = out / channels;
  QelUint pushed = 0;
  for (QelUint step = 0; step < outputSteps; ++step) {
    while (ip->accumulator > out) {
      ip->accumulator -= out;
      if (pushed < inputSteps) {
        PushTimeStep(ip, static_cast<const QelUint8*>(input), pushed++);
      } else {
        INTERPOLATOR_LOG(QEL_LOGLEVEL_Debug, "no more input to push to buffer.");
      }
    }
    if (ip->phasesBuilt < ip->numberOfPhases) {
      const QelUint64 offset = PhaseOffset(out - static_cast<QelUint64>(ip->accumulator), out, ratio.step);
      ip->currentPhase = ip->phasesBuilt++;
      const QelSizeT setAt = static_cast<QelSizeT>(ip->currentPhase) * kMaxPhaseTaps;
      if (IsFloat(ip)) {
        BuildPhase(offset, ratio.step, ip->floatBank + setAt, &ip->leftCounts[ip->currentPhase],
                   &ip->rightCounts[ip->currentPhase]);
      } else {
        BuildPhase(offset, ratio.step, ip->integerBank + setAt, &ip->leftCounts[ip->currentPhase],
                   &ip->rightCounts[ip->currentPhase]);
      }
    }
    const QelUint centre = (ip->writeIndex + kHistoryLength - ratio.delay) % kHistoryLength;
    Produce(ip, centre, ratio.h, output, step);
    ip->currentPhase = (ip->currentPhase + 1) % ip->phasesBuilt;
    ip->accumulator += in;
  }
  if (pushed < inputSteps) INTERPOLATOR_LOG(QEL_LOGLEVEL_Debug, "%u input samples omitted", inputSteps - pushed);
  return true;
}

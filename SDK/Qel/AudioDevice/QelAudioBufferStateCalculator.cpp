#include "AudioDevice/QelAudioBufferStateCalculator.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <cstdint>

namespace {

constexpr QelInt64 kStateCalculatorUnset = INT64_MAX;
constexpr QelInt64 kStateCalculatorMs = 1000000;
constexpr QelInt64 kStateCalculatorFluke = 1000 * kStateCalculatorMs;
constexpr QelTime kStateCalculatorBackOff = 1000000;

QelInt64 StateCalculatorClamp(QelInt64 value, QelInt64 low, QelInt64 high) {
  return value < low ? low : value > high ? high : value;
}

QelInt64 StateCalculatorAbs(QelInt64 value) { return value < 0 ? -value : value; }

// Media times may wrap: their difference is taken modulo 2^64. The deviation
// of the arrival step from the media step is then held in 128 bits and
// saturated, since a peer's media times may lie anywhere.
QelInt64 StateCalculatorDeviation(QelInt64 arrival, QelInt64 previousArrival, QelInt64 elapsed,
                                  QelInt64 previousElapsed) {
  const QelInt64 mediaStep =
      static_cast<QelInt64>(static_cast<QelUint64>(elapsed) - static_cast<QelUint64>(previousElapsed));
  const __int128 deviation = static_cast<__int128>(arrival) - previousArrival - mediaStep;
  const __int128 magnitude = deviation < 0 ? -deviation : deviation;
  return magnitude > INT64_MAX ? INT64_MAX : static_cast<QelInt64>(magnitude);
}

void StateCalculatorSetThresholds(QelInt64* thresholds, QelInt64 u, QelInt64 w) {
  thresholds[0] = u;
  thresholds[1] = u + w;
  thresholds[2] = u + 3 * w;
  thresholds[3] = u + 4 * w;
  thresholds[4] = u + 6 * w;
}

}  // namespace

QelAudioBufferJitterStatistics* QelAudioBufferJitterStatisticsConstruct(QelAudioBufferJitterStatistics* statistics,
                                                                        QelInt64 windowLength,
                                                                        QelAllocator* allocator) {
  statistics->allocator = allocator;
  statistics->windowLength = windowLength;
  QelAudioBufferJitterStatisticsReset(statistics);
  return statistics;
}

void QelAudioBufferJitterStatisticsReset(QelAudioBufferJitterStatistics* statistics) {
  statistics->windowStart = kStateCalculatorUnset;
  statistics->currentWindowMaximum = 0;
  statistics->previousWindowMaximum = 0;
  statistics->currentWindowMinimum = 0;
  statistics->previousWindowMinimum = 0;
  statistics->jitter = 0;
  statistics->spikeCount = 0;
  statistics->spikeValue = kStateCalculatorUnset;
}

void QelAudioBufferJitterStatisticsUpdate(QelAudioBufferJitterStatistics* statistics, QelInt64 arrivalTime,
                                          QelInt64 jitter) {
  QelAudioBufferJitterStatistics& s = *statistics;
  if (s.windowStart == kStateCalculatorUnset) {
    s.currentWindowMaximum = s.previousWindowMaximum = jitter;
    s.currentWindowMinimum = s.previousWindowMinimum = jitter;
    s.windowStart = arrivalTime;
    return;
  }
  s.jitter += (jitter - s.jitter) / 16;
  QelInt64 value = jitter;
  if (jitter > StateCalculatorAbs(3 * s.jitter)) {
    s.spikeValue = s.spikeValue == kStateCalculatorUnset ? jitter : s.spikeValue + (jitter - s.spikeValue) / 16;
    // A few spikes count as they are; a run of them counts as their average.
    if (++s.spikeCount > 3) value = s.spikeValue;
  }
  if (value > s.currentWindowMaximum) s.currentWindowMaximum = value;
  if (value < s.currentWindowMinimum) s.currentWindowMinimum = value;
  const QelInt64 sinceStart = arrivalTime - s.windowStart;
  if (sinceStart > 2 * s.windowLength) {
    s.windowStart = arrivalTime;
  } else if (sinceStart > s.windowLength) {
    s.previousWindowMaximum = s.currentWindowMaximum;
    s.previousWindowMinimum = s.currentWindowMinimum;
    s.currentWindowMaximum = INT64_MIN + 1;
    s.currentWindowMinimum = kStateCalculatorUnset;
    s.spikeCount = 0;
    s.spikeValue = kStateCalculatorUnset;
    s.windowStart = arrivalTime;
  }
}

QelInt64 QelAudioBufferJitterStatisticsGetMax(const QelAudioBufferJitterStatistics* statistics) {
  return statistics->currentWindowMaximum > statistics->previousWindowMaximum ? statistics->currentWindowMaximum
                                                                              : statistics->previousWindowMaximum;
}

QelInt64 QelAudioBufferJitterStatisticsGetMin(const QelAudioBufferJitterStatistics* statistics) {
  return statistics->currentWindowMinimum < statistics->previousWindowMinimum ? statistics->currentWindowMinimum
                                                                              : statistics->previousWindowMinimum;
}

QelAudioBufferStateCalculator* QelAudioBufferStateCalculatorConstruct(QelAudioBufferStateCalculator* calculator,
                                                                      QelInt64 windowLength, const char* name,
                                                                      QelAllocator* allocator) {
  if (QelStringConstructCStr(&calculator->name, name, allocator) == nullptr) return nullptr;
  QelAudioSpinLockConstruct(&calculator->lock, kStateCalculatorBackOff);
  calculator->allocator = allocator;
  const QelInt64 initial[QEL_AUDIOBUFFER_THRESHOLD_COUNT] = {40, 50, 80, 90, 100};
  for (QelSizeT i = 0; i < QEL_AUDIOBUFFER_THRESHOLD_COUNT; ++i) {
    calculator->thresholds[i] = calculator->readerThresholds[i] = initial[i] * kStateCalculatorMs;
  }
  QelAudioBufferJitterStatisticsConstruct(&calculator->jitterStatistics, windowLength, allocator);
  calculator->previousArrivalTime = 0;
  calculator->previousElapsedTime = 0;
  calculator->maxDelayValue = 0;
  calculator->state = QEL_AUDIOBUFFERSTATE_Charging;
  calculator->deJitter = 1;
  return calculator;
}

void QelAudioBufferStateCalculatorDestruct(QelAudioBufferStateCalculator* calculator) {
  QelAudioSpinLockDestruct(&calculator->lock);
  QelStringDestruct(&calculator->name);
}

void QelAudioBufferStateCalculatorUpdateInputs(QelAudioBufferStateCalculator* calculator, QelInt64 elapsedTime,
                                               QelInt64 arrivalTime) {
  QelAudioBufferStateCalculator& c = *calculator;
  const char* name = QelStringCStr(&c.name);
  QelAudioSpinLockLock(&c.lock);
  QelInt64 u = 0;
  QelInt64 w = 0;
  QelBool adjust = true;
  if (c.previousArrivalTime == 0) {
    QelAudioBufferJitterStatisticsUpdate(&c.jitterStatistics, arrivalTime, 0);
    u = w = 20 * kStateCalculatorMs;
  } else if (elapsedTime == 0) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                      "State calculator %s: received frame with elapsed time 0, not updating state calculator.", name);
    adjust = false;
  } else {
    const QelInt64 deviation =
        StateCalculatorDeviation(arrivalTime, c.previousArrivalTime, elapsedTime, c.previousElapsedTime);
    if (deviation >= kStateCalculatorFluke) {
      QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                        "state calculator %s: Large delay detected on input - %lld ms is larger than fluke delay %lld "
                        "ms, ignoring",
                        name, static_cast<long long>(deviation / kStateCalculatorMs), 1000LL);
    } else {
      QelAudioBufferJitterStatisticsUpdate(&c.jitterStatistics, arrivalTime, deviation);
    }
    u = StateCalculatorClamp(QelAudioBufferJitterStatisticsGetMax(&c.jitterStatistics), 20 * kStateCalculatorMs,
                             400 * kStateCalculatorMs);
    w = StateCalculatorClamp(c.jitterStatistics.jitter, 20 * kStateCalculatorMs, 100 * kStateCalculatorMs);
  }
  if (adjust && u != c.maxDelayValue) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Info, QEL_AUDIOLOG_Buffer,
                      "state calculator %s: readjusting max delay value from %lld to %lld, jitter is %lld", name,
                      static_cast<long long>(c.maxDelayValue / kStateCalculatorMs),
                      static_cast<long long>(u / kStateCalculatorMs), static_cast<long long>(w / kStateCalculatorMs));
    c.maxDelayValue = u;
    StateCalculatorSetThresholds(c.thresholds, u, w);
  }
  c.previousArrivalTime = arrivalTime;
  c.previousElapsedTime = elapsedTime;
  if (!QelAudioSpinLockUnlock(&c.lock)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer, "state calculator %s: problem unlocking on input.",
                      name);
  }
}

QelInt QelAudioBufferStateCalculatorGetState(QelAudioBufferStateCalculator* calculator, QelInt64 buffered,
                                             QelInt64* thresholds) {
  QelAudioBufferStateCalculator& c = *calculator;
  if (QelAudioSpinLockTryLock(&c.lock)) {
    for (QelSizeT i = 0; i < QEL_AUDIOBUFFER_THRESHOLD_COUNT; ++i) c.readerThresholds[i] = c.thresholds[i];
    if (!QelAudioSpinLockUnlock(&c.lock)) {
      QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer, "state calculator %s: problem unlocking on output.",
                        QelStringCStr(&c.name));
    }
  }
  const QelInt64* t = c.readerThresholds;
  if (__atomic_load_n(&c.deJitter, __ATOMIC_ACQUIRE) == 0) {
    c.state = QEL_AUDIOBUFFERSTATE_Normal;
  } else if (c.state == QEL_AUDIOBUFFERSTATE_Charging) {
    if (buffered > t[1]) c.state = QEL_AUDIOBUFFERSTATE_Normal;
  } else if (c.state == QEL_AUDIOBUFFERSTATE_Normal) {
    if (buffered == 0) {
      c.state = QEL_AUDIOBUFFERSTATE_Charging;
    } else if (buffered > t[4]) {
      c.state = QEL_AUDIOBUFFERSTATE_Discharging;
    }
  } else if (buffered < t[2]) {
    c.state = QEL_AUDIOBUFFERSTATE_Normal;
  }
  if (thresholds != nullptr) {
    for (QelSizeT i = 0; i < QEL_AUDIOBUFFER_THRESHOLD_COUNT; ++i) thresholds[i] = t[i];
  }
  return c.state;
}

QelBool QelAudioBufferStateCalculatorSetDeJitter(QelAudioBufferStateCalculator* calculator, QelBool deJitter) {
  QelInt expected = __atomic_load_n(&calculator->deJitter, __ATOMIC_ACQUIRE);
  if (__atomic_compare_exchange_n(&calculator->deJitter, &expected, deJitter ? 1 : 0, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    return true;
  }
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                    "State calculator %s: dejitter value changed from another thread while this function was being "
                    "called.",
                    QelStringCStr(&calculator->name));
  return false;
}

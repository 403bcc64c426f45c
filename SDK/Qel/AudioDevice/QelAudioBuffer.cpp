#include "AudioDevice/QelAudioBuffer.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelInt64 kAudioBufferMs = 1000000;
constexpr QelInt64 kAudioBufferWindow = 60000 * kAudioBufferMs;
constexpr QelTime kAudioBufferBackOff = 1000000;

QelInt64 AudioBufferSerialDifference(QelInt64 a, QelInt64 b) {
  return static_cast<QelInt64>(static_cast<QelUint64>(a) - static_cast<QelUint64>(b));
}

QelUint AudioBufferToMs(QelInt64 ns) { return static_cast<QelUint>(ns / kAudioBufferMs); }

// Whether a frame at `elapsed` goes into the ring; logs what is skipped.
QelBool AudioBufferAcceptsFrame(QelAudioBuffer* buffer, QelInt64 elapsed, QelInt64 duration, QelBool discontinuous) {
  const QelInt64 expected = buffer->expectedElapsedTime;
  if (elapsed == 0 || expected == 0 || discontinuous) return true;
  const QelInt64 difference = AudioBufferSerialDifference(elapsed, expected);
  if (difference > -duration / 2 && difference < duration / 2) return true;
  const char* name = QelStringCStr(&buffer->name);
  if (difference > 0) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                      "Buffer %s missing frame(s). Current elapsed time %dmsec, expected time %dmsec.", name,
                      static_cast<QelInt>(elapsed / kAudioBufferMs), static_cast<QelInt>(expected / kAudioBufferMs));
    return true;
  }
  // Further back than the ring reaches is no reordering but a new timeline.
  const QelInt64 reach = static_cast<QelInt64>(buffer->ringBuffer.slotCount) * buffer->intervalNs;
  if (difference < -reach) return true;
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                    "Buffer %s received out of order frame, expected time %dmsec, current time %dmsec.", name,
                    static_cast<QelInt>(expected / kAudioBufferMs), static_cast<QelInt>(elapsed / kAudioBufferMs));
  return false;
}

void AudioBufferNoteSpeech(QelAudioBuffer* buffer, const QelAudioFrame* frame) {
  QelBool speech = false;
  if (buffer->speechAware || !QelAudioFrameGetSpeechDetected(frame, &speech)) return;
  if (buffer->firstSpeechValuePending) {
    buffer->firstSpeechValue = speech;
    buffer->firstSpeechValuePending = false;
  } else if (speech != buffer->firstSpeechValue) {
    buffer->speechAware = true;
  }
}

QelBool AudioBufferQueue(QelAudioBuffer* buffer, const QelAudioFrame* frame) {
  QelBool available = false;
  if (!QelAudioFrameRepacketizerInputAudioFrame(&buffer->repacketizer, frame, &available)) return false;
  while (available) {
    QelAudioFrame* piece = QelAudioFrameFactoryGetFrame(&buffer->frameFactory);
    if (piece == nullptr || !QelAudioFrameRepacketizerFillAudioFrame(&buffer->repacketizer, piece, &available)) {
      QelAudioFrameRepacketizerReset(&buffer->repacketizer);
      return false;
    }
    QelBool full = false;
    if (!QelAudioRingBufferInsertAudioFrame(&buffer->ringBuffer, piece, &full)) {
      QelAudioFrameRepacketizerReset(&buffer->repacketizer);
      return false;
    }
    if (full) {
      QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer, "Buffer %s full, dropping audio frame.",
                        QelStringCStr(&buffer->name));
    }
  }
  return true;
}

void AudioBufferPublish(QelAudioBuffer* buffer) {
  if (!QelAudioSpinLockTryLock(&buffer->statisticsLock)) return;
  QelAudioBufferStatisticsAssign(&buffer->publishedStatistics, &buffer->workingStatistics);
  QelAudioSpinLockUnlock(&buffer->statisticsLock);
}

}  // namespace

QelAudioBuffer* QelAudioBufferConstruct(QelAudioBuffer* buffer, QelUint sampleRate, QelUint numberOfChannels,
                                        const QelMediaFormat* format, QelUint interval, QelUint capacity,
                                        const char* name, QelAllocator* allocator) {
  buffer->allocator = allocator;
  const QelUint samples = static_cast<QelUint>(static_cast<QelUint64>(sampleRate) * numberOfChannels * interval / 1000);
  if (QelStringConstructCStr(&buffer->name, name, allocator) == nullptr) return nullptr;
  if (QelAudioFrameFactoryConstruct(&buffer->frameFactory, sampleRate, numberOfChannels, format, samples, name,
                                    allocator) != nullptr) {
    if (QelAudioFrameRepacketizerConstruct(&buffer->repacketizer, format, sampleRate, numberOfChannels, interval,
                                           allocator) != nullptr) {
      QelAudioFrameRepacketizerSetName(&buffer->repacketizer, name);
      if (QelAudioRingBufferConstruct(&buffer->ringBuffer, sampleRate, numberOfChannels, format, interval, capacity,
                                      name, allocator) != nullptr) {
        if (QelAudioBufferStateCalculatorConstruct(&buffer->stateCalculator, kAudioBufferWindow, name, allocator) !=
            nullptr) {
          if (QelAudioBufferStatisticsConstruct(&buffer->workingStatistics, name, allocator) != nullptr) {
            if (QelAudioBufferStatisticsConstructCopy(&buffer->publishedStatistics, &buffer->workingStatistics) !=
                nullptr) {
              if (QelAudioBufferStatisticsConstructCopy(&buffer->readerStatistics, &buffer->workingStatistics) !=
                  nullptr) {
                QelAudioSpinLockConstruct(&buffer->statisticsLock, kAudioBufferBackOff);
                buffer->deactivationRequest = 0;
                buffer->speechAware = false;
                buffer->firstSpeechValuePending = true;
                buffer->firstSpeechValue = false;
                buffer->intervalNs = static_cast<QelInt64>(interval) * kAudioBufferMs;
                buffer->expectedElapsedTime = 0;
                return buffer;
              }
              QelAudioBufferStatisticsDestruct(&buffer->publishedStatistics);
            }
            QelAudioBufferStatisticsDestruct(&buffer->workingStatistics);
          }
          QelAudioBufferStateCalculatorDestruct(&buffer->stateCalculator);
        }
        QelAudioRingBufferDestruct(&buffer->ringBuffer);
      }
      QelAudioFrameRepacketizerDestruct(&buffer->repacketizer);
    }
    QelAudioFrameFactoryDestruct(&buffer->frameFactory);
  }
  QelStringDestruct(&buffer->name);
  return nullptr;
}

void QelAudioBufferDestruct(QelAudioBuffer* buffer) {
  const QelAudioBufferStatistics& totals = buffer->workingStatistics;
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                    "Audio Buffer %s being destroyed total overrun: %u ms, total underrun %u ms total played: %u ms",
                    QelStringCStr(&buffer->name), AudioBufferToMs(totals.totalOverrun),
                    AudioBufferToMs(totals.totalUnderrun), AudioBufferToMs(totals.totalPlayed));
  QelAudioSpinLockDestruct(&buffer->statisticsLock);
  QelAudioBufferStatisticsDestruct(&buffer->readerStatistics);
  QelAudioBufferStatisticsDestruct(&buffer->publishedStatistics);
  QelAudioBufferStatisticsDestruct(&buffer->workingStatistics);
  QelAudioBufferStateCalculatorDestruct(&buffer->stateCalculator);
  QelAudioRingBufferDestruct(&buffer->ringBuffer);
  QelAudioFrameRepacketizerDestruct(&buffer->repacketizer);
  QelAudioFrameFactoryDestruct(&buffer->frameFactory);
  QelStringDestruct(&buffer->name);
}

QelBool QelAudioBufferInsertAudioFrame(QelAudioBuffer* buffer, const QelAudioFrame* frame) {
  return QelAudioBufferInsertAudioFrameAt(buffer, frame, QelTimeGetCurrentMonotonicTime());
}

QelBool QelAudioBufferInsertAudioFrameAt(QelAudioBuffer* buffer, const QelAudioFrame* frame, QelInt64 arrivalTime) {
  if (QelAudioFrameIsEmpty(frame)) return false;
  QelBool discontinuous = false;
  QelAudioFrameGetDiscontinuityBit(frame, &discontinuous);
  if (discontinuous) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Info, QEL_AUDIOLOG_Buffer,
                      "buffer %s received audio frame with discontinuity bit set.", QelStringCStr(&buffer->name));
  }
  QelInt pending = 1;
  if (__atomic_compare_exchange_n(&buffer->deactivationRequest, &pending, 0, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    buffer->expectedElapsedTime = 0;
  }
  QelInt64 elapsed = QelMediaFrameGetElapsedTime(frame);
  if (elapsed == QEL_TIME_INFINITE) elapsed = 0;
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  const QelUint rate = QelAudioFrameGetSampleRate(frame);
  if (channels == 0 || rate == 0) return false;
  const QelInt64 duration = static_cast<QelInt64>(QelAudioFrameGetNumberOfSamples(frame)) * 1000000000 /
                            (static_cast<QelInt64>(channels) * rate);
  if (!AudioBufferAcceptsFrame(buffer, elapsed, duration, discontinuous)) return true;
  QelAudioBufferStateCalculatorUpdateInputs(&buffer->stateCalculator, elapsed, arrivalTime);
  AudioBufferNoteSpeech(buffer, frame);
  if (!AudioBufferQueue(buffer, frame)) return false;
  buffer->expectedElapsedTime =
      static_cast<QelInt64>(static_cast<QelUint64>(elapsed) + static_cast<QelUint64>(duration));
  return true;
}

QelBool QelAudioBufferFillAudioFrame(QelAudioBuffer* buffer, const QelAudioFrame* frame) {
  QelAudioBufferStatistics& statistics = buffer->workingStatistics;
  const char* name = QelStringCStr(&buffer->name);
  const QelInt64 interval = buffer->intervalNs;
  QelInt64 buffered = QelAudioRingBufferGetBufferedDuration(&buffer->ringBuffer);
  QelInt state = QelAudioBufferStateCalculatorGetState(&buffer->stateCalculator, buffered, statistics.thresholds);
  QelBool filled = false;
  QelUint dropped = 0;
  if (state == QEL_AUDIOBUFFERSTATE_Charging) {
    statistics.totalUnderrun += interval;
  } else {
    QelBool empty = false;
    if (!QelAudioRingBufferGetAudioFrame(&buffer->ringBuffer, frame, &empty)) return false;
    if (empty) {
      // Nothing was taken: the caller's frame still holds what it played last.
      QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Buffer,
                        "Buffer %s is empty but the buffer state says not charging, something went wrong here.", name);
    } else {
      filled = true;
      statistics.totalPlayed += interval;
      while (state == QEL_AUDIOBUFFERSTATE_Discharging) {
        QelBool speech = false;
        if (buffer->speechAware && QelAudioFrameGetSpeechDetected(frame, &speech) && speech) break;
        if (!QelAudioRingBufferGetAudioFrame(&buffer->ringBuffer, frame, &empty)) return false;
        if (empty) {
          QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Buffer,
                            "Buffer %s is empty but the buffer state says not charging, something went wrong here.",
                            name);
          break;
        }
        buffered = QelAudioRingBufferGetBufferedDuration(&buffer->ringBuffer);
        state = QelAudioBufferStateCalculatorGetState(&buffer->stateCalculator, buffered, statistics.thresholds);
        statistics.totalOverrun += interval;
        ++dropped;
      }
    }
  }
  statistics.bufferedNs = buffered;
  statistics.bufferedMs = buffered / kAudioBufferMs;
  statistics.energy = filled ? QelAudioFrameGetEnergy(frame) : statistics.energy;
  statistics.lastFillTime = QelTimeGetCurrentMonotonicTime();
  if (dropped != 0) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Buffer,
                      "Buffer %s discharged %ums of audio, buffer: %u ms, over: %u ms, under %u ms total: %u ms", name,
                      AudioBufferToMs(dropped * interval), AudioBufferToMs(buffered),
                      AudioBufferToMs(statistics.totalOverrun), AudioBufferToMs(statistics.totalUnderrun),
                      AudioBufferToMs(statistics.totalPlayed));
  }
  AudioBufferPublish(buffer);
  return filled;
}

void QelAudioBufferSetActiveStatus(QelAudioBuffer* buffer, QelBool active) {
  if (active) return;
  QelInt none = 0;
  if (!__atomic_compare_exchange_n(&buffer->deactivationRequest, &none, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Debug, QEL_AUDIOLOG_Buffer,
                      "Audio buffer %s: earlier call to deactivate buffer not executed yet.",
                      QelStringCStr(&buffer->name));
  }
}

QelBool QelAudioBufferSetDeJitter(QelAudioBuffer* buffer, QelBool deJitter) {
  return QelAudioBufferStateCalculatorSetDeJitter(&buffer->stateCalculator, deJitter);
}

const QelAudioBufferStatistics* QelAudioBufferGetStatistics(QelAudioBuffer* buffer) {
  QelAudioSpinLockLock(&buffer->statisticsLock);
  QelAudioBufferStatisticsAssign(&buffer->readerStatistics, &buffer->publishedStatistics);
  QelAudioSpinLockUnlock(&buffer->statisticsLock);
  return &buffer->readerStatistics;
}

QelUint QelAudioBufferGetBufferedMs(QelAudioBuffer* buffer) {
  QelAudioSpinLockLock(&buffer->statisticsLock);
  const QelInt64 buffered = buffer->publishedStatistics.bufferedMs;
  QelAudioSpinLockUnlock(&buffer->statisticsLock);
  return static_cast<QelUint>(buffered);
}

QelUint QelAudioBufferGetTargetDelayMs(QelAudioBuffer* buffer) {
  QelAudioSpinLockLock(&buffer->statisticsLock);
  const QelInt64* t = buffer->publishedStatistics.thresholds;
  const QelInt64 target = (t[1] + t[2]) / 2;
  QelAudioSpinLockUnlock(&buffer->statisticsLock);
  return AudioBufferToMs(target);
}

QelBool QelAudioBufferStartHook(QelAudioBuffer*) { return false; }

void QelAudioBufferStopHook(QelAudioBuffer*) {}

QelBool QelAudioBufferGetHookState(QelAudioBuffer*) { return false; }

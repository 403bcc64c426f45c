// The capture path: device blocks from the platform thread into packets and
// the ring, the processing thread, and each packet's way through the
// pipeline, tones, mute, volume, energy and conversion to the callback.
#include "AudioDevice/Private/QelAudioCapturerInternal.h"

#include "Audio/QelAudioLevels.h"
#include "Os/QelTimeInline.h"

#include <algorithm>

namespace {

constexpr QelUint64 kPathReportNs = 10000000000ull;
constexpr QelInt64 kPathMsNs = 1000000;

QelInt64 PathNow() { return QelTimeGetCurrentMonotonicTime(); }

QelInt64 PathIntervalNs(const QelAudioCapturer* c) { return static_cast<QelInt64>(c->packetInterval) * kPathMsNs; }

QelFloat32* PathSamples(const QelAudioFrame* frame) {
  return reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(frame));
}

void PathTimingStatistics(QelAudioCapturer* c, QelUint count, QelInt64 now) {
  const QelUint64 perSecond = static_cast<QelUint64>(c->deviceChannels) * c->deviceRate;
  if (c->previousBlockTime != 0) {
    const QelInt64 expectedMs = static_cast<QelInt64>(static_cast<QelUint64>(count) * 1000 / perSecond);
    const QelInt64 elapsed = now > c->previousBlockTime ? now - c->previousBlockTime : 0;
    if (elapsed > 3 * expectedMs * kPathMsNs) {
      CAPTURER_LOG(QEL_LOGLEVEL_Debug, "Audio capturer %s (%s) delayed for %lld ms.", QelAudioCapturerNameText(c),
                   QelAudioCapturerIdText(c), static_cast<long long>(elapsed / kPathMsNs - expectedMs));
    }
    const QelInt64 window = now - c->skewWindowStart;
    if (window > static_cast<QelInt64>(kPathReportNs)) {
      const QelUint rate = static_cast<QelUint>(static_cast<QelUint64>(c->skewSampleCount) * 1000000000ull /
                                                (c->deviceChannels * static_cast<QelUint64>(window)));
      __atomic_store_n(&c->measuredRate, rate, __ATOMIC_RELEASE);
      CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) clock skew %u samples/sec", QelAudioCapturerNameText(c),
                   QelAudioCapturerIdText(c), rate);
      c->skewSampleCount = 0;
      c->skewWindowStart = now;
    }
  } else {
    c->skewWindowStart = now;
  }
  c->skewSampleCount += count;
  c->previousBlockTime = now;
}

void PathDeliver(QelAudioCapturer* c, const QelAudioFrame* frame) {
  const char* name = QelAudioCapturerNameText(c);
  QelAudioFrame output{};
  QelAudioFrame* made = QelAudioFrameFactoryGetFrame(&c->outputFactory);
  if (made == nullptr || QelAudioFrameConstructCopy(&output, made) == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s: unable to construct copy callback audio frame", name);
    return;
  }
  if (!QelAudioFrameConverterConvertFrame(&c->outputConverter, &output, frame)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): problem converting audio frame.", name,
                 QelAudioCapturerIdText(c));
  } else {
    const QelInt64 start = PathNow();
    c->callback(c, &output, c->userData);
    const QelInt64 took = (PathNow() - start) / kPathMsNs;
    if (took > static_cast<QelInt64>(c->packetInterval)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                   "Audio capturer %s (%s): sample callback blocked the audio %u msecs more than the packet interval.",
                   name, QelAudioCapturerIdText(c), static_cast<QelUint>(took - c->packetInterval));
    }
  }
  QelAudioFrameDestruct(&output);
}

// One processed packet on its way out: tones, the tone recording, volume,
// energy and the callback.
void PathFinish(QelAudioCapturer* c, const QelAudioFrame* frame) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  QelFloat32* samples = PathSamples(frame);
  const QelUint n = QelAudioFrameGetNumberOfSamples(frame);
  if (QelAudioToneGeneratorIsActive(&c->tones) && !QelAudioCapturerAddToneToSamples(c, samples, n)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) Unable to add tone to samples.", name, id);
  }
  QelAudioCapturerRecordings* r = &c->recordings;
  __atomic_store_n(&r->captureWriting, true, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&r->captureActive, __ATOMIC_SEQ_CST) && !QelAudioRecordingInsertAudioFrame(&r->tone, frame)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Audio capturer %s (%s) trouble inserting audio frame into recording for capturer", name, id);
  }
  if (!QelAudioCapturerIsMuted(c)) {
    QelUint volume;
    QelUint64 components;
    QelAudioCapturerFrameCallback callback;
    {
      qel::MutexLock lock(&c->lock);
      volume = c->volume;
      components = c->components;
      callback = c->callback;
    }
    if (volume != 100 && (components & QEL_AUDIOCAPTURER_AutoGain) == 0) {
      QelAudioScaleFl32(static_cast<QelFloat32>(volume) / 100.0f, samples, n);
    }
    const QelInt energy = QelAudioGetEnergyFl32(samples, n, c->processingChannels, true);
    CAPTURER_LOG(QEL_LOGLEVEL_Debug, "Audio capturer %s (%s): Energy: \t%d(dBFS) \t %d(dB) \tSpeech: \t%s", name, id,
                 energy, energy + 96, "true");
    QelAudioFrameSetEnergy(frame, energy);
    if (callback != nullptr) PathDeliver(c, frame);
  }
  __atomic_store_n(&r->captureWriting, false, __ATOMIC_SEQ_CST);
  // Read by tests to learn that every packet was processed.
  __atomic_add_fetch(&c->pushedDuration, static_cast<QelUint64>(PathIntervalNs(c)), __ATOMIC_RELEASE);
}

}  // namespace

QelBool QelAudioCapturerAddSamples(QelAudioCapturer* c, const void* samples, QelUint count, const QelMediaFormat*,
                                   QelInt64 deviceTime) {
  const QelInt64 now = PathNow();
  QelAudioCapturerGuardHolder holder{c};
  if (QelAudioCapturerIsStartingOrStopping_(&holder)) return true;
  if (!__atomic_load_n(&c->running, __ATOMIC_ACQUIRE)) return true;
  // The device's shape is written by the start, after the capture thread is
  // already running: it is read only once the start is known to be over.
  const QelUint64 perSecond = static_cast<QelUint64>(c->deviceChannels) * c->deviceRate;
  if (perSecond == 0) return true;
  const QelInt64 blockNs = static_cast<QelInt64>(static_cast<QelUint64>(count) * 1000000000ull / perSecond);
  PathTimingStatistics(c, count, now);
  QelAudioCapturerRecordings* r = &c->recordings;
  __atomic_store_n(&r->captureWriting, true, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&r->captureActive, __ATOMIC_SEQ_CST)) {
    QelAudioRecordingInsertSamples(&r->device, samples, count);
    QelAudioCapturerWriteDeviceInput(c, count, deviceTime, now);
  }
  __atomic_store_n(&r->captureWriting, false, __ATOMIC_SEQ_CST);
  // The samples waiting in the packet are at the processing rate: their
  // duration is reckoned at that rate, not the device's.
  const QelInt64 waiting = static_cast<QelInt64>(QelAudioRepacketizerGetPacketFill(&c->repacketizer));
  c->nextTimestamp =
      deviceTime - waiting * (1000000000 / static_cast<QelInt64>(c->processingChannels * c->processingRate));
  if (!QelAudioRepacketizerInputData(&c->repacketizer, samples, count)) return false;
  const QelInt64 took = PathNow() - now;
  if (took > blockNs) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Capturer %s: callback took longer than the amount of samples indicated by %i microseconds.",
                 QelAudioCapturerNameText(c), static_cast<QelInt>((took - blockNs) / 1000));
  }
  return true;
}

void QelAudioCapturerAddSamplesFrameReady(QelAudioRepacketizer*, const void* packet, QelUint count, void* capturer) {
  auto* c = static_cast<QelAudioCapturer*>(capturer);
  const char* name = QelAudioCapturerNameText(c);
  QelAudioFrame frame{};
  QelAudioFrame* made = QelAudioFrameFactoryGetFrame(&c->processingFactory);
  bool ok = made != nullptr && QelAudioFrameConstructCopy(&frame, made) != nullptr &&
            QelAudioFrameCopyFromBuffer(&frame, packet, count, &c->processingFormat) &&
            QelMediaFrameSetTimes(&frame, static_cast<QelTime>(c->elapsedTime), c->nextTimestamp) &&
            QelAudioFrameSetSpeechDetected(&frame, false);
  if (ok && c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform) {
    ok = QelAudioCapturerProcessAudioFrame(c, &frame);
  } else if (ok) {
    QelBool full = false;
    ok = QelAudioRingBufferInsertAudioFrame(&c->ring, &frame, &full);
    if (ok && full) {
      c->droppedDuration += static_cast<QelUint64>(PathIntervalNs(c));
      if (c->droppedDuration >= kPathReportNs) {
        CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                     "Audio Capturer %s: ring buffer is full dropped the last 10000ms of captured audio.", name);
        c->droppedDuration -= kPathReportNs;
      }
    } else if (ok && c->droppedDuration > 0) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                   "Audio capturer %s: ring buffer was full, dropped the last %ums of captured audio.", name,
                   static_cast<QelUint>(c->droppedDuration / kPathMsNs));
      c->droppedDuration = 0;
    }
  }
  c->nextTimestamp += PathIntervalNs(c);
  __atomic_add_fetch(&c->elapsedTime, static_cast<QelUint64>(PathIntervalNs(c)), __ATOMIC_RELEASE);
  if (!QelAudioFrameIsEmpty(&frame)) QelAudioFrameDestruct(&frame);
  if (!ok) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Audio Capturer %s: something went wrong in preparing/sending data to the processing thread.", name);
  }
}

QelInt QelAudioCapturerThread(QelThread*, void* capturer) {
  auto* c = static_cast<QelAudioCapturer*>(capturer);
  const char* name = QelAudioCapturerNameText(c);
  const QelInt64 interval = PathIntervalNs(c);
  while (__atomic_load_n(&c->threadRunning, __ATOMIC_ACQUIRE) && __atomic_load_n(&c->running, __ATOMIC_ACQUIRE)) {
    QelAudioFrame frame{};
    QelAudioFrame* made = QelAudioFrameFactoryGetFrame(&c->threadFactory);
    if (made == nullptr || QelAudioFrameConstructCopy(&frame, made) == nullptr) {
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Capturer %s: can't construct copy frame factory frame!!!.", name);
      QelThreadSleep(interval);
      continue;
    }
    QelBool empty = false;
    if (!QelAudioRingBufferGetAudioFrame(&c->ring, &frame, &empty)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s: unable to fill frame from ring buffer.", name);
    } else if (empty) {
      QelThreadSleep(interval);
    } else {
      const QelInt64 start = PathNow();
      QelAudioCapturerProcessAudioFrame(c, &frame);
      c->processingTime += static_cast<QelUint64>(PathNow() - start);
      const QelUint64 pushed = __atomic_load_n(&c->pushedDuration, __ATOMIC_ACQUIRE);
      if (pushed >= kPathReportNs) {
        CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s: processed and pushed %ums data in %ums.", name,
                     static_cast<QelUint>(pushed / kPathMsNs), static_cast<QelUint>(c->processingTime / kPathMsNs));
        __atomic_store_n(&c->pushedDuration, 0ull, __ATOMIC_RELEASE);
        c->processingTime = 0;
      }
      if (QelAudioRingBufferIsEmpty(&c->ring)) QelThreadSleep(interval);
    }
    QelAudioFrameDestruct(&frame);
  }
  return 0;
}

QelBool QelAudioCapturerProcessAudioFrame(QelAudioCapturer* c, const QelAudioFrame* input) {
  const char* name = QelAudioCapturerNameText(c);
  const QelUint n = QelAudioFrameGetNumberOfSamples(input);
  if (QelAudioCapturerIsMuted(c)) std::fill_n(PathSamples(input), n, 0.0f);
  QelAudioCapturerRecordings* r = &c->recordings;
  __atomic_store_n(&r->captureWriting, true, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&r->captureActive, __ATOMIC_SEQ_CST)) {
    QelAudioCapturerWriteSync(&r->sync, 0, input);
    if (!QelAudioRecordingInsertAudioFrame(&r->input, input)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                   "Audio capturer %s (%s) trouble inserting audio frame into recording for capturer", name,
                   QelAudioCapturerIdText(c));
    }
  }
  __atomic_store_n(&r->captureWriting, false, __ATOMIC_SEQ_CST);
  if (!QelAudioProcessingInputCaptureData(&c->processing, input)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Capturer %s: unable to input capture data to processing.", name);
    return false;
  }
  QelAudioFrame frame{};
  QelAudioFrameConstructCopy(&frame, input);
  for (;;) {
    QelBool produced = false;
    if (!QelAudioProcessingOutputCaptureData(&c->processing, &frame, &produced)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Capturer %s: unable to output capture data from processing.", name);
      break;
    }
    if (!produced) break;
    PathFinish(c, &frame);
  }
  QelAudioFrameDestruct(&frame);
  return true;
}

QelBool QelAudioCapturerAddToneToSamples(QelAudioCapturer* c, QelFloat32* samples, QelUint count) {
  if (QelAudioToneGeneratorGetSamples(&c->tones, samples, count / c->processingChannels, c->processingRate,
                                      c->processingChannels)) {
    return true;
  }
  CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) can't get tones from the tone generator.",
               QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  return false;
}

// The capture pipeline's object: construction, the two locks, the capture
// frame buffer and its hold rule, the reference path, the switches, attach
// and detach. The old mode's processing is in QelAudioProcessingPipelineOld.cpp.
#include "AudioProcessing/QelAudioProcessingPipeline.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"
#include "AudioProcessing/Private/QelAudioProcessingPipelineOld.h"

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

constexpr QelUint kPipelineMaxOldInterval = 360;

const char* PipelineOnOff(QelBool on) { return on ? "on" : "off"; }

// The rates every block of both modes has tables for: the gain control's
// weighting filters and the echo canceller's bands stop at these.
bool PipelineRateSupported(QelUint rate) { return rate == 16000 || rate == 24000 || rate == 32000 || rate == 48000; }

bool PipelineCheckShape(QelUint rate, QelUint channels, const QelMediaFormat* format, QelUint interval, bool old,
                        const char* name) {
  QelMediaFormat fl32;
  QelMediaFormatConstructCStr(&fl32, "fl32");
  if (channels != 1 || format == nullptr || !QelMediaFormatEqual(format, &fl32) || rate < 16000) {
    AP_LOG(QEL_LOGLEVEL_Error,
           "audio processing %s: can only run on floating point single channel data with at least 16000 sampling "
           "rate.",
           name);
    return false;
  }
  if (rate % 8000 != 0) {
    AP_LOG(QEL_LOGLEVEL_Error, "audio processing %s: sampling rate has to be a multiple of 8kHz", name);
    return false;
  }
  if (!PipelineRateSupported(rate)) {
    AP_LOG(QEL_LOGLEVEL_Error, "audio processing %s: no processing tables for a sampling rate of %u Hz.", name, rate);
    return false;
  }
  if (interval == 0 || interval % 4 != 0 || interval % 10 != 0) {
    AP_LOG(QEL_LOGLEVEL_Error, "audio processing %s: packet interval should be a multiple of 4 and 10.", name);
    return false;
  }
  if (old && interval > kPipelineMaxOldInterval) {
    AP_LOG(QEL_LOGLEVEL_Error, "audio processing %s: packet interval of more than %u ms.", name,
           kPipelineMaxOldInterval);
    return false;
  }
  return true;
}

bool PipelineTakeSync(QelAudioProcessing* p) { return QelQueuePush(&p->syncQueue, nullptr); }

// Who releases a lock, for the record of a release that went wrong.
enum class PipelineHolder { Capture, Control, Playback };

void PipelineReleaseSync(QelAudioProcessing* p, PipelineHolder holder) {
  void* item = nullptr;
  const QelQueueStatus status = QelQueueTryPop(&p->syncQueue, &item);
  if (status == QEL_QUEUESTATUS_OK) return;
  if (holder == PipelineHolder::Capture) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: queue pop status: %s, potential problem.",
           QelAudioProcessingName(p), QelQueueStatusGetName(status));
  } else {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: unable to pop sync queue reason: %s.", QelAudioProcessingName(p),
           QelQueueStatusGetName(status));
  }
}

void PipelineReleasePlayback(QelAudioProcessing* p, PipelineHolder holder) {
  void* item = nullptr;
  const QelQueueStatus status = QelQueueTryPop(&p->playbackSyncQueue, &item);
  if (status == QEL_QUEUESTATUS_OK) return;
  if (holder == PipelineHolder::Playback) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: playback queue pop status: %s, potential problem.",
           QelAudioProcessingName(p), QelQueueStatusGetName(status));
  } else {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: unable to pop playback sync queue reason: %s.",
           QelAudioProcessingName(p), QelQueueStatusGetName(status));
  }
}

bool PipelineBuildReferencePath(QelAudioProcessing* p) {
  if (QelAudioFrameRepacketizerConstruct(&p->repacketizer, &p->format, p->sampleRate, p->numberOfChannels,
                                         p->packetInterval, p->allocator) == nullptr) {
    return false;
  }
  if (QelAudioFrameFactoryConstruct(&p->referenceFactory, p->sampleRate, p->numberOfChannels, &p->format,
                                    static_cast<QelUint>(p->samplesPerFrame), QelAudioProcessingName(p),
                                    p->allocator) == nullptr) {
    QelAudioFrameRepacketizerDestruct(&p->repacketizer);
    return false;
  }
  p->repacketizerBuilt = true;
  return true;
}

void PipelineDestroyReferencePath(QelAudioProcessing* p) {
  if (!p->repacketizerBuilt) return;
  QelAudioFrameFactoryDestruct(&p->referenceFactory);
  QelAudioFrameRepacketizerDestruct(&p->repacketizer);
  p->repacketizerBuilt = false;
}

bool PipelineAttach(QelAudioProcessing* p) {
  if (!PipelineBuildReferencePath(p)) {
    AP_LOG(QEL_LOGLEVEL_Error, "Audio processing %s: failed to create playback objects.", QelAudioProcessingName(p));
    return false;
  }
  if (p->useOldVoiceProcessing) {
    if (QelAudioProcessingConstructPlaybackObjects(p)) return true;
  } else if (QelAudioFrameBufferConstruct(&p->referenceFrames, 10000 / p->packetInterval, QelAudioProcessingName(p),
                                          p->allocator) != nullptr) {
    if (QelAudioVoiceProcessingAddPlayback(p->chain)) {
      __atomic_store_n(&p->playbackReceived, false, __ATOMIC_RELEASE);
      return true;
    }
    QelAudioFrameBufferDestruct(&p->referenceFrames);
  }
  PipelineDestroyReferencePath(p);
  return false;
}

void PipelineDetach(QelAudioProcessing* p) {
  if (p->useOldVoiceProcessing) {
    QelAudioProcessingDestructPlaybackObjects(p);
  } else {
    QelAudioVoiceProcessingRemovePlayback(p->chain);
    QelAudioFrameBufferDestruct(&p->referenceFrames);
  }
  PipelineDestroyReferencePath(p);
}

// Voice processing state across attach and detach: it moves between the
// noise suppressor's switch and the echo canceller's.
void PipelineMoveVoiceProcessing(QelAudioProcessing* p, bool attach) {
  const char* name = QelAudioProcessingName(p);
  QelBool on = false;
  const bool known = QelAudioProcessingGetVoiceProcessing_(p, &on);
  if (!known) AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to get voice processing.", name);
  if (attach) {
    if (!PipelineAttach(p)) return;
    p->playbackAdded = true;
    AP_LOG(QEL_LOGLEVEL_Info, "%s audio processing: added playback.", name);
  } else {
    p->playbackAdded = false;
    PipelineDetach(p);
    AP_LOG(QEL_LOGLEVEL_Info, "%s audio processing, removed playback.", name);
  }
  if (known && !QelAudioProcessingSetVoiceProcessing_(p, on)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to set voice processing.", name);
  }
}

// Whether the oldest queued capture frame must wait for more reference
// audio. Runs under the sync queue, so that a detach cannot free the
// reference side while it is read. Reference audio counts only once it
// flows since the latest attach or stopped notice: a speaker that stopped,
// or never started, must not silence the microphone.
bool PipelineHold(QelAudioProcessing* p, const QelAudioFrame* oldest, bool* failed) {
  if (!p->playbackAdded) return false;
  const QelInt64 ahead = (static_cast<QelInt64>(p->packetInterval) + 4) * 1000000;
  const QelInt64 captureTime = QelMediaFrameGetTimestamp(oldest);
  if (p->useOldVoiceProcessing) {
    if (__atomic_load_n(&p->playbackFrames, __ATOMIC_ACQUIRE) == 0) return false;
    const QelAudioProcessingReference* r = p->reference;
    const QelInt write = __atomic_load_n(&r->writeIndex, __ATOMIC_ACQUIRE);
    const QelAudioSegment& newest = r->ring[write == 0 ? kQelAudioProcessingReferenceRing - 1 : write - 1];
    return newest.timestamp - captureTime < ahead;
  }
  if (!__atomic_load_n(&p->playbackReceived, __ATOMIC_ACQUIRE)) return false;
  QelBool empty = false;
  QelAudioFrame* back = QelAudioFrameBufferBack(&p->referenceFrames, &empty);
  if (back == nullptr) return true;
  const QelInt64 newest = QelMediaFrameGetTimestamp(back);
  if (newest - captureTime < ahead) return true;
  const char* name = QelAudioProcessingName(p);
  for (;;) {
    QelAudioFrame* front = QelAudioFrameBufferFront(&p->referenceFrames, &empty);
    if (front == nullptr) {
      AP_LOG(QEL_LOGLEVEL_Error,
             "%s audio processing: no playback frame left in the buffer, that means something went wrong.", name);
      *failed = true;
      return true;
    }
    if (QelMediaFrameGetTimestamp(front) == newest) return false;
    QelAudioFrame* popped = QelAudioFrameBufferPop(&p->referenceFrames, &empty);
    if (!QelAudioVoiceProcessingProcessPlaybackData(p->chain, popped)) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to process playback audio frame.", name);
    }
  }
}

bool PipelineFrameMatches(const QelAudioProcessing* p, const QelAudioFrame* frame) {
  return !QelAudioFrameIsEmpty(frame) && QelAudioFrameGetSampleRate(frame) == p->sampleRate &&
         QelAudioFrameGetNumberOfChannels(frame) == p->numberOfChannels &&
         QelAudioFrameGetNumberOfSamples(frame) == static_cast<QelUint>(p->samplesPerFrame) &&
         QelMediaFormatEqual(&frame->object->format, &p->format) &&
         QelAudioFrameGetDataSize(frame) >= static_cast<QelUint>(p->samplesPerFrame) * sizeof(QelFloat32);
}

bool PipelineTakeReferenceFrame(QelAudioProcessing* p, QelBool* available) {
  QelAudioFrame* made = QelAudioFrameFactoryGetFrame(&p->referenceFactory);
  if (made == nullptr) return false;
  QelAudioFrame frame;
  if (QelAudioFrameConstructCopy(&frame, made) == nullptr) return false;
  bool ok = QelAudioFrameRepacketizerFillAudioFrame(&p->repacketizer, &frame, available);
  if (ok && p->useOldVoiceProcessing) {
    QelAudioProcessingAnalysePlaybackFrame(p, &frame);
  } else if (ok) {
    QelBool full = false;
    if (!QelAudioFrameBufferPush(&p->referenceFrames, &frame, &full)) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: playback frame buffer error.", QelAudioProcessingName(p));
      ok = false;
    } else if (full) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: playback frame buffer full.", QelAudioProcessingName(p));
    } else {
      __atomic_store_n(&p->playbackReceived, true, __ATOMIC_RELEASE);
    }
  }
  QelAudioFrameDestruct(&frame);
  return ok;
}

void PipelineDestructMembers(QelAudioProcessing* p) {
  QelAudioFrameBufferDestruct(&p->captureFrames);
  QelQueueDestruct(&p->playbackSyncQueue);
  QelQueueDestruct(&p->syncQueue);
}

void PipelineDestructMode(QelAudioProcessing* p) {
  if (p->useOldVoiceProcessing) {
    QelAudioProcessingDestructCaptureObjects(p);
    QelAudioSlidingWindowDestruct(&p->skewWindow);
  } else if (p->chain != nullptr) {
    QelAudioVoiceProcessingDestruct(p->chain);
    ReleaseArray(p->allocator, p->chain, 1);
  }
}

bool PipelineConstructMode(QelAudioProcessing* p) {
  if (p->useOldVoiceProcessing) {
    p->captureCalls = 0;
    p->captureCallsLogAt = 1;
    if (!QelAudioProcessingConstructCaptureObjects(p)) return false;
    if (QelAudioSlidingWindowConstruct(&p->skewWindow, kPipelineMaxOldInterval / p->packetInterval, p->allocator) !=
        nullptr) {
      return true;
    }
    QelAudioProcessingDestructCaptureObjects(p);
    return false;
  }
  p->chain = AllocateArray<QelAudioVoiceProcessing>(p->allocator, 1);
  if (p->chain != nullptr &&
      QelAudioVoiceProcessingConstruct(p->chain, p->packetInterval, p->sampleRate, p->allocator) != nullptr) {
    return true;
  }
  ReleaseArray(p->allocator, p->chain, 1);
  return false;
}

}  // namespace

QelAudioProcessing* QelAudioProcessingConstruct(QelAudioProcessing* p, QelUint sampleRate, QelUint numberOfChannels,
                                                const QelMediaFormat* format, QelUint packetInterval,
                                                QelBool useOldVoiceProcessing, const char* name,
                                                QelAllocator* allocator) {
  Clear(p);
  const char* shown = name != nullptr ? name : "";
  if (!PipelineCheckShape(sampleRate, numberOfChannels, format, packetInterval, useOldVoiceProcessing, shown)) {
    return nullptr;
  }
  p->allocator = allocator;
  p->useOldVoiceProcessing = useOldVoiceProcessing;
  p->sampleRate = sampleRate;
  p->numberOfChannels = 1;
  QelMediaFormatConstructCopy(&p->format, format);
  p->packetInterval = packetInterval;
  p->samplesPerFrame = static_cast<QelInt>(sampleRate / 1000 * packetInterval);
  p->aecLevel = -1.0f;
  p->nsLevel = -1.0f;
  p->playbackFramesLogAt = 1;
  if (QelStringConstructCStr(&p->name, shown, allocator) == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "unable to construct string from cstring: %s", shown);
    Clear(p);
    return nullptr;
  }
  int built = 0;
  bool failed = true;
  if (!PipelineConstructMode(p)) {
  } else if (++built, QelQueueConstruct(&p->syncQueue, 1, allocator) == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing unable to construct queue.", shown);
  } else if (++built, QelQueueConstruct(&p->playbackSyncQueue, 1, allocator) == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing unable to construct playback queue.", shown);
  } else if (++built,
             QelAudioFrameBufferConstruct(&p->captureFrames, 10000 / packetInterval, shown, allocator) == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s unable to construct capture audio frame buffer.", shown);
  } else {
    failed = false;
  }
  if (failed) {
    if (built >= 3) QelQueueDestruct(&p->playbackSyncQueue);
    if (built >= 2) QelQueueDestruct(&p->syncQueue);
    if (built >= 1) PipelineDestructMode(p);
    QelStringDestruct(&p->name);
    Clear(p);
    return nullptr;
  }
  AP_LOG(QEL_LOGLEVEL_Info, "%s audio processing constructed.", shown);
  return p;
}

void QelAudioProcessingDestruct(QelAudioProcessing* p) {
  if (p->playbackAdded) {
    p->playbackAdded = false;
    PipelineDetach(p);
  }
  AP_LOG(QEL_LOGLEVEL_Info, "%s audio processing is being destroyed.", QelAudioProcessingName(p));
  PipelineDestructMembers(p);
  PipelineDestructMode(p);
  QelStringDestruct(&p->name);
  Clear(p);
}

QelBool QelAudioProcessingLock(QelAudioProcessing* p) {
  if (!QelQueuePush(&p->syncQueue, nullptr)) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: unable to push into sync queue.", QelAudioProcessingName(p));
    return false;
  }
  if (!QelQueuePush(&p->playbackSyncQueue, nullptr)) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: unable to push into playback sync queue.",
           QelAudioProcessingName(p));
    PipelineReleaseSync(p, PipelineHolder::Control);
    return false;
  }
  return true;
}

void QelAudioProcessingUnlock(QelAudioProcessing* p) {
  PipelineReleasePlayback(p, PipelineHolder::Control);
  PipelineReleaseSync(p, PipelineHolder::Control);
}

QelBool QelAudioProcessingAddPlayback(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return false;
  bool added = false;
  if (p->playbackAdded) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: playback already added, can't add it again.",
           QelAudioProcessingName(p));
  } else {
    PipelineMoveVoiceProcessing(p, true);
    added = p->playbackAdded;
  }
  QelAudioProcessingUnlock(p);
  return added;
}

void QelAudioProcessingRemovePlayback(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return;
  if (!p->playbackAdded) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing can't remove playback because none was added in the first place.",
           QelAudioProcessingName(p));
  } else {
    PipelineMoveVoiceProcessing(p, false);
  }
  QelAudioProcessingUnlock(p);
}

QelBool QelAudioProcessingInputCaptureData(QelAudioProcessing* p, const QelAudioFrame* frame) {
  QelBool full = false;
  if (!QelAudioFrameBufferPush(&p->captureFrames, frame, &full)) return false;
  if (full) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: no more space in the capture frame buffer.",
           QelAudioProcessingName(p));
  }
  return true;
}

QelBool QelAudioProcessingOutputCaptureData(QelAudioProcessing* p, QelAudioFrame* frame, QelBool* produced) {
  *produced = false;
  const char* name = QelAudioProcessingName(p);
  QelBool empty = false;
  QelAudioFrame* oldest = QelAudioFrameBufferFront(&p->captureFrames, &empty);
  if (oldest == nullptr) {
    if (empty) return true;
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: problem pulling data from capture frame buffer.", name);
    return false;
  }
  if (!PipelineTakeSync(p)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to process capture data, sync queue is full.", name);
    return true;
  }
  bool failed = false;
  const bool hold = PipelineHold(p, oldest, &failed);
  PipelineReleaseSync(p, PipelineHolder::Capture);
  if (failed) return false;
  if (hold) return true;
  QelAudioFrame* popped = QelAudioFrameBufferPop(&p->captureFrames, &empty);
  if (popped == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error,
           "%s audio processing: something went wrong with pulling the frame after peek said there was a frame.", name);
    return false;
  }
  if (QelAudioFrameAssign(frame, popped) == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing, unable to read frame from the buffer.", name);
    return false;
  }
  if (!QelAudioProcessingProcessCaptureData(p, frame)) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing, unable to process capture data.", name);
    return false;
  }
  *produced = true;
  return true;
}

QelBool QelAudioProcessingProcessCaptureData(QelAudioProcessing* p, const QelAudioFrame* frame) {
  const char* name = QelAudioProcessingName(p);
  if (p->bypass) {
    if (!PipelineTakeSync(p)) return true;
    QelAudioFrameSetSpeechDetected(frame, true);
    PipelineReleaseSync(p, PipelineHolder::Capture);
    return true;
  }
  if (!PipelineTakeSync(p)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to process capture data, sync queue is full.", name);
    return true;
  }
  // Counted under the sync queue: attaching a reference restarts the count.
  if (p->useOldVoiceProcessing && QelAudioProcessingCountForLog(&p->captureCalls, &p->captureCallsLogAt)) {
    AP_LOG(QEL_LOGLEVEL_Info, "%s processing, capture function called %u times.", name, p->captureCalls);
  }
  QelBool result = false;
  if (!PipelineFrameMatches(p, frame)) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: capture input parameters do not match.", name);
  } else if (p->useOldVoiceProcessing) {
    result = QelAudioProcessingProcessCaptureDataOld(p, frame);
  } else {
    result = QelAudioVoiceProcessingProcessCaptureData(p->chain, frame);
    if (!result) AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to process audio frame.\n", name);
  }
  PipelineReleaseSync(p, PipelineHolder::Capture);
  return result;
}

QelBool QelAudioProcessingProcessPlaybackData(QelAudioProcessing* p, const QelAudioFrame* frame) {
  const char* name = QelAudioProcessingName(p);
  if (!QelQueueTryPush(&p->playbackSyncQueue, nullptr)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: unable to process playback data, sync queue is full.", name);
    return true;
  }
  bool result = false;
  if (!p->playbackAdded) {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: playback processing not added, can't process playback data.",
           name);
  } else {
    QelBool available = false;
    result = QelAudioFrameRepacketizerInputAudioFrame(&p->repacketizer, frame, &available);
    while (result && available) result = PipelineTakeReferenceFrame(p, &available);
  }
  PipelineReleasePlayback(p, PipelineHolder::Playback);
  return result;
}

// Both locks, not only the reference side's: the new mode's chain resets its
// reference side, which the capture thread reads while it processes.
void QelAudioProcessingPlaybackStopped(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return;
  if (p->useOldVoiceProcessing) {
    __atomic_store_n(&p->playbackFrames, 0u, __ATOMIC_RELEASE);
    p->playbackFramesLogAt = 1;
  } else {
    if (p->playbackAdded) QelAudioVoiceProcessingResetPlayback(p->chain);
    __atomic_store_n(&p->playbackReceived, false, __ATOMIC_RELEASE);
  }
  QelAudioProcessingUnlock(p);
}

QelBool QelAudioProcessingSetBypass(QelAudioProcessing* p, QelBool bypass) {
  if (!QelAudioProcessingLock(p)) return false;
  p->bypass = bypass;
  QelAudioProcessingUnlock(p);
  return true;
}

QelBool QelAudioProcessingGetBypass(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return false;
  const QelBool bypass = p->bypass;
  QelAudioProcessingUnlock(p);
  return bypass;
}

QelBool QelAudioProcessingSetVoiceProcessing_(QelAudioProcessing* p, QelBool on) {
  QelBool special = false;
  if (!on && QelAudioProcessingGetSpecialVoiceProcessing_(p, &special) && special) {
    AP_LOG(QEL_LOGLEVEL_Error,
           "%s audio processing: special voice processing should be set to off prior to setting voice processing off.",
           QelAudioProcessingName(p));
    return false;
  }
  if (!p->useOldVoiceProcessing) return QelAudioVoiceProcessingSetVP(p->chain, on);
  if (p->playbackAdded) {
    QelAudioAec* aec = &p->reference->aec;
    if (on) {
      QelAudioAecEnable(aec);
      QelAudioAecEnableNs(aec);
    } else {
      QelAudioAecDisable(aec);
      QelAudioAecDisableNs(aec);
    }
    const bool both = QelAudioAecIsEnabled(aec) && QelAudioAecIsNsEnabled(aec);
    return on ? both : !both;
  }
  if (on) {
    QelAudioNSEnable(&p->capture->ns);
  } else {
    QelAudioNSDisable(&p->capture->ns);
  }
  return QelAudioNSIsEnabled(&p->capture->ns) == on;
}

QelBool QelAudioProcessingGetVoiceProcessing_(QelAudioProcessing* p, QelBool* on) {
  if (!p->useOldVoiceProcessing) return QelAudioVoiceProcessingGetVP(p->chain, on);
  if (p->playbackAdded) {
    *on = QelAudioAecIsEnabled(&p->reference->aec) && QelAudioAecIsNsEnabled(&p->reference->aec);
  } else {
    *on = QelAudioNSIsEnabled(&p->capture->ns);
  }
  return true;
}

QelBool QelAudioProcessingSetAutoGain_(QelAudioProcessing* p, QelBool on) {
  return p->useOldVoiceProcessing ? QelAudioAgcEnable(&p->capture->agc, on)
                                  : QelAudioVoiceProcessingSetAgc(p->chain, on);
}

QelBool QelAudioProcessingGetAutoGain_(QelAudioProcessing* p, QelBool* on) {
  return p->useOldVoiceProcessing ? QelAudioAgcIsEnabled(&p->capture->agc, on)
                                  : QelAudioVoiceProcessingGetAgc(p->chain, on);
}

QelBool QelAudioProcessingSetSpecialVoiceProcessing_(QelAudioProcessing* p, QelBool on) {
  QelBool vp = false;
  if (on && !(QelAudioProcessingGetVoiceProcessing_(p, &vp) && vp)) {
    AP_LOG(QEL_LOGLEVEL_Error,
           "%s audio processing: voice processing should be enabled prior to enabling special voice processing.",
           QelAudioProcessingName(p));
    return false;
  }
  if (!p->useOldVoiceProcessing) return QelAudioVoiceProcessingSetSpecialVoiceProcessing(p->chain, on);
  if (on) {
    QelAudioNonStationaryNoiseDetectorEnable(&p->capture->nonStationary);
  } else {
    QelAudioNonStationaryNoiseDetectorDisable(&p->capture->nonStationary);
  }
  return QelAudioNonStationaryNoiseDetectorIsEnabled(&p->capture->nonStationary) == on;
}

QelBool QelAudioProcessingGetSpecialVoiceProcessing_(QelAudioProcessing* p, QelBool* on) {
  if (!p->useOldVoiceProcessing) return QelAudioVoiceProcessingGetSpecialVoiceProcessing(p->chain, on);
  *on = QelAudioNonStationaryNoiseDetectorIsEnabled(&p->capture->nonStationary);
  return true;
}

namespace {

// A locked switch with its INFO or ERROR record, logged after the lock is
// released.
QelBool PipelineSwitch(QelAudioProcessing* p, QelBool on, QelBool (*set)(QelAudioProcessing*, QelBool),
                       const char* what) {
  if (!QelAudioProcessingLock(p)) return false;
  const QelBool result = set(p, on);
  QelAudioProcessingUnlock(p);
  if (result) {
    AP_LOG(QEL_LOGLEVEL_Info, "%s audio processing: %s set to %s.", QelAudioProcessingName(p), what, PipelineOnOff(on));
  } else {
    AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: unable to set %s %s.", QelAudioProcessingName(p), what,
           PipelineOnOff(on));
  }
  return result;
}

QelBool PipelineRead(QelAudioProcessing* p, QelBool* on, QelBool (*get)(QelAudioProcessing*, QelBool*)) {
  if (!QelAudioProcessingLock(p)) return false;
  const QelBool result = get(p, on);
  QelAudioProcessingUnlock(p);
  return result;
}

}  // namespace

QelBool QelAudioProcessingSetVoiceProcessing(QelAudioProcessing* p, QelBool on) {
  return PipelineSwitch(p, on, QelAudioProcessingSetVoiceProcessing_, "voice processing");
}

QelBool QelAudioProcessingGetVoiceProcessing(QelAudioProcessing* p, QelBool* on) {
  return PipelineRead(p, on, QelAudioProcessingGetVoiceProcessing_);
}

QelBool QelAudioProcessingSetAutoGain(QelAudioProcessing* p, QelBool on) {
  return PipelineSwitch(p, on, QelAudioProcessingSetAutoGain_, "auto gain control");
}

QelBool QelAudioProcessingGetAutoGain(QelAudioProcessing* p, QelBool* on) {
  return PipelineRead(p, on, QelAudioProcessingGetAutoGain_);
}

QelBool QelAudioProcessingSetSpecialVoiceProcessing(QelAudioProcessing* p, QelBool on) {
  return PipelineSwitch(p, on, QelAudioProcessingSetSpecialVoiceProcessing_, "special voice processing");
}

QelBool QelAudioProcessingGetSpecialVoiceProcessing(QelAudioProcessing* p, QelBool* on) {
  return PipelineRead(p, on, QelAudioProcessingGetSpecialVoiceProcessing_);
}

QelBool QelAudioProcessingSetDebugRecordings(QelAudioProcessing* p, const QelAudioVoiceProcessingSink* beforeGain,
                                             const QelAudioVoiceProcessingSink* afterGain,
                                             const QelAudioVoiceProcessingSink* timingFile) {
  if (!QelAudioProcessingLock(p)) return false;
  QelBool result = true;
  if (p->useOldVoiceProcessing) {
    p->beforeGainRecording = beforeGain;
    p->afterGainRecording = afterGain;
    p->timingFile = timingFile;
  } else {
    result = QelAudioVoiceProcessingSetRecordings(p->chain, beforeGain, afterGain, timingFile);
  }
  QelAudioProcessingUnlock(p);
  return result;
}

QelBool QelAudioProcessingClearDebugRecordings(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return false;
  if (p->useOldVoiceProcessing) {
    p->beforeGainRecording = nullptr;
    p->afterGainRecording = nullptr;
    p->timingFile = nullptr;
  } else {
    QelAudioVoiceProcessingClearRecordings(p->chain);
  }
  QelAudioProcessingUnlock(p);
  return true;
}

QelBool QelAudioProcessingReset(QelAudioProcessing* p) {
  if (!QelAudioProcessingLock(p)) return false;
  bool ok = true;
  if (p->playbackAdded) ok = QelAudioFrameRepacketizerReset(&p->repacketizer);
  ok = (p->useOldVoiceProcessing ? QelAudioProcessingResetOld(p) : QelAudioVoiceProcessingReset(p->chain)) && ok;
  QelAudioProcessingUnlock(p);
  if (!ok) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing one or more objects weren't reset properly.",
           QelAudioProcessingName(p));
  }
  return ok;
}

// The arguments take effect in every state: with a reference attached they
// go to the echo canceller, without one the suppression level goes to the
// noise suppressor; what the blocks then report is remembered.
QelBool QelAudioProcessingSetLevels(QelAudioProcessing* p, QelFloat32 aecLevel, QelFloat32 nsLevel) {
  if (!QelAudioProcessingLock(p)) return false;
  if (p->useOldVoiceProcessing && p->playbackAdded) {
    QelAudioAec* aec = &p->reference->aec;
    QelAudioAecSetLevel(aec, aecLevel);
    QelAudioAecSetNsLevel(aec, nsLevel);
    p->aecLevel = QelAudioAecGetLevel(aec);
    p->nsLevel = QelAudioAecGetNsLevel(aec);
  } else if (p->useOldVoiceProcessing) {
    p->aecLevel = aecLevel;
    QelAudioNSSetNsLevel(&p->capture->ns, nsLevel);
    p->nsLevel = QelAudioNSGetNsLevel(&p->capture->ns);
  } else {
    p->aecLevel = aecLevel;
    p->nsLevel = nsLevel;
  }
  QelAudioProcessingUnlock(p);
  return true;
}

QelBool QelAudioProcessingGetLevels(QelAudioProcessing* p, QelFloat32* aecLevel, QelFloat32* nsLevel) {
  if (!QelAudioProcessingLock(p)) return false;
  if (p->useOldVoiceProcessing && p->playbackAdded) {
    *aecLevel = QelAudioAecGetLevel(&p->reference->aec);
    *nsLevel = QelAudioAecGetNsLevel(&p->reference->aec);
  } else if (p->useOldVoiceProcessing) {
    *aecLevel = -1.0f;
    *nsLevel = QelAudioNSGetNsLevel(&p->capture->ns);
  } else {
    *aecLevel = p->aecLevel;
    *nsLevel = p->nsLevel;
  }
  QelAudioProcessingUnlock(p);
  return true;
}

QelBool QelAudioProcessingGetUseOldVoiceProcessing(QelAudioProcessing* p, QelBool* old) {
  if (!QelAudioProcessingLock(p)) return false;
  *old = p->useOldVoiceProcessing;
  QelAudioProcessingUnlock(p);
  return true;
}

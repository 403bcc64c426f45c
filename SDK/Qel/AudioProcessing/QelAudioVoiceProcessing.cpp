// Lifecycle of the voice processing chain: construction, the reference side,
// switches and resets. The processing itself is in
// QelAudioVoiceProcessingStages.cpp.
#include "AudioProcessing/QelAudioVoiceProcessing.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"
#include "AudioProcessing/Private/QelAudioVoiceProcessingStages.h"

#include <algorithm>
#include <array>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

constexpr QelUint kVoiceProcessingVadHistory = 15;  // 60 ms of hops
constexpr QelUint kVoiceProcessingDelayHistory = 2500;
constexpr QelUint kVoiceProcessingDelays = 125;

struct VoiceProcessingArray {
  QelFloat32* QelAudioVoiceProcessing::*member;
  QelUint (*length)(const QelAudioVoiceProcessing&);
};

QelUint VpFft(const QelAudioVoiceProcessing& vp) { return vp.fftLength; }
QelUint VpSegment(const QelAudioVoiceProcessing& vp) { return vp.segmentLength; }
QelUint VpBins(const QelAudioVoiceProcessing& vp) { return vp.bins; }
QelUint VpBands(const QelAudioVoiceProcessing& vp) { return static_cast<QelUint>(vp.detectorBands); }
QelUint VpAnalysis(const QelAudioVoiceProcessing& vp) { return vp.hop + vp.frameSamples; }

constexpr VoiceProcessingArray kVoiceProcessingArrays[] = {
    {&QelAudioVoiceProcessing::captureWork, VpFft},      {&QelAudioVoiceProcessing::overlapAdd, VpSegment},
    {&QelAudioVoiceProcessing::nearPowerBands, VpBands}, {&QelAudioVoiceProcessing::nearNoiseBands, VpBands},
    {&QelAudioVoiceProcessing::farPowerBands, VpBands},  {&QelAudioVoiceProcessing::farNoiseBands, VpBands},
    {&QelAudioVoiceProcessing::overSubtraction, VpBins}, {&QelAudioVoiceProcessing::frequencyWeights, VpBins},
    {&QelAudioVoiceProcessing::residualTarget, VpBins},  {&QelAudioVoiceProcessing::detectorAnalysis, VpAnalysis},
    {&QelAudioVoiceProcessing::linearGain, VpBins},
};

void QelAudioVoiceProcessingDeallocateMemory(QelAudioVoiceProcessing* vp) {
  for (const VoiceProcessingArray& array : kVoiceProcessingArrays) {
    ReleaseArray(vp->allocator, vp->*array.member, array.length(*vp));
  }
  ReleaseArray(vp->allocator, vp->captureSegments, kQelAudioVoiceProcessingCaptureSegments);
  ReleaseArray(vp->allocator, vp->referenceSegments, kQelAudioVoiceProcessingReferenceSegments);
}

bool QelAudioVoiceProcessingAllocateMemory(QelAudioVoiceProcessing* vp) {
  bool allocated = true;
  for (const VoiceProcessingArray& array : kVoiceProcessingArrays) {
    vp->*array.member = AllocateArray<QelFloat32>(vp->allocator, array.length(*vp));
    allocated = allocated && vp->*array.member != nullptr;
  }
  vp->captureSegments = AllocateArray<QelAudioSegment>(vp->allocator, kQelAudioVoiceProcessingCaptureSegments);
  vp->referenceSegments = AllocateArray<QelAudioSegment>(vp->allocator, kQelAudioVoiceProcessingReferenceSegments);
  allocated = allocated && vp->captureSegments && vp->referenceSegments;
  if (!allocated) {
    VP_LOG(QEL_LOGLEVEL_Error, "problem allocating memory.\n");
    QelAudioVoiceProcessingDeallocateMemory(vp);
  }
  return allocated;
}

void QelAudioVoiceProcessingDestructAudioSegmentArray(QelAudioSegment* segments, QelUint count) {
  for (QelUint i = 0; i < count; ++i) {
    if (segments[i].allocator != nullptr) QelAudioSegmentDestruct(&segments[i]);
  }
}

bool QelAudioVoiceProcessingConstructAudioSegmentArray(QelAudioVoiceProcessing* vp, QelAudioSegment* segments,
                                                       QelUint count) {
  for (QelUint i = 0; i < count; ++i) {
    if (QelAudioSegmentConstruct(&segments[i], vp->segmentLength, vp->fftLength,
                                 static_cast<QelUint>(vp->detectorBands), static_cast<QelUint>(vp->detectorBinsPerBand),
                                 false, vp->allocator) == nullptr) {
      VP_LOG(QEL_LOGLEVEL_Error, "problem constructing audio segment.\n");
      QelAudioVoiceProcessingDestructAudioSegmentArray(segments, i);
      return false;
    }
  }
  return true;
}

QelAudioVadInternal* VpConstructVad(QelAudioVoiceProcessing* vp, QelAudioVadInternal* vad, const QelUint (*bands)[2],
                                    QelUint count) {
  QelAudioVadInternalConstruct(vad, vp->sampleRate, vp->fftLength, kVoiceProcessingVadHistory, vp->allocator);
  if (QelAudioVadInternalSetBandInfo(vad, bands, count)) return vad;
  QelAudioVadInternalDestruct(vad);
  return nullptr;
}

// The capture-side objects in construction order; each step undoes itself
// on failure and the caller unwinds the steps before it.
struct VoiceProcessingObject {
  bool (*build)(QelAudioVoiceProcessing*);
  void (*destroy)(QelAudioVoiceProcessing*);
};

const VoiceProcessingObject kVoiceProcessingObjects[] = {
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioBackgroundNoiseTrackerConstruct(&vp->captureNoise, vp->sampleRate, 3, 4, vp->bins,
                                                      vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioBackgroundNoiseTrackerDestruct(&vp->captureNoise); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioRFFTConstruct(&vp->rfft, vp->fftLength, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioRFFTDestruct(&vp->rfft); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioSignalDividerConstruct(&vp->captureDivider, vp->segmentLength, vp->hop, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioSignalDividerDestruct(&vp->captureDivider); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioProcessingWindowConstruct(&vp->window, QEL_AUDIOWINDOW_Sine, vp->segmentLength, vp->allocator) !=
              nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioProcessingWindowDestruct(&vp->window); }},
    {[](QelAudioVoiceProcessing* vp) {
       return VpConstructVad(vp, &vp->captureVad, kQelAudioVadTwelveBands, 12) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioVadInternalDestruct(&vp->captureVad); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioVoiceProcessingConstructAudioSegmentArray(vp, vp->captureSegments,
                                                                kQelAudioVoiceProcessingCaptureSegments);
     },
     [](QelAudioVoiceProcessing* vp) {
       QelAudioVoiceProcessingDestructAudioSegmentArray(vp->captureSegments, kQelAudioVoiceProcessingCaptureSegments);
     }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioEchoDelayDetectorConstruct(&vp->echoDelay, kVoiceProcessingDelayHistory, kVoiceProcessingDelays,
                                                 static_cast<QelUint>(vp->detectorBands), vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioEchoDelayDetectorDestruct(&vp->echoDelay); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioPowerAccumulatorConstruct(&vp->bands, static_cast<QelUint>(vp->detectorBands),
                                                static_cast<QelUint>(vp->detectorBinsPerBand),
                                                vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioPowerAccumulatorDestruct(&vp->bands); }},
    {[](QelAudioVoiceProcessing* vp) {
       for (QelUint i = 0; i < kQelAudioVoiceProcessingFilters; ++i) {
         const QelFloat32 segmentsPerSecond = static_cast<QelFloat32>(vp->sampleRate / vp->hop);
         if (QelAudioFDAFConstruct(&vp->filters[i], vp->fftLength, segmentsPerSecond, 1.0f, vp->allocator) == nullptr) {
           for (QelUint j = 0; j < i; ++j) QelAudioFDAFDestruct(&vp->filters[j]);
           return false;
         }
       }
       return true;
     },
     [](QelAudioVoiceProcessing* vp) {
       for (QelAudioFDAF& filter : vp->filters) QelAudioFDAFDestruct(&filter);
     }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioSlidingWindowConstruct(&vp->noiseLevels, vp->sampleRate * 10 / vp->hop, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioSlidingWindowDestruct(&vp->noiseLevels); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioAgcConstruct(&vp->agc, vp->sampleRate, 4, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioAgcDestruct(&vp->agc); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioSlidingWindowConstruct(&vp->captureJumps, 360 / vp->frameMs, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioSlidingWindowDestruct(&vp->captureJumps); }},
    {[](QelAudioVoiceProcessing* vp) {
       return VpConstructVad(vp, &vp->specialVad, kQelAudioVadFiveBands, 5) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioVadInternalDestruct(&vp->specialVad); }},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioNonStationaryNoiseDetectorConstruct(&vp->nonStationary, 10000, vp->sampleRate, vp->frameMs,
                                                          vp->frameMs / 2, 431, 2180, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioNonStationaryNoiseDetectorDestruct(&vp->nonStationary); }},
    {[](QelAudioVoiceProcessing* vp) { return QelAudioPreEmphasisFilterConstruct(&vp->preEmphasis, 0.5f) != nullptr; },
     [](QelAudioVoiceProcessing* vp) { QelAudioPreEmphasisFilterDestruct(&vp->preEmphasis); }},
};

constexpr QelUint kVoiceProcessingObjectCount = sizeof kVoiceProcessingObjects / sizeof kVoiceProcessingObjects[0];

void QelAudioVoiceProcessingDestructObjects(QelAudioVoiceProcessing* vp, QelUint built) {
  while (built > 0) kVoiceProcessingObjects[--built].destroy(vp);
}

bool QelAudioVoiceProcessingConstructObjects(QelAudioVoiceProcessing* vp) {
  for (QelUint i = 0; i < kVoiceProcessingObjectCount; ++i) {
    if (!kVoiceProcessingObjects[i].build(vp)) {
      QelAudioVoiceProcessingDestructObjects(vp, i);
      VP_LOG(QEL_LOGLEVEL_Error, "problem constructing objects.\n");
      return false;
    }
  }
  return true;
}

bool QelAudioVoiceProcessingConstructCommon(QelAudioVoiceProcessing* vp) {
  vp->fftLength = kQelAudioRFFTMinLength;
  while (vp->fftLength < vp->segmentLength) vp->fftLength *= 2;
  vp->bins = vp->fftLength / 2 + 1;
  if (!QelAudioVoiceProcessingAllocateMemory(vp)) return false;
  if (!QelAudioVoiceProcessingConstructObjects(vp)) {
    QelAudioVoiceProcessingDeallocateMemory(vp);
    return false;
  }
  return true;
}

// The reference side, in construction order, each with its message.
struct VoiceProcessingPlaybackObject {
  bool (*build)(QelAudioVoiceProcessing*);
  void (*destroy)(QelAudioVoiceProcessing*);
  const char* problem;
};

const VoiceProcessingPlaybackObject kVoiceProcessingPlaybackObjects[] = {
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioSignalDividerConstruct(&vp->referenceDivider, vp->segmentLength, vp->hop, vp->allocator) !=
              nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioSignalDividerDestruct(&vp->referenceDivider); },
     "can't construct playback signal divider.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioProcessingWindowConstruct(&vp->referenceWindow, QEL_AUDIOWINDOW_Sine, vp->segmentLength,
                                                vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioProcessingWindowDestruct(&vp->referenceWindow); },
     "can't construct playback audio processing window.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioVoiceProcessingConstructAudioSegmentArray(vp, vp->referenceSegments,
                                                                kQelAudioVoiceProcessingReferenceSegments);
     },
     [](QelAudioVoiceProcessing* vp) {
       QelAudioVoiceProcessingDestructAudioSegmentArray(vp->referenceSegments,
                                                        kQelAudioVoiceProcessingReferenceSegments);
     },
     "can't construct playback audio segment array.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return VpConstructVad(vp, &vp->referenceVad, kQelAudioVadTwelveBands, 12) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioVadInternalDestruct(&vp->referenceVad); },
     "can't construct playback vad.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioBackgroundNoiseTrackerConstruct(&vp->referenceNoise, vp->sampleRate, 3, 4, vp->bins,
                                                      vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioBackgroundNoiseTrackerDestruct(&vp->referenceNoise); },
     "can't construct playback background noise tracker.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioFrameBufferConstruct(&vp->referenceFrames, 15000 / vp->frameMs + 1, "voice processing",
                                           vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioFrameBufferDestruct(&vp->referenceFrames); },
     "Can't construct playback frame buffer."},
    {[](QelAudioVoiceProcessing* vp) {
       return VpConstructVad(vp, &vp->afterEchoVad, kQelAudioVadTwelveBands, 12) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioVadInternalDestruct(&vp->afterEchoVad); },
     "can't construct vad after aec.\n"},
    {[](QelAudioVoiceProcessing* vp) {
       return QelAudioSlidingWindowConstruct(&vp->referenceJumps, 360 / vp->frameMs, vp->allocator) != nullptr;
     },
     [](QelAudioVoiceProcessing* vp) { QelAudioSlidingWindowDestruct(&vp->referenceJumps); },
     "can't construct playback jump window.\n"},
};

constexpr QelUint kVoiceProcessingPlaybackObjectCount =
    sizeof kVoiceProcessingPlaybackObjects / sizeof kVoiceProcessingPlaybackObjects[0];

void QelAudioVoiceProcessingDestructPlaybackObjects(QelAudioVoiceProcessing* vp, QelUint built) {
  while (built > 0) kVoiceProcessingPlaybackObjects[--built].destroy(vp);
}

bool QelAudioVoiceProcessingConstructPlaybackObjects(QelAudioVoiceProcessing* vp) {
  for (QelUint i = 0; i < kVoiceProcessingPlaybackObjectCount; ++i) {
    if (!kVoiceProcessingPlaybackObjects[i].build(vp)) {
      VP_LOG(QEL_LOGLEVEL_Error, "%s", kVoiceProcessingPlaybackObjects[i].problem);
      QelAudioVoiceProcessingDestructPlaybackObjects(vp, i);
      VP_LOG(QEL_LOGLEVEL_Error, "problem with constructing playback objects.\n");
      return false;
    }
  }
  return true;
}

void VpResetReferenceSide(QelAudioVoiceProcessing* vp) {
  QelAudioSignalDividerReset(&vp->referenceDivider);
  QelAudioVadInternalReset(&vp->referenceVad);
  QelAudioBackgroundNoiseTrackerInitialize(&vp->referenceNoise);
  QelAudioEchoDelayDetectorReset(&vp->echoDelay);
}

}  // namespace

QelAudioVoiceProcessing* QelAudioVoiceProcessingConstruct(QelAudioVoiceProcessing* vp, QelUint frameMs,
                                                          QelUint sampleRate, QelAllocator* allocator) {
  Clear(vp);
  if (frameMs == 0 || frameMs % 4 != 0) {
    VP_LOG(QEL_LOGLEVEL_Error, "input_length = n*framelength+advance should hold true, n=integer.\n");
    return nullptr;
  }
  if (sampleRate == 0 || sampleRate % 8000 != 0) {
    VP_LOG(QEL_LOGLEVEL_Error, "sampling rate should be a multiple of 8kHz.\n");
    return nullptr;
  }
  // The gain control's weighting filters cover these rates only.
  if (sampleRate != 16000 && sampleRate != 24000 && sampleRate != 32000 && sampleRate != 48000) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_OldAgc, "unsupported sampling rate: %u", sampleRate);
    return nullptr;
  }
  vp->allocator = allocator;
  vp->sampleRate = sampleRate;
  vp->frameMs = frameMs;
  vp->frameSamples = sampleRate * frameMs / 1000;
  vp->segmentLength = sampleRate * 8 / 1000;
  vp->hop = sampleRate * 4 / 1000;
  vp->detectorBands = sampleRate == 16000 ? 8 : 16;
  vp->detectorBinsPerBand = sampleRate == 16000 ? 7 : 4;
  if (!QelAudioVoiceProcessingConstructCommon(vp)) {
    Clear(vp);
    return nullptr;
  }
  QelAudioVoiceProcessingReset(vp);
  return vp;
}

void QelAudioVoiceProcessingDestruct(QelAudioVoiceProcessing* vp) {
  if (vp->referenceAttached) QelAudioVoiceProcessingRemovePlayback(vp);
  QelAudioVoiceProcessingDestructObjects(vp, kVoiceProcessingObjectCount);
  QelAudioVoiceProcessingDeallocateMemory(vp);
  Clear(vp);
}

QelBool QelAudioVoiceProcessingSetVP(QelAudioVoiceProcessing* vp, QelBool on) {
  const char* state = on ? "on" : "off";
  if (vp->voiceProcessing == on) {
    VP_LOG(QEL_LOGLEVEL_Info, "Voice processing already set to %s.\n", state);
  } else {
    vp->voiceProcessing = on;
    VP_LOG(QEL_LOGLEVEL_Info, "Voice processing set to %s.\n", state);
  }
  return true;
}

QelBool QelAudioVoiceProcessingGetVP(const QelAudioVoiceProcessing* vp, QelBool* on) {
  *on = vp->voiceProcessing;
  return true;
}

QelBool QelAudioVoiceProcessingSetAgc(QelAudioVoiceProcessing* vp, QelBool on) {
  QelBool now = !on;
  QelAudioAgcEnable(&vp->agc, on);
  QelAudioAgcIsEnabled(&vp->agc, &now);
  if (now != on) VP_LOG(QEL_LOGLEVEL_Error, "Unable to set agc %s.", on ? "on" : "off");
  return now == on;
}

QelBool QelAudioVoiceProcessingGetAgc(const QelAudioVoiceProcessing* vp, QelBool* on) {
  return QelAudioAgcIsEnabled(&vp->agc, on);
}

QelBool QelAudioVoiceProcessingSetSpecialVoiceProcessing(QelAudioVoiceProcessing* vp, QelBool on) {
  if (on) {
    QelAudioNonStationaryNoiseDetectorEnable(&vp->nonStationary);
  } else {
    QelAudioNonStationaryNoiseDetectorDisable(&vp->nonStationary);
  }
  return true;
}

QelBool QelAudioVoiceProcessingGetSpecialVoiceProcessing(const QelAudioVoiceProcessing* vp, QelBool* on) {
  *on = QelAudioNonStationaryNoiseDetectorIsEnabled(&vp->nonStationary);
  return true;
}

QelBool QelAudioVoiceProcessingAddPlayback(QelAudioVoiceProcessing* vp) {
  if (vp->referenceAttached) {
    VP_LOG(QEL_LOGLEVEL_Error,
           "There's already a playback component or it's currently being added or removed, can't do it now.\n");
    return false;
  }
  vp->referenceWork = AllocateArray<QelFloat32>(vp->allocator, vp->fftLength);
  if (vp->referenceWork == nullptr) {
    VP_LOG(QEL_LOGLEVEL_Error, "problem with allocating memory.\n");
    VP_LOG(QEL_LOGLEVEL_Error, "problem with playback memory allocation.\n");
    return false;
  }
  if (!QelAudioVoiceProcessingConstructPlaybackObjects(vp)) {
    ReleaseArray(vp->allocator, vp->referenceWork, vp->fftLength);
    return false;
  }
  vp->referenceRead = vp->referenceWrite = 0;
  __atomic_store_n(&vp->referenceDataReceived, false, __ATOMIC_RELEASE);
  vp->firstReferenceSegment = true;
  vp->referenceAttached = true;
  return true;
}

void QelAudioVoiceProcessingRemovePlayback(QelAudioVoiceProcessing* vp) {
  if (!vp->referenceAttached) {
    VP_LOG(QEL_LOGLEVEL_Error, "playback side is not on.");
    return;
  }
  vp->referenceAttached = false;
  __atomic_store_n(&vp->referenceDataReceived, false, __ATOMIC_RELEASE);
  QelAudioVoiceProcessingDestructPlaybackObjects(vp, kVoiceProcessingPlaybackObjectCount);
  ReleaseArray(vp->allocator, vp->referenceWork, vp->fftLength);
}

QelBool QelAudioVoiceProcessingProcessPlaybackData(QelAudioVoiceProcessing* vp, const QelAudioFrame* frame) {
  if (!vp->referenceAttached) {
    VP_LOG(QEL_LOGLEVEL_Error, "playback processing not on.\n");
    return false;
  }
  if (!vp->voiceProcessing) return true;
  QelBool full = false;
  if (!QelAudioFrameBufferPush(&vp->referenceFrames, frame, &full)) {
    VP_LOG(QEL_LOGLEVEL_Error, "can't add playback frame to buffer for aec.");
    return false;
  }
  if (full) VP_LOG(QEL_LOGLEVEL_Error, "playback frame buffer is full, aec problems are probable.");
  __atomic_store_n(&vp->referenceDataReceived, true, __ATOMIC_RELEASE);
  return true;
}

void QelAudioVoiceProcessingResetPlayback(QelAudioVoiceProcessing* vp) {
  if (!vp->referenceAttached) return;
  __atomic_store_n(&vp->referenceDataReceived, false, __ATOMIC_RELEASE);
  VpResetReferenceSide(vp);
  for (QelAudioFDAF& filter : vp->filters) QelAudioFDAFReset(&filter);
}

QelBool QelAudioVoiceProcessingReset(QelAudioVoiceProcessing* vp) {
  QelAudioBackgroundNoiseTrackerInitialize(&vp->captureNoise);
  QelAudioSignalDividerReset(&vp->captureDivider);
  QelAudioVadInternalReset(&vp->captureVad);
  for (QelAudioFDAF& filter : vp->filters) QelAudioFDAFReset(&filter);
  QelAudioAgcReset(&vp->agc);
  vp->captureRead = vp->captureWrite = 0;
  if (vp->referenceAttached) {
    VpResetReferenceSide(vp);
    vp->referenceRead = vp->referenceWrite = 0;
    __atomic_store_n(&vp->referenceDataReceived, false, __ATOMIC_RELEASE);
  }
  std::fill_n(vp->captureWork, vp->fftLength, 0.0f);
  std::fill_n(vp->overlapAdd, vp->segmentLength, 0.0f);
  std::fill_n(vp->detectorAnalysis, vp->hop + vp->frameSamples, 0.0f);
  vp->speechSeen = 0;
  vp->speechFloor = 0.025f;
  QelFloat32 frequency = 0.0f;
  const QelFloat32 step = static_cast<QelFloat32>(vp->sampleRate) / static_cast<QelFloat32>(vp->fftLength);
  const QelFloat32 upper = static_cast<QelFloat32>(vp->sampleRate) / 2 - 2000.0f;
  for (QelUint k = 0; k < vp->bins; ++k, frequency += step) {
    vp->frequencyWeights[k] = frequency <= 1000.0f ? 1.0f : frequency <= upper ? 2.5f : 1.5f;
  }
  vp->afterSilence = false;
  vp->firstFrame = true;
  return true;
}

QelBool QelAudioVoiceProcessingSetRecordings(QelAudioVoiceProcessing* vp,
                                             const QelAudioVoiceProcessingSink* echoSuppressedRecording,
                                             const QelAudioVoiceProcessingSink* gainControlledRecording,
                                             const QelAudioVoiceProcessingSink* debugFile) {
  vp->echoSuppressedRecording = echoSuppressedRecording;
  vp->gainControlledRecording = gainControlledRecording;
  vp->debugFile = debugFile;
  return true;
}

void QelAudioVoiceProcessingClearRecordings(QelAudioVoiceProcessing* vp) {
  QelAudioVoiceProcessingSetRecordings(vp, nullptr, nullptr, nullptr);
}

void QelAudioVoiceProcessingResetAdaptiveBlocks(QelAudioVoiceProcessing* vp) {
  QelAudioSlidingWindowReset(&vp->noiseLevels);
  QelAudioBackgroundNoiseTrackerInitialize(&vp->captureNoise);
  QelAudioVadInternalReset(&vp->captureVad);
  if (vp->referenceAttached) QelAudioVadInternalReset(&vp->afterEchoVad);
  QelAudioEchoDelayDetectorReset(&vp->echoDelay);
  for (QelAudioFDAF& filter : vp->filters) QelAudioFDAFReset(&filter);
  QelAudioAgcReset(&vp->agc);
}

QelBool QelAudioVoiceProcessingProcessCaptureData(QelAudioVoiceProcessing* vp, const QelAudioFrame* frame) {
  const QelInt64 timestamp =
      QelAudioVoiceProcessingFrameTime(frame, vp->expectedCaptureTime + 2 * kQelVoiceProcessingHopNs);
  const QelInt64 first = timestamp - kQelVoiceProcessingHopNs;
  if (__atomic_load_n(&vp->referenceDataReceived, __ATOMIC_ACQUIRE) && vp->referenceAttached) {
    if (!QelAudioVoiceProcessingProcessPlaybackData_(vp)) {
      VP_LOG(QEL_LOGLEVEL_Error, "problem processing playback data.\n");
      return false;
    }
    if (vp->firstFrame) {
      while (vp->referenceRead != vp->referenceWrite && vp->referenceSegments[vp->referenceRead].timestamp <= first) {
        vp->referenceRead = (vp->referenceRead + 1) % static_cast<QelInt>(kQelAudioVoiceProcessingReferenceSegments);
      }
    }
  }
  if (vp->firstFrame) {
    vp->expectedCaptureTime = timestamp - 2 * kQelVoiceProcessingHopNs;
    vp->captureJump = 0;
    vp->firstFrame = false;
  }
  if (!QelAudioVoiceProcessingProcessCaptureDataVoiceProcessing(vp, frame)) {
    VP_LOG(QEL_LOGLEVEL_Error, "Problem doing actual voice processing.\n");
    return false;
  }
  return true;
}

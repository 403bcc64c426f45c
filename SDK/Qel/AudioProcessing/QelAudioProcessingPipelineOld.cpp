// The old voice processing of the capture pipeline: the capture and reference
// objects, the reference ring (filled by the playback thread, read by the
// capture thread), the skew step, the hop loop with its spectral suppression
// and the frame's speech decision.
#include "AudioProcessing/Private/QelAudioProcessingPipelineOld.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

constexpr QelUint kPipelineOldVadHistory = 15;
constexpr QelInt kPipelineOldRing = static_cast<QelInt>(kQelAudioProcessingReferenceRing);
constexpr QelInt64 kPipelineOldHugeJumpNs = 1000000000;

struct PipelineOldStep {
  bool (*build)(QelAudioProcessing*, QelAudioProcessingCapture*);
  void (*destroy)(QelAudioProcessing*, QelAudioProcessingCapture*);
};

bool PipelineOldVad(QelAudioProcessing* p, QelAudioVadInternal* vad, QelUint fftLength, const QelUint (*bands)[2],
                    QelUint count) {
  QelAudioVadInternalConstruct(vad, p->sampleRate, fftLength, kPipelineOldVadHistory, p->allocator);
  if (QelAudioVadInternalSetBandInfo(vad, bands, count)) return true;
  QelAudioVadInternalDestruct(vad);
  return false;
}

// The bin weights of the suppression: speech bands below 1 kHz are spared,
// the upper band edge is spared less.
void PipelineOldFrequencyWeights(QelAudioProcessing* p, QelAudioProcessingCapture* c) {
  const QelFloat32 step = static_cast<QelFloat32>(p->sampleRate) / static_cast<QelFloat32>(c->fftLength);
  const QelFloat32 upper = static_cast<QelFloat32>(p->sampleRate) / 2.0f - 2000.0f;
  QelFloat32 f = 0.0f;
  for (QelUint k = 0; k < c->bins; ++k, f += step) {
    c->frequencyWeight[k] = f <= 1000.0f ? 1.0f : f <= upper ? 2.5f : 1.5f;
  }
}

bool PipelineOldArrays(QelAudioProcessing* p, QelAudioProcessingCapture* c) {
  c->levelRatio = AllocateArray<QelFloat32>(p->allocator, c->bins);
  c->overSubtraction = AllocateArray<QelFloat32>(p->allocator, c->bins);
  c->frequencyWeight = AllocateArray<QelFloat32>(p->allocator, c->bins);
  c->targetPower = AllocateArray<QelFloat32>(p->allocator, c->bins);
  if (c->levelRatio && c->overSubtraction && c->frequencyWeight && c->targetPower) {
    PipelineOldFrequencyWeights(p, c);
    c->speechSeen = 0;
    return true;
  }
  ReleaseArray(p->allocator, c->levelRatio, c->bins);
  ReleaseArray(p->allocator, c->overSubtraction, c->bins);
  ReleaseArray(p->allocator, c->frequencyWeight, c->bins);
  ReleaseArray(p->allocator, c->targetPower, c->bins);
  return false;
}

void PipelineOldReleaseArrays(QelAudioProcessing* p, QelAudioProcessingCapture* c) {
  ReleaseArray(p->allocator, c->levelRatio, c->bins);
  ReleaseArray(p->allocator, c->overSubtraction, c->bins);
  ReleaseArray(p->allocator, c->frequencyWeight, c->bins);
  ReleaseArray(p->allocator, c->targetPower, c->bins);
}

constexpr PipelineOldStep kPipelineOldCaptureSteps[] = {
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioNSConstruct(&c->ns, p->packetInterval, p->sampleRate, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioNSDestruct(&c->ns); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioAgcConstruct(&c->agc, p->sampleRate, 4, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioAgcDestruct(&c->agc); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioSignalDividerConstruct(&c->divider, c->segmentLength, c->hop, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioSignalDividerDestruct(&c->divider); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return PipelineOldVad(p, &c->vadA, c->fftLength, kQelAudioVadTwelveBands, 12);
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioVadInternalDestruct(&c->vadA); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioBackgroundNoiseTrackerConstruct(&c->noise, p->sampleRate, 3, 4, c->bins, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioBackgroundNoiseTrackerDestruct(&c->noise); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return PipelineOldVad(p, &c->vadB, c->fftLength, kQelAudioVadTwelveBands, 12);
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioVadInternalDestruct(&c->vadB); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return PipelineOldVad(p, &c->vadC, c->fftLength, kQelAudioVadFiveBands, 5);
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioVadInternalDestruct(&c->vadC); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioSegmentConstruct(&c->segment, c->segmentLength, c->fftLength, 1, 1, true, p->allocator) !=
              nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioSegmentDestruct(&c->segment); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioRFFTConstruct(&c->rfft, c->fftLength, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioRFFTDestruct(&c->rfft); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioProcessingWindowConstruct(&c->analysisWindow, QEL_AUDIOWINDOW_Sine, c->segmentLength,
                                                p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioProcessingWindowDestruct(&c->analysisWindow); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioProcessingWindowConstruct(&c->synthesisWindow, QEL_AUDIOWINDOW_Sine, c->segmentLength,
                                                p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioProcessingWindowDestruct(&c->synthesisWindow); }},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioSlidingWindowConstruct(&c->noiseFloor, kQelAudioProcessingNoiseFloorWindow, p->allocator) !=
              nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioSlidingWindowDestruct(&c->noiseFloor); }},
    {PipelineOldArrays, PipelineOldReleaseArrays},
    {[](QelAudioProcessing* p, QelAudioProcessingCapture* c) {
       return QelAudioNonStationaryNoiseDetectorConstruct(&c->nonStationary, 10000, p->sampleRate, 8, 4, 431, 2180,
                                                          p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) {
       QelAudioNonStationaryNoiseDetectorDestruct(&c->nonStationary);
     }},
    {[](QelAudioProcessing*, QelAudioProcessingCapture* c) {
       return QelAudioPreEmphasisFilterConstruct(&c->preEmphasis, 0.5f) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingCapture* c) { QelAudioPreEmphasisFilterDestruct(&c->preEmphasis); }},
};

constexpr QelUint kPipelineOldCaptureStepCount = sizeof kPipelineOldCaptureSteps / sizeof kPipelineOldCaptureSteps[0];

void PipelineOldUnwindCapture(QelAudioProcessing* p, QelAudioProcessingCapture* c, QelUint built) {
  while (built > 0) kPipelineOldCaptureSteps[--built].destroy(p, c);
}

struct PipelineOldReferenceStep {
  bool (*build)(QelAudioProcessing*, QelAudioProcessingReference*);
  void (*destroy)(QelAudioProcessing*, QelAudioProcessingReference*);
};

void PipelineOldDestructRing(QelAudioProcessing* p, QelAudioProcessingReference* r) {
  for (QelInt i = 0; i < kPipelineOldRing; ++i) {
    if (r->ring[i].allocator != nullptr) QelAudioSegmentDestruct(&r->ring[i]);
  }
  ReleaseArray(p->allocator, r->ring, kQelAudioProcessingReferenceRing);
}

bool PipelineOldConstructRing(QelAudioProcessing* p, QelAudioProcessingReference* r) {
  r->ring = AllocateArray<QelAudioSegment>(p->allocator, kQelAudioProcessingReferenceRing);
  if (r->ring == nullptr) return false;
  const QelAudioProcessingCapture* c = p->capture;
  for (QelInt i = 0; i < kPipelineOldRing; ++i) {
    if (QelAudioSegmentConstruct(&r->ring[i], c->segmentLength, c->fftLength, 1, 1, true, p->allocator) == nullptr) {
      PipelineOldDestructRing(p, r);
      return false;
    }
  }
  r->writeIndex = 0;
  r->readIndex = 0;
  return true;
}

constexpr PipelineOldReferenceStep kPipelineOldReferenceSteps[] = {
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return QelAudioAecConstruct(&r->aec, p->sampleRate, 1, p->sampleRate, 1, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioAecDestruct(&r->aec); }},
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return QelAudioSignalDividerConstruct(&r->divider, p->capture->segmentLength, p->capture->hop, p->allocator) !=
              nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioSignalDividerDestruct(&r->divider); }},
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return PipelineOldVad(p, &r->vad, p->capture->fftLength, kQelAudioVadTwelveBands, 12);
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioVadInternalDestruct(&r->vad); }},
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return QelAudioBackgroundNoiseTrackerConstruct(&r->noise, p->sampleRate, 3, 4, p->capture->bins, p->allocator) !=
              nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioBackgroundNoiseTrackerDestruct(&r->noise); }},
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return QelAudioSegmentConstruct(&r->segment, p->capture->segmentLength, p->capture->fftLength, 1, 1, true,
                                       p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioSegmentDestruct(&r->segment); }},
    {[](QelAudioProcessing* p, QelAudioProcessingReference* r) {
       return QelAudioRFFTConstruct(&r->rfft, p->capture->fftLength, p->allocator) != nullptr;
     },
     [](QelAudioProcessing*, QelAudioProcessingReference* r) { QelAudioRFFTDestruct(&r->rfft); }},
    {PipelineOldConstructRing, PipelineOldDestructRing},
};

constexpr QelUint kPipelineOldReferenceStepCount =
    sizeof kPipelineOldReferenceSteps / sizeof kPipelineOldReferenceSteps[0];

QelFloat32* PipelineOldSamples(const QelAudioFrame* frame) {
  return reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(frame));
}

void PipelineOldWrite(const QelAudioVoiceProcessingSink* sink, const void* data, QelUint bytes) {
  if (sink != nullptr && sink->write != nullptr) sink->write(sink->context, data, bytes);
}

void PipelineOldWriteTiming(QelAudioProcessing* p, QelInt64 kind, QelInt64 time) {
  if (p->timingFile == nullptr) return;
  QelUint8 record[16];
  for (int i = 0; i < 8; ++i) {
    record[i] = static_cast<QelUint8>(static_cast<QelUint64>(kind) >> (8 * i));
    record[8 + i] = static_cast<QelUint8>(static_cast<QelUint64>(time) >> (8 * i));
  }
  PipelineOldWrite(p->timingFile, record, sizeof record);
}

// A segment without audio: every output cleared, so that nothing of the
// previous signal is carried into the overlap-add or the trackers.
void PipelineOldClearSegment(QelAudioSegment* s, bool history) {
  const QelUint n = s->fftLength, bins = s->bins;
  std::fill_n(s->inputBuffer, s->frameLength, 0.0f);
  std::fill_n(s->timeBuffer, n, 0.0f);
  std::fill_n(s->inputSpectrum, n, 0.0f);
  std::fill_n(s->spectrum, n, 0.0f);
  std::fill_n(s->power, bins, 0.0f);
  std::fill_n(s->noisePower, bins, 0.0f);
  if (history) std::fill_n(s->historyBuffer, s->frameLength, 0.0f);
  s->speech = false;
  s->secondSpeech = false;
  s->speechValue = 0.0f;
  s->silent = true;
}

void PipelineOldAnalyse(QelAudioSegment* s, const QelFloat32* samples, const QelAudioProcessingWindow* window,
                        QelAudioRFFT* rfft, QelAudioBackgroundNoiseTracker* noise, QelAudioVadInternal* vad) {
  s->silent = false;
  QelAudioSegmentSetTimeData(s, samples, s->frameLength);
  QelAudioSegmentApplyWindow(s, window);
  QelAudioSegmentForwardTransform(s, rfft);
  QelAudioSegmentCalculatePower(s);
  QelAudioSegmentCalculateNoisePower(s, noise);
  QelAudioSegmentComputeVad(s, vad);
}

void PipelineOldSuppress(QelAudioProcessingCapture* c, QelAudioSegment* s, QelFloat32 noiseFloorDb) {
  QelFloat32 floor = std::max(std::pow(10.0f, -(noiseFloorDb + 80.0f) / 10.0f), 0.0001f);
  if (s->speech) {
    floor = 0.025f;
    c->speechSeen = 1;
  } else if (c->speechSeen) {
    floor = std::max(floor, 0.0025f);
  }
  c->floor = floor;
  for (QelUint k = 0; k < c->bins; ++k) {
    const QelFloat32 level = 10.0f * (std::log10(s->smoothedPower[k]) - std::log10(s->noisePower[k]));
    c->levelRatio[k] = level;
    const QelFloat32 a = level < -5.0f ? 8.0f : level <= 20.0f ? 6.6f - 0.28f * level : 1.0f;
    c->overSubtraction[k] = a;
    c->targetPower[k] =
        std::max(s->preEchoPower[k] - c->frequencyWeight[k] * a * s->noisePower[k], s->preEchoPower[k] * floor);
  }
  for (QelUint k = 0; k < c->bins; ++k) {
    const QelFloat32 q = s->power[k];
    if (q != 0.0f)
      QelAudioSpectrumScaleBin(s->spectrum, c->fftLength, k, std::sqrt(std::min(c->targetPower[k], q) / q));
  }
}

void PipelineOldAecProcess(QelAudioProcessing* p) {
  if (!QelAudioAecProcessNearend(&p->reference->aec, &p->capture->segment)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: error on aec processing.", QelAudioProcessingName(p));
  }
}

QelUint PipelineOldFramesSinceStart(const QelAudioProcessing* p) {
  return __atomic_load_n(&p->playbackFrames, __ATOMIC_ACQUIRE);
}

// Once per frame: a capture clock that stays late against the frame rhythm
// is followed in 4 ms steps, one extra canceller iteration each.
void PipelineOldSkewStep(QelAudioProcessing* p, QelInt64 ts) {
  const char* name = QelAudioProcessingName(p);
  if (p->expectedCaptureTime == 0) {
    p->expectedCaptureTime = ts;
  } else {
    const QelInt64 diff = ts - p->expectedCaptureTime;
    if (diff > p->skewCompensation + kPipelineOldHugeJumpNs) {
      QelAudioSlidingWindowReset(&p->skewWindow);
      p->skewCompensation = 0;
      if (p->playbackAdded) {
        AP_LOG(QEL_LOGLEVEL_Warning,
               "Audio processing %s: huge time jump/skew of more than %u ms detected, resetting the echo canceller.",
               name, static_cast<QelUint>(diff / 1000000));
        QelAudioAecReset(&p->reference->aec);
        QelAudioProcessingAlignPlaybackSegmentsToTime(p, ts - kQelAudioProcessingHopNs);
      }
      p->expectedCaptureTime = ts;
    } else {
      QelAudioSlidingWindowInsert(&p->skewWindow, static_cast<QelFloat32>(diff), nullptr);
      const QelInt64 m = static_cast<QelInt64>(QelAudioSlidingWindowGetMinimum(&p->skewWindow));
      if (m > p->skewCompensation + kQelAudioProcessingHopNs) {
        AP_LOG(QEL_LOGLEVEL_Warning,
               "Audio processing %s: capture time jump/skew of at least %u ms detected, attempting to compansate for "
               "the aec.",
               name, static_cast<QelUint>((m - p->skewCompensation) / 1000000));
      }
      while (m > p->skewCompensation + kQelAudioProcessingHopNs) {
        if (p->playbackAdded) {
          QelAudioSegment* s = &p->capture->segment;
          s->timestamp += kQelAudioProcessingHopNs;
          QelAudioProcessingGetPlaybackSegmentsIntoAec(p, s->timestamp);
          PipelineOldAecProcess(p);
        }
        p->skewCompensation += kQelAudioProcessingHopNs;
      }
    }
  }
  p->expectedCaptureTime += static_cast<QelInt64>(p->packetInterval) * 1000000;
}

struct PipelineOldHop {
  bool mute = false;
  QelUint hops = 0;
  QelUint speechHops = 0;
};

// Steps 1 to 4 of one hop: analysis, canceller, suppression and the
// special processing's mute decision.
void PipelineOldAnalyseHop(QelAudioProcessing* p, const QelFloat32* window, QelInt64 t, PipelineOldHop* hop) {
  QelAudioProcessingCapture* c = p->capture;
  QelAudioSegment* s = &c->segment;
  QelFloat32 peak = 0.0f;
  QelAudioVectorMaxAbs(window, &peak, c->segmentLength);
  if (c->lastPeak == 0.0f && peak != 0.0f) {
    QelAudioBackgroundNoiseTrackerInitialize(&c->noise);
    QelAudioVadInternalReset(&c->vadA);
    QelAudioVadInternalReset(&c->vadB);
    QelAudioSlidingWindowReset(&c->noiseFloor);
  }
  c->lastPeak = peak;
  QelFloat32 noiseFloorDb = 0.0f;
  if (peak != 0.0f) {
    PipelineOldAnalyse(s, window, &c->analysisWindow, &c->rfft, &c->noise, &c->vadA);
    QelFloat32 energy = 0.0f;
    QelAudioVectorSumOfSquares(window, &energy, c->segmentLength);
    const QelFloat32 mean = energy / static_cast<QelFloat32>(c->segmentLength);
    if (!s->speech) QelAudioSlidingWindowInsert(&c->noiseFloor, 10.0f * std::log10(mean), nullptr);
    noiseFloorDb = QelAudioSlidingWindowGetMean(&c->noiseFloor);
  } else {
    PipelineOldClearSegment(s, true);
  }
  s->timestamp = t;
  if (s->silent) return;
  std::copy_n(s->power, c->bins, s->preEchoPower);
  QelBool vpOn = false;
  if (p->playbackAdded) {
    vpOn = QelAudioAecIsEnabled(&p->reference->aec);
    QelAudioProcessingGetPlaybackSegmentsIntoAec(p, s->timestamp);
    PipelineOldWriteTiming(p, 0, s->timestamp);
    PipelineOldAecProcess(p);
  } else {
    vpOn = QelAudioNSIsEnabled(&c->ns);
  }
  QelAudioSegmentCalculatePower(s);
  const bool special = QelAudioNonStationaryNoiseDetectorIsEnabled(&c->nonStationary);
  if (special) {
    QelAudioSegmentInverseTransform(s, &c->rfft);
    QelAudioProcessingWindowApplyWindowInPlace(&c->synthesisWindow, s->timeBuffer, c->segmentLength);
    QelAudioShiftLeftFl32(s->historyBuffer, c->hop, c->segmentLength);
    QelAudioVectorAdd(s->timeBuffer, s->historyBuffer, c->segmentLength);
    QelFloat32 value = 0.0f;
    QelAudioVadInternalComputeVad(&c->vadC, s->power, s->noisePower, c->fftLength, &s->secondSpeech, &value);
  }
  if (p->playbackAdded && vpOn) QelAudioSegmentComputeVad(s, &c->vadB);
  if (vpOn) PipelineOldSuppress(c, s, noiseFloorDb);
  if (special) {
    QelAudioSegmentCalculatePower(s);
    QelBool decision = false;
    if (QelAudioNonStationaryNoiseDetectorProcessSegment(&c->nonStationary, s, &decision)) hop->mute = decision;
  }
  QelAudioSegmentInverseTransform(s, &c->rfft);
}

// Steps 5 to 8: synthesis, overlap-add, pre-emphasis and gain control of the
// hop that is now complete.
void PipelineOldSynthesiseHop(QelAudioProcessing* p, PipelineOldHop* hop) {
  QelAudioProcessingCapture* c = p->capture;
  QelAudioSegment* s = &c->segment;
  QelAudioProcessingWindowApplyWindowInPlace(&c->synthesisWindow, s->timeBuffer, c->segmentLength);
  if (hop->mute) {
    for (QelUint i = 0; i < c->segmentLength; ++i) s->timeBuffer[i] *= 0.0001f;
    hop->mute = false;
  }
  const QelUint length = static_cast<QelUint>(p->outputBufferLength);
  QelAudioShiftLeftFl32(c->output, c->hop, length);
  QelFloat32* tail = c->output + (length - c->segmentLength);
  QelAudioVectorAdd(s->timeBuffer, tail, c->segmentLength);
  QelFloat32* done = tail;
  QelAudioPreEmphasisFilterProcess(&c->preEmphasis, done, c->hop);
  PipelineOldWrite(p->beforeGainRecording, done, c->hop * sizeof(QelFloat32));
  if (!QelAudioAgcAdjustVolume(&c->agc, done, c->hop, s->speech, s->speechValue)) {
    AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: error on agc processing.", QelAudioProcessingName(p));
  }
  PipelineOldWrite(p->afterGainRecording, done, c->hop * sizeof(QelFloat32));
  ++hop->hops;
  if (s->speech) ++hop->speechHops;
}

}  // namespace

bool QelAudioProcessingCountForLog(QelUint* count, QelUint* threshold) {
  ++*count;
  if (*count != *threshold) return false;
  if (*threshold < 1000000) *threshold *= 10;
  return true;
}

QelBool QelAudioProcessingConstructCaptureObjects(QelAudioProcessing* p) {
  const char* name = QelAudioProcessingName(p);
  QelAudioProcessingCapture* c = AllocateArray<QelAudioProcessingCapture>(p->allocator, 1);
  if (c != nullptr) {
    c->segmentLength = p->sampleRate / 125;
    c->hop = p->sampleRate / 250;
    c->fftLength = QelAudioNextPowerOfTwo(c->segmentLength);
    c->bins = c->fftLength / 2 + 1;
    p->outputBufferLength = static_cast<QelInt>(c->segmentLength + static_cast<QelUint>(p->samplesPerFrame) - c->hop);
    c->output = AllocateArray<QelFloat32>(p->allocator, static_cast<QelSizeT>(p->outputBufferLength));
    if (c->output == nullptr) {
      AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing: fail allocating output data.", name);
      ReleaseArray(p->allocator, c, 1);
    }
  }
  if (c == nullptr) {
    AP_LOG(QEL_LOGLEVEL_Error, "Audio Processing %s: unable to construct capture objects.", name);
    return false;
  }
  for (QelUint i = 0; i < kPipelineOldCaptureStepCount; ++i) {
    if (!kPipelineOldCaptureSteps[i].build(p, c)) {
      PipelineOldUnwindCapture(p, c, i);
      ReleaseArray(p->allocator, c->output, static_cast<QelSizeT>(p->outputBufferLength));
      ReleaseArray(p->allocator, c, 1);
      AP_LOG(QEL_LOGLEVEL_Error, "Audio Processing %s: unable to construct capture objects.", name);
      return false;
    }
  }
  p->capture = c;
  return true;
}

void QelAudioProcessingDestructCaptureObjects(QelAudioProcessing* p) {
  QelAudioProcessingCapture* c = p->capture;
  if (c == nullptr) return;
  PipelineOldUnwindCapture(p, c, kPipelineOldCaptureStepCount);
  ReleaseArray(p->allocator, c->output, static_cast<QelSizeT>(p->outputBufferLength));
  ReleaseArray(p->allocator, c, 1);
  p->capture = nullptr;
}

QelBool QelAudioProcessingConstructPlaybackObjects(QelAudioProcessing* p) {
  QelAudioProcessingReference* r = AllocateArray<QelAudioProcessingReference>(p->allocator, 1);
  QelUint built = 0;
  while (r != nullptr && built < kPipelineOldReferenceStepCount && kPipelineOldReferenceSteps[built].build(p, r)) {
    ++built;
  }
  if (r == nullptr || built < kPipelineOldReferenceStepCount) {
    while (built > 0) kPipelineOldReferenceSteps[--built].destroy(p, r);
    ReleaseArray(p->allocator, r, 1);
    AP_LOG(QEL_LOGLEVEL_Error, "Audio processing %s: failed to create playback objects.", QelAudioProcessingName(p));
    return false;
  }
  if (p->aecLevel != -1.0f) QelAudioAecSetLevel(&r->aec, p->aecLevel);
  if (p->nsLevel != -1.0f) QelAudioAecSetNsLevel(&r->aec, p->nsLevel);
  p->reference = r;
  __atomic_store_n(&p->playbackFrames, 0u, __ATOMIC_RELEASE);
  p->playbackFramesLogAt = 1;
  p->captureCalls = 0;
  p->captureCallsLogAt = 1;
  return true;
}

void QelAudioProcessingDestructPlaybackObjects(QelAudioProcessing* p) {
  QelAudioProcessingReference* r = p->reference;
  if (r == nullptr) return;
  if (p->nsLevel != -1.0f) QelAudioNSSetNsLevel(&p->capture->ns, p->nsLevel);
  for (QelUint built = kPipelineOldReferenceStepCount; built > 0;) kPipelineOldReferenceSteps[--built].destroy(p, r);
  ReleaseArray(p->allocator, r, 1);
  p->reference = nullptr;
}

void QelAudioProcessingGetPlaybackSegmentsIntoAec(QelAudioProcessing* p, QelInt64 captureTime) {
  QelAudioProcessingReference* r = p->reference;
  if (r == nullptr || PipelineOldFramesSinceStart(p) == 0) return;
  const char* name = QelAudioProcessingName(p);
  QelInt read = __atomic_load_n(&r->readIndex, __ATOMIC_ACQUIRE);
  while (read != __atomic_load_n(&r->writeIndex, __ATOMIC_ACQUIRE)) {
    QelAudioSegment* segment = &r->ring[read];
    if (segment->timestamp > captureTime + kQelAudioProcessingHopNs) {
      AP_LOG(QEL_LOGLEVEL_Debug, "%s audio processing: playback segment too far ahead then the capture segment.", name);
      return;
    }
    PipelineOldWriteTiming(p, 1, segment->timestamp);
    if (!QelAudioAecAddFarend(&r->aec, segment)) {
      AP_LOG(QEL_LOGLEVEL_Error, "%s audio processing, problem doing playback aec", name);
    }
    const QelInt next = read + 1 == kPipelineOldRing ? 0 : read + 1;
    if (!__atomic_compare_exchange_n(&r->readIndex, &read, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: problem updateing pb asa read ptr.", name);
    }
    read = __atomic_load_n(&r->readIndex, __ATOMIC_ACQUIRE);
  }
  AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: no playback segment in buffer.", name);
}

void QelAudioProcessingAlignPlaybackSegmentsToTime(QelAudioProcessing* p, QelInt64 time) {
  QelAudioProcessingReference* r = p->reference;
  if (r == nullptr || PipelineOldFramesSinceStart(p) == 0) return;
  QelInt read = __atomic_load_n(&r->readIndex, __ATOMIC_ACQUIRE);
  while (read != __atomic_load_n(&r->writeIndex, __ATOMIC_ACQUIRE) && r->ring[read].timestamp < time) {
    const QelInt next = read + 1 == kPipelineOldRing ? 0 : read + 1;
    if (!__atomic_compare_exchange_n(&r->readIndex, &read, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: problem updateing pb asa read ptr.",
             QelAudioProcessingName(p));
    }
    read = __atomic_load_n(&r->readIndex, __ATOMIC_ACQUIRE);
  }
}

void QelAudioProcessingAnalysePlaybackFrame(QelAudioProcessing* p, const QelAudioFrame* frame) {
  QelAudioProcessingReference* r = p->reference;
  QelAudioProcessingCapture* c = p->capture;
  const char* name = QelAudioProcessingName(p);
  // Counted atomically: the capture thread reads it to learn whether
  // reference audio flows.
  const QelUint frames = __atomic_add_fetch(&p->playbackFrames, 1u, __ATOMIC_ACQ_REL);
  if (frames == p->playbackFramesLogAt) {
    AP_LOG(QEL_LOGLEVEL_Info, "%s audio procesing: processed %u playback frames.", name, frames);
    if (p->playbackFramesLogAt < 1000000) p->playbackFramesLogAt *= 10;
  }
  const QelInt64 held = static_cast<QelInt64>(r->divider.fill);
  QelInt64 s = QelMediaFrameGetTimestamp(frame) - held * 2 * kQelAudioProcessingHopNs / c->segmentLength;
  const QelFloat32* samples = PipelineOldSamples(frame);
  const QelUint count = static_cast<QelUint>(p->samplesPerFrame);
  while (const QelFloat32* window = QelAudioSignalDividerInsert(&r->divider, samples, count)) {
    QelFloat32 peak = 0.0f;
    QelAudioVectorMaxAbs(window, &peak, c->segmentLength);
    if (r->lastPeak == 0.0f && peak != 0.0f) {
      QelAudioBackgroundNoiseTrackerInitialize(&r->noise);
      QelAudioVadInternalReset(&r->vad);
    }
    r->lastPeak = peak;
    if (peak != 0.0f) {
      PipelineOldAnalyse(&r->segment, window, &c->analysisWindow, &r->rfft, &r->noise, &r->vad);
    } else {
      PipelineOldClearSegment(&r->segment, false);
    }
    r->segment.timestamp = s;
    s += kQelAudioProcessingHopNs;
    QelInt write = r->writeIndex;
    if (QelAudioSegmentAssign(&r->ring[write], &r->segment) == nullptr) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: problem assigning playback segment.", name);
    }
    const QelInt next = write + 1 == kPipelineOldRing ? 0 : write + 1;
    if (next == __atomic_load_n(&r->readIndex, __ATOMIC_ACQUIRE)) {
      AP_LOG(QEL_LOGLEVEL_Warning,
             "%s audio processing: dangerously close to writing over unread playback audio segment.", name);
    }
    if (!__atomic_compare_exchange_n(&r->writeIndex, &write, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      AP_LOG(QEL_LOGLEVEL_Warning, "%s audio processing: problem updating write pointer.", name);
    }
    __atomic_add_fetch(&p->referenceSegmentsWritten, 1u, __ATOMIC_ACQ_REL);
  }
}

QelBool QelAudioProcessingProcessCaptureDataOld(QelAudioProcessing* p, const QelAudioFrame* frame) {
  QelAudioProcessingCapture* c = p->capture;
  const QelInt64 ts = QelMediaFrameGetTimestamp(frame);
  PipelineOldSkewStep(p, ts);
  QelFloat32* samples = PipelineOldSamples(frame);
  const QelUint count = static_cast<QelUint>(p->samplesPerFrame);
  QelInt64 t = ts - kQelAudioProcessingHopNs;
  PipelineOldHop hop;
  while (const QelFloat32* window = QelAudioSignalDividerInsert(&c->divider, samples, count)) {
    PipelineOldAnalyseHop(p, window, t, &hop);
    t += kQelAudioProcessingHopNs;
    PipelineOldSynthesiseHop(p, &hop);
  }
  const QelBool speech = hop.speechHops == 0 ? false : hop.speechHops == hop.hops ? true : p->lastSpeech;
  std::memcpy(samples, c->output, count * sizeof(QelFloat32));
  QelAudioFrameSetSpeechDetected(frame, speech);
  p->lastSpeech = speech;
  return true;
}

QelBool QelAudioProcessingResetOld(QelAudioProcessing* p) {
  QelAudioProcessingCapture* c = p->capture;
  bool ok = true;
  if (QelAudioProcessingReference* r = p->reference) {
    r->lastPeak = 0.0f;
    QelAudioAecReset(&r->aec);
    QelAudioSignalDividerReset(&r->divider);
    ok = QelAudioVadInternalReset(&r->vad) && ok;
    QelAudioBackgroundNoiseTrackerInitialize(&r->noise);
  }
  QelAudioNSReset(&c->ns);
  ok = QelAudioAgcReset(&c->agc) && ok;
  QelAudioSignalDividerReset(&c->divider);
  ok = QelAudioVadInternalReset(&c->vadA) && ok;
  ok = QelAudioVadInternalReset(&c->vadB) && ok;
  QelAudioBackgroundNoiseTrackerInitialize(&c->noise);
  p->lastSpeech = false;
  c->speechSeen = 0;
  QelAudioSlidingWindowReset(&p->skewWindow);
  p->expectedCaptureTime = 0;
  p->skewCompensation = 0;
  return ok;
}

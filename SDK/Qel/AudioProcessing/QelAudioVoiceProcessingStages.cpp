// Processing of the voice processing chain: segment set-up, the reference
// side, echo delay tracking, the linear and residual suppression stages, the
// special (non-stationary noise) analysis and overlap-add synthesis.
#include "AudioProcessing/Private/QelAudioVoiceProcessingStages.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr QelInt kStagesCaptureRing = static_cast<QelInt>(kQelAudioVoiceProcessingCaptureSegments);
constexpr QelInt kStagesReferenceRing = static_cast<QelInt>(kQelAudioVoiceProcessingReferenceSegments);
constexpr QelFloat32 kStagesClipLevel = 0.98f;
constexpr QelUint kStagesClipRun = 4;
constexpr QelInt64 kStagesCaptureRestartNs = 1000000000;

// A mono float frame of the chain's rate and length whose buffer holds it.
const char* StagesFrameProblem(const QelAudioVoiceProcessing* vp, const QelAudioFrame* frame) {
  if (QelAudioFrameIsEmpty(frame) || QelAudioFrameGetNumberOfChannels(frame) != 1) {
    return "VP object supports only a single channel input.\n";
  }
  if (QelAudioFrameGetSampleRate(frame) != vp->sampleRate) return "VP object input sampling rate is wrong.\n";
  if (QelAudioFrameGetNumberOfSamples(frame) != vp->frameSamples || QelAudioFrameGetBitsPerSample(frame) != 32 ||
      QelAudioFrameGetDataSize(frame) < vp->frameSamples * sizeof(QelFloat32)) {
    return "wrong input length.\n";
  }
  return nullptr;
}

QelFloat32* StagesSamples(const QelAudioFrame* frame) {
  return reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(frame));
}

bool StagesClipped(const QelFloat32* x, QelUint count) {
  QelUint run = 0;
  int sign = 0;
  for (QelUint i = 0; i < count; ++i) {
    const int now = x[i] >= kStagesClipLevel ? 1 : x[i] <= -kStagesClipLevel ? -1 : 0;
    const bool starts = x[i] >= kStagesClipLevel || x[i] < -kStagesClipLevel;
    if (sign != 0 && now == sign) {
      ++run;
      continue;
    }
    if (sign != 0 && run >= kStagesClipRun) return true;
    sign = starts ? now : 0;
    run = starts ? 1 : 0;
  }
  return false;
}

void StagesWrite(const QelAudioVoiceProcessingSink* sink, const void* data, QelUint bytes, const char* problem) {
  if (sink == nullptr || sink->write == nullptr) return;
  if (!sink->write(sink->context, data, bytes) && problem != nullptr) VP_LOG(QEL_LOGLEVEL_Warning, "%s", problem);
}

void StagesWriteSpeechByte(QelAudioVoiceProcessing* vp, const QelAudioSegment* segment) {
  const QelUint8 flag = segment->speech ? 1 : 0;
  StagesWrite(vp->debugFile, &flag, 1, nullptr);
}

void QelAudioVoiceProcessingCalculateBands(QelAudioVoiceProcessing* vp, QelAudioSegment* segment, QelFloat32* power,
                                           QelFloat32* noise) {
  const QelUint bands = static_cast<QelUint>(vp->detectorBands);
  const QelFloat32* sums = QelAudioPowerAccumulatorCalculateBins(&vp->bands, segment->power, segment->bins);
  std::copy_n(sums, bands, power);
  sums = QelAudioPowerAccumulatorCalculateBins(&vp->bands, segment->noisePower, segment->bins);
  std::copy_n(sums, bands, noise);
}

// Follows a sequence of timestamps that should advance 4 ms a step; a lasting
// step forward (the smallest recent offset) is absorbed in whole 4 ms units.
QelUint StagesTrackJumps(QelAudioSlidingWindow* window, QelInt64* jump, QelInt64* expected, QelInt64 timestamp) {
  QelAudioSlidingWindowInsert(window, static_cast<QelFloat32>(timestamp - *expected), nullptr);
  QelUint steps = 0;
  while (static_cast<QelFloat32>(*jump + kQelVoiceProcessingHopNs) < QelAudioSlidingWindowGetMinimum(window)) {
    *jump += kQelVoiceProcessingHopNs;
    ++steps;
  }
  *expected += kQelVoiceProcessingHopNs;
  return steps;
}

void QelAudioVoiceProcessingCaptureTimeJumpDetectAndProcess(QelAudioVoiceProcessing* vp, const QelAudioSegment* s) {
  if (s->timestamp - vp->expectedCaptureTime > vp->captureJump + kStagesCaptureRestartNs) {
    QelAudioSlidingWindowReset(&vp->captureJumps);
    vp->captureJump = 0;
    vp->expectedCaptureTime = s->timestamp;
    return;
  }
  const QelUint steps = StagesTrackJumps(&vp->captureJumps, &vp->captureJump, &vp->expectedCaptureTime, s->timestamp);
  if (steps > 0) VP_LOG(QEL_LOGLEVEL_Warning, "Capture time jump of at least %ums detected, compensated.", 4 * steps);
}

void QelAudioVoiceProcessingUpdateNoiseLevel(QelAudioVoiceProcessing* vp, const QelAudioSegment* s, QelFloat32* level) {
  if (!s->speech) QelAudioSlidingWindowInsert(&vp->noiseLevels, s->energy, nullptr);
  *level = QelAudioSlidingWindowGetMean(&vp->noiseLevels);
}

void QelAudioVoiceProcessingUpdateEchoDelayDetector(QelAudioVoiceProcessing* vp) {
  const QelUint bands = static_cast<QelUint>(vp->detectorBands);
  if (vp->referenceRead == vp->referenceWrite) {
    QelAudioEchoDelayDetectorInsertBins(&vp->echoDelay, vp->nearPowerBands, vp->nearNoiseBands, nullptr, nullptr,
                                        bands);
    return;
  }
  QelAudioSegment* r = &vp->referenceSegments[vp->referenceRead];
  if (vp->firstReferenceSegment) {
    vp->expectedReferenceTime = r->timestamp;
    vp->referenceJump = 0;
    vp->firstReferenceSegment = false;
  }
  const QelUint steps =
      StagesTrackJumps(&vp->referenceJumps, &vp->referenceJump, &vp->expectedReferenceTime, r->timestamp);
  if (steps > 10) VP_LOG(QEL_LOGLEVEL_Warning, "Playback time jump of %u 4 ms audio segments detected.", steps);
  QelAudioVoiceProcessingCalculateBands(vp, r, vp->farPowerBands, vp->farNoiseBands);
  QelAudioEchoDelayDetectorInsertBins(&vp->echoDelay, vp->nearPowerBands, vp->nearNoiseBands, vp->farPowerBands,
                                      vp->farNoiseBands, bands);
  vp->referenceRead = (vp->referenceRead + 1) % kStagesReferenceRing;
}

QelFloat32 StagesDecibels(QelFloat32 x) { return 10.0f * std::log10(x); }

bool QelAudioVoiceProcessingDoLinearAec(QelAudioVoiceProcessing* vp, QelAudioSegment* s) {
  const QelUint bins = vp->bins;
  std::copy_n(s->power, bins, s->preEchoPower);
  const QelInt delay = static_cast<QelInt>(QelAudioEchoDelayDetectorGetDelay(&vp->echoDelay));
  std::fill_n(vp->linearGain, bins, 1.0f);
  for (QelInt i = 0; i < static_cast<QelInt>(kQelAudioVoiceProcessingFilters); ++i) {
    const QelInt candidate = std::clamp(delay + i - 2, 0, kStagesReferenceRing - 1);
    const QelInt r =
        ((vp->referenceRead - 1 - candidate) % kStagesReferenceRing + kStagesReferenceRing) % kStagesReferenceRing;
    if (!QelAudioFDAFInsertSegment(&vp->filters[i], s, &vp->referenceSegments[r], vp->fftLength)) {
      VP_LOG(QEL_LOGLEVEL_Error, "problem processing segment through QelAudioFDAF.");
      return false;
    }
    const QelFloat32* gains = QelAudioFDAFGetGains(&vp->filters[i]);
    for (QelUint k = 0; k < bins; ++k) vp->linearGain[k] = std::min(vp->linearGain[k], gains[k]);
  }
  QelFloat32 p = 0.0f, q = 0.0f;
  for (QelUint k = 0; k < bins; ++k) {
    vp->linearGain[k] = std::max(vp->linearGain[k], 1e-4f);
    p += s->power[k];
    q += s->power[k] * vp->linearGain[k] * vp->linearGain[k];
  }
  const QelFloat32 change = StagesDecibels(q) - StagesDecibels(p);
  if (s->clipped && change < -12.0f) std::fill_n(vp->linearGain, bins, 1e-4f);
  for (QelUint k = 0; k < bins; ++k) {
    if (s->power[k] > 0.0f) vp->linearGain[k] = std::max(vp->linearGain[k], std::sqrt(s->noisePower[k] / s->power[k]));
  }
  if (change < -3.0f) {
    for (QelUint k = 0; k < bins; ++k) QelAudioSpectrumScaleBin(s->spectrum, vp->fftLength, k, vp->linearGain[k]);
  }
  if (vp->debugFile != nullptr) StagesWriteSpeechByte(vp, s);
  QelAudioSegmentCalculatePower(s);
  QelAudioSegmentComputeVad(s, &vp->afterEchoVad);
  if (vp->debugFile != nullptr) StagesWriteSpeechByte(vp, s);
  return true;
}

void QelAudioVoiceProcessingSuppressResidual(QelAudioVoiceProcessing* vp, QelAudioSegment* s, QelFloat32 level) {
  const QelUint bins = vp->bins;
  const QelFloat32 g = std::max(std::pow(10.0f, -level / 10.0f - 8.0f), 1e-4f);
  if (s->speech) {
    vp->speechFloor = 0.025f;
    vp->speechSeen = 1;
  } else if (vp->speechSeen) {
    vp->speechFloor = 0.0025f;
  }
  vp->gainFloor = vp->speechSeen ? std::max(vp->speechFloor, g) : g;
  StagesWrite(vp->debugFile, s->noisePower, bins * sizeof(QelFloat32), nullptr);
  const QelUint k0 = s->speech ? 1 : 10;
  for (QelUint k = 0; k < bins; ++k) {
    const QelFloat32 floor = s->power[k] * vp->gainFloor;
    if (k < k0) {
      vp->residualTarget[k] = floor;
      continue;
    }
    const QelFloat32 snr = StagesDecibels(s->smoothedPower[k] / s->noisePower[k]);
    vp->overSubtraction[k] = snr < -5.0f ? 8.0f : snr <= 20.0f ? 6.6f - 0.28f * snr : 1.0f;
    vp->residualTarget[k] =
        std::max(s->power[k] - vp->frequencyWeights[k] * vp->overSubtraction[k] * s->noisePower[k], floor);
  }
  for (QelUint k = 0; k < bins; ++k) {
    if (s->power[k] != 0.0f && s->power[k] > vp->residualTarget[k]) {
      QelAudioSpectrumScaleBin(s->spectrum, vp->fftLength, k, std::sqrt(vp->residualTarget[k] / s->power[k]));
    }
  }
}

struct StagesSpecial {
  QelUint analysed = 0;
  QelBool allSpeech = true;
  QelFloat32 largest = -FLT_MAX;
};

void StagesSpecialAnalysis(QelAudioVoiceProcessing* vp, QelAudioSegment* s, StagesSpecial* special) {
  if (!QelAudioNonStationaryNoiseDetectorIsEnabled(&vp->nonStationary)) return;
  QelAudioSegmentCalculatePower(s);
  QelBool speech = false;
  QelFloat32 value = 0.0f;
  if (QelAudioVadInternalComputeVad(&vp->specialVad, s->power, s->noisePower, vp->fftLength, &speech, &value)) {
    ++special->analysed;
    special->allSpeech = special->allSpeech && speech;
    special->largest = std::max(special->largest, value);
  }
  QelAudioSegmentInverseTransform(s, &vp->rfft);
  QelAudioProcessingWindowApplyWindowInPlace(&vp->window, s->timeBuffer, vp->segmentLength);
  QelAudioShiftLeftFl32(vp->detectorAnalysis, vp->hop, vp->hop + vp->frameSamples);
  QelFloat32* into = vp->detectorAnalysis + (vp->frameSamples - vp->hop);
  for (QelUint i = 0; i < vp->segmentLength; ++i) into[i] += s->timeBuffer[i];
}

// Overlap-add of segment S into the frame at `offset`; a hop beyond the
// frame's end is not written.
bool QelAudioVoiceProcessingComputeOutput(QelAudioVoiceProcessing* vp, QelAudioSegment* s, QelFloat32* frame,
                                          QelUint offset) {
  if (!QelAudioSegmentInverseTransform(s, &vp->rfft)) {
    VP_LOG(QEL_LOGLEVEL_Error, "problem with inverse tranform.\n");
    return false;
  }
  const QelUint length = vp->segmentLength, hop = vp->hop;
  for (QelUint i = 0; i < length; ++i) vp->overlapAdd[i] += s->timeBuffer[i] * vp->window.coefficients[i];
  if (offset + hop <= vp->frameSamples) std::copy_n(vp->overlapAdd, hop, frame + offset);
  QelAudioShiftLeftFl32(vp->overlapAdd, hop, length);
  return true;
}

void QelAudioVoiceProcessingDivideSamples(QelFloat32* samples, QelUint count, QelFloat32 divisor) {
  for (QelUint i = 0; i < count; ++i) samples[i] /= divisor;
}

bool StagesProcessSegment(QelAudioVoiceProcessing* vp, QelAudioSegment* s, QelFloat32* frame, QelUint offset,
                          bool referenceData, StagesSpecial* special) {
  if (s->silent) {
    vp->afterSilence = true;
    if (!QelAudioVoiceProcessingComputeOutput(vp, s, frame, offset)) return false;
    if (referenceData && vp->referenceRead != vp->referenceWrite) {
      vp->referenceRead = (vp->referenceRead + 1) % kStagesReferenceRing;
    }
    return true;
  }
  if (vp->afterSilence) {
    QelAudioVoiceProcessingResetAdaptiveBlocks(vp);
    vp->afterSilence = false;
  }
  if (!vp->voiceProcessing) return true;
  QelFloat32 level = 0.0f;
  QelAudioVoiceProcessingUpdateNoiseLevel(vp, s, &level);
  QelAudioVoiceProcessingCalculateBands(vp, s, vp->nearPowerBands, vp->nearNoiseBands);
  if (referenceData) {
    QelAudioVoiceProcessingUpdateEchoDelayDetector(vp);
    if (!QelAudioVoiceProcessingDoLinearAec(vp, s)) return false;
    StagesSpecialAnalysis(vp, s, special);
    QelAudioVoiceProcessingSuppressResidual(vp, s, level);
  } else {
    StagesSpecialAnalysis(vp, s, special);
    std::copy_n(s->power, vp->bins, s->preEchoPower);
    QelAudioVoiceProcessingSuppressResidual(vp, s, level);
    QelAudioSegmentCalculatePower(s);
    StagesWriteSpeechByte(vp, s);
    StagesWriteSpeechByte(vp, s);
  }
  return QelAudioVoiceProcessingComputeOutput(vp, s, frame, offset);
}

}  // namespace

QelInt64 QelAudioVoiceProcessingFrameTime(const QelAudioFrame* frame, QelInt64 next) {
  const QelInt64 time = QelMediaFrameGetTimestamp(frame);
  // Far from the ends of the range, so that the 4 ms steps never overflow.
  constexpr QelInt64 kLimit = INT64_MAX / 4;
  return time == QEL_TIME_INFINITE || time > kLimit || time < -kLimit ? next : time;
}

QelBool QelAudioVoiceProcessingSetUpAudioSegment(QelAudioVoiceProcessing* vp, const QelFloat32* samples,
                                                 QelVoiceProcessingSide side, QelAudioSegment* segment,
                                                 QelInt64 timestamp) {
  const bool capture = side == QelVoiceProcessingSide::Capture;
  QelFloat32* work = capture ? vp->captureWork : vp->referenceWork;
  const QelUint length = vp->segmentLength;
  QelFloat32 peak = 0.0f, energy = 0.0f;
  for (QelUint i = 0; i < length; ++i) {
    work[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    peak = std::max(peak, std::fabs(work[i]));
    energy += work[i] * work[i];
  }
  std::fill(work + length, work + vp->fftLength, 0.0f);
  segment->silent = peak == 0.0f;
  segment->clipped = StagesClipped(work, length);
  segment->energy = capture && !segment->silent ? StagesDecibels(energy / static_cast<QelFloat32>(length)) : 0.0f;
  segment->timestamp = timestamp;
  const char* problem = nullptr;
  if (!QelAudioSegmentSetTimeData(segment, work, length)) {
    problem = "problem setting data in time domain.\n";
  } else if (!QelAudioSegmentApplyWindow(segment, capture ? &vp->window : &vp->referenceWindow)) {
    problem = "problem applying window to time domain.\n";
  } else if (!QelAudioSegmentForwardTransform(segment, &vp->rfft)) {
    problem = "problem with fft forward transform.\n";
  } else if (!QelAudioSegmentCalculatePower(segment)) {
    problem = "problem with calculating power.\n";
  } else if (!QelAudioSegmentCalculateNoisePower(segment, capture ? &vp->captureNoise : &vp->referenceNoise)) {
    problem = "problem with calculating noise power.\n";
  } else if (!QelAudioSegmentComputeVad(segment, capture ? &vp->captureVad : &vp->referenceVad)) {
    problem = "problem calculating vad.\n";
  }
  if (problem == nullptr) return true;
  VP_LOG(QEL_LOGLEVEL_Error, "%s", problem);
  return false;
}

QelBool QelAudioVoiceProcessingProcessPlaybackData_(QelAudioVoiceProcessing* vp) {
  if (!vp->voiceProcessing) return true;
  QelBool empty = false;
  while (QelAudioFrame* frame = QelAudioFrameBufferPop(&vp->referenceFrames, &empty)) {
    if (StagesFrameProblem(vp, frame) != nullptr) return false;
    const QelAudioSegment& last =
        vp->referenceSegments[(vp->referenceWrite + kStagesReferenceRing - 1) % kStagesReferenceRing];
    QelInt64 timestamp = QelAudioVoiceProcessingFrameTime(frame, last.timestamp + 2 * kQelVoiceProcessingHopNs) -
                         kQelVoiceProcessingHopNs;
    const QelFloat32* samples = StagesSamples(frame);
    while (const QelFloat32* segment = QelAudioSignalDividerInsert(&vp->referenceDivider, samples, vp->frameSamples)) {
      if (!QelAudioVoiceProcessingSetUpAudioSegment(vp, segment, QelVoiceProcessingSide::Reference,
                                                    &vp->referenceSegments[vp->referenceWrite], timestamp)) {
        VP_LOG(QEL_LOGLEVEL_Error, "can't setup playback audio segment.\n");
        return false;
      }
      timestamp += kQelVoiceProcessingHopNs;
      vp->referenceWrite = (vp->referenceWrite + 1) % kStagesReferenceRing;
    }
  }
  if (!empty) {
    VP_LOG(QEL_LOGLEVEL_Error, "problem pulling frame from playback frame buffer.");
    return false;
  }
  return true;
}

QelBool QelAudioVoiceProcessingProcessCaptureDataVoiceProcessing(QelAudioVoiceProcessing* vp,
                                                                 const QelAudioFrame* frame) {
  if (const char* problem = StagesFrameProblem(vp, frame)) {
    VP_LOG(QEL_LOGLEVEL_Error, "%s", problem);
    return false;
  }
  const bool referenceData = __atomic_load_n(&vp->referenceDataReceived, __ATOMIC_ACQUIRE) && vp->referenceAttached;
  QelFloat32* samples = StagesSamples(frame);
  for (QelUint i = 0; i < vp->frameSamples; ++i) {
    if (!std::isfinite(samples[i])) samples[i] = 0.0f;
  }
  QelAudioPreEmphasisFilterProcess(&vp->preEmphasis, samples, vp->frameSamples);
  QelInt64 timestamp = QelAudioVoiceProcessingFrameTime(frame, vp->expectedCaptureTime + 2 * kQelVoiceProcessingHopNs) -
                       kQelVoiceProcessingHopNs;
  while (const QelFloat32* segment = QelAudioSignalDividerInsert(&vp->captureDivider, samples, vp->frameSamples)) {
    if (!QelAudioVoiceProcessingSetUpAudioSegment(vp, segment, QelVoiceProcessingSide::Capture,
                                                  &vp->captureSegments[vp->captureWrite], timestamp)) {
      return false;
    }
    timestamp += kQelVoiceProcessingHopNs;
    vp->captureWrite = (vp->captureWrite + 1) % kStagesCaptureRing;
  }
  // Segments left over from a frame that failed part-way would write past
  // this frame: only the newest frame's worth is processed.
  const QelInt perFrame = static_cast<QelInt>(vp->frameSamples / vp->hop);
  const QelInt queued = (vp->captureWrite - vp->captureRead + kStagesCaptureRing) % kStagesCaptureRing;
  if (queued > perFrame) {
    VP_LOG(QEL_LOGLEVEL_Warning, "dropping %d segments left from an earlier frame.", queued - perFrame);
    vp->captureRead = (vp->captureWrite - perFrame + kStagesCaptureRing) % kStagesCaptureRing;
  }
  QelUint offset = 0;
  QelBool frameSpeech = false;
  StagesSpecial special;
  while (vp->captureRead != vp->captureWrite) {
    QelAudioSegment* s = &vp->captureSegments[vp->captureRead];
    QelAudioVoiceProcessingCaptureTimeJumpDetectAndProcess(vp, s);
    if (!StagesProcessSegment(vp, s, samples, offset, referenceData, &special)) return false;
    QelFloat32* hop = samples + offset;
    StagesWrite(vp->echoSuppressedRecording, hop, vp->hop * sizeof(QelFloat32),
                "problem inputting data into aes recording.");
    if (!s->silent) QelAudioAgcAdjustVolume(&vp->agc, hop, vp->hop, s->speech, s->speechValue);
    StagesWrite(vp->gainControlledRecording, hop, vp->hop * sizeof(QelFloat32),
                "problem inputting data into agc recording.");
    frameSpeech = frameSpeech || s->speech;
    offset += vp->hop;
    vp->captureRead = (vp->captureRead + 1) % kStagesCaptureRing;
  }
  // The detector judges only what the special analysis saw: with voice
  // processing off, or with no audible segment, nothing is muted.
  const QelUint half = vp->frameSamples / 2;
  const QelBool flagged = special.analysed > 0 && special.allSpeech;
  for (QelUint start : {0u, half}) {
    QelBool mute = false;
    if (!vp->voiceProcessing) break;
    if (!QelAudioNonStationaryNoiseDetectorProcessSamples(&vp->nonStationary, vp->detectorAnalysis + start, half,
                                                          flagged, special.largest, &mute)) {
      VP_LOG(QEL_LOGLEVEL_Warning, "problem with non stationary noise detector.");
    } else if (mute) {
      QelAudioVoiceProcessingDivideSamples(samples, vp->frameSamples, 1000.0f);
      frameSpeech = false;
    }
  }
  QelAudioFrameSetSpeechDetected(frame, frameSpeech);
  return true;
}

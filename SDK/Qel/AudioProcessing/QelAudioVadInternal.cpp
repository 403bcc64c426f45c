#include "AudioProcessing/QelAudioVadInternal.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

const QelUint kQelAudioVadTwelveBands[12][2] = {{71, 230},    {231, 430},   {431, 660},   {661, 940},
                                                {941, 1280},  {1281, 1690}, {1691, 2180}, {2181, 2770},
                                                {2771, 3500}, {3501, 4360}, {4361, 5400}, {5401, 6660}};
const QelUint kQelAudioVadFiveBands[5][2] = {{431, 660}, {661, 940}, {941, 1280}, {1281, 1690}, {1691, 2180}};

namespace {

#define VAD_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_VadInternal, __VA_ARGS__)

void VadReleaseBands(QelAudioVadInternal* detector) {
  QelAllocator* allocator = detector->allocator;
  ReleaseArray(allocator, detector->bands, detector->bandCount);
  ReleaseArray(allocator, detector->powerHistory, detector->ringSize);
  ReleaseArray(allocator, detector->noiseHistory, detector->ringSize);
  ReleaseArray(allocator, detector->bandPeaks, detector->bandCount);
  ReleaseArray(allocator, detector->bandRatios, detector->bandCount);
  detector->bandCount = 0;
  detector->ringSize = 0;
}

}  // namespace

QelAudioVadInternal* QelAudioVadInternalConstruct(QelAudioVadInternal* detector, QelUint sampleRate, QelUint fftLength,
                                                  QelUint historyFrames, QelAllocator* allocator) {
  Clear(detector);
  detector->sampleRate = sampleRate;
  detector->fftLength = fftLength;
  detector->historyFrames = historyFrames;
  detector->allocator = allocator;
  detector->threshold = 6.0f;
  detector->smoothedFloor = detector->floor = 3.0f;
  return detector;
}

void QelAudioVadInternalDestruct(QelAudioVadInternal* detector) {
  VadReleaseBands(detector);
  Clear(detector);
}

QelBool QelAudioVadInternalSetBandInfo(QelAudioVadInternal* detector, const QelUint (*ranges)[2], QelUint count) {
  VadReleaseBands(detector);
  detector->writePosition = detector->readPosition = 0;
  if (count == 0 || detector->sampleRate == 0) return false;
  QelAllocator* allocator = detector->allocator;
  detector->bandCount = count;
  detector->ringSize = (detector->historyFrames + 10) * count;
  detector->bands = AllocateArray<QelAudioVadBand>(allocator, count);
  detector->powerHistory = AllocateArray<QelFloat32>(allocator, detector->ringSize);
  detector->noiseHistory = AllocateArray<QelFloat32>(allocator, detector->ringSize);
  detector->bandPeaks = AllocateArray<QelFloat32>(allocator, count);
  detector->bandRatios = AllocateArray<QelFloat32>(allocator, count);
  if (!detector->bands || !detector->powerHistory || !detector->noiseHistory || !detector->bandPeaks ||
      !detector->bandRatios) {
    VAD_LOG(QEL_LOGLEVEL_Error, "can't allocate necessary memory for vad.\n");
    VadReleaseBands(detector);
    return false;
  }
  const QelUint64 fft = detector->fftLength;
  const QelUint bins = detector->fftLength / 2 + 1;
  for (QelUint b = 0; b < count; ++b) {
    if (ranges[b][0] >= ranges[b][1]) {
      VAD_LOG(QEL_LOGLEVEL_Error, "illegal order in frequency ranges");
      VadReleaseBands(detector);
      return false;
    }
    const QelUint first = static_cast<QelUint>(ranges[b][0] * fft / detector->sampleRate);
    const QelUint end = static_cast<QelUint>(ranges[b][1] * fft / detector->sampleRate);
    detector->bands[b] = {first, std::max(end - first, 1u)};
    if (first + detector->bands[b].binCount > bins) {
      VAD_LOG(QEL_LOGLEVEL_Error, "frequency range beyond the spectrum");
      VadReleaseBands(detector);
      return false;
    }
  }
  return QelAudioVadInternalReset(detector);
}

QelBool QelAudioVadInternalReset(QelAudioVadInternal* detector) {
  if (detector->ringSize > 0) {
    std::fill(detector->powerHistory, detector->powerHistory + detector->ringSize, 0.0f);
    std::fill(detector->noiseHistory, detector->noiseHistory + detector->ringSize, 0.0f);
  }
  detector->level = 0.0f;
  detector->smoothedFloor = detector->floor = 3.0f;
  return true;
}

void QelAudioVadInternalComputeLevel(QelAudioVadInternal* detector) {
  QelFloat32 sum = 0.0f;
  for (QelUint b = 0; b < detector->bandCount; ++b) sum += detector->bandRatios[b];
  detector->level = 10.0f * std::log10(sum / static_cast<QelFloat32>(detector->bandCount));
}

void QelAudioVadInternalUpdateFloor(QelAudioVadInternal* detector) {
  if (!(3.0f > detector->level - 4.0f)) return;
  detector->smoothedFloor = 0.05f * detector->level + 0.95f * detector->smoothedFloor;
  detector->floor = std::clamp(detector->smoothedFloor, 0.0f, 4.0f);
}

QelBool QelAudioVadInternalComputeVad(QelAudioVadInternal* detector, const QelFloat32* power, const QelFloat32* noise,
                                      QelUint length, QelBool* speech, QelFloat32* value) {
  if (length != detector->fftLength) {
    VAD_LOG(QEL_LOGLEVEL_Error, "wrong length in compute vad.");
    return false;
  }
  if (detector->bandCount == 0) {
    VAD_LOG(QEL_LOGLEVEL_Error, "frequency ranges haven't been set.");
    return false;
  }
  const QelUint bandCount = detector->bandCount;
  for (QelUint b = 0; b < bandCount; ++b) {
    const QelAudioVadBand& band = detector->bands[b];
    QelFloat32 p = 0.0f, n = 0.0f;
    for (QelUint k = band.firstBin; k < band.firstBin + band.binCount; ++k) {
      p += power[k];
      n += noise[k];
    }
    detector->powerHistory[detector->writePosition + b] = p / static_cast<QelFloat32>(band.binCount);
    detector->noiseHistory[detector->writePosition + b] = n / static_cast<QelFloat32>(band.binCount);
  }
  detector->writePosition = (detector->writePosition + bandCount) % detector->ringSize;

  const QelUint frames = detector->historyFrames + 10;
  const QelUint current = detector->readPosition / bandCount;
  std::fill(detector->bandPeaks, detector->bandPeaks + bandCount, 0.0f);
  for (QelUint back = 0; back < detector->historyFrames; ++back) {
    const QelFloat32* row =
        detector->powerHistory + static_cast<QelSizeT>((current + frames - back) % frames) * bandCount;
    for (QelUint b = 0; b < bandCount; ++b) detector->bandPeaks[b] = std::max(detector->bandPeaks[b], row[b]);
  }
  for (QelUint b = 0; b < bandCount; ++b) {
    detector->bandRatios[b] = detector->bandPeaks[b] / detector->noiseHistory[detector->readPosition + b];
  }
  QelAudioVadInternalComputeLevel(detector);
  QelAudioVadInternalUpdateFloor(detector);
  detector->readPosition = (detector->readPosition + bandCount) % detector->ringSize;
  *speech = detector->level - detector->floor > detector->threshold;
  *value = detector->level - detector->floor;
  return true;
}

QelBool QelAudioVadInternalSetThreshold(QelAudioVadInternal* detector, QelFloat32 threshold) {
  detector->threshold = threshold;
  return true;
}

QelBool QelAudioVadInternalGetThreshold(const QelAudioVadInternal* detector, QelFloat32* threshold) {
  *threshold = detector->threshold;
  return true;
}

QelBool QelAudioVadInternalReadParameters(QelAudioVadInternal* detector, FILE* file) {
  char word[64];
  if (std::fscanf(file, "%63s", word) != 1 || std::strcmp(word, "vad_thold") != 0) return false;
  float threshold = 0;
  if (std::fscanf(file, "%f", &threshold) != 1) return false;
  detector->threshold = threshold;
  return true;
}

QelBool QelAudioVadInternalWriteParameters(const QelAudioVadInternal* detector, FILE* file) {
  std::fprintf(file, "vad_thold\t%f\n", static_cast<double>(detector->threshold));
  return true;
}

#include "AudioProcessing/QelAudioPeriodicityDetector.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cfloat>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

QelAudioPeriodicityDetector* QelAudioPeriodicityDetectorConstruct(QelAudioPeriodicityDetector* detector,
                                                                  QelUint sampleRate, QelUint lowestFrequency,
                                                                  QelUint window, QelUint blockSize,
                                                                  QelAllocator* allocator) {
  Clear(detector);
  const QelUint lag = lowestFrequency == 0 ? 0 : sampleRate / lowestFrequency;
  if (lag == 0 || blockSize == 0 || window == 0 || window % blockSize != 0) return nullptr;
  detector->allocator = allocator;
  detector->maximumLag = lag;
  detector->window = window;
  detector->length = window + lag;
  detector->blockSize = blockSize;
  detector->signal = AllocateArray<QelFloat32>(allocator, detector->length);
  detector->squares = AllocateArray<QelFloat32>(allocator, detector->length);
  if (detector->signal == nullptr || detector->squares == nullptr) {
    QelAudioPeriodicityDetectorDestruct(detector);
    return nullptr;
  }
  QelAudioPeriodicityDetectorReset(detector);
  return detector;
}

void QelAudioPeriodicityDetectorDestruct(QelAudioPeriodicityDetector* detector) {
  ReleaseArray(detector->allocator, detector->signal, detector->length);
  ReleaseArray(detector->allocator, detector->squares, detector->length);
  Clear(detector);
}

void QelAudioPeriodicityDetectorReset(QelAudioPeriodicityDetector* detector) {
  std::fill(detector->signal, detector->signal + detector->length, 0.0f);
  std::fill(detector->squares, detector->squares + detector->length, 0.0f);
  detector->periodic = false;
  detector->minimum = FLT_MAX;
}

QelBool QelAudioPeriodicityDetectorProcess(QelAudioPeriodicityDetector* detector, const QelFloat32* block,
                                           QelBool compute, QelUint blockSize) {
  if (blockSize != detector->blockSize) return false;
  detector->minimum = FLT_MAX;
  detector->periodic = false;
  const QelUint n = detector->length;
  const QelUint w = detector->window;
  QelAudioShiftLeftFl32(detector->signal, blockSize, n);
  QelAudioShiftLeftFl32(detector->squares, blockSize, n);
  for (QelUint i = 0; i < blockSize; ++i) {
    detector->signal[n - blockSize + i] = block[i];
    detector->squares[n - blockSize + i] = block[i] * block[i];
  }
  if (!compute) {
    detector->minimum = 1.0f;
    return true;
  }
  const QelFloat32* recent = detector->signal + (n - w);
  QelFloat32 e0 = 0.0f;
  QelAudioSumFl32(detector->squares + (n - w), &e0, w);
  QelFloat32 lagged = e0;
  QelFloat32 running = 0.0f;
  for (QelUint lag = 1; lag <= detector->maximumLag; ++lag) {
    const QelUint start = n - w - lag;
    lagged += detector->squares[start] - detector->squares[start + w];
    QelFloat32 cross = 0.0f;
    QelAudioDotProductFl32(recent, detector->signal + start, &cross, w);
    const QelFloat32 difference = e0 + lagged - 2 * cross;
    running += difference;
    const QelFloat32 normalised = running > 0.0f ? difference / (running / static_cast<QelFloat32>(lag)) : 1.0f;
    detector->minimum = std::min(detector->minimum, normalised);
  }
  detector->periodic = detector->minimum < 0.2f;
  return true;
}

QelBool QelAudioPeriodicityDetectorGetPeriodic(const QelAudioPeriodicityDetector* detector) {
  return detector->periodic;
}
QelFloat32 QelAudioPeriodicityDetectorGetMinimum(const QelAudioPeriodicityDetector* detector) {
  return detector->minimum;
}

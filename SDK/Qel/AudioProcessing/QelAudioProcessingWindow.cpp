#include "AudioProcessing/QelAudioProcessingWindow.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

bool ProcessingWindowLengthMatches(const QelAudioProcessingWindow* window, QelUint length) {
  if (length == window->length) return true;
  QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "Invalid length");
  return false;
}

}  // namespace

QelAudioProcessingWindow* QelAudioProcessingWindowConstruct(QelAudioProcessingWindow* window, QelInt type,
                                                            QelUint length, QelAllocator* allocator) {
  Clear(window);
  if (type != QEL_AUDIOWINDOW_Hamming && type != QEL_AUDIOWINDOW_Sine) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "invalid window type.");
    return nullptr;
  }
  if (length == 0) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "window length can't be zero.");
    return nullptr;
  }
  window->coefficients = AllocateArray<QelFloat32>(allocator, length);
  if (window->coefficients == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "Can't allocate window.");
    return nullptr;
  }
  window->type = type;
  window->length = length;
  window->allocator = allocator;
  for (QelUint i = 0; i < length; ++i) {
    const double x = static_cast<double>(i);
    window->coefficients[i] =
        type == QEL_AUDIOWINDOW_Hamming
            ? static_cast<QelFloat32>(0.54 - 0.46 * std::cos(2 * M_PI * x / static_cast<double>(length - 1)))
            : static_cast<QelFloat32>(std::sin(M_PI * x / static_cast<double>(length)));
  }
  if (type == QEL_AUDIOWINDOW_Hamming && length == 1) window->coefficients[0] = 1.0f;
  return window;
}

void QelAudioProcessingWindowDestruct(QelAudioProcessingWindow* window) {
  ReleaseArray(window->allocator, window->coefficients, window->length);
  Clear(window);
}

QelBool QelAudioProcessingWindowApplyWindow(const QelAudioProcessingWindow* window, const QelFloat32* input,
                                            QelFloat32* output, QelUint length) {
  if (!ProcessingWindowLengthMatches(window, length)) return false;
  for (QelUint i = 0; i < length; ++i) output[i] = window->coefficients[i] * input[i];
  return true;
}

QelBool QelAudioProcessingWindowApplyWindowInPlace(const QelAudioProcessingWindow* window, QelFloat32* data,
                                                   QelUint length) {
  return QelAudioProcessingWindowApplyWindow(window, data, data, length);
}

QelBool QelAudioProcessingWindowDeApplyWindowInPlace(const QelAudioProcessingWindow* window, QelFloat32* data,
                                                     QelUint length) {
  if (!ProcessingWindowLengthMatches(window, length)) return false;
  for (QelUint i = 0; i < length; ++i) {
    data[i] = window->coefficients[i] != 0.0f ? data[i] / window->coefficients[i] : 0.0f;
  }
  return true;
}

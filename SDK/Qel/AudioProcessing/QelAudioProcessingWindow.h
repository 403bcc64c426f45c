// Analysis windows: type 1 Hamming, 0.54 - 0.46 cos(2 pi i / (N - 1)); type 2
// sine, sin(pi i / N). Every operation needs a length equal to N.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

enum QelAudioProcessingWindowType : QelInt {
  QEL_AUDIOWINDOW_Hamming = 1,
  QEL_AUDIOWINDOW_Sine = 2,
};

struct QelAudioProcessingWindow {
  QelInt type;
  QelUint length;
  QelFloat32* coefficients;
  QelAllocator* allocator;
};

QelAudioProcessingWindow* QelAudioProcessingWindowConstruct(QelAudioProcessingWindow* window, QelInt type,
                                                            QelUint length, QelAllocator* allocator);
void QelAudioProcessingWindowDestruct(QelAudioProcessingWindow* window);
QelBool QelAudioProcessingWindowApplyWindow(const QelAudioProcessingWindow* window, const QelFloat32* input,
                                            QelFloat32* output, QelUint length);
QelBool QelAudioProcessingWindowApplyWindowInPlace(const QelAudioProcessingWindow* window, QelFloat32* data,
                                                   QelUint length);
// data[i] / w[i]; where the window is zero (the sine window's first value)
// the sample becomes 0 rather than an infinity.
QelBool QelAudioProcessingWindowDeApplyWindowInPlace(const QelAudioProcessingWindow* window, QelFloat32* data,
                                                     QelUint length);

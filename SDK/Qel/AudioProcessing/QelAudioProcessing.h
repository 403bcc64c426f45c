// Voice processing of one microphone stream: the analysis blocks it is built
// from (framing, windows, small filters, running statistics, extremes,
// periodicity, band splitting, loss concealment), the real FFT, analysis
// segments, voice activity, background noise tracking, gain control, echo
// delay detection and echo suppression, and noise suppression.
#pragma once

#include "AudioProcessing/QelAudioRFFT.h"

// Voice processing of one microphone stream: the analysis blocks it is built
// from (framing, windows, small filters, running statistics, extremes,
// periodicity, band splitting, loss concealment), the real FFT, analysis
// segments, voice activity, background noise tracking, gain control, echo
// delay detection and echo suppression, noise suppression, and the capture
// pipeline that runs them for a microphone against its echo reference.
#pragma once

#include "AudioProcessing/QelAudioAec.h"
#include "AudioProcessing/QelAudioAecDelayTracker.h"
#include "AudioProcessing/QelAudioAecRingBuffer.h"
#include "AudioProcessing/QelAudioAgc.h"
#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"
#include "AudioProcessing/QelAudioEchoDelayDetector.h"
#include "AudioProcessing/QelAudioExtremes.h"
#include "AudioProcessing/QelAudioFDAF.h"
#include "AudioProcessing/QelAudioIirFilter.h"
#include "AudioProcessing/QelAudioLeakyIntegrator.h"
#include "AudioProcessing/QelAudioNS.h"
#include "AudioProcessing/QelAudioNonStationaryNoiseDetector.h"
#include "AudioProcessing/QelAudioPacketLossConcealment.h"
#include "AudioProcessing/QelAudioPeakPicking.h"
#include "AudioProcessing/QelAudioPeriodicityDetector.h"
#include "AudioProcessing/QelAudioPreEmphasisFilter.h"
#include "AudioProcessing/QelAudioProcessingPipeline.h"
#include "AudioProcessing/QelAudioProcessingWindow.h"
#include "AudioProcessing/QelAudioQMF.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioSegment.h"
#include "AudioProcessing/QelAudioSignalDivider.h"
#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "AudioProcessing/QelAudioVadInternal.h"
#include "AudioProcessing/QelAudioVectorOperations.h"
#include "AudioProcessing/QelAudioVoiceProcessing.h"

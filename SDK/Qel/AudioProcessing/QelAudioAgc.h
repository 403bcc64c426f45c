// Automatic gain control, one block (a 4 ms hop) per call: in speech the gain
// moves towards the target level measured over the longest of three windows
// (1 s, 5 s, 30 s of speech) that agrees with the 1 s one, by at most +3 % or
// -10 % a block and never above 8; in pauses it relaxes to 1 within a second.
// No sample leaves with a magnitude above 0.9.
#pragma once

#include "AudioProcessing/QelAudioIirFilter.h"
#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

constexpr QelUint kQelAudioAgcLevelWindows = 3;

struct QelAudioAgc {
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint blockMs;
  QelFloat32 targetLevel;
  QelAudioSlidingWindow speechValues;
  QelAudioSlidingWindow* levelWindows;  // 1 s, 5 s, 30 s
  QelFloat32* levels;                   // their root-mean-square values
  QelFloat32* work;
  QelUint blockLength;
  QelFloat32 gain;
  QelFloat32 noiseGainMultiplier;  // 0 = not computed since the last speech update
  QelBool enabled;
  QelAudioIirFilter weighting;
  QelBool weightingEnabled;
};

// 16000, 24000, 32000 or 48000 Hz.
QelAudioAgc* QelAudioAgcConstruct(QelAudioAgc* agc, QelUint sampleRate, QelUint blockMs, QelAllocator* allocator);
void QelAudioAgcDestruct(QelAudioAgc* agc);
QelBool QelAudioAgcReset(QelAudioAgc* agc);
// Switching on resets; switching off freezes the gain.
QelBool QelAudioAgcEnable(QelAudioAgc* agc, QelBool enable);
QelBool QelAudioAgcIsEnabled(const QelAudioAgc* agc, QelBool* enabled);
// 0 < target <= 1.
QelBool QelAudioAgcSetTarget(QelAudioAgc* agc, QelFloat32 target);
QelFloat32 QelAudioAgcGetTarget(const QelAudioAgc* agc);
// One block of exactly the block length, in place. Non-finite samples leave
// the block and the state untouched (false).
QelBool QelAudioAgcAdjustVolume(QelAudioAgc* agc, QelFloat32* samples, QelUint count, QelBool speech,
                                QelFloat32 speechValue);

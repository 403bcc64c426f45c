// The capture pipeline's noise suppressor: its switch, its level (0 .. 1,
// handed on to the echo canceller) and a complete spectral suppressor for
// 16-bit or float audio. The suppressor cuts each call into 10 ms sub-frames,
// analyses 20 ms sine-windowed blocks, tracks the noise per bin and per band,
// derives band gains from the signal-to-noise ratio and a level-dependent
// attenuation, fills what it removed with shaped comfort noise and
// resynthesises by overlap-add, at 16-bit scale. The pipeline and the voice
// processing chain use only the switch, the level and the reset; the
// spectral processing stands on its own.
#pragma once

#include "AudioProcessing/QelAudioRFFT.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

constexpr QelUint kQelAudioNSSpeechHistory = 5;
constexpr QelUint kQelAudioNSAveraged = 5;

struct QelAudioNSSpectral {
  QelUint subFrameLength;   // L = rate / 100
  QelUint subFrames;        // per call
  QelUint fftLength;        // N
  QelUint half;             // K = N / 2
  QelUint bandCount;        // B
  QelAudioRFFT rfft;        // 1/N in the forward transform
  QelFloat32* window;       // 2L
  QelFloat32* input;        // S samples at 16-bit scale
  QelFloat32* analysis;     // N, the first 2L used
  QelFloat32* work;         // N: windowed block and resynthesis
  QelFloat32* overlap;      // L
  QelFloat32* spectrum;     // N packed
  QelFloat32* power;        // K + 1
  QelFloat32* averageRing;  // 5 x (K + 1) powers
  QelFloat32* averaged;     // 5 x (K + 1) averaged spectra
  QelUint averageCounter;
  QelFloat32* noise;  // per bin, K + 1
  QelFloat32* gains;  // per bin, K + 1
  QelFloat32* bandPower;
  QelFloat32* bandNoise;
  QelFloat32* bandGains;
  QelBool firstBandNoise;
  QelUint* generator;        // 2L words
  QelFloat32* comfort;       // N packed
  QelFloat32* comfortPower;  // K + 1
  QelBool speechHistory[kQelAudioNSSpeechHistory];
  QelFloat32 attenuation;   // g, dB
  QelFloat32 minimumGain;   // m
  QelFloat32 gainScale;     // s
  QelFloat32 gainExponent;  // e
  QelUint noiseUpdates;
};

struct QelAudioNS {
  QelMutex lock;
  QelBool enabled;
  QelUint sampleRate;
  QelUint packetInterval;  // S, samples per processing call
  QelFloat32 level;
  QelAllocator* allocator;
  QelAudioNSSpectral spectral;
};

// Null for a rate other than 8000, 11025, 16000, 22050, 24000, 32000, 44100
// or 48000 Hz, or a refused allocation.
QelAudioNS* QelAudioNSConstruct(QelAudioNS* ns, QelUint packetInterval, QelUint sampleRate, QelAllocator* allocator);
void QelAudioNSDestruct(QelAudioNS* ns);
void QelAudioNSEnable(QelAudioNS* ns);
void QelAudioNSDisable(QelAudioNS* ns);
QelBool QelAudioNSIsEnabled(QelAudioNS* ns);
// Stores 0 <= level <= 1; logs the request either way.
void QelAudioNSSetNsLevel(QelAudioNS* ns, QelFloat32 level);
QelFloat32 QelAudioNSGetNsLevel(QelAudioNS* ns);
// Level back to 0.5 and the spectral state to its start.
void QelAudioNSReset(QelAudioNS* ns);
// S samples (the construction's packet interval) with one speech flag per
// 10 ms sub-frame. Fewer samples than a sub-frame write no output.
void QelAudioNSProcessInt16(QelAudioNS* ns, const QelInt16* samples, const QelInt* speechFlags, QelInt16* output);
// As above at full scale 1.0.
void QelAudioNSProcessFloat(QelAudioNS* ns, const QelFloat32* samples, const QelInt* speechFlags, QelFloat32* output);

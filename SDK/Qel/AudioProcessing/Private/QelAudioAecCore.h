// The echo canceller's core: block geometry, far-end history, the two
// adaptive filters, the suppressor and the noise state, in sample scale
// (full scale 32768) and split spectrum layout (N / 2 + 1 real parts, then
// as many imaginary parts).
#pragma once

#include "AudioProcessing/QelAudioAec.h"
#include "AudioProcessing/QelAudioAecDelayTracker.h"
#include "AudioProcessing/QelAudioAecRingBuffer.h"
#include "AudioProcessing/QelAudioRFFT.h"

constexpr QelUint kQelAecHistory = 133;
constexpr QelUint kQelAecPartitions = 3;
constexpr QelUint kQelAecSpeechHistory = 10;
constexpr QelUint kQelAecAveraged = 5;
constexpr QelUint kQelAecMaxBands = 48;
constexpr QelUint kQelAecMaxSplit = 258;  // N + 2 at 32000 Hz

struct QelAudioAecNoise {
  QelFloat32* powerRing;  // 5 x K
  QelFloat32* averaged;   // 5 x K
  QelUint counter;
  QelUint blocks;  // noise-updated blocks, at most 50
  QelUint bandCount;
  QelUint bandStart[kQelAecMaxBands];
  QelUint bandEnd[kQelAecMaxBands];
  QelUint centre[kQelAecMaxBands];
  QelFloat32 inverseWidth[kQelAecMaxBands];
  QelFloat32 inverseSpacing[kQelAecMaxBands];
  QelFloat32 bandPower[kQelAecMaxBands];
  QelFloat32 bandNoise[kQelAecMaxBands];
  QelFloat32 bandGain[kQelAecMaxBands];
  QelFloat32* binGains;  // K
  QelFloat32 attenuation;
  QelFloat32 gainFloor;
  QelFloat32 gainScale;
  QelFloat32 exponent;
  QelBool firstBlock;
};

struct QelAudioAecCore {
  QelMutex lock;
  QelAllocator* allocator;
  QelFloat32 level;
  QelFloat32 nsLevel;
  QelBool nsEnabled;
  QelUint rate, l, n, k;
  QelAudioAecFarendBuffer farend;
  QelBool started;
  QelFloat32* historyInput;     // 133 x (N + 2)
  QelFloat32* historySpectrum;  // 133 x (N + 2)
  QelUint historyIndex;
  QelUint delay;
  QelUint loggedDelay;
  QelFloat32* w1;  // P x (N + 2)
  QelFloat32* w2;
  QelFloat32* px;  // K
  QelUint wins1, wins2;
  QelFloat32* nearTime;  // 2L
  QelFloat32* error1;    // 2L: the output error
  QelFloat32* error2;
  QelFloat32* d;  // N + 2
  QelFloat32* e;
  QelFloat32* nearPower;                    // K
  QelFloat32 *sd, *se, *sx;                 // K
  QelFloat32 *sde, *sxd, *sxe;              // K complex
  QelFloat32 *cohde, *cohxd, *cohxe, *hnl;  // K
  QelFloat32 avgXd, avgXe;
  QelFloat32 localMinimum;
  QelUint minimumCounter;
  QelFloat32 overdrive;
  QelFloat32 smoothedOverdrive;
  QelFloat32* window;                          // L
  QelInt speechHistory[kQelAecSpeechHistory];  // newest first; -1 marks a removed block
  QelFloat32 blockEnergy;
  QelAudioAecNoise noise;
  QelAudioAecDelayTracker* tracker;
  QelAudioRFFT rfft;
  QelFloat32 work[kQelAecMaxSplit];
};

QelAudioAecCore* AecCoreCreate(QelUint rate, QelAllocator* allocator);
void AecCoreDestroy(QelAudioAecCore* core);
void AecCoreReset(QelAudioAecCore* core);
// Packed spectrum (full scale 1.0) to split layout times `scale`, and back.
void AecToSplit(const QelAudioAecCore* core, const QelFloat32* packed, QelFloat32 scale, QelFloat32* split);
void AecToPacked(const QelAudioAecCore* core, const QelFloat32* split, QelFloat32 scale, QelFloat32* packed);
// One block with echo cancellation on: 0, or -1 when the block was mostly
// echo (its speech flag should be cleared).
QelInt AecProcessBlock(QelAudioAecCore* core, QelAudioSegment* segment);
// Noise state (the echo canceller's band noise estimate and suppressor).
bool AecNoiseAllocate(QelAudioAecCore* core);
void AecNoiseRelease(QelAudioAecCore* core);
void AecNoiseReset(QelAudioAecCore* core);
void AecUpdateNoise(QelAudioAecCore* core, const QelFloat32* power);
void AecProcessNoiseOnly(QelAudioAecCore* core, QelAudioSegment* segment);
void AecSuppressNoise(QelAudioAecCore* core, QelFloat32* e);
void NsGainInterpolate(QelAudioAecCore* core, const QelFloat32* bandGains, QelFloat32* binGains);

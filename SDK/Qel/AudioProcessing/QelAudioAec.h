// Acoustic echo canceller of the capture pipeline, on 8 ms dual-input
// analysis segments every 4 ms at 16000 or 32000 Hz. Far-end segments wait in
// a ring until the near end needs them; a coherence tracker finds the echo
// delay; two short frequency-domain filters (3 partitions, 12 ms) at that
// delay cancel the linear echo; a coherence-based suppressor removes what is
// left; far-end blocks are dropped or repeated to follow clock drift. With
// echo cancellation off and noise suppression on, a band noise suppressor
// runs instead. The cleaned result replaces the near-end segment's spectrum.
//
// Threads: far-end input may come from another thread than near-end
// processing; the control calls take the object's lock.
#pragma once

#include "AudioProcessing/QelAudioSegment.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

struct QelAudioAecCore;

constexpr QelUint kQelAudioAecDriftHistory = 2500;

struct QelAudioAec {
  QelMutex lock;
  QelBool enabled;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelFloat32 level;
  QelUint64 nearBlocks;
  QelInt farBlocksSinceNear;  // shared with the far-end thread
  QelAudioAecCore* core;
  QelUint* farHistory;  // far-end blocks per near-end block
  QelUint* nearHistory;
  QelUint historyPosition;
  QelUint64 farSum;
  QelUint64 nearSum;
  QelFloat32 drift;
  QelInt64 driftInterval;
  QelInt64 stepInterval;
  QelInt64 blocksSinceCorrection;
  QelInt correction;  // -1 drop a far-end block, +1 repeat one; shared with the far-end thread
};

// Rates other than 16000 and 32000 Hz are refused: the window and the noise
// bands cover those two only. Echo cancellation and noise suppression start off.
QelAudioAec* QelAudioAecConstruct(QelAudioAec* aec, QelUint inputRate, QelUint inputChannels, QelUint outputRate,
                                  QelUint outputChannels, QelAllocator* allocator);
void QelAudioAecDestruct(QelAudioAec* aec);
void QelAudioAecReset(QelAudioAec* aec);
QelBool QelAudioAecAddFarend(QelAudioAec* aec, QelAudioSegment* segment);
QelBool QelAudioAecProcessNearend(QelAudioAec* aec, QelAudioSegment* segment);
void QelAudioAecEnable(QelAudioAec* aec);
void QelAudioAecDisable(QelAudioAec* aec);
QelBool QelAudioAecIsEnabled(QelAudioAec* aec);
void QelAudioAecEnableNs(QelAudioAec* aec);
void QelAudioAecDisableNs(QelAudioAec* aec);
QelBool QelAudioAecIsNsEnabled(QelAudioAec* aec);
// 0 <= level <= 1, else ignored.
void QelAudioAecSetLevel(QelAudioAec* aec, QelFloat32 level);
QelFloat32 QelAudioAecGetLevel(QelAudioAec* aec);
void QelAudioAecSetNsLevel(QelAudioAec* aec, QelFloat32 level);
QelFloat32 QelAudioAecGetNsLevel(QelAudioAec* aec);

// How full the jitter buffer should be. The calculator follows the deviation
// between the arrival times of received frames and their media times: the
// largest deviation of the last one or two 60 s windows gives the base delay
// u (20 to 400 ms) and the smoothed deviation the margin w (20 to 100 ms).
// From them come the thresholds T0..T4 = u, u + w, u + 3w, u + 4w, u + 6w:
// charging ends above T1, discharging starts above T4 and stops below T2.
//
// The receiving thread feeds it under a waiting spin lock; the playout thread
// only tries the lock and otherwise decides on its previous snapshot, so
// playout never waits for the network side.
#pragma once

#include "Audio/QelAudioSpinLock.h"
#include "Os/QelString.h"

// Deviation statistics over 60 s windows; "unset" is the largest int64.
struct QelAudioBufferJitterStatistics {
  QelAllocator* allocator;
  QelInt64 windowLength;
  QelInt64 windowStart;
  QelInt64 currentWindowMaximum;
  QelInt64 previousWindowMaximum;
  QelInt64 currentWindowMinimum;
  QelInt64 previousWindowMinimum;
  QelInt64 jitter;  // smoothed, 1/16 per sample
  QelInt64 spikeCount;
  QelInt64 spikeValue;  // smoothed value of the spikes of this window
};

QelAudioBufferJitterStatistics* QelAudioBufferJitterStatisticsConstruct(QelAudioBufferJitterStatistics* statistics,
                                                                        QelInt64 windowLength, QelAllocator* allocator);
void QelAudioBufferJitterStatisticsReset(QelAudioBufferJitterStatistics* statistics);
// Adds one deviation sample `jitter` (ns) that arrived at `arrivalTime`.
void QelAudioBufferJitterStatisticsUpdate(QelAudioBufferJitterStatistics* statistics, QelInt64 arrivalTime,
                                          QelInt64 jitter);
// The larger, or smaller, of the current and the previous window's value.
QelInt64 QelAudioBufferJitterStatisticsGetMax(const QelAudioBufferJitterStatistics* statistics);
QelInt64 QelAudioBufferJitterStatisticsGetMin(const QelAudioBufferJitterStatistics* statistics);

enum : QelInt {
  QEL_AUDIOBUFFERSTATE_Normal = 0,
  QEL_AUDIOBUFFERSTATE_Charging = 1,
  QEL_AUDIOBUFFERSTATE_Discharging = 2,
};

constexpr QelSizeT QEL_AUDIOBUFFER_THRESHOLD_COUNT = 5;

struct QelAudioBufferStateCalculator {
  QelAllocator* allocator;
  QelAudioSpinLock lock;
  QelInt64 thresholds[QEL_AUDIOBUFFER_THRESHOLD_COUNT];
  QelInt64 readerThresholds[QEL_AUDIOBUFFER_THRESHOLD_COUNT];
  QelAudioBufferJitterStatistics jitterStatistics;
  QelString name;
  QelInt64 previousArrivalTime;  // 0: no frame yet
  QelInt64 previousElapsedTime;
  QelInt64 maxDelayValue;
  QelInt state;
  QelInt deJitter;  // 1 on, 0 off; changed by compare-and-swap
};

QelAudioBufferStateCalculator* QelAudioBufferStateCalculatorConstruct(QelAudioBufferStateCalculator* calculator,
                                                                      QelInt64 windowLength, const char* name,
                                                                      QelAllocator* allocator);
void QelAudioBufferStateCalculatorDestruct(QelAudioBufferStateCalculator* calculator);
// One received frame: its media time and its arrival time (ns).
void QelAudioBufferStateCalculatorUpdateInputs(QelAudioBufferStateCalculator* calculator, QelInt64 elapsedTime,
                                               QelInt64 arrivalTime);
// The state for `buffered` ns of queued audio; the thresholds it used go to
// `thresholds` (five values) when not null.
QelInt QelAudioBufferStateCalculatorGetState(QelAudioBufferStateCalculator* calculator, QelInt64 buffered,
                                             QelInt64* thresholds);
// False when another thread changed the setting meanwhile.
QelBool QelAudioBufferStateCalculatorSetDeJitter(QelAudioBufferStateCalculator* calculator, QelBool deJitter);

// The figures a jitter buffer publishes about its stream: what was queued and
// the thresholds at the last fill, and the running totals of played, missing
// (underrun) and dropped (overrun) audio.
#pragma once

#include "AudioDevice/QelAudioBufferStateCalculator.h"

struct QelAudioBufferStatistics {
  QelString name;
  QelInt64 bufferedMs;
  QelInt64 bufferedNs;
  QelInt64 thresholds[QEL_AUDIOBUFFER_THRESHOLD_COUNT];
  QelInt64 totalPlayed;
  QelInt64 totalUnderrun;
  QelInt64 totalOverrun;
  QelInt64 lastFillTime;
  QelInt energy;  // dB of the last frame handed out
};

// Cleared, energy -96; null when the name cannot be made.
QelAudioBufferStatistics* QelAudioBufferStatisticsConstruct(QelAudioBufferStatistics* statistics, const char* name,
                                                            QelAllocator* allocator);
void QelAudioBufferStatisticsDestruct(QelAudioBufferStatistics* statistics);
QelAudioBufferStatistics* QelAudioBufferStatisticsConstructCopy(QelAudioBufferStatistics* statistics,
                                                                const QelAudioBufferStatistics* source);
QelAudioBufferStatistics* QelAudioBufferStatisticsAssign(QelAudioBufferStatistics* statistics,
                                                         const QelAudioBufferStatistics* source);
// Everything but the name back to the constructed values.
void QelAudioBufferStatisticsClear(QelAudioBufferStatistics* statistics);

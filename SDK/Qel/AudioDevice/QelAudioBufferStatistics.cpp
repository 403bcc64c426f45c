#include "AudioDevice/QelAudioBufferStatistics.h"

#include "Audio/QelAudioLevels.h"

namespace {

void BufferStatisticsCopyFigures(QelAudioBufferStatistics* statistics, const QelAudioBufferStatistics* source) {
  statistics->bufferedMs = source->bufferedMs;
  statistics->bufferedNs = source->bufferedNs;
  for (QelSizeT i = 0; i < QEL_AUDIOBUFFER_THRESHOLD_COUNT; ++i) statistics->thresholds[i] = source->thresholds[i];
  statistics->totalPlayed = source->totalPlayed;
  statistics->totalUnderrun = source->totalUnderrun;
  statistics->totalOverrun = source->totalOverrun;
  statistics->lastFillTime = source->lastFillTime;
  statistics->energy = source->energy;
}

}  // namespace

QelAudioBufferStatistics* QelAudioBufferStatisticsConstruct(QelAudioBufferStatistics* statistics, const char* name,
                                                            QelAllocator* allocator) {
  if (QelStringConstructCStr(&statistics->name, name, allocator) == nullptr) return nullptr;
  QelAudioBufferStatisticsClear(statistics);
  return statistics;
}

void QelAudioBufferStatisticsDestruct(QelAudioBufferStatistics* statistics) { QelStringDestruct(&statistics->name); }

QelAudioBufferStatistics* QelAudioBufferStatisticsConstructCopy(QelAudioBufferStatistics* statistics,
                                                                const QelAudioBufferStatistics* source) {
  if (QelStringConstructCopy(&statistics->name, &source->name) == nullptr) return nullptr;
  BufferStatisticsCopyFigures(statistics, source);
  return statistics;
}

QelAudioBufferStatistics* QelAudioBufferStatisticsAssign(QelAudioBufferStatistics* statistics,
                                                         const QelAudioBufferStatistics* source) {
  if (statistics == source) return statistics;
  if (QelStringAssign(&statistics->name, &source->name) == nullptr) return nullptr;
  BufferStatisticsCopyFigures(statistics, source);
  return statistics;
}

void QelAudioBufferStatisticsClear(QelAudioBufferStatistics* statistics) {
  statistics->bufferedMs = 0;
  statistics->bufferedNs = 0;
  for (QelInt64& threshold : statistics->thresholds) threshold = 0;
  statistics->totalPlayed = 0;
  statistics->totalUnderrun = 0;
  statistics->totalOverrun = 0;
  statistics->lastFillTime = 0;
  statistics->energy = QEL_AUDIO_SILENCE_DB;
}

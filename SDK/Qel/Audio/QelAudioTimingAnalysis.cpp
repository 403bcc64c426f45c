#include "Audio/QelAudioTimingAnalysis.h"

#include "Audio/Private/QelAudioLog.h"

#include <cfloat>

QelAudioTimingAnalysis* QelAudioTimingAnalysisConstruct(QelAudioTimingAnalysis* analysis, const char* name,
                                                        QelAllocator* allocator) {
  if (QelStringConstructCStr(&analysis->name, name, allocator) == nullptr) return nullptr;
  analysis->allocator = allocator;
  QelAudioTimingAnalysisReset(analysis);
  return analysis;
}

void QelAudioTimingAnalysisDestruct(QelAudioTimingAnalysis* analysis) { QelStringDestruct(&analysis->name); }

void QelAudioTimingAnalysisReset(QelAudioTimingAnalysis* analysis) {
  analysis->minimum = FLT_MAX;
  analysis->maximum = FLT_MIN;
  analysis->total = 0;
  analysis->count = 0;
}

void QelAudioTimingAnalysisAddTime(QelAudioTimingAnalysis* analysis, QelInt64 nanoseconds) {
  const auto microseconds = static_cast<QelFloat32>(nanoseconds / 1000);
  analysis->total += microseconds;
  if (microseconds < analysis->minimum) analysis->minimum = microseconds;
  if (microseconds > analysis->maximum) analysis->maximum = microseconds;
  ++analysis->count;
}

void QelAudioTimingAnalysisPrintAnalysis(const QelAudioTimingAnalysis* analysis) {
  const double average = analysis->count == 0 ? 0.0 : analysis->total / static_cast<double>(analysis->count);
  QEL_AUDIO_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils,
                "%s timing - min time: %.2fus\tmax time: %.2fus\tave time: %.2fus\tnum data: %llu\n",
                QelStringCStr(&analysis->name), static_cast<double>(analysis->minimum),
                static_cast<double>(analysis->maximum), average, static_cast<unsigned long long>(analysis->count));
}

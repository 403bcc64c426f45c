// A profiling statistic: minimum, maximum and average of measured durations,
// printed under a name.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelAudioTimingAnalysis {
  QelFloat32 minimum;  // microseconds; FLT_MAX after a reset
  QelFloat32 maximum;  // microseconds; the smallest normal float after a reset
  QelFloat32 total;    // microseconds
  QelUint64 count;
  QelString name;
  QelAllocator* allocator;
};

// Null when the name cannot be copied.
QelAudioTimingAnalysis* QelAudioTimingAnalysisConstruct(QelAudioTimingAnalysis* analysis, const char* name,
                                                        QelAllocator* allocator);
void QelAudioTimingAnalysisDestruct(QelAudioTimingAnalysis* analysis);
void QelAudioTimingAnalysisReset(QelAudioTimingAnalysis* analysis);
void QelAudioTimingAnalysisAddTime(QelAudioTimingAnalysis* analysis, QelInt64 nanoseconds);
// Logs the figures at ERROR under "QelAudioUtils"; the average of no
// measurement prints as 0.
void QelAudioTimingAnalysisPrintAnalysis(const QelAudioTimingAnalysis* analysis);

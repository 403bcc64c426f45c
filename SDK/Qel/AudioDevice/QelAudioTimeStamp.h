// The local time as 13 characters, YYMMDD_hhmmss (240131_093000): the
// default identifier that ties one debug recording's files together.
#pragma once

#include "Os/QelString.h"

struct QelAudioTimeStamp {
  QelString text;
};

QelAudioTimeStamp* QelAudioTimeStampConstruct(QelAudioTimeStamp* stamp, QelAllocator* allocator);
void QelAudioTimeStampDestruct(QelAudioTimeStamp* stamp);
// The current local time in the stamp's text; null when it cannot be had.
const QelString* QelAudioTimeStampGetTimeStamp(QelAudioTimeStamp* stamp);

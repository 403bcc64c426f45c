// Ranges of times (the frame-interval ranges of video capabilities) and their vector.
#pragma once

#include "Os/QelTime.h"
#include "Os/QelVector.h"

struct QelTimeRange {
  QelTime minimum;
  QelTime maximum;
};

QEL_VECTOR_DECLARE_PLAIN(QelTimeRange)
QEL_VECTOR_DECLARE_EQUAL(QelTimeRange)

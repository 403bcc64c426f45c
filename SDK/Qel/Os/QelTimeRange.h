// Ranges of times (the frame-interval ranges of video capabilities) and their vector.
#pragma once

#include "QelTime.h"
#include "QelVector.h"

struct QelTimeRange {
  QelTime minimum;
  QelTime maximum;
};

QEL_VECTOR_DECLARE_PLAIN(QelTimeRange)
QEL_VECTOR_DECLARE_EQUAL(QelTimeRange)

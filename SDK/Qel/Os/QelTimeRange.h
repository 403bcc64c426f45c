// Ranges of times (the frame-interval ranges of video capabilities) and their vector.
#pragma once

#include "Os/QelTime.h"
#include "Os/QelVector.h"

struct QelTimeRange {
  QelTime minimum;
  QelTime maximum;
};

// Readers that care about order name the members by position: the first is the range's begin, the second
// its end (a capability's frame-interval range begins at its longest interval).
inline QelTime QelTimeRangeGetBegin(const QelTimeRange* range) { return range->minimum; }
inline QelTime QelTimeRangeGetEnd(const QelTimeRange* range) { return range->maximum; }
inline bool QelTimeRangeEqual(const QelTimeRange* a, const QelTimeRange* b) {
  return a->minimum == b->minimum && a->maximum == b->maximum;
}
inline void QelTimeRangeSwap(QelTimeRange* a, QelTimeRange* b) {
  const QelTimeRange held = *a;
  *a = *b;
  *b = held;
}
inline bool QelTimeRangeEndsBefore(const QelTimeRange* range, QelTime time) { return range->maximum < time; }

QEL_VECTOR_DECLARE_PLAIN(QelTimeRange)
QEL_VECTOR_DECLARE_EQUAL(QelTimeRange)

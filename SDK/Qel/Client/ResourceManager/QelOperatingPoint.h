// One candidate configuration of a video source: a picture size and a frame
// interval. The solver chooses among vectors of these, and the constraint set
// keeps three ready-made ladders of them.
#pragma once

#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelOperatingPoint {
  QelUint width;
  QelUint height;
  QelInt64 frameInterval;  // ns
};

QelOperatingPoint* QelOperatingPointConstruct(QelOperatingPoint* point, QelUint width, QelUint height,
                                              QelInt64 frameInterval);
QelOperatingPoint* QelOperatingPointConstructCopy(QelOperatingPoint* point, const QelOperatingPoint* other);
// All three members.
QelBool QelOperatingPointEqual(const QelOperatingPoint* a, const QelOperatingPoint* b);

QEL_VECTOR_DECLARE_PLAIN(QelOperatingPoint)
QEL_VECTOR_DECLARE_EQUAL(QelOperatingPoint)

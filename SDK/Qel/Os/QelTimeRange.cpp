#include "Os/QelTimeRange.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelTimeRange> : qel::PlainElementTraits<QelTimeRange> {
  static bool Equal(const QelTimeRange* a, const QelTimeRange* b) { return QelTimeRangeEqual(a, b); }
};

QEL_VECTOR_DEFINE(QelTimeRange)
QEL_VECTOR_DEFINE_EQUAL(QelTimeRange)

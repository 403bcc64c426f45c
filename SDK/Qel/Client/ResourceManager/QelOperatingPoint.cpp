#include "Client/ResourceManager/QelOperatingPoint.h"

#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelOperatingPoint> : qel::PlainElementTraits<QelOperatingPoint> {
  static bool Equal(const QelOperatingPoint* a, const QelOperatingPoint* b) { return QelOperatingPointEqual(a, b); }
};

QelOperatingPoint* QelOperatingPointConstruct(QelOperatingPoint* point, QelUint width, QelUint height,
                                              QelInt64 frameInterval) {
  point->width = width;
  point->height = height;
  point->frameInterval = frameInterval;
  return point;
}

QelOperatingPoint* QelOperatingPointConstructCopy(QelOperatingPoint* point, const QelOperatingPoint* other) {
  *point = *other;
  return point;
}

QelBool QelOperatingPointEqual(const QelOperatingPoint* a, const QelOperatingPoint* b) {
  return a->width == b->width && a->height == b->height && a->frameInterval == b->frameInterval;
}

QEL_VECTOR_DEFINE(QelOperatingPoint)
QEL_VECTOR_DEFINE_EQUAL(QelOperatingPoint)

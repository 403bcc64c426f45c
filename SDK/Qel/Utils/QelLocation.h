// A geographic location as the device's location service reports it.
#pragma once

#include "Types/QelTypes.h"

struct QelLocation {
  QelFloat64 latitude;
  QelFloat64 longitude;
  QelFloat64 altitude;
};

QelLocation* QelLocationConstructDefault(QelLocation* location);
QelLocation* QelLocationConstruct(QelLocation* location, QelFloat64 latitude, QelFloat64 longitude,
                                  QelFloat64 altitude);
QelLocation* QelLocationConstructCopy(QelLocation* location, const QelLocation* source);
QelLocation* QelLocationAssign(QelLocation* location, const QelLocation* source);

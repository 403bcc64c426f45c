#include "Utils/QelLocation.h"

QelLocation* QelLocationConstructDefault(QelLocation* location) { return QelLocationConstruct(location, 0, 0, 0); }

QelLocation* QelLocationConstruct(QelLocation* location, QelFloat64 latitude, QelFloat64 longitude,
                                  QelFloat64 altitude) {
  location->latitude = latitude;
  location->longitude = longitude;
  location->altitude = altitude;
  return location;
}

QelLocation* QelLocationConstructCopy(QelLocation* location, const QelLocation* source) {
  *location = *source;
  return location;
}

QelLocation* QelLocationAssign(QelLocation* location, const QelLocation* source) {
  *location = *source;
  return location;
}

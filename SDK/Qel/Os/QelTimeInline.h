// The monotonic clock, read on every timer operation, packet and log record.
#pragma once

#include "Os/QelAssert.h"
#include "Os/QelTime.h"

#include <ctime>

inline QelTime QelTimeGetCurrentMonotonicTime(void) {
  timespec now;
  const bool ret = clock_gettime(CLOCK_MONOTONIC, &now) == 0;
  QEL_ASSERT(ret);
  return QelTime{now.tv_sec} * 1000000000 + now.tv_nsec;
}

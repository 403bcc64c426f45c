// What the video module's fuzz targets share: the video common module
// started once (the kernel table), a check that aborts, and the checked heap.
#pragma once

#include "QelFuzzCheckedHeap.h"
#include "Video/QelVideoCommon.h"

#include <cstdlib>

inline void QelVideoFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

inline void QelVideoFuzzStart() {
  static const bool started = QelVideoCommonInitialize();
  QelVideoFuzzCheck(started);
}

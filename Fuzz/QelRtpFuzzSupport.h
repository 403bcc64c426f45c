// What the RTP module's fuzz targets share: the module started once, and a
// check that aborts.
#pragma once

#include "QelFuzzCheckedHeap.h"
#include "Rtp/QelRtp.h"

#include <cstdlib>

inline void QelRtpFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

inline void QelRtpFuzzStart() {
  static const bool started = QelMediaToolsInitialize();
  QelRtpFuzzCheck(started);
}

// A buffer over a copy of the input, in the checked heap.
inline QelDataBuffer QelRtpFuzzBuffer(const std::uint8_t* data, std::size_t size) {
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, size, QelFuzzCheckedHeap());
  if (size != 0) std::memcpy(buffer.data, data, size);
  buffer.length = static_cast<QelUint>(size);
  return buffer;
}

// What the media module's fuzz targets share: the payload module started
// once, input buffers in the checked heap, and a check that aborts.
#pragma once

#include "Media/QelMediaPayloadModules.h"
#include "Os/QelDataBuffer.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline void QelMediaFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

inline void QelMediaFuzzStart() {
  static const bool started = QelH264PayloadInitialize();
  QelMediaFuzzCheck(started);
}

// A buffer over a copy of the bytes, in the checked heap.
inline QelDataBuffer QelMediaFuzzBuffer(const std::uint8_t* data, std::size_t size) {
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, size, QelFuzzCheckedHeap());
  if (size != 0) std::memcpy(buffer.data, data, size);
  buffer.length = static_cast<QelUint>(size);
  return buffer;
}

inline bool QelMediaFuzzSameBytes(const QelDataBuffer* buffer, const std::uint8_t* data, std::size_t size) {
  return buffer->length == size && (size == 0 || std::memcmp(buffer->data, data, size) == 0);
}

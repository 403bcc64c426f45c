#include "CodecConfig/QelVideoSad.h"

#include "Video/QelVideoBlockDistortion.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <cstdint>

QelUint QelSad(const QelUint8* cur, QelInt curStride, const QelUint8* ref, QelInt refStride, QelUint width,
               QelUint height) {
  const QelVideoCommonOptimizedFunctionsTable& k = QelVideoCommonOptimizedFunctions;
  QelVideoDistanceFunction kernel = nullptr;
  if (width == height) {
    switch (width) {
      case 4: kernel = k.QelSad4x4_; break;
      case 8: kernel = k.QelSad8x8_; break;
      case 16: kernel = k.QelSad16x16_; break;
      case 32: kernel = k.QelSad32x32_; break;
      case 64: kernel = k.QelSad64x64_; break;
      default: break;
    }
  } else {
    switch (width) {
      case 4: kernel = height == 8 ? k.QelSad4x8_ : nullptr; break;
      case 8: kernel = height == 4 ? k.QelSad8x4_ : height == 16 ? k.QelSad8x16_ : nullptr; break;
      case 16: kernel = height == 8 ? k.QelSad16x8_ : height == 32 ? k.QelSad16x32_ : nullptr; break;
      case 32: kernel = height == 16 ? k.QelSad32x16_ : height == 64 ? k.QelSad32x64_ : nullptr; break;
      case 64: kernel = height == 32 ? k.QelSad64x32_ : nullptr; break;
      default: break;
    }
  }
  if (kernel != nullptr) return kernel(cur, curStride, ref, refStride);
  return QelSadWxH_(cur, curStride, ref, refStride, width, height);
}

QelBool QelVideoPlaneHoldsBlock(const QelVideoPlane* plane, const QelUint8* start, QelInt stride, QelUint width,
                                QelUint height) {
  if (width == 0 || height == 0) return true;
  if (plane == nullptr || plane->buffer == nullptr || start == nullptr) return false;
  const auto first = reinterpret_cast<std::uintptr_t>(plane->buffer);
  const auto at = reinterpret_cast<std::uintptr_t>(start);
  if (at < first || at - first > plane->size) return false;
  // Offsets from the plane's first byte, in 64 bits: rows may go up or down.
  const QelInt64 begin = static_cast<QelInt64>(at - first);
  const QelInt64 lastRow = begin + static_cast<QelInt64>(stride) * static_cast<QelInt64>(height - 1);
  const QelInt64 low = lastRow < begin ? lastRow : begin;
  const QelInt64 high = (lastRow < begin ? begin : lastRow) + static_cast<QelInt64>(width);
  return low >= 0 && high <= static_cast<QelInt64>(plane->size);
}

QelBool QelSadInPlanes(const QelVideoPlane* curPlane, const QelUint8* cur, QelInt curStride,
                       const QelVideoPlane* refPlane, const QelUint8* ref, QelInt refStride, QelUint width,
                       QelUint height, QelUint* sad) {
  if (!QelVideoPlaneHoldsBlock(curPlane, cur, curStride, width, height) ||
      !QelVideoPlaneHoldsBlock(refPlane, ref, refStride, width, height)) {
    return false;
  }
  *sad = width == 0 || height == 0 ? 0 : QelSad(cur, curStride, ref, refStride, width, height);
  return true;
}

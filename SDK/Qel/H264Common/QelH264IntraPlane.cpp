#include "H264Common/QelH264IntraPlane.h"

#include "H264Common/Private/QelH264IntraPlaneTerms.h"

#include <algorithm>

namespace {

// N = 16 (luma, b = (5 H + 32) >> 6) or 8 (chroma, (34 H + 32) >> 6).
template <QelInt N, QelInt Scale>
void H264IntraPlane(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride) {
  constexpr QelInt half = N / 2;
  const auto [a, b, c] = qel::h264::IntraPlaneTermsOf<N, Scale>(block, stride);
  for (QelInt y = 0; y < N; ++y) {
    QelInt value = a + b * (0 - (half - 1)) + c * (y - (half - 1)) + 16;
    for (QelInt x = 0; x < N; ++x, value += b)
      dst[y * dstStride + x] = static_cast<QelUint8>(std::clamp(value >> 5, 0, 255));
  }
}

}  // namespace

void QelIntraLuma16x16Compensate_Mode3PLANE_C(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride) {
  H264IntraPlane<16, 5>(block, stride, dst, dstStride);
}

void QelIntraChroma8x8Compensate_Mode3PLANE_C(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride) {
  H264IntraPlane<8, 34>(block, stride, dst, dstStride);
}

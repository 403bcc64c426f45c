// The terms of the plane prediction (H.264 8.3.3.4 and 8.3.4.4) from the
// neighbours of an N x N block, shared by the plain and the vector kernels.
#pragma once

#include "Types/QelTypes.h"

namespace qel::h264 {

struct IntraPlaneTerms {
  QelInt a;  // 16 (left[N - 1] + top[N - 1])
  QelInt b;  // horizontal slope
  QelInt c;  // vertical slope
};

// N = 16 (luma, slopes (5 H + 32) >> 6) or 8 (chroma, (34 H + 32) >> 6);
// block points at the top-left sample, its upper-left corner included in
// the neighbours.
template <QelInt N, QelInt Scale>
IntraPlaneTerms IntraPlaneTermsOf(const QelUint8* block, QelInt stride) {
  const QelUint8* top = block - stride;  // top[-1] is the corner
  auto left = [&](QelInt y) { return static_cast<QelInt>(block[y * stride - 1]); };
  constexpr QelInt half = N / 2;
  QelInt h = 0, v = 0;
  for (QelInt k = 0; k < half; ++k) {
    h += (k + 1) * (top[half + k] - top[half - 2 - k]);
    v += (k + 1) * (left(half + k) - left(half - 2 - k));
  }
  return {16 * (left(N - 1) + top[N - 1]), (Scale * h + 32) >> 6, (Scale * v + 32) >> 6};
}

}  // namespace qel::h264

#include "H264Common/QelH264WeightedPrediction.h"

#include <algorithm>

namespace {

bool H264WeightedPredictionInRange(QelInt value) { return value >= -128 && value <= 127; }

QelUint8 H264WeightedPredictionClip(QelInt value) { return static_cast<QelUint8>(std::clamp(value, 0, 255)); }

}  // namespace

QelBool QelH264WeightIsValid(QelUint logWD, QelInt weight, QelInt offset) {
  return logWD <= QEL_H264_MAX_LOG2_WEIGHT_DENOM && H264WeightedPredictionInRange(weight) &&
         H264WeightedPredictionInRange(offset);
}

void QelWpGetPred_C(QelUint logWD, QelInt weight, QelInt offset, QelUint8* samples, QelInt stride, QelUint width,
                    QelUint height) {
  if (!QelH264WeightIsValid(logWD, weight, offset)) return;
  const QelInt rounding = logWD == 0 ? 0 : 1 << (logWD - 1);
  for (QelUint r = 0; r < height; ++r) {
    QelUint8* row = samples + static_cast<QelInt>(r) * stride;
    for (QelUint c = 0; c < width; ++c)
      row[c] = H264WeightedPredictionClip(((row[c] * weight + rounding) >> logWD) + offset);
  }
}

void QelWpGetPredBi_(QelUint logWD, QelInt w0, QelInt o0, QelInt w1, QelInt o1, const QelUint8* p0, QelInt stride0,
                     const QelUint8* p1, QelInt stride1, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height) {
  if (!QelH264WeightIsValid(logWD, w0, o0) || !QelH264WeightIsValid(logWD, w1, o1)) return;
  const QelInt rounding = 1 << logWD, offset = (o0 + o1 + 1) >> 1;
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* a = p0 + static_cast<QelInt>(r) * stride0;
    const QelUint8* b = p1 + static_cast<QelInt>(r) * stride1;
    QelUint8* out = dst + static_cast<QelInt>(r) * dstStride;
    for (QelUint c = 0; c < width; ++c)
      out[c] = H264WeightedPredictionClip(((a[c] * w0 + b[c] * w1 + rounding) >> (logWD + 1)) + offset);
  }
}

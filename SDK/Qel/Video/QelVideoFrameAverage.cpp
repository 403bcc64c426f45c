#include "Video/QelVideoFrameAverage.h"

namespace {

constexpr QelUint kVideoFrameAverageI420 = QelVideoFourCc("I420");

// An "I420" frame whose three planes are placed and hold width x height.
bool Usable(const QelVideoFrame* frame, QelUint width, QelUint height) {
  if (QelMediaFormatGetCode(QelVideoFrameGetFormat(frame)) != kVideoFrameAverageI420 ||
      !QelVideoFrameCanHold(frame, width, height))
    return false;
  for (QelUint p = 0; p < 3; ++p) {
    if (QelVideoFrameGetPlane(frame, p)->buffer == nullptr) return false;
  }
  return true;
}

QelUint8 Average(const QelVideoPlane& a, const QelVideoPlane& b, QelSizeT row, QelSizeT column) {
  const QelUint8 x = a.buffer[a.offset + row * a.pitch + column];
  const QelUint8 y = b.buffer[b.offset + row * b.pitch + column];
  return static_cast<QelUint8>((x + y + 1) >> 1);
}

}  // namespace

void QelVideoFrameAverageI420Frames_C(const QelVideoFrame* frameA, const QelVideoFrame* frameB,
                                      const QelVideoFrame* dst) {
  const QelUint width = QelVideoFrameGetWidth(dst), height = QelVideoFrameGetHeight(dst);
  // The sources are read with dst's size: a smaller one would be read past
  // its planes.
  if (!Usable(frameA, width, height) || !Usable(frameB, width, height) || !Usable(dst, width, height)) return;
  const QelVideoPlane* a = QelVideoFrameGetImpl(frameA)->planes;
  const QelVideoPlane* b = QelVideoFrameGetImpl(frameB)->planes;
  const QelVideoPlane* d = QelVideoFrameGetImpl(dst)->planes;
  for (QelSizeT i = 0; i < height / 2; ++i) {
    for (QelSizeT j = 0; j < width / 2; ++j) {
      for (QelSizeT r = 2 * i; r < 2 * i + 2; ++r) {
        for (QelSizeT c = 2 * j; c < 2 * j + 2; ++c)
          d[0].buffer[d[0].offset + r * d[0].pitch + c] = Average(a[0], b[0], r, c);
      }
      for (int p = 1; p <= 2; ++p) d[p].buffer[d[p].offset + i * d[p].pitch + j] = Average(a[p], b[p], i, j);
    }
  }
}

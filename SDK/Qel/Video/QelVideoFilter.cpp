#include "Video/QelVideoFilter.h"

#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/QelVideoBlockArithmetic.h"
#include "Video/QelVideoBlockCopy.h"

#include <algorithm>
#include <cstdlib>

namespace {

using qel::video::Row;

bool Flag(QelUint value) { return (value & 0xFF) != 0; }

// Row y of a plane, y possibly one or two rows outside it.
const QelUint8* At(const QelUint8* plane, QelInt stride, QelInt y) {
  return plane + static_cast<std::ptrdiff_t>(y) * stride;
}

void CopyRows(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint first, QelUint last,
              QelUint fromColumn, QelUint toColumn) {
  for (QelUint y = first; y < last; ++y) {
    for (QelUint x = fromColumn; x < toColumn; ++x) Row(dst, dstStride, y)[x] = Row(src, srcStride, y)[x];
  }
}

// 8 C + the 8 neighbours, the 3x3 window around column x of three rows.
QelInt Window3x3(const QelUint8* up, const QelUint8* row, const QelUint8* down, QelUint x) {
  return 8 * row[x] + up[x - 1] + up[x] + up[x + 1] + row[x - 1] + row[x + 1] + down[x - 1] + down[x] + down[x + 1];
}

// A 16x16 luma or 8x8 chroma block of the temporal filter.
struct Block {
  const QelUint8* cur;
  QelInt curStride;
  const QelUint8* prev;
  QelInt prevStride;
  QelUint size;

  QelUint8 Cur(QelUint y, QelUint x) const { return Row(cur, curStride, y)[x]; }
  QelUint8 Prev(QelUint y, QelUint x) const { return Row(prev, prevStride, y)[x]; }
  QelInt Difference(QelUint y, QelUint x) const { return std::abs(Cur(y, x) - Prev(y, x)); }

  // |sum cur - sum prev|.
  QelUint DcDifference() const {
    QelInt sum = 0;
    for (QelUint y = 0; y < size; ++y)
      for (QelUint x = 0; x < size; ++x) sum += Cur(y, x) - Prev(y, x);
    return static_cast<QelUint>(std::abs(sum));
  }
  QelUint CountAbove(QelUint threshold) const {
    QelUint count = 0;
    for (QelUint y = 0; y < size; ++y)
      for (QelUint x = 0; x < size; ++x) count += static_cast<QelUint>(Difference(y, x)) > threshold;
    return count;
  }
  QelUint Sad() const {
    QelUint sad = 0;
    for (QelUint y = 0; y < size; ++y)
      for (QelUint x = 0; x < size; ++x) sad += static_cast<QelUint>(Difference(y, x));
    return sad;
  }
  // Still samples move 9/16 of the way to the previous picture.
  void Blend(QelUint8* out, QelInt outStride, QelUint threshold) const {
    for (QelUint y = 0; y < size; ++y) {
      for (QelUint x = 0; x < size; ++x) {
        const QelInt a = Cur(y, x), p = Prev(y, x);
        Row(out, outStride, y)[x] = static_cast<QelUint>(Difference(y, x)) > threshold
                                        ? static_cast<QelUint8>(a)
                                        : static_cast<QelUint8>((9 * p + 7 * a + 8) >> 4);
      }
    }
  }
  void KeepStill(QelUint8* out, QelInt outStride, QelUint threshold) const {
    for (QelUint y = 0; y < size; ++y)
      for (QelUint x = 0; x < size; ++x)
        Row(out, outStride, y)[x] = static_cast<QelUint>(Difference(y, x)) <= threshold ? Prev(y, x) : Cur(y, x);
  }
};

struct Classified {
  Block luma, cb, cr;
  bool lumaChanged, cbChanged, crChanged;
  QelUint flags;
  QelUint lumaDc;
};

// Steps shared by both classifying filters: the luma source (mapped into
// scratch when there is a slope), the DC differences, counts and flags.
Classified Classify(const QelVideoTemporalFilterView* config, const QelUint8* curY, const QelUint8* curU,
                    const QelUint8* curV, QelInt curYStride, QelInt curChromaStride, const QelUint8* prevY,
                    const QelUint8* prevU, const QelUint8* prevV, QelInt prevYStride, QelInt prevChromaStride,
                    QelUint minY, QelUint maxY, QelUint offsetY, QelUint slopeY, QelUint8* scratch) {
  Classified c{{curY, curYStride, prevY, prevYStride, 16},
               {curU, curChromaStride, prevU, prevChromaStride, 8},
               {curV, curChromaStride, prevV, prevChromaStride, 8},
               false,
               false,
               false,
               0,
               0};
  if ((slopeY & 0xFF) != 0) {
    QelAdjustDynamicRange16x16_C(curY, curYStride, scratch, 16, minY, maxY, offsetY, slopeY);
    c.luma.cur = scratch;
    c.luma.curStride = 16;
  }
  const auto detection = [&](bool changed) {
    return changed ? config->backgroundDetectionThresholdNonBackground : config->backgroundDetectionThresholdBackground;
  };
  c.lumaDc = c.luma.DcDifference();
  c.lumaChanged = c.lumaDc > config->lumaBlockThreshold;
  c.cbChanged = c.cb.DcDifference() > config->chromaBlockThreshold;
  c.crChanged = c.cr.DcDifference() > config->chromaBlockThreshold;
  if (c.luma.CountAbove(detection(c.lumaChanged)) <= config->maxNonBackgroundPixelsAllowedForBackgroundY &&
      c.luma.Sad() <= config->sadAllowedForBackgroundY)
    c.flags |= QEL_VIDEO_BACKGROUND_Y;
  if (c.cb.CountAbove(detection(c.cbChanged)) <= config->maxNonBackgroundPixelsAllowedForBackgroundCb)
    c.flags |= QEL_VIDEO_BACKGROUND_CB;
  if (c.cr.CountAbove(detection(c.crChanged)) <= config->maxNonBackgroundPixelsAllowedForBackgroundCr)
    c.flags |= QEL_VIDEO_BACKGROUND_CR;
  return c;
}

}  // namespace

void QelLpf3x3_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst, QelInt dstStride,
                 QelUint rowAboveReadable, QelUint rowBelowReadable) {
  if (height <= 1) {
    CopyRows(src, srcStride, dst, dstStride, 0, height, 0, width);
    return;
  }
  const bool above = Flag(rowAboveReadable), below = Flag(rowBelowReadable);
  const QelUint last = width - 1;
  for (QelUint y = 0; y < height; ++y) {
    const QelUint8* row = Row(src, srcStride, y);
    QelUint8* out = Row(dst, dstStride, y);
    const bool hasUp = y > 0 || above, hasDown = y + 1 < height || below;
    if (hasUp && hasDown) {
      const QelUint8* up = At(src, srcStride, static_cast<QelInt>(y) - 1);
      const QelUint8* down = At(src, srcStride, static_cast<QelInt>(y) + 1);
      for (QelUint x = 1; x < last; ++x) out[x] = static_cast<QelUint8>((Window3x3(up, row, down, x) + 8) >> 4);
      out[0] = static_cast<QelUint8>((3 * row[0] + up[0] + down[0] + up[1] + row[1] + down[1] + 4) >> 3);
      out[last] = static_cast<QelUint8>(
          (3 * row[last] + up[last] + down[last] + up[last - 1] + row[last - 1] + down[last - 1] + 4) >> 3);
      continue;
    }
    // The one neighbouring row there is: below for the first row, above for the last.
    const QelUint8* other = At(src, srcStride, hasUp ? static_cast<QelInt>(y) - 1 : static_cast<QelInt>(y) + 1);
    for (QelUint x = 1; x < last; ++x)
      out[x] = static_cast<QelUint8>((4 * row[x] + row[x - 1] + row[x + 1] + 2 * other[x] + 4) >> 3);
    out[0] = static_cast<QelUint8>((2 * row[0] + row[1] + other[0] + 2) >> 2);
    out[last] = static_cast<QelUint8>((2 * row[last] + row[last - 1] + other[last] + 2) >> 2);
  }
}

void QelLpf3x3WholeFrame_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst,
                           QelInt dstStride, QelUint rowAboveReadable, QelUint rowBelowReadable) {
  QelUint first = 0, end = height;
  if (!Flag(rowBelowReadable) && end > 0) {
    CopyRows(src, srcStride, dst, dstStride, end - 1, end, 0, width);
    --end;
  }
  if (!Flag(rowAboveReadable) && first < end) {
    CopyRows(src, srcStride, dst, dstStride, 0, 1, 0, width);
    first = 1;
  }
  for (QelUint y = first; y < end; ++y) {
    const QelUint8* up = At(src, srcStride, static_cast<QelInt>(y) - 1);
    const QelUint8* row = Row(src, srcStride, y);
    const QelUint8* down = At(src, srcStride, static_cast<QelInt>(y) + 1);
    QelUint8* out = Row(dst, dstStride, y);
    if (width == 0) continue;
    out[0] = row[0];
    out[width - 1] = row[width - 1];
    for (QelUint x = 1; x + 1 < width; ++x) out[x] = static_cast<QelUint8>((Window3x3(up, row, down, x) + 8) >> 4);
  }
}

void QelLpf5x5VariableStrength_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst,
                                 QelInt dstStride, QelUint8*, QelUint leftReadable, QelUint rightReadable,
                                 QelUint topReadable, QelUint bottomReadable, QelUint strength) {
  if (height <= 1) {
    CopyRows(src, srcStride, dst, dstStride, 0, height, 0, width);
    return;
  }
  const bool top = Flag(topReadable), bottom = Flag(bottomReadable), left = Flag(leftReadable),
             right = Flag(rightReadable);
  const QelUint rowStart = top ? 0 : 2, rowEnd = bottom ? height : height - 2;
  const QelUint columnStart = left ? 0 : 2, columnEnd = right ? width : (width >= 2 ? width - 2 : 0);
  if (!top) CopyRows(src, srcStride, dst, dstStride, 0, std::min(2u, height), 0, width);
  if (!left) CopyRows(src, srcStride, dst, dstStride, rowStart, height, 0, std::min(2u, width));
  const QelUint centre = 256 - 24 * strength;
  for (QelUint y = rowStart; y < rowEnd; ++y) {
    for (QelUint x = columnStart; x < columnEnd; ++x) {
      QelUint others = 0;
      for (QelInt r = -2; r <= 2; ++r) {
        const QelUint8* line = At(src, srcStride, static_cast<QelInt>(y) + r);
        for (QelInt c = -2; c <= 2; ++c) others += line[static_cast<QelInt>(x) + c];
      }
      const QelUint8 c = Row(src, srcStride, y)[x];
      others -= c;
      Row(dst, dstStride, y)[x] = static_cast<QelUint8>((c * centre + strength * others + 128) >> 8);
    }
  }
  if (!bottom) CopyRows(src, srcStride, dst, dstStride, height - 2, height, 0, width);
  if (!right && width >= 2) CopyRows(src, srcStride, dst, dstStride, 0, height, width - 2, width);
}

void QelSharpen_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* scratch,
                  QelInt scratchStride, QelUint8* dst, QelInt dstStride, QelUint shift) {
  QelLpf3x3WholeFrame_C(src, srcStride, width, height, scratch, scratchStride, 0, 0);
  const QelUint bits = std::min(shift, 31u);
  const bool separate = dst != src;
  if (separate) CopyRows(src, srcStride, dst, dstStride, 0, std::min(1u, height), 0, width);
  for (QelUint y = 1; y + 1 < height; ++y) {
    const QelUint8* up = Row(scratch, scratchStride, y - 1);
    const QelUint8* low = Row(scratch, scratchStride, y);
    const QelUint8* down = Row(scratch, scratchStride, y + 1);
    const QelUint8* in = Row(src, srcStride, y);
    QelUint8* out = Row(dst, dstStride, y);
    if (width == 0) continue;
    const QelUint8 firstSample = in[0], lastSample = in[width - 1];
    for (QelUint x = 1; x + 1 < width; ++x) {
      const QelInt high = 16 * low[x] - Window3x3(up, low, down, x);  // 8 L - the 8 neighbours
      out[x] = static_cast<QelUint8>(std::clamp((high >> bits) + in[x], 0, 255));
    }
    out[0] = firstSample;
    out[width - 1] = lastSample;
  }
  if (separate && height >= 2) CopyRows(src, srcStride, dst, dstStride, height - 1, height, 0, width);
}

QelUint QelTFilterProcessYuv420Blk16x16_C(const QelVideoTemporalFilterView* config, const QelUint8* curY,
                                          const QelUint8* curU, const QelUint8* curV, QelInt curYStride,
                                          QelInt curChromaStride, const QelUint8* prevY, const QelUint8* prevU,
                                          const QelUint8* prevV, QelInt prevYStride, QelInt prevChromaStride,
                                          QelUint8* outY, QelUint8* outU, QelUint8* outV, QelInt outYStride,
                                          QelInt outChromaStride, QelUint* lumaDcDifference, QelUint minY, QelUint maxY,
                                          QelUint offsetY, QelUint slopeY, QelUint8* scratch) {
  const Classified c = Classify(config, curY, curU, curV, curYStride, curChromaStride, prevY, prevU, prevV, prevYStride,
                                prevChromaStride, minY, maxY, offsetY, slopeY, scratch);
  *lumaDcDifference = c.lumaDc;
  c.luma.Blend(outY, outYStride, c.lumaChanged ? config->lumaThresholdNonBackground : config->lumaThresholdBackground);
  c.cb.Blend(outU, outChromaStride,
             c.cbChanged ? config->chromaThresholdNonBackground : config->chromaThresholdBackground);
  c.cr.Blend(outV, outChromaStride,
             c.crChanged ? config->chromaThresholdNonBackground : config->chromaThresholdBackground);
  return c.flags;
}

QelUint QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_C(
    const QelVideoTemporalFilterView* config, const QelUint8* curY, const QelUint8* curU, const QelUint8* curV,
    QelInt curYStride, QelInt curChromaStride, const QelUint8* prevY, const QelUint8* prevU, const QelUint8* prevV,
    QelInt prevYStride, QelInt prevChromaStride, QelUint8* outY, QelUint8* outU, QelUint8* outV, QelInt outYStride,
    QelInt outChromaStride, QelUint* lumaDcDifference, QelUint minY, QelUint maxY, QelUint offsetY, QelUint slopeY,
    QelUint8* scratch) {
  const Classified c = Classify(config, curY, curU, curV, curYStride, curChromaStride, prevY, prevU, prevV, prevYStride,
                                prevChromaStride, minY, maxY, offsetY, slopeY, scratch);
  *lumaDcDifference = c.lumaDc;
  QelCopy16x16_C(c.luma.cur, c.luma.curStride, outY, outYStride);
  QelCopy8x8_C(curU, curChromaStride, outU, outChromaStride);
  QelCopy8x8_C(curV, curChromaStride, outV, outChromaStride);
  return c.flags;
}

QelUint QelTFilterProcessYuv420Blk16x16StrongFilter_C(QelUint threshold, const QelUint8* curY, const QelUint8* curU,
                                                      const QelUint8* curV, QelInt curYStride, QelInt curChromaStride,
                                                      const QelUint8* prevY, const QelUint8* prevU,
                                                      const QelUint8* prevV, QelInt prevYStride,
                                                      QelInt prevChromaStride, QelUint8* outY, QelUint8* outU,
                                                      QelUint8* outV, QelInt outYStride, QelInt outChromaStride,
                                                      QelUint planes) {
  if ((planes & 1) != 0) Block{curY, curYStride, prevY, prevYStride, 16}.KeepStill(outY, outYStride, threshold);
  if ((planes & 2) != 0)
    Block{curU, curChromaStride, prevU, prevChromaStride, 8}.KeepStill(outU, outChromaStride, threshold);
  if ((planes & 4) != 0)
    Block{curV, curChromaStride, prevV, prevChromaStride, 8}.KeepStill(outV, outChromaStride, threshold);
  return 0;
}

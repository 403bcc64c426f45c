#include "H264Common/QelH264InterLayerIntra.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

// Neighbours as seen from quadrant 0; the other quadrants are its mirror
// images, so their own neighbours are mapped onto these.
struct IntraBaseNotUsable {
  bool left, above, aboveLeft, aboveRight, belowLeft;
};

// One plane's working block seen from quadrant 0: coordinates (y, x) are
// base samples relative to the co-located macroblock, mirrored for the
// other quadrants.
class IntraBasePlane {
 public:
  IntraBasePlane(QelUint8* block, QelInt stride, QelInt size, bool flipX, bool flipY)
      : block_(block), stride_(stride), size_(size), margin_(size / 8), flipX_(flipX), flipY_(flipY) {
    std::memcpy(copied_, block, static_cast<std::size_t>(stride * size));
  }
  // As copied from the base picture.
  QelInt Copied(QelInt y, QelInt x) const { return copied_[Index(y, x)]; }
  QelUint8& At(QelInt y, QelInt x) { return block_[Index(y, x)]; }
  QelInt margin() const { return margin_; }
  QelInt half() const { return size_ / 2; }

 private:
  QelInt Index(QelInt y, QelInt x) const {
    const QelInt realY = flipY_ ? size_ - 1 - y : y, realX = flipX_ ? size_ - 1 - x : x;
    return (realY - (flipY_ ? margin_ : -margin_)) * stride_ + realX - (flipX_ ? margin_ : -margin_);
  }

  QelUint8* block_;
  QelInt stride_, size_, margin_;
  bool flipX_, flipY_;
  QelUint8 copied_[256];
};

QelUint8 IntraBaseFilter(QelInt a, QelInt b, QelInt c) { return static_cast<QelUint8>((a + 2 * b + c + 2) >> 2); }

void IntraBaseBuildBorder(IntraBasePlane& p, const IntraBaseNotUsable& n) {
  const QelInt m = p.margin(), h = p.half();
  // Where both sides are rebuilt from the corner, the path's turning
  // points take the mean of the corner and the first sample.
  const bool meanTurn = n.left && n.above && !n.aboveLeft;
  const QelInt turn = (p.Copied(-1, -1) + p.Copied(0, 0) + 1) >> 1;
  // Along row -1 from the left, then down column 0 (and its transpose).
  const auto pathDown = [&](QelInt s) {
    return s >= 0 ? p.Copied(s, 0) : s == -1 ? (meanTurn ? turn : p.Copied(-1, 0)) : p.Copied(-1, s + 1);
  };
  const auto pathRight = [&](QelInt s) {
    return s >= 0 ? p.Copied(0, s) : s == -1 ? (meanTurn ? turn : p.Copied(0, -1)) : p.Copied(s + 1, -1);
  };
  const QelInt end = h + m;  // one past the window's last row and column
  if (n.left)
    for (QelInt y = 0; y < end; ++y)
      for (QelInt x = -m; x < 0; ++x) {
        const QelInt s = y + x, t = y - x;
        if (y < h)
          p.At(y, x) = n.aboveLeft ? p.Copied(y, 0) : IntraBaseFilter(pathDown(s - 1), pathDown(s), pathDown(s + 1));
        else
          p.At(y, x) =
              n.belowLeft ? p.Copied(y, 0) : IntraBaseFilter(p.Copied(t - 1, 0), p.Copied(t, 0), p.Copied(t + 1, 0));
      }
  if (n.above)
    for (QelInt y = -m; y < 0; ++y)
      for (QelInt x = 0; x < end; ++x) {
        const QelInt s = x + y, t = x - y;
        if (x < h)
          p.At(y, x) = n.aboveLeft ? p.Copied(0, x) : IntraBaseFilter(pathRight(s - 1), pathRight(s), pathRight(s + 1));
        else
          p.At(y, x) =
              n.aboveRight ? p.Copied(0, x) : IntraBaseFilter(p.Copied(0, t - 1), p.Copied(0, t), p.Copied(0, t + 1));
      }
  if (!n.aboveLeft) return;
  // Up column 0 and left along row 0.
  const auto corner = [&](QelInt t) { return t == 0 ? p.Copied(0, 0) : t > 0 ? p.Copied(0, -t) : p.Copied(t, 0); };
  for (QelInt y = -m; y < 0; ++y)
    for (QelInt x = -m; x < 0; ++x) {
      const QelInt t = y - x;
      if (!n.left && !n.above)
        p.At(y, x) = IntraBaseFilter(corner(t - 1), corner(t), corner(t + 1));
      else if (!n.above)
        p.At(y, x) = static_cast<QelUint8>(p.Copied(y, 0));
      else
        p.At(y, x) = p.At(0, x);
    }
}

}  // namespace

void QelInterLayerIntraCopy1To1_(const QelH264Picture* basePicture, const QelH264Macroblock* baseMb, QelUint8* dstY,
                                 QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride) {
  const QelVideoCodecPicture& planes = basePicture->planes;
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  kernels.QelCopy16x16_(planes.y + baseMb->lumaOffset, planes.lumaStride, dstY, lumaStride);
  kernels.QelCopy8x8_(planes.u + baseMb->chromaOffset, planes.chromaStride, dstCb, chromaStride);
  kernels.QelCopy8x8_(planes.v + baseMb->chromaOffset, planes.chromaStride, dstCr, chromaStride);
}

bool QelInterLayerIntraUpsample1To2_(const QelH264IntraResampleParams* resamplingParams,
                                     const QelH264Picture* basePicture, const QelH264Macroblock* baseMbs,
                                     QelInt baseWidthMbs, QelInt baseHeightMbs, QelInt x, QelInt y,
                                     QelH264SliceContext* sliceContext, bool constrainedIntraResampling, QelUint8* dstY,
                                     QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride) {
  if (x < 0 || y < 0 || x / 2 >= baseWidthMbs || y / 2 >= baseHeightMbs) return false;
  const QelInt baseX = x / 2, baseY = y / 2, qx = x % 2, qy = y % 2;
  const QelH264Macroblock& base = baseMbs[baseY * baseWidthMbs + baseX];
  // Not usable: outside the picture, inter, or (constrained) another slice.
  const auto notUsable = [&](QelInt dx, QelInt dy) {
    const QelInt nx = baseX + dx, ny = baseY + dy;
    if (nx < 0 || ny < 0 || nx >= baseWidthMbs || ny >= baseHeightMbs) return true;
    const QelH264Macroblock& n = baseMbs[ny * baseWidthMbs + nx];
    return !QelH264MacroblockIsIntra(&n) || (constrainedIntraResampling && n.sliceNumber != base.sliceNumber);
  };
  // Quadrant 0's neighbours, mirrored toward the quadrant's own corner.
  const QelInt sx = qx ? 1 : -1, sy = qy ? 1 : -1;
  const IntraBaseNotUsable n = {notUsable(sx, 0), notUsable(0, sy), notUsable(sx, sy), notUsable(-sx, sy),
                                notUsable(sx, -sy)};

  const QelVideoCodecPicture& planes = basePicture->planes;
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  QelUint8* luma = sliceContext->baseLumaBlock;
  QelUint8* cb = sliceContext->baseChromaBlock;
  QelUint8* cr = cb + 64;
  const QelInt lumaAt = base.lumaOffset + (qy ? 2 : -2) * planes.lumaStride + (qx ? 2 : -2);
  const QelInt chromaAt = base.chromaOffset + (qy ? 1 : -1) * planes.chromaStride + (qx ? 1 : -1);
  kernels.QelCopy16x16_(planes.y + lumaAt, planes.lumaStride, luma, 16);
  kernels.QelCopy8x8_(planes.u + chromaAt, planes.chromaStride, cb, 8);
  kernels.QelCopy8x8_(planes.v + chromaAt, planes.chromaStride, cr, 8);
  IntraBasePlane lumaPlane(luma, 16, 16, qx, qy), cbPlane(cb, 8, 8, qx, qy), crPlane(cr, 8, 8, qx, qy);
  IntraBaseBuildBorder(lumaPlane, n);
  IntraBaseBuildBorder(cbPlane, n);
  IntraBaseBuildBorder(crPlane, n);
  QelH264CodecCommonOptimizedFunctions.QelResampleIntraPixels1To2Interpolate_(
      resamplingParams, sliceContext->resampleScratch, luma + 4 * qy * 16 + 4 * qx, cb + 2 * qy * 8 + 2 * qx,
      cr + 2 * qy * 8 + 2 * qx, dstY, dstCb, dstCr, lumaStride, chromaStride);
  return true;
}

namespace {

// Neighbour directions around a macroblock.
enum : QelUint8 {
  kIntraBaseAboveLeft,
  kIntraBaseAbove,
  kIntraBaseAboveRight,
  kIntraBaseLeft,
  kIntraBaseRight,
  kIntraBaseBelowLeft,
  kIntraBaseBelow,
  kIntraBaseBelowRight,
};
constexpr QelInt kIntraBaseDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kIntraBaseDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

struct IntraBaseRegion {
  QelUint8 direction, quadrants;  // quadrant bit mask
};
// Per position, the regions next to C that the filter window reaches and
// their 8x8 quadrants.
constexpr IntraBaseRegion kIntraBaseRegions[9][3] = {
    {{kIntraBaseAboveLeft, 1 << 3}, {kIntraBaseAbove, 1 << 2 | 1 << 3}, {kIntraBaseLeft, 1 << 1 | 1 << 3}},
    {{kIntraBaseAbove, 1 << 3}, {kIntraBaseAboveRight, 1 << 2}},
    {{kIntraBaseAbove, 1 << 2 | 1 << 3}, {kIntraBaseAboveRight, 1 << 2}, {kIntraBaseRight, 1 << 0 | 1 << 2}},
    {{kIntraBaseLeft, 1 << 3}, {kIntraBaseBelowLeft, 1 << 1}},
    {},
    {{kIntraBaseRight, 1 << 2}, {kIntraBaseBelowRight, 1 << 0}},
    {{kIntraBaseLeft, 1 << 1 | 1 << 3}, {kIntraBaseBelowLeft, 1 << 1}, {kIntraBaseBelow, 1 << 0 | 1 << 1}},
    {{kIntraBaseBelow, 1 << 1}, {kIntraBaseBelowRight, 1 << 0}},
    {{kIntraBaseRight, 1 << 0 | 1 << 2}, {kIntraBaseBelow, 1 << 0 | 1 << 1}, {kIntraBaseBelowRight, 1 << 0}},
};

// One 8x8 (chroma 4x4) quadrant of a region rebuilt from the region's
// outer edge row and column next to it and the corner between them.
void IntraBaseFillQuadrant(QelUint8* region, QelInt stride, QelInt size, QelUint quadrant, bool rowAvailable,
                           bool columnAvailable, bool cornerAvailable) {
  const QelInt half = size / 2;
  const bool bottom = quadrant / 2, right = quadrant % 2;
  // Quadrant-local coordinates, 0 nearest the corner; -1 is the edge.
  const auto row = [&](QelInt y) { return bottom ? size - 1 - y : y; };
  const auto column = [&](QelInt x) { return right ? size - 1 - x : x; };
  const auto sample = [&](QelInt y, QelInt x) -> QelUint8& { return region[row(y) * stride + column(x)]; };
  const QelInt corner = sample(-1, -1);
  if (rowAvailable && columnAvailable) {
    const QelInt turn = cornerAvailable ? corner : (sample(-1, 0) + sample(0, -1) + 1) >> 1;
    const auto edgeRow = [&](QelInt k) { return k == 0 ? turn : QelInt{sample(-1, k - 1)}; };
    const auto edgeColumn = [&](QelInt k) { return k == 0 ? turn : QelInt{sample(k - 1, -1)}; };
    for (QelInt y = 0; y < half; ++y)
      for (QelInt x = 0; x < half; ++x) {
        const QelInt d = x - y;
        sample(y, x) = d > 0   ? IntraBaseFilter(edgeRow(d - 1), edgeRow(d), edgeRow(d + 1))
                       : d < 0 ? IntraBaseFilter(edgeColumn(-d - 1), edgeColumn(-d), edgeColumn(-d + 1))
                               : IntraBaseFilter(edgeRow(1), turn, edgeColumn(1));
      }
  } else if (rowAvailable || columnAvailable || cornerAvailable) {
    for (QelInt y = 0; y < half; ++y)
      for (QelInt x = 0; x < half; ++x)
        sample(y, x) = rowAvailable ? sample(-1, x) : columnAvailable ? sample(y, -1) : static_cast<QelUint8>(corner);
  }
}

// 16-phase 4-tap luma filter; phases 9 to 15 mirror 7 to 1.
QelInt IntraBaseLumaTap(QelInt phase, QelInt k) {
  static constexpr QelInt kTaps[9][4] = {{0, 32, 0, 0},    {-1, 32, 2, -1},  {-2, 31, 4, -1},
                                         {-3, 30, 6, -1},  {-3, 28, 8, -1},  {-4, 26, 11, -1},
                                         {-4, 24, 14, -2}, {-3, 22, 16, -3}, {-3, 19, 19, -3}};
  return phase <= 8 ? kTaps[phase][k] : kTaps[16 - phase][3 - k];
}

void IntraBaseInterpolate2To3(const QelH264IntraResampleParams& p, QelInt16* scratch, const QelUint8* luma,
                              const QelUint8* cb, const QelUint8* cr, QelUint8* dstY, QelUint8* dstCb, QelUint8* dstCr,
                              QelInt lumaStride, QelInt chromaStride, QelInt cx, QelInt ry) {
  // Vertical, unrounded, then horizontal with (sum + 512) >> 10.
  for (QelInt n = 0, r = 0; n < 16; r += p.lumaStepY[(ry + n) % 3], ++n) {
    const QelInt phase = p.lumaPhaseY[(ry + n) % 3] & 15, top = std::min(r, 12);
    for (QelInt c = 0; c < 16; ++c) {
      QelInt sum = 0;
      for (QelInt k = 0; k < 4; ++k) sum += IntraBaseLumaTap(phase, k) * luma[(top + k) * 16 + c];
      scratch[n * 16 + c] = static_cast<QelInt16>(sum);
    }
  }
  for (QelInt n = 0; n < 16; ++n)
    for (QelInt m = 0, c = 0; m < 16; c += p.lumaStepX[(cx + m) % 3], ++m) {
      const QelInt phase = p.lumaPhaseX[(cx + m) % 3] & 15, left = std::min(c, 12);
      QelInt sum = 0;
      for (QelInt k = 0; k < 4; ++k) sum += IntraBaseLumaTap(phase, k) * scratch[n * 16 + left + k];
      dstY[n * lumaStride + m] = static_cast<QelUint8>(std::clamp((sum + 512) >> 10, 0, 255));
    }
  // Chroma phases run 0, 2, 1 over the position phases.
  constexpr QelInt remap[3] = {0, 2, 1};
  const QelInt rcx = remap[cx], rry = remap[ry];
  const QelUint8* const sources[2] = {cb, cr};
  QelUint8* const outputs[2] = {dstCb, dstCr};
  for (QelInt plane = 0; plane < 2; ++plane) {
    QelInt t[8][8];
    for (QelInt r = 0; r < 8; ++r) {
      const QelUint8* row = sources[plane] + std::min<QelInt>(p.chromaRowOffset + r, 7) * 8;
      for (QelInt m = 0, c = p.chromaStartColumn; m < 8; c += p.chromaStepX[(rcx + m) % 3], ++m) {
        const QelInt ph = p.chromaPhaseX[(rcx + m) % 3] & 15, a = std::min(c, 7), b = std::min(c + 1, 7);
        t[r][m] = (16 - ph) * row[a] + ph * row[b];
      }
    }
    for (QelInt n = 0, r = 0; n < 8; r += p.chromaStepY[(rry + n) % 3], ++n) {
      const QelInt ph = p.chromaPhaseY[(rry + n) % 3] & 15, r0 = std::min(r, 7), r1 = std::min(r + 1, 7);
      for (QelInt m = 0; m < 8; ++m)
        outputs[plane][n * chromaStride + m] =
            static_cast<QelUint8>(std::clamp(((16 - ph) * t[r0][m] + ph * t[r1][m] + 128) >> 8, 0, 255));
    }
  }
}

}  // namespace

bool QelInterLayerIntraUpsample2To3_(const QelH264IntraResampleParams* resamplingParams, QelH264Picture* basePicture,
                                     const QelH264Macroblock* baseMbs, QelInt baseWidthMbs, QelInt baseHeightMbs,
                                     QelInt x, QelInt y, QelH264SliceContext* sliceContext, QelUint8* dstY,
                                     QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride) {
  if (x < 0 || y < 0) return false;
  const QelInt cx = x % 3, ry = y % 3, baseX = 2 * x / 3, baseY = 2 * y / 3;
  if (baseX >= baseWidthMbs || baseY >= baseHeightMbs) return false;
  const QelInt position = 3 * ry + cx;
  // The macroblocks the intra-from-base kind needs at this position.
  const auto involved = [&](QelInt dx, QelInt dy) {
    return (dx == 0 || (dx == 1 && cx == 1)) && (dy == 0 || (dy == 1 && ry == 1));
  };
  const auto usable = [&](QelInt dx, QelInt dy) {
    const QelInt nx = baseX + dx, ny = baseY + dy;
    if (nx < 0 || ny < 0 || nx >= baseWidthMbs || ny >= baseHeightMbs) return false;
    return involved(dx, dy) || (baseMbs[ny * baseWidthMbs + nx].type & 0x7F) != QEL_H264MB_InterP;
  };
  QelVideoCodecPicture& planes = basePicture->planes;
  const QelH264Macroblock& c = baseMbs[baseY * baseWidthMbs + baseX];
  for (const IntraBaseRegion& region : kIntraBaseRegions[position]) {
    if (region.quadrants == 0) continue;
    const QelInt dx = kIntraBaseDx[region.direction], dy = kIntraBaseDy[region.direction];
    if (usable(dx, dy)) continue;
    const auto near = [&](QelInt ex, QelInt ey) { return usable(dx + ex, dy + ey); };
    QelUint8* luma = planes.y + c.lumaOffset + 16 * dy * planes.lumaStride + 16 * dx;
    const QelInt chromaAt = c.chromaOffset + 8 * dy * planes.chromaStride + 8 * dx;
    for (QelUint q = 0; q < 4; ++q) {
      if (!(region.quadrants & (1u << q))) continue;
      const QelInt sx = q % 2 ? 1 : -1, sy = q / 2 ? 1 : -1;
      const bool row = near(0, sy), column = near(sx, 0), corner = near(sx, sy);
      IntraBaseFillQuadrant(luma, planes.lumaStride, 16, q, row, column, corner);
      IntraBaseFillQuadrant(planes.u + chromaAt, planes.chromaStride, 8, q, row, column, corner);
      IntraBaseFillQuadrant(planes.v + chromaAt, planes.chromaStride, 8, q, row, column, corner);
    }
  }
  constexpr QelInt lumaShift[3] = {-2, 9, 4}, chromaShift[3] = {-1, 5, 2};
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  QelUint8* luma = sliceContext->baseLumaBlock;
  QelUint8* cb = sliceContext->baseChromaBlock;
  QelUint8* cr = cb + 64;
  kernels.QelCopy16x16_(planes.y + c.lumaOffset + lumaShift[ry] * planes.lumaStride + lumaShift[cx], planes.lumaStride,
                        luma, 16);
  const QelInt chromaAt = c.chromaOffset + chromaShift[ry] * planes.chromaStride + chromaShift[cx];
  kernels.QelCopy8x8_(planes.u + chromaAt, planes.chromaStride, cb, 8);
  kernels.QelCopy8x8_(planes.v + chromaAt, planes.chromaStride, cr, 8);
  IntraBaseInterpolate2To3(*resamplingParams, sliceContext->resampleScratch, luma, cb, cr, dstY, dstCb, dstCr,
                           lumaStride, chromaStride, cx, ry);
  return true;
}

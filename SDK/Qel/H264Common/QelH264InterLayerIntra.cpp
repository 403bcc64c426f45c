#include "H264Common/QelH264InterLayerIntra.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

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

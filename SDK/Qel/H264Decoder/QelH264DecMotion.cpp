#include "H264Decoder/QelH264DecMotion.h"

#include "H264Common/QelH264BlockHelpers.h"
#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264NonZeroBlocks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr QelInt kH264DecMotionMissingReference = 15;
// The edge-replicated copy: the largest luma source block is 21 x 21 (16 +
// 5 filter taps); the vector kernels load whole 16-byte rows from two
// columns left of the block, so every row has room for 48 and there are
// spare rows.
constexpr QelInt kH264DecMotionEdgeSize = 48;
constexpr QelInt kH264DecMotionEdgeRows = 24;
// Columns the vector kernels may load right of a block.
constexpr QelInt kH264DecMotionRightSlack = 16;

struct H264DecMotionPlane {
  const QelUint8* origin;
  QelInt stride;
  QelInt width;
  QelInt height;
  QelInt margin;
};

// The source block's top-left sample for a block needing columns
// x - before .. x + w + after and rows likewise: in the picture when its
// margins hold them, else an edge-replicated copy in scratch.
const QelUint8* H264DecMotionSource(const H264DecMotionPlane& p, QelInt x, QelInt y, QelInt w, QelInt h, QelInt before,
                                    QelInt after, QelUint8* scratch, QelInt* stride) {
  if (x - before >= -p.margin && y - before >= -p.margin && x + w + kH264DecMotionRightSlack <= p.width + p.margin &&
      y + h + after <= p.height + p.margin) {
    *stride = p.stride;
    return p.origin + y * p.stride + x;
  }
  const QelInt size = kH264DecMotionEdgeSize;
  for (QelInt r = 0; r < h + before + after; ++r) {
    const QelInt sy = std::clamp(y - before + r, 0, p.height - 1);
    for (QelInt c = 0; c < size; ++c)
      scratch[r * kH264DecMotionEdgeSize + c] = p.origin[sy * p.stride + std::clamp(x - before + c, 0, p.width - 1)];
  }
  *stride = kH264DecMotionEdgeSize;
  return scratch + before * kH264DecMotionEdgeSize + before;
}

// Full-sample positions need no filter: rows are copied.
template <QelInt W>
void H264DecMotionCopyRows(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelInt h) {
  for (QelInt r = 0; r < h; ++r) std::memcpy(dst + r * dstStride, src + r * srcStride, W);
}

void H264DecMotionCopy(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelInt w, QelInt h) {
  switch (w) {
    case 16: return H264DecMotionCopyRows<16>(src, srcStride, dst, dstStride, h);
    case 8: return H264DecMotionCopyRows<8>(src, srcStride, dst, dstStride, h);
    case 4: return H264DecMotionCopyRows<4>(src, srcStride, dst, dstStride, h);
    default: return H264DecMotionCopyRows<2>(src, srcStride, dst, dstStride, h);
  }
}

void H264DecMotionBlock(const QelVideoCodecPicture& ref, QelVideoCodecPicture* cur, QelInt px, QelInt py, QelInt w,
                        QelInt h, QelH264Mv mv) {
  const QelH264CodecCommonOptimizedFunctionsTable& k = QelH264CodecCommonOptimizedFunctions;
  QelUint8 scratch[kH264DecMotionEdgeSize * kH264DecMotionEdgeRows];
  QelInt stride = 0;
  const H264DecMotionPlane luma{ref.y, ref.lumaStride, static_cast<QelInt>(ref.width), static_cast<QelInt>(ref.height),
                                static_cast<QelInt>(QEL_H264_PICTURE_LUMA_MARGIN)};
  const QelInt lx = px + (mv.x >> 2), ly = py + (mv.y >> 2);
  const QelUint8* src = H264DecMotionSource(luma, lx, ly, w, h, 2, 3, scratch, &stride);
  QelUint8* lumaDst = cur->y + py * cur->lumaStride + px;
  if ((mv.x & 3) == 0 && (mv.y & 3) == 0)
    H264DecMotionCopy(src, stride, lumaDst, cur->lumaStride, w, h);
  else
    k.QelInterpolateLuma_(src, stride, lumaDst, cur->lumaStride, mv.x & 3, mv.y & 3, static_cast<QelUint>(w),
                          static_cast<QelUint>(h));
  const QelInt cw = w / 2, ch = h / 2, cx = px / 2 + (mv.x >> 3), cy = py / 2 + (mv.y >> 3);
  const QelUint8* planes[2] = {ref.u, ref.v};
  QelUint8* dests[2] = {cur->u, cur->v};
  for (QelInt plane = 0; plane < 2; ++plane) {
    const H264DecMotionPlane chroma{planes[plane], ref.chromaStride, static_cast<QelInt>(ref.width / 2),
                                    static_cast<QelInt>(ref.height / 2),
                                    static_cast<QelInt>(QEL_H264_PICTURE_CHROMA_MARGIN)};
    const QelUint8* csrc = H264DecMotionSource(chroma, cx, cy, cw, ch, 0, 1, scratch, &stride);
    QelUint8* chromaDst = dests[plane] + (py / 2) * cur->chromaStride + px / 2;
    if ((mv.x & 7) == 0 && (mv.y & 7) == 0)
      H264DecMotionCopy(csrc, stride, chromaDst, cur->chromaStride, cw, ch);
    else
      k.QelInterpolateChroma_(csrc, stride, chromaDst, cur->chromaStride, mv.x & 7, mv.y & 7, static_cast<QelUint>(cw),
                              static_cast<QelUint>(ch));
  }
}

}  // namespace

QelInt QelH264PredictInterMb(QelH264DecLayer* layer, QelH264SliceContext* context, QelH264Macroblock* mb,
                             QelUint mbColumn, QelUint mbRow) {
  QelVideoCodecPicture* cur = &layer->picture->planes;
  const QelH264Picture* refs[4];
  for (QelUint q = 0; q < 4; ++q) {
    const QelUint idx = mb->refIdx[q];
    refs[q] = idx < context->refListSizes[0] ? context->refLists[0][idx] : nullptr;
    if (refs[q] == nullptr) return kH264DecMotionMissingReference;
    mb->refPicture[q] = refs[q]->bufferId;
  }
  const QelInt x0 = static_cast<QelInt>(16 * mbColumn), y0 = static_cast<QelInt>(16 * mbRow);
  if (mb->type == QEL_H264MB_SkipP || mb->partitionMode == 0) {
    H264DecMotionBlock(refs[0]->planes, cur, x0, y0, 16, 16, mb->mv[0]);
  } else if (mb->partitionMode == 1 || mb->partitionMode == 2) {
    const bool rows = mb->partitionMode == 1;
    for (QelInt p = 0; p < 2; ++p) {
      const QelInt bx = rows ? 0 : 8 * p, by = rows ? 8 * p : 0;
      const QelUint quadrant = rows ? 2 * p : p;
      H264DecMotionBlock(refs[quadrant]->planes, cur, x0 + bx, y0 + by, rows ? 16 : 8, rows ? 8 : 16,
                         mb->mv[4 * quadrant]);
    }
  } else {
    for (QelUint q = 0; q < 4; ++q) {
      const QelInt qx = 8 * static_cast<QelInt>(q % 2), qy = 8 * static_cast<QelInt>(q / 2);
      const QelUint sub = mb->subPartitionModes[q];
      const QelInt w = sub == 0 || sub == 1 ? 8 : 4, h = sub == 0 || sub == 2 ? 8 : 4;
      for (QelInt by = 0; by < 8; by += h)
        for (QelInt bx = 0; bx < 8; bx += w) {
          const QelUint block = QelH264ZScan4x4[((qy + by) / 4) * 4 + (qx + bx) / 4];
          H264DecMotionBlock(refs[q]->planes, cur, x0 + qx + bx, y0 + qy + by, w, h, mb->mv[block]);
        }
    }
  }
  if (layer->pps->weighted_pred_flag != 0)
    QelH264WeightMacroblockPrediction(&layer->weights, mb->refIdx, cur->y + mb->lumaOffset, cur->lumaStride,
                                      cur->u + mb->chromaOffset, cur->v + mb->chromaOffset, cur->chromaStride);
  return 0;
}

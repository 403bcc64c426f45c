#include "H264Decoder/QelH264DecSliceData.h"

#include "H264Decoder/QelH264DecInterLayer.h"
#include "H264Decoder/QelH264DecMbParse.h"
#include "H264Decoder/QelH264DecReconstruct.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#include <cstring>

namespace {

constexpr QelH264CodecResult kH264DecSdDuplicate = 26;
constexpr QelH264CodecResult kH264DecSdUnsupportedMb = 32;

// Neighbours of mb inside its slice.
QelUint H264DecSdNeighbours(const QelH264DecLayer* layer, QelUint mb, QelUint slice) {
  const QelUint w = layer->widthMbs, x = mb % w, y = mb / w;
  const QelUint* of = layer->sliceOf;
  QelUint flags = 0;
  if (x > 0 && of[mb - 1] == slice) flags |= QEL_H264NEIGHBOUR_A;
  if (y > 0 && of[mb - w] == slice) flags |= QEL_H264NEIGHBOUR_B;
  if (y > 0 && x + 1 < w && of[mb - w + 1] == slice) flags |= QEL_H264NEIGHBOUR_C;
  if (y > 0 && x > 0 && of[mb - w - 1] == slice) flags |= QEL_H264NEIGHBOUR_D;
  return flags;
}

void H264DecSdSkip(QelH264DecLayer* layer, QelH264SliceContext* ctx, QelUint mbIndex, QelUint neighbours) {
  QelH264Macroblock* mb = &layer->mbs[mbIndex];
  std::memset(layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB, 0, QEL_H264_DEC_COUNTS_PER_MB);
  mb->type = QEL_H264MB_SkipP;
  mb->partitionMode = 0;
  mb->transform8x8 = 0;
  mb->cbp = 0;
  mb->baseMode = 0;
  mb->hasResidual = 0;
  if (layer->residualPredicted != nullptr) layer->residualPredicted[mbIndex] = 0;
  std::memset(mb->refIdx, 0, sizeof mb->refIdx);
  std::memset(mb->mvd, 0, sizeof mb->mvd);
  QelH264Mv mv{};
  QelH264PredictSkipMv(ctx->mvCache, ctx->refCache, neighbours, &mv);
  for (QelH264Mv& v : mb->mv) v = mv;
}

}  // namespace

QelH264CodecResult QelH264DecRebuildFromBelow(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex) {
  QelH264Macroblock* mb = &layer->mbs[mbIndex];
  if (!QelH264DecTakeBaseMode(mb, &layer->interLayerMbs[mbIndex])) return QEL_H264_RESULT_InvalidBitstream;
  std::memset(layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB, 0, QEL_H264_DEC_COUNTS_PER_MB);
  mb->cbp = 0;
  mb->transform8x8 = 0;
  mb->hasResidual = 0;
  layer->residualPredicted[mbIndex] = 0;
  QelH264SliceContextStartMacroblock(context, mbIndex, 0, layer->widthMbs);
  QelH264DecoderOptimizedFunctions.QelSliceResetBuf_(context);
  return static_cast<QelH264CodecResult>(QelH264ReconstructMb(layer, context, mbIndex, 0));
}

QelH264CodecResult QelH264DecodeSliceDataCavlc(QelH264DecLayer* layer, QelH264SliceContext* context,
                                               QelH264BitReader* reader, QelUint* decodedMbs) {
  *decodedMbs = 0;
  const QelH264SliceHeader& h = context->header;
  const QelUint slice = ++layer->slicesDecoded;
  const QelUint w = layer->widthMbs;
  QelUint i = h.first_mb_in_slice;
  // One macroblock: skipped (coded false) or parsed, then reconstructed.
  auto decode = [&](bool coded) -> QelH264CodecResult {
    if (layer->decoded[i] != 0) return kH264DecSdDuplicate;
    const QelUint neighbours = H264DecSdNeighbours(layer, i, slice);
    QelH264Macroblock* mb = &layer->mbs[i];
    layer->sliceOf[i] = slice;
    layer->availability[i] = static_cast<QelUint8>(neighbours & (QEL_H264NEIGHBOUR_A | QEL_H264NEIGHBOUR_B));
    QelH264SliceContextStartMacroblock(context, i, neighbours, w);
    QelH264LoadNeighboursCavlc(mb, neighbours, w, context);
    if (coded) {
      QelH264DecoderOptimizedFunctions.QelSliceResetBuf_(context);
      const QelInt bits = QelGetMbDataCavlc(layer, context, reader, i, neighbours);
      if (bits == QEL_H264_MBPARSE_Unsupported) return kH264DecSdUnsupportedMb;
      if (bits <= 0) return QEL_H264_RESULT_InvalidBitstream;
    } else {
      H264DecSdSkip(layer, context, i, neighbours);
    }
    const QelInt r = QelH264ReconstructMb(layer, context, i, neighbours);
    if (r != 0) return static_cast<QelH264CodecResult>(r);
    mb->disableDeblockingFilterIdc = h.disable_deblocking_filter_idc;
    mb->filterOffsetA = static_cast<QelInt8>(2 * h.slice_alpha_c0_offset_div2);
    mb->filterOffsetB = static_cast<QelInt8>(2 * h.slice_beta_offset_div2);
    mb->sliceNumber = static_cast<QelUint8>(slice);
    if (*decodedMbs == 0 && layer->mbsDecoded == 0) layer->firstMbQp = mb->qpY;
    layer->decoded[i] = 1;
    ++layer->mbsDecoded;
    ++*decodedMbs;
    ++i;
    return 0;
  };
  if (h.slice_skip_flag != 0) {
    // Every macroblock comes from the layer below; all must lie over it.
    const QelUint end = QelUint{h.first_mb_in_slice} + h.num_mbs_in_slice_minus1 + 1;
    if (end > layer->mbCount) return QEL_H264_RESULT_InvalidBitstream;
    for (; i < end; ++i)
      if (layer->decoded[i] != 0) return kH264DecSdDuplicate;
    for (i = h.first_mb_in_slice; i < end; ++i) {
      if (!QelH264DecMbInCropWindow(layer, context, i)) return QEL_H264_RESULT_InvalidBitstream;
      const QelH264CodecResult r = QelH264DecRebuildFromBelow(layer, context, i);
      if (r != 0) return r;
      QelH264Macroblock* mb = &layer->mbs[i];
      mb->disableDeblockingFilterIdc = h.disable_deblocking_filter_idc;
      mb->filterOffsetA = static_cast<QelInt8>(2 * h.slice_alpha_c0_offset_div2);
      mb->filterOffsetB = static_cast<QelInt8>(2 * h.slice_beta_offset_div2);
      mb->sliceNumber = static_cast<QelUint8>(slice);
      layer->sliceOf[i] = slice;
      layer->availability[i] =
          static_cast<QelUint8>(H264DecSdNeighbours(layer, i, slice) & (QEL_H264NEIGHBOUR_A | QEL_H264NEIGHBOUR_B));
      if (*decodedMbs == 0 && layer->mbsDecoded == 0) layer->firstMbQp = mb->qpY;
      layer->decoded[i] = 1;
      ++layer->mbsDecoded;
      ++*decodedMbs;
    }
    return 0;
  }
  bool more = true;
  while (more && i < layer->mbCount) {
    if (QelH264DecSliceIsPredicted(h)) {
      QelUint run = 0;
      QelH264BitReaderReadUe32(reader, &run);
      if (QelH264BitReaderIsPastEnd(reader) || run > layer->mbCount - i) return QEL_H264_RESULT_InvalidBitstream;
      for (QelUint k = 0; k < run; ++k) {
        const QelH264CodecResult r = decode(false);
        if (r != 0) return r;
      }
      if (run > 0) more = QelH264BitReaderMoreRbspData(reader);
      if (!more || i >= layer->mbCount) break;
    }
    const QelH264CodecResult r = decode(true);
    if (r != 0) return r;
    more = QelH264BitReaderMoreRbspData(reader);
  }
  if (QelH264BitReaderIsPastEnd(reader)) return QEL_H264_RESULT_InvalidBitstream;
  return 0;
}

#include "H264Decoder/QelH264DecBaseLayer.h"

#include "H264Common/QelH264Deblock.h"
#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecPicture.h"
#include "H264Decoder/QelH264DecSliceHeader.h"

#include <cstring>

namespace {

constexpr QelH264CodecResult kH264DecBaseMemory = 4;

// The copy's buffer, laid out as the picture's so that the macroblock
// records locate their samples in it.
bool H264DecBaseCopyBuffer(QelH264DecLayer* layer) {
  const QelVideoCodecPicture& from = layer->picture->planes;
  QelVideoCodecPicture& to = layer->interLayerCopy.planes;
  if (to.y != nullptr && to.width == from.width && to.height == from.height && to.lumaStride == from.lumaStride &&
      to.chromaStride == from.chromaStride)
    return true;
  QelH264PictureDestruct(&layer->interLayerCopy);
  if (QelH264PictureConstruct(&layer->interLayerCopy, from.width, from.height, 0, layer->allocator) == nullptr)
    return false;
  if (to.lumaStride == from.lumaStride && to.chromaStride == from.chromaStride) return true;
  QelH264PictureDestruct(&layer->interLayerCopy);
  return false;
}

// Before its own loop filter, the picture is filtered when an intra
// picture above a predicted one takes it in multiple loops and its intra
// prediction was not constrained: the layer above then copies filtered
// samples.
bool H264DecBaseFilteredFirst(const QelH264DecLayer* layer, const QelH264SliceContext* context, bool singleLoop) {
  const QelH264DecLayer* below = layer->baseLayer;
  return !singleLoop && below->pps != nullptr && below->pps->constrained_intra_pred_flag == 0 &&
         QelH264DecSliceIsIntra(context->header) && !QelH264DecSliceIsIntra(below->pictureHeader);
}

}  // namespace

QelBool QelH264DecKeepInterLayerCopy(QelH264DecLayer* layer) {
  const QelH264DecLayer* above = layer->upper;
  if (layer->interLayerCopyTaken || above == nullptr || above->spatialRatio == 0 || layer->picture == nullptr)
    return true;
  if (!H264DecBaseCopyBuffer(layer)) return false;
  QelH264DecCopySamples(&layer->picture->planes, &layer->interLayerCopy.planes);
  layer->interLayerCopyTaken = true;
  layer->interLayerDeblocked = false;
  return true;
}

QelH264CodecResult QelH264PrepareBaseLayer(QelH264DecLayer* layer, const QelH264SliceContext* context,
                                           bool singleLoop) {
  QelH264DecLayer* below = layer->baseLayer;
  // A quality layer refining the picture in place takes it unfiltered.
  if (layer->pictureInPlace) return 0;
  if (layer->spatialRatio != 0 && !QelH264DecKeepInterLayerCopy(below)) {
    QEL_H264_DEC_LOG("%s: inter-layer picture", QelH264CodecResultToString(kH264DecBaseMemory));
    return kH264DecBaseMemory;
  }
  if (H264DecBaseFilteredFirst(layer, context, singleLoop)) QelH264DecFinishDeferred(below);
  if (layer->spatialRatio == 0 || below->interLayerDeblocked) return 0;
  // The layer above's settings filter the intra macroblocks of the copy,
  // with the strengths of the layer below's own size relation.
  QelVideoCodecPicture* copy = &below->interLayerCopy.planes;
  QelH264DeblockSliceIntra(copy, below->mbs, below->availability, below->widthMbs, 0, below->mbCount - 1,
                           below->spatialRatio == 0, layer->disable_inter_layer_deblocking_filter_idc,
                           2 * layer->inter_layer_slice_alpha_c0_offset_div2,
                           2 * layer->inter_layer_slice_beta_offset_div2);
  QelVideoCodecPicturePad(copy);
  below->interLayerDeblocked = true;
  return 0;
}

const QelH264Picture* QelH264DecInterLayerSource(const QelH264DecLayer* layer) {
  return layer->interLayerCopyTaken ? &layer->interLayerCopy : layer->picture;
}

void QelH264DecForgetInterLayerCopy(QelH264DecLayer* layer) {
  layer->interLayerCopyTaken = layer->interLayerDeblocked = false;
}

void QelH264DecReleaseInterLayerCopy(QelH264DecLayer* layer) {
  QelH264PictureDestruct(&layer->interLayerCopy);
  QelH264DecForgetInterLayerCopy(layer);
}

void QelH264DecCopySamples(const QelVideoCodecPicture* from, QelVideoCodecPicture* to) {
  for (QelUint r = 0; r < from->height; ++r)
    std::memcpy(to->y + r * to->lumaStride, from->y + r * from->lumaStride, from->width);
  for (QelUint r = 0; r < from->height / 2; ++r) {
    std::memcpy(to->u + r * to->chromaStride, from->u + r * from->chromaStride, from->width / 2);
    std::memcpy(to->v + r * to->chromaStride, from->v + r * from->chromaStride, from->width / 2);
  }
}

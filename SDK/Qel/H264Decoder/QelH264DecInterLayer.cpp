#include "H264Decoder/QelH264DecInterLayer.h"

#include "H264Common/QelH264InterLayerIntra.h"
#include "H264Common/QelH264InterLayerMotion.h"
#include "H264Common/QelH264InterLayerResidual.h"
#include "H264Decoder/QelH264DecBaseLayer.h"
#include "H264Decoder/QelH264DecLog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr QelH264CodecResult kH264DecIlMissingBase = 20;

// Column and row of macroblock mbIndex inside the window.
void H264DecIlWindowPosition(const QelH264DecLayer* layer, QelUint mbIndex, QelInt* x, QelInt* y) {
  *x = static_cast<QelInt>(mbIndex % layer->widthMbs) - layer->resample.offsetX;
  *y = static_cast<QelInt>(mbIndex / layer->widthMbs) - layer->resample.offsetY;
}

}  // namespace

QelH264CodecResult QelH264DecPrepareInterLayer(QelH264DecLayer* layer, const QelH264SliceContext* context) {
  const QelH264DecLayer* base = layer->baseLayer;
  if (!base->hasFrame || base->picture == nullptr || base->mbs == nullptr) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecIlMissingBase));
    return kH264DecIlMissingBase;
  }
  // Levels are refined between layers of the same size only.
  const bool levels = layer->tcoeff_level_prediction_flag != 0 && layer->spatialRatio == 0;
  const QelH264SliceHeader& h = context->header;
  // The offsets count pairs of luma samples: eight make a macroblock.
  const QelH264InterLayerWindow window{h.scaled_ref_layer_left_offset >> 3, h.scaled_ref_layer_top_offset >> 3,
                                       h.scaled_ref_layer_right_offset >> 3, h.scaled_ref_layer_bottom_offset >> 3};
  QelH264IntraResampleParams& params = layer->resample;
  std::memset(&params, 0, sizeof(params));
  params.offsetX = window.left;
  params.offsetY = window.top;
  params.phaseX = static_cast<QelInt>(layer->sps->chroma_phase_x_plus1_flag) - 1;
  params.phaseY = static_cast<QelInt>(layer->sps->chroma_phase_y_plus1) - 1;
  params.refPhaseX = static_cast<QelInt>(h.ref_layer_chroma_phase_x_plus1_flag) - 1;
  params.refPhaseY = static_cast<QelInt>(h.ref_layer_chroma_phase_y_plus1) - 1;
  QelH264SetUpIntraResampleParams(&params, layer->spatialRatio);
  layer->windowRight = window.right;
  layer->windowBottom = window.bottom;
  std::memset(layer->residualPredicted, 0, layer->mbCount);
  return QelInterLayerMbInfoFromBl_(h.slice_type == 12, &window, layer->spatialRatio, levels, layer->interLayerMbs,
                                    base->mbs, layer->widthMbs, layer->heightMbs, base->widthMbs, base->heightMbs, 0,
                                    static_cast<QelInt>(layer->mbCount), true);
}

QelBool QelH264DecTakeBaseMode(QelH264Macroblock* mb, const QelH264Macroblock* preset) {
  // An intra kind taken over with its modes (level prediction) decodes as
  // that kind; an I_PCM one has no levels to refine.
  const bool inherited = preset->type >= QEL_H264MB_FromBase && preset->type < QEL_H264MB_IntraBase;
  if (inherited && (preset->type & 3) == QEL_H264MB_IPcm) return false;
  if (!inherited && preset->type != QEL_H264MB_IntraBase && preset->type != QEL_H264MB_InterPFromBase) return false;
  mb->type = preset->type;
  if (inherited) std::memcpy(mb->intraPredModes, preset->intraPredModes, sizeof mb->intraPredModes);
  mb->partitionMode = preset->partitionMode;
  std::memcpy(mb->subPartitionModes, preset->subPartitionModes, sizeof mb->subPartitionModes);
  std::memcpy(mb->refIdx, preset->refIdx, sizeof mb->refIdx);
  std::memcpy(mb->mv, preset->mv, sizeof mb->mv);
  std::memset(mb->mvd, 0, sizeof mb->mvd);
  std::memset(mb->motionPred, 1, sizeof mb->motionPred);
  mb->intraChromaMode = inherited ? preset->intraChromaMode : QelUint8{0};
  mb->baseMode = 1;
  return true;
}

const QelH264Macroblock* QelH264DecBaseMb(const QelH264DecLayer* layer, QelUint mbIndex) {
  const QelH264DecLayer* base = layer->baseLayer;
  QelInt x = 0, y = 0;
  H264DecIlWindowPosition(layer, mbIndex, &x, &y);
  if (layer->spatialRatio != 0) {
    x = x < 0 ? -1 : x / 2;
    y = y < 0 ? -1 : y / 2;
  }
  x = std::clamp(x, 0, static_cast<QelInt>(base->widthMbs) - 1);
  y = std::clamp(y, 0, static_cast<QelInt>(base->heightMbs) - 1);
  return &base->mbs[static_cast<QelUint>(y) * base->widthMbs + static_cast<QelUint>(x)];
}

QelBool QelH264DecPredictIntraBase(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex) {
  const QelH264DecLayer* base = layer->baseLayer;
  QelVideoCodecPicture* pic = &layer->picture->planes;
  const QelH264Macroblock* mb = &layer->mbs[mbIndex];
  QelUint8 *y = pic->y + mb->lumaOffset, *u = pic->u + mb->chromaOffset, *v = pic->v + mb->chromaOffset;
  QelInt x = 0, row = 0;
  H264DecIlWindowPosition(layer, mbIndex, &x, &row);
  if (layer->spatialRatio == 0) {
    if (x < 0 || row < 0 || x >= base->widthMbs || row >= base->heightMbs) return false;
    const QelH264Macroblock* baseMb = QelH264DecBaseMb(layer, mbIndex);
    // A quality layer refining the picture in place already holds it.
    if (base->picture == layer->picture && baseMb->lumaOffset == mb->lumaOffset) return true;
    QelInterLayerIntraCopy1To1_(base->picture, baseMb, y, u, v, pic->lumaStride, pic->chromaStride);
    return true;
  }
  if (x < 0 || row < 0) return false;
  return QelInterLayerIntraUpsample1To2_(
      &layer->resample, QelH264DecInterLayerSource(base), base->mbs, base->widthMbs, base->heightMbs, x, row, context,
      layer->constrained_intra_resampling_flag != 0, y, u, v, pic->lumaStride, pic->chromaStride);
}

void QelH264DecPredictResidual(const QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex) {
  const QelH264DecLayer* base = layer->baseLayer;
  // The layer below keeps its whole residual as samples (its own and what
  // it predicted in turn), so nothing is rebuilt from coefficients.
  QelH264ResidualChainRecord record{};
  record.residualPlanes = base->residual;
  record.mbs = base->mbs;
  record.widthMbs = static_cast<QelInt>(base->widthMbs);
  record.heightMbs = static_cast<QelInt>(base->heightMbs);
  record.rebuilt = true;
  record.params = layer->resample;
  record.ratioKind = layer->spatialRatio;
  context->mbColumn = mbIndex % layer->widthMbs;
  context->mbRow = mbIndex / layer->widthMbs;
  QelInterLayerResidualPredict_(&record, context, false, false, layer->spatialRatio);
}

void QelH264DecStoreResidual(QelH264DecLayer* layer, const QelH264Macroblock* mb, const QelInt16* luma,
                             const QelInt16 (*chroma)[64]) {
  const QelH264LayerPlanes& r = layer->residual;
  for (QelInt row = 0; row < 16; ++row) {
    QelInt16* dst = r.luma + mb->lumaOffset + row * r.lumaStride;
    if (luma != nullptr)
      std::memcpy(dst, luma + 16 * row, 16 * sizeof(QelInt16));
    else
      std::memset(dst, 0, 16 * sizeof(QelInt16));
  }
  QelInt16* planes[2] = {r.cb, r.cr};
  for (QelUint plane = 0; plane < 2; ++plane)
    for (QelInt row = 0; row < 8; ++row) {
      QelInt16* dst = planes[plane] + mb->chromaOffset + row * r.chromaStride;
      if (chroma != nullptr)
        std::memcpy(dst, chroma[plane] + 8 * row, 8 * sizeof(QelInt16));
      else
        std::memset(dst, 0, 8 * sizeof(QelInt16));
    }
}

void QelH264DecPadResidualChroma(QelH264DecLayer* layer) {
  const QelH264LayerPlanes& r = layer->residual;
  const QelInt w = 8 * layer->widthMbs, h = 8 * layer->heightMbs, s = r.chromaStride;
  for (QelInt16* plane : {r.cb, r.cr}) {
    for (QelInt y = 0; y < h; ++y) {
      plane[y * s - 1] = plane[y * s];
      plane[y * s + w] = plane[y * s + w - 1];
    }
    std::memcpy(plane - s - 1, plane - 1, (w + 2) * sizeof(QelInt16));
    std::memcpy(plane + h * s - 1, plane + (h - 1) * s - 1, (w + 2) * sizeof(QelInt16));
  }
}

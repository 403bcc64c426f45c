#include "H264Decoder/QelH264DecSliceHeader.h"

#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecSyntax.h"

#include <cstring>

namespace {

constexpr QelH264CodecResult kH264DecShInvalidValue = 27;
constexpr QelH264CodecResult kH264DecShSpsChanged = 18;
constexpr QelH264CodecResult kH264DecShUnsupportedSliceType = 25;
constexpr QelH264CodecResult kH264DecShInvalidQp = 37;
constexpr QelH264CodecResult kH264DecShPrefixExtension = 52;

bool H264DecShListModification(QelH264BitReader* reader, QelH264RefListModification* mod) {
  mod->modificationFlag[0] = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (mod->modificationFlag[0] == 0) return true;
  for (QelUint i = 0; i <= QEL_H264_MAX_COMMANDS; ++i) {
    QelUint idc = 0;
    QelH264BitReaderReadUe32(reader, &idc);
    if (idc > 3 || (i == QEL_H264_MAX_COMMANDS && idc != 3) || QelH264BitReaderIsPastEnd(reader)) return false;
    mod->modificationIdc[0][i] = static_cast<QelUint8>(idc);
    if (idc == 3) return true;
    QelUint value = 0;
    QelH264BitReaderReadUe32(reader, &value);
    if (idc == 2) {
      if (value > 255) return false;
      mod->longTermPicNum[0][i] = static_cast<QelUint8>(value);
    } else {
      if (value > 0xFFFF) return false;
      mod->absDiffPicNumMinus1[0][i] = static_cast<QelUint16>(value);
    }
  }
  return false;
}

bool H264DecShMarking(QelH264BitReader* reader, bool idr, QelH264RefPicMarking* m) {
  if (idr) {
    m->noOutputOfPriorPics = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    m->longTermReference = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    return true;
  }
  m->adaptiveMarking = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (m->adaptiveMarking == 0) return true;
  for (QelUint i = 0; i <= QEL_H264_MAX_COMMANDS; ++i) {
    QelUint op = 0;
    QelH264BitReaderReadUe32(reader, &op);
    if (op > 6 || (i == QEL_H264_MAX_COMMANDS && op != 0) || QelH264BitReaderIsPastEnd(reader)) return false;
    m->ops[i] = static_cast<QelUint8>(op);
    if (op == 0) return true;
    QelUint value = 0;
    if (op == 1 || op == 3) {
      QelH264BitReaderReadUe32(reader, &value);
      if (value > 0xFFFF) return false;
      m->differenceOfPicNumsMinus1[i] = static_cast<QelUint16>(value);
    }
    if (op == 2) {
      QelH264BitReaderReadUe32(reader, &value);
      m->longTermPicNum[i] = static_cast<QelUint8>(value);
    }
    if (op == 3 || op == 6) {
      QelH264BitReaderReadUe32(reader, &value);
      m->longTermFrameIdx[i] = static_cast<QelUint8>(value);
    }
    if (op == 4) {
      QelH264BitReaderReadUe32(reader, &value);
      m->maxLongTermFrameIdxPlus1[i] = static_cast<QelUint8>(value);
    }
  }
  return false;
}

bool H264DecShWeights(QelH264BitReader* reader, QelUint count, QelH264WeightTable* table) {
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 7) return false;
  table->lumaLog2WeightDenom = static_cast<QelUint16>(v);
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 7) return false;
  table->chromaLog2WeightDenom = static_cast<QelUint16>(v);
  for (QelUint i = 0; i < count && i < QEL_H264_MAX_WEIGHT_REFS; ++i) {
    QelH264WeightTableEntry& e = table->entries[i];
    e.lumaWeight = static_cast<QelInt16>(1 << table->lumaLog2WeightDenom);
    e.lumaOffset = 0;
    if (QelH264BitReaderReadBit(reader) != 0) {
      QelH264BitReaderReadSe16(reader, &e.lumaWeight);
      QelH264BitReaderReadSe16(reader, &e.lumaOffset);
    }
    e.cbWeight = e.crWeight = static_cast<QelInt16>(1 << table->chromaLog2WeightDenom);
    e.cbOffset = e.crOffset = 0;
    if (QelH264BitReaderReadBit(reader) != 0) {
      QelH264BitReaderReadSe16(reader, &e.cbWeight);
      QelH264BitReaderReadSe16(reader, &e.cbOffset);
      QelH264BitReaderReadSe16(reader, &e.crWeight);
      QelH264BitReaderReadSe16(reader, &e.crOffset);
    }
  }
  return true;
}

// dec_ref_base_pic_marking(): operations 1 and 2 only, ended by 0.
bool H264DecShBaseMarking(QelH264BitReader* reader, QelH264RefPicMarking* m) {
  m->adaptiveBaseMarking = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (m->adaptiveBaseMarking == 0) return true;
  for (QelUint i = 0; i <= QEL_H264_MAX_COMMANDS; ++i) {
    QelUint op = 0;
    QelH264BitReaderReadUe32(reader, &op);
    if (op > 2 || (i == QEL_H264_MAX_COMMANDS && op != 0) || QelH264BitReaderIsPastEnd(reader)) return false;
    m->baseOps[i] = static_cast<QelUint8>(op);
    if (op == 0) return true;
    QelUint value = 0;
    QelH264BitReaderReadUe32(reader, &value);
    if (op == 1)
      m->baseDifferenceOfPicNumsMinus1[i] = static_cast<QelUint16>(value);
    else
      m->baseLongTermPicNum[i] = static_cast<QelUint8>(value);
  }
  return false;
}

}  // namespace

QelH264CodecResult QelGetPrefixNalUnitRbsp(QelH264BitReader* reader, QelH264DecLayer* layer) {
  layer->store_ref_base_pic_flag = 0;
  std::memset(&layer->baseMarking, 0, sizeof(layer->baseMarking));
  if (layer->nal.nal_ref_idc != 0) {
    layer->store_ref_base_pic_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if ((layer->nal.use_ref_base_pic_flag != 0 || layer->store_ref_base_pic_flag != 0) && layer->nal.idr_flag == 0 &&
        !H264DecShBaseMarking(reader, &layer->baseMarking))
      return QEL_H264_RESULT_InvalidBitstream;
    if (QelH264BitReaderReadBit(reader) != 0) {
      QEL_H264_DEC_LOG("Decoding of prefix_nal_unit_additional_extension_flag is not supported");
      return kH264DecShPrefixExtension;
    }
  }
  // The payload of a non-reference picture's prefix may be empty: nothing
  // there, not even trailing bits.
  if (layer->nal.nal_ref_idc == 0 && reader->bytePosition >= reader->size) return 0;
  QelH264BitReaderReadTrailingBits(reader);
  return QelH264BitReaderIsPastEnd(reader) ? QelH264CodecResult{QEL_H264_RESULT_InvalidBitstream} : 0u;
}

namespace {

constexpr QelH264CodecResult kH264DecShUnsupportedEnhancementLevel = 30;
constexpr QelH264CodecResult kH264DecShUnalignedRefLayerOffset = 34;

// The slice type, reduced and (SVC) moved to the EP/EI range; P or I only.
bool H264DecShSliceType(QelH264BitReader* reader, bool svc, QelH264SliceHeader* h) {
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  const QelUint reduced = v >= 5 ? v - 5 : v;
  const QelUint stored = svc ? reduced + 10 : reduced;
  if (reduced != 0 && reduced != 2) {
    QEL_H264_DEC_LOG("%s: %u", QelH264CodecResultToString(kH264DecShUnsupportedSliceType), stored);
    return false;
  }
  h->slice_type = static_cast<QelUint8>(stored);
  return true;
}

void H264DecShPictureOrderCount(QelH264BitReader* reader, const QelH264Sps* sps, const QelH264Pps* pps,
                                QelH264DecLayer* layer) {
  layer->pic_order_cnt_lsb = 0;
  layer->delta_pic_order_cnt_bottom = layer->delta_pic_order_cnt[0] = layer->delta_pic_order_cnt[1] = 0;
  if (sps->pic_order_cnt_type == 0) {
    layer->pic_order_cnt_lsb =
        static_cast<QelUint16>(QelH264BitReaderReadBits(reader, sps->log2_max_pic_order_cnt_lsb_minus4 + 4u));
    if (pps->bottom_field_pic_order_in_frame_present_flag != 0)
      QelH264BitReaderReadSe32(reader, &layer->delta_pic_order_cnt_bottom);
  } else if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
    QelH264BitReaderReadSe32(reader, &layer->delta_pic_order_cnt[0]);
    if (pps->bottom_field_pic_order_in_frame_present_flag != 0)
      QelH264BitReaderReadSe32(reader, &layer->delta_pic_order_cnt[1]);
  }
}

// num_ref_idx override and list modification of a P slice.
QelH264CodecResult H264DecShReferences(QelH264BitReader* reader, const QelH264Pps* pps, QelH264SliceHeader* h) {
  QelH264RefListModification* mod = &h->listModification;
  h->num_ref_idx_active_override_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  mod->numRefIdxActiveMinus1[0] = pps->num_ref_idx_l0_default_active_minus1;
  if (h->num_ref_idx_active_override_flag != 0) {
    QelUint v = 0;
    QelH264BitReaderReadUe32(reader, &v);
    // At most 16 references are active (and weighted).
    if (v > 15) {
      QEL_H264_DEC_LOG("Invalid num_ref_idx_l0_active_minus1 %u", v);
      return kH264DecShInvalidValue;
    }
    mod->numRefIdxActiveMinus1[0] = static_cast<QelUint8>(v);
  }
  return H264DecShListModification(reader, mod) ? 0u : kH264DecShInvalidValue;
}

// slice_qp_delta and the deblocking control that close every header; a
// slice in scalable extension may also ask for the second pass over slice
// boundaries and the luma-only variants (up to idc 6).
QelH264CodecResult H264DecShQpAndDeblocking(QelH264BitReader* reader, const QelH264Pps* pps,
                                            QelH264SliceContext* context, QelUint maxIdc) {
  QelH264SliceHeader* h = &context->header;
  QelH264BitReaderReadSe8(reader, &h->slice_qp_delta);
  const QelUint8 qp = static_cast<QelUint8>(26 + pps->pic_init_qp_minus26 + h->slice_qp_delta);
  if (qp >= 52) {
    QEL_H264_DEC_LOG("Invalid slice_qp_delta (%d) resulting in invalid QP value of %u", h->slice_qp_delta, qp);
    return kH264DecShInvalidQp;
  }
  context->sliceQp = qp;
  if (pps->deblocking_filter_control_present_flag != 0) {
    QelUint v = 0;
    QelH264BitReaderReadUe32(reader, &v);
    if (v > maxIdc) return kH264DecShInvalidValue;
    h->disable_deblocking_filter_idc = static_cast<QelUint8>(v);
    if (v != 1) {
      QelH264BitReaderReadSe8(reader, &h->slice_alpha_c0_offset_div2);
      QelH264BitReaderReadSe8(reader, &h->slice_beta_offset_div2);
      if (h->slice_alpha_c0_offset_div2 < -6 || h->slice_alpha_c0_offset_div2 > 6 || h->slice_beta_offset_div2 < -6 ||
          h->slice_beta_offset_div2 > 6)
        return kH264DecShInvalidValue;
    }
  }
  return 0;
}

// The layer's current SPS and PPS become the slice's: 18 when the SPS (or
// the geometry the layer was built for) changes.
QelH264CodecResult H264DecShActivate(QelH264DecLayer* layer, QelH264Sps* sps, const QelH264Pps* pps) {
  QelH264CodecResult result = 0;
  if (layer->sps != sps || layer->allocMaxNumRefFrames != sps->max_num_ref_frames ||
      layer->allocLog2MaxFrameNumMinus4 != sps->log2_max_frame_num_minus4 ||
      layer->widthMbs != sps->pic_width_in_mbs_minus1 + 1u ||
      layer->heightMbs != sps->pic_height_in_map_units_minus1 + 1u) {
    layer->sps = sps;
    result = kH264DecShSpsChanged;
  }
  layer->pps = pps;
  return result;
}

// The PPS named by the slice and its SPS from list; null for a slot never
// filled (a zero SPS, level 0: nothing can be decoded with it).
QelH264Sps* H264DecShParameterSets(QelH264BitReader* reader, QelH264Sps* spsList, QelH264Pps* ppsList,
                                   const QelH264Pps** pps) {
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v >= QEL_H264_DEC_PPS_SLOTS) return nullptr;
  *pps = &ppsList[v];
  QelH264Sps* sps = &spsList[(*pps)->seq_parameter_set_id];
  return sps->level_idc == 0 && sps->profile_idc == 0 ? nullptr : sps;
}

QelH264CodecResult H264DecShFirstMb(QelH264BitReader* reader, const QelH264DecLayer* layer,
                                    QelH264SliceContext* context) {
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 0xFFFF) return kH264DecShInvalidValue;
  context->header.first_mb_in_slice = static_cast<QelUint16>(v);
  context->mbsToEnd = static_cast<QelInt>(layer->mbCount) - static_cast<QelInt>(v);
  return 0;
}

QelH264CodecResult H264DecShFinish(const QelH264BitReader* reader, QelUint start, QelUint* bits,
                                   QelH264CodecResult result) {
  *bits = reader->bitPosition - start;
  if (reader->bytePosition >= reader->size || QelH264BitReaderIsPastEnd(reader)) {
    QEL_H264_DEC_LOG("Invalid bitstream: no more bits to read after the slice header");
    return QEL_H264_RESULT_InvalidBitstream;
  }
  return result;
}

// The reference layer of a spatial enhancement (quality_id 0): its id,
// inter-layer deblocking, and the scaled window, which must start on a
// macroblock of the enhancement layer.
QelH264CodecResult H264DecShReferenceLayer(QelH264BitReader* reader, const QelH264Sps* sps, QelH264DecLayer* layer,
                                           QelH264SliceHeader* h) {
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  // Only a lower layer can be predicted from: anything else would make the
  // layers reference each other.
  if (v >= layer->DQId) return kH264DecShInvalidValue;
  layer->ref_layer_dq_id = static_cast<QelUint8>(v);
  if (sps->inter_layer_deblocking_filter_control_present_flag != 0) {
    QelH264BitReaderReadUe32(reader, &v);
    if (v > 6) return kH264DecShInvalidValue;
    layer->disable_inter_layer_deblocking_filter_idc = static_cast<QelUint8>(v);
    if (v != 1) {
      QelH264BitReaderReadSe8(reader, &layer->inter_layer_slice_alpha_c0_offset_div2);
      QelH264BitReaderReadSe8(reader, &layer->inter_layer_slice_beta_offset_div2);
      if (layer->inter_layer_slice_alpha_c0_offset_div2 < -6 || layer->inter_layer_slice_alpha_c0_offset_div2 > 6 ||
          layer->inter_layer_slice_beta_offset_div2 < -6 || layer->inter_layer_slice_beta_offset_div2 > 6)
        return kH264DecShInvalidValue;
    }
  }
  layer->constrained_intra_resampling_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  h->ref_layer_chroma_phase_x_plus1_flag = sps->seq_ref_layer_chroma_phase_x_plus1_flag;
  h->ref_layer_chroma_phase_y_plus1 = sps->seq_ref_layer_chroma_phase_y_plus1;
  h->scaled_ref_layer_left_offset = sps->seq_scaled_ref_layer_left_offset;
  h->scaled_ref_layer_top_offset = sps->seq_scaled_ref_layer_top_offset;
  h->scaled_ref_layer_right_offset = sps->seq_scaled_ref_layer_right_offset;
  h->scaled_ref_layer_bottom_offset = sps->seq_scaled_ref_layer_bottom_offset;
  if (sps->extended_spatial_scalability_idc == 2) {
    h->ref_layer_chroma_phase_x_plus1_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    h->ref_layer_chroma_phase_y_plus1 = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 2));
    QelH264BitReaderReadSe16(reader, &h->scaled_ref_layer_left_offset);
    QelH264BitReaderReadSe16(reader, &h->scaled_ref_layer_top_offset);
    QelH264BitReaderReadSe16(reader, &h->scaled_ref_layer_right_offset);
    QelH264BitReaderReadSe16(reader, &h->scaled_ref_layer_bottom_offset);
  }
  if (h->scaled_ref_layer_left_offset % 8 != 0 || h->scaled_ref_layer_top_offset % 8 != 0) {
    QEL_H264_DEC_LOG("Unsupported scaled ref layer offset: left (%u), top (%u)",
                     static_cast<QelUint>(h->scaled_ref_layer_left_offset),
                     static_cast<QelUint>(h->scaled_ref_layer_top_offset));
    return kH264DecShUnalignedRefLayerOffset;
  }
  return 0;
}

// Which predictions from the reference layer the slice uses by default or
// signals per macroblock; a skipped slice signals none, only its length
// (false when that does not fit 16 bits).
bool H264DecShPredictionFlags(QelH264BitReader* reader, QelH264SliceHeader* h) {
  h->slice_skip_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (h->slice_skip_flag != 0) {
    QelUint v = 0;
    QelH264BitReaderReadUe32(reader, &v);
    h->num_mbs_in_slice_minus1 = static_cast<QelUint16>(v);
    return v <= 0xFFFF;
  }
  h->adaptive_base_mode_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (h->adaptive_base_mode_flag == 0)
    h->default_base_mode_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (h->default_base_mode_flag == 0) {
    h->adaptive_motion_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (h->adaptive_motion_prediction_flag == 0)
      h->default_motion_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  }
  h->adaptive_residual_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (h->adaptive_residual_prediction_flag == 0)
    h->default_residual_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  return true;
}

// Weights, marking and base marking of an SVC slice with quality_id 0.
QelH264CodecResult H264DecShSvcPictureSyntax(QelH264BitReader* reader, const QelH264Sps* sps, const QelH264Pps* pps,
                                             QelH264DecLayer* layer, QelH264SliceHeader* h) {
  const bool predicted = h->slice_type == 10;
  if (predicted) {
    const QelH264CodecResult r = H264DecShReferences(reader, pps, h);
    if (r != 0) return r;
  }
  if (predicted && pps->weighted_pred_flag != 0) {
    if (layer->nal.no_inter_layer_pred_flag == 0)
      h->base_pred_weight_table_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (h->base_pred_weight_table_flag != 0) {
      // The weights are the reference layer's: there must be one.
      if (layer->baseLayer == nullptr) return kH264DecShInvalidValue;
      layer->weights = layer->baseLayer->weights;
    } else if (!H264DecShWeights(reader, h->listModification.numRefIdxActiveMinus1[0] + 1u, &layer->weights)) {
      return kH264DecShInvalidValue;
    }
  }
  if (layer->nal.nal_ref_idc == 0) return 0;
  if (!H264DecShMarking(reader, layer->nal.idr_flag != 0, &h->marking)) return kH264DecShInvalidValue;
  if (sps->slice_header_restriction_flag != 0) return 0;
  layer->store_ref_base_pic_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if ((layer->nal.use_ref_base_pic_flag != 0 || layer->store_ref_base_pic_flag != 0) && layer->nal.idr_flag == 0 &&
      !H264DecShBaseMarking(reader, &layer->baseMarking))
    return kH264DecShInvalidValue;
  return 0;
}

QelH264CodecResult H264DecShInterLayer(QelH264BitReader* reader, const QelH264Sps* sps, QelH264DecLayer* layer,
                                       QelH264SliceHeader* h) {
  layer->DQId = static_cast<QelUint8>(layer->nal.dependency_id * 16 + layer->nal.quality_id);
  layer->tcoeff_level_prediction_flag = sps->seq_tcoeff_level_prediction_flag;
  if (layer->nal.no_inter_layer_pred_flag == 0) {
    if (layer->nal.quality_id == 0) {
      const QelH264CodecResult r = H264DecShReferenceLayer(reader, sps, layer, h);
      if (r != 0) return r;
    } else {
      h->ref_layer_chroma_phase_x_plus1_flag = sps->chroma_phase_x_plus1_flag;
      h->ref_layer_chroma_phase_y_plus1 = sps->chroma_phase_y_plus1;
      layer->ref_layer_dq_id = static_cast<QelUint8>(layer->DQId - 1);
    }
    if (!H264DecShPredictionFlags(reader, h)) return kH264DecShInvalidValue;
    if (sps->adaptive_tcoeff_level_prediction_flag != 0)
      layer->tcoeff_level_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  }
  if (sps->slice_header_restriction_flag == 0 && h->slice_skip_flag == 0) {
    h->scan_idx_start = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 4));
    h->scan_idx_end = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 4));
  }
  return 0;
}

// The steps every slice header opens with: first_mb_in_slice, the slice
// type and the parameter sets named.
QelH264CodecResult H264DecShOpen(QelH264BitReader* reader, bool svc, QelH264Sps* spsList, QelH264Pps* ppsList,
                                 QelH264DecLayer* layer, QelH264SliceContext* context, QelH264Sps** sps,
                                 const QelH264Pps** pps) {
  const QelH264CodecResult r = H264DecShFirstMb(reader, layer, context);
  if (r != 0) return r;
  if (!H264DecShSliceType(reader, svc, &context->header)) return kH264DecShUnsupportedSliceType;
  *sps = H264DecShParameterSets(reader, spsList, ppsList, pps);
  return *sps == nullptr ? kH264DecShInvalidValue : 0u;
}

// frame_num, idr_pic_id, the picture order count fields and
// redundant_pic_cnt; the scan range and skip flag take their defaults.
void H264DecShPictureFields(QelH264BitReader* reader, const QelH264Sps* sps, const QelH264Pps* pps, bool idr,
                            QelH264DecLayer* layer, QelH264SliceHeader* h) {
  h->frame_num = static_cast<QelUint16>(QelH264BitReaderReadBits(reader, sps->log2_max_frame_num_minus4 + 4u));
  QelUint v = 0;
  if (idr) {
    QelH264BitReaderReadUe32(reader, &v);
    layer->idr_pic_id = static_cast<QelUint16>(v);
  }
  H264DecShPictureOrderCount(reader, sps, pps, layer);
  if (pps->redundant_pic_cnt_present_flag != 0) QelH264BitReaderReadUe32(reader, &v);
  h->scan_idx_start = 0;
  h->scan_idx_end = 15;
  h->slice_skip_flag = 0;
}

bool H264DecShCabacInit(QelH264BitReader* reader, const QelH264Pps* pps, bool predicted, QelH264SliceHeader* h) {
  if (pps->entropy_coding_mode_flag == 0 || !predicted) return true;
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 2) return false;
  h->cabac_init_idc = static_cast<QelUint8>(v);
  return true;
}

}  // namespace

QelH264CodecResult QelGetSliceHeaderAvc(QelH264Sps* spsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                        QelH264SliceContext* context, QelH264BitReader* reader, QelUint* bits) {
  const QelUint start = reader->bitPosition;
  QelH264SliceHeader* h = &context->header;
  QelH264Sps* sps = nullptr;
  const QelH264Pps* pps = nullptr;
  QelH264CodecResult r = H264DecShOpen(reader, false, spsList, ppsList, layer, context, &sps, &pps);
  if (r != 0) return r;
  if (sps->profile_idc != 66 || sps->level_idc > 51)
    QEL_H264_DEC_LOG("Not fully supported profile_idc (%u) or level_idc (%u) for the BL, decoding might have problems",
                     sps->profile_idc, sps->level_idc);
  const QelH264CodecResult result = H264DecShActivate(layer, sps, pps);
  const bool idr = layer->nal.nal_unit_type == 5 || layer->nal.idr_flag != 0;
  H264DecShPictureFields(reader, sps, pps, idr, layer, h);
  const bool predicted = h->slice_type == 0;
  if (predicted) {
    r = H264DecShReferences(reader, pps, h);
    if (r != 0) return r;
    if (pps->weighted_pred_flag != 0 &&
        !H264DecShWeights(reader, h->listModification.numRefIdxActiveMinus1[0] + 1u, &layer->weights))
      return kH264DecShInvalidValue;
  }
  if (layer->nal.nal_ref_idc != 0 && !H264DecShMarking(reader, idr, &h->marking)) return kH264DecShInvalidValue;
  if (!H264DecShCabacInit(reader, pps, predicted, h)) return kH264DecShInvalidValue;
  r = H264DecShQpAndDeblocking(reader, pps, context, 2);
  if (r != 0) return r;
  return H264DecShFinish(reader, start, bits, result);
}

QelH264CodecResult QelGetSliceHeaderSvc(QelH264Sps* subsetSpsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                        QelH264SliceContext* context, QelH264BitReader* reader, QelUint* bits) {
  const QelUint start = reader->bitPosition;
  QelH264SliceHeader* h = &context->header;
  QelH264Sps* sps = nullptr;
  const QelH264Pps* pps = nullptr;
  QelH264CodecResult r = H264DecShOpen(reader, true, subsetSpsList, ppsList, layer, context, &sps, &pps);
  if (r != 0) return r;
  if (sps->level_idc > 51) {
    QEL_H264_DEC_LOG("Unsupported profile_idc (%u) or level_idc (%u) for the EL, decoding might have problems",
                     sps->profile_idc, sps->level_idc);
    return kH264DecShUnsupportedEnhancementLevel;
  }
  const QelH264CodecResult result = H264DecShActivate(layer, sps, pps);
  H264DecShPictureFields(reader, sps, pps, layer->nal.idr_flag != 0, layer, h);
  h->default_base_mode_flag = 0;
  h->adaptive_motion_prediction_flag = 1;
  h->default_motion_prediction_flag = 0;
  h->default_residual_prediction_flag = 0;
  h->base_pred_weight_table_flag = 0;
  layer->store_ref_base_pic_flag = 0;
  if (layer->nal.quality_id == 0) {
    r = H264DecShSvcPictureSyntax(reader, sps, pps, layer, h);
    if (r != 0) return r;
  }
  if (!H264DecShCabacInit(reader, pps, h->slice_type == 10, h)) return kH264DecShInvalidValue;
  r = H264DecShQpAndDeblocking(reader, pps, context, 6);
  if (r != 0) return r;
  r = H264DecShInterLayer(reader, sps, layer, h);
  if (r != 0) return r;
  return H264DecShFinish(reader, start, bits, result);
}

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
  QelH264BitReaderReadTrailingBits(reader);
  return QelH264BitReaderIsPastEnd(reader) ? QelH264CodecResult{QEL_H264_RESULT_InvalidBitstream} : 0u;
}

QelH264CodecResult QelGetSliceHeaderAvc(QelH264Sps* spsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                        QelH264SliceContext* context, QelH264BitReader* reader, QelUint* bits) {
  const QelUint start = reader->bitPosition;
  QelH264SliceHeader* h = &context->header;
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 0xFFFF) return kH264DecShInvalidValue;
  h->first_mb_in_slice = static_cast<QelUint16>(v);
  context->mbsToEnd = static_cast<QelInt>(layer->mbCount) - static_cast<QelInt>(v);
  QelH264BitReaderReadUe32(reader, &v);
  const QelUint sliceType = v >= 5 ? v - 5 : v;
  if (sliceType != 0 && sliceType != 2) {
    QEL_H264_DEC_LOG("%s: %u", QelH264CodecResultToString(kH264DecShUnsupportedSliceType), sliceType);
    return kH264DecShUnsupportedSliceType;
  }
  h->slice_type = static_cast<QelUint8>(sliceType);
  QelH264BitReaderReadUe32(reader, &v);
  if (v >= QEL_H264_DEC_PPS_SLOTS) return kH264DecShInvalidValue;
  const QelH264Pps* pps = &ppsList[v];
  QelH264Sps* sps = &spsList[pps->seq_parameter_set_id];
  // A slot never filled has a zero SPS (level 0): nothing can be decoded
  // with it.
  if (sps->level_idc == 0 && sps->profile_idc == 0) return kH264DecShInvalidValue;
  if (sps->profile_idc != 66 || sps->level_idc > 51)
    QEL_H264_DEC_LOG("Not fully supported profile_idc (%u) or level_idc (%u) for the BL, decoding might have problems",
                     sps->profile_idc, sps->level_idc);
  QelH264CodecResult result = 0;
  if (layer->sps != sps || layer->allocMaxNumRefFrames != sps->max_num_ref_frames ||
      layer->allocLog2MaxFrameNumMinus4 != sps->log2_max_frame_num_minus4 ||
      layer->widthMbs != sps->pic_width_in_mbs_minus1 + 1u ||
      layer->heightMbs != sps->pic_height_in_map_units_minus1 + 1u) {
    layer->sps = sps;
    result = kH264DecShSpsChanged;
  }
  layer->pps = pps;
  h->frame_num = static_cast<QelUint16>(QelH264BitReaderReadBits(reader, sps->log2_max_frame_num_minus4 + 4u));
  const bool idr = layer->nal.nal_unit_type == 5 || layer->nal.idr_flag != 0;
  if (idr) {
    QelH264BitReaderReadUe32(reader, &v);
    layer->idr_pic_id = static_cast<QelUint16>(v);
  }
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
  if (pps->redundant_pic_cnt_present_flag != 0) QelH264BitReaderReadUe32(reader, &v);
  h->scan_idx_start = 0;
  h->scan_idx_end = 15;
  h->slice_skip_flag = 0;
  QelH264RefListModification* mod = &h->listModification;
  if (sliceType == 0) {
    h->num_ref_idx_active_override_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    mod->numRefIdxActiveMinus1[0] = pps->num_ref_idx_l0_default_active_minus1;
    if (h->num_ref_idx_active_override_flag != 0) {
      QelH264BitReaderReadUe32(reader, &v);
      // At most 16 references are active (and weighted).
      if (v > 15) {
        QEL_H264_DEC_LOG("Invalid num_ref_idx_l0_active_minus1 %u", v);
        return kH264DecShInvalidValue;
      }
      mod->numRefIdxActiveMinus1[0] = static_cast<QelUint8>(v);
    }
    if (!H264DecShListModification(reader, mod)) return kH264DecShInvalidValue;
    if (pps->weighted_pred_flag != 0 && !H264DecShWeights(reader, mod->numRefIdxActiveMinus1[0] + 1u, &layer->weights))
      return kH264DecShInvalidValue;
  }
  if (layer->nal.nal_ref_idc != 0 && !H264DecShMarking(reader, idr, &h->marking)) return kH264DecShInvalidValue;
  if (pps->entropy_coding_mode_flag != 0 && sliceType != 2) {
    QelH264BitReaderReadUe32(reader, &v);
    if (v > 2) return kH264DecShInvalidValue;
    h->cabac_init_idc = static_cast<QelUint8>(v);
  }
  QelH264BitReaderReadSe8(reader, &h->slice_qp_delta);
  const QelUint8 qp = static_cast<QelUint8>(26 + pps->pic_init_qp_minus26 + h->slice_qp_delta);
  if (qp >= 52) {
    QEL_H264_DEC_LOG("Invalid slice_qp_delta (%d) resulting in invalid QP value of %u", h->slice_qp_delta, qp);
    return kH264DecShInvalidQp;
  }
  context->sliceQp = qp;
  if (pps->deblocking_filter_control_present_flag != 0) {
    QelH264BitReaderReadUe32(reader, &v);
    if (v > 2) return kH264DecShInvalidValue;
    h->disable_deblocking_filter_idc = static_cast<QelUint8>(v);
    if (v != 1) {
      QelH264BitReaderReadSe8(reader, &h->slice_alpha_c0_offset_div2);
      QelH264BitReaderReadSe8(reader, &h->slice_beta_offset_div2);
      if (h->slice_alpha_c0_offset_div2 < -6 || h->slice_alpha_c0_offset_div2 > 6 || h->slice_beta_offset_div2 < -6 ||
          h->slice_beta_offset_div2 > 6)
        return kH264DecShInvalidValue;
    }
  }
  *bits = reader->bitPosition - start;
  if (reader->bytePosition >= reader->size || QelH264BitReaderIsPastEnd(reader)) {
    QEL_H264_DEC_LOG("Invalid bitstream: no more bits to read after the slice header");
    return QEL_H264_RESULT_InvalidBitstream;
  }
  return result;
}

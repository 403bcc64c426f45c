#include "H264Decoder/QelH264DecParameterSets.h"

#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecSyntax.h"
#include "Video/QelVideoFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// The largest picture's I420 planes, with the decoder's margins, stay far
// below what a video frame may hold.
static_assert(QelUint64{QEL_H264_DEC_MAX_MBS} * 384 * 2 < QEL_VIDEO_MAX_FRAME_BYTES);

// scaling_list(): the deltas as read, up to the one that makes nextScale 0.
QelUint H264DecPsScalingList(QelH264BitReader* reader, QelInt8* deltas, QelUint size) {
  QelUint bits = 0;
  QelInt lastScale = 8, nextScale = 8;
  for (QelUint j = 0; j < size && nextScale != 0; ++j) {
    QelInt8 delta = 0;
    bits += QelH264BitReaderReadSe8(reader, &delta);
    deltas[j] = delta;
    nextScale = (lastScale + delta + 256) % 256;
    if (nextScale != 0) lastScale = nextScale;
  }
  return bits;
}

QelUint H264DecPsScalingLists(QelH264BitReader* reader, QelUint8* present, QelInt8 (*lists4x4)[16],
                              QelInt8 (*lists8x8)[64], QelUint count) {
  QelUint bits = 0;
  for (QelUint i = 0; i < count; ++i) {
    present[i] = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    ++bits;
    if (present[i] == 0) continue;
    bits += i < 6 ? H264DecPsScalingList(reader, lists4x4[i], 16) : H264DecPsScalingList(reader, lists8x8[i - 6], 64);
  }
  return bits;
}

bool H264DecPsHighProfile(QelUint8 profile) {
  return profile == 100 || profile == 110 || profile == 122 || profile == 83 || profile == 86;
}

QelUint H264DecPsUe16(QelH264BitReader* reader, QelUint16* value, bool* tooLarge) {
  QelUint v = 0;
  const QelUint bits = QelH264BitReaderReadUe32(reader, &v);
  if (v > 0xFFFF) *tooLarge = true;
  *value = static_cast<QelUint16>(v);
  return bits;
}

QelUint8 H264DecPsClampOffset(QelInt8 v) { return static_cast<QelUint8>(std::clamp<QelInt>(v, -12, 12)); }

}  // namespace

QelUint QelH264LevelMaxFrameMbs(QelUint8 levelIdc) {
  struct Entry {
    QelUint8 level;
    QelUint maxFs;
  };
  static constexpr Entry kLevels[] = {{9, 99},     {10, 99},    {11, 396},    {12, 396},    {13, 396},
                                      {20, 396},   {21, 792},   {22, 1620},   {30, 1620},   {31, 3600},
                                      {32, 5120},  {40, 8192},  {41, 8192},   {42, 8704},   {50, 22080},
                                      {51, 36864}, {52, 36864}, {60, 139264}, {61, 139264}, {62, 139264}};
  for (const Entry& e : kLevels)
    if (e.level == levelIdc) return e.maxFs;
  return QEL_H264_DEC_MAX_MBS;
}

QelH264SpsResult QelGetSpsData(QelH264BitReader* reader, QelH264Sps* record, QelBool subset, QelUint* bits) {
  const QelUint start = reader->bitPosition;
  const QelUint8 profile = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 8));
  const QelUint8 constraints = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 8));
  const QelUint8 level = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 8));
  QelUint id = 0;
  QelH264BitReaderReadUe32(reader, &id);
  auto done = [&](QelH264SpsResult r) {
    *bits = reader->bitPosition - start;
    return r;
  };
  if (id >= QEL_H264_DEC_SPS_SLOTS) return done(QEL_H264_SPS_InvalidId);
  std::memset(record, 0, sizeof(*record));
  record->profile_idc = profile;
  record->level_idc = level;
  record->seq_parameter_set_id = static_cast<QelUint8>(id);
  record->constraint_set5_flag = static_cast<QelUint8>((constraints >> 2) & 1);
  if (H264DecPsHighProfile(profile)) {
    QelUint v = 0;
    QelH264BitReaderReadUe32(reader, &v);
    if (v != 1) return done(QEL_H264_SPS_ChromaFormat);
    QelH264BitReaderReadUe32(reader, &v);
    if (v != 0) return done(QEL_H264_SPS_LumaBitDepth);
    QelH264BitReaderReadUe32(reader, &v);
    if (v != 0) return done(QEL_H264_SPS_ChromaBitDepth);
    if (QelH264BitReaderReadBit(reader) != 0) return done(QEL_H264_SPS_TransformBypass);
    record->seq_scaling_matrix_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (record->seq_scaling_matrix_present_flag != 0)
      H264DecPsScalingLists(reader, record->seq_scaling_list_present_flag, record->scalingListDeltas4x4,
                            record->scalingListDeltas8x8, 8);
  }
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v > 12) return done(QEL_H264_SPS_FrameNumTooLarge);
  record->log2_max_frame_num_minus4 = static_cast<QelUint8>(v);
  QelH264BitReaderReadUe8(reader, &record->pic_order_cnt_type);
  if (record->pic_order_cnt_type == 0) {
    QelH264BitReaderReadUe32(reader, &v);
    if (v > 12) return done(QEL_H264_SPS_GeneralError);
    record->log2_max_pic_order_cnt_lsb_minus4 = static_cast<QelUint8>(v);
  } else if (record->pic_order_cnt_type == 1) {
    record->delta_pic_order_always_zero_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    QelH264BitReaderReadSe32(reader, &record->offset_for_non_ref_pic);
    QelH264BitReaderReadSe32(reader, &record->offset_for_top_to_bottom_field);
    QelH264BitReaderReadUe8(reader, &record->num_ref_frames_in_pic_order_cnt_cycle);
    for (QelUint i = 0; i < record->num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      QelH264BitReaderReadSe32(reader, &record->offset_for_ref_frame[i]);
      record->expectedDeltaPerPicOrderCntCycle += record->offset_for_ref_frame[i];
    }
  } else if (record->pic_order_cnt_type != 2) {
    return done(QEL_H264_SPS_GeneralError);
  }
  QelH264BitReaderReadUe32(reader, &v);
  // Reference lists and marking hold at most 16 frames.
  if (v > 16) return done(QEL_H264_SPS_GeneralError);
  record->max_num_ref_frames = static_cast<QelUint8>(v);
  record->gaps_in_frame_num_value_allowed_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  bool tooLarge = false;
  H264DecPsUe16(reader, &record->pic_width_in_mbs_minus1, &tooLarge);
  H264DecPsUe16(reader, &record->pic_height_in_map_units_minus1, &tooLarge);
  const QelUint64 mbs =
      QelUint64{record->pic_width_in_mbs_minus1 + 1u} * QelUint64{record->pic_height_in_map_units_minus1 + 1u};
  const QelUint limit = std::min(QEL_H264_DEC_MAX_MBS, QelH264LevelMaxFrameMbs(level));
  if (tooLarge || mbs > limit) {
    QEL_H264_DEC_LOG("Picture of %llu macroblocks exceeds the limit of %u", static_cast<unsigned long long>(mbs),
                     limit);
    return done(QEL_H264_SPS_GeneralError);
  }
  if (QelH264BitReaderReadBit(reader) == 0) return done(QEL_H264_SPS_FieldCoding);
  record->direct_8x8_inference_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  record->frame_cropping_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (record->frame_cropping_flag != 0) {
    H264DecPsUe16(reader, &record->frame_crop_left_offset, &tooLarge);
    H264DecPsUe16(reader, &record->frame_crop_right_offset, &tooLarge);
    H264DecPsUe16(reader, &record->frame_crop_top_offset, &tooLarge);
    H264DecPsUe16(reader, &record->frame_crop_bottom_offset, &tooLarge);
    // The window must keep at least one sample.
    if (tooLarge ||
        2u * (record->frame_crop_left_offset + record->frame_crop_right_offset) >=
            16u * (record->pic_width_in_mbs_minus1 + 1u) ||
        2u * (record->frame_crop_top_offset + record->frame_crop_bottom_offset) >=
            16u * (record->pic_height_in_map_units_minus1 + 1u))
      return done(QEL_H264_SPS_GeneralError);
  }
  record->vui_parameters_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (record->vui_parameters_present_flag != 0) QelH264VuiParametersRead(&record->vui, reader);
  if (subset) {
    record->inter_layer_deblocking_filter_control_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    record->extended_spatial_scalability_idc = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 2));
    record->chroma_phase_x_plus1_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    record->chroma_phase_y_plus1 = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 2));
    record->seq_ref_layer_chroma_phase_x_plus1_flag = record->chroma_phase_x_plus1_flag;
    record->seq_ref_layer_chroma_phase_y_plus1 = record->chroma_phase_y_plus1;
    if (record->extended_spatial_scalability_idc == 1) {
      record->seq_ref_layer_chroma_phase_x_plus1_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
      record->seq_ref_layer_chroma_phase_y_plus1 = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 2));
      QelH264BitReaderReadSe16(reader, &record->seq_scaled_ref_layer_left_offset);
      QelH264BitReaderReadSe16(reader, &record->seq_scaled_ref_layer_top_offset);
      QelH264BitReaderReadSe16(reader, &record->seq_scaled_ref_layer_right_offset);
      QelH264BitReaderReadSe16(reader, &record->seq_scaled_ref_layer_bottom_offset);
    }
    record->seq_tcoeff_level_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (record->seq_tcoeff_level_prediction_flag != 0)
      record->adaptive_tcoeff_level_prediction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    record->slice_header_restriction_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    record->svc_vui_parameters_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (record->svc_vui_parameters_present_flag != 0) return done(QEL_H264_SPS_GeneralError);
    if (QelH264BitReaderReadBit(reader) != 0) return done(QEL_H264_SPS_AdditionalExtension2);
  }
  QelH264BitReaderReadTrailingBits(reader);
  return done(QEL_H264_SPS_Ok);
}

QelInt QelGetSpsRbspToTheList(QelH264BitReader* reader, QelH264Sps* list, QelH264Sps** slot, QelBool subset) {
  const QelH264BitReader start = *reader;
  QelH264BitReaderReadBits(reader, 24);
  QelUint id = 0;
  QelH264BitReaderReadUe32(reader, &id);
  *reader = start;
  if (id >= QEL_H264_DEC_SPS_SLOTS) {
    QEL_H264_DEC_LOG("Invalid SPS ID");
    return -1;
  }
  *slot = &list[id];
  QelUint bits = 0;
  const QelH264SpsResult result = QelGetSpsData(reader, *slot, subset, &bits);
  if (result != QEL_H264_SPS_Ok || QelH264BitReaderIsPastEnd(reader)) {
    QEL_H264_DEC_LOG("%s", QelH264SpsResultToString(result));
    return 0;
  }
  return static_cast<QelInt>(bits);
}

QelUint QelGetPpsRbsp(QelH264BitReader* reader, QelH264Pps* list, QelH264Pps** slot) {
  const QelUint start = reader->bitPosition;
  *slot = nullptr;
  QelUint id = 0;
  QelH264BitReaderReadUe32(reader, &id);
  // An id beyond the list must not land in another id's slot.
  if (id >= QEL_H264_DEC_PPS_SLOTS) {
    QEL_H264_DEC_LOG("Invalid PPS ID %u", id);
    return 0;
  }
  QelH264Pps* pps = *slot = &list[id];
  std::memset(pps, 0, sizeof(*pps));
  pps->pic_parameter_set_id = static_cast<QelUint8>(id);
  QelUint v = 0;
  QelH264BitReaderReadUe32(reader, &v);
  if (v >= QEL_H264_DEC_SPS_SLOTS) {
    QEL_H264_DEC_LOG("Invalid SPS ID");
    return 0;
  }
  pps->seq_parameter_set_id = static_cast<QelUint8>(v);
  pps->entropy_coding_mode_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  pps->bottom_field_pic_order_in_frame_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  QelH264BitReaderReadUe32(reader, &v);
  if (v != 0) {
    QEL_H264_DEC_LOG("Unsupported number of slice groups");
    return 0;
  }
  QelUint l0 = 0, l1 = 0;
  QelH264BitReaderReadUe32(reader, &l0);
  QelH264BitReaderReadUe32(reader, &l1);
  // At most 16 references are active (and weighted).
  if (l0 > 15 || l1 > 15) {
    QEL_H264_DEC_LOG("Invalid number of active references %u, %u", l0 + 1, l1 + 1);
    return 0;
  }
  pps->num_ref_idx_l0_default_active_minus1 = static_cast<QelUint8>(l0);
  pps->num_ref_idx_l1_default_active_minus1 = static_cast<QelUint8>(l1);
  pps->weighted_pred_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  pps->weighted_bipred_idc = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 2));
  QelInt qp = 0;
  QelH264BitReaderReadSe32(reader, &qp);
  if (qp < -26 || qp > 25) {
    QEL_H264_DEC_LOG("Invalid pic_init_qp_minus26 %d", qp);
    return 0;
  }
  pps->pic_init_qp_minus26 = static_cast<QelInt8>(qp);
  QelH264BitReaderReadSe32(reader, &qp);
  QelInt8 offset = 0;
  QelH264BitReaderReadSe8(reader, &offset);
  pps->chroma_qp_index_offset = static_cast<QelInt8>(H264DecPsClampOffset(offset));
  pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
  pps->deblocking_filter_control_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  pps->constrained_intra_pred_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  pps->redundant_pic_cnt_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
  if (QelH264BitReaderMoreRbspData(reader)) {
    pps->transform_8x8_mode_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    pps->pic_scaling_matrix_present_flag = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    if (pps->pic_scaling_matrix_present_flag != 0)
      H264DecPsScalingLists(reader, pps->pic_scaling_list_present_flag, pps->scalingListDeltas4x4,
                            pps->scalingListDeltas8x8, pps->transform_8x8_mode_flag != 0 ? 8 : 6);
    QelH264BitReaderReadSe8(reader, &offset);
    pps->second_chroma_qp_index_offset = static_cast<QelInt8>(H264DecPsClampOffset(offset));
  }
  QelH264BitReaderReadTrailingBits(reader);
  if (QelH264BitReaderIsPastEnd(reader)) return 0;
  return reader->bitPosition - start;
}

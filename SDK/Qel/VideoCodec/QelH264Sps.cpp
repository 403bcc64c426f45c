#include "VideoCodec/QelH264Sps.h"

#include <climits>
#include <cstring>

#include "VideoCodec/QelH264BitWriter.h"

namespace {

constexpr QelUint8 kProfileBaseline = 66;
constexpr QelUint8 kProfileHigh = 100;
constexpr QelUint8 kProfileScalableBaseline = 83;
constexpr QelUint8 kProfileScalableHigh = 86;
constexpr QelUint kNalSps = 7;
constexpr QelUint kNalSubsetSps = 15;
constexpr QelUint64 kFifteenFramesPerSecondNs = 66666666;

bool IsScalable(QelUint8 profile) { return profile == kProfileScalableBaseline || profile == kProfileScalableHigh; }

bool HasChromaFormat(QelUint8 profile) {
  return profile == kProfileHigh || profile == 110 || profile == 122 || IsScalable(profile);
}

QelUint8 LevelFor(QelUint macroblocks, bool smallPictureLevel, QelUint64 framePeriodNs) {
  if (macroblocks < 397) {
    if (smallPictureLevel) return 22;
    if (macroblocks < 100) return 12;
    return framePeriodNs < kFifteenFramesPerSecondNs ? 13 : 12;
  }
  if (macroblocks <= 1200) return 30;
  if (macroblocks <= 3680) return 40;
  return 50;
}

QelUint Flag(QelBitstream* cursor, QelUint8 flag) { return QelBitstreamWriteBits(cursor, flag != 0 ? 1 : 0, 1); }

// se(v) of a 32-bit value; the one value whose code does not fit 32 bits is
// written as its neighbour.
QelUint WriteSe32(QelBitstream* cursor, QelInt value) {
  if (value == INT_MIN) value = INT_MIN + 1;
  if (value > 0) return QelBitstreamWriteUe32(cursor, 2 * static_cast<QelUint>(value) - 1);
  return QelBitstreamWriteUe32(cursor, 2 * static_cast<QelUint>(-value));
}

// A scaling list's deltas up to the one that makes the next scale 0.
QelUint WriteScalingList(QelBitstream* cursor, const QelInt8* deltas, QelUint size) {
  QelUint bits = 0;
  QelInt last = 8;
  for (QelUint j = 0; j < size; ++j) {
    bits += QelBitstreamWriteSe(cursor, deltas[j]);
    const QelInt next = (last + deltas[j] + 256) % 256;
    if (next == 0) break;
    last = next;
  }
  return bits;
}

QelUint WriteSvcExtension(QelBitstream* cursor, const QelH264Sps* record) {
  QelUint bits = Flag(cursor, record->inter_layer_deblocking_filter_control_present_flag);
  bits += QelBitstreamWriteBits(cursor, record->extended_spatial_scalability_idc, 2);
  bits += Flag(cursor, record->chroma_phase_x_plus1_flag);
  bits += QelBitstreamWriteBits(cursor, record->chroma_phase_y_plus1, 2);
  if (record->extended_spatial_scalability_idc == 1) {
    bits += Flag(cursor, record->seq_ref_layer_chroma_phase_x_plus1_flag);
    bits += QelBitstreamWriteBits(cursor, record->seq_ref_layer_chroma_phase_y_plus1, 2);
    bits += QelBitstreamWriteSe(cursor, record->seq_scaled_ref_layer_left_offset);
    bits += QelBitstreamWriteSe(cursor, record->seq_scaled_ref_layer_top_offset);
    bits += QelBitstreamWriteSe(cursor, record->seq_scaled_ref_layer_right_offset);
    bits += QelBitstreamWriteSe(cursor, record->seq_scaled_ref_layer_bottom_offset);
  }
  bits += Flag(cursor, record->seq_tcoeff_level_prediction_flag);
  if (record->seq_tcoeff_level_prediction_flag != 0)
    bits += Flag(cursor, record->adaptive_tcoeff_level_prediction_flag);
  bits += Flag(cursor, record->slice_header_restriction_flag);
  bits += Flag(cursor, 0);  // svc_vui_parameters_present_flag: no extension is written
  bits += Flag(cursor, 0);  // additional_extension2_flag
  return bits;
}

}  // namespace

void QelH264SpsConstructForEncoder(QelH264Sps* record, QelUint8 profileIdc, QelUint8 seqParameterSetId,
                                   QelBool smallPictureLevel, QelUint width, QelUint height, QelUint widthInMbs,
                                   QelUint heightInMbs, QelUint8 maxNumRefFrames, QelUint64 framePeriodNs,
                                   QelBool constraintSet5) {
  std::memset(record, 0, sizeof(*record));
  record->profile_idc = profileIdc;
  record->seq_parameter_set_id = seqParameterSetId;
  record->max_num_ref_frames = maxNumRefFrames;
  record->level_idc = LevelFor(widthInMbs * heightInMbs, smallPictureLevel, framePeriodNs);
  record->log2_max_frame_num_minus4 = 4;
  record->pic_order_cnt_type = 2;
  record->gaps_in_frame_num_value_allowed_flag = 1;
  record->direct_8x8_inference_flag = 1;
  record->pic_width_in_mbs_minus1 = static_cast<QelUint16>(widthInMbs - 1);
  record->pic_height_in_map_units_minus1 = static_cast<QelUint16>(heightInMbs - 1);
  if (width != 16 * widthInMbs || height != 16 * heightInMbs) {
    record->frame_cropping_flag = 1;
    record->frame_crop_right_offset = static_cast<QelUint16>((16 * widthInMbs - width + 1) / 2);
    record->frame_crop_bottom_offset = static_cast<QelUint16>((16 * heightInMbs - height + 1) / 2);
  }
  record->inter_layer_deblocking_filter_control_present_flag = 1;
  record->chroma_phase_x_plus1_flag = 1;
  record->chroma_phase_y_plus1 = 1;
  record->seq_ref_layer_chroma_phase_x_plus1_flag = 1;
  record->seq_ref_layer_chroma_phase_y_plus1 = 1;
  record->constraint_set5_flag = constraintSet5 ? 1 : 0;
}

QelUint QelH264SpsWrite(QelBitstream* cursor, const QelH264Sps* record) {
  const QelUint8 profile = record->profile_idc;
  QelUint bits = QelBitstreamWriteBits(cursor, profile, 8);
  bits += QelBitstreamWriteBits(cursor, profile == kProfileBaseline ? 0b111 : 0b100, 3);  // constraint_set0..2
  bits += QelBitstreamWriteBits(cursor, 0, 1);                                            // constraint_set3_flag
  const bool set5 = record->constraint_set5_flag != 0;
  bits += QelBitstreamWriteBits(cursor, set5 && profile == kProfileHigh ? 1 : 0, 1);  // constraint_set4_flag
  bits += QelBitstreamWriteBits(cursor, set5 ? 1 : 0, 1);                             // constraint_set5_flag
  bits += QelBitstreamWriteBits(cursor, 0, 2);                                        // reserved_zero_2bits
  bits += QelBitstreamWriteBits(cursor, record->level_idc, 8);
  bits += QelBitstreamWriteUe8(cursor, record->seq_parameter_set_id);
  if (HasChromaFormat(profile)) {
    bits += QelBitstreamWriteUe8(cursor, 1);      // chroma_format_idc: 4:2:0
    bits += QelBitstreamWriteUe8(cursor, 0);      // bit_depth_luma_minus8
    bits += QelBitstreamWriteUe8(cursor, 0);      // bit_depth_chroma_minus8
    bits += QelBitstreamWriteBits(cursor, 0, 1);  // qpprime_y_zero_transform_bypass_flag
    bits += Flag(cursor, record->seq_scaling_matrix_present_flag);
    if (record->seq_scaling_matrix_present_flag != 0) {
      for (QelUint i = 0; i < 8; ++i) {
        bits += Flag(cursor, record->seq_scaling_list_present_flag[i]);
        if (record->seq_scaling_list_present_flag[i] == 0) continue;
        bits += i < 6 ? WriteScalingList(cursor, record->scalingListDeltas4x4[i], 16)
                      : WriteScalingList(cursor, record->scalingListDeltas8x8[i - 6], 64);
      }
    }
  }
  bits += QelBitstreamWriteUe8(cursor, record->log2_max_frame_num_minus4);
  bits += QelBitstreamWriteUe8(cursor, record->pic_order_cnt_type);
  if (record->pic_order_cnt_type == 0) {
    bits += QelBitstreamWriteUe8(cursor, record->log2_max_pic_order_cnt_lsb_minus4);
  } else if (record->pic_order_cnt_type == 1) {
    bits += Flag(cursor, record->delta_pic_order_always_zero_flag);
    bits += WriteSe32(cursor, record->offset_for_non_ref_pic);
    bits += WriteSe32(cursor, record->offset_for_top_to_bottom_field);
    bits += QelBitstreamWriteUe8(cursor, record->num_ref_frames_in_pic_order_cnt_cycle);
    for (QelUint i = 0; i < record->num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      bits += WriteSe32(cursor, record->offset_for_ref_frame[i]);
    }
  }
  bits += QelBitstreamWriteUe8(cursor, record->max_num_ref_frames);
  bits += Flag(cursor, record->gaps_in_frame_num_value_allowed_flag);
  bits += QelBitstreamWriteUe(cursor, record->pic_width_in_mbs_minus1);
  bits += QelBitstreamWriteUe(cursor, record->pic_height_in_map_units_minus1);
  bits += QelBitstreamWriteBits(cursor, 1, 1);  // frame_mbs_only_flag
  bits += Flag(cursor, record->direct_8x8_inference_flag);
  bits += Flag(cursor, record->frame_cropping_flag);
  if (record->frame_cropping_flag != 0) {
    bits += QelBitstreamWriteUe(cursor, record->frame_crop_left_offset);
    bits += QelBitstreamWriteUe(cursor, record->frame_crop_right_offset);
    bits += QelBitstreamWriteUe(cursor, record->frame_crop_top_offset);
    bits += QelBitstreamWriteUe(cursor, record->frame_crop_bottom_offset);
  }
  bits += Flag(cursor, record->vui_parameters_present_flag);
  if (record->vui_parameters_present_flag != 0) bits += QelH264VuiParametersWrite(&record->vui, cursor);
  if (IsScalable(profile)) bits += WriteSvcExtension(cursor, record);
  return bits + QelBitstreamWriteTrailingBits(cursor);
}

QelUint QelH264SpsWriteNalUnit(QelBitstream* cursor, const QelH264Sps* record, QelBool annexB) {
  QelUint bits = annexB ? QelBitstreamWriteBits(cursor, 1, 32) : 0;
  bits += QelBitstreamWriteNalHeader(cursor, 3, IsScalable(record->profile_idc) ? kNalSubsetSps : kNalSps);
  return bits + QelH264SpsWrite(cursor, record);
}

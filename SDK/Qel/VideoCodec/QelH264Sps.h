// The H.264 sequence parameter set record, and its construction and writing
// for the encoder: an AVC SPS (NAL unit type 7) for the base layer and a
// subset SPS with the SVC extension (type 15, profiles 83 and 86) for the
// enhancement layers. The decoder's reader fills the same record.
//
// Writing never fails: the composer checks the bits written against its
// buffer (QelBitstreamHasOverflowed) and runs the emulation-prevention pass.
// The SVC VUI extension is never written (svc_vui_parameters_present_flag is
// written as 0).
#pragma once

#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"
#include "VideoCodec/QelH264Vui.h"

struct QelH264Sps {
  QelUint8 profile_idc;
  QelUint8 level_idc;
  QelUint8 seq_parameter_set_id;  // 0 to 31
  QelUint8 seq_scaling_matrix_present_flag;
  QelUint8 seq_scaling_list_present_flag[8];
  // delta_scale values in the order read; those after the one that made the
  // next scale 0 stay 0.
  QelInt8 scalingListDeltas4x4[6][16];
  QelInt8 scalingListDeltas8x8[2][64];
  QelUint8 log2_max_frame_num_minus4;
  QelUint8 pic_order_cnt_type;
  QelUint8 log2_max_pic_order_cnt_lsb_minus4;
  QelUint8 delta_pic_order_always_zero_flag;
  QelInt offset_for_non_ref_pic;
  QelInt offset_for_top_to_bottom_field;
  QelInt offset_for_ref_frame[256];
  QelUint8 num_ref_frames_in_pic_order_cnt_cycle;
  QelUint8 max_num_ref_frames;
  QelUint8 gaps_in_frame_num_value_allowed_flag;
  QelUint8 direct_8x8_inference_flag;
  QelUint16 pic_width_in_mbs_minus1;
  QelUint16 pic_height_in_map_units_minus1;
  QelUint16 frame_crop_left_offset;
  QelUint16 frame_crop_right_offset;
  QelUint16 frame_crop_top_offset;
  QelUint16 frame_crop_bottom_offset;
  QelUint8 frame_cropping_flag;
  QelUint8 vui_parameters_present_flag;
  // The SVC extension of a subset SPS.
  QelUint8 inter_layer_deblocking_filter_control_present_flag;
  QelUint8 extended_spatial_scalability_idc;
  QelUint8 chroma_phase_x_plus1_flag;
  QelUint8 chroma_phase_y_plus1;
  QelUint8 seq_ref_layer_chroma_phase_x_plus1_flag;
  QelUint8 seq_ref_layer_chroma_phase_y_plus1;
  QelInt16 seq_scaled_ref_layer_left_offset;
  QelInt16 seq_scaled_ref_layer_top_offset;
  QelInt16 seq_scaled_ref_layer_right_offset;
  QelInt16 seq_scaled_ref_layer_bottom_offset;
  QelUint8 seq_tcoeff_level_prediction_flag;
  QelUint8 adaptive_tcoeff_level_prediction_flag;
  QelUint8 slice_header_restriction_flag;
  QelUint8 svc_vui_parameters_present_flag;
  QelH264VuiParameters vui;
  QelInt expectedDeltaPerPicOrderCntCycle;  // for pic_order_cnt_type 1
  QelUint8 constraint_set5_flag;
};

// Clears the record and fills it for one encoder layer: level from the
// macroblock count (and, for small pictures, the frame period), frame_num of
// 8 bits, picture order count type 2, cropping when the pixel size is not a
// whole number of macroblocks, no VUI.
void QelH264SpsConstructForEncoder(QelH264Sps* record, QelUint8 profileIdc, QelUint8 seqParameterSetId,
                                   QelBool smallPictureLevel, QelUint width, QelUint height, QelUint widthInMbs,
                                   QelUint heightInMbs, QelUint8 maxNumRefFrames, QelUint64 framePeriodNs,
                                   QelBool constraintSet5);
// An optional four-byte start code, the NAL header (nal_ref_idc 3, type 15
// for profiles 83 and 86, else 7) and the RBSP; bits written.
QelUint QelH264SpsWriteNalUnit(QelBitstream* cursor, const QelH264Sps* record, QelBool annexB);
// seq_parameter_set_data, the SVC extension for profiles 83 and 86, and the
// RBSP trailing bits; bits written.
QelUint QelH264SpsWrite(QelBitstream* cursor, const QelH264Sps* record);

// The slice header record of the H.264 syntax: the decoder's slice header
// parser fills it, the encoder fills it before its header writers read it,
// and the decoded picture buffer reads its list-modification and marking
// blocks. The decoder clears the whole record before each slice header.
//
// Layout: the list-modification block, then the marking block, then the
// slice-level fields in the order of the syntax (widths as the fields).
// num_ref_idx_l0_active_minus1 and _l1 live in the list-modification block
// (numRefIdxActiveMinus1), not among the slice-level fields.
#pragma once

#include "Types/QelTypes.h"

constexpr QelUint QEL_H264_MAX_COMMANDS = 16;

// modification_of_pic_nums_idc values.
enum : QelUint8 {
  QEL_H264MODIFICATION_Subtract = 0,
  QEL_H264MODIFICATION_Add = 1,
  QEL_H264MODIFICATION_LongTerm = 2,
  QEL_H264MODIFICATION_End = 3,
};

struct QelH264RefListModification {
  QelUint8 numRefIdxActiveMinus1[2];
  QelUint8 modificationFlag[2];
  // Up to 16 commands and the end marker 3 after the last one.
  QelUint8 modificationIdc[2][QEL_H264_MAX_COMMANDS + 1];
  QelUint16 absDiffPicNumMinus1[2][QEL_H264_MAX_COMMANDS];
  QelUint8 longTermPicNum[2][QEL_H264_MAX_COMMANDS];
};

struct QelH264RefPicMarking {
  QelUint8 noOutputOfPriorPics;
  QelUint8 longTermReference;
  QelUint8 adaptiveMarking;
  QelUint8 ops[QEL_H264_MAX_COMMANDS + 1];  // memory_management_control_operation, ended by 0
  QelUint16 differenceOfPicNumsMinus1[QEL_H264_MAX_COMMANDS];
  QelUint8 longTermPicNum[QEL_H264_MAX_COMMANDS];
  QelUint8 longTermFrameIdx[QEL_H264_MAX_COMMANDS];
  QelUint8 maxLongTermFrameIdxPlus1[QEL_H264_MAX_COMMANDS];
  QelUint8 adaptiveBaseMarking;
  QelUint8 baseOps[QEL_H264_MAX_COMMANDS + 1];  // 1 or 2, ended by 0
  QelUint16 baseDifferenceOfPicNumsMinus1[QEL_H264_MAX_COMMANDS];
  QelUint8 baseLongTermPicNum[QEL_H264_MAX_COMMANDS];
};

struct QelH264SliceHeader {
  QelH264RefListModification listModification;
  QelH264RefPicMarking marking;
  QelUint16 first_mb_in_slice;
  QelUint16 frame_num;
  QelUint8 slice_type;  // 0 P, 1 B, 2 I; SVC 10 EP, 11 EB, 12 EI
  QelUint8 num_ref_idx_active_override_flag;
  QelUint8 cabac_init_idc;
  QelInt8 slice_qp_delta;
  QelUint8 disable_deblocking_filter_idc;
  QelInt8 slice_alpha_c0_offset_div2;
  QelInt8 slice_beta_offset_div2;
  QelUint8 base_pred_weight_table_flag;
  QelUint8 slice_skip_flag;
  QelUint16 num_mbs_in_slice_minus1;
  QelUint8 adaptive_base_mode_flag;
  QelUint8 default_base_mode_flag;
  QelUint8 adaptive_motion_prediction_flag;
  QelUint8 default_motion_prediction_flag;
  QelUint8 adaptive_residual_prediction_flag;
  QelUint8 default_residual_prediction_flag;
  QelUint8 scan_idx_start;
  QelUint8 scan_idx_end;
  QelUint8 ref_layer_chroma_phase_x_plus1_flag;
  QelUint8 ref_layer_chroma_phase_y_plus1;
  QelInt16 scaled_ref_layer_left_offset;
  QelInt16 scaled_ref_layer_top_offset;
  QelInt16 scaled_ref_layer_right_offset;
  QelInt16 scaled_ref_layer_bottom_offset;
};

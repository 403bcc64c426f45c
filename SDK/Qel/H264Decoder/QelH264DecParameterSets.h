// The decoder's readers of sequence parameter sets (AVC and subset) and
// picture parameter sets into the decoder's fixed lists indexed by id, and
// the picture parameter set record. The accepted subset: 4:2:0, 8-bit,
// frame coding, one slice group.
//
// Limits beyond the syntax: a PPS id above 255 and a default number of
// active references above 16 are refused; an SPS whose picture would exceed
// QEL_H264_DEC_MAX_MBS macroblocks, or its level's frame size, is refused,
// so that macroblock counts stay far from overflow.
#pragma once

#include "VideoCodec/QelCodecResult.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264Sps.h"

constexpr QelUint QEL_H264_DEC_SPS_SLOTS = 32;
constexpr QelUint QEL_H264_DEC_PPS_SLOTS = 256;
// 8192 x 4352, the largest frame any level allows.
constexpr QelUint QEL_H264_DEC_MAX_MBS = 139264;

enum : QelUint {
  QEL_H264_SPS_Ok = 0,
  QEL_H264_SPS_InvalidId = 1,
  QEL_H264_SPS_ChromaFormat = 2,
  QEL_H264_SPS_LumaBitDepth = 3,
  QEL_H264_SPS_ChromaBitDepth = 4,
  QEL_H264_SPS_TransformBypass = 5,
  QEL_H264_SPS_FrameNumTooLarge = 7,
  QEL_H264_SPS_FieldCoding = 8,
  QEL_H264_SPS_AdditionalExtension2 = 11,
  QEL_H264_SPS_GeneralError = 12,
};

struct QelH264Pps {
  QelUint8 pic_parameter_set_id;
  QelUint8 seq_parameter_set_id;
  QelUint8 entropy_coding_mode_flag;
  QelUint8 bottom_field_pic_order_in_frame_present_flag;
  QelUint8 num_slice_groups_minus1;
  QelUint8 num_ref_idx_l0_default_active_minus1;
  QelUint8 num_ref_idx_l1_default_active_minus1;
  QelInt8 pic_init_qp_minus26;
  QelInt8 chroma_qp_index_offset;
  QelUint8 deblocking_filter_control_present_flag;
  QelUint8 constrained_intra_pred_flag;
  QelUint8 redundant_pic_cnt_present_flag;
  QelUint8 transform_8x8_mode_flag;
  QelUint8 pic_scaling_matrix_present_flag;
  QelUint8 pic_scaling_list_present_flag[8];
  QelInt8 scalingListDeltas4x4[6][16];
  QelInt8 scalingListDeltas8x8[2][64];
  QelInt8 second_chroma_qp_index_offset;
  QelUint8 weighted_bipred_idc;
  QelUint8 weighted_pred_flag;
};

// The largest frame size in macroblocks of a level_idc (MaxFS of the
// standard's level table); unknown levels answer the largest.
QelUint QelH264LevelMaxFrameMbs(QelUint8 levelIdc);

// The SPS body into record (cleared first); bits consumed through bits.
QelH264SpsResult QelGetSpsData(QelH264BitReader* reader, QelH264Sps* record, QelBool subset, QelUint* bits);
// Reads the SPS into the slot of its id: bits consumed, 0 when refused
// after the slot was chosen (*slot set), -1 for an id of 32 or more.
QelInt QelGetSpsRbspToTheList(QelH264BitReader* reader, QelH264Sps* list, QelH264Sps** slot, QelBool subset);
// Reads a PPS into the slot of its id: bits consumed, or 0 when refused
// (*slot set when an id was read; null for an id above 255).
QelUint QelGetPpsRbsp(QelH264BitReader* reader, QelH264Pps* list, QelH264Pps** slot);

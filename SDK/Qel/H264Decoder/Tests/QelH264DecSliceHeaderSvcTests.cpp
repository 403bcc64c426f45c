// The header of slices in scalable extension, read from hand-made bits over
// a subset SPS and PPS set up in their lists: the inter-layer syntax, its
// defaults and the values refused.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "H264Decoder/Tests/QelH264DecTestBits.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SvcHeaderCase {
  const char* name;
  QelUint qualityId;
  QelUint noInterLayerPred;
  QelUint restriction;  // slice_header_restriction_flag
  QelUint extendedIdc;  // extended_spatial_scalability_idc
  QelUint levelIdc;
  QelInt leftOffset;  // the slice's scaled_ref_layer_left_offset (idc 2)
  QelUint refLayerDqId;
  QelUint scanStart, scanEnd;
  QelUint weighted;  // the PPS's weighted_pred_flag, with base_pred_weight_table_flag 1
  bool withBaseLayer;
  QelUint skippedMbs;  // a skipped slice of that many macroblocks; 0 for a coded one
  QelH264CodecResult expected;
};

class H264DecSliceHeaderSvcTest : public ::testing::TestWithParam<SvcHeaderCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelH264CodecCommonInitialize());
    spsList_.assign(QEL_H264_DEC_SPS_SLOTS, QelH264Sps{});
    ppsList_.assign(QEL_H264_DEC_PPS_SLOTS, QelH264Pps{});
    QelH264DecLayerConstruct(&layer_, QelAllocatorGetDefault());
    QelH264DecLayerConstruct(&base_, QelAllocatorGetDefault());
    ASSERT_NE(nullptr, QelH264SliceContextConstruct(&context_, QelAllocatorGetDefault()));
  }
  void TearDown() override {
    QelH264SliceContextDestruct(&context_);
    QelH264CodecCommonUninitialize();
  }

  // An EP slice of dependency layer 1 (or its quality layer), nal_ref_idc 1,
  // not IDR, over SPS 0 (4x3 macroblocks) and PPS 0.
  QelH264CodecResult Read(const SvcHeaderCase& c) {
    QelH264Sps& sps = spsList_[0];
    sps.profile_idc = 83;
    sps.level_idc = static_cast<QelUint8>(c.levelIdc);
    sps.pic_width_in_mbs_minus1 = 3;
    sps.pic_height_in_map_units_minus1 = 2;
    sps.max_num_ref_frames = 1;
    sps.pic_order_cnt_type = 2;
    sps.extended_spatial_scalability_idc = static_cast<QelUint8>(c.extendedIdc);
    sps.chroma_phase_y_plus1 = 1;
    sps.seq_ref_layer_chroma_phase_y_plus1 = 2;
    sps.slice_header_restriction_flag = static_cast<QelUint8>(c.restriction);
    ppsList_[0].weighted_pred_flag = static_cast<QelUint8>(c.weighted);
    layer_.mbCount = 12;
    layer_.nal.nal_ref_idc = 1;
    layer_.nal.nal_unit_type = 20;
    layer_.nal.dependency_id = 1;
    layer_.nal.quality_id = static_cast<QelUint8>(c.qualityId);
    layer_.nal.no_inter_layer_pred_flag = static_cast<QelUint8>(c.noInterLayerPred);
    layer_.baseLayer = c.withBaseLayer ? &base_ : nullptr;
    base_.weights.lumaLog2WeightDenom = 5;
    H264DecTestBits b(1, 20);
    // The three extension bytes, as the decoder has copied them to the layer.
    b.Bits(1, 1).Bits(0, 1).Bits(0, 6).Bits(c.noInterLayerPred, 1).Bits(1, 3).Bits(c.qualityId, 4);
    b.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
    b.Ue(2).Ue(5).Ue(0).Bits(3, 4);  // first_mb_in_slice, EP, PPS 0, frame_num
    if (c.qualityId == 0) {
      b.Bits(0, 1).Bits(0, 1);  // no override, no list modification
      if (c.weighted != 0 && c.noInterLayerPred == 0) b.Bits(1, 1);
      b.Bits(0, 1);                          // adaptive_ref_pic_marking_mode_flag
      if (c.restriction == 0) b.Bits(0, 1);  // store_ref_base_pic_flag
    }
    b.Se(-2);  // slice_qp_delta
    if (c.noInterLayerPred == 0) {
      if (c.qualityId == 0) {
        b.Ue(c.refLayerDqId).Bits(1, 1);  // constrained_intra_resampling_flag
        if (c.extendedIdc == 2) b.Bits(1, 1).Bits(3, 2).Se(c.leftOffset).Se(16).Se(-8).Se(0);
      }
      // A skipped slice's length, or slice_skip_flag 0, adaptive base mode
      // 1, adaptive motion 1, adaptive residual 0 with default residual 1.
      if (c.skippedMbs != 0)
        b.Bits(1, 1).Ue(c.skippedMbs - 1);
      else
        b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(1, 1);
    }
    if (c.restriction == 0 && c.skippedMbs == 0) b.Bits(c.scanStart, 4).Bits(c.scanEnd, 4);
    b.Ue(7);  // the first macroblock's syntax, so that the header is not all
    rbsp_ = b.Finish();
    rbsp_.insert(rbsp_.end(), 16, 0);
    QelBitstreamConstruct(&reader_, rbsp_.data() + 4, static_cast<QelUint>(rbsp_.size() - 4), 0);
    reader_.size = static_cast<QelUint>(rbsp_.size() - 20);
    std::memset(&context_.header, 0, sizeof(context_.header));
    QelUint bits = 0;
    return QelGetSliceHeaderSvc(spsList_.data(), ppsList_.data(), &layer_, &context_, &reader_, &bits);
  }

  std::vector<QelH264Sps> spsList_;
  std::vector<QelH264Pps> ppsList_;
  QelH264DecLayer layer_;
  QelH264DecLayer base_;
  QelH264SliceContext context_;
  QelH264BitReader reader_;
  std::vector<QelUint8> rbsp_;
};

TEST_P(H264DecSliceHeaderSvcTest, ReadsOrRefuses) {
  const SvcHeaderCase& c = GetParam();
  // A first slice on a fresh layer always activates its SPS.
  const QelH264CodecResult expected = c.expected == 0 ? 18u : c.expected;
  ASSERT_EQ(expected, Read(c)) << c.name;
  if (c.expected != 0) return;
  const QelH264SliceHeader& h = context_.header;
  EXPECT_EQ(10, h.slice_type);
  EXPECT_EQ(24, context_.sliceQp);
  EXPECT_EQ(10, context_.mbsToEnd);
  EXPECT_EQ(16u + c.qualityId, layer_.DQId);
  const bool interLayer = c.noInterLayerPred == 0;
  if (c.skippedMbs != 0) {
    EXPECT_EQ(1, h.slice_skip_flag);
    EXPECT_EQ(c.skippedMbs - 1, h.num_mbs_in_slice_minus1);
    EXPECT_EQ(0, h.adaptive_base_mode_flag);
    return;
  }
  EXPECT_EQ(interLayer ? 1 : 0, h.adaptive_base_mode_flag);
  EXPECT_EQ(1, h.adaptive_motion_prediction_flag);
  EXPECT_EQ(interLayer ? 1 : 0, h.default_residual_prediction_flag);
  EXPECT_EQ(c.restriction == 0 ? c.scanStart : 0u, h.scan_idx_start);
  EXPECT_EQ(c.restriction == 0 ? c.scanEnd : 15u, h.scan_idx_end);
  if (interLayer) {
    EXPECT_EQ(c.qualityId == 0 ? c.refLayerDqId : layer_.DQId - 1u, layer_.ref_layer_dq_id);
    const int phaseY = c.qualityId != 0 ? 1 : c.extendedIdc == 2 ? 3 : 2;
    EXPECT_EQ(phaseY, h.ref_layer_chroma_phase_y_plus1);
  }
  if (c.extendedIdc == 2 && interLayer) {
    EXPECT_EQ(c.leftOffset, h.scaled_ref_layer_left_offset);
    EXPECT_EQ(-8, h.scaled_ref_layer_right_offset);
  }
  if (c.weighted != 0 && interLayer) {
    EXPECT_EQ(5, layer_.weights.lumaLog2WeightDenom);
  }
}

const SvcHeaderCase kH264DecSvcHeaderCases[] = {
    {"spatial", 0, 0, 0, 0, 40, 0, 0, 0, 15, 0, true, 0, 0},
    {"quality refers to the layer below", 1, 0, 0, 0, 40, 0, 0, 0, 15, 0, true, 0, 0},
    {"no inter-layer prediction", 0, 1, 0, 0, 40, 0, 0, 2, 9, 0, false, 0, 0},
    {"restricted header keeps the full scan", 0, 0, 1, 0, 40, 0, 0, 0, 0, 0, true, 0, 0},
    {"scan range", 0, 0, 0, 0, 40, 0, 0, 3, 12, 0, true, 0, 0},
    {"empty scan range kept", 0, 0, 0, 0, 40, 0, 0, 1, 0, 0, true, 0, 0},
    {"window on a macroblock", 0, 0, 0, 2, 40, 8, 0, 0, 15, 0, true, 0, 0},
    {"window off a macroblock", 0, 0, 0, 2, 40, 4, 0, 0, 15, 0, true, 0, 34},
    {"negative window on a macroblock", 0, 0, 0, 2, 40, -16, 0, 0, 15, 0, true, 0, 0},
    {"level 52", 0, 0, 0, 0, 52, 0, 0, 0, 15, 0, true, 0, 30},
    {"reference layer not below", 0, 0, 0, 0, 40, 0, 16, 0, 15, 0, true, 0, 27},
    {"base weights copied", 0, 0, 0, 0, 40, 0, 0, 0, 15, 1, true, 0, 0},
    {"base weights without a base layer", 0, 0, 0, 0, 40, 0, 0, 0, 15, 1, false, 0, 27},
    {"skipped slice", 0, 0, 0, 0, 40, 0, 0, 0, 15, 0, true, 12, 0},
    {"skipped slice of more than 65536 macroblocks", 0, 0, 0, 0, 40, 0, 0, 0, 15, 0, true, 70000, 27},
};

INSTANTIATE_TEST_SUITE_P(Cases, H264DecSliceHeaderSvcTest, ::testing::ValuesIn(kH264DecSvcHeaderCases));

}  // namespace

// The scalability information record: construction, every field written
// and read back, the wire differences of this system, limits, allocation
// failures, and payloads cut at every byte.
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace qel::test;

// Every flag set, so that every field goes on the wire.
void FillLayer(QelH264ScalabilityLayer* layer, QelUint16 layerId) {
  QelH264ScalabilityLayerConstruct(layer, layerId, 2, 1, 3);
  layer->priority_id = 33;
  layer->discardable_flag = 1;
  layer->sub_pic_layer_flag = layer->sub_region_layer_flag = layer->iroi_division_info_present_flag = 1;
  layer->profile_level_info_present_flag = layer->bitrate_info_present_flag = layer->frm_rate_info_present_flag = 1;
  layer->frm_size_info_present_flag = layer->layer_dependency_info_present_flag = 1;
  layer->parameter_sets_info_present_flag = layer->bitstream_restriction_info_present_flag = 1;
  layer->exact_inter_layer_pred_flag = layer->exact_sample_value_match_flag = 1;
  layer->layer_conversion_flag = layer->layer_output_flag = 1;
  layer->layer_level_idc = 31;
  layer->avg_bitrate = 1000, layer->max_bitrate_layer = 2000;
  layer->max_bitrate_layer_representation = 3000, layer->max_bitrate_calc_window = 4000;
  layer->constant_frm_rate_idc = 2, layer->avg_frm_rate = 30 * 256;
  layer->frm_width_in_mbs_minus1 = 79, layer->frm_height_in_mbs_minus1 = 44;
  layer->base_region_layer_id = 4, layer->horizontal_offset = 5, layer->vertical_offset = 6;
  layer->region_width = 7, layer->region_height = 8, layer->roi_id = 9;
  layer->first_mb_in_roi = 10, layer->roi_width_in_mbs_minus1 = 11, layer->roi_height_in_mbs_minus1 = 12;
  layer->num_directly_dependent_layers = 2;
  layer->directly_dependent_layer_id_delta_minus1[0] = 0;
  layer->directly_dependent_layer_id_delta_minus1[1] = 1;
  layer->num_seq_parameter_sets = 0, layer->seq_parameter_set_id_delta[0] = 3;
  layer->num_subset_seq_parameter_sets = 1;
  layer->subset_seq_parameter_set_id_delta[0] = 4, layer->subset_seq_parameter_set_id_delta[1] = 5;
  layer->num_pic_parameter_sets_minus1 = 2;
  layer->pic_parameter_set_id_delta[0] = 6, layer->pic_parameter_set_id_delta[1] = 7;
  layer->pic_parameter_set_id_delta[2] = 8;
  layer->motion_vectors_over_pic_boundaries_flag = 1;
  layer->max_bytes_per_pic_denom = 2, layer->max_bits_per_mb_denom = 1;
  layer->log2_max_mv_length_horizontal = 16, layer->log2_max_mv_length_vertical = 15;
  layer->max_num_reorder_frames = 0, layer->max_dec_frame_buffering = 4;
  layer->conversion_type_idc = 1;
  layer->rewriting_info_flag[1] = 1;
  layer->rewriting_profile_level_idc[1] = 0x4D1E, layer->rewriting_avg_bitrate[1] = 500;
  layer->rewriting_max_bitrate[1] = 600;
}

class Writer {
 public:
  Writer() : bytes_(16384) { QelBitstreamConstruct(&cursor_, bytes_.data(), static_cast<QelUint>(bytes_.size()), 0); }
  QelBitstream* get() { return &cursor_; }
  Bytes written() const { return Bytes(bytes_.begin(), bytes_.begin() + cursor_.bytePosition); }

 private:
  Bytes bytes_;
  QelBitstream cursor_;
};

// The payload of a written message: the bytes after its size.
Bytes Payload(const Bytes& message) {
  QelUint at = 0;
  while (message[at] == 0xFF) ++at;
  return Bytes(message.begin() + at + 1, message.end());
}

class ScalabilityInfo : public ::testing::Test {
 protected:
  void TearDown() override { allocator_.ExpectNoLeaks(); }
  CountingAllocator allocator_;
};

TEST_F(ScalabilityInfo, ConstructsNumberedLayers) {
  QelH264ScalabilityInfo info;
  EXPECT_EQ(QelH264ScalabilityInfoConstruct(&info, 0, allocator_), nullptr);
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 70, allocator_), nullptr);
  EXPECT_EQ(QelH264ScalabilityInfoGetNumLayers(&info), 70u);
  EXPECT_EQ(info.temporal_id_nesting_flag, 1);
  const QelH264ScalabilityLayer* layer = QelH264ScalabilityInfoGetLayer(&info, 69);
  EXPECT_EQ(QelH264ScalabilityLayerGetLayerId(layer), 69u);
  EXPECT_EQ(QelH264ScalabilityLayerGetTemporalId(layer), 69u % 8);
  EXPECT_EQ(QelH264ScalabilityLayerGetDependencyId(layer), (69u / 8) % 8);
  EXPECT_EQ(QelH264ScalabilityLayerGetQualityId(layer), 69u / 64);
  EXPECT_EQ(QelH264ScalabilityInfoGetLayer(&info, 70), nullptr);
  EXPECT_EQ(QelH264ScalabilityInfoFindLayerById(&info, 12), QelH264ScalabilityInfoGetLayer(&info, 12));
  EXPECT_EQ(QelH264ScalabilityInfoFindLayerByTdq(&info, 3, 1, 0), QelH264ScalabilityInfoGetLayer(&info, 11));
  EXPECT_EQ(QelH264ScalabilityInfoFindLayerByTdq(&info, 3, 1, 5), nullptr);
  EXPECT_EQ(QelH264ScalabilityLayerGetLayerId(nullptr), 255u);
  EXPECT_EQ(QelH264ScalabilityLayerGetWidthInMbs(nullptr), 0u);
  EXPECT_EQ(QelH264ScalabilityInfoGetNumLayers(nullptr), 0u);
  // Fewer layers in use keep the others allocated (the allocator checks that
  // all 70 go back); more than exist are refused.
  EXPECT_TRUE(QelH264ScalabilityInfoSetNumLayers(&info, 2));
  EXPECT_EQ(QelH264ScalabilityInfoGetLayer(&info, 2), nullptr);
  EXPECT_FALSE(QelH264ScalabilityInfoSetNumLayers(&info, 71));
  EXPECT_TRUE(QelH264ScalabilityInfoSetNumLayers(&info, 70));
  EXPECT_EQ(QelH264ScalabilityLayerGetLayerId(QelH264ScalabilityInfoGetLayer(&info, 69)), 69u);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, ReadsBackEveryFieldItWrites) {
  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 3, allocator_), nullptr);
  for (QelUint16 i = 0; i < 3; ++i) FillLayer(info.layers[i], static_cast<QelUint16>(10 + i));
  info.priority_layer_info_present_flag = 1;
  info.pr_num_dId_minus1 = 1;
  info.pr_dependency_id[1] = 5;
  info.pr_num_minus1[1] = 1;
  info.pr_id[1][1] = 77;
  info.pr_profile_level_idc[1][1] = 0x4D401E;
  info.pr_avg_bitrate[1][1] = 9;
  info.pr_max_bitrate[1][1] = 10;
  info.priority_id_setting_flag = 1;
  std::strcpy(reinterpret_cast<char*>(info.priority_id_setting_uri), "urn:example:priority");
  Writer writer;
  const QelUint bits = QelH264ScalabilityInfoWrite(&info, writer.get());
  ASSERT_NE(bits, 0u);
  EXPECT_EQ(bits, writer.get()->bitPosition);
  const Bytes payload = Payload(writer.written());

  QelH264ScalabilityInfo read;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&read, 1, allocator_), nullptr);
  ExactReader reader(payload);
  EXPECT_EQ(QelH264ScalabilityInfoRead(&read, reader.get()), 8 * payload.size());
  ASSERT_EQ(QelH264ScalabilityInfoGetNumLayers(&read), 3u);
  for (QelUint i = 0; i < 3; ++i) {
    QelH264ScalabilityLayer expected = *info.layers[i];
    expected.dependentLayerIds[0] = static_cast<QelUint16>(expected.layer_id - 1);
    expected.dependentLayerIds[1] = static_cast<QelUint16>(expected.layer_id - 2);
    EXPECT_EQ(std::memcmp(read.layers[i], &expected, sizeof(expected)), 0) << i;
  }
  EXPECT_EQ(read.pr_profile_level_idc[1][1], 0x4D401Eu);
  EXPECT_EQ(read.pr_id[1][1], 77);
  EXPECT_STREQ(reinterpret_cast<const char*>(read.priority_id_setting_uri), "urn:example:priority");

  // Every prefix of the payload is refused, and no read leaves it.
  for (QelSizeT cut = 0; cut < payload.size(); ++cut) {
    ExactReader prefix(Bytes(payload.begin(), payload.begin() + cut));
    EXPECT_EQ(QelH264ScalabilityInfoRead(&read, prefix.get()), 0u) << cut;
  }

  QelH264ScalabilityInfo copy;
  ASSERT_NE(QelH264ScalabilityInfoConstructCopy(&copy, &info), nullptr);
  info.layers[1]->avg_bitrate = 1;  // the copy has entries of its own
  EXPECT_EQ(copy.layers[1]->avg_bitrate, 1000);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.priority_id_setting_uri), "urn:example:priority");
  ASSERT_NE(QelH264ScalabilityInfoAssign(&read, &copy), nullptr);
  EXPECT_EQ(read.layers[2]->avg_frm_rate, 30 * 256);
  QelH264ScalabilityInfoDestruct(&copy);
  QelH264ScalabilityInfoDestruct(&read);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, KeepsOnlyTheLevelOfTheProfileLevelField) {
  // One layer: layer_id 0, ids 0, only profile_level_info_present_flag, the
  // field carrying profile 77, constraints 64 and level 30; then
  // layer_dependency_info_src_layer_id_delta 0 and
  // parameter_sets_info_src_layer_id_delta 0.
  const Bytes payload = BitsToBytes(
      "1 0 0 1 | 1 000000 0 000 0000 000 | 0 0 0 1 0 0 0 0 0 0 0 | 0 0 | 01001101 01000000 00011110 | 1 1 | 100");
  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 1, allocator_), nullptr);
  ExactReader reader(payload);
  EXPECT_EQ(QelH264ScalabilityInfoRead(&info, reader.get()), 8 * payload.size());
  EXPECT_EQ(info.layers[0]->layer_level_idc, 30);
  Writer writer;
  ASSERT_NE(QelH264ScalabilityInfoWrite(&info, writer.get()), 0u);
  Bytes expected = BitsToBytes(
      "1 0 0 1 | 1 000000 0 000 0000 000 | 0 0 0 1 0 0 0 0 0 0 0 | 0 0 | 00000000 00000000 00011110 | 1 1 | 100");
  expected.insert(expected.begin(), static_cast<QelUint8>(expected.size()));
  EXPECT_EQ(writer.written(), expected);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, FramesLongPayloadsAndRoundTripsThem) {
  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 100, allocator_), nullptr);
  Writer writer;
  const QelUint bits = QelH264ScalabilityInfoWrite(&info, writer.get());
  const Bytes message = writer.written();
  const QelUint runs = static_cast<QelUint>(message.size() - 1) / 256;
  const QelUint size = static_cast<QelUint>(message.size()) - 1 - runs;
  ASSERT_GE(size, 255u);
  EXPECT_EQ(runs, size / 255);
  EXPECT_TRUE(std::all_of(message.begin(), message.begin() + runs, [](QelUint8 b) { return b == 0xFF; }));
  EXPECT_EQ(message[runs], size % 255);
  EXPECT_EQ(bits, 8 * message.size());
  QelH264ScalabilityInfo read;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&read, 1, allocator_), nullptr);
  ExactReader reader(Payload(message));
  EXPECT_EQ(QelH264ScalabilityInfoRead(&read, reader.get()), 8 * size);
  Writer again;
  QelH264ScalabilityInfoWrite(&read, again.get());
  EXPECT_EQ(again.written(), message);
  QelH264ScalabilityInfoDestruct(&read);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, RefusesValuesOutsideItsLimits) {
  struct Case {
    const char* name;
    std::string bits;
    bool valid;
  };
  // Flags 0 0 0, then num_layers_minus1.
  const Case cases[] = {
      {"191 layers minus one", "000 0000000 11000000", true},
      {"192 layers minus one", "000 0000000 11000001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelH264ScalabilityInfo info;
    ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 1, allocator_), nullptr);
    // Each layer: layer_id ue, ids and flags all 0, then the two source deltas 0.
    std::string bits = c.bits;
    for (int i = 0; i < 192; ++i) bits += "1 000000 0 000 0000 000 00000000000 00 1 1";
    ExactReader reader(BitsToBytes(bits));
    EXPECT_EQ(QelH264ScalabilityInfoRead(&info, reader.get()) != 0, c.valid);
    QelH264ScalabilityInfoDestruct(&info);
  }

  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 1, allocator_), nullptr);
  info.layers[0]->iroi_division_info_present_flag = 1;
  info.layers[0]->num_rois_minus1 = 1;
  Writer writer;
  EXPECT_EQ(QelH264ScalabilityInfoWrite(&info, writer.get()), 0u);
  EXPECT_EQ(writer.get()->bitPosition, 0u);
  info.layers[0]->num_rois_minus1 = 0;
  info.priority_id_setting_flag = 1;
  std::memset(info.priority_id_setting_uri, 'a', sizeof(info.priority_id_setting_uri));
  EXPECT_EQ(QelH264ScalabilityInfoWrite(&info, writer.get()), 0u);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, CopiesTheDependenciesOfASourceLayer) {
  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 8, allocator_), nullptr);
  for (QelUint16 i = 0; i < 8; ++i) QelH264ScalabilityLayerConstruct(info.layers[i], i, 0, 0, 0);
  info.layers[5]->layer_dependency_info_present_flag = 1;
  info.layers[5]->num_directly_dependent_layers = 2;
  info.layers[5]->directly_dependent_layer_id_delta_minus1[0] = 0;
  info.layers[5]->directly_dependent_layer_id_delta_minus1[1] = 3;
  info.layers[7]->layer_dependency_info_src_layer_id_delta = 2;  // 7 - 2 = 5
  Writer writer;
  ASSERT_NE(QelH264ScalabilityInfoWrite(&info, writer.get()), 0u);
  QelH264ScalabilityInfo read;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&read, 1, allocator_), nullptr);
  ExactReader reader(Payload(writer.written()));
  ASSERT_NE(QelH264ScalabilityInfoRead(&read, reader.get()), 0u);
  const QelH264ScalabilityLayer* layer = QelH264ScalabilityInfoGetLayer(&read, 7);
  EXPECT_TRUE(QelH264ScalabilityLayerHasLayerDependency(layer));
  ASSERT_EQ(QelH264ScalabilityLayerGetNumDependentLayers(layer), 2u);
  EXPECT_EQ(QelH264ScalabilityLayerGetDependentLayerIds(layer)[0], 4);
  EXPECT_EQ(QelH264ScalabilityLayerGetDependentLayerIds(layer)[1], 1);
  QelH264ScalabilityInfoDestruct(&read);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST_F(ScalabilityInfo, UndoesWhatItAllocatedWhenRefused) {
  QelH264ScalabilityInfo source;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&source, 5, allocator_), nullptr);
  Writer writer;
  QelH264ScalabilityInfoWrite(&source, writer.get());
  const Bytes payload = Payload(writer.written());
  const std::size_t refusals = ForEachRefusal([&](RefusingAllocator& refusing) {
    QelH264ScalabilityInfo info;
    if (QelH264ScalabilityInfoConstruct(&info, 2, refusing) == nullptr) return;
    ExactReader reader(payload);
    QelH264ScalabilityInfoRead(&info, reader.get());
    QelH264ScalabilityInfo copy;
    if (QelH264ScalabilityInfoConstructCopy(&copy, &info) != nullptr) QelH264ScalabilityInfoDestruct(&copy);
    QelH264ScalabilityInfoDestruct(&info);
  });
  EXPECT_GT(refusals, 3u);
  QelH264ScalabilityInfoDestruct(&source);
}

}  // namespace

// VUI and HRD parameters: every field written and read back, the limits of
// the HRD and the SVC VUI extension, and parameters cut at every byte.
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264Vui.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qel::test;

QelH264HrdParameters FullHrd(QelUint8 cpbCountMinus1) {
  QelH264HrdParameters hrd{};
  hrd.cpb_cnt_minus1 = cpbCountMinus1;
  hrd.bit_rate_scale = 4;
  hrd.cpb_size_scale = 15;
  for (QelUint i = 0; i <= cpbCountMinus1; ++i) {
    hrd.bit_rate_value_minus1[i] = 1000 * i + 3;
    hrd.cpb_size_value_minus1[i] = i == 0 ? 0xFFFFFFFEu : 77 * i;
    hrd.cbr_flag[i] = i % 2;
  }
  hrd.initial_cpb_removal_delay_length_minus1 = 23;
  hrd.cpb_removal_delay_length_minus1 = 31;
  hrd.dpb_output_delay_length_minus1 = 5;
  hrd.time_offset_length = 24;
  return hrd;
}

QelH264VuiParameters FullVui() {
  QelH264VuiParameters vui{};
  vui.aspect_ratio_info_present_flag = 1;
  vui.aspect_ratio_idc = 255;
  vui.sar_width = 4, vui.sar_height = 3;
  vui.overscan_info_present_flag = 1, vui.overscan_appropriate_flag = 1;
  vui.video_signal_type_present_flag = 1, vui.video_format = 5, vui.video_full_range_flag = 1;
  vui.colour_description_present_flag = 1;
  vui.colour_primaries = 1, vui.transfer_characteristics = 13, vui.matrix_coefficients = 6;
  vui.chroma_loc_info_present_flag = 1;
  vui.chroma_sample_loc_type_top_field = 2, vui.chroma_sample_loc_type_bottom_field = 5;
  vui.timing_info_present_flag = 1, vui.num_units_in_tick = 1001, vui.time_scale = 60000;
  vui.fixed_frame_rate_flag = 1;
  vui.nal_hrd_parameters_present_flag = 1, vui.nal_hrd = FullHrd(31);
  vui.vcl_hrd_parameters_present_flag = 1, vui.vcl_hrd = FullHrd(0);
  vui.low_delay_hrd_flag = 1;
  vui.pic_struct_present_flag = 1;
  vui.bitstream_restriction_flag = 1, vui.motion_vectors_over_pic_boundaries_flag = 1;
  vui.max_bytes_per_pic_denom = 2, vui.max_bits_per_mb_denom = 1;
  vui.log2_max_mv_length_horizontal = 16, vui.log2_max_mv_length_vertical = 15;
  vui.max_num_reorder_frames = 0, vui.max_dec_frame_buffering = 3;
  return vui;
}

Bytes Written(const std::function<QelUint(QelBitstream*)>& write, QelUint* bits) {
  Bytes buffer(4096);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, buffer.data(), static_cast<QelUint>(buffer.size()), 0);
  *bits = write(&cursor);
  EXPECT_EQ(*bits, cursor.bitPosition);
  buffer.resize((cursor.bitPosition + 7) / 8);
  return buffer;
}

TEST(H264Vui, ReadsBackEveryFieldItWrites) {
  struct Case {
    const char* name;
    QelH264VuiParameters vui;
  };
  QelH264VuiParameters sarIdc{};
  sarIdc.aspect_ratio_info_present_flag = 1;
  sarIdc.aspect_ratio_idc = 1;
  QelH264VuiParameters restrictionOnly{};
  restrictionOnly.bitstream_restriction_flag = 1;
  restrictionOnly.max_dec_frame_buffering = 200;
  const Case cases[] = {{"every field", FullVui()}, {"table SAR", sarIdc}, {"restriction", restrictionOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelUint bits = 0;
    const Bytes bytes = Written([&](QelBitstream* cursor) { return QelH264VuiParametersWrite(&c.vui, cursor); }, &bits);
    ExactReader reader(bytes);
    QelH264VuiParameters read;
    QelH264VuiParametersClear(&read);
    EXPECT_EQ(QelH264VuiParametersRead(&read, reader.get()), bits);
    EXPECT_EQ(std::memcmp(&read, &c.vui, sizeof(read)), 0);
    // Cut anywhere before its last bit, the VUI is refused.
    for (QelSizeT cut = 0; cut + 1 < bytes.size(); ++cut) {
      ExactReader prefix(Bytes(bytes.begin(), bytes.begin() + cut));
      EXPECT_EQ(QelH264VuiParametersRead(&read, prefix.get()), 0u) << cut;
    }
  }
}

TEST(H264Vui, HrdTakesAtMost32Schedulers) {
  for (QelUint count : {31u, 32u}) {
    // cpb_cnt_minus1, the scales and each scheduler's values, then the lengths.
    Bytes buffer(1024);
    QelBitstream cursor;
    QelBitstreamConstruct(&cursor, buffer.data(), 1024, 0);
    QelBitstreamWriteUe(&cursor, static_cast<QelUint16>(count));
    QelBitstreamWriteBits(&cursor, 0x11, 8);
    for (QelUint i = 0; i <= count; ++i) {
      QelBitstreamWriteUe(&cursor, static_cast<QelUint16>(i));
      QelBitstreamWriteUe(&cursor, static_cast<QelUint16>(i + 1));
      QelBitstreamWriteBits(&cursor, 1, 1);
    }
    QelBitstreamWriteBits(&cursor, 0xFFFFF, 20);
    ExactReader reader(Bytes(buffer.begin(), buffer.begin() + cursor.bytePosition + 1));
    QelH264HrdParameters hrd{};
    const QelUint read = QelH264HrdParametersRead(&hrd, reader.get());
    if (count == 31) {
      EXPECT_EQ(read, cursor.bitPosition);
      EXPECT_EQ(hrd.cpb_size_value_minus1[31], 32u);
      EXPECT_EQ(hrd.time_offset_length, 31);
    } else {
      EXPECT_EQ(read, 0u);
      EXPECT_EQ(reader.get()->bitPosition, QelBitstreamUeLength(32));
    }
  }
}

TEST(H264Vui, ExtensionEntriesRoundTripWithinTheirCapacity) {
  CountingAllocator allocator;
  QelH264SvcVuiExtension extension;
  EXPECT_EQ(QelH264SvcVuiExtensionConstruct(&extension, 1024, allocator), nullptr);
  ASSERT_NE(QelH264SvcVuiExtensionConstruct(&extension, 2, allocator), nullptr);
  extension.vui_ext_num_entries_minus1 = 1;
  extension.entries[1].vui_ext_dependency_id = 2;
  extension.entries[1].vui_ext_timing_info_present_flag = 1;
  extension.entries[1].vui_ext_time_scale = 30000;
  extension.entries[1].vui_ext_nal_hrd_parameters_present_flag = 1;
  extension.entries[1].nal_hrd = FullHrd(2);
  extension.entries[1].vui_ext_low_delay_hrd_flag = 1;
  QelUint bits = 0;
  const Bytes bytes = Written([&](QelBitstream* c) { return QelH264SvcVuiExtensionWrite(&extension, c); }, &bits);

  QelH264SvcVuiExtension read;
  ASSERT_NE(QelH264SvcVuiExtensionConstruct(&read, 0, allocator), nullptr);
  ExactReader reader(bytes);
  EXPECT_EQ(QelH264SvcVuiExtensionRead(&read, reader.get()), bits);
  ASSERT_EQ(read.capacity, 2);
  EXPECT_EQ(std::memcmp(read.entries, extension.entries, 2 * sizeof(QelH264SvcVuiExtensionEntry)), 0);

  QelH264SvcVuiExtension small;
  ASSERT_NE(QelH264SvcVuiExtensionConstruct(&small, 1, allocator), nullptr);
  EXPECT_EQ(QelH264SvcVuiExtensionAssign(&small, &extension), nullptr);
  small.vui_ext_num_entries_minus1 = 1;
  EXPECT_EQ(QelH264SvcVuiExtensionWrite(&small, reader.get()), 0u);
  QelH264SvcVuiExtension copy;
  ASSERT_NE(QelH264SvcVuiExtensionConstructCopy(&copy, &extension, allocator), nullptr);
  EXPECT_EQ(copy.entries[1].vui_ext_time_scale, 30000u);
  for (QelH264SvcVuiExtension* record : {&extension, &read, &small, &copy}) QelH264SvcVuiExtensionDestruct(record);
}

}  // namespace

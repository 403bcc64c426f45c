// Sequence parameter sets built for the encoder's layers and written bit
// for bit.
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264Sps.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qel::test;

std::string H264SpsStrip(std::string bits) {
  bits.erase(std::remove(bits.begin(), bits.end(), ' '), bits.end());
  return bits;
}

std::string WriteSps(const QelH264Sps& sps, QelUint* bits) {
  Bytes buffer(1024);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, buffer.data(), 1024, 0);
  *bits = QelH264SpsWrite(&cursor, &sps);
  EXPECT_EQ(*bits, cursor.bitPosition);
  return WrittenBits(cursor);
}

TEST(H264Sps, ChoosesLevelAndCroppingFromThePictureSize) {
  struct Case {
    QelUint width, height;
    bool smallPictureLevel;
    QelUint64 periodNs;
    QelUint8 level;
    QelUint16 cropRight, cropBottom;
  };
  const Case cases[] = {
      {1280, 720, false, 33333333, 40, 0, 0}, {1920, 1080, false, 33333333, 50, 0, 4},
      {640, 360, false, 33333333, 30, 0, 4},  {320, 180, false, 33333333, 13, 0, 6},
      {320, 180, false, 66666666, 12, 0, 6},  {320, 180, true, 33333333, 22, 0, 6},
      {160, 96, false, 33333333, 12, 0, 0},   {630, 352, false, 33333333, 30, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const QelUint widthMbs = (c.width + 15) / 16, heightMbs = (c.height + 15) / 16;
    QelH264Sps sps;
    QelH264SpsConstructForEncoder(&sps, 66, 0, c.smallPictureLevel, c.width, c.height, widthMbs, heightMbs, 1,
                                  c.periodNs, false);
    EXPECT_EQ(sps.level_idc, c.level);
    EXPECT_EQ(sps.frame_cropping_flag, c.cropRight != 0 || c.cropBottom != 0);
    EXPECT_EQ(sps.frame_crop_right_offset, c.cropRight);
    EXPECT_EQ(sps.frame_crop_bottom_offset, c.cropBottom);
    EXPECT_EQ(sps.pic_width_in_mbs_minus1, widthMbs - 1);
    EXPECT_EQ(sps.pic_order_cnt_type, 2);
  }
}

TEST(H264Sps, WritesABaselineSetBitForBit) {
  QelH264Sps sps;
  QelH264SpsConstructForEncoder(&sps, 66, 0, false, 320, 180, 20, 12, 1, 33333333, false);
  QelUint bits = 0;
  const std::string expected = H264SpsStrip(
      "01000010 111 0 0 0 00 00001101 1"  // profile 66, constraints, level 13, id 0
      " 00101 011 010 1"                  // log2_max_frame_num_minus4 4, poc type 2, one ref, gaps
      " 000010100 0001100 1 1"            // 20 x 12 macroblocks, frame_mbs_only, direct_8x8
      " 1 1 1 1 00111"                    // cropping 0, 0, 0, 6
      " 0 1");                            // no VUI, stop bit
  const std::string written = WriteSps(sps, &bits);
  EXPECT_EQ(written.substr(0, expected.size()), expected);
  EXPECT_EQ(written.substr(expected.size()), std::string(written.size() - expected.size(), '0'));
  EXPECT_EQ(bits % 8, 0u);
}

TEST(H264Sps, WritesConstraintFlagsAndScalingLists) {
  struct Case {
    const char* name;
    QelUint8 profile;
    bool set5;
    const char* constraints;
  };
  const Case cases[] = {
      {"baseline", 66, false, "111000"},
      {"main", 77, false, "100000"},
      {"high with set 5", 100, true, "100011"},
      {"scalable baseline with set 5", 83, true, "100001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelH264Sps sps;
    QelH264SpsConstructForEncoder(&sps, c.profile, 1, false, 640, 368, 40, 23, 1, 33333333, c.set5);
    QelUint bits = 0;
    EXPECT_EQ(WriteSps(sps, &bits).substr(8, 6), c.constraints);
  }
  // A list whose third delta makes the next scale 0 ends there: 8 + 8 = 16,
  // 16 - 16 = 0.
  QelH264Sps sps;
  QelH264SpsConstructForEncoder(&sps, 100, 0, false, 320, 192, 20, 12, 1, 33333333, false);
  sps.seq_scaling_matrix_present_flag = 1;
  sps.seq_scaling_list_present_flag[0] = 1;
  sps.scalingListDeltas4x4[0][0] = 8;
  sps.scalingListDeltas4x4[0][1] = -16;
  sps.scalingListDeltas4x4[0][2] = 5;
  QelUint bits = 0;
  const std::string written = WriteSps(sps, &bits);
  // profile, constraints, level, id, chroma 4:2:0, depths, bypass, then the matrix flags.
  const std::string head = H264SpsStrip("01100100 100000 00 00001101 1 010 1 1 0 1");
  EXPECT_EQ(written.substr(0, head.size()), head);
  // se(8) = ue(15), se(-16) = ue(32), then the seven other list flags 0.
  EXPECT_EQ(written.substr(head.size(), 1 + 9 + 11 + 7), H264SpsStrip("1 000010000 00000100001 0000000"));
}

TEST(H264Sps, WritesTheNalUnitOfEachProfile) {
  for (QelUint8 profile : {66, 83}) {
    QelH264Sps sps;
    QelH264SpsConstructForEncoder(&sps, profile, 0, false, 320, 192, 20, 12, 1, 33333333, false);
    Bytes buffer(256);
    QelBitstream cursor;
    QelBitstreamConstruct(&cursor, buffer.data(), 256, 0);
    const QelUint bits = QelH264SpsWriteNalUnit(&cursor, &sps, true);
    EXPECT_EQ(bits, cursor.bitPosition);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6),
              (Bytes{0, 0, 0, 1, static_cast<QelUint8>(profile == 83 ? 0x6F : 0x67), profile}));
  }
}

}  // namespace

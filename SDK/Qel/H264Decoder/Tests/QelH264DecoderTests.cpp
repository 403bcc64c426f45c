// The decoder's handling of hand-made streams: the limits that keep
// hostile parameter sets and slices out (picture size, reference counts,
// parameter set ids, macroblock syntax values), duplicate slices, and the
// configuration and image info records.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264DecLevels.h"
#include "H264Decoder/QelH264DecParameterSets.h"
#include "H264Decoder/QelH264Decoder.h"
#include "H264Decoder/Tests/QelH264DecTestBits.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<QelUint8> H264DecTestSps(QelUint widthMbs, QelUint heightMbs, QelUint level = 30, QelUint refs = 1) {
  H264DecTestBits b(3, 7);
  b.Bits(66, 8).Bits(0, 8).Bits(level, 8).Ue(0).Ue(0).Ue(2).Ue(refs).Bits(0, 1).Ue(widthMbs - 1).Ue(heightMbs - 1);
  b.Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return b.Finish();
}

std::vector<QelUint8> H264DecTestPps(QelUint id, QelUint refsMinus1 = 0) {
  H264DecTestBits b(3, 8);
  b.Ue(id).Ue(0).Bits(0, 1).Bits(0, 1).Ue(0).Ue(refsMinus1).Ue(0).Bits(0, 1).Bits(0, 2).Se(0).Se(0).Se(0);
  b.Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return b.Finish();
}

// An IDR I slice starting at firstMb whose macroblocks (count) are
// I_16x16 DC prediction without residual.
std::vector<QelUint8> H264DecTestIdrSlice(QelUint firstMb, QelUint count, QelUint mbType = 3, QelUint chromaMode = 0,
                                          QelUint idrPicId = 0) {
  H264DecTestBits b(3, 5);
  b.Ue(firstMb).Ue(7).Ue(0).Bits(0, 4).Ue(idrPicId).Bits(0, 1).Bits(0, 1).Se(0).Ue(1);
  for (QelUint i = 0; i < count; ++i) b.Ue(mbType).Ue(chromaMode).Se(0).Bits(1, 1);
  return b.Finish();
}

// A decoder of a given number of layers, fed one unit at a time.
template <typename Base, QelUint Layers>
class H264DecoderFixture : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelH264CodecCommonInitialize());
    QelH264DecoderInitialize();
    QelH264DecCfg cfg;
    QelH264DecCfgConstruct(&cfg);
    QelH264DecCfgSetMaxSLyrs(&cfg, Layers);
    decoder_ = QelH264DecoderConstruct(&record_, &cfg, QelAllocatorGetDefault());
    ASSERT_NE(nullptr, decoder_);
  }
  void TearDown() override {
    QelH264DecoderDestruct(decoder_);
    QelH264CodecCommonUninitialize();
  }
  QelH264CodecResult Decode(std::vector<QelUint8> unit, QelUint timestamp = 0) {
    QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
    outLayer_ = 99;
    return QelH264DecoderDecode(decoder_, &buffer, key_, timestamp, &outLayer_);
  }
  QelH264Decoder record_;
  QelH264Decoder* decoder_ = nullptr;
  QelUint outLayer_ = 0;
  bool key_ = false;  // units of temporal layer 0
};

using H264DecoderTest = H264DecoderFixture<::testing::Test, 1>;

TEST_F(H264DecoderTest, DecodesAHandMadeIntraPicture) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(2, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 2)));
  EXPECT_EQ(1u, outLayer_);
  EXPECT_EQ(32u, QelH264DecoderGetSLyrWidth(decoder_, 0));
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = true;
  ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
  EXPECT_FALSE(more);
  // DC prediction without neighbours: mid-grey everywhere.
  EXPECT_EQ(128, QelVideoFrameGetPlaneData(&frame, 0)[17]);
  EXPECT_EQ(26, QelDecodedImageInfoGetQp(&info, 0));
  EXPECT_EQ(58u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
  QelVideoFrameDestruct(&frame);
}

// Pictures whose macroblock count would exceed what the level (or any
// level) allows are refused before anything is allocated for them.
TEST_F(H264DecoderTest, RefusesPicturesBeyondTheLimits) {
  struct Case {
    QelUint widthMbs, heightMbs, level;
  };
  const Case cases[] = {{65536, 65536, 51}, {70000, 1, 62}, {120, 68, 30}, {1024, 137, 62}};
  for (const Case& c : cases) EXPECT_EQ(30u, Decode(H264DecTestSps(c.widthMbs, c.heightMbs, c.level))) << c.widthMbs;
  EXPECT_EQ(0u, Decode(H264DecTestSps(120, 68, 40)));
  EXPECT_EQ(30u, Decode(H264DecTestSps(2, 1, 30, 17)));
}

TEST(H264DecoderPpsTest, RefusesIdsAbove255AndMoreThan16References) {
  std::vector<QelH264Pps> list(QEL_H264_DEC_PPS_SLOTS);
  list[44].pic_init_qp_minus26 = 7;
  struct Case {
    QelUint id, refsMinus1;
    bool accepted;
  };
  const Case cases[] = {{300, 0, false}, {255, 0, true}, {3, 15, true}, {4, 16, false}, {5, 255, false}};
  for (const Case& c : cases) {
    std::vector<QelUint8> rbsp = H264DecTestPps(c.id, c.refsMinus1);
    rbsp.insert(rbsp.end(), 16, 1);
    QelH264BitReader reader;
    QelBitstreamConstruct(&reader, rbsp.data() + 1, static_cast<QelUint>(rbsp.size() - 1), 0);
    reader.size = static_cast<QelUint>(rbsp.size() - 17);
    QelH264Pps* slot = nullptr;
    EXPECT_EQ(c.accepted, QelGetPpsRbsp(&reader, list.data(), &slot) > 0) << c.id;
  }
  EXPECT_EQ(7, list[44].pic_init_qp_minus26);
}

// A P slice (frame_num 1) over one macroblock: the active reference count
// (minus 1, or none for the PPS default), then the macroblock's first
// syntax elements as given.
std::vector<QelUint8> H264DecTestPSlice(QelInt refsMinus1, const std::vector<QelUint>& mbUes) {
  H264DecTestBits b(2, 1);
  b.Ue(0).Ue(5).Ue(0).Bits(1, 4);
  if (refsMinus1 < 0)
    b.Bits(0, 1);
  else
    b.Bits(1, 1).Ue(static_cast<QelUint>(refsMinus1));
  b.Bits(0, 1).Bits(0, 1).Se(0).Ue(1).Ue(0);
  for (QelUint v : mbUes) b.Ue(v);
  return b.Finish();
}

TEST_F(H264DecoderTest, RefusesMacroblockValuesOutsideTheSyntax) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(1, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  EXPECT_EQ(32u, Decode(H264DecTestIdrSlice(0, 1, 26)));    // mb_type
  EXPECT_EQ(32u, Decode(H264DecTestIdrSlice(0, 1, 3, 4)));  // intra_chroma_pred_mode
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1)));
  struct Case {
    const char* what;
    QelInt refsMinus1;
    std::vector<QelUint> mb;
    QelH264CodecResult result;
  };
  const Case cases[] = {
      {"mb_type", -1, {31}, 32},
      {"sub_mb_type", -1, {3, 0, 4, 0, 0}, 32},
      {"ref_idx_l0 beyond the active references", 2, {0, 3}, 32},
      {"num_ref_idx_l0_active_minus1 above 15", 16, {0}, 27},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Decode(H264DecTestPSlice(c.refsMinus1, c.mb))) << c.what;
}

// A slice received twice must neither complete the picture early nor
// count its macroblocks twice.
TEST_F(H264DecoderTest, DuplicateSliceIsRefusedAndCountedOnce) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(2, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1)));
  EXPECT_EQ(0u, outLayer_);
  EXPECT_EQ(26u, Decode(H264DecTestIdrSlice(0, 1)));
  EXPECT_EQ(0u, outLayer_);
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(1, 1)));
  EXPECT_EQ(1u, outLayer_);
  // A slice of the completed picture again starts no new picture, nor a
  // new access unit: the completed picture still goes out.
  EXPECT_EQ(26u, Decode(H264DecTestIdrSlice(1, 1)));
  EXPECT_EQ(0u, outLayer_);
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = false;
  EXPECT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
  QelVideoFrameDestruct(&frame);
}

// An I_PCM macroblock's samples reach the picture unchanged (QP 0: the loop
// filter leaves them alone), and a P picture of one P_Skip macroblock copies
// them.
TEST_F(H264DecoderTest, PcmSamplesAndSkippedMacroblocks) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(1, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  H264DecTestBits idr(3, 5);
  idr.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(0).Bits(0, 1).Bits(0, 1).Se(0).Ue(0).Se(0).Se(0).Ue(25);
  idr.Bits(0, 3);  // the mb_type code left the reader 3 bits past a byte boundary: pcm_alignment_zero_bits
  std::vector<QelUint8> samples(384);
  for (QelUint i = 0; i < samples.size(); ++i) samples[i] = static_cast<QelUint8>(1 + (i * 7) % 250);
  for (QelUint8 v : samples) idr.Bits(v, 8);
  H264DecTestBits skip(2, 1);
  skip.Ue(0).Ue(5).Ue(0).Bits(1, 4).Bits(0, 1).Bits(0, 1).Bits(0, 1).Se(0).Ue(0).Se(0).Se(0).Ue(1);
  const std::vector<std::vector<QelUint8>> pictures = {idr.Finish(), skip.Finish()};
  for (const std::vector<QelUint8>& picture : pictures) {
    ASSERT_EQ(0u, Decode(picture));
    ASSERT_EQ(1u, outLayer_);
    QelVideoFrame frame;
    QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelBool more = false;
    ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
    const QelUint offsets[3] = {0, 256, 320}, sizes[3] = {16, 8, 8};
    for (QelUint plane = 0; plane < 3; ++plane) {
      const QelUint8* data = QelVideoFrameGetPlaneData(&frame, plane);
      const QelSizeT pitch = QelVideoFrameGetImpl(&frame)->planes[plane].pitch;
      for (QelUint r = 0; r < sizes[plane]; ++r)
        for (QelUint c = 0; c < sizes[plane]; ++c)
          ASSERT_EQ(samples[offsets[plane] + r * sizes[plane] + c], data[r * pitch + c])
              << plane << " " << r << " " << c;
    }
    QelVideoFrameDestruct(&frame);
  }
}

TEST_F(H264DecoderTest, RefusesUnitsAbove100000Bytes) {
  std::vector<QelUint8> unit(100001, 0x55);
  unit[0] = 0x06;
  EXPECT_EQ(36u, Decode(unit));
  // 100000 bytes pass the first check, but not with the 500 guard bytes.
  unit.resize(100000);
  EXPECT_EQ(36u, Decode(unit));
}

TEST_F(H264DecoderTest, NalUnitTypesOutsideTheDecoderAreSkippedOrRefused) {
  for (QelUint type : {9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 19u, 21u, 31u})
    EXPECT_EQ(0u, Decode({static_cast<QelUint8>(type), 0x80})) << type;
  // A scalable slice cut inside its header extension.
  EXPECT_EQ(35u, Decode({0x74, 0x80}));
  for (QelUint type : {2u, 3u, 4u}) EXPECT_EQ(23u, Decode({static_cast<QelUint8>(0x20 | type), 0x80})) << type;
}

// An SPS with the given profile, optional high-profile fields, frame_num
// width and frame_mbs_only_flag.
std::vector<QelUint8> H264DecTestSpsFields(QelUint id, QelUint profile, QelUint bitDepthLuma, QelUint log2FrameNum,
                                           QelUint frameMbsOnly) {
  H264DecTestBits b(3, 7);
  b.Bits(profile, 8).Bits(0, 8).Bits(30, 8).Ue(id);
  if (profile == 100) b.Ue(1).Ue(bitDepthLuma).Ue(0).Bits(0, 1).Bits(0, 1);
  b.Ue(log2FrameNum).Ue(2).Ue(1).Bits(0, 1).Ue(0).Ue(0).Bits(frameMbsOnly, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return b.Finish();
}

TEST_F(H264DecoderTest, SequenceParameterSetsWithinTheSubset) {
  struct Case {
    const char* what;
    QelUint id, profile, bitDepthLuma, log2FrameNum, frameMbsOnly;
    QelH264CodecResult result;
  };
  const Case cases[] = {
      {"baseline", 0, 66, 0, 0, 1, 0},
      {"high, 4:2:0 8-bit", 1, 100, 0, 0, 1, 0},
      {"high, 10-bit luma", 2, 100, 2, 0, 1, 30},
      {"frame_num of 16 bits", 3, 66, 0, 12, 1, 0},
      {"frame_num of 17 bits", 4, 66, 0, 13, 1, 30},
      {"field coding", 5, 66, 0, 0, 0, 30},
      {"id 32", 32, 66, 0, 0, 1, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, Decode(H264DecTestSpsFields(c.id, c.profile, c.bitDepthLuma, c.log2FrameNum, c.frameMbsOnly)))
        << c.what;
}

// An SPS replaced in its slot under the layer (here with a wider frame_num)
// counts as a new sequence, which only an IDR picture may start.
TEST_F(H264DecoderTest, ReplacedSpsNeedsAnIdrPicture) {
  ASSERT_EQ(0u, Decode(H264DecTestSpsFields(0, 66, 0, 0, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestSpsFields(0, 66, 0, 2, 1)));
  H264DecTestBits p(2, 1);
  p.Ue(0).Ue(5).Ue(0).Bits(1, 6).Bits(0, 1).Bits(0, 1).Bits(0, 1).Se(0).Ue(1).Ue(0).Ue(0).Ue(0).Ue(0).Ue(0);
  EXPECT_EQ(55u, Decode(p.Finish()));
}

// A cropping window that leaves no sample is refused.
TEST_F(H264DecoderTest, RefusesCroppingOfEverySample) {
  for (QelUint crop : {7u, 8u}) {
    H264DecTestBits b(3, 7);
    b.Bits(66, 8).Bits(0, 8).Bits(30, 8).Ue(0).Ue(0).Ue(2).Ue(1).Bits(0, 1).Ue(0).Ue(0).Bits(1, 1).Bits(1, 1);
    b.Bits(1, 1).Ue(crop).Ue(0).Ue(0).Ue(0).Bits(0, 1);
    EXPECT_EQ(crop < 8 ? 0u : 30u, Decode(b.Finish())) << crop;
  }
}

TEST_F(H264DecoderTest, SliceHeadersWithinTheSubset) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(1, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  struct Case {
    const char* what;
    QelUint sliceType;
    QelInt qpDelta;
    bool withData;
    QelH264CodecResult result;
  };
  const Case cases[] = {
      {"B slice", 1, 0, true, 25},        {"B slice, all of the picture", 6, 0, true, 25},
      {"QP below 0", 7, -27, true, 37},   {"QP above 51", 7, 26, true, 37},
      {"no slice data", 7, 0, false, 35}, {"I slice", 7, 0, true, 0},
  };
  for (const Case& c : cases) {
    H264DecTestBits b(3, 5);
    b.Ue(0).Ue(c.sliceType).Ue(0).Bits(0, 4).Ue(0).Bits(0, 1).Bits(0, 1).Se(c.qpDelta).Ue(1);
    if (c.withData) b.Ue(3).Ue(0).Se(0).Bits(1, 1);
    EXPECT_EQ(c.result, Decode(b.Finish())) << c.what;
  }
}

// An SEI unit with one user-data message (16-byte id, text) and then,
// optionally, a second message of the given type with an empty payload.
std::vector<QelUint8> H264DecTestUserData(const std::string& id, const std::string& text, int secondType = -1) {
  H264DecTestBits b(0, 6);
  b.Bits(5, 8).Bits(static_cast<QelUint>(id.size() + text.size()), 8);
  for (char c : id + text) b.Bits(static_cast<QelUint8>(c), 8);
  if (secondType >= 0) b.Bits(static_cast<QelUint>(secondType), 8).Bits(0, 8);
  return b.Finish();
}

TEST_F(H264DecoderTest, CodecVersionMessage) {
  struct Case {
    std::string text;
    QelH264CodecResult result;
    QelUint version;
  };
  const Case cases[] = {{"0:enc", 0, 2}, {"5:enc", 0, 5}, {"0x3:x", 0, 3}, {"6:enc", 60, 3}, {"4 without colon", 0, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Decode(H264DecTestUserData("ZoketCodecVerNum", c.text))) << c.text;
    EXPECT_EQ(c.version, QelH264DecoderGetCodecVersion(decoder_)) << c.text;
  }
  // Other user data is skipped and the next message read: a recovery point
  // is not kept, 49.
  EXPECT_EQ(49u, Decode(H264DecTestUserData("x264 build 164..", "options", 6)));
}

TEST_F(H264DecoderTest, DisplayOrientationReachesTheImageInfo) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(1, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  struct Case {
    QelUint rotation, period, degrees;
    bool currentOnly;
  };
  const Case cases[] = {{16384, 0, 90, true}, {49152, 1, 270, false}};
  QelUint idrPicId = 0;
  for (const Case& c : cases) {
    H264DecTestBits b(0, 6);
    const QelUint payloadBits = 3 + 16 + (c.period == 0 ? 1 : 3) + 1;
    b.Bits(47, 8).Bits((payloadBits + 7) / 8, 8).Bits(0, 3).Bits(c.rotation, 16).Ue(c.period).Bits(0, 1);
    if (payloadBits % 8 != 0) b.Bits(1, 1).Bits(0, 7 - payloadBits % 8);
    ASSERT_EQ(0u, Decode(b.Finish()));
    ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1, 3, 0, ++idrPicId)));
    QelVideoFrame frame;
    QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelBool more = false;
    ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
    EXPECT_EQ(c.degrees, info.rotation);
    EXPECT_EQ(c.currentOnly, info.rotationCurrentOnly);
    ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1, 3, 0, ++idrPicId)));
    ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
    EXPECT_EQ(c.currentOnly ? 0u : c.degrees, info.rotation);
    QelVideoFrameDestruct(&frame);
  }
}

// A prefix NAL unit for an IDR base-layer slice: its output flag, and the
// payload's store_ref_base_pic_flag and additional extension flag.
std::vector<QelUint8> H264DecTestPrefix(QelUint outputFlag, QelUint extension) {
  H264DecTestBits b(3, 14);
  b.Bits(1, 1).Bits(1, 1).Bits(0, 6).Bits(1, 1).Bits(0, 3).Bits(0, 4).Bits(0, 3).Bits(0, 1).Bits(0, 1);
  b.Bits(outputFlag, 1).Bits(3, 2).Bits(0, 1).Bits(extension, 1);
  return b.Finish();
}

TEST_F(H264DecoderTest, PrefixNalUnitGivesTheOutputFlag) {
  ASSERT_EQ(0u, Decode(H264DecTestSps(1, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  EXPECT_EQ(52u, Decode(H264DecTestPrefix(0, 1)));
  EXPECT_EQ(35u, Decode({0x6E, 0x80}));
  // A non-reference picture's prefix holds its three extension bytes only,
  // or trailing bits after them.
  EXPECT_EQ(0u, Decode({0x0E, 0x80, 0x80, 0x07}));
  EXPECT_EQ(0u, Decode({0x0E, 0x80, 0x80, 0x07, 0x80}));
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = false;
  for (QelUint outputFlag : {0u, 1u}) {
    ASSERT_EQ(0u, Decode(H264DecTestPrefix(outputFlag, 0)));
    ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1, 3, 0, outputFlag)));
    ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
    EXPECT_EQ(outputFlag == 1, info.display);
  }
  // Without a prefix the slice's picture is for output.
  ASSERT_EQ(0u, Decode(H264DecTestPrefix(0, 0)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1, 3, 0, 2)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 1, 3, 0, 3)));
  ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
  EXPECT_TRUE(info.display);
  QelVideoFrameDestruct(&frame);
}

// An SEI NAL unit holding one message below 255 that write() produces
// with its size, with start-code emulation prevented.
template <class Write>
std::vector<QelUint8> H264DecTestSei(QelUint payloadType, Write write) {
  std::vector<QelUint8> rbsp(512);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, rbsp.data(), static_cast<QelUint>(rbsp.size()), 0);
  QelBitstreamWriteBits(&cursor, payloadType, 8);
  write(&cursor);
  QelBitstreamWriteTrailingBits(&cursor);
  rbsp.resize(cursor.bytePosition);
  std::vector<QelUint8> unit = {6};
  QelUint zeros = 0;
  for (QelUint8 byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      unit.push_back(3);
      zeros = 0;
    }
    unit.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// The layer table follows the scalability information and the layers it
// says are not present: DQ ids per temporal level, 0 always first.
TEST_F(H264DecoderTest, ScalabilityInformationRebuildsTheLayerTable) {
  const QelVideoDqTable& table = decoder_->sei.dqTable;
  EXPECT_EQ(1, QelVideoDqTableGetListSize(&table, 0));
  QelH264ScalabilityInfo info;
  ASSERT_NE(nullptr, QelH264ScalabilityInfoConstruct(&info, 4, QelAllocatorGetDefault()));
  // Layers 0..3: (T0, D0), (T0, D1), (T1, D1 Q1), (T1, D2).
  const QelUint8 temporal[] = {0, 0, 1, 1}, dependency[] = {0, 1, 1, 2}, quality[] = {0, 0, 1, 0};
  for (QelUint i = 0; i < 4; ++i) {
    info.layers[i]->temporal_id = temporal[i];
    info.layers[i]->dependency_id = dependency[i];
    info.layers[i]->quality_id = quality[i];
  }
  ASSERT_EQ(0u, Decode(H264DecTestSei(24, [&](QelBitstream* c) { return QelH264ScalabilityInfoWrite(&info, c); })));
  QelH264ScalabilityInfoDestruct(&info);
  EXPECT_TRUE(decoder_->sei.scalabilityInfoReceived);
  EXPECT_EQ(2, QelVideoDqTableGetNumTemporalLevels(&table));
  EXPECT_EQ(2, QelVideoDqTableGetListSize(&table, 0));
  EXPECT_EQ(16, QelVideoDqTableGet(&table, 0, 1));
  EXPECT_EQ(3, QelVideoDqTableGetListSize(&table, 1));
  EXPECT_EQ(17, QelVideoDqTableGet(&table, 1, 1));
  EXPECT_EQ(32, QelVideoDqTableGet(&table, 1, 2));

  QelH264SeiLayersNotPresent absent{};
  absent.count = 1;
  absent.layer_id[0] = 3;
  ASSERT_EQ(0u,
            Decode(H264DecTestSei(28, [&](QelBitstream* c) { return QelH264SeiLayersNotPresentWrite(&absent, c); })));
  EXPECT_EQ(2, QelVideoDqTableGetListSize(&table, 1));
  EXPECT_EQ(-1, QelVideoDqTableFind(&table, 1, 32));
}

struct H264DecoderEnhancementCase {
  const char* name;
  QelUint widthMbs, heightMbs;  // of the enhancement layer; the base layer is 4x3
  bool listed;                  // the layer table lists dependency layer 1
  bool idr;
  QelH264CodecResult expected;
  QelUint spatialRatio;
};

using H264DecoderEnhancementTest = H264DecoderFixture<::testing::TestWithParam<H264DecoderEnhancementCase>, 2>;

// An EI slice of dependency layer 1 over subset SPS 0 and PPS 0, predicted
// from layer 0: mbs macroblocks, each signalled as not in base mode and
// coded as Intra_16x16 DC prediction without residual.
std::vector<QelUint8> H264DecTestEnhancementSlice(bool idr, QelUint mbs) {
  H264DecTestBits b(3, 20);
  b.Bits(1, 1).Bits(idr ? 1 : 0, 1).Bits(0, 6).Bits(0, 1).Bits(1, 3).Bits(0, 4);
  b.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
  b.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(0);           // first_mb_in_slice, EI, PPS 0, frame_num, idr_pic_id
  b.Bits(0, 1).Bits(0, 1);                        // IDR marking
  b.Se(0).Ue(1);                                  // slice_qp_delta, no deblocking
  b.Ue(0).Bits(0, 1);                             // ref_layer_dq_id, constrained_intra_resampling_flag
  b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);  // not skipped, adaptive base mode, motion, residual
  for (QelUint i = 0; i < mbs; ++i)
    b.Bits(0, 1).Ue(3).Ue(0).Se(0).Bits(1, 1);  // base_mode_flag, I_16x16_2_0_0, DC chroma, QP, empty DC
  return b.Finish();
}

// Subset SPS 0 of an enhancement layer of the given size, in place.
void H264DecTestSetSubsetSps(QelH264Decoder* decoder, QelUint widthMbs, QelUint heightMbs) {
  QelH264Sps& sps = decoder->subsetSpsList[0];
  sps.profile_idc = 83;
  sps.level_idc = 30;
  sps.pic_width_in_mbs_minus1 = static_cast<QelUint16>(widthMbs - 1);
  sps.pic_height_in_map_units_minus1 = static_cast<QelUint16>(heightMbs - 1);
  sps.max_num_ref_frames = 1;
  sps.pic_order_cnt_type = 2;
  sps.chroma_phase_y_plus1 = 1;
  sps.seq_ref_layer_chroma_phase_y_plus1 = 1;
  sps.slice_header_restriction_flag = 1;
}

TEST_P(H264DecoderEnhancementTest, SizesTheLayerAgainstTheLayerBelow) {
  const H264DecoderEnhancementCase& c = GetParam();
  QelH264ScalabilityInfo info;
  ASSERT_NE(nullptr, QelH264ScalabilityInfoConstruct(&info, c.listed ? 2 : 1, QelAllocatorGetDefault()));
  QelH264ScalabilityLayerConstruct(info.layers[0], 0, 0, 0, 0);
  if (c.listed) QelH264ScalabilityLayerConstruct(info.layers[1], 1, 0, 1, 0);
  ASSERT_EQ(0u, Decode(H264DecTestSei(24, [&](QelBitstream* w) { return QelH264ScalabilityInfoWrite(&info, w); })));
  QelH264ScalabilityInfoDestruct(&info);
  EXPECT_EQ(c.listed ? 1 : -1, QelVideoDqTableFind(&decoder_->sei.dqTable, 0, 16));
  ASSERT_EQ(0u, Decode(H264DecTestSps(4, 3)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 12)));
  H264DecTestSetSubsetSps(decoder_, c.widthMbs, c.heightMbs);
  EXPECT_EQ(c.expected, Decode(H264DecTestEnhancementSlice(c.idr, c.widthMbs * c.heightMbs)));
  const QelH264DecLayer* layer = decoder_->layers[decoder_->activeBank][1];
  if (c.listed && c.expected == 0) {
    // The layer's picture is complete: mid-grey throughout.
    EXPECT_EQ(2u, outLayer_);
    EXPECT_EQ(2u, decoder_->layersDone[decoder_->activeBank]);
    EXPECT_EQ(128, layer->picture->planes.y[0]);
    EXPECT_EQ(c.widthMbs * c.heightMbs, layer->mbCount);
    EXPECT_EQ(c.spatialRatio, layer->spatialRatio);
    EXPECT_EQ(c.spatialRatio, layer->sibling->spatialRatio);
  }
  if (!c.listed || !c.idr) {
    EXPECT_EQ(nullptr, layer->mbs);
  }
}

INSTANTIATE_TEST_SUITE_P(Layers, H264DecoderEnhancementTest,
                         ::testing::Values(H264DecoderEnhancementCase{"SameSize", 4, 3, true, true, 0, 0},
                                           H264DecoderEnhancementCase{"TwiceAsLarge", 8, 6, true, true, 0, 1},
                                           H264DecoderEnhancementCase{"ThreeTimesAsLarge", 12, 9, true, true, 44, 0},
                                           H264DecoderEnhancementCase{"TwiceAsWideOnly", 8, 3, true, true, 44, 0},
                                           H264DecoderEnhancementCase{"FirstSliceNotIdr", 8, 6, true, false, 27, 0},
                                           H264DecoderEnhancementCase{"NotInTheLayerTable", 12, 9, false, true, 9, 0}),
                         [](const ::testing::TestParamInfo<H264DecoderEnhancementCase>& info) {
                           return std::string(info.param.name);
                         });

// Which layer of a two-layer access unit goes out, by loop mode and by
// the layers that arrived.
struct H264DecoderOutputCase {
  const char* name;
  QelUint loopMode;
  bool enhancementArrives;
  QelUint requested;
  QelH264CodecResult expected;
};

class H264DecoderOutputTest : public H264DecoderFixture<::testing::TestWithParam<H264DecoderOutputCase>, 2> {};

TEST_P(H264DecoderOutputTest, HandsOutTheLayerThatMayGoOut) {
  const H264DecoderOutputCase& c = GetParam();
  ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, c.loopMode));
  ASSERT_EQ(0u, Decode(H264DecTestSps(4, 3)));
  ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  H264DecTestSetSubsetSps(decoder_, 8, 6);
  // Without scalability information the enhancement slice is taken for
  // the next layer due: before the base layer that is layer 0, which has
  // nothing to predict from.
  EXPECT_EQ(20u, Decode(H264DecTestEnhancementSlice(true, 48)));
  ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 12)));
  EXPECT_EQ(1u, outLayer_);
  if (c.enhancementArrives) {
    ASSERT_EQ(0u, Decode(H264DecTestEnhancementSlice(true, 48)));
    EXPECT_EQ(2u, outLayer_);
  }
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = false;
  EXPECT_EQ(c.expected, QelH264DecoderGetVideoFrame(decoder_, c.requested, &frame, &info, &more));
  if (c.expected == 0) {
    EXPECT_EQ(c.requested == 0 ? 64u : 128u, QelVideoFrameGetWidth(&frame));
    // Once per access unit.
    EXPECT_EQ(58u, QelH264DecoderGetVideoFrame(decoder_, c.requested, &frame, &info, &more));
  }
  if (c.expected == 47) {
    EXPECT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 1, &frame, &info, &more));
  }
  QelVideoFrameDestruct(&frame);
}

INSTANTIATE_TEST_SUITE_P(Layers, H264DecoderOutputTest,
                         ::testing::Values(H264DecoderOutputCase{"TopLayer", 1, true, 1, 0},
                                           H264DecoderOutputCase{"BaseOfKeyUnit", 1, true, 0, 0},
                                           H264DecoderOutputCase{"BaseInSingleLoop", 0, true, 0, 47},
                                           H264DecoderOutputCase{"MissingAboveIdr", 2, false, 1, 46},
                                           H264DecoderOutputCase{"BaseWithoutEnhancement", 2, false, 0, 0}),
                         [](const ::testing::TestParamInfo<H264DecoderOutputCase>& info) {
                           return std::string(info.param.name);
                         });

// Samples of I_PCM macroblocks: a pattern per macroblock, none of them 0
// so that the bytes need no emulation prevention.
QelUint8 H264DecTestPcmSample(QelUint mb, QelUint i) { return static_cast<QelUint8>(40 + 37 * mb + (i * 7) % 61); }

// An IDR slice (loop filter off) of count I_PCM macroblocks, with the
// pattern above or every sample 77.
std::vector<QelUint8> H264DecTestPcmIdrSlice(QelUint count, bool uniform) {
  H264DecTestBits b(3, 5);
  b.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(0).Bits(0, 1).Bits(0, 1).Se(0).Ue(1);
  for (QelUint mb = 0; mb < count; ++mb) {
    b.Ue(25).Align();
    for (QelUint i = 0; i < 384; ++i) b.Bits(uniform ? 77u : H264DecTestPcmSample(mb, i), 8);
  }
  return b.Finish();
}

// A P slice (loop filter off) of count P_L0_16x16
// macroblocks moved one sample to the left, each with the DC coefficient 1
// in the four 4x4 blocks of its first 8x8 block.
std::vector<QelUint8> H264DecTestMovedPSlice(QelUint count, QelUint frameNum = 1) {
  H264DecTestBits b(2, 1);
  b.Ue(0).Ue(5).Ue(0).Bits(frameNum, 4).Bits(0, 1).Bits(0, 1).Bits(0, 1).Se(0).Ue(1);
  for (QelUint mb = 0; mb < count; ++mb) {
    b.Ue(0).Ue(0).Se(mb == 0 ? 4 : 0).Se(0).Ue(2).Se(0);  // skip run, type, mvd, cbp 1, QP
    for (QelUint block = 0; block < 4; ++block)
      b.Raw(
          "01"
          "0"
          "1");  // (1,1), sign +, no zeros
  }
  return b.Finish();
}

// The header of a slice of dependency layer 1 (or of quality layer 1 of
// dependency layer 0) that predicts from layer 0, the loop filter off: EI of
// an IDR picture or EP, up to the skip flag.
H264DecTestBits H264DecTestLayerHeader(bool intra, QelUint frameNum, bool quality = false, QelUint firstMb = 0,
                                       QelUint qualityOfDependency = 0) {
  H264DecTestBits b(3, 20);
  const QelUint dependencyId = quality ? qualityOfDependency : 1;
  b.Bits(1, 1).Bits(intra ? 1 : 0, 1).Bits(0, 6).Bits(0, 1).Bits(dependencyId, 3).Bits(quality ? 1 : 0, 4);
  b.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
  b.Ue(firstMb).Ue(intra ? 7 : 5).Ue(0).Bits(intra ? 0 : frameNum, 4);
  if (intra) b.Ue(0);  // idr_pic_id
  // A quality layer has no reference syntax of its own and no reference layer to name.
  if (quality) return b.Se(0).Ue(1);  // QP, no loop filter
  if (intra)
    b.Bits(0, 2);  // IDR marking
  else
    b.Bits(0, 1).Bits(0, 1).Bits(0, 1);  // no override, no list modification, sliding window
  b.Se(0).Ue(1).Ue(0).Bits(0, 1);        // QP, no loop filter, ref_layer_dq_id, no constrained resampling
  return b;
}

// Such a slice with every prediction flag signalled per macroblock; each
// macroblock's bits as given (in EP behind a skip run of 0).
std::vector<QelUint8> H264DecTestLayerSlice(bool intra, QelUint count, const std::string& mbBits, QelUint frameNum = 1,
                                            bool quality = false, QelUint firstMb = 0,
                                            QelUint qualityOfDependency = 0) {
  H264DecTestBits b = H264DecTestLayerHeader(intra, frameNum, quality, firstMb, qualityOfDependency);
  b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);
  for (QelUint mb = 0; mb < count; ++mb) {
    if (!intra) b.Ue(0);
    b.Raw(mbBits);
  }
  return b.Finish();
}

// Macroblocks of a layer slice, each in base mode without coded residual:
// EI; EP with the residual of the layer below; EP without it.
constexpr const char* kH264DecTestIntraFromBelow = "11";
constexpr const char* kH264DecTestResidualFromBelow = "111";
constexpr const char* kH264DecTestMotionFromBelow = "101";

// The visible samples of a layer's current picture, plane by plane (of
// the active bank unless told).
std::vector<QelUint8> H264DecTestLayerSamples(const QelH264Decoder* decoder, QelUint index, QelInt bank = -1) {
  const QelH264DecLayer* layer = decoder->layers[bank < 0 ? decoder->activeBank : static_cast<QelUint>(bank)][index];
  const QelVideoCodecPicture& p = layer->picture->planes;
  std::vector<QelUint8> samples;
  const QelUint w = 16u * layer->widthMbs, h = 16u * layer->heightMbs;
  for (QelUint r = 0; r < h; ++r) samples.insert(samples.end(), p.y + r * p.lumaStride, p.y + r * p.lumaStride + w);
  for (const QelUint8* plane : {p.u, p.v})
    for (QelUint r = 0; r < h / 2; ++r)
      samples.insert(samples.end(), plane + r * p.chromaStride, plane + r * p.chromaStride + w / 2);
  return samples;
}

class H264DecoderInterLayerTest : public H264DecoderFixture<::testing::Test, 2> {
 protected:
  void SetUp() override {
    H264DecoderFixture::SetUp();
    ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, 2));
    ASSERT_EQ(0u, Decode(H264DecTestSps(2, 2)));
    ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
  }
  // A same-size layer over an I_PCM key picture, taken over whole by the
  // layer above (base_), then the layer below's picture moved by one
  // sample with some residual (moved_); the layer above of that picture
  // is left to the test.
  void DecodeKeyThenMoved() {
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
    ASSERT_EQ(2u, outLayer_);
    base_ = H264DecTestLayerSamples(decoder_, 0);
    EXPECT_TRUE(base_ == H264DecTestLayerSamples(decoder_, 1));
    ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
    EXPECT_EQ(1u, outLayer_);
    moved_ = H264DecTestLayerSamples(decoder_, 0);
  }
  // Asks for the layer's picture: the result, and whether it went out
  // concealed.
  QelH264CodecResult TakeOut(QelUint layer, bool* concealed = nullptr) {
    QelVideoFrame frame;
    QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelBool more = false;
    const QelH264CodecResult r = QelH264DecoderGetVideoFrame(decoder_, layer, &frame, &info, &more);
    if (concealed != nullptr) *concealed = r == 0 && info.concealed;
    QelVideoFrameDestruct(&frame);
    return r;
  }
  bool TakeConcealed(QelUint layer) {
    bool concealed = false;
    TakeOut(layer, &concealed);
    return concealed;
  }
  std::vector<QelUint8> base_, moved_;
};

// At the same size, base-mode macroblocks of an EI picture copy the layer
// below; those of an EP picture take its motion and, with residual
// prediction, its residual: without anything coded of their own the layer
// equals the layer below.
TEST_F(H264DecoderInterLayerTest, SameSizeLayerTakesOverTheLayerBelow) {
  DecodeKeyThenMoved();
  EXPECT_EQ(H264DecTestPcmSample(3, 5), base_[16 * 32 + 16 + 5]);
  // Moved one sample, plus the residual of the first 8x8 block.
  EXPECT_NE(base_[1], moved_[0]);
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestResidualFromBelow)));
  ASSERT_EQ(2u, outLayer_);
  EXPECT_TRUE(moved_ == H264DecTestLayerSamples(decoder_, 1));
  // Without residual prediction only the motion is taken over.
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 2)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestMotionFromBelow, 2)));
  const std::vector<QelUint8> withResidual = H264DecTestLayerSamples(decoder_, 0);
  const std::vector<QelUint8> motionOnly = H264DecTestLayerSamples(decoder_, 1);
  EXPECT_EQ(moved_[1], motionOnly[0]);
  EXPECT_NE(withResidual[0], motionOnly[0]);
  EXPECT_EQ(withResidual[12 * 32 + 12], motionOnly[12 * 32 + 12]);  // no residual coded there
}

// A layer whose slices did not arrive is built from the layer below when
// its picture is asked for: the motion of the layer below, no residual;
// the layer's next picture predicts from it.
TEST_F(H264DecoderInterLayerTest, MissingLayerIsBuiltFromTheLayerBelow) {
  DecodeKeyThenMoved();
  EXPECT_TRUE(TakeConcealed(1));
  const std::vector<QelUint8> built = H264DecTestLayerSamples(decoder_, 1);
  EXPECT_EQ(base_[1], built[0]);
  EXPECT_NE(moved_[0], built[0]);
  EXPECT_EQ(moved_[12 * 32 + 12], built[12 * 32 + 12]);
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 2)));
  EXPECT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestResidualFromBelow, 2)));
  EXPECT_EQ(2u, outLayer_);
}

// In a key access unit, the slices of a layer that come after its picture
// went out (concealed) are decoded into that picture, in the bank it went
// out from, with the references it was concealed from: it ends as if they
// had come in time. Once the layer's next key picture began they are too
// late.
TEST_F(H264DecoderInterLayerTest, LateSlicesOfAKeyPictureAreDecodedIntoIt) {
  key_ = true;
  DecodeKeyThenMoved();
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 2, kH264DecTestResidualFromBelow)));
  ASSERT_EQ(1u, outLayer_);
  const QelUint bank = decoder_->activeBank;
  EXPECT_TRUE(TakeConcealed(1));
  EXPECT_NE(bank, decoder_->activeBank);
  EXPECT_FALSE(moved_ == H264DecTestLayerSamples(decoder_, 1, static_cast<QelInt>(bank)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 2, kH264DecTestResidualFromBelow, 1, false, 2)));
  EXPECT_EQ(2u, outLayer_);
  EXPECT_TRUE(moved_ == H264DecTestLayerSamples(decoder_, 1, static_cast<QelInt>(bank)));
  // Its macroblocks are all decoded now: a repeated slice is refused.
  EXPECT_EQ(26u, Decode(H264DecTestLayerSlice(false, 2, kH264DecTestResidualFromBelow, 1, false, 2)));

  // The next key picture ends the wait of one that went out concealed.
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 2)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 2, kH264DecTestResidualFromBelow, 2)));
  const QelUint second = decoder_->activeBank;
  EXPECT_TRUE(TakeConcealed(1));
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 3)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestResidualFromBelow, 3)));
  EXPECT_EQ(2u, outLayer_);
  // Its missing slice now belongs to the key access unit in progress, whose
  // layer is complete.
  EXPECT_EQ(9u, Decode(H264DecTestLayerSlice(false, 2, kH264DecTestResidualFromBelow, 2, false, 2)));
  const QelH264DecLayer* waited = decoder_->layers[second][1];
  EXPECT_FALSE(waited->awaitingLate);
  EXPECT_EQ(0u, waited->frameList->dpb.numHeld);
}

// A skipped slice rebuilds its macroblocks from the layer below: its
// motion, no residual.
TEST_F(H264DecoderInterLayerTest, SkippedSliceTakesTheMotionOfTheLayerBelow) {
  DecodeKeyThenMoved();
  H264DecTestBits skipped = H264DecTestLayerHeader(false, 1);
  skipped.Bits(1, 1).Ue(3);  // slice_skip_flag, num_mbs_in_slice_minus1
  ASSERT_EQ(0u, Decode(skipped.Finish()));
  EXPECT_EQ(2u, outLayer_);
  const std::vector<QelUint8> built = H264DecTestLayerSamples(decoder_, 1);
  EXPECT_EQ(base_[1], built[0]);
  EXPECT_EQ(moved_[12 * 32 + 12], built[12 * 32 + 12]);
  // A skipped slice longer than the picture is refused.
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 2)));
  H264DecTestBits tooLong = H264DecTestLayerHeader(false, 2);
  tooLong.Bits(1, 1).Ue(4);
  EXPECT_EQ(35u, Decode(tooLong.Finish()));
}

// At twice the size, intra-from-base macroblocks up-sample the layer
// below: a flat picture stays flat.
TEST_F(H264DecoderInterLayerTest, DyadicLayerUpsamplesTheLayerBelow) {
  H264DecTestSetSubsetSps(decoder_, 4, 4);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, true)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 16, kH264DecTestIntraFromBelow)));
  ASSERT_EQ(2u, outLayer_);
  const std::vector<QelUint8> samples = H264DecTestLayerSamples(decoder_, 1);
  ASSERT_EQ(64u * 64u * 3 / 2, samples.size());
  for (QelSizeT i = 0; i < samples.size(); ++i) ASSERT_EQ(77, samples[i]) << "sample " << i;
}

// Levels are refined, but an I_PCM macroblock below has none: 32.
TEST_F(H264DecoderInterLayerTest, RefusesLevelPredictionOverPcm) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
  decoder_->subsetSpsList[0].seq_tcoeff_level_prediction_flag = 1;
  EXPECT_EQ(32u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
}

// An IDR slice at QP 51 of four I_16x16 macroblocks (DC prediction, loop
// filter off) whose DC levels are +level, -level, -level, +level.
std::vector<QelUint8> H264DecTestDcLevelIdrSlice(QelUint level, QelUint idrPicId) {
  H264DecTestBits b(3, 5);
  b.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(idrPicId).Bits(0, 1).Bits(0, 1).Se(25).Ue(1);
  for (const bool negative : {false, true, true, false}) {
    b.Ue(3).Ue(0).Se(0);
    if (level == 1) {
      b.Raw("01").Bits(negative ? 1 : 0, 1);  // one trailing one
    } else {
      // One level of 2 (level_prefix 0 for +2, 1 for -2).
      b.Raw("000101").Raw(negative ? "01" : "1");
    }
    b.Raw("1");  // no zeros before it
  }
  return b.Finish();
}

// Same-size layer 1 refines the levels of the DC-step picture below: its
// base-mode macroblocks take over Intra_16x16 with DC prediction and add
// the levels below, scaled from QP 51 to their own QP, to their own.
TEST_F(H264DecoderInterLayerTest, RefinesTheLevelsOfTheLayerBelow) {
  struct Case {
    const char* name;
    // Per macroblock: base_mode_flag and what follows it.
    std::string coded[4];
    // DC level of the picture the layer must equal.
    QelUint expectedLevel;
    // Quality layer 1 of the layer below rather than dependency layer 1.
    bool quality;
  };
  // cbp 1 (code 2), then mb_qp_delta to QP 45 or 51 once, then four luma
  // 4x4 blocks: empty, or one level of 1 at the DC position.
  const std::string empty = "1111";
  const auto own = [](const char* sign) { return std::string("01") + sign + "1" + "111"; };
  const std::string qp45 = "1011" + std::string("00000100110"), qp51 = "1011" + std::string("00000110010");
  const std::string keep = "1011" + std::string("1");
  const Case cases[] = {
      {"NothingCodedTakesTheLevelsBelow", {"11", "11", "11", "11"}, 1, false},
      {"LevelsBelowScaleToAFinerQp", {qp45 + empty, keep + empty, keep + empty, keep + empty}, 1, false},
      {"OwnLevelsAddToThoseBelow", {qp51 + own("0"), keep + own("1"), keep + own("1"), keep + own("0")}, 2, false},
      {"QualityLayerAddsItsLevels", {qp51 + own("0"), keep + own("1"), keep + own("1"), keep + own("0")}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 1, 2));
    ASSERT_EQ(0u, Decode(H264DecTestDcLevelIdrSlice(c.expectedLevel, 0)));
    const std::vector<QelUint8> expected = H264DecTestLayerSamples(decoder_, 0);
    ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, 2));
    ASSERT_EQ(0u, Decode(H264DecTestDcLevelIdrSlice(1, 1)));
    const std::vector<QelUint8> below = H264DecTestLayerSamples(decoder_, 0);
    decoder_->subsetSpsList[0].seq_tcoeff_level_prediction_flag = 1;
    H264DecTestBits b = H264DecTestLayerHeader(true, 0, c.quality);
    b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);
    for (const std::string& mb : c.coded) b.Raw(mb);
    ASSERT_EQ(0u, Decode(b.Finish()));
    ASSERT_EQ(2u, outLayer_);
    const std::vector<QelUint8> above = H264DecTestLayerSamples(decoder_, 1);
    EXPECT_TRUE(expected == above);
    EXPECT_EQ(c.expectedLevel == 1, below == above);
  }
}

// An EP macroblock predicting its residual from the layer below: with
// level prediction the DC levels of 1 below (QP 26) scale to nothing at
// QP 27, so only the motion taken over remains; predicted as samples the
// residual below stays.
TEST_F(H264DecoderInterLayerTest, LevelsBelowOneStepFinerVanish) {
  const auto run = [&](QelUint8 levels, bool residual) {
    TearDown();
    SetUp();
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    EXPECT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
    EXPECT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
    EXPECT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
    decoder_->subsetSpsList[0].seq_tcoeff_level_prediction_flag = levels;
    H264DecTestBits b = H264DecTestLayerHeader(false, 1);
    b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);
    for (QelUint mb = 0; mb < 4; ++mb) {
      // Skip run, base mode, then residual prediction with cbp 1 (QP 27,
      // four empty blocks) or neither.
      b.Ue(0).Raw("1");
      if (residual)
        b.Raw("1").Ue(2).Se(mb == 0 ? 1 : 0).Raw("1111");
      else
        b.Raw("0").Ue(0);
    }
    EXPECT_EQ(0u, Decode(b.Finish()));
    EXPECT_EQ(2u, outLayer_);
    return H264DecTestLayerSamples(decoder_, 1);
  };
  const std::vector<QelUint8> motionOnly = run(0, false);
  EXPECT_TRUE(motionOnly == run(1, true));
  EXPECT_FALSE(motionOnly == run(0, true));
}

// Before the loop filter of a layer that refines levels, a macroblock
// without coded residual filters with the QPs of the one before it (as
// carried on), except Intra_16x16 and the first macroblock.
TEST(H264DecLevels, MacroblocksWithoutResidualCarryTheQpsBefore) {
  struct Mb {
    QelUint8 type;
    QelUint8 hasResidual;
    QelUint8 qp;
    QelUint8 expected;
  };
  const Mb table[] = {{QEL_H264MB_Intra4x4, 0, 30, 30},   {QEL_H264MB_Intra4x4, 0, 20, 30},
                      {QEL_H264MB_Intra16x16, 0, 40, 40}, {QEL_H264MB_SkipP, 0, 10, 40},
                      {QEL_H264MB_InterP, 0, 11, 40},     {QEL_H264MB_InterP, 1, 12, 12},
                      {QEL_H264MB_Intra8x8, 0, 13, 12}};
  std::vector<QelH264Macroblock> mbs(std::size(table));
  for (QelSizeT i = 0; i < mbs.size(); ++i) {
    mbs[i].type = table[i].type;
    mbs[i].hasResidual = table[i].hasResidual;
    mbs[i].qpY = table[i].qp;
    mbs[i].qpCb = static_cast<QelUint8>(table[i].qp + 1);
    mbs[i].qpCr = static_cast<QelUint8>(table[i].qp + 2);
  }
  QelH264DecLayer layer{};
  layer.mbs = mbs.data();
  layer.mbCount = static_cast<QelUint>(mbs.size());
  QelH264DecLevelsCarryQps(&layer);
  for (QelSizeT i = 0; i < mbs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].expected, mbs[i].qpY);
    EXPECT_EQ(table[i].expected + 1, mbs[i].qpCb);
    EXPECT_EQ(table[i].expected + 2, mbs[i].qpCr);
  }
}

// In a single loop the layer below is not motion compensated when its
// intra prediction is constrained: the layer above still takes its motion
// and residual and comes out as in multiple loops.
TEST_F(H264DecoderInterLayerTest, SingleLoopLeavesTheLayerBelowUncompensated) {
  struct Case {
    QelUint loopMode;
    QelUint8 constrainedIntra;
    bool keyUnit;
    bool belowCompensated;
  };
  for (const Case c : {Case{2, 1, false, true}, Case{0, 0, false, true}, Case{0, 1, false, false},
                       Case{1, 1, false, false}, Case{1, 1, true, true}}) {
    SCOPED_TRACE(testing::Message() << "loop mode " << c.loopMode << ", constrained " << int{c.constrainedIntra}
                                    << ", key " << c.keyUnit);
    TearDown();
    SetUp();
    ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, c.loopMode));
    decoder_->ppsList[0].constrained_intra_pred_flag = c.constrainedIntra;
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
    const std::vector<QelUint8> key = H264DecTestLayerSamples(decoder_, 0);
    std::vector<QelUint8> unit = H264DecTestMovedPSlice(4);
    QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
    ASSERT_EQ(0u, QelH264DecoderDecode(decoder_, &buffer, c.keyUnit, 0, &outLayer_));
    const std::vector<QelUint8> below = H264DecTestLayerSamples(decoder_, 0);
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestResidualFromBelow)));
    ASSERT_EQ(2u, outLayer_);
    const std::vector<QelUint8> above = H264DecTestLayerSamples(decoder_, 1);
    // Moved one sample to the left, outside the residual.
    EXPECT_EQ(key[12 * 32 + 13], above[12 * 32 + 12]);
    EXPECT_EQ(c.belowCompensated, above == below);
  }
}

// A quality layer refines the picture of the layer below in place, so that
// the layer below's next picture predicts from the refined one; the
// layer's records in both banks share the layer below's references.
TEST_F(H264DecoderInterLayerTest, QualityLayerRefinesTheLayerBelowInPlace) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
  const std::vector<QelUint8> key = H264DecTestLayerSamples(decoder_, 0);
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow, 0, true)));
  ASSERT_EQ(2u, outLayer_);
  const QelH264DecLayer* below = decoder_->layers[decoder_->activeBank][0];
  const QelH264DecLayer* quality = decoder_->layers[decoder_->activeBank][1];
  EXPECT_EQ(below->picture, quality->picture);
  for (const QelH264DecLayer* record : {quality, static_cast<const QelH264DecLayer*>(quality->sibling),
                                        static_cast<const QelH264DecLayer*>(below->sibling)})
    EXPECT_EQ(below->frameList, record->frameList);
  EXPECT_TRUE(key == H264DecTestLayerSamples(decoder_, 0));
  // The layer below codes a residual that the quality layer leaves out.
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
  const std::vector<QelUint8> moved = H264DecTestLayerSamples(decoder_, 0);
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestMotionFromBelow, 1, true)));
  ASSERT_EQ(2u, outLayer_);
  const std::vector<QelUint8> refined = H264DecTestLayerSamples(decoder_, 0);
  EXPECT_EQ(key[1], refined[0]);
  EXPECT_NE(moved[0], refined[0]);
  // The next picture of the layer below moves the refined picture, not its
  // own, and adds the same residual: a sample of the first 8x8 block holds
  // the residual once, not twice.
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4, 2)));
  const std::vector<QelUint8> next = H264DecTestLayerSamples(decoder_, 0);
  EXPECT_EQ(moved[2 * 32 + 3], next[2 * 32 + 2]);
  EXPECT_EQ(refined[12 * 32 + 13], next[12 * 32 + 12]);
  // Its quality layer lost, the picture stays as the layer below decoded it.
  EXPECT_TRUE(TakeConcealed(1));
  EXPECT_TRUE(next == H264DecTestLayerSamples(decoder_, 1));
}

// An IDR slice at QP 51 whose four I_16x16 macroblocks add DC steps of
// +14, -14, -14 and +14 to their DC prediction, so that the loop filter
// (on or off) smooths the edges between them.
void H264DecTestSteppedMbs(H264DecTestBits* b, bool predicted) {
  for (const char* sign : {"0", "1", "1", "0"}) {
    if (predicted) b->Ue(0);               // skip run
    b->Ue(predicted ? 8 : 3).Ue(0).Se(0);  // I_16x16 DC prediction, no AC, chroma DC
    b->Raw("01").Raw(sign).Raw("1");       // one DC level of 1, no zeros before it
  }
}

std::vector<QelUint8> H264DecTestSteppedIdrSlice(bool filter, QelUint idrPicId) {
  H264DecTestBits b(3, 5);
  b.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(idrPicId).Bits(0, 1).Bits(0, 1).Se(25).Ue(filter ? 0 : 1);
  if (filter) b.Se(0).Se(0);
  H264DecTestSteppedMbs(&b, false);
  return b.Finish();
}

// The same four macroblocks in a P picture (frame_num frameNum), the loop
// filter on.
std::vector<QelUint8> H264DecTestSteppedPSlice(QelUint frameNum) {
  H264DecTestBits b(2, 1);
  b.Ue(0).Ue(5).Ue(0).Bits(frameNum, 4).Bits(0, 1).Bits(0, 1).Bits(0, 1).Se(25).Ue(0).Se(0).Se(0);
  H264DecTestSteppedMbs(&b, true);
  return b.Finish();
}

// An EI slice of the same-size layer 1 over a picture that is not IDR,
// every macroblock intra from the layer below, its loop filter off.
std::vector<QelUint8> H264DecTestIntraLayerSlice(QelUint frameNum) {
  H264DecTestBits b(3, 20);
  b.Bits(1, 1).Bits(0, 1).Bits(0, 6).Bits(0, 1).Bits(1, 3).Bits(0, 4);
  b.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
  b.Ue(0).Ue(7).Ue(0).Bits(frameNum, 4).Bits(0, 1);  // sliding window
  b.Se(0).Ue(1).Ue(0).Bits(0, 1);                    // QP, no loop filter, ref_layer_dq_id, no constrained resampling
  b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);
  for (QelUint mb = 0; mb < 4; ++mb) b.Raw(kH264DecTestIntraFromBelow);
  return b.Finish();
}

// A quality layer refines the picture of the layer below before that is
// filtered, so that the filter runs once, with the quality layer's
// records (here off); without the quality layer the picture goes out as
// the layer below filters it.
TEST_F(H264DecoderInterLayerTest, QualityLayerRefinesTheLayerBelowBeforeItIsFiltered) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 1, 2));
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(false, 0)));
  const std::vector<QelUint8> unfiltered = H264DecTestLayerSamples(decoder_, 0);
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(true, 1)));
  const std::vector<QelUint8> filtered = H264DecTestLayerSamples(decoder_, 0);
  ASSERT_EQ(142, unfiltered[0]);
  ASSERT_EQ(128, unfiltered[16]);
  ASSERT_NE(unfiltered[15], filtered[15]);

  ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, 2));
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(true, 2)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow, 0, true)));
  ASSERT_EQ(2u, outLayer_);
  EXPECT_TRUE(unfiltered == H264DecTestLayerSamples(decoder_, 1));

  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(true, 3)));
  ASSERT_EQ(1u, outLayer_);
  // The key picture goes out without its layer above: the banks swap.
  const QelUint bank = decoder_->activeBank;
  ASSERT_EQ(0u, TakeOut(0));
  EXPECT_NE(bank, decoder_->activeBank);
  EXPECT_TRUE(filtered == H264DecTestLayerSamples(decoder_, 0, static_cast<QelInt>(bank)));
}

// An EI slice of a layer twice the size of the stepped picture below, every
// macroblock intra from the layer below, with the inter-layer filter
// setting idc and offsets offsetDiv2 (the subset SPS asks for them), and
// its own loop filter as ownIdc: count macroblocks from firstMb.
std::vector<QelUint8> H264DecTestUpsampledSlice(QelUint interLayerIdc, QelInt offsetDiv2, QelUint ownIdc = 1,
                                                QelUint firstMb = 0, QelUint count = 16) {
  H264DecTestBits b(3, 20);
  b.Bits(1, 1).Bits(1, 1).Bits(0, 6).Bits(0, 1).Bits(1, 3).Bits(0, 4);
  b.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
  b.Ue(firstMb).Ue(7).Ue(0).Bits(0, 4).Ue(0).Bits(0, 2);  // EI, PPS, frame_num, idr_pic_id, IDR marking
  b.Se(0).Ue(ownIdc);
  if (ownIdc != 1) b.Se(0).Se(0);
  b.Ue(0).Ue(interLayerIdc);  // ref_layer_dq_id
  if (interLayerIdc != 1) b.Se(offsetDiv2).Se(offsetDiv2);
  b.Bits(0, 1);                                   // no constrained resampling
  b.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);  // not skipped, prediction flags per macroblock
  for (QelUint mb = 0; mb < count; ++mb) b.Raw(kH264DecTestIntraFromBelow);
  return b.Finish();
}

// At twice the size the layer above up-samples the layer below as decoded,
// filtered by the layer above's inter-layer setting rather than by the
// layer below's own loop filter, which reaches the layer below's picture
// alone: the layer above is the same whether the layer below filters its
// picture or not, and smoother with the inter-layer filter on. Its own
// filter (idc 0, 3 and 6 alike in one slice) then treats the up-sampled
// macroblocks as intra.
TEST_F(H264DecoderInterLayerTest, DyadicLayerFiltersTheLayerBelowWithItsOwnSetting) {
  struct Case {
    bool belowFiltered;
    QelUint interLayerIdc;
    QelUint ownIdc;
  };
  std::vector<QelUint8> unfilteredBelow, filteredBelow;
  std::map<std::pair<bool, bool>, std::vector<QelUint8>> aboveBySettings;
  for (const Case c : {Case{false, 1, 1}, Case{true, 1, 1}, Case{false, 0, 1}, Case{true, 0, 1}, Case{true, 2, 1},
                       Case{true, 0, 0}, Case{false, 0, 3}, Case{true, 0, 6}}) {
    SCOPED_TRACE(testing::Message() << "below filtered " << c.belowFiltered << ", inter-layer idc " << c.interLayerIdc
                                    << ", own idc " << c.ownIdc);
    TearDown();
    SetUp();
    H264DecTestSetSubsetSps(decoder_, 4, 4);
    decoder_->subsetSpsList[0].inter_layer_deblocking_filter_control_present_flag = 1;
    ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(c.belowFiltered, 0)));
    ASSERT_EQ(0u, Decode(H264DecTestUpsampledSlice(c.interLayerIdc, 6, c.ownIdc)));
    ASSERT_EQ(2u, outLayer_);
    (c.belowFiltered ? filteredBelow : unfilteredBelow) = H264DecTestLayerSamples(decoder_, 0);
    std::vector<QelUint8>& expected = aboveBySettings[{c.interLayerIdc != 1, c.ownIdc != 1}];
    if (expected.empty())
      expected = H264DecTestLayerSamples(decoder_, 1);
    else
      EXPECT_TRUE(expected == H264DecTestLayerSamples(decoder_, 1));
  }
  ASSERT_NE(unfilteredBelow[15], filteredBelow[15]);
  // Left and right of the edge between the first two macroblocks below.
  const std::vector<QelUint8>& plain = aboveBySettings[{false, false}];
  const std::vector<QelUint8>& smoothed = aboveBySettings[{true, false}];
  const QelUint edge = 4 * 64 + 29;
  EXPECT_GT(std::abs(plain[edge] - plain[edge + 4]), std::abs(smoothed[edge] - smoothed[edge + 4]));
  const std::vector<QelUint8>& ownFiltered = aboveBySettings[{true, true}];
  EXPECT_FALSE(smoothed == ownFiltered);
}

// Loop filter settings of slices in scalable extension: up to 6 (AVC
// slices up to 2); idc 3 filters the boundary between slices in a second
// pass, idc 2 never; 5 and 6 do the same for luma alone (the chroma here
// is flat).
TEST_F(H264DecoderInterLayerTest, ScalableSlicesFilterTheirBoundariesInASecondPass) {
  std::map<QelUint, std::vector<QelUint8>> aboveByIdc;
  for (const QelUint idc : {2u, 3u, 5u, 6u}) {
    TearDown();
    SetUp();
    H264DecTestSetSubsetSps(decoder_, 4, 4);
    decoder_->subsetSpsList[0].inter_layer_deblocking_filter_control_present_flag = 1;
    ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(false, 0)));
    ASSERT_EQ(0u, Decode(H264DecTestUpsampledSlice(1, 0, idc, 0, 8)));
    ASSERT_EQ(0u, Decode(H264DecTestUpsampledSlice(1, 0, idc, 8, 8)));
    ASSERT_EQ(2u, outLayer_);
    aboveByIdc[idc] = H264DecTestLayerSamples(decoder_, 1);
  }
  // Across the boundary between the slices (luma row 32), and across the
  // edge between macroblock rows inside the first slice (row 16).
  const QelUint column = 10;
  EXPECT_NE(aboveByIdc[2][31 * 64 + column], aboveByIdc[3][31 * 64 + column]);
  EXPECT_EQ(aboveByIdc[2][15 * 64 + column], aboveByIdc[3][15 * 64 + column]);
  EXPECT_TRUE(aboveByIdc[2] == aboveByIdc[5]);
  EXPECT_TRUE(aboveByIdc[3] == aboveByIdc[6]);

  TearDown();
  SetUp();
  H264DecTestSetSubsetSps(decoder_, 4, 4);
  decoder_->subsetSpsList[0].inter_layer_deblocking_filter_control_present_flag = 1;
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(false, 0)));
  EXPECT_EQ(27u, Decode(H264DecTestUpsampledSlice(0, 0, 7)));
  EXPECT_EQ(27u, Decode(H264DecTestUpsampledSlice(7, 0, 1)));
  EXPECT_EQ(0u, Decode(H264DecTestUpsampledSlice(6, 0, 5)));
}

// At the same size the layer above copies the layer below as decoded; only
// an intra picture above a predicted one, in multiple loops and without
// constrained intra prediction below, copies it filtered.
TEST_F(H264DecoderInterLayerTest, SameSizeLayerCopiesTheLayerBelowFilteredOnlyOverAPredictedPicture) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(false, 0)));
  const std::vector<QelUint8> unfiltered = H264DecTestLayerSamples(decoder_, 0);
  ASSERT_EQ(0u, Decode(H264DecTestSteppedIdrSlice(true, 1)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
  ASSERT_EQ(2u, outLayer_);
  ASSERT_FALSE(unfiltered == H264DecTestLayerSamples(decoder_, 0));
  EXPECT_TRUE(unfiltered == H264DecTestLayerSamples(decoder_, 1));
  ASSERT_EQ(0u, Decode(H264DecTestSteppedPSlice(1)));
  ASSERT_EQ(0u, Decode(H264DecTestIntraLayerSlice(1)));
  ASSERT_EQ(2u, outLayer_);
  const std::vector<QelUint8> filtered = H264DecTestLayerSamples(decoder_, 0);
  EXPECT_FALSE(unfiltered == filtered);
  EXPECT_TRUE(filtered == H264DecTestLayerSamples(decoder_, 1));
}

// A repeated slice of the layer below, refused as such, leaves the quality
// layer refining it open for its remaining slices.
TEST_F(H264DecoderInterLayerTest, RepeatedSliceBelowLeavesTheQualityPictureOpen) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 2, "000100111", 0, true)));
  ASSERT_EQ(1u, outLayer_);
  EXPECT_EQ(26u, Decode(H264DecTestPcmIdrSlice(4, false)));
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 2, "000100111", 0, true, 2)));
  EXPECT_EQ(2u, outLayer_);
  bool concealed = true;
  ASSERT_EQ(0u, TakeOut(1, &concealed));
  EXPECT_FALSE(concealed);
}

using H264DecoderThreeLayerTest = H264DecoderFixture<::testing::Test, 3>;

// A spatial layer built for output in temporal layer 0 under its lost
// quality layer keeps a base representation of its picture, as their
// slices would have asked; without a quality layer above it keeps none.
TEST_F(H264DecoderThreeLayerTest, LayerBuiltUnderAQualityLayerKeepsItsBaseRepresentation) {
  for (const QelUint layers : {3u, 2u}) {
    SCOPED_TRACE(testing::Message() << layers << " layers");
    TearDown();
    SetUp();
    ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, layers, 2));
    ASSERT_EQ(0u, Decode(H264DecTestSps(2, 2, 30, 2)));
    ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    decoder_->subsetSpsList[0].max_num_ref_frames = 2;
    ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow)));
    if (layers == 3) {
      ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, kH264DecTestIntraFromBelow, 0, true, 0, 1)));
    }
    ASSERT_EQ(layers, outLayer_);
    ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
    QelVideoFrame frame;
    QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelBool more = false;
    EXPECT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, layers - 1, &frame, &info, &more));
    EXPECT_TRUE(info.concealed);
    QelVideoFrameDestruct(&frame);
    const QelH264DecLayer* built = decoder_->layers[decoder_->activeBank][1];
    ASSERT_NE(nullptr, built->picture);
    const bool keepsBase = built->picture->basePicture == built->picture && built->picture->baseUsedForReference != 0;
    EXPECT_EQ(layers == 3, keepsBase);
    EXPECT_EQ(layers == 3 ? 1 : 0, built->nal.use_ref_base_pic_flag);
  }
}

// A prefix NAL unit of the base layer's next slice (temporal level 0) that
// uses and stores base representations as given; base marking by the
// sliding window.
std::vector<QelUint8> H264DecTestPrefix(QelUint refIdc, bool idr, bool useBase, bool storeBase) {
  H264DecTestBits b(refIdc, 14);
  b.Bits(1, 1).Bits(idr ? 1 : 0, 1).Bits(0, 6).Bits(1, 1).Bits(0, 3).Bits(0, 4);
  b.Bits(0, 3).Bits(useBase ? 1 : 0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
  if (refIdc != 0) {
    b.Bits(storeBase ? 1 : 0, 1);
    if ((useBase || storeBase) && !idr) b.Bits(0, 1);
    b.Bits(0, 1);  // no additional extension
  }
  return b.Finish();
}

// A base picture that stores its base representation keeps it when a
// quality layer refines it: the refinement goes to a buffer of its own, and
// the next picture predicts from the base representation when told to,
// else from the refinement.
TEST_F(H264DecoderInterLayerTest, StoredBaseRepresentationOutlivesTheRefinement) {
  for (const bool useBase : {true, false}) {
    SCOPED_TRACE(testing::Message() << "use base " << useBase);
    TearDown();
    SetUp();
    // Room for the base representation beside the decoded picture.
    ASSERT_EQ(0u, Decode(H264DecTestSps(2, 2, 30, 2)));
    H264DecTestSetSubsetSps(decoder_, 2, 2);
    ASSERT_EQ(0u, Decode(H264DecTestPrefix(3, true, false, true)));
    ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
    const std::vector<QelUint8> key = H264DecTestLayerSamples(decoder_, 0);
    // Every macroblock of the quality layer Intra_16x16 DC without residual: mid-grey.
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, "000100111", 0, true)));
    ASSERT_EQ(2u, outLayer_);
    EXPECT_EQ(128, H264DecTestLayerSamples(decoder_, 1)[12 * 32 + 13]);
    EXPECT_TRUE(key == H264DecTestLayerSamples(decoder_, 0));
    ASSERT_EQ(0u, Decode(H264DecTestPrefix(2, false, useBase, true)));
    ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
    // Moved one sample to the left, outside the residual.
    EXPECT_EQ(useBase ? key[12 * 32 + 13] : 128, H264DecTestLayerSamples(decoder_, 0)[12 * 32 + 12]);
    // Marking that picture freed the one it predicts from, which its
    // refinement must not be decoded into.
    ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(false, 4, kH264DecTestMotionFromBelow, 1, true)));
    EXPECT_EQ(2u, outLayer_);
    const QelH264DecLayer* below = decoder_->layers[decoder_->activeBank][0];
    const QelH264Picture* refined = decoder_->layers[decoder_->activeBank][1]->picture;
    EXPECT_EQ(below->pictureRefs + below->pictureRefCount,
              std::find(below->pictureRefs, below->pictureRefs + below->pictureRefCount, refined));
  }
}

// A quality picture that lost slices is completed, its margins filled from
// the refined samples, before the next picture of the layer below predicts
// from it across the right edge.
TEST_F(H264DecoderInterLayerTest, IncompleteQualityPictureIsCompletedBeforeTheNextPicture) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
  const std::vector<QelUint8> key = H264DecTestLayerSamples(decoder_, 0);
  // The top two macroblocks coded as Intra_16x16 DC without residual (mid-grey), the rest lost.
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 2, "000100111", 0, true)));
  ASSERT_EQ(1u, outLayer_);
  ASSERT_EQ(0u, Decode(H264DecTestMovedPSlice(4)));
  const std::vector<QelUint8> next = H264DecTestLayerSamples(decoder_, 0);
  for (QelUint row : {0u, 15u}) {
    EXPECT_NE(128, key[row * 32 + 31]);
    EXPECT_EQ(128, next[row * 32 + 31]) << "row " << row;  // from the margin right of the refined samples
  }
  EXPECT_EQ(key[16 * 32 + 31], next[16 * 32 + 31]);  // not refined
}

// A picture of the layer below already handed out keeps its samples when a
// quality layer refines it afterwards: the refinement goes to a copy.
TEST_F(H264DecoderInterLayerTest, HandedOutPictureIsNotRefinedUnderItsHolder) {
  H264DecTestSetSubsetSps(decoder_, 2, 2);
  ASSERT_EQ(0u, Decode(H264DecTestPcmIdrSlice(4, false)));
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = false;
  // The key picture goes out without its layer above: the banks swap, and
  // the layer above, late, is decoded in the bank it went out from.
  const QelUint bank = decoder_->activeBank;
  ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder_, 0, &frame, &info, &more));
  const QelUint8 first = QelVideoFrameGetPlaneData(&frame, 0)[0];
  EXPECT_EQ(H264DecTestPcmSample(0, 0), first);
  ASSERT_EQ(0u, Decode(H264DecTestLayerSlice(true, 4, "000100111", 0, true)));
  ASSERT_EQ(2u, outLayer_);
  EXPECT_EQ(128, H264DecTestLayerSamples(decoder_, 1, static_cast<QelInt>(bank))[0]);
  EXPECT_EQ(first, QelVideoFrameGetPlaneData(&frame, 0)[0]);
  QelVideoFrameDestruct(&frame);
}

// A new sequence gives the layer's record in the other bank the same size
// and references, with macroblock records of its own.
TEST_F(H264DecoderTest, NewSequenceSharesTheReferencesWithTheOtherBank) {
  for (const QelUint widthMbs : {2u, 4u}) {
    ASSERT_EQ(0u, Decode(H264DecTestSps(widthMbs, 2)));
    ASSERT_EQ(0u, Decode(H264DecTestPps(0)));
    ASSERT_EQ(0u, Decode(H264DecTestIdrSlice(0, 2 * widthMbs)));
    const QelH264DecLayer* layer = decoder_->layers[decoder_->activeBank][0];
    const QelH264DecLayer* sibling = layer->sibling;
    EXPECT_EQ(layer->frameList, sibling->frameList);
    EXPECT_EQ(2u, layer->frameList->users);
    EXPECT_EQ(2 * widthMbs, sibling->mbCount);
    EXPECT_NE(layer->mbs, sibling->mbs);
    EXPECT_EQ(layer->mbs[widthMbs + 1].lumaOffset, sibling->mbs[widthMbs + 1].lumaOffset);
  }
}

// Whichever holder lets go first, the pictures stay for the others and go
// back to the allocator with the last.
TEST(H264DecFrameListTest, LivesUntilItsLastHolderLetsGo) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  for (QelUint firstOut = 0; firstOut < 3; ++firstOut) {
    SCOPED_TRACE(testing::Message() << "holder " << firstOut << " first");
    qel::test::CountingAllocator allocator;
    QelH264DecFrameList* holders[3] = {QelH264DecFrameListCreate(allocator, 2, 32, 32, 4, 16), nullptr, nullptr};
    ASSERT_NE(nullptr, holders[0]);
    QelH264DecFrameListShare(&holders[1], holders[0]);
    QelH264DecFrameListShare(&holders[2], holders[1]);
    QelH264DecFrameListShare(&holders[2], holders[0]);  // held already
    EXPECT_EQ(3u, holders[0]->users);
    QelH264DecFrameListRelease(&holders[firstOut]);
    EXPECT_EQ(nullptr, holders[firstOut]);
    QelUint left = 2;
    for (QelH264DecFrameList*& holder : holders) {
      if (holder == nullptr) continue;
      holder->dpb.buffers[0]->planes.y[0] = 9;
      QelH264DecFrameListRelease(&holder);
      EXPECT_EQ(--left > 0, allocator.liveBlocks() > 0);
    }
  }
  QelH264CodecCommonUninitialize();
}

TEST_F(H264DecoderTest, LayerCountAndCodecVersionKeepTheirLimits) {
  EXPECT_EQ(9u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 0, 2));
  EXPECT_EQ(9u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 2, 2));
  EXPECT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder_, 1, 2));
  EXPECT_FALSE(QelH264DecoderSetCodecVersion(decoder_, 6));
  EXPECT_EQ(2u, QelH264DecoderGetCodecVersion(decoder_));
  EXPECT_TRUE(QelH264DecoderSetCodecVersion(decoder_, 5));
  EXPECT_EQ(5u, QelH264DecoderGetCodecVersion(decoder_));
  EXPECT_EQ(0u, QelH264DecoderGetSLyrWidth(decoder_, 1));
  QelUint16 sarWidth = 0, sarHeight = 0;
  EXPECT_EQ(11u, QelH264DecoderVuiGetSampleAspectRatio(decoder_, 0, &sarWidth, &sarHeight));
  EXPECT_EQ(9u, QelH264DecoderVuiGetSampleAspectRatio(decoder_, 1, &sarWidth, &sarHeight));
}

TEST(H264DecoderInterpolationTest, HandsOutTheInterpolatedPictureFirst) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxSLyrs(&cfg, 1);
  QelH264DecCfgSetInterpolationType(&cfg, 1);
  auto record = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelAllocatorGetDefault());
  ASSERT_NE(nullptr, decoder);
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
  QelDecodedImageInfo info;
  QelBool more = false;
  QelUint outLayer = 0;
  for (QelUint picture = 0; picture < 2; ++picture) {
    std::vector<std::vector<QelUint8>> units = {H264DecTestSps(1, 1), H264DecTestPps(0),
                                                H264DecTestIdrSlice(0, 1, 3, 0, picture)};
    for (std::vector<QelUint8>& unit : units) {
      QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
      ASSERT_EQ(0u, QelH264DecoderDecode(decoder, &buffer, false, 3000 * picture, &outLayer));
    }
    ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder, 0, &frame, &info, &more));
    EXPECT_EQ(picture == 1, more);
    EXPECT_EQ(picture == 1, info.interpolated);
  }
  ASSERT_EQ(0u, QelH264DecoderGetVideoFrame(decoder, 0, &frame, &info, &more));
  EXPECT_FALSE(more);
  EXPECT_FALSE(info.interpolated);
  EXPECT_EQ(3000u, info.timestamp);
  EXPECT_EQ(58u, QelH264DecoderGetVideoFrame(decoder, 0, &frame, &info, &more));
  QelVideoFrameDestruct(&frame);
  QelH264DecoderDestruct(decoder);
  QelH264CodecCommonUninitialize();
}

TEST(H264DecCfgTest, SettersKeepTheirLimits) {
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxThreads(&cfg, 17);
  EXPECT_EQ(1u, QelH264DecCfgGetMaxThreads(&cfg));
  QelH264DecCfgSetMaxThreads(&cfg, 0);
  EXPECT_EQ(0u, QelH264DecCfgGetMaxThreads(&cfg));
  auto record = std::make_unique<QelH264Decoder>();
  EXPECT_EQ(nullptr, QelH264DecoderConstruct(record.get(), &cfg, QelAllocatorGetDefault()));
  QelH264DecCfgSetMaxDrFrames(&cfg, 0);
  EXPECT_EQ(1u, QelH264DecCfgGetMaxDrFrames(&cfg));
  QelH264DecCfgSetMaxDrFrames(&cfg, 11);
  EXPECT_EQ(10u, QelH264DecCfgGetMaxDrFrames(&cfg));
  QelH264DecCfgSetMaxSLyrs(&cfg, 7);
  EXPECT_EQ(6u, QelH264DecCfgGetMaxSLyrs(&cfg));
  EXPECT_EQ(0u, QelH264DecCfgGetMaxThreads(nullptr));
}

TEST(H264DecoderBanksTest, ChainsEachBankUpToTheLayersDecoded) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  struct Case {
    QelUint maxSLyrs;
    QelUint decoded;  // 0: as constructed
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{3, 2}, Case{6, 1}, Case{6, 6}}) {
    SCOPED_TRACE(testing::Message() << c.maxSLyrs << " layers, " << c.decoded << " decoded");
    QelH264DecCfg cfg;
    QelH264DecCfgConstruct(&cfg);
    QelH264DecCfgSetMaxSLyrs(&cfg, c.maxSLyrs);
    auto record = std::make_unique<QelH264Decoder>();
    QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelAllocatorGetDefault());
    ASSERT_NE(nullptr, decoder);
    if (c.decoded != 0) {
      ASSERT_EQ(0u, QelH264DecoderSetNumSLyrsToDecode(decoder, c.decoded, 0));
    }
    const QelUint top = c.decoded == 0 ? c.maxSLyrs : c.decoded;
    for (QelUint b = 0; b < QEL_H264_DEC_BANKS; ++b)
      for (QelUint i = 0; i < QEL_H264_DEC_MAX_LAYERS; ++i) {
        QelH264DecLayer* layer = decoder->layers[b][i];
        if (i >= c.maxSLyrs) {
          EXPECT_EQ(nullptr, layer);
          continue;
        }
        ASSERT_NE(nullptr, layer);
        EXPECT_EQ(decoder->layers[1 - b][i], layer->sibling);
        EXPECT_NE(layer, layer->sibling);
        EXPECT_EQ(i == 0 ? nullptr : decoder->layers[b][i - 1], layer->lower);
        EXPECT_EQ(i + 1 < top ? decoder->layers[b][i + 1] : nullptr, layer->upper);
      }
    QelH264DecoderDestruct(decoder);
  }
  QelH264CodecCommonUninitialize();
}

TEST(H264DecLayerGeometryTest, SameSizeOrTwiceTheLayerBelowAfterTheWindow) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  struct Case {
    QelUint16 belowWidthMbs, belowHeightMbs, widthMbs, heightMbs;
    QelInt16 left, top, right, bottom;  // scaled reference-layer offsets
    QelH264CodecResult result;
    QelUint ratio;
  };
  const Case cases[] = {
      {20, 12, 20, 12, 0, 0, 0, 0, 0, 0},          // quality layer
      {20, 12, 40, 24, 0, 0, 0, 0, 0, 1},          // dyadic
      {20, 12, 30, 18, 0, 0, 0, 0, 44, 0},         // one and a half times
      {20, 12, 40, 24, 8, 8, 8, 8, 44, 0},         // the window no longer twice
      {20, 12, 44, 26, 16, 8, 16, 8, 0, 1},        // dyadic inside a border
      {20, 12, 36, 20, -16, -16, -16, -16, 0, 1},  // window beyond the picture
      {20, 12, 40, 12, 0, 0, 0, 0, 44, 0},         // twice as wide only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.widthMbs << "x" << c.heightMbs << " over " << c.belowWidthMbs << "x"
                                    << c.belowHeightMbs << ", offset " << c.left);
    QelH264DecLayerBanks banks;
    ASSERT_TRUE(QelH264DecLayerBanksConstruct(banks, 3, QelAllocatorGetDefault()));
    QelH264DecLayer* layer = banks[0][1];
    banks[0][0]->widthMbs = c.belowWidthMbs;
    banks[0][0]->heightMbs = c.belowHeightMbs;
    layer->widthMbs = c.widthMbs;
    layer->heightMbs = c.heightMbs;
    for (QelH264DecLayer* stale : {layer, layer->sibling, banks[0][2], banks[1][2]}) stale->spatialRatio = 7;
    QelH264SliceHeader header{};
    header.scaled_ref_layer_left_offset = c.left;
    header.scaled_ref_layer_top_offset = c.top;
    header.scaled_ref_layer_right_offset = c.right;
    header.scaled_ref_layer_bottom_offset = c.bottom;
    EXPECT_EQ(c.result, QelH264DecLayerCheckGeometry(layer, &header));
    const QelUint expected = c.result == 0 ? c.ratio : 7;
    EXPECT_EQ(expected, layer->spatialRatio);
    EXPECT_EQ(expected, layer->sibling->spatialRatio);
    EXPECT_EQ(c.result == 0 ? 0u : 7u, banks[0][2]->spatialRatio);
    EXPECT_EQ(c.result == 0 ? 0u : 7u, banks[1][2]->spatialRatio);
    QelH264DecLayerBanksRelease(banks);
  }
  QelH264CodecCommonUninitialize();
}

TEST(DecodedImageInfoTest, DefaultsAndLayerBounds) {
  QelDecodedImageInfo info;
  QelDecodedImageInfoConstructDefault(&info);
  EXPECT_TRUE(QelDecodedImageInfoGetDisplay(&info));
  EXPECT_EQ(255, QelDecodedImageInfoGetQp(&info, 0));
  QelDecodedImageInfoSetQp(&info, 6, 20);
  EXPECT_EQ(255, QelDecodedImageInfoGetQp(&info, 6));
  QelDecodedImageInfoSetQp(&info, 5, 20);
  EXPECT_EQ(20, QelDecodedImageInfoGetQp(&info, 5));
}

}  // namespace

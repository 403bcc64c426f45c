// The endpoint's codec preference lists: the product's defaults, and the
// copies Set takes and Get hands out.
#include "Api/ZoketApi.h"
#include "AudioCodecs/QelAudioCodecs.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ZoketEndpointCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, allocator),
              nullptr);
    QelVector_ZoketVideoCodecConstructDefault(&video, allocator);
    QelVector_ZoketAudioCodecConstructDefault(&audio, allocator);
  }
  void TearDown() override {
    QelVector_ZoketAudioCodecDestruct(&audio);
    QelVector_ZoketVideoCodecDestruct(&video);
    ZoketEndpointDestruct(&endpoint);
    allocator.ExpectNoLeaks();
  }
  std::vector<std::string> VideoIds() {
    std::vector<std::string> ids;
    for (const ZoketVideoCodec* c = video.begin; c != video.end; ++c)
      ids.push_back(QelStringCStr(ZoketVideoCodecGetId(c)) + std::string("/") +
                    std::to_string(ZoketVideoCodecGetClockRate(c)));
    return ids;
  }
  std::vector<std::string> AudioIds() {
    std::vector<std::string> ids;
    for (const ZoketAudioCodec* c = audio.begin; c != audio.end; ++c)
      ids.push_back(QelStringCStr(ZoketAudioCodecGetId(c)));
    return ids;
  }

  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  QelVector_ZoketVideoCodec video{};
  QelVector_ZoketAudioCodec audio{};
};

TEST_F(ZoketEndpointCodecsTest, TheDefaultsAreTheProductsCodecsInOrderWithTheirPlugIns) {
  ASSERT_TRUE(ZoketEndpointGetAudioVideoCodecPreference(endpoint.object, &video, &audio));
  EXPECT_EQ(VideoIds(), (std::vector<std::string>{"H264-SVC/90000", "H264/90000"}));
  EXPECT_EQ(AudioIds(),
            (std::vector<std::string>{"OPUS_48000_2_", "OPUS_48000_1_", "SPEEX_32000_1_RED", "SPEEX_32000_1_",
                                      "SPEEX_16000_1_RED", "SPEEX_16000_1_", "PCMU_8000_1_"}));
  const struct {
    std::size_t index;
    const QelEncoderPlugInFunctions* encoder;
    const QelDecoderPlugInFunctions* decoder;
  } tables[] = {
      {0, QelOpusEncoderPlugInGetFunctions(), QelOpusDecoderPlugInGetFunctions()},
      {3, QelSpeexEncoderPlugInGetFunctions(), QelSpeexDecoderPlugInGetFunctions()},
      {6, QelPcmuEncoderPlugInGetFunctions(), QelPcmuDecoderPlugInGetFunctions()},
  };
  for (const auto& t : tables) {
    EXPECT_EQ(ZoketAudioCodecGetEncoderClass(&audio.begin[t.index]), t.encoder);
    EXPECT_EQ(ZoketAudioCodecGetDecoderClass(&audio.begin[t.index]), t.decoder);
  }
  const ZoketAudioCodec* red = ZoketAudioCodecGetRedundancyCodec(&audio.begin[4]);
  ASSERT_NE(red, nullptr);
  EXPECT_STREQ(ZoketAudioCodecGetName(red), "RED");
  EXPECT_EQ(ZoketAudioCodecGetSampleRate(red), 16000);
  EXPECT_EQ(ZoketAudioCodecGetEncoderClass(red), QelRedEncoderPlugInGetFunctions());
  EXPECT_EQ(ZoketAudioCodecGetRedundancyCodec(&audio.begin[5]), nullptr);
}

TEST_F(ZoketEndpointCodecsTest, SetTakesCopiesAndGetReplacesWhatTheCallerHeld) {
  QelVector_QelPair_QelString__QelString none;
  QelVector_QelPair_QelString__QelStringConstructDefault(&none, allocator);
  ZoketVideoCodec vp8;
  ASSERT_NE(ZoketVideoCodecConstruct(&vp8, "VP8", nullptr, nullptr, nullptr, nullptr, &none, 90000, allocator),
            nullptr);
  QelVector_QelPair_QelString__QelStringDestruct(&none);
  ASSERT_TRUE(QelVector_ZoketVideoCodecPushBack(&video, &vp8));
  ZoketVideoCodecDestruct(&vp8);
  ASSERT_TRUE(ZoketEndpointSetAudioVideoCodecPreference(endpoint.object, &video, &audio));
  // The caller's lists stay its own.
  QelVector_ZoketVideoCodecClear(&video);
  ASSERT_TRUE(ZoketEndpointGetAudioVideoCodecPreference(endpoint.object, &video, &audio));
  EXPECT_EQ(VideoIds(), std::vector<std::string>{"VP8/90000"});
  EXPECT_TRUE(AudioIds().empty());
  // Getting again replaces rather than appends.
  ASSERT_TRUE(ZoketEndpointGetAudioVideoCodecPreference(endpoint.object, &video, &audio));
  EXPECT_EQ(VideoIds(), std::vector<std::string>{"VP8/90000"});
}

}  // namespace

// The frame converter: each stage alone and together, saturation of the
// format stage, the output checks, and what the output carries over.
#include "Audio/QelAudioFrameConverter.h"
#include "Audio/Tests/QelAudioSignals.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;

template <class T>
QelAudioFrame Frame(QelAllocator* allocator, const char* format, const std::vector<T>& samples, QelUint rate,
                    QelUint channels) {
  const QelMediaFormat code = AudioFormat(format);
  QelAudioFrame frame{};
  EXPECT_NE(nullptr,
            QelAudioFrameConstruct(&frame, &code, samples.data(), static_cast<QelUint>(samples.size() * sizeof(T)),
                                   static_cast<QelUint>(samples.size()), rate, channels, nullptr, allocator));
  return frame;
}

template <class T>
std::vector<T> Samples(const QelAudioFrame* frame) {
  const auto* data = reinterpret_cast<const T*>(QelAudioFrameGetData(frame));
  return std::vector<T>(data, data + QelAudioFrameGetNumberOfSamples(frame));
}

class AudioFrameConverter : public ::testing::Test {
 protected:
  void Build(const char* format, QelUint rate, QelUint channels) {
    const QelMediaFormat code = AudioFormat(format);
    ASSERT_NE(nullptr, QelAudioFrameConverterConstruct(&converter_, &code, rate, channels, allocator_));
    built_ = true;
  }
  void TearDown() override {
    if (built_) QelAudioFrameConverterDestruct(&converter_);
    allocator_.ExpectNoLeaks();
  }
  QelAudioFrame Output(const char* format, QelUint samples, QelUint rate, QelUint channels) {
    const QelMediaFormat code = AudioFormat(format);
    QelAudioFrame frame{};
    EXPECT_NE(nullptr, QelAudioFrameConstruct(&frame, &code, nullptr, samples * 4, samples, rate, channels, nullptr,
                                              allocator_));
    return frame;
  }

  CountingAllocator allocator_;
  QelAudioFrameConverter converter_;
  bool built_ = false;
};

TEST_F(AudioFrameConverter, FormatStageScalesAndSaturates) {
  Build("fl32", 0, 0);
  QelAudioFrame in = Frame<QelInt16>(allocator_, "in16", {16384, -32768, 0, 32767}, 8000, 2);
  QelAudioFrame out = Output("fl32", 4, 8000, 2);
  ASSERT_TRUE(QelAudioFrameConverterConvertFrame(&converter_, &out, &in));
  EXPECT_EQ((std::vector<float>{0.5f, -1.0f, 0.0f, 32767.0f / 32768.0f}), Samples<float>(&out));
  QelAudioFrameDestruct(&in);
  QelAudioFrameDestruct(&out);

  QelAudioFrameConverterDestruct(&converter_);
  built_ = false;
  Build("in16", 0, 0);
  in = Frame<float>(allocator_, "fl32", {1.5f, -1.0f, -1.5f, 0.25f, -0.00001f}, 8000, 1);
  out = Output("in16", 5, 8000, 1);
  ASSERT_TRUE(QelAudioFrameConverterConvertFrame(&converter_, &out, &in));
  EXPECT_EQ((std::vector<QelInt16>{32767, -32768, -32768, 8192, 0}), Samples<QelInt16>(&out));
  QelAudioFrameDestruct(&in);
  QelAudioFrameDestruct(&out);
}

TEST_F(AudioFrameConverter, ChannelStageKeepsOrRepeatsChannels) {
  struct Case {
    QelUint from, to;
    std::vector<QelInt16> input, expected;
  };
  const Case cases[] = {
      {2, 1, {1, 2, 3, 4}, {1, 3}}, {1, 2, {5, 6}, {5, 5, 6, 6}}, {2, 3, {1, 2, 3, 4}, {1, 2, 1, 3, 4, 3}}};
  for (const Case& c : cases) {
    QelAudioFrameConverter converter;
    const QelMediaFormat none = AudioFormat("NULL");
    ASSERT_NE(nullptr, QelAudioFrameConverterConstruct(&converter, &none, 0, c.to, allocator_));
    QelAudioFrame in = Frame<QelInt16>(allocator_, "in16", c.input, 16000, c.from);
    QelAudioFrame out = Output("in16", static_cast<QelUint>(c.expected.size()), 16000, c.to);
    ASSERT_TRUE(QelAudioFrameConverterConvertFrame(&converter, &out, &in));
    EXPECT_EQ(c.expected, Samples<QelInt16>(&out)) << c.from << " to " << c.to;
    QelAudioFrameDestruct(&in);
    QelAudioFrameDestruct(&out);
    QelAudioFrameConverterDestruct(&converter);
  }
}

TEST_F(AudioFrameConverter, ChecksTheOutputShape) {
  Build("NULL", 16000, 1);
  QelAudioFrame in = Frame<QelInt16>(allocator_, "in16", std::vector<QelInt16>(480, 100), 48000, 1);
  struct Case {
    const char* format;
    QelUint samples, rate, channels;
    bool accepted;
  };
  const Case cases[] = {{"in16", 160, 16000, 1, true},
                        {"in16", 161, 16000, 1, false},
                        {"in16", 160, 8000, 1, false},
                        {"in16", 160, 16000, 2, false},
                        {"fl32", 160, 16000, 1, false}};
  for (const Case& c : cases) {
    QelAudioFrame out = Output(c.format, c.samples, c.rate, c.channels);
    EXPECT_EQ(c.accepted, QelAudioFrameConverterConvertFrame(&converter_, &out, &in)) << c.samples;
    QelAudioFrameDestruct(&out);
  }
  EXPECT_FALSE(QelAudioFrameConverterConvertFrame(&converter_, &in, &in));
  QelAudioFrame empty{};
  ASSERT_NE(nullptr, QelAudioFrameConstructDefault(&empty, allocator_));
  QelAudioFrame out = Output("in16", 0, 16000, 1);
  EXPECT_FALSE(QelAudioFrameConverterConvertFrame(&converter_, &out, &empty));
  QelAudioFrameDestruct(&out);
  QelAudioFrameDestruct(&empty);
  QelAudioFrameDestruct(&in);
}

// 110 time steps of 11025 Hz are 159.6 at 16000 Hz: the output holds 159
// whole time steps of both channels.
TEST_F(AudioFrameConverter, OutputsWholeTimeSteps) {
  Build("NULL", 16000, 2);
  QelAudioFrame in = Frame<QelInt16>(allocator_, "in16", std::vector<QelInt16>(220, 1000), 11025, 2);
  QelAudioFrame odd = Output("in16", 319, 16000, 1);
  QelAudioFrame out = Output("in16", 318, 16000, 2);
  EXPECT_FALSE(QelAudioFrameConverterConvertFrame(&converter_, &odd, &in));
  EXPECT_TRUE(QelAudioFrameConverterConvertFrame(&converter_, &out, &in));
  QelAudioFrameDestruct(&odd);
  QelAudioFrameDestruct(&out);
  QelAudioFrameDestruct(&in);
}

TEST_F(AudioFrameConverter, AllStagesCarryTheFrameFacts) {
  Build("fl32", 32000, 1);
  ASSERT_TRUE(QelAudioFrameConverterSetName(&converter_, "processing"));
  const std::vector<float> tone = qel::test::Sine(1000, 48000, 4800);
  std::vector<QelInt16> stereo(9600);
  for (std::size_t k = 0; k < 4800; ++k) stereo[2 * k] = stereo[2 * k + 1] = static_cast<QelInt16>(tone[k] * 32768);
  std::vector<float> converted;
  for (std::size_t block = 0; block < 10; ++block) {
    QelAudioFrame in = Frame<QelInt16>(
        allocator_, "in16", std::vector<QelInt16>(stereo.begin() + block * 960, stereo.begin() + (block + 1) * 960),
        48000, 2);
    ASSERT_TRUE(QelMediaFrameSetTimes(&in, 100 + block, 200 + block));
    ASSERT_TRUE(QelAudioFrameSetSpeechDetected(&in, true));
    ASSERT_TRUE(QelMediaFrameSetCodecMimeTypeCStr(&in, "audio/opus"));
    QelAudioFrame out = Output("fl32", 320, 32000, 1);
    ASSERT_TRUE(QelAudioFrameConverterConvertFrame(&converter_, &out, &in));
    EXPECT_EQ(static_cast<QelTime>(200 + block), QelMediaFrameGetTimestamp(&out));
    QelBool speech = false, marker = false;
    EXPECT_TRUE(QelAudioFrameGetSpeechDetected(&out, &speech));
    EXPECT_TRUE(speech);
    EXPECT_FALSE(QelAudioFrameGetDiscontinuityBit(&out, &marker));
    EXPECT_EQ(-96, QelAudioFrameGetEnergy(&out));
    const std::vector<float> samples = Samples<float>(&out);
    converted.insert(converted.end(), samples.begin(), samples.end());
    QelAudioFrameDestruct(&in);
    QelAudioFrameDestruct(&out);
  }
  EXPECT_NEAR(0.5 / std::sqrt(2.0), qel::test::Rms(converted, 320, converted.size()), 0.02);
}

TEST(AudioFrameConverterConstruction, RefusesARateWithoutChannelsAndUndoesFailures) {
  CountingAllocator allocator;
  QelAudioFrameConverter converter;
  const QelMediaFormat fl32 = AudioFormat("fl32"), odd = AudioFormat("abcd");
  EXPECT_EQ(nullptr, QelAudioFrameConverterConstruct(&converter, &fl32, 16000, 0, allocator));
  EXPECT_EQ(nullptr, QelAudioFrameConverterConstruct(&converter, &odd, 0, 0, allocator));
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    QelAudioFrameConverter built;
    if (QelAudioFrameConverterConstruct(&built, &fl32, 16000, 1, refusing) != nullptr) {
      QelAudioFrameConverterDestruct(&built);
    }
  });
}

}  // namespace

// The voice activity detector's bands, its floor and its decisions.
#include "AudioProcessing/QelAudioVadInternal.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class AudioVad : public testing::Test {
 protected:
  void SetUp() override {
    QelAudioVadInternalConstruct(&vad_, 16000, 128, 15, allocator_);
    ASSERT_TRUE(QelAudioVadInternalSetBandInfo(&vad_, kQelAudioVadTwelveBands, 12));
  }
  void TearDown() override {
    QelAudioVadInternalDestruct(&vad_);
    allocator_.ExpectNoLeaks();
  }
  CountingAllocator allocator_;
  QelAudioVadInternal vad_;
};

TEST_F(AudioVad, BandsCoverTheirBins) {
  const QelUint expected[12][2] = {{0, 1},  {1, 2},  {3, 2},  {5, 2},  {7, 3},  {10, 3},
                                   {13, 4}, {17, 5}, {22, 6}, {28, 6}, {34, 9}, {43, 10}};
  for (QelUint b = 0; b < 12; ++b) {
    EXPECT_EQ(expected[b][0], vad_.bands[b].firstBin) << b;
    EXPECT_EQ(expected[b][1], vad_.bands[b].binCount) << b;
  }
}

TEST_F(AudioVad, RefusesBadRangesAndThenHasNoBands) {
  const QelUint reversed[1][2] = {{660, 431}};
  EXPECT_FALSE(QelAudioVadInternalSetBandInfo(&vad_, reversed, 1));
  std::vector<float> power(65, 1.0f);
  QelBool speech = false;
  QelFloat32 value = 0;
  EXPECT_FALSE(QelAudioVadInternalComputeVad(&vad_, power.data(), power.data(), 128, &speech, &value));
  // A range past the spectrum (8 kHz at 16000 Hz is bin 64 of 65) is refused
  // rather than read out of bounds.
  const QelUint beyond[1][2] = {{7000, 9000}};
  EXPECT_FALSE(QelAudioVadInternalSetBandInfo(&vad_, beyond, 1));
}

TEST_F(AudioVad, DecisionsAndFloorFollowTheLevel) {
  struct Step {
    float powerOverNoise;
    int repeat;
    bool speech;
    float floor;  // after the steps
  };
  std::vector<float> noise(65, 1.0f), power(65);
  QelBool speech = false;
  QelFloat32 value = 0;
  // Equal power and noise: 0 dB, the floor moves 5 % of the way to 0.
  std::fill(power.begin(), power.end(), 1.0f);
  ASSERT_TRUE(QelAudioVadInternalComputeVad(&vad_, power.data(), noise.data(), 128, &speech, &value));
  EXPECT_FALSE(speech);
  EXPECT_FLOAT_EQ(2.85f, vad_.floor);
  EXPECT_FLOAT_EQ(-2.85f, value);
  const Step steps[] = {
      {1.0f, 200, false, 0.0f},     // a long quiet period: the floor settles at 0
      {10.0f, 1, true, 0.0f},       // 10 dB: speech; the floor holds above 7 dB
      {1.0f, 14, true, 0.0f},       // the peak of the last 15 segments keeps it speech
      {1.0f, 1, false, 0.0f},       // then it has left the peak window
      {2.0f, 300, false, 3.0103f},  // 3 dB of steady level: the floor rises to it, within 0 .. 4
  };
  for (const Step& step : steps) {
    std::fill(power.begin(), power.end(), step.powerOverNoise);
    for (int i = 0; i < step.repeat; ++i) {
      ASSERT_TRUE(QelAudioVadInternalComputeVad(&vad_, power.data(), noise.data(), 128, &speech, &value));
    }
    EXPECT_EQ(step.speech, static_cast<bool>(speech)) << step.powerOverNoise;
    EXPECT_NEAR(step.floor, vad_.floor, 1e-3) << step.powerOverNoise;
  }
  EXPECT_FALSE(QelAudioVadInternalComputeVad(&vad_, power.data(), noise.data(), 64, &speech, &value));
}

TEST_F(AudioVad, ThresholdRoundTripsThroughTheParameterFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  ASSERT_TRUE(QelAudioVadInternalWriteParameters(&vad_, file));
  std::rewind(file);
  char line[32] = {};
  ASSERT_NE(nullptr, std::fgets(line, sizeof line, file));
  EXPECT_STREQ("vad_thold\t6.000000\n", line);
  QelAudioVadInternalSetThreshold(&vad_, 2.0f);
  std::rewind(file);
  ASSERT_TRUE(QelAudioVadInternalReadParameters(&vad_, file));
  QelFloat32 threshold = 0;
  QelAudioVadInternalGetThreshold(&vad_, &threshold);
  EXPECT_EQ(6.0f, threshold);
  std::fclose(file);
}

}  // namespace

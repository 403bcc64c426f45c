// Gain steps of the automatic gain control in speech and in pauses, the peak
// limit and the weighting filter's guard.
#include "AudioProcessing/QelAudioAgc.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using qel::test::CountingAllocator;

// A block of 4 ms at `rate` holding a 1 kHz tone of `amplitude`.
std::vector<float> Tone(QelUint rate, float amplitude, QelUint block = 0) {
  std::vector<float> samples(rate / 250);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 1000 * (i + block * samples.size()) / rate));
  }
  return samples;
}

class AudioAgcTest : public testing::Test {
 protected:
  void Build(QelUint rate) { ASSERT_NE(nullptr, QelAudioAgcConstruct(&agc_, rate, 4, allocator_)); }
  void TearDown() override {
    if (agc_.work != nullptr) QelAudioAgcDestruct(&agc_);
    allocator_.ExpectNoLeaks();
  }
  float Block(QelUint rate, float amplitude, bool speech, float value = 10.0f) {
    std::vector<float> samples = Tone(rate, amplitude, blocks_++);
    EXPECT_TRUE(QelAudioAgcAdjustVolume(&agc_, samples.data(), static_cast<QelUint>(samples.size()), speech, value));
    return agc_.gain;
  }
  CountingAllocator allocator_;
  QelAudioAgc agc_{};
  QelUint blocks_ = 0;
};

TEST_F(AudioAgcTest, RefusesUnsupportedRatesAndWrongBlocks) {
  QelAudioAgc agc;
  for (QelUint rate : {8000u, 44100u, 96000u}) EXPECT_EQ(nullptr, QelAudioAgcConstruct(&agc, rate, 4, allocator_));
  Build(32000);
  std::vector<float> samples(100);
  EXPECT_FALSE(QelAudioAgcAdjustVolume(&agc_, samples.data(), 100, true, 10.0f));
  EXPECT_FALSE(QelAudioAgcSetTarget(&agc_, 0.0f));
  EXPECT_FALSE(QelAudioAgcSetTarget(&agc_, 1.5f));
  EXPECT_TRUE(QelAudioAgcSetTarget(&agc_, 0.2f));
  EXPECT_EQ(0.2f, QelAudioAgcGetTarget(&agc_));
}

TEST_F(AudioAgcTest, GainStepsInSpeechAndInPauses) {
  Build(32000);
  struct Step {
    const char* what;
    float amplitude;
    bool speech;
    int blocks;
    float gainAfter;
  };
  // A quiet talker (rms about 0.007 through the weighting): +3 % a block.
  const Step steps[] = {
      {"one speech block", 0.01f, true, 1, 1.03f},
      {"ten more", 0.01f, true, 10, 1.03f * std::pow(1.03f, 10.0f)},
      {"up to the ceiling", 0.01f, true, 200, 8.0f},
      // Pauses: 8^(-0.004) a block, 1 after 250 blocks and no further.
      {"one pause block", 0.001f, false, 1, 8.0f * std::pow(8.0f, -0.004f)},
      {"the rest of a second", 0.001f, false, 260, 1.0f},
  };
  for (const Step& step : steps) {
    float gain = 0;
    for (int i = 0; i < step.blocks; ++i) gain = Block(32000, step.amplitude, step.speech);
    EXPECT_NEAR(step.gainAfter, gain, step.gainAfter * 1e-3) << step.what;
  }
}

TEST_F(AudioAgcTest, LoudSpeechLowersTheGainByTenPercentABlockAndPeaksStayBelowLimit) {
  Build(48000);
  for (int i = 0; i < 30; ++i) Block(48000, 0.01f, true);
  const float raised = agc_.gain;
  ASSERT_GT(raised, 2.0f);
  // Loud speech pulls the level windows up; the gain then falls by the
  // largest step, 10 % a block, never faster.
  std::vector<float> gains = {raised};
  for (int i = 0; i < 40; ++i) gains.push_back(Block(48000, 0.3f, true));
  int fullSteps = 0;
  for (std::size_t i = 1; i < gains.size(); ++i) {
    EXPECT_GE(gains[i], 0.9f * gains[i - 1] - 1e-5f) << i;
    if (std::fabs(gains[i] - 0.9f * gains[i - 1]) < 1e-5f) ++fullSteps;
  }
  EXPECT_GE(fullSteps, 5);
  EXPECT_LT(gains.back(), 1.0f);
  std::vector<float> samples = Tone(48000, 0.6f);
  ASSERT_TRUE(QelAudioAgcAdjustVolume(&agc_, samples.data(), 192, true, 10.0f));
  EXPECT_LE(agc_.gain, 1.5f);
  for (float s : samples) EXPECT_LE(std::fabs(s), 0.9f + 1e-6f);
}

TEST_F(AudioAgcTest, UnstableWeightingAt16kHzIsSwitchedOffByItsGuard) {
  Build(16000);
  EXPECT_TRUE(agc_.weightingEnabled);
  for (int i = 0; i < 50 && agc_.weightingEnabled; ++i) Block(16000, 0.1f, true);
  EXPECT_FALSE(agc_.weightingEnabled);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::isfinite(Block(16000, 0.1f, true)));
  QelAudioAgcReset(&agc_);
  EXPECT_TRUE(agc_.weightingEnabled);
}

TEST_F(AudioAgcTest, NonFiniteBlockChangesNothing) {
  Build(24000);
  for (int i = 0; i < 5; ++i) Block(24000, 0.01f, true);
  const float gain = agc_.gain;
  std::vector<float> samples = Tone(24000, 0.01f);
  samples[3] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(QelAudioAgcAdjustVolume(&agc_, samples.data(), 96, true, 10.0f));
  EXPECT_EQ(gain, agc_.gain);
  EXPECT_NEAR(gain * 1.03f, Block(24000, 0.01f, true), 1e-4);
}

TEST_F(AudioAgcTest, DisabledLeavesSamplesAndEnablingResets) {
  Build(32000);
  for (int i = 0; i < 5; ++i) Block(32000, 0.01f, true);
  ASSERT_TRUE(QelAudioAgcEnable(&agc_, false));
  std::vector<float> samples = Tone(32000, 0.01f), original = samples;
  ASSERT_TRUE(QelAudioAgcAdjustVolume(&agc_, samples.data(), 128, true, 10.0f));
  EXPECT_EQ(original, samples);
  ASSERT_TRUE(QelAudioAgcEnable(&agc_, true));
  EXPECT_EQ(1.0f, agc_.gain);
}

}  // namespace

// The noise suppressor's switch and level, its spectral processing, and the
// non-stationary noise detector.
#include "AudioProcessing/QelAudioNS.h"
#include "AudioProcessing/QelAudioNonStationaryNoiseDetector.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

double Power(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(to - from);
}

TEST(AudioNS, RatesSizesSwitchAndLevel) {
  CountingAllocator allocator;
  QelAudioNS ns;
  EXPECT_EQ(nullptr, QelAudioNSConstruct(&ns, 320, 96000, allocator));
  struct Case {
    QelUint rate, fft, bands;
  };
  for (const Case& c : {Case{8000, 256, 32}, Case{11025, 256, 32}, Case{16000, 512, 48}, Case{22050, 512, 48},
                        Case{32000, 1024, 64}, Case{44100, 1024, 64}, Case{48000, 1024, 64}}) {
    ASSERT_NE(nullptr, QelAudioNSConstruct(&ns, c.rate / 50, c.rate, allocator)) << c.rate;
    EXPECT_EQ(c.fft, ns.spectral.fftLength) << c.rate;
    EXPECT_EQ(c.bands, ns.spectral.bandCount) << c.rate;
    EXPECT_EQ(2u, ns.spectral.subFrames) << c.rate;
    EXPECT_EQ(1573u, ns.spectral.generator[1]);
    EXPECT_FALSE(QelAudioNSIsEnabled(&ns));
    QelAudioNSEnable(&ns);
    EXPECT_TRUE(QelAudioNSIsEnabled(&ns));
    QelAudioNSSetNsLevel(&ns, 1.5f);
    EXPECT_EQ(0.5f, QelAudioNSGetNsLevel(&ns));
    QelAudioNSSetNsLevel(&ns, 0.25f);
    EXPECT_EQ(0.25f, QelAudioNSGetNsLevel(&ns));
    QelAudioNSReset(&ns);
    EXPECT_EQ(0.5f, QelAudioNSGetNsLevel(&ns));
    QelAudioNSDestruct(&ns);
  }
  EXPECT_FALSE(QelAudioNSIsEnabled(nullptr));
  EXPECT_EQ(0.0f, QelAudioNSGetNsLevel(nullptr));
  allocator.ExpectNoLeaks();
}

class AudioNSProcessing : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelAudioNSConstruct(&ns_, 320, 16000, allocator_)); }
  void TearDown() override {
    QelAudioNSDestruct(&ns_);
    allocator_.ExpectNoLeaks();
  }
  std::vector<float> Run(const std::vector<float>& input, int speech = 0) {
    std::vector<float> output(input.size());
    const QelInt flags[2] = {speech, speech};
    for (std::size_t at = 0; at + 320 <= input.size(); at += 320) {
      QelAudioNSProcessFloat(&ns_, input.data() + at, flags, output.data() + at);
    }
    return output;
  }
  CountingAllocator allocator_;
  QelAudioNS ns_;
};

TEST_F(AudioNSProcessing, InaudibleInputIsResynthesisedUnchangedOneSubFrameLate) {
  std::vector<float> input(3200);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.5f / 32768 * static_cast<float>(std::sin(0.05 * i));
  const std::vector<float> output = Run(input);
  for (std::size_t i = 160; i < input.size(); ++i) ASSERT_NEAR(input[i - 160], output[i], 1e-9) << i;
  EXPECT_TRUE(ns_.spectral.firstBandNoise);  // no gain stage ran
}

TEST_F(AudioNSProcessing, SteadyNoiseIsReducedAndSpeechFlagsHoldTheEstimateDown) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> input(16000 * 3);
  for (float& v : input) v = noise(random);
  const std::vector<float> output = Run(input);
  const double reduction = 10 * std::log10(Power(input, 32000, 48000) / Power(output, 32000, 48000));
  EXPECT_GT(reduction, 6.0) << reduction;
  for (QelUint j = 0; j < ns_.spectral.bandCount; ++j) EXPECT_GE(ns_.spectral.bandNoise[j], 1e-6f);

  // Speech all along: a louder stretch does not raise the noise estimates.
  const std::vector<float> before(ns_.spectral.noise, ns_.spectral.noise + 257);
  for (float& v : input) v *= 4;
  Run(std::vector<float>(input.begin(), input.begin() + 3200), 1);
  for (QelUint k = 0; k < 257; ++k) EXPECT_LE(ns_.spectral.noise[k], before[k]) << k;
}

TEST_F(AudioNSProcessing, FirstAudibleSubFrameSeedsTheBandNoise) {
  std::vector<float> input(320, 0.1f);
  Run(input);
  EXPECT_FALSE(ns_.spectral.firstBandNoise);
  for (QelUint j = 0; j < ns_.spectral.bandCount; ++j) EXPECT_GE(ns_.spectral.bandNoise[j], 1e-6f);
}

TEST_F(AudioNSProcessing, SpeechHistoryFillsSingleGaps) {
  std::vector<float> input(320, 0.0f), output(320);
  const QelInt first[2] = {1, 0}, second[2] = {1, 0};
  QelAudioNSProcessFloat(&ns_, input.data(), first, output.data());
  QelAudioNSProcessFloat(&ns_, input.data(), second, output.data());
  // Newest first: 0, 1, 0, 1 fills to 0, 1, 1, 1.
  const bool expected[5] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], static_cast<bool>(ns_.spectral.speechHistory[i])) << i;
}

TEST_F(AudioNSProcessing, NonFiniteSamplesCountAsSilence) {
  std::vector<float> input(320, 0.1f);
  input[7] = std::numeric_limits<float>::quiet_NaN();
  input[200] = std::numeric_limits<float>::infinity();
  const std::vector<float> output = Run(input);
  for (float v : output) ASSERT_TRUE(std::isfinite(v));
  for (QelUint k = 0; k < 257; ++k) ASSERT_TRUE(std::isfinite(ns_.spectral.noise[k]));
}

TEST(AudioNSShortCalls, FewerSamplesThanASubFrameWriteNothing) {
  CountingAllocator allocator;
  QelAudioNS ns;
  ASSERT_NE(nullptr, QelAudioNSConstruct(&ns, 20, 16000, allocator));  // an interval in ms, as the pipeline passes
  std::vector<QelInt16> input(20, 1000), output(20, 7);
  const QelInt flags[1] = {0};
  QelAudioNSProcessInt16(&ns, input.data(), flags, output.data());
  EXPECT_EQ(std::vector<QelInt16>(20, 7), output);
  QelAudioNSDestruct(&ns);
}

class AudioNonStationaryNoise : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr,
              QelAudioNonStationaryNoiseDetectorConstruct(&detector_, 10000, 16000, 8, 4, 431, 2180, allocator_));
  }
  void TearDown() override {
    QelAudioNonStationaryNoiseDetectorDestruct(&detector_);
    allocator_.ExpectNoLeaks();
  }
  bool Insert(float level, float periodicity, bool speech) {
    QelBool decision = true;
    EXPECT_TRUE(QelAudioNonStationaryNoiseDetectorInsertData(&detector_, level, periodicity, speech, &decision));
    return decision;
  }
  CountingAllocator allocator_;
  QelAudioNonStationaryNoiseDetector detector_;
};

TEST_F(AudioNonStationaryNoise, SizesFollowRateFrameAndAdvance) {
  EXPECT_EQ(128u, detector_.frameSamples);
  EXPECT_EQ(64u, detector_.advanceSamples);
  EXPECT_EQ(128u, detector_.fftLength);
  EXPECT_EQ(3u, detector_.firstBin);
  EXPECT_EQ(17u, detector_.endBin);
  EXPECT_EQ(2501u, detector_.historyLength);
  EXPECT_EQ(5u, detector_.smallest.count);
  EXPECT_EQ(62u, detector_.holdLength);
  EXPECT_EQ(25u, detector_.holdThreshold);
  EXPECT_EQ(62u, detector_.collectedLimit);
  QelAudioNonStationaryNoiseDetector other;
  EXPECT_EQ(nullptr, QelAudioNonStationaryNoiseDetectorConstruct(&other, 10000, 16000, 10, 4, 431, 2180, allocator_));
}

TEST_F(AudioNonStationaryNoise, DecisionsFollowThePeriodicityOfFlaggedHops) {
  struct Step {
    float periodicity;
    bool speech;
    bool decision;
  };
  const Step steps[] = {
      {1.0f, false, false},                       // nothing collected: the decision stays as it was
      {0.6f, true, true},                         // unvoiced flagged sound: noise
      {0.5f, true, true},   {1.0f, false, true},  // an unflagged hop decides from what was collected
      {0.05f, true, false},                       // clearly voiced: speech at once
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.decision, Insert(-20.0f, step.periodicity, step.speech)) << step.periodicity;
  }
}

TEST_F(AudioNonStationaryNoise, StartsOverAfterAWindowWithoutLevelExtremes) {
  for (int hop = 0; hop < 2499; ++hop) Insert(-20.0f, 0.6f, true);
  EXPECT_EQ(2499u, detector_.framesSinceExtremum);
  EXPECT_FALSE(Insert(-20.0f, 0.6f, true));
  EXPECT_TRUE(detector_.firstHop);
}

TEST_F(AudioNonStationaryNoise, SamplesPathMeasuresLevelAndPeriodicity) {
  std::vector<float> hop(64);
  QelBool decision = true;
  EXPECT_FALSE(QelAudioNonStationaryNoiseDetectorProcessSamples(&detector_, hop.data(), 32, true, 0, &decision));
  // A voiced tone: periodic, so never muted once the periodicity window
  // (frame plus longest lag, 7 hops) holds it; silence keeps the level finite.
  for (int h = 0; h < 40; ++h) {
    for (int i = 0; i < 64; ++i) hop[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 200 * (h * 64 + i) / 16000.0));
    ASSERT_TRUE(QelAudioNonStationaryNoiseDetectorProcessSamples(&detector_, hop.data(), 64, true, 0, &decision));
    if (h >= 7) {
      EXPECT_FALSE(decision) << h;
    }
  }
  std::fill(hop.begin(), hop.end(), 0.0f);
  for (int h = 0; h < 10; ++h) {
    ASSERT_TRUE(QelAudioNonStationaryNoiseDetectorProcessSamples(&detector_, hop.data(), 64, false, 0, &decision));
  }
  EXPECT_TRUE(std::isfinite(detector_.levels[(detector_.position + detector_.historyLength - 1) % 2501]));
  QelAudioNonStationaryNoiseDetectorDisable(&detector_);
  decision = true;
  ASSERT_TRUE(QelAudioNonStationaryNoiseDetectorProcessSamples(&detector_, hop.data(), 64, true, 0, &decision));
  EXPECT_FALSE(decision);
}

}  // namespace

// Minimum statistics: window sizes, seeding, how long old minima hold the
// estimate down, and inputs that must not break it.
#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioBackgroundNoiseTracker, WindowSizesFollowTheHop) {
  CountingAllocator allocator;
  struct Case {
    QelUint seconds, hopMs;
    QelUint u, v;
    float biasD, biasV;
  };
  for (const Case& c :
       {Case{3, 4, 20, 38, 0.94f, 0.8f}, Case{3, 200, 4, 4, 0.705f, 0.48f}, Case{1, 10, 20, 5, 0.89f, 0.48f}}) {
    QelAudioBackgroundNoiseTracker tracker;
    ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerConstruct(&tracker, 16000, c.seconds, c.hopMs, 65, allocator));
    EXPECT_EQ(c.u, tracker.subWindows) << c.hopMs;
    EXPECT_EQ(c.v, tracker.subWindowLength) << c.hopMs;
    EXPECT_EQ(c.u * c.v, tracker.windowFrames);
    EXPECT_FLOAT_EQ(c.biasD, tracker.biasD) << c.hopMs;
    EXPECT_FLOAT_EQ(c.biasV, tracker.biasV) << c.hopMs;
    QelAudioBackgroundNoiseTrackerDestruct(&tracker);
  }
  allocator.ExpectNoLeaks();
}

class AudioNoiseTracking : public testing::Test {
 protected:
  static constexpr QelUint kBins = 9;
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerConstruct(&tracker_, 16000, 3, 4, kBins, allocator_));
  }
  void TearDown() override { QelAudioBackgroundNoiseTrackerDestruct(&tracker_); }
  // Inserts `frames` frames of noise-like power around `level` and answers the mean estimate.
  float Run(float level, int frames) {
    std::exponential_distribution<float> power(1.0f / level);
    for (int f = 0; f < frames; ++f) {
      std::vector<float> frame(kBins);
      for (float& p : frame) p = power(random_);
      EXPECT_NE(nullptr, QelAudioBackgroundNoiseTrackerInsertDataFloat32(&tracker_, frame.data(), kBins));
    }
    const QelFloat32* noise = QelAudioBackgroundNoiseTrackerGets2nFloat32(&tracker_);
    double sum = 0;
    for (QelUint k = 0; k < kBins; ++k) sum += noise[k];
    return static_cast<float>(sum / kBins);
  }
  CountingAllocator allocator_;
  QelAudioBackgroundNoiseTracker tracker_;
  std::mt19937 random_{7};
};

TEST_F(AudioNoiseTracking, FirstFrameSeedsTheEstimateAndTheInsertAddsTheOffset) {
  std::vector<float> frame(kBins, 2.0f);
  ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerInsertDataFloat32(&tracker_, frame.data(), kBins));
  EXPECT_EQ(2.0f + 1e-9f, frame[0]);
  EXPECT_EQ(std::vector<float>(kBins, frame[0]), std::vector<float>(tracker_.noise, tracker_.noise + kBins));
  EXPECT_EQ(nullptr, QelAudioBackgroundNoiseTrackerInsertDataFloat32(&tracker_, frame.data(), kBins - 1));
}

TEST_F(AudioNoiseTracking, EstimateFollowsTheFloorAndHoldsOldMinimaAfterARise) {
  const float quiet = Run(1.0f, 1500);
  EXPECT_GT(quiet, 0.3f);
  EXPECT_LT(quiet, 3.0f);
  // One second louder: the minima of the quiet stretch are still in the store.
  EXPECT_LT(Run(100.0f, 250), 5 * quiet);
  // After the whole window has passed the estimate has moved up.
  EXPECT_GT(Run(100.0f, 1000), 30.0f);
  // A fall is followed within a sub-window or two.
  EXPECT_LT(Run(1.0f, 100), 5.0f);
}

TEST_F(AudioNoiseTracking, SilenceAndBadFramesKeepTheEstimateFinite) {
  std::vector<float> zeros(kBins, 0.0f);
  for (int f = 0; f < 400; ++f) {
    ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerInsertDataFloat32(&tracker_, zeros.data(), kBins));
    std::fill(zeros.begin(), zeros.end(), 0.0f);
  }
  std::vector<float> bad(kBins, 1.0f);
  bad[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(nullptr, QelAudioBackgroundNoiseTrackerInsertDataFloat32(&tracker_, bad.data(), kBins));
  const float level = Run(1.0f, 800);
  EXPECT_TRUE(std::isfinite(level));
  EXPECT_GT(level, 0.1f);
  std::vector<QelUint64> integers(kBins, 99);
  ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerInsertDataUint64(&tracker_, integers.data(), kBins));
  EXPECT_EQ(100u, integers[0]);
  EXPECT_EQ(static_cast<QelUint64>(tracker_.noise[0]), QelAudioBackgroundNoiseTrackerGets2nUint64(&tracker_)[0]);
}

}  // namespace

// Echo estimation: the magnitude coupling of the adaptive filter and the
// band-pattern delay detector.
#include "AudioProcessing/QelAudioEchoDelayDetector.h"
#include "AudioProcessing/QelAudioFDAF.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class AudioFdafTest : public testing::Test {
 protected:
  static constexpr QelUint kFft = 16;
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioFDAFConstruct(&filter_, kFft, 250.0f, 1.0f, allocator_));
    ASSERT_NE(nullptr, QelAudioSegmentConstruct(&capture_, kFft, kFft, 0, 0, false, allocator_));
    ASSERT_NE(nullptr, QelAudioSegmentConstruct(&reference_, kFft, kFft, 0, 0, false, allocator_));
  }
  void TearDown() override {
    QelAudioSegmentDestruct(&reference_);
    QelAudioSegmentDestruct(&capture_);
    QelAudioFDAFDestruct(&filter_);
    allocator_.ExpectNoLeaks();
  }
  // Spectra with every value `value`; the capture's power stands `snr` times above its noise.
  void Fill(float capture, float reference, float snr) {
    std::fill(capture_.spectrum, capture_.spectrum + kFft, capture);
    std::fill(reference_.spectrum, reference_.spectrum + kFft, reference);
    QelAudioSegmentCalculatePower(&capture_);
    for (QelUint k = 0; k <= kFft / 2; ++k) capture_.noisePower[k] = capture_.power[k] / snr;
  }
  CountingAllocator allocator_;
  QelAudioFDAF filter_;
  QelAudioSegment capture_, reference_;
};

TEST_F(AudioFdafTest, FirstSegmentCouplesAtOnceAndMaskedBinsKeepUnity) {
  Fill(1.0f, 4.0f, 3.0f);
  ASSERT_TRUE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, kFft));
  // H = 3 |Xc| / |Xr| = 0.75; echo 0.75 |Xr| = 3 |Xc|: the gain is cut to 0.
  EXPECT_FLOAT_EQ(0.75f, filter_.coupling[2]);
  EXPECT_EQ(0.0f, QelAudioFDAFGetGains(&filter_)[2]);
  // At or below twice its noise a bin keeps gain 1 whatever the reference.
  Fill(1.0f, 4.0f, 2.0f);
  ASSERT_TRUE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, kFft));
  EXPECT_EQ(std::vector<float>(kFft / 2 + 1, 1.0f), std::vector<float>(filter_.gains, filter_.gains + kFft / 2 + 1));
}

TEST_F(AudioFdafTest, SilentReferenceChangesNothingAndLengthsAreChecked) {
  Fill(1.0f, 4.0f, 3.0f);
  ASSERT_TRUE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, kFft));
  const std::vector<float> coupling(filter_.coupling, filter_.coupling + 9);
  reference_.silent = true;
  Fill(2.0f, 1.0f, 3.0f);
  ASSERT_TRUE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, kFft));
  EXPECT_TRUE(filter_.silentReference);
  EXPECT_EQ(coupling, std::vector<float>(filter_.coupling, filter_.coupling + 9));
  EXPECT_EQ(0.0f, filter_.gains[2]);
  EXPECT_FALSE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, 32));
}

TEST_F(AudioFdafTest, ZeroReferenceBinsPredictNoEcho) {
  // The reference has energy only at DC: every other bin's average stays 0.
  Fill(1.0f, 0.0f, 3.0f);
  reference_.spectrum[0] = 1.0f;
  ASSERT_TRUE(QelAudioFDAFInsertSegment(&filter_, &capture_, &reference_, kFft));
  for (QelUint k = 1; k <= kFft / 2; ++k) EXPECT_EQ(1.0f, filter_.gains[k]) << k;
}

// Random band activity on the far side, echoed into the near side after a
// delay; the near side also has its own (uncorrelated) activity when `talk`.
class AudioEchoDelayTest : public testing::Test {
 protected:
  static constexpr QelUint kBands = 16;
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioEchoDelayDetectorConstruct(&detector_, 2500, 125, kBands, allocator_));
  }
  void TearDown() override {
    QelAudioEchoDelayDetectorDestruct(&detector_);
    allocator_.ExpectNoLeaks();
  }
  void Run(int segments, QelUint delay, bool far = true) {
    std::bernoulli_distribution active(0.4);
    for (int s = 0; s < segments; ++s) {
      std::vector<float> farPower(kBands);
      for (float& p : farPower) p = active(random_) ? 100.0f : 1.0f;
      past_.push_front(farPower);
      if (past_.size() > 200) past_.pop_back();
      const std::vector<float>& echoed = past_.size() > delay ? past_[delay] : ones_;
      ASSERT_TRUE(QelAudioEchoDelayDetectorInsertBins(&detector_, echoed.data(), ones_.data(),
                                                      far ? farPower.data() : nullptr, far ? ones_.data() : nullptr,
                                                      kBands));
    }
  }
  CountingAllocator allocator_;
  QelAudioEchoDelayDetector detector_;
  std::mt19937 random_{11};
  std::deque<std::vector<float>> past_;
  const std::vector<float> ones_ = std::vector<float>(kBands, 1.0f);
};

TEST_F(AudioEchoDelayTest, LocksToTheEchoDelay) {
  Run(600, 10);
  EXPECT_EQ(10u, QelAudioEchoDelayDetectorGetDelay(&detector_));
}

TEST_F(AudioEchoDelayTest, FollowsAMovedEchoPathAndCountsDrift) {
  Run(3000, 30);
  EXPECT_EQ(30u, QelAudioEchoDelayDetectorGetDelay(&detector_));
  Run(5, 30, false);
  EXPECT_TRUE(detector_.drifting);
  EXPECT_EQ(30u, QelAudioEchoDelayDetectorGetDelay(&detector_));
  Run(1, 30);
  EXPECT_FALSE(detector_.drifting);
  EXPECT_EQ(5u, detector_.accumulatedDrift);
  Run(6000, 32);
  EXPECT_EQ(32u, QelAudioEchoDelayDetectorGetDelay(&detector_));
}

TEST_F(AudioEchoDelayTest, RefusesTooManyBandsAndWrongCounts) {
  QelAudioEchoDelayDetector other;
  EXPECT_EQ(nullptr, QelAudioEchoDelayDetectorConstruct(&other, 10, 5, 33, allocator_));
  EXPECT_FALSE(QelAudioEchoDelayDetectorInsertBins(&detector_, ones_.data(), ones_.data(), nullptr, nullptr, 8));
  QelAudioPowerAccumulator accumulator;
  ASSERT_NE(nullptr, QelAudioPowerAccumulatorConstruct(&accumulator, 2, 3, allocator_));
  const float power[] = {100, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(nullptr, QelAudioPowerAccumulatorCalculateBins(&accumulator, power, 6));
  const QelFloat32* bands = QelAudioPowerAccumulatorCalculateBins(&accumulator, power, 7);
  ASSERT_NE(nullptr, bands);
  EXPECT_EQ(6.0f, bands[0]);
  EXPECT_EQ(15.0f, bands[1]);
  QelAudioPowerAccumulatorDestruct(&accumulator);
}

}  // namespace

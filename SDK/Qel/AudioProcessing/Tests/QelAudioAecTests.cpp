// The echo canceller: rates, the start-up gate, drift corrections on the
// far-end queue, echo removal, the noise-only path and the delay tracker.
#include "AudioProcessing/Private/QelAudioAecCore.h"
#include "AudioProcessing/QelAudioAec.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioAec, BuildsOnlyAtTheRatesItsTablesCover) {
  CountingAllocator allocator;
  struct Case {
    QelUint rate;
    bool built;
  };
  for (const Case& c :
       {Case{16000, true}, Case{32000, true}, Case{8000, false}, Case{48000, false}, Case{64000, false}}) {
    QelAudioAec aec;
    const bool built = QelAudioAecConstruct(&aec, c.rate, 1, c.rate, 1, allocator) != nullptr;
    EXPECT_EQ(c.built, built) << c.rate;
    if (built) QelAudioAecDestruct(&aec);
  }
  for (std::size_t refused = 1; refused < 40; ++refused) {
    qel::test::RefusingAllocator refusing(refused);
    QelAudioAec aec;
    if (QelAudioAecConstruct(&aec, 16000, 1, 16000, 1, refusing)) QelAudioAecDestruct(&aec);
    refusing.ExpectNoLeaks();
  }
  allocator.ExpectNoLeaks();
}

TEST(AudioAec, NullObjectAndLevels) {
  EXPECT_FALSE(QelAudioAecIsEnabled(nullptr));
  EXPECT_EQ(-1.0f, QelAudioAecGetLevel(nullptr));
  EXPECT_EQ(0.0f, QelAudioAecGetNsLevel(nullptr));
  EXPECT_TRUE(QelAudioAecProcessNearend(nullptr, nullptr));
  CountingAllocator allocator;
  QelAudioAec aec;
  ASSERT_NE(nullptr, QelAudioAecConstruct(&aec, 16000, 1, 16000, 1, allocator));
  EXPECT_FLOAT_EQ(1.0f / 3, QelAudioAecGetLevel(&aec));
  QelAudioAecSetLevel(&aec, 1.5f);
  EXPECT_FLOAT_EQ(1.0f / 3, QelAudioAecGetLevel(&aec));
  QelAudioAecSetLevel(&aec, 1.0f);
  EXPECT_EQ(1.0f, aec.core->level);
  QelAudioAecSetNsLevel(&aec, 2.0f);
  EXPECT_EQ(2.0f, QelAudioAecGetNsLevel(&aec));
  EXPECT_FALSE(QelAudioAecIsEnabled(&aec));
  QelAudioAecEnable(&aec);
  QelAudioAecEnableNs(&aec);
  EXPECT_TRUE(QelAudioAecIsEnabled(&aec) && QelAudioAecIsNsEnabled(&aec));
  QelAudioAecDestruct(&aec);
}

// Dual-input segments of 8 ms at 16000 Hz built from samples.
class AudioAecBlocks : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioAecConstruct(&aec_, 16000, 1, 16000, 1, allocator_));
    ASSERT_NE(nullptr, QelAudioRFFTConstruct(&rfft_, 128, allocator_));
    ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&window_, QEL_AUDIOWINDOW_Sine, 128, allocator_));
    ASSERT_NE(nullptr, QelAudioSegmentConstruct(&far_, 128, 128, 0, 0, true, allocator_));
    ASSERT_NE(nullptr, QelAudioSegmentConstruct(&near_, 128, 128, 0, 0, true, allocator_));
  }
  void TearDown() override {
    QelAudioSegmentDestruct(&near_);
    QelAudioSegmentDestruct(&far_);
    QelAudioProcessingWindowDestruct(&window_);
    QelAudioRFFTDestruct(&rfft_);
    QelAudioAecDestruct(&aec_);
    allocator_.ExpectNoLeaks();
  }
  void Fill(QelAudioSegment* segment, const std::vector<float>& samples, bool speech) {
    QelAudioSegmentSetTimeData(segment, samples.data(), 128);
    QelAudioSegmentApplyWindow(segment, &window_);
    QelAudioSegmentForwardTransform(segment, &rfft_);
    segment->speech = speech;
    segment->silent = false;
  }
  double SpectrumEnergy(const QelAudioSegment& segment) {
    double sum = 0;
    for (QelUint i = 0; i < 128; ++i) sum += static_cast<double>(segment.spectrum[i]) * segment.spectrum[i];
    return sum;
  }
  CountingAllocator allocator_;
  QelAudioAec aec_;
  QelAudioRFFT rfft_;
  QelAudioProcessingWindow window_;
  QelAudioSegment far_, near_;
};

TEST_F(AudioAecBlocks, NearEndWaitsForFiveFarEndBlocksAndDropsTheSurplus) {
  QelAudioAecEnable(&aec_);
  std::vector<float> samples(128, 0.1f);
  Fill(&far_, samples, true);
  Fill(&near_, samples, true);
  const std::vector<float> before(near_.spectrum, near_.spectrum + 128);
  for (int i = 0; i < 3; ++i) QelAudioAecAddFarend(&aec_, &far_);
  QelAudioAecProcessNearend(&aec_, &near_);
  EXPECT_EQ(before, std::vector<float>(near_.spectrum, near_.spectrum + 128));
  EXPECT_FALSE(aec_.core->started);
  for (int i = 0; i < 4; ++i) QelAudioAecAddFarend(&aec_, &far_);
  QelAudioAecProcessNearend(&aec_, &near_);
  EXPECT_TRUE(aec_.core->started);
  EXPECT_EQ(5, QelAudioAecFarendBufferGetStored(&aec_.core->farend));
  EXPECT_EQ(before, std::vector<float>(near_.spectrum, near_.spectrum + 128));
  QelAudioAecProcessNearend(&aec_, &near_);
  EXPECT_EQ(4, QelAudioAecFarendBufferGetStored(&aec_.core->farend));
}

TEST_F(AudioAecBlocks, DriftCorrectionsDropOrRepeatOnlyFarEndBlocksWithoutSpeech) {
  QelAudioAecEnable(&aec_);
  std::vector<float> samples(128, 0.1f);
  struct Case {
    QelInt correction;
    bool speech;
    QelInt stored;
  };
  for (const Case& c :
       {Case{-1, false, 0}, Case{1, false, 2}, Case{-1, true, 1}, Case{1, true, 1}, Case{0, false, 1}}) {
    QelAudioAecReset(&aec_);
    aec_.correction = c.correction;
    Fill(&far_, samples, c.speech);
    QelAudioAecAddFarend(&aec_, &far_);
    EXPECT_EQ(c.stored, QelAudioAecFarendBufferGetStored(&aec_.core->farend)) << c.correction << c.speech;
  }
}

TEST_F(AudioAecBlocks, SilentFarEndLeavesTheFiltersEmpty) {
  QelAudioAecEnable(&aec_);
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> silence(128, 0.0f), talk(128);
  for (int block = 0; block < 60; ++block) {
    Fill(&far_, silence, false);
    for (float& v : talk) v = noise(random);
    Fill(&near_, talk, true);
    QelAudioAecAddFarend(&aec_, &far_);
    QelAudioAecProcessNearend(&aec_, &near_);
  }
  const QelAudioAecCore* core = aec_.core;
  for (QelUint i = 0; i < kQelAecPartitions * (core->n + 2); ++i) ASSERT_EQ(0.0f, core->w1[i]);
  for (QelUint k = 0; k < core->k; ++k) {
    EXPECT_EQ(0.0f, core->cohxd[k]) << k;
    EXPECT_NEAR(std::pow(core->cohde[k], (1.0f + k / 64.0f) * core->smoothedOverdrive), core->hnl[k], 1e-5) << k;
  }
}

// A far-end talker and its echo 40 ms later at a quarter of the amplitude.
TEST_F(AudioAecBlocks, EchoOfTheFarEndIsRemoved) {
  QelAudioAecEnable(&aec_);
  std::mt19937 random(2);
  std::normal_distribution<float> talker(0.0f, 0.2f);
  std::deque<float> path(640, 0.0f);
  std::vector<float> farTime(128, 0.0f), nearTime(128, 0.0f);
  double in = 0, out = 0;
  for (int block = 0; block < 1500; ++block) {
    std::copy(farTime.begin() + 64, farTime.end(), farTime.begin());
    std::copy(nearTime.begin() + 64, nearTime.end(), nearTime.begin());
    for (int i = 64; i < 128; ++i) {
      farTime[i] = talker(random);
      path.push_back(farTime[i]);
      nearTime[i] = 0.25f * path.front();
      path.pop_front();
    }
    Fill(&far_, farTime, true);
    Fill(&near_, nearTime, true);
    QelAudioAecAddFarend(&aec_, &far_);
    const double before = SpectrumEnergy(near_);
    QelAudioAecProcessNearend(&aec_, &near_);
    if (block >= 1200) {
      in += before;
      out += SpectrumEnergy(near_);
    }
  }
  // The far end leads by the 5 blocks the canceller waits for at the start:
  // the echo lags the block it pairs with by 10 - 5 blocks.
  EXPECT_EQ(5u, QelAudioAecDelayTrackerGetDelay(aec_.core->tracker));
  const double erle = 10 * std::log10(in / (out + 1e-20));
  EXPECT_GT(erle, 15.0) << erle;
}

TEST_F(AudioAecBlocks, NonFiniteSegmentsNeitherEnterNorPoisonTheState) {
  QelAudioAecEnable(&aec_);
  std::vector<float> samples(128, 0.1f);
  Fill(&far_, samples, true);
  far_.spectrum[5] = std::numeric_limits<float>::quiet_NaN();
  QelAudioAecAddFarend(&aec_, &far_);
  EXPECT_EQ(0, QelAudioAecFarendBufferGetStored(&aec_.core->farend));
  Fill(&far_, samples, true);
  for (int i = 0; i < 7; ++i) QelAudioAecAddFarend(&aec_, &far_);
  Fill(&near_, samples, true);
  near_.inputBuffer[100] = std::numeric_limits<float>::infinity();
  const std::vector<float> before(near_.spectrum, near_.spectrum + 128);
  QelAudioAecProcessNearend(&aec_, &near_);
  EXPECT_EQ(before, std::vector<float>(near_.spectrum, near_.spectrum + 128));
  EXPECT_FALSE(aec_.core->started);
  for (int i = 0; i < 3; ++i) {
    Fill(&near_, samples, true);
    QelAudioAecProcessNearend(&aec_, &near_);
    for (float v : std::vector<float>(near_.spectrum, near_.spectrum + 128)) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST_F(AudioAecBlocks, NoiseOnlyPathClearsDcAndNyquistAndSkipsSilence) {
  QelAudioAecEnableNs(&aec_);
  std::vector<float> silence(128, 0.0f);
  Fill(&near_, silence, false);
  near_.spectrum[0] = 0.5f;  // the spectrum stays as it is when the new samples are zero
  QelAudioAecProcessNearend(&aec_, &near_);
  EXPECT_EQ(0.5f, near_.spectrum[0]);
  EXPECT_EQ(0u, aec_.core->noise.counter);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(128);
  for (int block = 0; block < 20; ++block) {
    for (float& v : samples) v = noise(random);
    Fill(&near_, samples, false);
    QelAudioAecProcessNearend(&aec_, &near_);
    EXPECT_EQ(0.0f, near_.spectrum[0]);
    EXPECT_EQ(0.0f, near_.spectrum[127]);
  }
  EXPECT_EQ(20u, aec_.core->noise.counter);
}

TEST_F(AudioAecBlocks, BandGainsInterpolateBetweenCentres) {
  const QelAudioAecNoise& noise = aec_.core->noise;
  ASSERT_EQ(32u, noise.bandCount);
  for (QelUint j = 0; j < 32; ++j) EXPECT_EQ(2 * j + 1, noise.centre[j]) << j;
  std::vector<float> bands(32), bins(65, 0.0f);
  for (QelUint j = 0; j < 32; ++j) bands[j] = static_cast<float>(j);
  NsGainInterpolate(aec_.core, bands.data(), bins.data());
  EXPECT_EQ(0.0f, bins[1]);
  EXPECT_EQ(0.5f, bins[2]);
  EXPECT_EQ(30.5f, bins[62]);
  EXPECT_EQ(31.0f, bins[63]);
  EXPECT_EQ(0.0f, bins[64]);
}

TEST(AudioAecDelayTracker, FindsTheDelayOnlyWithSpeechAndReportsCreep) {
  CountingAllocator allocator;
  QelAudioAecDelayTracker* tracker = QelAudioAecDelayTrackerCreate(allocator);
  ASSERT_NE(nullptr, tracker);
  std::mt19937 random(4);
  std::normal_distribution<float> value(0.0f, 100.0f);
  std::deque<std::vector<float>> past;
  const auto run = [&](int blocks, QelUint delay, bool speech) {
    QelInt last = 0;
    for (int b = 0; b < blocks; ++b) {
      std::vector<float> far(130);
      for (float& v : far) v = value(random);
      past.push_front(far);
      if (past.size() > 140) past.pop_back();
      std::vector<float> near = past.size() > delay ? past[delay] : std::vector<float>(130, 0.0f);
      last = QelAudioAecDelayTrackerUpdate(tracker, near.data(), far.data(), 65, speech);
      if (!speech) {
        EXPECT_EQ(0, last);
      }
    }
    return last;
  };
  run(200, 30, false);
  EXPECT_EQ(13u, QelAudioAecDelayTrackerGetDelay(tracker));
  run(200, 30, true);
  EXPECT_EQ(30u, QelAudioAecDelayTrackerGetDelay(tracker));
  // Three single steps down make one step of skew.
  for (QelUint delay : {29u, 28u, 27u}) {
    run(200, delay, true);
    EXPECT_EQ(delay, QelAudioAecDelayTrackerGetDelay(tracker));
  }
  EXPECT_EQ(-1, QelAudioAecDelayTrackerGetSkewTrend(tracker));
  EXPECT_EQ(0, tracker->stepTrend);
  QelAudioAecDelayTrackerDestroy(tracker);
  allocator.ExpectNoLeaks();
}

}  // namespace

// Analysis segments: size checks, silent segments, the power layout and
// assignment between layouts.
#include "AudioProcessing/QelAudioSegment.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioSegment, ConstructionChecksSizes) {
  CountingAllocator allocator;
  struct Case {
    QelUint frame, fft, bands, perBand;
    bool built;
  };
  for (const Case& c : {Case{128, 128, 16, 4, true}, Case{0, 128, 0, 0, false}, Case{128, 64, 0, 0, false},
                        Case{128, 192, 0, 0, false}, Case{32, 32, 16, 4, false}}) {
    QelAudioSegment segment;
    const bool built = QelAudioSegmentConstruct(&segment, c.frame, c.fft, c.bands, c.perBand, false, allocator);
    EXPECT_EQ(c.built, built) << c.frame << " " << c.fft;
    if (built) QelAudioSegmentDestruct(&segment);
  }
  for (std::size_t refused = 1; refused < 12; ++refused) {
    qel::test::RefusingAllocator refusing(refused);
    QelAudioSegment segment;
    if (QelAudioSegmentConstruct(&segment, 64, 64, 0, 0, true, refusing)) QelAudioSegmentDestruct(&segment);
    refusing.ExpectNoLeaks();
  }
  allocator.ExpectNoLeaks();
}

TEST(AudioSegment, PowerOfEachBinFromThePackedSpectrum) {
  CountingAllocator allocator;
  QelAudioSegment segment;
  ASSERT_NE(nullptr, QelAudioSegmentConstruct(&segment, 8, 8, 0, 0, false, allocator));
  const float spectrum[] = {2, 1, 1, 0, 3, 4, 0, 5};
  ASSERT_TRUE(QelAudioSegmentSetFrequencyData(&segment, spectrum, 8));
  EXPECT_FALSE(QelAudioSegmentSetFrequencyData(&segment, spectrum, 7));
  ASSERT_TRUE(QelAudioSegmentCalculatePower(&segment));
  EXPECT_EQ((std::vector<float>{4, 2, 9, 16, 25}), std::vector<float>(segment.power, segment.power + 5));
  QelAudioSegmentDestruct(&segment);
}

TEST(AudioSegment, SilentSegmentClearsEveryOutput) {
  CountingAllocator allocator;
  QelAudioSegment segment;
  QelAudioRFFT rfft;
  QelAudioProcessingWindow window;
  QelAudioBackgroundNoiseTracker tracker;
  QelAudioVadInternal vad;
  ASSERT_NE(nullptr, QelAudioSegmentConstruct(&segment, 128, 128, 0, 0, false, allocator));
  ASSERT_NE(nullptr, QelAudioRFFTConstruct(&rfft, 128, allocator));
  ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Sine, 128, allocator));
  ASSERT_NE(nullptr, QelAudioBackgroundNoiseTrackerConstruct(&tracker, 16000, 3, 4, 65, allocator));
  QelAudioVadInternalConstruct(&vad, 16000, 128, 15, allocator);
  ASSERT_TRUE(QelAudioVadInternalSetBandInfo(&vad, kQelAudioVadTwelveBands, 12));

  // A loud segment first fills every buffer.
  std::vector<float> samples(128);
  for (QelUint i = 0; i < 128; ++i) samples[i] = static_cast<float>(std::sin(0.3 * i));
  ASSERT_TRUE(QelAudioSegmentSetTimeData(&segment, samples.data(), 128));
  ASSERT_TRUE(QelAudioSegmentApplyWindow(&segment, &window));
  ASSERT_TRUE(QelAudioSegmentForwardTransform(&segment, &rfft));
  ASSERT_TRUE(QelAudioSegmentCalculatePower(&segment));
  ASSERT_TRUE(QelAudioSegmentCalculateNoisePower(&segment, &tracker));
  ASSERT_TRUE(QelAudioSegmentComputeVad(&segment, &vad));
  segment.speech = true;
  segment.speechValue = 5;

  segment.silent = true;
  ASSERT_TRUE(QelAudioSegmentForwardTransform(&segment, &rfft));
  ASSERT_TRUE(QelAudioSegmentCalculatePower(&segment));
  ASSERT_TRUE(QelAudioSegmentCalculateNoisePower(&segment, &tracker));
  ASSERT_TRUE(QelAudioSegmentComputeVad(&segment, &vad));
  ASSERT_TRUE(QelAudioSegmentInverseTransform(&segment, &rfft));
  const std::vector<float> zeros128(128, 0.0f), zeros65(65, 0.0f);
  EXPECT_EQ(zeros128, std::vector<float>(segment.spectrum, segment.spectrum + 128));
  EXPECT_EQ(zeros65, std::vector<float>(segment.power, segment.power + 65));
  EXPECT_EQ(zeros65, std::vector<float>(segment.noisePower, segment.noisePower + 65));
  EXPECT_EQ(zeros128, std::vector<float>(segment.timeBuffer, segment.timeBuffer + 128));
  EXPECT_FALSE(QelAudioSegmentGetSpeechFlag(&segment));
  EXPECT_EQ(0.0f, QelAudioSegmentGetSpeechValue(&segment));

  QelAudioVadInternalDestruct(&vad);
  QelAudioBackgroundNoiseTrackerDestruct(&tracker);
  QelAudioProcessingWindowDestruct(&window);
  QelAudioRFFTDestruct(&rfft);
  QelAudioSegmentDestruct(&segment);
  allocator.ExpectNoLeaks();
}

TEST(AudioSegment, AnalysisAndSynthesisRoundTripAndAssignmentNeedsEqualLayouts) {
  CountingAllocator allocator;
  QelAudioSegment dual, copy, other;
  QelAudioRFFT rfft;
  ASSERT_NE(nullptr, QelAudioSegmentConstruct(&dual, 96, 128, 16, 4, true, allocator));
  ASSERT_NE(nullptr, QelAudioSegmentConstruct(&other, 96, 128, 8, 7, true, allocator));
  ASSERT_NE(nullptr, QelAudioRFFTConstruct(&rfft, 128, allocator));
  std::vector<float> samples(96);
  for (QelUint i = 0; i < 96; ++i) samples[i] = static_cast<float>(i) / 96;
  ASSERT_TRUE(QelAudioSegmentSetTimeData(&dual, samples.data(), 96));
  QelAudioProcessingWindow flat;
  ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&flat, QEL_AUDIOWINDOW_Hamming, 96, allocator));
  ASSERT_TRUE(QelAudioSegmentApplyWindow(&dual, &flat));
  ASSERT_TRUE(QelAudioSegmentForwardTransform(&dual, &rfft));
  // The dual segment's frequency data is the raw input's spectrum: it inverts
  // back to the samples.
  std::vector<float> back(128);
  ASSERT_TRUE(QelAudioRFFTInverseTransform(&rfft, QelAudioSegmentGetFrequencyData(&dual), 128, back.data()));
  for (QelUint i = 0; i < 96; ++i) EXPECT_NEAR(samples[i], back[i], 1e-5) << i;
  EXPECT_NEAR(0.0f, back[100], 1e-5);

  EXPECT_EQ(nullptr, QelAudioSegmentAssign(&other, &dual));
  ASSERT_NE(nullptr, QelAudioSegmentConstructCopy(&copy, &dual));
  EXPECT_EQ(std::vector<float>(dual.spectrum, dual.spectrum + 128),
            std::vector<float>(copy.spectrum, copy.spectrum + 128));
  QelAudioProcessingWindowDestruct(&flat);
  QelAudioRFFTDestruct(&rfft);
  QelAudioSegmentDestruct(&copy);
  QelAudioSegmentDestruct(&other);
  QelAudioSegmentDestruct(&dual);
  allocator.ExpectNoLeaks();
}

}  // namespace

// Framing and windows: where frames start, what is skipped, and the window
// shapes with their length checks.
#include "AudioProcessing/QelAudioProcessingWindow.h"
#include "AudioProcessing/QelAudioSignalDivider.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

using qel::test::CountingAllocator;

// Feeds `chunks` of a ramp 1, 2, 3, ... and answers the first sample of every frame.
std::vector<float> FrameStarts(QelAudioSignalDivider* divider, const std::vector<QelUint>& chunks,
                               std::vector<std::vector<float>>* frames = nullptr) {
  std::vector<float> starts;
  float next = 1;
  for (QelUint chunk : chunks) {
    std::vector<float> input(chunk);
    std::iota(input.begin(), input.end(), next);
    next += static_cast<float>(chunk);
    while (const QelFloat32* frame = QelAudioSignalDividerInsert(divider, input.data(), chunk)) {
      starts.push_back(frame[0]);
      if (frames) frames->emplace_back(frame, frame + divider->length);
    }
  }
  return starts;
}

TEST(AudioSignalDivider, OverlappingFramesStartWithZerosAndFollowEveryAdvance) {
  CountingAllocator allocator;
  QelAudioSignalDivider divider;
  ASSERT_NE(nullptr, QelAudioSignalDividerConstruct(&divider, 512, 256, allocator));
  std::vector<std::vector<float>> frames;
  EXPECT_EQ((std::vector<float>{0, 1}), FrameStarts(&divider, {600}, &frames));
  EXPECT_EQ(0.0f, frames[0][255]);
  EXPECT_EQ(1.0f, frames[0][256]);
  EXPECT_EQ(512.0f, frames[1][511]);
  // The 88 samples left over wait for the next call.
  EXPECT_EQ((std::vector<float>{257}), FrameStarts(&divider, {200}));
  QelAudioSignalDividerReset(&divider);
  EXPECT_EQ((std::vector<float>{0, 1, 257}), FrameStarts(&divider, {100, 100, 100, 100, 100, 100, 100, 100}));
  QelAudioSignalDividerDestruct(&divider);
  allocator.ExpectNoLeaks();
}

TEST(AudioSignalDivider, AdvanceBeyondLengthSkipsAcrossCalls) {
  CountingAllocator allocator;
  QelAudioSignalDivider divider;
  ASSERT_NE(nullptr, QelAudioSignalDividerConstruct(&divider, 256, 320, allocator));
  // Frames start at samples 1, 321, 641 whatever the chunking.
  EXPECT_EQ((std::vector<float>{1, 321, 641}), FrameStarts(&divider, std::vector<QelUint>(24, 40)));
  QelAudioSignalDividerReset(&divider);
  EXPECT_EQ((std::vector<float>{1, 321, 641}), FrameStarts(&divider, {960}));
  QelAudioSignalDividerDestruct(&divider);
}

TEST(AudioProcessingWindow, ShapesAndRefusals) {
  CountingAllocator allocator;
  QelAudioProcessingWindow window;
  EXPECT_EQ(nullptr, QelAudioProcessingWindowConstruct(&window, 3, 8, allocator));
  EXPECT_EQ(nullptr, QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Sine, 0, allocator));

  ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Hamming, 9, allocator));
  EXPECT_NEAR(0.08f, window.coefficients[0], 1e-6);
  EXPECT_NEAR(1.0f, window.coefficients[4], 1e-6);
  EXPECT_NEAR(0.08f, window.coefficients[8], 1e-6);
  QelAudioProcessingWindowDestruct(&window);

  ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Sine, 8, allocator));
  std::vector<float> data(8, 2.0f), out(8);
  EXPECT_FALSE(QelAudioProcessingWindowApplyWindow(&window, data.data(), out.data(), 7));
  EXPECT_FALSE(QelAudioProcessingWindowDeApplyWindowInPlace(&window, data.data(), 9));
  ASSERT_TRUE(QelAudioProcessingWindowApplyWindow(&window, data.data(), out.data(), 8));
  for (QelUint i = 0; i < 8; ++i) EXPECT_NEAR(2 * std::sin(M_PI * i / 8), out[i], 1e-6) << i;
  ASSERT_TRUE(QelAudioProcessingWindowApplyWindowInPlace(&window, data.data(), 8));
  EXPECT_EQ(out, data);
  // Undoing the window restores the input, and the zero at sample 0 gives 0, not infinity.
  out[0] = 1.0f;
  ASSERT_TRUE(QelAudioProcessingWindowDeApplyWindowInPlace(&window, out.data(), 8));
  EXPECT_EQ(0.0f, out[0]);
  for (QelUint i = 1; i < 8; ++i) EXPECT_NEAR(2.0f, out[i], 1e-6) << i;
  QelAudioProcessingWindowDestruct(&window);

  // Long windows are de-windowed as well as short ones.
  ASSERT_NE(nullptr, QelAudioProcessingWindowConstruct(&window, QEL_AUDIOWINDOW_Hamming, 10000, allocator));
  std::vector<float> longData(10000, 1.0f);
  EXPECT_TRUE(QelAudioProcessingWindowDeApplyWindowInPlace(&window, longData.data(), 10000));
  EXPECT_NEAR(1 / 0.08f, longData[9999], 1e-3);
  QelAudioProcessingWindowDestruct(&window);
  allocator.ExpectNoLeaks();
}

}  // namespace

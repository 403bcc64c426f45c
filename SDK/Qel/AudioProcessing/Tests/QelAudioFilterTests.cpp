// The small filters: their difference equations, state across calls, and
// recovery from a non-finite sample.
#include "AudioProcessing/QelAudioIirFilter.h"
#include "AudioProcessing/QelAudioLeakyIntegrator.h"
#include "AudioProcessing/QelAudioPreEmphasisFilter.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioPreEmphasisFilter, SubtractsTheScaledPreviousSampleAcrossCalls) {
  QelAudioPreEmphasisFilter filter;
  QelAudioPreEmphasisFilterConstruct(&filter, 0.5f);
  std::vector<float> a = {1, 2}, b = {4, 0};
  QelAudioPreEmphasisFilterProcess(&filter, a.data(), 2);
  QelAudioPreEmphasisFilterProcess(&filter, b.data(), 2);
  EXPECT_EQ((std::vector<float>{1, 1.5f}), a);
  EXPECT_EQ((std::vector<float>{3, -2}), b);
  std::vector<float> bad = {std::numeric_limits<float>::infinity()}, after = {1};
  QelAudioPreEmphasisFilterProcess(&filter, bad.data(), 1);
  QelAudioPreEmphasisFilterProcess(&filter, after.data(), 1);
  EXPECT_EQ(1.0f, after[0]);
}

TEST(AudioLeakyIntegrator, OutputLagsInputByOneAndDecays) {
  QelAudioLeakyIntegrator integrator;
  QelAudioLeakyIntegratorConstruct(&integrator, 2.0f, 1.0f);
  std::vector<float> in = {1, 0, 0}, out(3);
  QelAudioLeakyIntegratorProcess(&integrator, in.data(), out.data(), 3);
  EXPECT_EQ((std::vector<float>{1, 1.5f, 0.75f}), out);
  std::vector<float> inPlace = {0, 0};
  QelAudioLeakyIntegratorProcessInPlace(&integrator, inPlace.data(), 2);
  EXPECT_EQ((std::vector<float>{0.375f, 0.1875f}), inPlace);
}

TEST(AudioIirFilter, SectionsRunInOrderPerChannelWithTheGainSpread) {
  CountingAllocator allocator;
  QelAudioIirFilter filter;
  ASSERT_NE(nullptr, QelAudioIirFilterConstruct(&filter, 2, 2, allocator));
  // Section 1: y = w0 + w1 (w0 = g x); section 2: y = w0, w0 = g x + 0.5 w1.
  const float table[] = {1, 1, 0, 1, 0, 0, 1, 0, 0, 1, -0.5f, 0};
  ASSERT_TRUE(QelAudioIirFilterSetCoefficients(&filter, 4.0f, table));
  EXPECT_FLOAT_EQ(2.0f, filter.coefficients[0].feedback[0]);
  // Left: an impulse; right: silence.
  std::vector<float> samples = {1, 0, 0, 0, 0, 0};
  ASSERT_TRUE(QelAudioIirFilterProcess(&filter, samples.data(), 6));
  // Section 1 gives 2, 2, 0; section 2: 4, 4 + 2, 3.
  EXPECT_EQ((std::vector<float>{4, 0, 6, 0, 3, 0}), samples);
  QelAudioIirFilterDestruct(&filter);
  allocator.ExpectNoLeaks();
}

TEST(AudioIirFilter, NonFiniteInputClearsOnlyThatChannel) {
  CountingAllocator allocator;
  QelAudioIirFilter filter;
  ASSERT_NE(nullptr, QelAudioIirFilterConstruct(&filter, 1, 2, allocator));
  const float table[] = {1, 0, 0, 1, -0.5f, 0};
  QelAudioIirFilterSetCoefficients(&filter, 1.0f, table);
  std::vector<float> block = {std::numeric_limits<float>::quiet_NaN(), 1};
  QelAudioIirFilterProcess(&filter, block.data(), 2);
  std::vector<float> next = {1, 0};
  QelAudioIirFilterProcess(&filter, next.data(), 2);
  EXPECT_EQ(1.0f, next[0]);  // restarted from a clear state
  EXPECT_EQ(0.5f, next[1]);  // kept its state
  QelAudioIirFilterDestruct(&filter);
}

}  // namespace

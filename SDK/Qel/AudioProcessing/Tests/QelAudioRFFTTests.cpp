// The real FFT's packed layout, its inverse and its refusals.
#include "AudioProcessing/QelAudioRFFT.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioRFFT, AcceptsPowersOfTwoFrom16To4096) {
  CountingAllocator allocator;
  struct Case {
    QelUint length;
    bool accepted;
  };
  for (const Case& c : {Case{4096, true}, Case{16, true}, Case{4192, false}, Case{8192, false}, Case{1000, false},
                        Case{8, false}, Case{2, false}, Case{0, false}}) {
    QelAudioRFFT rfft;
    const bool built = QelAudioRFFTConstruct(&rfft, c.length, allocator) != nullptr;
    EXPECT_EQ(c.accepted, built) << c.length;
    if (built) QelAudioRFFTDestruct(&rfft);
  }
  allocator.ExpectNoLeaks();
}

TEST(AudioRFFT, FailedAllocationsLeaveNothingBehind) {
  for (std::size_t refused = 1; refused < 40; ++refused) {
    qel::test::RefusingAllocator allocator(refused);
    QelAudioRFFT rfft;
    if (QelAudioRFFTConstruct(&rfft, 64, allocator) != nullptr) QelAudioRFFTDestruct(&rfft);
    allocator.ExpectNoLeaks();
  }
}

class AudioRFFTLength : public testing::TestWithParam<QelUint> {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelAudioRFFTConstruct(&rfft_, GetParam(), allocator_)); }
  void TearDown() override { QelAudioRFFTDestruct(&rfft_); }
  CountingAllocator allocator_;
  QelAudioRFFT rfft_;
};

TEST_P(AudioRFFTLength, ImpulseGivesOnesOnRealPositions) {
  const QelUint n = GetParam();
  std::vector<float> x(n, 0.0f), spectrum(n);
  x[0] = 1.0f;
  ASSERT_TRUE(QelAudioRFFTForwardTransform(&rfft_, x.data(), n, spectrum.data()));
  EXPECT_FLOAT_EQ(1.0f, spectrum[0]);
  EXPECT_FLOAT_EQ(1.0f, spectrum[n - 1]);
  for (QelUint k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(1.0f, spectrum[2 * k - 1], 1e-6) << k;
    EXPECT_NEAR(0.0f, spectrum[2 * k], 1e-6) << k;
  }
}

TEST_P(AudioRFFTLength, ConstantAndCosineLandOnTheirBins) {
  const QelUint n = GetParam();
  std::vector<float> x(n, 0.25f), spectrum(n);
  ASSERT_TRUE(QelAudioRFFTForwardTransform(&rfft_, x.data(), n, spectrum.data()));
  EXPECT_NEAR(n * 0.25f, spectrum[0], 1e-4);
  for (QelUint i = 1; i < n; ++i) EXPECT_NEAR(0.0f, spectrum[i], 1e-4) << i;

  const QelUint bin = 3;
  for (QelUint i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(2 * M_PI * bin * i / n));
  ASSERT_TRUE(QelAudioRFFTForwardTransform(&rfft_, x.data(), n, spectrum.data()));
  EXPECT_NEAR(n / 2.0f, spectrum[2 * bin - 1], 1e-3 * n);
  EXPECT_NEAR(0.0f, spectrum[2 * bin], 1e-3 * n);
}

TEST_P(AudioRFFTLength, InverseUndoesForwardWithEitherScaling) {
  const QelUint n = GetParam();
  std::mt19937 random(n);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  for (QelBool scaleForward : {false, true}) {
    QelAudioRFFTSetScaleForward(&rfft_, scaleForward);
    std::vector<float> work = x;
    ASSERT_TRUE(QelAudioRFFTForwardTransform(&rfft_, work.data(), n, work.data()));
    if (scaleForward) {
      EXPECT_NEAR(std::accumulate(x.begin(), x.end(), 0.0) / n, work[0], 1e-5);
    }
    ASSERT_TRUE(QelAudioRFFTInverseTransform(&rfft_, work.data(), n, work.data()));
    for (QelUint i = 0; i < n; ++i) EXPECT_NEAR(x[i], work[i], 1e-5) << i;
  }
}

TEST_P(AudioRFFTLength, WrongLengthIsRefusedAndNotCounted) {
  const QelUint n = GetParam();
  std::vector<float> x(n, 1.0f), out(n, 7.0f);
  EXPECT_FALSE(QelAudioRFFTForwardTransform(&rfft_, x.data(), n / 2, out.data()));
  EXPECT_FALSE(QelAudioRFFTInverseTransform(&rfft_, x.data(), n + 1, out.data()));
  EXPECT_EQ(std::vector<float>(n, 7.0f), out);
  EXPECT_EQ(0u, rfft_.forwardCount);
  EXPECT_EQ(0u, rfft_.inverseCount);
  EXPECT_TRUE(QelAudioRFFTForwardTransform(&rfft_, x.data(), n, out.data()));
  EXPECT_TRUE(QelAudioRFFTInverseTransform(&rfft_, out.data(), n, out.data()));
  EXPECT_TRUE(QelAudioRFFTInverseTransform(&rfft_, out.data(), n, out.data()));
  EXPECT_EQ(1u, rfft_.forwardCount);
  EXPECT_EQ(2u, rfft_.inverseCount);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AudioRFFTLength, testing::Values(16u, 32u, 128u, 512u, 4096u));

}  // namespace

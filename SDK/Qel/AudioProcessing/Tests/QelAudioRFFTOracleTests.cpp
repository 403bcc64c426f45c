// The real FFT against FFTW's single-precision r2c and c2r plans, on random
// and impulse inputs at every length from 16 to 1024.
#include "AudioProcessing/QelAudioRFFT.h"
#include "Support/QelTestAllocators.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The largest error relative to the largest magnitude of the reference.
double RelativeError(const std::vector<float>& ours, const std::vector<float>& reference) {
  double peak = 0, error = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(reference[i])));
    error = std::max(error, std::fabs(static_cast<double>(ours[i]) - reference[i]));
  }
  return peak == 0 ? error : error / peak;
}

class AudioRFFTOracle : public testing::TestWithParam<int> {};

TEST_P(AudioRFFTOracle, MatchesFftwForwardAndInverse) {
  const int n = GetParam();
  qel::test::CountingAllocator allocator;
  QelAudioRFFT rfft;
  ASSERT_NE(nullptr, QelAudioRFFTConstruct(&rfft, n, allocator));
  float* in = fftwf_alloc_real(n);
  fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_ESTIMATE);
  fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, in, FFTW_ESTIMATE);

  std::mt19937 random(n);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int input = 0; input < 4; ++input) {
    std::vector<float> x(n, 0.0f);
    if (input < 2) {
      x[input == 0 ? 0 : n / 3] = 1.0f;
    } else {
      for (float& v : x) v = uniform(random);
    }
    std::copy(x.begin(), x.end(), in);
    fftwf_execute(forward);
    std::vector<float> reference(n);
    reference[0] = spectrum[0][0];
    for (int k = 1; k < n / 2; ++k) {
      reference[2 * k - 1] = spectrum[k][0];
      reference[2 * k] = spectrum[k][1];
    }
    reference[n - 1] = spectrum[n / 2][0];
    std::vector<float> ours(n);
    ASSERT_TRUE(QelAudioRFFTForwardTransform(&rfft, x.data(), n, ours.data()));
    EXPECT_LT(RelativeError(ours, reference), 1e-5) << "forward, input " << input;

    // FFTW's inverse is unscaled; ours carries the 1/N.
    fftwf_execute(inverse);
    std::vector<float> back(in, in + n);
    for (float& v : back) v /= static_cast<float>(n);
    std::vector<float> oursBack(n);
    ASSERT_TRUE(QelAudioRFFTInverseTransform(&rfft, reference.data(), n, oursBack.data()));
    EXPECT_LT(RelativeError(oursBack, back), 1e-5) << "inverse, input " << input;
    EXPECT_LT(RelativeError(oursBack, x), 1e-5) << "round trip, input " << input;
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(in);
  fftwf_free(spectrum);
  QelAudioRFFTDestruct(&rfft);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AudioRFFTOracle, testing::Values(16, 32, 64, 128, 256, 512, 1024));

}  // namespace

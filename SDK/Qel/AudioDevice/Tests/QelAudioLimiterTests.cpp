// The look-ahead limiter: its ramp tables, the 5 ms delay of audio that needs
// no limiting, and the gain shape around an overflow (never clipping, down
// the ramp before it, back up after it).
#include "AudioDevice/QelAudioLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class AudioLimiter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelAudioLimiterConstruct(&limiter_, 48000, 1)); }
  void TearDown() override { QelAudioLimiterDestruct(&limiter_); }
  std::vector<QelInt> Process(const std::vector<QelInt>& input, QelUint rate = 48000, QelUint channels = 1) {
    std::vector<QelInt> output(input.size());
    QelAudioLimiterProcessInt32(&limiter_, input.data(), output.data(), static_cast<QelUint>(input.size()), rate,
                                channels);
    return output;
  }
  QelAudioLimiter limiter_;
};

TEST_F(AudioLimiter, RampTablesRiseFromZeroToUnity) {
  struct Row {
    QelUint rate;
    QelInt length;
    QelInt64 second;
  };
  for (const Row& row : {Row{8000, 40, 13601}, Row{48000, 240, 362}, Row{96000, 240, 362}}) {
    QelAudioLimiterSetRate(&limiter_, row.rate, 1);
    EXPECT_EQ(row.length, limiter_.rampLength);
    EXPECT_EQ(0, limiter_.ramp[0]);
    EXPECT_EQ(row.second, limiter_.ramp[1]);
    EXPECT_EQ(8388608, limiter_.ramp[row.length - 1]);
  }
}

TEST_F(AudioLimiter, QuietAudioComesOutFiveMillisecondsLate) {
  std::vector<QelInt> input(2000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<QelInt>(i % 3000) - 1000;
  const std::vector<QelInt> first = Process(input);
  const std::vector<QelInt> second = Process(input);
  for (size_t i = 0; i < 240; ++i) ASSERT_EQ(0, first[i]);
  for (size_t i = 240; i < input.size(); ++i) ASSERT_EQ(input[i - 240], first[i]) << i;
  for (size_t i = 0; i < 240; ++i) ASSERT_EQ(input[input.size() - 240 + i], second[i]);
}

TEST_F(AudioLimiter, AnOverflowIsRampedDownBeforeAndUpAfter) {
  std::vector<QelInt> input(4800, 20000);
  input[1000] = 40000;
  const std::vector<QelInt> output = Process(input);
  for (QelInt value : output) ASSERT_LE(value, 32767);
  const size_t peak = 1000 + 240;
  EXPECT_NEAR(32767.0 * 32767 / 40000, output[peak], 2);
  // The gain falls over the 240 frames before and rises over the 240 after.
  auto gain = [&](size_t i) { return static_cast<double>(output[i]) / (i == peak ? 32767 : 20000); };
  for (size_t i = peak - 239; i <= peak; ++i) ASSERT_LE(gain(i), gain(i - 1) + 1e-4) << i;
  for (size_t i = peak + 1; i < peak + 240; ++i) ASSERT_GE(gain(i) + 1e-4, gain(i - 1)) << i;
  EXPECT_EQ(20000, output[peak - 240]);
  EXPECT_EQ(20000, output[peak + 240]);
  EXPECT_LT(output[peak - 100], 20000);
}

TEST_F(AudioLimiter, MixingTwoLoudInputsStaysInRange) {
  std::vector<QelInt16> a(1920), b(1920);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<QelInt16>(i % 2 == 0 ? 30000 : -30000);
    b[i] = a[i];
  }
  const QelInt16* inputs[] = {a.data(), b.data()};
  std::vector<QelInt16> out(a.size());
  QelAudioLimiterMixInt16(&limiter_, inputs, out.data(), static_cast<QelUint>(out.size()), 2, 48000, 2);
  EXPECT_EQ(480, limiter_.historyLength);
  // Held at the gain the block needed, applied to the saturated sum.
  const QelInt64 held = 32767LL * ((32767LL << 23) / 60000) >> 23;
  for (size_t i = 480; i < 1400; ++i) ASSERT_EQ(i % 2 == 0 ? held : -held - 1, out[i]) << i;
}

// Six channels at 48 kHz would need 1440 delayed samples: more than the
// delay line holds, so the sum passes through saturated instead.
TEST_F(AudioLimiter, SetUpsBeyondTheDelayLinePassTheSaturatedSum) {
  std::vector<QelInt> input = {40000, -40000, 5, 6, 7, 8};
  EXPECT_EQ((std::vector<QelInt>{32767, -32768, 5, 6, 7, 8}), Process(input, 48000, 6));
}

}  // namespace

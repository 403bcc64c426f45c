// The streaming resampler: its push and pull rhythm, refusals, pass-band
// level and alias rejection at the usual rates to 32 kHz.
#include "Audio/QelAudioResampler.h"
#include "Audio/Tests/QelAudioSignals.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Decibels;
using qel::test::Rms;
using qel::test::Sine;

std::vector<float> Resample(QelAudioResampler* resampler, const std::vector<float>& input) {
  std::vector<float> output;
  QelBool ready = QelAudioResamplerIsReadyToPull(resampler);
  std::size_t at = 0;
  for (;;) {
    while (ready) {
      float sample = 0;
      EXPECT_TRUE(QelAudioResamplerPullData(resampler, &sample, &ready));
      output.push_back(sample);
    }
    if (at == input.size()) return output;
    EXPECT_TRUE(QelAudioResamplerPushData(resampler, input[at++], &ready));
  }
}

TEST(AudioResampler, PullsOnceForEveryThreePushesFrom48To16) {
  CountingAllocator allocator;
  QelAudioResampler resampler;
  ASSERT_NE(nullptr, QelAudioResamplerConstruct(&resampler, 48000, 16000, allocator));
  QelBool ready = false;
  float sample = 1;
  EXPECT_FALSE(QelAudioResamplerPushData(&resampler, 0.5f, &ready));
  ASSERT_TRUE(QelAudioResamplerPullData(&resampler, &sample, &ready));
  EXPECT_EQ(0.0f, sample);
  EXPECT_FALSE(ready);
  for (int round = 0; round < 4; ++round) {
    EXPECT_FALSE(QelAudioResamplerPullData(&resampler, &sample, &ready));
    for (int push = 0; push < 3; ++push) {
      ASSERT_TRUE(QelAudioResamplerPushData(&resampler, 0.25f, &ready));
      EXPECT_EQ(push == 2, ready);
    }
    ASSERT_TRUE(QelAudioResamplerPullData(&resampler, &sample, &ready));
    EXPECT_FALSE(ready);
  }
  QelAudioResamplerDestruct(&resampler);
  allocator.ExpectNoLeaks();
}

TEST(AudioResampler, EqualRatesPassSamplesThrough) {
  CountingAllocator allocator;
  QelAudioResampler resampler;
  ASSERT_NE(nullptr, QelAudioResamplerConstruct(&resampler, 16000, 16000, allocator));
  const std::vector<float> input = {0.5f, -0.25f, 1.5f};
  const std::vector<float> output = Resample(&resampler, input);
  EXPECT_EQ((std::vector<float>{0.0f, 0.5f, -0.25f, 1.5f}), output);
  QelAudioResamplerDestruct(&resampler);
}

TEST(AudioResampler, RefusesRatesItCannotServe) {
  CountingAllocator allocator;
  QelAudioResampler resampler;
  const std::pair<QelUint, QelUint> refused[] = {{0, 16000}, {16000, 0}, {48000, 4000}, {48000, 47999}};
  for (const auto& [in, out] : refused) {
    EXPECT_EQ(nullptr, QelAudioResamplerConstruct(&resampler, in, out, allocator)) << in << " to " << out;
  }
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    QelAudioResampler built;
    if (QelAudioResamplerConstruct(&built, 44100, 32000, refusing) != nullptr) QelAudioResamplerDestruct(&built);
  });
}

TEST(AudioResampler, PassesTheBandAndRejectsAliases) {
  CountingAllocator allocator;
  for (const QelUint rate : {48000u, 44100u, 16000u, 8000u}) {
    QelAudioResampler pass;
    ASSERT_NE(nullptr, QelAudioResamplerConstruct(&pass, rate, 32000, allocator));
    const std::vector<float> tone = Resample(&pass, Sine(1000, rate, rate));
    EXPECT_NEAR(0.5 / std::sqrt(2.0), Rms(tone, 3200, tone.size()), 0.02) << rate;
    QelAudioResamplerDestruct(&pass);
    if (rate > 32000) {
      QelAudioResampler alias;
      ASSERT_NE(nullptr, QelAudioResamplerConstruct(&alias, rate, 32000, allocator));
      const std::vector<float> high = Resample(&alias, Sine(20000, rate, rate));
      EXPECT_LT(Decibels(Rms(high, 3200, high.size()) / (0.5 / std::sqrt(2.0))), -40) << rate;
      QelAudioResamplerDestruct(&alias);
    }
  }
}

}  // namespace

// The DTMF tone generator: the fixed-point sine, tone lengths by rate, queue
// order and growth, continuous tones and stop, and the level and twist of
// every keypad pair.
#include "AudioDevice/QelAudioToneGenerator.h"
#include "AudioDevice/Tests/QelAudioToneSignals.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::GoertzelAmplitude;

class AudioToneGenerator : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelAudioToneGeneratorConstruct(&generator_, allocator_)); }
  void TearDown() override {
    QelAudioToneGeneratorDestruct(&generator_);
    allocator_.ExpectNoLeaks();
  }
  // Takes `frames` mono frames; empty when the generator refuses.
  std::vector<QelFloat32> Take(QelUint frames, QelUint rate, QelUint channels = 1) {
    std::vector<QelFloat32> samples(frames * channels, 7.0f);
    if (!QelAudioToneGeneratorGetSamples(&generator_, samples.data(), frames, rate, channels)) return {};
    return samples;
  }
  // Frames of tone in a block: up to the first of the trailing zeros.
  static size_t ToneLength(const std::vector<QelFloat32>& samples) {
    size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0.0f) --end;
    return end;
  }

  CountingAllocator allocator_;
  QelAudioToneGenerator generator_;
};

TEST(AudioToneGeneratorSine, StaysWithinThreeOfTheSine) {
  for (QelInt x = -32768; x <= 32767; ++x) {
    const double exact = 32768.0 * std::sin(M_PI * x / 32768.0);
    ASSERT_NEAR(exact, QelAudioToneGeneratorSine(static_cast<QelInt16>(x)), 3.0) << x;
  }
  EXPECT_EQ(32767, QelAudioToneGeneratorSine(16384));
  EXPECT_EQ(0, QelAudioToneGeneratorSine(0));
}

TEST_F(AudioToneGenerator, HundredMillisecondsAt16kHzComeInThreeRequests) {
  EXPECT_FALSE(QelAudioToneGeneratorIsActive(&generator_));
  EXPECT_TRUE(Take(640, 16000).empty());
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, '5', 100, 16000));
  EXPECT_TRUE(QelAudioToneGeneratorIsActive(&generator_));
  std::vector<QelFloat32> all;
  for (int call = 0; call < 3; ++call) {
    const std::vector<QelFloat32> block = Take(640, 16000);
    ASSERT_EQ(640u, block.size());
    all.insert(all.end(), block.begin(), block.end());
  }
  EXPECT_FALSE(QelAudioToneGeneratorIsActive(&generator_));
  EXPECT_EQ(1600u, ToneLength(all));
  for (size_t i = 1600; i < all.size(); ++i) ASSERT_EQ(0.0f, all[i]);
  EXPECT_TRUE(Take(640, 16000).empty());
}

TEST_F(AudioToneGenerator, LengthIsWholeSamplesPerMillisecond) {
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, '1', 100, 44100));
  const std::vector<QelFloat32> block = Take(4410, 44100);
  EXPECT_EQ(4400u, ToneLength(block));
}

TEST_F(AudioToneGenerator, EveryKeyHasItsPairAtTheLevelsWithTwoDecibelsTwist) {
  struct Key {
    char character;
    double low, high;
  };
  const Key keys[] = {{'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
                      {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'b', 770, 1633},
                      {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
                      {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'d', 941, 1633}};
  for (const Key& key : keys) {
    ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, key.character, 1000, 8000));
    const std::vector<QelFloat32> tone = Take(8000, 8000);
    const double low = GoertzelAmplitude(tone, key.low, 8000);
    const double high = GoertzelAmplitude(tone, key.high, 8000);
    EXPECT_NEAR(6434.0 / 32768, low, 0.003) << key.character;
    EXPECT_NEAR(8099.0 / 32768, high, 0.003) << key.character;
    EXPECT_NEAR(2.0, 20 * std::log10(high / low), 0.15) << key.character;
  }
}

TEST_F(AudioToneGenerator, UnknownCharacterIsSilenceForItsDuration) {
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, 'E', 10, 8000));
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, '1', 10, 8000));
  const std::vector<QelFloat32> silence = Take(80, 8000);
  ASSERT_EQ(80u, silence.size());
  for (QelFloat32 sample : silence) ASSERT_EQ(0.0f, sample);
  const std::vector<QelFloat32> tone = Take(80, 8000);
  EXPECT_EQ(0.0f, tone[0]);  // each tone starts at phase 0
  EXPECT_NE(0.0f, tone[1]);
}

TEST_F(AudioToneGenerator, ContinuousToneEndsOnlyWithStopWhichDropsTheQueue) {
  ASSERT_TRUE(QelAudioToneGeneratorAddContinuousTone(&generator_, '#'));
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, '1', 100, 8000));
  for (int call = 0; call < 50; ++call) ASSERT_EQ(800u, ToneLength(Take(800, 8000)));
  EXPECT_TRUE(QelAudioToneGeneratorIsActive(&generator_));
  QelAudioToneGeneratorStop(&generator_);
  EXPECT_FALSE(QelAudioToneGeneratorIsActive(&generator_));
  EXPECT_TRUE(Take(800, 8000).empty());
}

TEST_F(AudioToneGenerator, FortyQueuedTonesGrowTheQueueAndKeepTheirOrder) {
  const std::string keys = "0123456789ABCD*#0123456789ABCD*#01234567";
  for (char key : keys) ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, key, 1, 8000));
  EXPECT_EQ(64, generator_.queue.blockEnd - generator_.queue.blockBegin);
  // Each 8-sample tone equals a fresh tone of the same key.
  QelAudioToneGenerator reference;
  ASSERT_NE(nullptr, QelAudioToneGeneratorConstruct(&reference, allocator_));
  for (char key : keys) {
    ASSERT_TRUE(QelAudioToneGeneratorAddTone(&reference, key, 1, 8000));
    std::vector<QelFloat32> expected(8);
    ASSERT_TRUE(QelAudioToneGeneratorGetSamples(&reference, expected.data(), 8, 8000, 1));
    EXPECT_EQ(expected, Take(8, 8000)) << key;
  }
  QelAudioToneGeneratorDestruct(&reference);
}

TEST_F(AudioToneGenerator, StereoCarriesTheSameValueInBothChannels) {
  ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator_, '9', 10, 48000));
  const std::vector<QelFloat32> block = Take(480, 48000, 2);
  for (size_t i = 0; i < block.size(); i += 2) ASSERT_EQ(block[i], block[i + 1]);
  EXPECT_NE(0.0f, block[2]);
}

}  // namespace

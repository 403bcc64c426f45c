// Levels and gains: the decibel scale at its edges, per-channel levels,
// saturation, and blocks too short for their channels.
#include "Audio/QelAudioLevels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

TEST(AudioLevels, DecibelLookupAtTheEdgesOfTheTable) {
  const std::pair<QelInt, QelInt> cases[] = {
      {INT_MIN, -96}, {-1, -96},  {0, -96},       {1, -95},      {9, -87},         {10, -86},        {12, -86},
      {13, -85},      {100, -76}, {1000000, -36}, {999999, -37}, {1258925411, -6}, {1258925412, -5}, {INT_MAX, -5}};
  for (const auto& [meanSquare, decibels] : cases) {
    EXPECT_EQ(decibels, QelAudioLinearToDecibel(meanSquare)) << meanSquare;
  }
}

std::vector<QelInt16> Sine16(std::size_t count, double amplitude) {
  std::vector<QelInt16> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<QelInt16>(std::lround(amplitude * std::sin(i * 0.1)));
  return samples;
}

TEST(AudioLevels, SixteenBitLevels) {
  std::vector<QelInt16> silence(480, 0);
  EXPECT_EQ(-96, QelAudioGetEnergyIn16(silence.data(), 480, 1, true));
  std::vector<QelInt16> single(480, 0);
  single[17] = 1;
  EXPECT_EQ(-96, QelAudioGetEnergyIn16(single.data(), 480, 1, true));
  EXPECT_EQ(0, QelAudioGetEnergyIn16(single.data(), 480, 1, false));
  const std::vector<QelInt16> sine = Sine16(4800, 32767);
  EXPECT_EQ(-9, QelAudioGetEnergyIn16(sine.data(), 4800, 1, true));
  std::vector<QelInt16> constant(480, -32768);
  EXPECT_EQ(1073741824, QelAudioGetEnergyIn16(constant.data(), 480, 1, false));
}

TEST(AudioLevels, FloatLevels) {
  std::vector<QelFloat32> half(480, 0.5f);
  EXPECT_EQ(-6, QelAudioGetEnergyFl32(half.data(), 480, 1, true));
  EXPECT_EQ(536870912, QelAudioGetEnergyFl32(half.data(), 480, 1, false));
  std::vector<QelFloat32> sine(4800);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<QelFloat32>(std::sin(i * 0.1));
  EXPECT_EQ(-3, QelAudioGetEnergyFl32(sine.data(), 4800, 1, true));
  std::vector<QelFloat32> silence(480, 0.0f);
  EXPECT_EQ(-96, QelAudioGetEnergyFl32(silence.data(), 480, 1, true));
  // Beyond full scale the linear form saturates instead of overflowing.
  std::vector<QelFloat32> loud(480, 2.0f);
  EXPECT_EQ(INT_MAX, QelAudioGetEnergyFl32(loud.data(), 480, 1, false));
  EXPECT_EQ(6, QelAudioGetEnergyFl32(loud.data(), 480, 1, true));
}

TEST(AudioLevels, TheLouderChannelDecides) {
  std::vector<QelInt16> stereo16(960);
  std::vector<QelFloat32> stereo32(960);
  for (std::size_t k = 0; k < 480; ++k) {
    stereo16[2 * k] = 100;
    stereo16[2 * k + 1] = 10000;
    stereo32[2 * k] = 0.5f;
    stereo32[2 * k + 1] = 0.01f;
  }
  EXPECT_EQ(100000000, QelAudioGetEnergyIn16(stereo16.data(), 960, 2, false));
  EXPECT_EQ(-6, QelAudioGetEnergyFl32(stereo32.data(), 960, 2, true));
}

// Fewer samples than channels, or no channels, would divide by zero.
TEST(AudioLevels, BlocksShorterThanTheirChannelsAreSilence) {
  const QelInt16 samples16[3] = {1000, 1000, 1000};
  const QelFloat32 samples32[3] = {0.5f, 0.5f, 0.5f};
  const std::pair<QelUint, QelUint> shapes[] = {{3, 0}, {1, 2}, {0, 1}, {0, 0}};
  for (const auto& [count, channels] : shapes) {
    EXPECT_EQ(-96, QelAudioGetEnergyIn16(samples16, count, channels, true)) << count << "/" << channels;
    EXPECT_EQ(0, QelAudioGetEnergyIn16(samples16, count, channels, false));
    EXPECT_EQ(-96, QelAudioGetEnergyFl32(samples32, count, channels, true));
    EXPECT_EQ(0, QelAudioGetEnergyFl32(samples32, count, channels, false));
  }
}

TEST(AudioLevels, GainSaturatesAndTruncates) {
  struct Case {
    QelInt16 sample;
    QelInt gain;
    QelInt16 result;
  };
  const Case cases[] = {{30000, 150, 32767}, {-3, 50, -1},         {-30000, 150, -32768}, {30000, -150, -32768},
                        {1000, 100, 1000},   {1000, 0, 0},         {-32768, 100, -32768}, {32767, 1000000, 32767},
                        {7, 33, 2},          {-32768, -100, 32767}};
  for (const Case& c : cases) {
    QelInt16 sample = c.sample;
    QelAudioApplyGainIn16(&sample, c.gain, 1);
    EXPECT_EQ(c.result, sample) << c.sample << " x " << c.gain;
  }
}

TEST(AudioLevels, ConversionAndScaling) {
  const QelInt16 in[3] = {-32768, 0, 32767};
  QelFloat32 out[3];
  EXPECT_TRUE(QelAudioIn16ToFl32(in, out, 3));
  EXPECT_EQ(-32768.0f, out[0]);
  EXPECT_EQ(32767.0f, out[2]);
  EXPECT_TRUE(QelAudioScaleFl32(0.5f, out, 3));
  EXPECT_EQ(-16384.0f, out[0]);
  EXPECT_EQ(16383.5f, out[2]);
}

TEST(AudioLevels, BlockAverages) {
  const QelInt16 mono[7] = {1, 2, 4, 10, 20, -5, 99};
  QelInt16 out[4] = {};
  EXPECT_EQ(2u, QelAudioBlockAverageIn16(mono, out, 7, 3, 1));
  EXPECT_EQ(2, out[0]);  // 7 / 3
  EXPECT_EQ(8, out[1]);  // 25 / 3
  // Three channels, blocks of two time steps: the first two channels are averaged.
  const QelInt16 three[12] = {1, 10, 50, 3, 20, 50, 5, 30, 50, 7, 41, 50};
  QelInt16 stepped[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(6u, QelAudioBlockAverageIn16(three, stepped, 4, 2, 3));
  const QelInt16 expected[6] = {2, 15, -1, 6, 35, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], stepped[i]) << i;
  EXPECT_EQ(0u, QelAudioBlockAverageIn16(mono, out, 7, 0, 1));
  EXPECT_EQ(0u, QelAudioBlockAverageIn16(mono, out, 7, 3, 0));
}

}  // namespace

// The block interpolator: its refusals, the copy of equal sizes, phase
// counts, pass-band level and alias rejection, seamless blocks, channels kept
// apart, clipping control and 16-bit saturation.
#include "Audio/QelAudioInterpolator.h"
#include "Audio/Tests/QelAudioSignals.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;
using qel::test::Decibels;
using qel::test::Rms;
using qel::test::Sine;

class Interpolator {
 public:
  Interpolator(QelAllocator* allocator, QelUint channels, const char* format) : format_(AudioFormat(format)) {
    EXPECT_NE(nullptr, QelAudioInterpolatorConstruct(&record_, channels, &format_, allocator));
  }
  ~Interpolator() { QelAudioInterpolatorDestruct(&record_); }
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  QelAudioInterpolator* get() { return &record_; }

  // Converts `input` in blocks of `in` samples to blocks of `out`.
  template <class T>
  std::vector<T> Run(const std::vector<T>& input, QelUint in, QelUint out) {
    std::vector<T> output;
    std::vector<T> block(out);
    for (std::size_t at = 0; at + in <= input.size(); at += in) {
      EXPECT_TRUE(
          QelAudioInterpolatorResample(&record_, input.data() + at, in, block.data(), out, record_.channels, &format_));
      output.insert(output.end(), block.begin(), block.end());
    }
    return output;
  }

 private:
  QelMediaFormat format_;
  QelAudioInterpolator record_;
};

TEST(AudioInterpolator, RefusesWhatItCannotConvert) {
  CountingAllocator allocator;
  Interpolator mono(allocator, 1, "fl32");
  const QelMediaFormat in16 = AudioFormat("in16");
  const QelMediaFormat fl32 = AudioFormat("fl32");
  std::vector<float> input(1000, 0.25f), output(1000, 7.0f);
  struct Case {
    QelUint in, out, channels;
    const QelMediaFormat* format;
    bool accepted;
  };
  const Case cases[] = {{480, 160, 2, &fl32, false}, {480, 160, 1, &in16, false}, {648, 80, 1, &fl32, false},
                        {640, 80, 1, &fl32, true},   {80, 640, 1, &fl32, true},   {1000, 997, 1, &fl32, false},
                        {0, 160, 1, &fl32, true},    {480, 0, 1, &fl32, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted,
              QelAudioInterpolatorResample(mono.get(), input.data(), c.in, output.data(), c.out, c.channels, c.format))
        << c.in << " to " << c.out;
  }
  Interpolator stereo(allocator, 2, "in16");
  std::vector<QelInt16> samples(10);
  EXPECT_FALSE(QelAudioInterpolatorResample(stereo.get(), samples.data(), 9, samples.data(), 4, 2, &in16));
  QelAudioInterpolator refused;
  const QelMediaFormat none = AudioFormat("NULL");
  EXPECT_EQ(nullptr, QelAudioInterpolatorConstruct(&refused, 1, &none, allocator));
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    QelAudioInterpolator built;
    if (QelAudioInterpolatorConstruct(&built, 2, &fl32, refusing) != nullptr) QelAudioInterpolatorDestruct(&built);
  });
}

TEST(AudioInterpolator, EqualSizesCopy) {
  CountingAllocator allocator;
  Interpolator ip(allocator, 2, "in16");
  const std::vector<QelInt16> input = {1, -2, 3, -4, 32767, -32768};
  EXPECT_EQ(input, ip.Run(input, 6, 6));
}

TEST(AudioInterpolator, PhaseCountFollowsTheSizes) {
  CountingAllocator allocator;
  struct Case {
    QelUint in, out, phases;
  };
  for (const Case c : {Case{480, 160, 1}, Case{480, 441, 147}, Case{160, 480, 3}, Case{441, 320, 320}}) {
    Interpolator ip(allocator, 1, "fl32");
    ip.Run(std::vector<float>(c.in * 4, 0.1f), c.in, c.out);
    EXPECT_EQ(c.phases, ip.get()->numberOfPhases) << c.in << " to " << c.out;
    EXPECT_EQ(std::min<QelUint>(c.phases, c.out * 4), ip.get()->phasesBuilt);
  }
}

// Sizes of 10 ms blocks at the usual rates to 32 kHz: a 1 kHz tone keeps its
// level, and a tone above the output's Nyquist frequency is rejected.
TEST(AudioInterpolator, PassesTheBandAndRejectsAliases) {
  CountingAllocator allocator;
  for (const QelUint rate : {48000u, 44100u, 16000u, 8000u}) {
    const QelUint in = rate / 100, out = 320;
    Interpolator pass(allocator, 1, "fl32");
    const std::vector<float> tone = pass.Run(Sine(1000, rate, rate), in, out);
    EXPECT_NEAR(0.5 / std::sqrt(2.0), Rms(tone, 3200, tone.size()), 0.02) << rate;
    if (rate > 32000) {
      Interpolator alias(allocator, 1, "fl32");
      const std::vector<float> high = alias.Run(Sine(20000, rate, rate), in, out);
      EXPECT_LT(Decibels(Rms(high, 3200, high.size()) / (0.5 / std::sqrt(2.0))), -40) << rate;
    }
  }
}

TEST(AudioInterpolator, BlocksJoinWithoutSeams) {
  CountingAllocator allocator;
  const std::vector<float> tone = Sine(700, 48000, 9600);
  Interpolator small(allocator, 1, "fl32"), large(allocator, 1, "fl32");
  EXPECT_EQ(small.Run(tone, 480, 160), large.Run(tone, 960, 320));
}

TEST(AudioInterpolator, KeepsChannelsApart) {
  CountingAllocator allocator;
  const std::vector<float> tone = Sine(1000, 48000, 4800);
  std::vector<QelInt16> stereo(9600);
  for (std::size_t k = 0; k < 4800; ++k) stereo[2 * k] = static_cast<QelInt16>(tone[k] * 32768);
  Interpolator ip(allocator, 2, "in16");
  const std::vector<QelInt16> out = ip.Run(stereo, 960, 640);
  std::vector<QelInt16> left, right;
  for (std::size_t k = 0; k < out.size() / 2; ++k) {
    left.push_back(out[2 * k]);
    right.push_back(out[2 * k + 1]);
  }
  EXPECT_EQ(std::vector<QelInt16>(right.size(), 0), right);
  EXPECT_NEAR(16384 / std::sqrt(2.0), Rms(left, 320, left.size()), 400);
}

TEST(AudioInterpolator, CopyContinuesLikeItsSource) {
  CountingAllocator allocator;
  const std::vector<float> tone = Sine(440, 48000, 960);
  Interpolator source(allocator, 1, "fl32");
  source.Run(std::vector<float>(tone.begin(), tone.begin() + 480), 480, 441);
  QelAudioInterpolator copy;
  ASSERT_NE(nullptr, QelAudioInterpolatorConstructCopy(&copy, source.get()));
  std::vector<float> fromCopy(441), fromSource(441);
  const QelMediaFormat fl32 = AudioFormat("fl32");
  ASSERT_TRUE(QelAudioInterpolatorResample(&copy, tone.data() + 480, 480, fromCopy.data(), 441, 1, &fl32));
  ASSERT_TRUE(QelAudioInterpolatorResample(source.get(), tone.data() + 480, 480, fromSource.data(), 441, 1, &fl32));
  EXPECT_EQ(fromSource, fromCopy);
  QelAudioInterpolatorDestruct(&copy);
}

std::vector<float> Square(std::size_t count, std::size_t half, float level) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = (i / half) % 2 == 0 ? level : -level;
  return samples;
}

// The filter overshoots on a full-scale square: float output is scaled back
// and recovers, 16-bit output saturates instead of wrapping around.
TEST(AudioInterpolator, FullScaleSquaresNeitherClipNorWrap) {
  CountingAllocator allocator;
  const std::vector<float> square = Square(4800, 48, 1.0f);
  Interpolator floats(allocator, 1, "fl32");
  const std::vector<float> out = floats.Run(square, 480, 320);
  EXPECT_LT(floats.get()->clipScale, 1.0f);
  for (const float sample : out) ASSERT_LE(std::fabs(sample), 1.0f);
  floats.Run(std::vector<float>(9600, 0.0f), 480, 320);
  EXPECT_EQ(1.0f, floats.get()->clipScale);

  // Where the float conversion of the same square is loud, the 16-bit one
  // has its sign: a wrapped overshoot would not.
  std::vector<QelInt16> input(square.size());
  std::transform(square.begin(), square.end(), input.begin(), [](float x) { return x > 0 ? 32767 : -32768; });
  Interpolator integers(allocator, 1, "in16");
  const std::vector<QelInt16> converted = integers.Run(input, 480, 320);
  ASSERT_EQ(out.size(), converted.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (std::fabs(out[i]) > 0.5f) {
      ASSERT_EQ(out[i] > 0, converted[i] > 0) << i;
    }
  }
  EXPECT_EQ(32767, *std::max_element(converted.begin(), converted.end()));
  EXPECT_EQ(-32768, *std::min_element(converted.begin(), converted.end()));
}

}  // namespace

// The audio format record: defaults, derived sample width, equality and order.
#include "Api/Records/QelAudioFormat.h"

#include <gtest/gtest.h>

namespace {

QelMediaFormat Code(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

QelAudioFormat Make(const char* code, QelUint rate, QelUint channels, QelTime interval) {
  const QelMediaFormat media = Code(code);
  QelAudioFormat format;
  QelAudioFormatConstruct(&format, &media, rate, channels, interval);
  return format;
}

TEST(QelAudioFormat, DefaultsAndDerivedWidth) {
  QelAudioFormat format;
  QelAudioFormatConstructDefault(&format);
  const QelMediaFormat fl32 = Code("fl32");
  EXPECT_TRUE(QelMediaFormatEqual(&fl32, QelAudioFormatGetMediaFormat(&format)));
  EXPECT_EQ(32000u, QelAudioFormatGetSampleRate(&format));
  EXPECT_EQ(1u, QelAudioFormatGetNumberOfChannels(&format));
  EXPECT_EQ(32u, format.bitsPerSample);
  EXPECT_EQ(20, QelAudioFormatGetFrameInterval(&format));
  const struct {
    const char* code;
    QelUint bits;
  } widths[] = {{"fl32", 32}, {"in16", 16}, {"WPCM", 0}, {"7", 0}};
  for (const auto& w : widths) EXPECT_EQ(w.bits, Make(w.code, 48000, 2, 20000000).bitsPerSample) << w.code;
  // Setting the coding changes the computed width, not the stored one.
  const QelMediaFormat in16 = Code("in16");
  EXPECT_TRUE(QelAudioFormatSetMediaFormat(&format, &in16));
  EXPECT_EQ(16u, QelAudioFormatGetBitsPerSample(&format));
  EXPECT_EQ(32u, format.bitsPerSample);
  QelAudioFormat fresh = Make("in16", 32000, 1, 20);
  EXPECT_FALSE(QelAudioFormatEqual(&format, &fresh));
  QelAudioFormatDestruct(&format);
}

TEST(QelAudioFormat, OrderTakesTheFieldsInTurn) {
  const struct {
    QelAudioFormat a, b;
    bool less;
  } cases[] = {
      {Make("fl32", 48000, 2, 20), Make("fl32", 48000, 2, 20), false},
      {Make("fl32", 48000, 2, 10), Make("fl32", 48000, 2, 20), true},
      {Make("fl32", 48000, 2, -5), Make("fl32", 48000, 2, 5), true},
      {Make("fl32", 16000, 2, 20), Make("fl32", 48000, 1, 20), true},
      {Make("fl32", 48000, 1, 90), Make("fl32", 48000, 2, 20), true},
      // The coding decides alone: "f" orders before "i" whatever the rate.
      {Make("fl32", 96000, 2, 20), Make("in16", 8000, 1, 20), true},
      {Make("in16", 8000, 1, 20), Make("fl32", 96000, 2, 20), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.less, QelAudioFormatLess(&c.a, &c.b));
    EXPECT_FALSE(QelAudioFormatLess(&c.a, &c.a));
  }
}

TEST(QelAudioFormat, CopyAssignAndSwap) {
  QelAudioFormat a = Make("in16", 48000, 2, 20000000), b = Make("fl32", 16000, 1, 10000000), copy;
  QelAudioFormatConstructCopy(&copy, &a);
  EXPECT_TRUE(QelAudioFormatEqual(&copy, &a));
  EXPECT_TRUE(QelAudioFormatSwap(&a, &b));
  EXPECT_EQ(16000u, a.sampleRate);
  EXPECT_TRUE(QelAudioFormatEqual(&b, &copy));
  EXPECT_TRUE(QelAudioFormatSwap(&a, &a));
  EXPECT_EQ(16000u, a.sampleRate);
  QelAudioFormatAssign(&a, &b);
  EXPECT_TRUE(QelAudioFormatEqual(&a, &copy));
  EXPECT_TRUE(QelAudioFormatSetSampleRate(&a, 8000));
  EXPECT_TRUE(QelAudioFormatSetNumberOfChannels(&a, 6));
  EXPECT_TRUE(QelAudioFormatSetFrameInterval(&a, 40000000));
  EXPECT_EQ(8000u, a.sampleRate);
  EXPECT_EQ(6u, a.numberOfChannels);
  EXPECT_EQ(40000000, a.frameInterval);
}

}  // namespace

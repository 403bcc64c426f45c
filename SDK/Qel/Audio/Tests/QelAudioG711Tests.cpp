// G.711 mu-law over every code and every 16-bit sample: the expansion is odd
// and monotonic with the specified end points, and every sample encodes to
// the level whose decision interval holds it.
#include "Audio/QelAudioG711.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class G711 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(&table_, QelAudioG711TableConstruct(&table_, allocator_)); }
  void TearDown() override { QelAudioG711TableDestruct(&table_); }

  QelInt16 Decode(QelUint8 code) {
    QelInt16 sample = 0;
    EXPECT_EQ(2u, QelAudioG711UlawDecode(&table_, &code, 1, &sample, 2));
    return sample;
  }
  static QelUint8 Encode(QelInt16 sample) {
    QelUint8 code = 0;
    EXPECT_EQ(1u, QelAudioG711UlawEncode(&sample, 1, &code));
    return code;
  }

  qel::test::CountingAllocator allocator_;
  QelAudioG711Table table_;
};

TEST_F(G711, SpecifiedValues) {
  const std::pair<QelUint8, QelInt16> decoded[] = {{0x00, -32124}, {0x80, 32124}, {0x7F, 0},   {0xFF, 0},
                                                   {0xFE, 8},      {0x7E, -8},    {0xF0, 120}, {0xEF, 132}};
  for (const auto& [code, sample] : decoded) EXPECT_EQ(sample, Decode(code)) << int(code);
  const std::pair<QelInt16, QelUint8> encoded[] = {{0, 0xFF},     {-1, 0x7F},     {1, 0xFF},      {32635, 0x80},
                                                   {32767, 0x80}, {-32635, 0x00}, {-32767, 0x00}, {-32768, 0x00},
                                                   {4, 0xFE},     {3, 0xFF},      {-4, 0x7E},     {-3, 0x7F}};
  for (const auto& [sample, code] : encoded) EXPECT_EQ(code, Encode(sample)) << sample;
}

// Codes ordered from the most negative level up: 0x00 ... 0x7F, then
// 0xFF ... 0x80.
int LevelIndex(QelUint8 code) { return code < 0x80 ? code : 0xFF - code + 0x80; }

TEST_F(G711, ExpansionIsOddAndMonotonic) {
  for (int code = 0; code < 256; ++code) {
    const QelInt16 value = Decode(static_cast<QelUint8>(code));
    EXPECT_EQ(-value, Decode(static_cast<QelUint8>(code ^ 0x80))) << code;
    EXPECT_LE(std::abs(value), 32124);
  }
  for (int index = 1; index < 256; ++index) {
    const int previous = index - 1;
    const auto codeOf = [](int i) { return static_cast<QelUint8>(i < 0x80 ? i : 0xFF - (i - 0x80)); };
    ASSERT_EQ(index, LevelIndex(codeOf(index)));
    if (index == 0x80) {
      EXPECT_EQ(Decode(codeOf(previous)), Decode(codeOf(index)));  // the two zeros
    } else {
      EXPECT_LT(Decode(codeOf(previous)), Decode(codeOf(index))) << index;
    }
  }
}

// The half-width of the decision interval of a level with exponent e is
// 4 << e: the encoder truncates, and the expansion gives the interval's middle.
TEST_F(G711, EverySampleEncodesToTheLevelOfItsInterval) {
  for (int s = -32768; s <= 32767; ++s) {
    const QelUint8 code = Encode(static_cast<QelInt16>(s));
    const QelInt16 level = Decode(code);
    const int exponent = (~code >> 4) & 7;
    const int magnitude = std::min(std::abs(s), 32635);
    ASSERT_LE(std::abs(magnitude - std::abs(level)), 4 << exponent) << s;
    ASSERT_EQ(s >= 0, code >= 0x80) << s;
    const QelUint8 below = s > -32768 ? Encode(static_cast<QelInt16>(s - 1)) : code;
    ASSERT_GE(LevelIndex(code), LevelIndex(below)) << s;
  }
  for (int code = 0; code < 256; ++code) {
    const QelUint8 expected = code == 0x7F ? 0xFF : static_cast<QelUint8>(code);
    EXPECT_EQ(expected, Encode(Decode(static_cast<QelUint8>(code)))) << code;
  }
}

TEST_F(G711, DecodeNeedsRoomForEverySample) {
  const std::vector<QelUint8> codes = {0x00, 0x80, 0xFF};
  std::vector<QelInt16> samples(3, 99);
  EXPECT_EQ(0u, QelAudioG711UlawDecode(&table_, codes.data(), 3, samples.data(), 5));
  EXPECT_EQ(std::vector<QelInt16>(3, 99), samples);
  EXPECT_EQ(6u, QelAudioG711UlawDecode(&table_, codes.data(), 3, samples.data(), 6));
  EXPECT_EQ((std::vector<QelInt16>{-32124, 32124, 0}), samples);
}

}  // namespace

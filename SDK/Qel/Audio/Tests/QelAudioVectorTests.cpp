// Vector kernels against plain double-precision sums, including lengths that
// are not a multiple of the kernels' step, and overlapping arrays.
#include "Audio/QelAudioVector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<QelFloat32> Noise(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<QelFloat32> uniform(-1.0f, 1.0f);
  std::vector<QelFloat32> values(count);
  for (QelFloat32& value : values) value = uniform(generator);
  return values;
}

TEST(AudioVector, ProductsAndSumsMatchDoublePrecision) {
  for (const QelUint count : {0u, 1u, 3u, 4u, 7u, 8u, 481u}) {
    const std::vector<QelFloat32> a = Noise(count, 1), b = Noise(count, 2);
    double dot = 0, sum = 0;
    for (QelUint i = 0; i < count; ++i) {
      dot += static_cast<double>(a[i]) * b[i];
      sum += a[i];
    }
    QelFloat32 result = -1;
    EXPECT_TRUE(QelAudioDotProductFl32(a.data(), b.data(), &result, count));
    EXPECT_NEAR(dot, result, 1e-4) << count;
    EXPECT_TRUE(QelAudioSumFl32(a.data(), &result, count));
    EXPECT_NEAR(sum, result, 1e-4) << count;
    std::vector<QelFloat32> out(count);
    EXPECT_TRUE(QelAudioMultiplyFl32(a.data(), b.data(), out.data(), count));
    for (QelUint i = 0; i < count; ++i) EXPECT_EQ(a[i] * b[i], out[i]);
    EXPECT_TRUE(QelAudioDivideFl32(a.data(), b.data(), out.data(), count));
    for (QelUint i = 0; i < count; ++i) EXPECT_EQ(a[i] / b[i], out[i]);
    EXPECT_TRUE(QelAudioSquareFl32(a.data(), out.data(), count));
    for (QelUint i = 0; i < count; ++i) EXPECT_EQ(a[i] * a[i], out[i]);
    std::vector<QelFloat32> data = b;
    EXPECT_TRUE(QelAudioMultiplyInPlaceFl32(a.data(), data.data(), count));
    for (QelUint i = 0; i < count; ++i) EXPECT_EQ(a[i] * b[i], data[i]);
  }
}

TEST(AudioVector, SixteenBitDotProductDoesNotOverflow) {
  const std::vector<QelInt16> a(1000, -32768), b(1000, -32768);
  QelInt64 sum = 0;
  EXPECT_TRUE(QelAudioDotProductIn16(a.data(), b.data(), &sum, 1000));
  EXPECT_EQ(1073741824000LL, sum);
}

TEST(AudioVector, ExtremesNeedOneElement) {
  const QelFloat32 values[5] = {0.5f, -2.0f, 3.0f, 1.0f, -1.0f};
  QelFloat32 result = 42;
  EXPECT_TRUE(QelAudioGetMaximumFl32(values, &result, 5));
  EXPECT_EQ(3.0f, result);
  EXPECT_TRUE(QelAudioGetMinimumFl32(values, &result, 5));
  EXPECT_EQ(-2.0f, result);
  result = 42;
  EXPECT_FALSE(QelAudioGetMaximumFl32(values, &result, 0));
  EXPECT_FALSE(QelAudioGetMinimumFl32(values, &result, 0));
  EXPECT_EQ(42.0f, result);
}

TEST(AudioVector, ShiftLeftMovesAndZeroes) {
  struct Case {
    QelUint shift;
    std::vector<QelFloat32> expected;
  };
  const Case cases[] = {{0, {1, 2, 3, 4, 5}}, {2, {3, 4, 5, 0, 0}}, {5, {0, 0, 0, 0, 0}}, {9, {0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    std::vector<QelFloat32> data = {1, 2, 3, 4, 5};
    EXPECT_TRUE(QelAudioShiftLeftFl32(data.data(), c.shift, 5));
    EXPECT_EQ(c.expected, data) << c.shift;
  }
}

TEST(AudioVector, FillsCopiesAndReverses) {
  std::vector<QelInt16> in16 = {1, 2, 3, 4, 5};
  EXPECT_TRUE(QelAudioReverseIn16(in16.data(), 5));
  EXPECT_EQ((std::vector<QelInt16>{5, 4, 3, 2, 1}), in16);
  EXPECT_TRUE(QelAudioCopyIn16(in16.data(), in16.data() + 1, 4));  // overlapping
  EXPECT_EQ((std::vector<QelInt16>{5, 5, 4, 3, 2}), in16);
  EXPECT_TRUE(QelAudioFillIn16(in16.data(), -7, 3));
  EXPECT_EQ((std::vector<QelInt16>{-7, -7, -7, 3, 2}), in16);
  EXPECT_TRUE(QelAudioZeroIn16(in16.data() + 3, 2));
  EXPECT_EQ((std::vector<QelInt16>{-7, -7, -7, 0, 0}), in16);
  std::vector<QelInt> in32(3, 1);
  EXPECT_TRUE(QelAudioFillInt32(in32.data(), -9, 2));
  EXPECT_EQ((std::vector<QelInt>{-9, -9, 1}), in32);
  std::vector<QelFloat32> fl32 = {1, 2, 3};
  std::vector<QelFloat32> copy(3);
  EXPECT_TRUE(QelAudioCopyFl32(fl32.data(), copy.data(), 3));
  EXPECT_EQ(fl32, copy);
  EXPECT_TRUE(QelAudioZeroFl32(copy.data(), 3));
  EXPECT_EQ(std::vector<QelFloat32>(3, 0.0f), copy);
  EXPECT_TRUE(QelAudioCopyBytes(nullptr, nullptr, 0));
}

TEST(AudioVector, CircularInsertWrapsItsPosition) {
  std::vector<QelFloat32> ring(4, 0.0f);
  QelUint position = 2;
  const QelFloat32 values[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(QelAudioCircularInsert(ring.data(), &position, 4, values, 6));
  EXPECT_EQ((std::vector<QelFloat32>{3, 4, 5, 6}), ring);
  EXPECT_EQ(0u, position);
  EXPECT_FALSE(QelAudioCircularInsert(ring.data(), &position, 0, values, 1));
}

}  // namespace

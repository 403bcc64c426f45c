// Block fills through the kernel table at every size class, and the
// neighbour availability masks against the geometry of decoding order.
#include "Os/QelProcessor.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "VideoCodec/QelVideoCodecBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class VideoCodecBlocks : public ::testing::Test {
 protected:
  void SetUp() override { QelVideoCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo()); }
};

// Every written sample inside the block, none outside it.
template <typename Sample, typename Write>
void ExpectBlockOnly(QelUint width, QelUint height, Sample before, Sample after, Write write) {
  const QelInt stride = 80;
  std::vector<Sample> plane(static_cast<size_t>(stride) * 72, before);
  write(plane.data() + stride + 3, stride);
  for (QelInt r = 0; r < 72; ++r)
    for (QelInt c = 0; c < stride; ++c) {
      const bool inside = r >= 1 && r < 1 + static_cast<QelInt>(height) && c >= 3 && c < 3 + static_cast<QelInt>(width);
      ASSERT_EQ(inside ? after : before, plane[r * stride + c]) << width << "x" << height << " at " << r << "," << c;
    }
}

const QelUint kVideoCodecBlocksSizes[][2] = {{2, 2},   {4, 4},   {8, 8},  {16, 16}, {32, 32}, {64, 64},
                                             {4, 8},   {8, 4},   {8, 16}, {16, 8},  {16, 32}, {32, 16},
                                             {32, 64}, {64, 32}, {3, 5},  {2, 4},   {64, 2},  {1, 1}};

TEST_F(VideoCodecBlocks, FillAndZeroTouchTheBlockOnly) {
  for (const auto& size : kVideoCodecBlocksSizes) {
    const QelUint w = size[0], h = size[1];
    ExpectBlockOnly<QelUint8>(w, h, 7, 201,
                              [&](QelUint8* b, QelInt stride) { QelVideoCodecFillBlock(b, stride, w, h, 201); });
    ExpectBlockOnly<QelUint8>(w, h, 7, 0, [&](QelUint8* b, QelInt stride) { QelVideoCodecZeroBlock(b, stride, w, h); });
    ExpectBlockOnly<QelInt16>(w, h, -9, 0,
                              [&](QelInt16* b, QelInt stride) { QelVideoCodecZeroBlockInt16(b, stride, w, h); });
  }
}

TEST_F(VideoCodecBlocks, ZeroPairClearsBoth) {
  std::vector<QelInt16> a(16 * 8, 5), b(16 * 8, 6);
  QelVideoCodecZeroBlockPairInt16(a.data(), b.data(), 16, 8, 8);
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 16; ++c) {
      EXPECT_EQ(c < 8 ? 0 : 5, a[r * 16 + c]);
      EXPECT_EQ(c < 8 ? 0 : 6, b[r * 16 + c]);
    }
}

// Z-order offset of sub-block (x, y).
QelUint ZOrder(QelUint x, QelUint y) { return (x & 1) | (y & 1) << 1 | (x & 2) << 1 | (y & 2) << 2; }

// A neighbour at (x, y), relative to the macroblock, is available when it
// lies in an existing neighbouring macroblock, or inside this one and is
// decoded earlier.
bool Available(QelInt x, QelInt y, QelInt n, QelUint current, QelUint flags) {
  if (y < 0 && x < 0) return flags & QEL_VIDEOCODEC_AVAILABLE_TopLeft;
  if (y < 0 && x >= n) return flags & QEL_VIDEOCODEC_AVAILABLE_TopRight;
  if (y < 0) return flags & QEL_VIDEOCODEC_AVAILABLE_Top;
  if (x < 0) return flags & QEL_VIDEOCODEC_AVAILABLE_Left;
  if (x >= n) return false;
  return ZOrder(x, y) < current;
}

QelUint8 Expected(QelInt x, QelInt y, QelInt n, QelUint flags) {
  const QelUint z = ZOrder(x, y);
  return static_cast<QelUint8>((Available(x - 1, y - 1, n, z, flags) ? 1 : 0) |
                               (Available(x + 1, y - 1, n, z, flags) ? 2 : 0) |
                               (Available(x, y - 1, n, z, flags) ? 4 : 0) | (Available(x - 1, y, n, z, flags) ? 8 : 0));
}

TEST_F(VideoCodecBlocks, AvailabilityFollowsDecodingOrder) {
  for (QelUint flags = 0; flags < 16; ++flags) {
    QelUint8 luma[16], chroma[4];
    ASSERT_TRUE(QelVideoCodecBuildAvailabilityPair(luma, 4, chroma, 2, flags));
    QelUint8 alone[16];
    ASSERT_TRUE(QelVideoCodecBuildAvailability(alone, 4, flags));
    for (QelInt n : {4, 2}) {
      const QelUint8* mask = n == 4 ? luma : chroma;
      for (QelInt y = 0; y < n; ++y)
        for (QelInt x = 0; x < n; ++x)
          EXPECT_EQ(Expected(x, y, n, flags), mask[ZOrder(x, y)])
              << "flags " << flags << " n " << n << " " << x << "," << y;
    }
    EXPECT_EQ(0, std::memcmp(luma, alone, sizeof(luma)));
  }
}

TEST_F(VideoCodecBlocks, AvailabilityRefusesOtherGrids) {
  QelUint8 mask[64] = {};
  for (QelUint n : {0u, 1u, 3u, 8u}) EXPECT_FALSE(QelVideoCodecBuildAvailability(mask, n, 15)) << n;
  EXPECT_FALSE(QelVideoCodecBuildAvailabilityPair(mask, 4, mask + 16, 8, 15));
  EXPECT_EQ(0, mask[0]);
}

}  // namespace

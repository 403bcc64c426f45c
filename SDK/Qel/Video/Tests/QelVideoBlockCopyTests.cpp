// Block copy, fill and zero: every fixed size writes exactly its block, fills
// keep the low byte, empty sizes write nothing and negative strides walk up.
#include "Video/QelVideoBlockCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kStride = 80;  // wider than the widest block
constexpr int kRows = 70;

struct Sized {
  const char* name;
  QelUint width, height;
  QelVideoCopyFunction copy;
  QelVideoCopyInt16Function copy16;
  QelVideoMemZeroBlockFunction zero;
  QelVideoMemZeroInt16Function zero16;
};

#define QEL_TEST_SIZE_(W, H)  \
  {#W "x" #H,                 \
   W,                         \
   H,                         \
   QelCopy##W##x##H##_C,      \
   QelCopy##W##x##H##Int16_C, \
   QelMemZero##W##x##H##_C,   \
   QelMemZero##W##x##H##Int16_C},
const Sized kSizes[] = {QEL_VIDEO_BLOCK_SIZES(QEL_TEST_SIZE_)};
#undef QEL_TEST_SIZE_

bool InBlock(int index, QelUint width, QelUint height) {
  return index / kStride < static_cast<int>(height) && index % kStride < static_cast<int>(width);
}

TEST(VideoBlockCopy, EveryFixedSizeWritesExactlyItsBlock) {
  for (const Sized& size : kSizes) {
    SCOPED_TRACE(size.name);
    std::vector<QelUint8> src(kStride * kRows), dst(kStride * kRows, 0xEE);
    std::vector<QelInt16> src16(kStride * kRows), dst16(kStride * kRows, -7);
    for (int i = 0; i < kStride * kRows; ++i) {
      src[i] = static_cast<QelUint8>(i * 7 + 1);
      src16[i] = static_cast<QelInt16>(i * 31 - 20000);
    }
    size.copy(src.data(), kStride, dst.data(), kStride);
    size.copy16(src16.data(), kStride, dst16.data(), kStride);
    for (int i = 0; i < kStride * kRows; ++i) {
      const bool in = InBlock(i, size.width, size.height);
      ASSERT_EQ(in ? src[i] : 0xEE, dst[i]) << i;
      ASSERT_EQ(in ? src16[i] : -7, dst16[i]) << i;
    }
    size.zero(dst.data(), kStride);
    size.zero16(dst16.data(), kStride);
    for (int i = 0; i < kStride * kRows; ++i) {
      const bool in = InBlock(i, size.width, size.height);
      ASSERT_EQ(in ? 0 : 0xEE, dst[i]) << i;
      ASSERT_EQ(in ? 0 : -7, dst16[i]) << i;
    }
  }
}

TEST(VideoBlockCopy, FillKeepsTheLowByteAndTheBytesBetweenRows) {
  std::vector<QelUint8> block(12 * 8, 0x11);
  QelMemSet8x8_C(block.data(), 12, 0x1FF);
  for (int i = 0; i < 12 * 8; ++i) EXPECT_EQ(i % 12 < 8 ? 0xFF : 0x11, block[i]) << i;
}

TEST(VideoBlockCopy, FillOfAnySizeAndEmptySizes) {
  struct Case {
    QelUint width, height;
  } cases[] = {{7, 3}, {0, 3}, {7, 0}, {1, 1}};
  for (const Case& c : cases) {
    std::vector<QelUint8> block(8 * 4, 0x11);
    QelMemSetWxH_C(block.data(), 8, c.width, c.height, 0x80);
    for (int i = 0; i < 8 * 4; ++i) {
      const bool in = static_cast<QelUint>(i % 8) < c.width && static_cast<QelUint>(i / 8) < c.height;
      EXPECT_EQ(in ? 0x80 : 0x11, block[i]) << c.width << "x" << c.height << " at " << i;
    }
  }
}

TEST(VideoBlockCopy, DirectFillsMatchTheirSize) {
  struct Case {
    void (*fill)(QelUint8*, QelInt, QelUint);
    QelUint width, height;
  } cases[] = {{QelMemSet2x2_, 2, 2},      {QelMemSet4x4_, 4, 4},     {QelMemSet4x8_, 4, 8},
               {QelMemSet8x4_, 8, 4},      {QelMemSet8x16_, 8, 16},   {QelMemSet16x8_, 16, 8},
               {QelMemSet16x16_C, 16, 16}, {QelMemSet16x32_, 16, 32}, {QelMemSet32x16_, 32, 16},
               {QelMemSet32x32_, 32, 32},  {QelMemSet32x64_, 32, 64}, {QelMemSet64x32_, 64, 32},
               {QelMemSet64x64_, 64, 64}};
  for (const Case& c : cases) {
    std::vector<QelUint8> block(kStride * kRows, 0);
    c.fill(block.data(), kStride, 0x302);
    for (int i = 0; i < kStride * kRows; ++i) {
      ASSERT_EQ(InBlock(i, c.width, c.height) ? 2 : 0, block[i]) << c.width << "x" << c.height << " " << i;
    }
  }
}

TEST(VideoBlockCopy, Copy16BitBlockIntoTheLeftHalfOfAWiderOne) {
  std::vector<QelInt16> src(64), dst(16 * 8, 5);
  for (int i = 0; i < 64; ++i) src[i] = static_cast<QelInt16>(-i);
  QelCopy8x8Int16_C(src.data(), 8, dst.data(), 16);
  for (int i = 0; i < 16 * 8; ++i) EXPECT_EQ(i % 16 < 8 ? -(i / 16 * 8 + i % 16) : 5, dst[i]) << i;
}

TEST(VideoBlockCopy, EmptyZeroesTouchNothing) {
  std::vector<QelInt16> a(16, 9), b(16, 9);
  QelMemZeroWxHInt16Dual_(a.data(), b.data(), 4, 4, 0);
  EXPECT_EQ(std::vector<QelInt16>(16, 9), a);
  EXPECT_EQ(std::vector<QelInt16>(16, 9), b);
  std::vector<QelUint8> c(4, 9), d(4, 9);
  QelMemZeroDual_(c.data(), d.data(), 0);
  EXPECT_EQ(std::vector<QelUint8>(4, 9), c);
  QelMemZeroDual_(c.data(), d.data(), 3);
  EXPECT_EQ((std::vector<QelUint8>{0, 0, 0, 9}), c);
  EXPECT_EQ((std::vector<QelUint8>{0, 0, 0, 9}), d);
}

TEST(VideoBlockCopy, NegativeStrideWalksUpwards) {
  // Rows of 4 in a buffer of 4 rows; the block starts at the last row.
  std::vector<QelUint8> src(16), dst(16, 0);
  for (int i = 0; i < 16; ++i) src[i] = static_cast<QelUint8>(i);
  QelCopyWxH_(src.data() + 12, -4, dst.data(), 4, 4, 4);
  EXPECT_EQ((std::vector<QelUint8>{12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}), dst);
  QelMemZeroWxH_(dst.data() + 12, -4, 2, 2);
  EXPECT_EQ((std::vector<QelUint8>{12, 13, 14, 15, 8, 9, 10, 11, 0, 0, 6, 7, 0, 0, 2, 3}), dst);
}

}  // namespace

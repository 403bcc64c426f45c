// Inter-prediction samples against the letters of H.264 8.4.2.2.1 (Figure
// 8-4 and Table 8-12) computed sample by sample, at every quarter position
// and block size, with the clipping cases, chroma's bilinear weights, and
// blocks larger than the kernel's tile.
#include "H264Common/QelH264Interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct InterpolationPicture {
  static constexpr QelInt kStride = 64, kRows = 64;
  std::vector<QelUint8> bytes = std::vector<QelUint8>(kStride * kRows);
  const QelUint8* At(QelInt x, QelInt y) const { return bytes.data() + (y + 8) * kStride + x + 8; }
  QelInt S(QelInt x, QelInt y) const { return *At(x, y); }
  explicit InterpolationPicture(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (QelUint8& b : bytes) b = static_cast<QelUint8>(random() % 256);
  }
};

QelInt Taps(QelInt e, QelInt f, QelInt g, QelInt h, QelInt i, QelInt j) {
  return e - 5 * f + 20 * g + 20 * h - 5 * i + j;
}
QelInt Clip(QelInt v) { return std::clamp(v, 0, 255); }

// The letters of Figure 8-4 for the full sample G at (x, y).
QelInt Letter(const InterpolationPicture& p, QelInt x, QelInt y, QelInt xFrac, QelInt yFrac) {
  auto rawH = [&](QelInt cx, QelInt cy) {
    return Taps(p.S(cx - 2, cy), p.S(cx - 1, cy), p.S(cx, cy), p.S(cx + 1, cy), p.S(cx + 2, cy), p.S(cx + 3, cy));
  };
  auto rawV = [&](QelInt cx, QelInt cy) {
    return Taps(p.S(cx, cy - 2), p.S(cx, cy - 1), p.S(cx, cy), p.S(cx, cy + 1), p.S(cx, cy + 2), p.S(cx, cy + 3));
  };
  const QelInt G = p.S(x, y), H = p.S(x + 1, y), M = p.S(x, y + 1);
  const QelInt b = Clip((rawH(x, y) + 16) >> 5), h = Clip((rawV(x, y) + 16) >> 5);
  const QelInt m = Clip((rawV(x + 1, y) + 16) >> 5), s = Clip((rawH(x, y + 1) + 16) >> 5);
  const QelInt j = Clip(
      (Taps(rawH(x, y - 2), rawH(x, y - 1), rawH(x, y), rawH(x, y + 1), rawH(x, y + 2), rawH(x, y + 3)) + 512) >> 10);
  auto avg = [](QelInt u, QelInt v) { return (u + v + 1) >> 1; };
  const QelInt table[4][4] = {
      // [xFrac][yFrac]
      {G, avg(G, h), h, avg(M, h)},
      {avg(G, b), avg(b, h), avg(h, j), avg(h, s)},
      {b, avg(b, j), j, avg(j, s)},
      {avg(H, b), avg(b, m), avg(j, m), avg(m, s)},
  };
  return table[xFrac][yFrac];
}

TEST(H264Interpolation, EveryQuarterPositionAndBlockSize) {
  const InterpolationPicture picture(7);
  const QelUint sizes[][2] = {{4, 4}, {8, 8}, {16, 16}, {4, 8}, {8, 4}, {16, 8}, {8, 16}, {12, 4}, {20, 18}, {1, 1}};
  for (const auto& size : sizes)
    for (QelUint dy = 0; dy < 4; ++dy)
      for (QelUint dx = 0; dx < 4; ++dx) {
        std::vector<QelUint8> out(40 * 40, 0xAB);
        QelInterpolateLuma_C(picture.At(3, 5), InterpolationPicture::kStride, out.data(), 40, dx, dy, size[0], size[1]);
        for (QelInt y = 0; y < 40; ++y)
          for (QelInt x = 0; x < 40; ++x) {
            const bool inside = x < static_cast<QelInt>(size[0]) && y < static_cast<QelInt>(size[1]);
            const QelInt expected = inside ? Letter(picture, 3 + x, 5 + y, dx, dy) : 0xAB;
            ASSERT_EQ(expected, out[y * 40 + x])
                << size[0] << "x" << size[1] << " (" << dx << "," << dy << ") at " << x << "," << y;
          }
      }
}

TEST(H264Interpolation, HalfSamplesClipWithoutWrapping) {
  InterpolationPicture picture(1);
  std::vector<QelUint8> pattern = {255, 0, 255, 255, 0, 255};
  for (QelInt i = 0; i < 6; ++i) picture.bytes[(8 + 2) * InterpolationPicture::kStride + 8 + i] = pattern[i];
  QelUint8 out = 0;
  QelInterpolateLuma_C(picture.At(2, 2), InterpolationPicture::kStride, &out, 1, 2, 0, 1, 1);  // raw 10710
  EXPECT_EQ(255, out);
  for (QelInt i = 0; i < 6; ++i) picture.bytes[(8 + 2) * InterpolationPicture::kStride + 8 + i] = 255 - pattern[i];
  QelInterpolateLuma_C(picture.At(2, 2), InterpolationPicture::kStride, &out, 1, 2, 0, 1, 1);  // raw -2550
  EXPECT_EQ(0, out);
  // A flat picture is flat at every position, luma and chroma.
  std::fill(picture.bytes.begin(), picture.bytes.end(), 93);
  for (QelUint d = 0; d < 16; ++d) {
    QelUint8 block[16];
    QelInterpolateLuma_C(picture.At(4, 4), InterpolationPicture::kStride, block, 4, d % 4, d / 4, 4, 4);
    for (QelUint8 v : block) ASSERT_EQ(93, v);
    QelInterpolateChroma_C(picture.At(4, 4), InterpolationPicture::kStride, block, 4, d % 8, d / 2, 4, 4);
    for (QelUint8 v : block) ASSERT_EQ(93, v);
  }
}

TEST(H264Interpolation, ChromaBilinear) {
  const InterpolationPicture picture(3);
  for (QelUint dy = 0; dy < 8; ++dy)
    for (QelUint dx = 0; dx < 8; ++dx) {
      std::vector<QelUint8> out(16 * 9, 0xCD);
      QelInterpolateChroma_C(picture.At(1, 1), InterpolationPicture::kStride, out.data(), 16, dx, dy, 16, 8);
      for (QelInt y = 0; y < 9; ++y)
        for (QelInt x = 0; x < 16; ++x) {
          const QelInt A = picture.S(1 + x, 1 + y), B = picture.S(2 + x, 1 + y), C = picture.S(1 + x, 2 + y),
                       D = picture.S(2 + x, 2 + y);
          const QelInt fx = static_cast<QelInt>(dx), fy = static_cast<QelInt>(dy);
          const QelInt expected =
              y < 8 ? ((8 - fx) * (8 - fy) * A + fx * (8 - fy) * B + (8 - fx) * fy * C + fx * fy * D + 32) >> 6 : 0xCD;
          ASSERT_EQ(expected, out[y * 16 + x]) << dx << "," << dy << " at " << x << "," << y;
          if (dx == 4 && dy == 4 && y < 8) {
            ASSERT_EQ((A + B + C + D + 2) >> 2, out[y * 16 + x]);
          }
          if (dx == 0 && dy == 0 && y < 8) {
            ASSERT_EQ(A, out[y * 16 + x]);
          }
        }
    }
}

TEST(H264Interpolation, SadAgainstTheInterpolatedBlock) {
  const InterpolationPicture picture(11);
  QelUint8 block[8 * 8];
  QelInterpolateLuma_C(picture.At(2, 2), InterpolationPicture::kStride, block, 8, 3, 1, 8, 8);
  EXPECT_EQ(0u, QelInterpolateLumaWithSad_(picture.At(2, 2), InterpolationPicture::kStride, block, 8, 3, 1, 8, 8));
  block[9] = static_cast<QelUint8>(block[9] ^ 0x10);
  EXPECT_EQ(16u, QelInterpolateLumaWithSad_(picture.At(2, 2), InterpolationPicture::kStride, block, 8, 3, 1, 8, 8));
  EXPECT_EQ(0xFFFFFFFFu,
            QelInterpolateLumaWithSad_(picture.At(2, 2), InterpolationPicture::kStride, block, 8, 3, 1, 17, 8));
}

}  // namespace

// Resize and resample kernels: constant planes stay constant, the 2:1
// low-pass reads outside its block only where its flags allow, the binomial
// form decimates small planes, the block ratios' weights, and the general
// resamplers' positions, phases and clamping.
#include "Video/QelVideoResize.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using qel::video::test::Bytes;

TEST(VideoResize, ConstantPlanesStayConstant) {
  const Bytes plane(24 * 24, 77);
  Bytes out(12 * 12, 0), scratch(24 * 6);
  QelLpfResizeBlk4To1_C(plane.data(), 24, out.data(), 12, 12, 12, 0, 0);
  EXPECT_EQ(Bytes(144, 77), out) << "low-pass 2:1";
  QelLpfResizeBlk4To1Phase0_C(plane.data(), 24, out.data(), 12, 12, 12, 0, 0);
  EXPECT_EQ(Bytes(144, 77), out) << "binomial 2:1";
  QelResizeBlk4To1_C(plane.data(), 24, out.data(), 12, 12, 12);
  EXPECT_EQ(Bytes(144, 77), out) << "average 2:1";
  Bytes quarter(36, 0);
  QelResizeBlk16To1_C(plane.data(), 24, quarter.data(), 6, scratch.data(), 6, 6);
  EXPECT_EQ(Bytes(36, 77), quarter) << "4:1";
  Bytes threeQuarters(18 * 18, 0);
  QelResizeBlk16To9_C(plane.data(), 24, threeQuarters.data(), 18, 18, 18);
  EXPECT_EQ(Bytes(18 * 18, 77), threeQuarters) << "4:3";
  Bytes twoThirds(16 * 16, 0);
  QelResizeBlk9To4_(plane.data(), 24, twoThirds.data(), 16, 16, 16);
  EXPECT_EQ(Bytes(16 * 16, 77), twoThirds) << "3:2";
}

TEST(VideoResize, LowPassReadsNeighbourRowsOnlyWhenAllowed) {
  // A 4 x 4 block of 100 between a row of 0 above and a row of 0 below.
  Bytes memory(6 * 4, 100);
  for (int c = 0; c < 4; ++c) memory[c] = memory[5 * 4 + c] = 0;
  const QelUint8* block = memory.data() + 4;
  Bytes out(4, 1);
  QelLpfResizeBlk4To1_C(block, 4, out.data(), 2, 2, 2, 0, 0);
  EXPECT_EQ(Bytes(4, 100), out);
  // With the row above: the first output row loses weights 1 + 2 + 2 + 1 of 64.
  QelLpfResizeBlk4To1_C(block, 4, out.data(), 2, 2, 2, 1, 0);
  EXPECT_EQ((Bytes{91, 91, 100, 100}), out);
  QelLpfResizeBlk4To1_C(block, 4, out.data(), 2, 2, 2, 0x100, 0x201);  // only the low byte counts
  EXPECT_EQ((Bytes{100, 100, 91, 91}), out);
  // Exactly the block, so that the address checker sees any read outside it.
  const Bytes exact(4 * 4, 9);
  QelLpfResizeBlk4To1_C(exact.data(), 4, out.data(), 2, 2, 2, 0, 0);
  QelLpfResizeBlk4To1Phase0_C(exact.data(), 4, out.data(), 2, 2, 2, 0, 0);
  EXPECT_EQ(Bytes(4, 9), out);
}

TEST(VideoResize, LowPassMatchesItsWeightsEverywhere) {
  // The weights applied sample by sample, with the edge rows and columns
  // repeated; the widths also cross the runs of columns the kernel works in.
  const int kWeights[4][4] = {{1, 2, 2, 1}, {2, 11, 11, 2}, {2, 11, 11, 2}, {1, 2, 2, 1}};
  const QelUint sizes[][2] = {{9, 5}, {1, 3}, {2, 2}, {257, 2}, {258, 3}, {600, 2}};  // of the destination
  for (const auto& size : sizes) {
    const QelUint width = size[0], height = size[1];
    const Bytes src = qel::video::test::Noise(4 * width * height, 21);
    Bytes out(width * height), expected(width * height);
    QelLpfResizeBlk4To1_C(src.data(), 2 * static_cast<QelInt>(width), out.data(), static_cast<QelInt>(width), width,
                          height, 0, 0);
    for (int i = 0; i < static_cast<int>(height); ++i) {
      for (int j = 0; j < static_cast<int>(width); ++j) {
        int sum = 32;
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            const int y = std::clamp(2 * i - 1 + r, 0, 2 * static_cast<int>(height) - 1);
            const int x = std::clamp(2 * j - 1 + c, 0, 2 * static_cast<int>(width) - 1);
            sum += kWeights[r][c] * src[y * 2 * width + x];
          }
        }
        expected[i * width + j] = static_cast<QelUint8>(sum >> 6);
      }
    }
    EXPECT_EQ(expected, out) << width << " x " << height;
  }
}

TEST(VideoResize, BinomialDecimatesSmallPlanes) {
  Bytes plane(6 * 8);
  for (QelSizeT i = 0; i < plane.size(); ++i) plane[i] = static_cast<QelUint8>(i);
  Bytes out(3 * 4, 0);
  QelLpfResizeBlk4To1Phase0_C(plane.data(), 6, out.data(), 3, 3, 4, 1, 1);
  EXPECT_EQ((Bytes{0, 2, 4, 12, 14, 16, 24, 26, 28, 36, 38, 40}), out);
}

TEST(VideoResize, BlockRatioWeights) {
  // A single bright sample at the block's top-left corner.
  Bytes block(4 * 4, 0);
  block[0] = 255;
  Bytes out(9, 0);
  QelResizeBlk16To9_C(block.data(), 4, out.data(), 3, 3, 3);
  EXPECT_EQ((Bytes{(177 * 255 + 128) >> 8, 0, 0, 0, 0, 0, 0, 0, 0}), out);
  Bytes three(3 * 3, 0);
  three[1] = 64;  // the sample beside two corners
  Bytes four(4, 0);
  QelResizeBlk9To4_(three.data(), 3, four.data(), 2, 2, 2);
  EXPECT_EQ((Bytes{12, 12, 0, 0}), four);
  Bytes square{1, 2, 3, 5};
  Bytes one(1);
  QelResizeBlk4To1_C(square.data(), 2, one.data(), 1, 1, 1);
  EXPECT_EQ(3, one[0]);  // (11 + 2) >> 2
}

TEST(VideoResize, GeneralResamplers) {
  const QelInt8 identity[8] = {0, 0, 0, 0, 64, 0, 0, 0};
  Bytes line(10);
  for (QelSizeT i = 0; i < line.size(); ++i) line[i] = static_cast<QelUint8>(i * 20 + 5);
  Bytes out(10, 0);
  QelResampleGeneralHorizontal_C(line.data(), 10, 10, 1, out.data(), 10, 10, identity, 1, 32, 6);
  EXPECT_EQ(line, out);
  QelResampleGeneralVertical_C(line.data(), 1, 1, 10, out.data(), 1, 10, identity, 1, 32, 6);
  EXPECT_EQ(line, out);
  // Upscaling 2 to 3 reads positions 0, 1, 2; position 2 is clamped to sample 1.
  const Bytes two{10, 90};
  Bytes three(3);
  QelResampleGeneralHorizontal_C(two.data(), 2, 2, 1, three.data(), 3, 3, identity, 1, 32, 6);
  EXPECT_EQ((Bytes{10, 90, 90}), three);
  // Two phases alternate; the 4-tap forms read two samples each side.
  const QelInt8 phases[8] = {0, 0, 64, 0, 0, 0, 0, 64};
  const Bytes four{1, 2, 3, 4};
  Bytes outFour(4);
  QelResampleGeneralHorizontal4_(four.data(), 4, 4, 1, outFour.data(), 4, 4, phases, 2, 32, 6);
  EXPECT_EQ((Bytes{1, 3, 3, 4}), outFour);
  QelResampleGeneralVertical4_C(four.data(), 1, 1, 4, outFour.data(), 1, 4, phases, 2, 32, 6);
  EXPECT_EQ((Bytes{1, 3, 3, 4}), outFour);
  // Sums below 0 and above 255 are clamped.
  const QelInt8 negative[8] = {0, 0, 0, 0, -64, 0, 0, 0}, large[8] = {0, 0, 0, 0, 127, 0, 0, 0};
  const Bytes bright(4, 200);
  Bytes clamped(4);
  QelResampleGeneralHorizontal_C(bright.data(), 4, 4, 1, clamped.data(), 4, 4, negative, 1, 32, 6);
  EXPECT_EQ(Bytes(4, 0), clamped);
  QelResampleGeneralHorizontal_C(bright.data(), 4, 4, 1, clamped.data(), 4, 4, large, 1, 32, 6);
  EXPECT_EQ(Bytes(4, 255), clamped);
}

}  // namespace

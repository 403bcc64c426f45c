// Block SAD through the kernel table and the generic routine, against the
// definition, and blocks held to their planes.
#include "CodecConfig/QelVideoSad.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelProcessor.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class QelVideoSadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QelProcessorInfoConstructDefault(&processor_, QelAllocatorGetDefault()), nullptr);
    // A neutral processor: every slot holds the plain kernel.
    QelVideoCommonOptimizedFunctionsJumpTablesInit(&processor_);
  }
  void TearDown() override { QelProcessorInfoDestruct(&processor_); }

 private:
  QelProcessorInfo processor_;
};

QelUint SadDefinition(const std::vector<QelUint8>& a, const std::vector<QelUint8>& b, QelInt stride, QelUint width,
                      QelUint height) {
  QelUint sum = 0;
  for (QelUint y = 0; y < height; ++y) {
    for (QelUint x = 0; x < width; ++x) sum += std::abs(a[y * stride + x] - b[y * stride + x]);
  }
  return sum;
}

TEST_F(QelVideoSadTest, EverySizeGivesTheDefinedSum) {
  constexpr QelInt kStride = 136;
  std::vector<QelUint8> a(kStride * 130), b(kStride * 130);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<QelUint8>(i * 7 + i / 13);
    b[i] = static_cast<QelUint8>(i * 3 + 91);
  }
  const QelUint sizes[][2] = {{4, 4},   {4, 8},   {8, 4},   {8, 8},     {8, 16},  {16, 8},  {16, 16},
                              {16, 32}, {32, 16}, {32, 32}, {32, 64},   {64, 32}, {64, 64}, {4, 16},
                              {16, 4},  {64, 16}, {12, 12}, {128, 128}, {0, 16},  {16, 0},  {1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    EXPECT_EQ(QelSad(a.data(), kStride, b.data(), kStride, size[0], size[1]),
              SadDefinition(a, b, kStride, size[0], size[1]));
    EXPECT_EQ(QelSad(a.data(), kStride, a.data(), kStride, size[0], size[1]), 0u);
  }
  const std::vector<QelUint8> white(16 * 16, 255), black(16 * 16, 0);
  EXPECT_EQ(QelSad(white.data(), 16, black.data(), 16, 16, 16), 65280u);
}

TEST_F(QelVideoSadTest, BlocksOutsideTheirPlanesAreNotRead) {
  std::vector<QelUint8> bytes(32 * 20, 1), other(32 * 20, 3);
  QelVideoPlane plane, otherPlane;
  QelVideoPlaneConstruct(&plane, bytes.data(), bytes.size(), 32, 20, 32, 0);
  QelVideoPlaneConstruct(&otherPlane, other.data(), other.size(), 32, 20, 32, 0);
  const struct {
    QelSizeT offset;
    QelInt stride;
    QelUint width, height;
    bool fits;
  } cases[] = {
      {0, 32, 16, 16, true},       {16, 32, 16, 20, true},       {17, 32, 16, 20, false},
      {32 * 4, 32, 16, 17, false}, {0, 64, 8, 10, true},         {0, 64, 8, 11, false},
      {32 * 19, -32, 8, 20, true}, {32 * 18, -32, 8, 20, false}, {32 * 20, 32, 0, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.stride << " " << c.width << "x" << c.height);
    QelUint sad = 7;
    EXPECT_EQ(QelSadInPlanes(&plane, bytes.data() + c.offset, c.stride, &otherPlane, other.data(), 32, c.width,
                             c.height, &sad),
              c.fits);
    if (c.fits) {
      EXPECT_EQ(sad, c.width * c.height * 2);
    } else {
      EXPECT_EQ(sad, 7u);
    }
  }
  // A block in another buffer does not fit the plane.
  QelUint sad = 0;
  EXPECT_FALSE(QelSadInPlanes(&plane, other.data(), 32, &otherPlane, other.data(), 32, 4, 4, &sad));
}

}  // namespace

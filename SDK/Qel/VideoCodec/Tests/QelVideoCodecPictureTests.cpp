// Codec pictures: padded geometry, edge replication, the padding property,
// windows and margins, copy on write, pyramids, 16-bit planes, copies from
// frames, and every allocation refused in turn.
#include "Os/QelProcessor.h"
#include "Support/QelTestAllocators.h"
#include "Utils/QelMediaFormat.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoFrameProperties.h"
#include "VideoCodec/QelVideoCodecPicture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

class VideoCodecPicture : public ::testing::Test {
 protected:
  void SetUp() override { QelVideoCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo()); }
  CountingAllocator allocator_;
};

QelUint8 PictureSample(QelUint plane, QelUint r, QelUint c) { return static_cast<QelUint8>(plane * 50 + r * 7 + c); }

void FillVisible(QelVideoCodecPicture* p) {
  QelUint8* planes[3] = {p->y, p->u, p->v};
  for (QelUint i = 0; i < 3; ++i) {
    const QelUint w = i == 0 ? p->width : (p->width + 1) / 2, h = i == 0 ? p->height : (p->height + 1) / 2;
    const QelInt stride = i == 0 ? p->lumaStride : p->chromaStride;
    for (QelUint r = 0; r < h; ++r)
      for (QelUint c = 0; c < w; ++c) planes[i][static_cast<QelInt>(r) * stride + c] = PictureSample(i, r, c);
  }
}

TEST_F(VideoCodecPicture, PaddedPlanesReplicateTheirEdges) {
  QelVideoCodecPicture picture;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&picture, 21, 11, 8, 4, 6, true, 77, allocator_));
  EXPECT_EQ(77u, picture.value);
  EXPECT_EQ(96u, picture.blockInfoSize);
  EXPECT_GE(picture.lumaStride, 21 + 16);
  EXPECT_GE(picture.chromaStride, 11 + 8);
  EXPECT_EQ(21u, picture.windowWidth);
  FillVisible(&picture);
  QelVideoCodecPicturePad(&picture);
  EXPECT_EQ(1, picture.paddingPresent);
  struct Plane {
    QelUint8* origin;
    QelInt w, h, stride, pad;
  } planes[3] = {{picture.y, 21, 11, picture.lumaStride, 8},
                 {picture.u, 11, 6, picture.chromaStride, 4},
                 {picture.v, 11, 6, picture.chromaStride, 4}};
  for (QelUint i = 0; i < 3; ++i) {
    const Plane& p = planes[i];
    for (QelInt r = -p.pad; r < p.h + p.pad; ++r)
      for (QelInt c = -p.pad; c < p.w + p.pad; ++c) {
        const QelUint rr = static_cast<QelUint>(std::clamp(r, 0, p.h - 1));
        const QelUint cc = static_cast<QelUint>(std::clamp(c, 0, p.w - 1));
        ASSERT_EQ(PictureSample(i, rr, cc), p.origin[r * p.stride + c]) << i << " " << r << "," << c;
      }
  }
  QelVideoCodecPictureReset(&picture);
  EXPECT_EQ(0, picture.paddingPresent);
  EXPECT_TRUE(QelVideoCodecPictureGetPaddingFlag(&picture));
  EXPECT_EQ(0, picture.paddingPresent);
  QelVideoCodecPictureSetPadding(&picture, 8);
  picture.paddingPresent = 0;
  EXPECT_TRUE(QelVideoCodecPictureGetPaddingFlag(&picture));
  EXPECT_EQ(1, picture.paddingPresent);
  EXPECT_TRUE(QelVideoCodecPictureSetRotation(&picture, 90));
  EXPECT_EQ(90u, QelVideoFrameGetRotation(picture.frame));
  QelVideoCodecPictureDestruct(&picture);
  EXPECT_EQ(nullptr, picture.frame);
}

TEST_F(VideoCodecPicture, CopyOnWriteRefreshesTheOrigins) {
  QelVideoCodecPicture picture;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&picture, 16, 16, 4, 2, 0, false, 0, allocator_));
  EXPECT_TRUE(QelVideoCodecPictureIsExclusive(&picture));
  FillVisible(&picture);
  QelVideoFrame shared;
  QelVideoFrameConstructCopy(&shared, picture.frame);
  EXPECT_FALSE(QelVideoCodecPictureIsExclusive(&picture));
  const QelUint8* before = picture.y;
  ASSERT_TRUE(QelVideoCodecPictureMakeExclusive(&picture));
  EXPECT_TRUE(QelVideoCodecPictureIsExclusive(&picture));
  EXPECT_NE(before, picture.y);
  EXPECT_EQ(QelVideoFrameGetPlaneData(picture.frame, 0), picture.y);
  EXPECT_EQ(PictureSample(0, 5, 9), picture.y[5 * picture.lumaStride + 9]);
  EXPECT_EQ(PictureSample(2, 7, 7), picture.v[7 * picture.chromaStride + 7]);
  QelVideoFrameDestruct(&shared);
  QelVideoCodecPictureDestruct(&picture);
}

TEST_F(VideoCodecPicture, WindowsAndMargins) {
  QelVideoCodecPicture picture;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&picture, 64, 48, 0, 0, 0, false, 0, allocator_));
  FillVisible(&picture);
  ASSERT_TRUE(QelVideoCodecPictureSetMargins(&picture, 1, 2, 3, 4));  // 2 x: top 2, left 4, bottom 6, right 8
  EXPECT_EQ(52u, picture.windowWidth);
  EXPECT_EQ(40u, picture.windowHeight);
  EXPECT_EQ(4u, picture.windowX);
  EXPECT_EQ(2u, picture.windowY);
  EXPECT_EQ(52u, QelVideoFrameGetWidth(picture.frame));
  EXPECT_EQ(PictureSample(0, 2, 4), QelVideoFrameGetPlaneData(picture.frame, 0)[0]);
  EXPECT_TRUE(QelVideoCodecPictureSetMargins(&picture, 1, 2, 3, 4));   // unchanged
  EXPECT_TRUE(QelVideoCodecPictureSetWindow(&picture, 40, 30, 8, 4));  // further in
  EXPECT_EQ(PictureSample(0, 4, 8), QelVideoFrameGetPlaneData(picture.frame, 0)[0]);
  EXPECT_FALSE(QelVideoCodecPictureSetWindow(&picture, 40, 30, 0, 0));  // cannot grow back
  EXPECT_EQ(8u, picture.windowX);
  EXPECT_FALSE(QelVideoCodecPictureSetMargins(&picture, 0, 16, 0, 16));  // nothing left
  EXPECT_FALSE(QelVideoCodecPictureSetMargins(&picture, 0, 0xFFFFFFFFu, 0, 1));
  QelVideoCodecPictureDestruct(&picture);
}

TEST_F(VideoCodecPicture, PyramidHalvesAndFreesEveryLevel) {
  QelVideoCodecPicture* first = QelVideoCodecPicturePyramidCreate(3, 64, 40, allocator_);
  ASSERT_NE(nullptr, first);
  QelUint sizes[3][2] = {{64, 40}, {32, 20}, {16, 10}};
  QelVideoCodecPicture* level = first;
  for (auto& size : sizes) {
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(size[0], level->width);
    EXPECT_EQ(size[1], level->height);
    if (level->next != nullptr) {
      EXPECT_EQ(level, level->next->previous);
    }
    level = level->next;
  }
  EXPECT_EQ(nullptr, level);
  QelVideoCodecPicturePyramidSetLevel(first, 5);
  EXPECT_EQ(5, first->next->next->level);
  QelVideoCodecPicturePyramidDestroy(first);
  allocator_.ExpectNoLeaks();
}

TEST_F(VideoCodecPicture, RefusedAllocationsLeaveNothing) {
  for (std::size_t refuse = 1; refuse < 40; ++refuse) {
    RefusingAllocator refusing(refuse);
    QelVideoCodecPicture picture;
    if (QelVideoCodecPictureConstruct(&picture, 32, 32, 8, 4, 4, false, 0, refusing) != nullptr)
      QelVideoCodecPictureDestruct(&picture);
    if (QelVideoCodecPictureConstructInt16(&picture, 32, 32, 2, 1, refusing) != nullptr)
      QelVideoCodecPictureDestruct(&picture);
    if (QelVideoCodecPictureConstructEmpty(&picture, 32, 32, refusing) != nullptr)
      QelVideoCodecPictureDestruct(&picture);
    if (QelVideoCodecPicture* pyramid = QelVideoCodecPicturePyramidCreate(3, 32, 32, refusing))
      QelVideoCodecPicturePyramidDestroy(pyramid);
    refusing.ExpectNoLeaks();
  }
  QelVideoCodecPicture picture;
  EXPECT_EQ(nullptr, QelVideoCodecPictureConstruct(&picture, 16, 16, 0x10000, 0, 0, false, 0, allocator_));
}

TEST_F(VideoCodecPicture, Int16PlanesAndTheirChromaBorder) {
  QelVideoCodecPicture picture;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstructInt16(&picture, 8, 6, 2, 1, allocator_));
  EXPECT_EQ(12, picture.lumaStride);
  EXPECT_EQ(6, picture.chromaStride);
  for (QelInt16* plane : {picture.u16, picture.v16})
    for (QelInt r = 0; r < 3; ++r)
      for (QelInt c = 0; c < 4; ++c) plane[r * 6 + c] = static_cast<QelInt16>(-100 + r * 10 + c);
  QelVideoCodecPicturePadInt16Chroma(&picture);
  for (QelInt16* plane : {picture.u16, picture.v16})
    for (QelInt r = -1; r <= 3; ++r)
      for (QelInt c = -1; c <= 4; ++c)
        EXPECT_EQ(-100 + std::clamp(r, 0, 2) * 10 + std::clamp(c, 0, 3), plane[r * 6 + c]) << r << "," << c;
  QelVideoCodecPictureDestruct(&picture);
  QelVideoCodecPictureInit(&picture, 10, 10);
  EXPECT_EQ(10u, picture.windowHeight);
  QelVideoCodecPicturePad(&picture);  // no frame: nothing to do
  QelVideoCodecPictureDestruct(&picture);
}

TEST_F(VideoCodecPicture, CopyFromFrameOfTheSameSize) {
  QelVideoCodecPicture source, target;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&source, 18, 10, 0, 0, 0, false, 0, allocator_));
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&target, 18, 10, 6, 3, 0, false, 0, allocator_));
  FillVisible(&source);
  ASSERT_TRUE(QelVideoCodecPictureCopyFromFrame(&target, source.frame));
  for (QelUint r = 0; r < 10; ++r)
    for (QelUint c = 0; c < 18; ++c) ASSERT_EQ(PictureSample(0, r, c), target.y[r * target.lumaStride + c]);
  EXPECT_EQ(PictureSample(1, 4, 8), target.u[4 * target.chromaStride + 8]);
  QelVideoCodecPicture small;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&small, 16, 10, 0, 0, 0, false, 0, allocator_));
  EXPECT_FALSE(QelVideoCodecPictureCopyFromFrame(&target, small.frame));
  for (QelVideoCodecPicture* p : {&source, &target, &small}) QelVideoCodecPictureDestruct(p);
}

}  // namespace

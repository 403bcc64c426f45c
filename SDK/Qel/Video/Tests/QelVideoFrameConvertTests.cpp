// Frame conversion: which pairs exist, sharing when nothing is to be done,
// round trips and the kernels' results through frames, semi-planar and Bayer
// sources, the options each direction refuses, the layout test and cropping
// in place.
#include "Video/QelVideoColor.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameProperties.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/Tests/QelVideoTestFrames.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using qel::video::test::Bytes;
using qel::video::test::Format;
using qel::video::test::Noise;

class VideoFrameConvert : public qel::video::test::FrameTest {
 protected:
  static Bytes Plane(const QelVideoFrame* frame, QelUint p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, p);
    const QelUint8* first = QelVideoFrameGetPlaneData(frame, p);
    Bytes out;
    const QelUint rowBytes =
        plane->width * (p == 0 ? QelVideoFormatGetBytesPerPixel(QelVideoFrameGetFormat(frame)) : 1);
    for (QelUint r = 0; r < plane->height; ++r)
      out.insert(out.end(), first + r * plane->pitch, first + r * plane->pitch + rowBytes);
    return out;
  }
};

TEST_F(VideoFrameConvert, WhichPairsExist) {
  struct Case {
    const char *from, *to;
    bool exists;
  } cases[] = {{"I420", "BGRA", true},  {"YUY2", "I420", true},  {"I420", "NV12", true}, {"I420", "I420", false},
               {"YUY2", "BGRA", false}, {"I420", "MJPG", false}, {"yuvu", "I420", true}, {"NULL", "I420", false}};
  for (const Case& c : cases) {
    const QelMediaFormat from = Format(c.from), to = Format(c.to);
    EXPECT_EQ(c.exists, QelVideoFrameCanConvert_(&from, &to)) << c.from << " to " << c.to;
  }
  // "I420" to "NV12" passes the pair test but has no converter.
  QelVideoFrame out;
  const QelMediaFormat nv12 = Format("NV12");
  EXPECT_EQ(nullptr, QelVideoFrameConvert(&out, &nv12, Make("I420", 16, 16), allocator_));
}

TEST_F(VideoFrameConvert, SameFormatShares) {
  QelVideoFrame* src = Make("I420", 32, 16);
  QelVideoFrame out;
  const QelMediaFormat i420 = Format("I420");
  ASSERT_NE(nullptr, QelVideoFrameConvert(&out, &i420, src, allocator_));
  EXPECT_EQ(src->object, Keep(out)->object);
  ASSERT_NE(nullptr, QelVideoFrameConvertToI420(&out, src));
  EXPECT_EQ(src->object, Keep(out)->object);
}

TEST_F(VideoFrameConvert, DecodePaddingOfCompressedSources) {
  const QelMediaFormat mjpg = Format("MJPG"), i420 = Format("I420"), yuy2 = Format("YUY2");
  QelUint right = 0, bottom = 0;
  QelVideoFrameGetDecodePadding_(&mjpg, &i420, 100, 75, &right, &bottom);
  EXPECT_EQ(12u, right);
  EXPECT_EQ(5u, bottom);
  QelVideoFrameGetDecodePadding_(&yuy2, &i420, 100, 75, &right, &bottom);
  EXPECT_EQ(0u, right + bottom);
}

TEST_F(VideoFrameConvert, PackedSourcesMatchTheirKernels) {
  const Bytes yuy2 = Noise(8 * 2 * 6, 3);
  QelVideoFrame out;
  const QelMediaFormat i420 = Format("I420");
  ASSERT_NE(nullptr, QelVideoFrameConvert(&out, &i420, Make("YUY2", 8, 6, yuy2), allocator_));
  QelVideoFrame* converted = Keep(out);
  Bytes y(48), u(12), v(12);
  QelYUY2ToI420_C(y.data(), 8, u.data(), 4, v.data(), 4, yuy2.data(), 16, 8, 6, false);
  EXPECT_EQ(y, Plane(converted, 0));
  EXPECT_EQ(u, Plane(converted, 1));
  EXPECT_EQ(v, Plane(converted, 2));
}

TEST_F(VideoFrameConvert, RoundTripThroughBgraStaysClose) {
  Bytes bgra(16 * 8 * 4);
  for (QelUint i = 0; i < 16 * 8; ++i) {
    bgra[4 * i] = static_cast<QelUint8>(40 + i % 16 * 8);
    bgra[4 * i + 1] = static_cast<QelUint8>(60 + i / 16 * 10);
    bgra[4 * i + 2] = 120;
    bgra[4 * i + 3] = 255;
  }
  QelVideoFrame yuv, back;
  const QelMediaFormat i420 = Format("I420"), bgraFormat = Format("BGRA");
  ASSERT_NE(nullptr, QelVideoFrameConvert(&yuv, &i420, Make("BGRA", 16, 8, bgra), allocator_));
  ASSERT_NE(nullptr, QelVideoFrameConvert(&back, &bgraFormat, Keep(yuv), allocator_));
  const Bytes result = Plane(Keep(back), 0);
  for (QelSizeT i = 0; i < result.size(); ++i) EXPECT_NEAR(bgra[i], result[i], 12) << i;
}

TEST_F(VideoFrameConvert, SemiPlanarSourcesAndFlip) {
  // 4 x 2 NV12: luma 0..7, one chroma row U0 V0 U1 V1.
  Bytes nv12{0, 1, 2, 3, 4, 5, 6, 7, 50, 60, 51, 61};
  QelVideoFrame* src = Make("NV12", 4, 2, nv12);
  QelVideoFrame* dst = Make("I420", 4, 2);
  ASSERT_TRUE(QelVideoFrameImplConvert_(dst, src, false, 0));
  EXPECT_EQ((Bytes{0, 1, 2, 3, 4, 5, 6, 7}), Plane(dst, 0));
  EXPECT_EQ((Bytes{50, 51}), Plane(dst, 1));
  EXPECT_EQ((Bytes{60, 61}), Plane(dst, 2));
  ASSERT_TRUE(QelVideoFrameImplConvert_(dst, src, true, 0));
  EXPECT_EQ((Bytes{4, 5, 6, 7, 0, 1, 2, 3}), Plane(dst, 0));
  QelVideoFrame* nv21 = Make("NV21", 4, 2, nv12);
  ASSERT_TRUE(QelVideoFrameImplConvert_(dst, nv21, false, 0));
  EXPECT_EQ((Bytes{60, 61}), Plane(dst, 1));
}

TEST_F(VideoFrameConvert, BayerOfOneColourGivesThatColour) {
  // Blue 30, green 140, red 200 in the blue-green / green-red pattern.
  Bytes bayer(8 * 4 * 4, 0);  // laid out 32-bit, read one byte per pixel at that pitch
  for (QelUint y = 0; y < 4; ++y)
    for (QelUint x = 0; x < 8; ++x) bayer[y * 32 + x] = y % 2 == 0 ? (x % 2 == 0 ? 30 : 140) : (x % 2 == 0 ? 140 : 200);
  QelVideoFrame* src = Make("BYR1", 8, 4, bayer);
  QelVideoFrame* dst = Make("I420", 8, 4);
  ASSERT_TRUE(QelVideoFrameImplConvert_(dst, src, false, 0));
  Bytes uniform(8 * 4 * 4);
  for (QelUint i = 0; i < 32; ++i) {
    uniform[4 * i] = 30;
    uniform[4 * i + 1] = 140;
    uniform[4 * i + 2] = 200;
  }
  Bytes y(32), u(8), v(8);
  QelBGRAToI420_C(y.data(), 8, u.data(), 4, v.data(), 4, uniform.data(), 32, 8, 4, false);
  // Inside the picture every site has all its neighbours; at the edges the
  // repeated row or column stands in for a neighbour of another colour.
  const Bytes luma = Plane(dst, 0);
  for (QelUint r = 1; r < 3; ++r)
    for (QelUint c = 1; c < 7; ++c) EXPECT_EQ(y[r * 8 + c], luma[r * 8 + c]) << r << " " << c;
}

TEST_F(VideoFrameConvert, RefusedOptions) {
  QelVideoFrame* i420 = Make("I420", 8, 4);
  QelVideoFrame* bgra = Make("BGRA", 8, 4);
  QelVideoFrame* small = Make("BGRA", 6, 4);
  EXPECT_FALSE(QelVideoFrameImplConvert_(bgra, i420, true, 0));   // flip only towards "I420"
  EXPECT_FALSE(QelVideoFrameImplConvert_(i420, bgra, false, 1));  // no dither towards "I420"
  EXPECT_TRUE(QelVideoFrameImplConvert_(bgra, i420, false, 2));
  EXPECT_FALSE(QelVideoFrameImplConvert_(small, i420, false, 0));  // sizes differ
  EXPECT_FALSE(QelVideoFrameImplConvert_(Make("yuv2", 8, 4), i420, false, 1));
}

TEST_F(VideoFrameConvert, ConvertIntoNeedsTheLayoutAndCopiesProperties) {
  QelVideoFrame* src = Make("YUY2", 8, 4, Noise(64, 9));
  ASSERT_TRUE(QelVideoFrameSetRotation(src, 90));
  QelVideoFrame* dst = Make("I420", 8, 4);
  ASSERT_TRUE(QelVideoFrameConvertInto(dst, src));
  EXPECT_EQ(90u, QelVideoFrameGetRotation(dst));
  EXPECT_FALSE(QelVideoFrameConvertInto(Make("I420", 8, 6), src));
}

TEST_F(VideoFrameConvert, LayoutTest) {
  QelVideoFrame* odd = Make("I420", 641, 481);  // realigned to pitches 656 and 328
  EXPECT_TRUE(QelVideoFrameHasLayout_(odd, 641, 481, 0, 0, 0, 0));
  // Chroma needs half the margin: 328 - 321 = 7 bytes to its right hold 14 but not 15.
  EXPECT_TRUE(QelVideoFrameHasLayout_(odd, 641, 481, 0, 14, 0, 0));
  EXPECT_FALSE(QelVideoFrameHasLayout_(odd, 641, 481, 0, 15, 0, 0));
  EXPECT_FALSE(QelVideoFrameHasLayout_(odd, 641, 481, 1, 0, 0, 0));
  EXPECT_FALSE(QelVideoFrameHasLayout_(odd, 640, 481, 0, 0, 0, 0));
  EXPECT_TRUE(QelVideoFrameHasLayout_(Make("YUY2", 6, 2), 6, 2, 0, 0, 0, 0));
  EXPECT_FALSE(QelVideoFrameHasLayout_(Make("MJPG", 6, 2, Bytes(10, 0)), 6, 2, 0, 0, 0, 0));
}

TEST_F(VideoFrameConvert, CropMovesThePlanesOfEveryHandle) {
  QelVideoFrame* frame = Make("I420", 64, 48, Noise(64 * 48 * 3 / 2, 2));
  QelVideoFrame other;
  QelVideoFrameConstructCopy(&other, frame);
  Keep(other);
  const QelUint8 atCorner = QelVideoFrameGetPlaneData(frame, 0)[20 * 64 + 10];
  const QelUint8 chromaAtCorner = QelVideoFrameGetPlaneData(frame, 1)[10 * 32 + 5];
  ASSERT_TRUE(QelVideoFrameCrop(frame, 20, 10, 11, 21));  // rounded down to (10, 20)
  EXPECT_EQ(20u, QelVideoFrameGetWidth(&other));
  EXPECT_EQ(10u, QelVideoFrameGetPlane(&other, 1)->width);
  EXPECT_EQ(5u, QelVideoFrameGetPlane(&other, 2)->height);
  EXPECT_EQ(atCorner, QelVideoFrameGetPlaneData(&other, 0)[0]);
  EXPECT_EQ(chromaAtCorner, QelVideoFrameGetPlaneData(&other, 1)[0]);
  // A rectangle the planes cannot hold leaves the frame as it was.
  EXPECT_FALSE(QelVideoFrameCrop(frame, 20, 40, 0, 20));
  EXPECT_EQ(20u, QelVideoFrameGetWidth(frame));
  EXPECT_FALSE(QelVideoFrameCrop(Make("MJPG", 8, 8, Bytes(5, 0)), 4, 4, 0, 0));
}

}  // namespace

// The frame transform: parameters from a frame's orientation, rotation
// during conversion with the crop mapped into the rotated picture, the flip
// shortcut and the properties it updates, scaling, sharpening levels,
// sharing when nothing is to be done, and writing into an existing frame.
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameProperties.h"
#include "Video/QelVideoFrameTransform.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/Tests/QelVideoTestFrames.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using qel::video::test::Bytes;
using qel::video::test::Format;
using qel::video::test::Noise;

Bytes Luma(const QelVideoFrame* frame) {
  const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, 0);
  const QelUint8* first = QelVideoFrameGetPlaneData(frame, 0);
  Bytes out;
  for (QelUint r = 0; r < plane->height; ++r)
    out.insert(out.end(), first + r * plane->pitch, first + r * plane->pitch + plane->width);
  return out;
}

class VideoFrameTransform : public qel::video::test::FrameTest {
 protected:
  QelVideoFrame* Transform(const char* format, const QelVideoFrameTransformParams& params, const QelVideoFrame* src) {
    const QelMediaFormat f = Format(format);
    QelVideoFrame out;
    if (QelVideoFrameTransform(&out, &f, &params, src, allocator_) == nullptr) return nullptr;
    frames_.push_back(out);
    return &frames_.back();
  }
};

TEST_F(VideoFrameTransform, ParametersFromOrientation) {
  struct Case {
    QelUint rotation;
    bool mirrored;
    QelUint expectedRotation;
    bool expectedMirror;
  } cases[] = {{90, false, 270, false}, {90, true, 90, true}, {0, true, 0, true}, {180, false, 180, false}};
  for (const Case& c : cases) {
    QelVideoFrame* frame = Make("I420", 4, 4);
    QelVideoFrameSetRotation(frame, c.rotation);
    if (c.mirrored) QelPropertiesSetBool(&frame->object->properties, "mirrored", true, true);
    QelVideoFrameTransformParams params;
    QelVideoFrameTransformParamsConstructDefault(&params);
    ASSERT_TRUE(QelVideoFrameTransformParamsSetFromOrientation(frame, &params));
    EXPECT_EQ(c.expectedRotation, params.rotation);
    EXPECT_EQ(c.expectedMirror, params.mirror != 0);
  }
  QelVideoFrameTransformParams params{};
  EXPECT_FALSE(QelVideoFrameTransformParamsSetRotation(&params, 45));
}

TEST_F(VideoFrameTransform, RotationDuringConversionMapsTheCrop) {
  const QelUint width = 64, height = 48;
  const Bytes yuy2 = Noise(width * height * 2, 8);
  QelVideoFrame* src = Make("YUY2", width, height, yuy2);
  // The whole picture turned, for the expected crops.
  Bytes y(width * height), u(width * height / 4), v(u.size());
  for (QelInt degrees : {90, 270}) {
    QelYUY2ToI420WithRotation_C(y.data(), height, u.data(), height / 2, v.data(), height / 2, yuy2.data(), width * 2,
                                width, height, false, degrees);
    QelVideoFrameTransformParams params{};
    params.rotation = static_cast<QelUint>(degrees);
    params.cropWidth = 10, params.cropHeight = 6, params.cropX = 4, params.cropY = 8;
    QelVideoFrame* out = Transform("I420", params, src);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(6u, QelVideoFrameGetWidth(out));
    EXPECT_EQ(10u, QelVideoFrameGetHeight(out));
    // 90: (48 - 8 - 6, 4) = (34, 4); 270: (8, 64 - 4 - 10) = (8, 50).
    const QelUint x = degrees == 90 ? 34 : 8, yAt = degrees == 90 ? 4 : 50;
    Bytes expected;
    for (QelUint r = 0; r < 10; ++r)
      expected.insert(expected.end(), &y[(yAt + r) * height + x], &y[(yAt + r) * height + x + 6]);
    EXPECT_EQ(expected, Luma(out)) << degrees;
    EXPECT_EQ(static_cast<QelUint>(degrees), QelVideoFrameGetRotation(out));
  }
}

TEST_F(VideoFrameTransform, MirrorAndHalfTurnIsOneFlip) {
  const Bytes i420 = Noise(8 * 4 * 3 / 2, 6);
  QelVideoFrame* src = Make("I420", 8, 4, i420);
  QelVideoFrameSetBasicProperties(src, 1, 1, 90, false, 0, false);
  QelVideoFrameTransformParams params{};
  params.rotation = 180;
  params.mirror = 1;
  QelVideoFrame* out = Transform("I420", params, src);
  ASSERT_NE(nullptr, out);
  Bytes flipped;
  for (int r = 3; r >= 0; --r) flipped.insert(flipped.end(), &i420[r * 8], &i420[r * 8 + 8]);
  EXPECT_EQ(flipped, Luma(out));
  EXPECT_TRUE(QelVideoFrameGetMirrored(out));
  EXPECT_EQ(270u, QelVideoFrameGetRotation(out));
  ASSERT_NE(nullptr, Transform("BGRA", params, src));
}

TEST_F(VideoFrameTransform, QuarterTurnsExchangeThePixelAspect) {
  QelVideoFrame* src = Make("I420", 8, 4, Noise(48, 2));
  QelVideoFrameSetBasicProperties(src, 4, 3, 0, false, 0, false);
  QelVideoFrameTransformParams params{};
  params.rotation = 90;
  QelVideoFrame* out = Transform("I420", params, src);
  ASSERT_NE(nullptr, out);
  QelSizeT w = 0, h = 0;
  ASSERT_TRUE(QelVideoFrameGetPixelAspect(out, &w, &h));
  EXPECT_EQ(3u, w);
  EXPECT_EQ(4u, h);
  EXPECT_EQ(4u, QelVideoFrameGetWidth(out));
  EXPECT_EQ(8u, QelVideoFrameGetHeight(out));
}

TEST_F(VideoFrameTransform, ScalingSharpeningAndRefusals) {
  QelVideoFrame* src = Make("I420", 64, 48, Noise(64 * 48 * 3 / 2, 3));
  QelVideoFrameTransformParams params{};
  params.scaleWidth = 32, params.scaleHeight = 24;
  QelVideoFrame* half = Transform("I420", params, src);
  ASSERT_NE(nullptr, half);
  EXPECT_EQ(32u, QelVideoFrameGetWidth(half));
  params.scaleWidth = 33;  // odd
  EXPECT_EQ(nullptr, Transform("I420", params, src));
  params = QelVideoFrameTransformParams{};
  params.sharpen = 7;
  EXPECT_EQ(nullptr, Transform("I420", params, src));
  params.sharpen = 3;
  ASSERT_NE(nullptr, Transform("I420", params, src));
  params = QelVideoFrameTransformParams{};
  params.cropWidth = 10, params.cropHeight = 10, params.cropX = 60, params.cropY = 0;  // outside
  EXPECT_EQ(nullptr, Transform("I420", params, src));
  params = QelVideoFrameTransformParams{};
  params.dither = 1;
  EXPECT_EQ(nullptr, Transform("I420", params, src));  // "I420" cannot dither
  EXPECT_NE(nullptr, Transform("BGRA", params, src));
  EXPECT_EQ(nullptr, Transform("NV12", QelVideoFrameTransformParams{}, src));
}

TEST_F(VideoFrameTransform, NothingToDoShares) {
  QelVideoFrame* src = Make("I420", 32, 16);
  QelVideoFrame* out = Transform("I420", QelVideoFrameTransformParams{}, src);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(src->object, out->object);
  const QelMediaFormat i420 = Format("I420");
  QelVideoFrame shared;
  ASSERT_NE(nullptr, QelVideoFrameTransform(&shared, &i420, nullptr, src, allocator_));
  EXPECT_EQ(src->object, shared.object);
  QelVideoFrameDestruct(&shared);
}

TEST_F(VideoFrameTransform, IntoAnExistingFrame) {
  QelVideoFrame* src = Make("YUY2", 16, 8, Noise(16 * 8 * 2, 4));
  QelVideoFrameSetRotation(src, 90);
  QelVideoFrame* dst = Make("BGRA", 16, 8);
  QelVideoFrameTransformParams params{};
  params.mirror = 1;
  ASSERT_TRUE(QelVideoFrameTransformInto(dst, src, &params));
  EXPECT_TRUE(QelVideoFrameGetMirrored(dst));
  EXPECT_EQ(90u, QelVideoFrameGetRotation(dst));
  EXPECT_FALSE(QelVideoFrameTransformInto(Make("BGRA", 8, 8), src, &params));
  // Single operations.
  QelVideoFrame* i420 = Make("I420", 16, 8, Noise(16 * 8 * 3 / 2, 5));
  QelVideoFrame* turned = Make("I420", 8, 16);
  EXPECT_TRUE(QelVideoFrameRotateInto(turned, i420, 90));
  EXPECT_FALSE(QelVideoFrameRotateInto(turned, i420, 180));
  EXPECT_TRUE(QelVideoFrameMirrorInto(Make("I420", 16, 8), i420));
  EXPECT_TRUE(QelVideoFrameSharpenInto(Make("I420", 16, 8), i420, nullptr, 6));
  EXPECT_FALSE(QelVideoFrameSharpenInto(Make("I420", 16, 8), i420, nullptr, 0));
  EXPECT_TRUE(QelVideoFrameScaleInto(Make("I420", 8, 4), i420));
}

}  // namespace

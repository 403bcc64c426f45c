// Averaging two I420 frames: rounded per sample over dst's size, nothing
// written for other formats or sources smaller than dst.
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFrameAverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class VideoFrameAverage : public ::testing::Test {
 protected:
  QelVideoFrame Make(const char* text, QelUint width, QelUint height, QelUint8 value) {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, text);
    QelVideoFrame frame;
    EXPECT_NE(nullptr, QelVideoFrameConstruct(&frame, &format, width, height, nullptr, 0, nullptr, allocator_));
    for (QelUint p = 0; p < QelVideoFrameGetNumberOfPlanes(&frame); ++p) {
      const QelVideoPlane* plane = QelVideoFrameGetPlane(&frame, p);
      std::memset(plane->buffer, value, plane->size);
    }
    frames_.push_back(frame);
    return frame;
  }
  void TearDown() override {
    for (QelVideoFrame& frame : frames_) QelVideoFrameDestruct(&frame);
    allocator_.ExpectNoLeaks();
  }

  CountingAllocator allocator_;
  std::vector<QelVideoFrame> frames_;
};

TEST_F(VideoFrameAverage, RoundedAverageOfEveryPlane) {
  QelVideoFrame a = Make("I420", 6, 4, 1), b = Make("I420", 6, 4, 2), dst = Make("I420", 6, 4, 0);
  QelVideoFrameAverageI420Frames_C(&a, &b, &dst);
  for (QelUint p = 0; p < 3; ++p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(&dst, p);
    for (QelUint r = 0; r < plane->height; ++r)
      for (QelUint c = 0; c < plane->width; ++c) EXPECT_EQ(2, plane->buffer[r * plane->pitch + c]) << p << r << c;
  }
}

TEST_F(VideoFrameAverage, OddLastColumnAndRowStayUnwritten) {
  QelVideoFrame a = Make("I420", 5, 3, 0), b = Make("I420", 5, 3, 255), dst = Make("I420", 5, 3, 7);
  QelVideoFrameAverageI420Frames_C(&a, &b, &dst);
  const QelVideoPlane* luma = QelVideoFrameGetPlane(&dst, 0);
  for (QelUint r = 0; r < 3; ++r)
    for (QelUint c = 0; c < 5; ++c) EXPECT_EQ(r < 2 && c < 4 ? 128 : 7, luma->buffer[r * luma->pitch + c]) << r << c;
  const QelVideoPlane* u = QelVideoFrameGetPlane(&dst, 1);
  EXPECT_EQ(128, u->buffer[0]);
  EXPECT_EQ(128, u->buffer[1]);
  EXPECT_EQ(7, u->buffer[2]);
}

TEST_F(VideoFrameAverage, NothingWrittenForOtherFormatsOrSmallerSources) {
  struct Case {
    const char* a;
    QelUint aHeight;
    const char* dst;
  } cases[] = {{"NV12", 8, "I420"}, {"I420", 8, "NV12"}, {"I420", 6, "I420"}};
  for (const Case& c : cases) {
    QelVideoFrame a = Make(c.a, 8, c.aHeight, 10), b = Make("I420", 8, 8, 20), dst = Make(c.dst, 8, 8, 3);
    QelVideoFrameAverageI420Frames_C(&a, &b, &dst);
    const QelVideoPlane* plane = QelVideoFrameGetPlane(&dst, 0);
    for (QelSizeT i = 0; i < plane->size; ++i) ASSERT_EQ(3, plane->buffer[i]) << c.a << " " << c.dst << " " << i;
  }
}

}  // namespace

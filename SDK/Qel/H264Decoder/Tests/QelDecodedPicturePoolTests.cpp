#include "H264Decoder/QelDecodedPicturePool.h"
#include "Os/QelMallocAllocator.h"
#include "Utils/QelMediaFormat.h"
#include "Video/QelVideoCommon.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A packed I420 frame of one sample value.
struct PoolTestFrame {
  PoolTestFrame(QelUint width, QelUint height, QelUint8 value) {
    std::vector<QelUint8> bytes(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2), value);
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "I420");
    QelVideoFrameConstruct(&frame, &format, width, height, bytes.data(), bytes.size(), nullptr,
                           QelAllocatorGetDefault());
    QelMediaFormatDestruct(&format);
  }
  ~PoolTestFrame() { QelVideoFrameDestruct(&frame); }
  QelVideoFrame frame;
};

class DecodedPicturePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelVideoCommonInitialize());
    ASSERT_NE(nullptr, QelDecodedPicturePoolConstruct(&pool_, QelAllocatorGetDefault(), 32, 16));
  }
  void TearDown() override {
    QelDecodedPicturePoolDestruct(&pool_);
    QelVideoCommonUninitialize();
  }
  void Offer(const PoolTestFrame& f, QelUint timestamp) {
    QelDecodedImageInfo info;
    QelDecodedImageInfoConstruct(&info, timestamp, false, false, true);
    QelDecodedPicturePoolInterpolate(&pool_, &f.frame, &info);
  }
  QelDecodedPicturePool pool_;
};

TEST_F(DecodedPicturePoolTest, InterpolatesOnlyAboutOneFramePeriodApart) {
  struct Case {
    QelUint delta;
    bool interpolated;
  };
  const Case cases[] = {{3000, true}, {2250, false}, {3600, false}, {0u - 3000u, false}};
  for (const Case& c : cases) {
    QelDecodedPicturePoolForgetPrevious(&pool_);
    PoolTestFrame a(32, 16, 10), b(32, 16, 21);
    Offer(a, 90000);
    Offer(b, 90000 + c.delta);
    ASSERT_EQ(c.interpolated ? 1u : 0u, QelDecodedPicturePoolPending(&pool_)) << c.delta;
    if (!c.interpolated) continue;
    QelVideoFrame out;
    QelVideoFrameConstructDefault(&out, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelDecodedPicturePoolTake(&pool_, &out, &info);
    EXPECT_TRUE(info.interpolated);
    EXPECT_EQ(91500u, info.timestamp);
    EXPECT_EQ(16, QelVideoFrameGetPlaneData(&out, 0)[0]);
    EXPECT_EQ(0u, QelDecodedPicturePoolPending(&pool_));
    QelVideoFrameDestruct(&out);
  }
}

TEST_F(DecodedPicturePoolTest, SizeChangeDropsThePreviousPicture) {
  PoolTestFrame a(32, 16, 10), b(48, 16, 20);
  Offer(a, 0);
  Offer(b, 3000);
  EXPECT_EQ(0u, QelDecodedPicturePoolPending(&pool_));
}

TEST_F(DecodedPicturePoolTest, EntriesHeldByTheConsumerStayIntact) {
  std::vector<QelVideoFrame> held(QEL_DECODED_PICTURE_POOL_ENTRIES + 1);
  for (QelUint i = 0; i < held.size(); ++i) {
    PoolTestFrame f(32, 16, static_cast<QelUint8>(10 * (i % 2)));
    Offer(f, 3000 * (i + 1));
    QelVideoFrameConstructDefault(&held[i], QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelDecodedPicturePoolTake(&pool_, &held[i], &info);
  }
  // Every interpolated picture averaged 0 and 10.
  for (QelUint i = 1; i < held.size(); ++i) EXPECT_EQ(5, QelVideoFrameGetPlaneData(&held[i], 0)[0]) << i;
  for (QelVideoFrame& f : held) QelVideoFrameDestruct(&f);
}

}  // namespace

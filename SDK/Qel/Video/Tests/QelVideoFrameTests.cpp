// Video frames: constructors and what they refuse, I420 realignment keeping
// the visible pixels, frames over caller memory, sharing and copy on write,
// the format table and the room check.
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFormat.h"
#include "Video/QelVideoFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

QelMediaFormat VideoFrameFormat(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

QelUint8 Pixel(QelUint plane, QelUint row, QelUint column) {
  return static_cast<QelUint8>(plane * 71 + row * 13 + column * 7 + 1);
}

// An I420 picture with the given pitches over a vector, pixels from Pixel.
struct SourceI420 {
  std::vector<QelUint8> bytes;
  QelVideoPlane planes[3];
  SourceI420(QelUint width, QelUint height, QelSizeT lumaPitch, QelSizeT chromaPitch) {
    const QelUint cw = (width + 1) / 2, ch = (height + 1) / 2;
    const QelSizeT sizes[3] = {lumaPitch * height, chromaPitch * ch, chromaPitch * ch};
    bytes.resize(sizes[0] + sizes[1] + sizes[2]);
    QelUint8* start = bytes.data();
    for (QelUint p = 0; p < 3; ++p) {
      const QelUint w = p == 0 ? width : cw, h = p == 0 ? height : ch;
      const QelSizeT pitch = p == 0 ? lumaPitch : chromaPitch;
      QelVideoPlaneConstruct(&planes[p], start, sizes[p], w, h, pitch, 0);
      for (QelUint r = 0; r < h; ++r)
        for (QelUint c = 0; c < w; ++c) start[r * pitch + c] = Pixel(p, r, c);
      start += sizes[p];
    }
  }
};

void ExpectPixels(const QelVideoFrame* frame) {
  for (QelUint p = 0; p < 3; ++p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, p);
    const QelUint8* first = QelVideoFrameGetPlaneData(frame, p);
    for (QelUint r = 0; r < plane->height; ++r)
      for (QelUint c = 0; c < plane->width; ++c)
        ASSERT_EQ(Pixel(p, r, c), first[r * plane->pitch + c]) << p << " " << r << " " << c;
  }
}

TEST(VideoFrame, I420IsRealignedKeepingItsPixels) {
  CountingAllocator allocator;
  struct Case {
    QelSizeT lumaPitch, chromaPitch, newLuma, newChroma;
  } cases[] = {
      {650, 325, 656, 328},  // both realigned
      {640, 320, 640, 320},  // already aligned
      {650, 333, 656, 336},  // a chroma pitch above half the new luma pitch never shrinks
      {641, 336, 656, 336},  // an aligned chroma pitch stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lumaPitch);
    SourceI420 source(640, 481, c.lumaPitch, c.chromaPitch);
    const QelMediaFormat format = VideoFrameFormat("I420");
    QelVideoFrame frame;
    ASSERT_NE(nullptr,
              QelVideoFrameConstructWithPlanes(&frame, &format, 640, 481, source.planes, 3, nullptr, allocator));
    EXPECT_EQ(c.newLuma, QelVideoFrameGetPlane(&frame, 0)->pitch);
    EXPECT_EQ(c.newChroma, QelVideoFrameGetPlane(&frame, 1)->pitch);
    EXPECT_EQ(c.newChroma, QelVideoFrameGetPlane(&frame, 2)->pitch);
    for (QelUint p = 0; p < 3; ++p) {
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(QelVideoFrameGetPlane(&frame, p)->buffer) % 16) << p;
    }
    ExpectPixels(&frame);
    EXPECT_EQ(640u, QelVideoFrameGetWidth(&frame));
    EXPECT_EQ(481u, QelVideoFrameGetHeight(&frame));
    EXPECT_EQ(QEL_MEDIATYPE_Video, frame.object->type);
    QelVideoFrameDestruct(&frame);
  }
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, ConstructCopiesAPackedBuffer) {
  CountingAllocator allocator;
  std::vector<QelUint8> pixels(8 * 3);
  for (QelSizeT i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<QelUint8>(i);
  const QelMediaFormat format = VideoFrameFormat("YUY2");
  QelVideoFrame frame;
  ASSERT_NE(nullptr, QelVideoFrameConstruct(&frame, &format, 4, 3, pixels.data(), pixels.size(), nullptr, allocator));
  ASSERT_EQ(1u, QelVideoFrameGetNumberOfPlanes(&frame));
  EXPECT_NE(pixels.data(), QelVideoFrameGetPlaneData(&frame, 0));
  EXPECT_EQ(0, std::memcmp(pixels.data(), QelVideoFrameGetPlaneData(&frame, 0), pixels.size()));
  QelVideoFrameDestruct(&frame);
  // The encoder's working frame: no buffer, undefined pixels.
  const QelMediaFormat i420 = VideoFrameFormat("I420");
  ASSERT_NE(nullptr, QelVideoFrameConstruct(&frame, &i420, 64, 48, nullptr, 0, nullptr, allocator));
  EXPECT_EQ(QelSizeT{64 * 48}, QelVideoFrameGetPlaneOffset(&frame, 1) + QelVideoFrameGetPlane(&frame, 0)->size);
  EXPECT_EQ(0u, QelVideoFrameGetPlaneOffset(&frame, 7));
  EXPECT_EQ(nullptr, QelVideoFrameGetPlaneData(&frame, 3));
  QelVideoFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, RefusedConstructionsLeaveNothing) {
  CountingAllocator allocator;
  const QelMediaFormat i420 = VideoFrameFormat("I420"), yuvu = VideoFrameFormat("yuvu"),
                       yuy2 = VideoFrameFormat("YUY2");
  std::vector<QelUint8> bytes(64);
  QelVideoPlane planes[5];
  for (QelVideoPlane& plane : planes) QelVideoPlaneConstruct(&plane, nullptr, 16, 4, 4, 4, 0);
  QelVideoPlane tooShort;
  QelVideoPlaneConstruct(&tooShort, bytes.data(), 15, 4, 4, 4, 0);  // four rows of four need 16 bytes
  QelVideoFrame frame;
  EXPECT_EQ(nullptr, QelVideoFrameConstruct(&frame, &yuvu, 4, 4, nullptr, 0, nullptr, allocator));
  EXPECT_EQ(nullptr, QelVideoFrameConstruct(&frame, &yuy2, 4, 4, bytes.data(), 31, nullptr, allocator));
  EXPECT_EQ(nullptr, QelVideoFrameConstructWithPlanes(&frame, &i420, 4, 4, planes, 5, nullptr, allocator));
  EXPECT_EQ(nullptr, QelVideoFrameConstructWithPlanes(&frame, &yuy2, 4, 4, &tooShort, 1, nullptr, allocator));
  EXPECT_EQ(nullptr, QelVideoFrameConstructWithExternalBuffer(&frame, &i420, nullptr, 0, nullptr, nullptr, 4, 4, planes,
                                                              5, nullptr, allocator));
  EXPECT_EQ(0u, allocator.allocations());
  // Every allocation refused in turn: null, and nothing left.
  const std::size_t runs = qel::test::ForEachRefusal([&](RefusingAllocator& refusing) {
    QelVideoFrame built;
    if (QelVideoFrameConstruct(&built, &i420, 16, 16, nullptr, 0, nullptr, refusing) != nullptr)
      QelVideoFrameDestruct(&built);
  });
  EXPECT_LE(3u, runs);
}

struct ReleaseLog {
  int calls = 0;
  QelUint8* data = nullptr;
  QelUint size = 0;
};

void Record(QelUint8* data, QelUint size, void* context) {
  auto* log = static_cast<ReleaseLog*>(context);
  ++log->calls;
  log->data = data;
  log->size = size;
}

TEST(VideoFrame, ExternalMemoryIsReleasedOnceByTheLastHandle) {
  CountingAllocator allocator;
  std::vector<QelUint8> pixels(640 * 480 * 3 / 2);
  QelUint8 holder[4] = {};
  ReleaseLog log;
  const QelMediaFormat format = VideoFrameFormat("I420");
  QelVideoFrame frame, copy;
  ASSERT_NE(nullptr,
            QelVideoFrameConstructWithExternalBufferFromFormat(&frame, &format, holder, 4, &log, Record, 640, 480,
                                                               pixels.data(), pixels.size(), nullptr, allocator));
  EXPECT_EQ(pixels.data() + 640 * 480, QelVideoFrameGetPlaneData(&frame, 1));
  QelVideoFrameConstructCopy(&copy, &frame);
  EXPECT_FALSE(QelVideoFrameIsUnique(&frame));
  QelVideoFrameDestruct(&frame);
  EXPECT_EQ(0, log.calls);
  QelVideoFrameDestruct(&copy);
  EXPECT_EQ(1, log.calls);
  EXPECT_EQ(holder, log.data);
  EXPECT_EQ(4u, log.size);
  // A layout the pixels cannot hold is refused, and nothing is released.
  EXPECT_EQ(nullptr,
            QelVideoFrameConstructWithExternalBufferFromFormat(&frame, &format, holder, 4, &log, Record, 640, 480,
                                                               pixels.data(), pixels.size() - 1, nullptr, allocator));
  EXPECT_EQ(1, log.calls);
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, EmptyFrameAndMediaFrames) {
  CountingAllocator allocator;
  QelVideoFrame empty, shared;
  ASSERT_NE(nullptr, QelVideoFrameConstructDefault(&empty, allocator));
  EXPECT_EQ(QelVideoFourCc("NULL"), QelMediaFormatGetCode(QelVideoFrameGetFormat(&empty)));
  EXPECT_EQ(0u, QelVideoFrameGetNumberOfPlanes(&empty));
  EXPECT_EQ(0u, QelVideoFrameGetWidth(&empty));
  ASSERT_NE(nullptr, QelVideoFrameConstructFromMediaFrame(&shared, &empty));
  EXPECT_EQ(empty.object, shared.object);
  QelVideoFrameDestruct(&shared);
  // Media frames not made as video frames are refused, whatever their type.
  const QelMediaFormat format = VideoFrameFormat("I420");
  for (QelMediaType type : {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}) {
    QelSharedPtr_QelMediaFrame media;
    ASSERT_NE(nullptr, QelMediaFrameCreate(&media, nullptr, 0, &format, type, nullptr, allocator));
    EXPECT_EQ(nullptr, QelVideoFrameConstructFromMediaFrame(&shared, &media)) << type;
    QelSharedPtr_QelMediaFrameDestruct(&media);
  }
  QelVideoFrameDestruct(&empty);
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, MakeExclusiveCopiesOnlyWhenShared) {
  CountingAllocator allocator;
  SourceI420 source(32, 16, 32, 16);
  const QelMediaFormat format = VideoFrameFormat("I420");
  QelVideoFrame frame, other;
  ASSERT_NE(nullptr, QelVideoFrameConstructWithPlanes(&frame, &format, 32, 16, source.planes, 3, nullptr, allocator));
  QelMediaFrame* record = frame.object;
  EXPECT_TRUE(QelVideoFrameMakeExclusive(&frame));
  EXPECT_EQ(record, frame.object);
  QelVideoFrameConstructCopy(&other, &frame);
  ASSERT_TRUE(QelVideoFrameMakeExclusive(&frame));
  EXPECT_NE(record, frame.object);
  EXPECT_EQ(record, other.object);
  EXPECT_TRUE(QelVideoFrameIsUnique(&frame));
  EXPECT_TRUE(QelVideoFrameIsUnique(&other));
  ExpectPixels(&frame);
  ExpectPixels(&other);
  // Without a copy the planes keep their layout.
  QelVideoFrame third;
  QelVideoFrameConstructCopy(&third, &other);
  ASSERT_TRUE(QelVideoFrameMakeExclusiveNoCopy(&third));
  EXPECT_NE(other.object, third.object);
  EXPECT_EQ(QelVideoFrameGetPlane(&other, 1)->pitch, QelVideoFrameGetPlane(&third, 1)->pitch);
  QelVideoFrameDestruct(&third);
  QelVideoFrameDestruct(&other);
  QelVideoFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, FailedMakeExclusiveLeavesTheHandle) {
  SourceI420 source(16, 16, 16, 8);
  const QelMediaFormat format = VideoFrameFormat("I420");
  RefusingAllocator allocator;
  QelVideoFrame frame, other;
  ASSERT_NE(nullptr, QelVideoFrameConstructWithPlanes(&frame, &format, 16, 16, source.planes, 3, nullptr, allocator));
  QelVideoFrameConstructCopy(&other, &frame);
  for (std::size_t refused = 1;; ++refused) {
    allocator.RefuseRequest(refused);
    if (QelVideoFrameMakeExclusive(&frame)) break;
    EXPECT_EQ(frame.object, other.object) << refused;
    EXPECT_FALSE(QelVideoFrameIsUnique(&frame));
  }
  EXPECT_NE(frame.object, other.object);
  ExpectPixels(&frame);
  QelVideoFrameDestruct(&other);
  QelVideoFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(VideoFrame, FormatTable) {
  struct Case {
    const char* format;
    QelInt index;
  } cases[] = {{"MJPG", 0}, {"I420", 3}, {"yuvu", 13}, {"ARGB", 24}, {"NULL", -1}, {"Y8  ", -1}};
  for (const Case& c : cases) {
    const QelMediaFormat format = VideoFrameFormat(c.format);
    EXPECT_EQ(c.index, QelVideoFrameGetFormatIndex(&format)) << c.format;
    EXPECT_EQ(c.index >= 0, QelVideoFrameIsFormatSupported(&format)) << c.format;
  }
  CountingAllocator allocator;
  QelVector_QelMediaFormat formats;
  QelVector_QelMediaFormatConstructDefault(&formats, allocator);
  const QelMediaFormat last = VideoFrameFormat("last");
  QelVector_QelMediaFormatPushBack(&formats, &last);
  ASSERT_TRUE(QelVideoFrameGetSupportedFormats(&formats));
  ASSERT_EQ(QEL_VIDEO_FORMAT_COUNT + 1, QelVector_QelMediaFormatSize(&formats));
  EXPECT_EQ(QelVideoFourCc("MJPG"), formats.begin[0].code);
  EXPECT_EQ(QelVideoFourCc("ARGB"), formats.begin[24].code);
  EXPECT_EQ(last.code, formats.begin[25].code);
  QelVector_QelMediaFormatDestruct(&formats);
}

TEST(VideoFrame, CanHoldByFormatClass) {
  CountingAllocator allocator;
  struct Case {
    const char* format;
    QelUint width, height, askWidth, askHeight;
    bool holds;
  } cases[] = {
      {"I420", 64, 48, 64, 48, true},  {"I420", 64, 48, 65, 48, false}, {"I420", 64, 48, 64, 49, false},
      {"NV12", 64, 48, 64, 48, true},  {"NV12", 64, 48, 64, 50, false}, {"YUY2", 64, 48, 64, 48, true},
      {"YUY2", 64, 48, 65, 48, false}, {"BGRA", 8, 8, 4, 4, true},      {"MJPG", 64, 48, 1, 1, false},
  };
  for (const Case& c : cases) {
    const QelMediaFormat format = VideoFrameFormat(c.format);
    QelVideoFrame frame;
    ASSERT_NE(nullptr, QelVideoFrameConstruct(&frame, &format, c.width, c.height, nullptr, 0, nullptr, allocator));
    EXPECT_EQ(c.holds, QelVideoFrameCanHold(&frame, c.askWidth, c.askHeight))
        << c.format << " " << c.askWidth << "x" << c.askHeight;
    QelVideoFrameDestruct(&frame);
  }
}

}  // namespace

// Plane layouts of each format class, the size messages, and the refusals of
// the shared bounds.
#include "Video/QelVideoPlane.h"
#include "Video/Tests/QelVideoTestLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::video::test::LogCapture;

QelMediaFormat VideoPlaneFormat(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

struct Expected {
  QelSizeT size, pitch, offset;
  QelUint width, height;
};

struct LayoutCase {
  const char* name;
  const char* format;
  QelUint width, height, left, right, top, bottom;
  bool align;
  std::vector<Expected> planes;
};

TEST(VideoPlane, LayoutsByFormatClass) {
  const LayoutCase cases[] = {
      {"I420 640x480",
       "I420",
       640,
       480,
       0,
       0,
       0,
       0,
       false,
       {{307200, 640, 0, 640, 480}, {76800, 320, 0, 320, 240}, {76800, 320, 0, 320, 240}}},
      {"I420 641x481",
       "I420",
       641,
       481,
       0,
       0,
       0,
       0,
       false,
       {{641 * 481, 641, 0, 641, 481}, {321 * 241, 321, 0, 321, 241}, {321 * 241, 321, 0, 321, 241}}},
      {"I420 641x481 aligned",
       "I420",
       641,
       481,
       0,
       0,
       0,
       0,
       true,
       {{656 * 481, 656, 0, 641, 481}, {328 * 241, 328, 0, 321, 241}, {328 * 241, 328, 0, 321, 241}}},
      {"I420 margins 16 aligned",
       "I420",
       640,
       480,
       16,
       16,
       16,
       16,
       true,
       {{672 * 512, 672, 10768, 640, 480}, {336 * 256, 336, 2696, 320, 240}, {336 * 256, 336, 2696, 320, 240}}},
      {"NV12 top margin 2",
       "NV12",
       640,
       480,
       0,
       0,
       2,
       0,
       false,
       {{640 * 482, 640, 1280, 640, 480}, {640 * 242, 640, 1280, 320, 240}}},
      {"YUY2", "YUY2", 640, 480, 0, 0, 0, 0, true, {{1280 * 480, 1280, 0, 640, 480}}},
      {"24BG with margins", "24BG", 10, 4, 1, 2, 3, 1, false, {{39 * 8, 39, 3 + 39 * 3, 10, 4}}},
      {"M420", "M420", 4, 4, 0, 0, 0, 0, false, {{12 * 4, 12, 0, 4, 4}}},
      {"BGRA", "BGRA", 3, 2, 0, 0, 0, 0, false, {{24, 12, 0, 3, 2}}},
      {"MJPG takes the size given", "MJPG", 640, 480, 0, 0, 0, 0, false, {{12345, 0, 0, 640, 480}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QelMediaFormat format = VideoPlaneFormat(c.format);
    QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
    const QelUint count =
        QelVideoPlaneConstructArrayFromFormatWithMargins(planes, QEL_VIDEO_MAX_PLANES, &format, nullptr, 12345, c.width,
                                                         c.height, c.left, c.right, c.top, c.bottom, c.align);
    ASSERT_EQ(c.planes.size(), count);
    for (QelUint i = 0; i < count; ++i) {
      EXPECT_EQ(c.planes[i].size, planes[i].size) << i;
      EXPECT_EQ(c.planes[i].pitch, planes[i].pitch) << i;
      EXPECT_EQ(c.planes[i].offset, planes[i].offset) << i;
      EXPECT_EQ(c.planes[i].width, planes[i].width) << i;
      EXPECT_EQ(c.planes[i].height, planes[i].height) << i;
      EXPECT_EQ(nullptr, planes[i].buffer) << i;
    }
  }
}

TEST(VideoPlane, PlanesFollowOneAnotherInTheBuffer) {
  std::vector<QelUint8> buffer(460800);
  const QelMediaFormat format = VideoPlaneFormat("I420");
  QelVideoPlane planes[3];
  ASSERT_EQ(3u,
            QelVideoPlaneConstructArrayFromFormat(planes, 3, &format, buffer.data(), buffer.size(), 640, 480, false));
  EXPECT_EQ(buffer.data(), planes[0].buffer);
  EXPECT_EQ(buffer.data() + 307200, planes[1].buffer);
  EXPECT_EQ(buffer.data() + 384000, planes[2].buffer);
}

TEST(VideoPlane, RefusedLayouts) {
  struct Case {
    const char* name;
    const char* format;
    QelUint maxPlanes, width, height, margin;
  } cases[] = {
      {"no layout", "yuvu", 4, 16, 16, 0},
      {"not a video format", "NULL", 4, 16, 16, 0},
      {"too few planes", "I420", 2, 16, 16, 0},
      {"compressed with margins", "MJPG", 4, 16, 16, 1},
      {"side above the maximum", "I420", 4, QEL_VIDEO_MAX_DIMENSION + 1, 16, 0},
      {"margin above the maximum", "YUY2", 4, 16, 16, QEL_VIDEO_MAX_DIMENSION + 1},
      {"largest sides whose bytes exceed 32 bits", "BGRA", 4, QEL_VIDEO_MAX_DIMENSION, QEL_VIDEO_MAX_DIMENSION,
       QEL_VIDEO_MAX_DIMENSION},
      {"unsigned wrap of a 32-bit product", "BGRA", 4, 0xFFFFFFFFu, 2, 0},
  };
  for (const Case& c : cases) {
    const QelMediaFormat format = VideoPlaneFormat(c.format);
    QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
    EXPECT_EQ(0u,
              QelVideoPlaneConstructArrayFromFormatWithMargins(planes, c.maxPlanes, &format, nullptr, 0, c.width,
                                                               c.height, c.margin, c.margin, c.margin, c.margin, false))
        << c.name;
  }
  // The largest sides without margins fit.
  const QelMediaFormat bgra = VideoPlaneFormat("BGRA");
  QelVideoPlane plane;
  EXPECT_EQ(1u, QelVideoPlaneConstructArrayFromFormat(&plane, 1, &bgra, nullptr, 0, QEL_VIDEO_MAX_DIMENSION,
                                                      QEL_VIDEO_MAX_DIMENSION, false));
  EXPECT_EQ(QelSizeT{4} * QEL_VIDEO_MAX_DIMENSION * QEL_VIDEO_MAX_DIMENSION, plane.size);
}

TEST(VideoPlane, BufferSizeMessages) {
  LogCapture log({"QelVideoCommon"});
  const QelMediaFormat format = VideoPlaneFormat("YUY2");
  std::vector<QelUint8> buffer(1280 * 480 + 1);
  QelVideoPlane plane;
  EXPECT_EQ(0u,
            QelVideoPlaneConstructArrayFromFormat(&plane, 1, &format, buffer.data(), 1280 * 480 - 1, 640, 480, false));
  EXPECT_EQ(1u,
            QelVideoPlaneConstructArrayFromFormat(&plane, 1, &format, buffer.data(), 1280 * 480 + 1, 640, 480, false));
  EXPECT_EQ(QelSizeT{1280 * 480}, plane.size);
  EXPECT_EQ(1u, QelVideoPlaneConstructArrayFromFormat(&plane, 1, &format, buffer.data(), 1280 * 480, 640, 480, false));
  ASSERT_EQ(2u, log.records.size());
  EXPECT_EQ(QEL_LOGLEVEL_Error, log.records[0].level);
  EXPECT_EQ("Video frame buffer too small: 640 x 480 YUY2 frame is 614399 bytes, expected 614400",
            log.records[0].message);
  EXPECT_EQ(QEL_LOGLEVEL_Warning, log.records[1].level);
  EXPECT_EQ("Video frame buffer too large: 640 x 480 YUY2 frame is 614401 bytes, expected 614400",
            log.records[1].message);
}

TEST(VideoPlane, ConsistencyOfDescriptors) {
  struct Case {
    QelVideoPlane plane;
    bool consistent;
  } cases[] = {
      {{nullptr, 100, 10, 10, 10, 0}, true},
      {{nullptr, 99, 10, 10, 10, 0}, false},
      {{nullptr, 120, 8, 10, 10, 12}, true},   // row 1, column 2: the last row ends at 110
      {{nullptr, 109, 8, 10, 10, 12}, false},  // the last row ends at 110
      {{nullptr, 50, 0, 0, 0, 50}, true},      // compressed: offset within size
      {{nullptr, 50, 0, 0, 0, 51}, false},
      {{nullptr, ~QelSizeT{0}, 1, 4, ~QelSizeT{0} / 2, ~QelSizeT{0} / 2}, false},  // rows x pitch wraps
  };
  for (const Case& c : cases) EXPECT_EQ(c.consistent, QelVideoPlaneIsConsistent(&c.plane)) << c.plane.size;
}

}  // namespace

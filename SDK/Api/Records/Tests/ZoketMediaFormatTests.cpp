// The client API's media format values against their codes and names.
#include "Api/Records/ZoketMediaFormat.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <string>

namespace {

struct Row {
  ZoketMediaFormat value;
  const char* name;
  QelUint packed;
};

// Every value, its enumerator name and its packed code (first character in the low byte).
const Row kRows[] = {
    {ZOKET_MEDIAFORMAT_IN16, "ZOKET_MEDIAFORMAT_IN16", 0x36316E69},
    {ZOKET_MEDIAFORMAT_FL32, "ZOKET_MEDIAFORMAT_FL32", 0x32336C66},
    {ZOKET_MEDIAFORMAT_NULL, "ZOKET_MEDIAFORMAT_NULL", 0x4C4C554E},
    {ZOKET_MEDIAFORMAT_WPCM, "ZOKET_MEDIAFORMAT_WPCM", 0x4D435057},
    {ZOKET_MEDIAFORMAT_I420, "ZOKET_MEDIAFORMAT_I420", 0x30323449},
    {ZOKET_MEDIAFORMAT_YU12, "ZOKET_MEDIAFORMAT_YU12", 0x32315559},
    {ZOKET_MEDIAFORMAT_YUYV, "ZOKET_MEDIAFORMAT_YUYV", 0x56595559},
    {ZOKET_MEDIAFORMAT_YUY2, "ZOKET_MEDIAFORMAT_YUY2", 0x32595559},
    {ZOKET_MEDIAFORMAT_yuvs, "ZOKET_MEDIAFORMAT_yuvs", 0x73767579},
    {ZOKET_MEDIAFORMAT_2vuy, "ZOKET_MEDIAFORMAT_2vuy", 0x79757632},
    {ZOKET_MEDIAFORMAT_UYVY, "ZOKET_MEDIAFORMAT_UYVY", 0x59565955},
    {ZOKET_MEDIAFORMAT_HDYC, "ZOKET_MEDIAFORMAT_HDYC", 0x43594448},
    {ZOKET_MEDIAFORMAT_yuv2, "ZOKET_MEDIAFORMAT_yuv2", 0x32767579},
    {ZOKET_MEDIAFORMAT_yuvu, "ZOKET_MEDIAFORMAT_yuvu", 0x75767579},
    {ZOKET_MEDIAFORMAT_NV12, "ZOKET_MEDIAFORMAT_NV12", 0x3231564E},
    {ZOKET_MEDIAFORMAT_NV21, "ZOKET_MEDIAFORMAT_NV21", 0x3132564E},
    {ZOKET_MEDIAFORMAT_24BG, "ZOKET_MEDIAFORMAT_24BG", 0x47423432},
    {ZOKET_MEDIAFORMAT_raw, "ZOKET_MEDIAFORMAT_raw", 0x20776172},
    {ZOKET_MEDIAFORMAT_BGRA, "ZOKET_MEDIAFORMAT_BGRA", 0x41524742},
    {ZOKET_MEDIAFORMAT_RGBA, "ZOKET_MEDIAFORMAT_RGBA", 0x41424752},
    {ZOKET_MEDIAFORMAT_ARGB, "ZOKET_MEDIAFORMAT_ARGB", 0x42475241},
    {ZOKET_MEDIAFORMAT_BYR1, "ZOKET_MEDIAFORMAT_BYR1", 0x31525942},
    {ZOKET_MEDIAFORMAT_BYR2, "ZOKET_MEDIAFORMAT_BYR2", 0x32525942},
    {ZOKET_MEDIAFORMAT_JPEG, "ZOKET_MEDIAFORMAT_JPEG", 0x4745504A},
    {ZOKET_MEDIAFORMAT_MJPG, "ZOKET_MEDIAFORMAT_MJPG", 0x47504A4D},
    {ZOKET_MEDIAFORMAT_dmb1, "ZOKET_MEDIAFORMAT_dmb1", 0x31626D64},
    {ZOKET_MEDIAFORMAT_dvsd, "ZOKET_MEDIAFORMAT_dvsd", 0x64737664},
    {ZOKET_MEDIAFORMAT_dvhd, "ZOKET_MEDIAFORMAT_dvhd", 0x64687664},
    {ZOKET_MEDIAFORMAT_dvsl, "ZOKET_MEDIAFORMAT_dvsl", 0x6C737664},
    {ZOKET_MEDIAFORMAT_dv25, "ZOKET_MEDIAFORMAT_dv25", 0x35327664},
    {ZOKET_MEDIAFORMAT_dv50, "ZOKET_MEDIAFORMAT_dv50", 0x30357664},
    {ZOKET_MEDIAFORMAT_dvh1, "ZOKET_MEDIAFORMAT_dvh1", 0x31687664},
    {ZOKET_MEDIAFORMAT_dv, "ZOKET_MEDIAFORMAT_dv", 0x20207664},
    {ZOKET_MEDIAFORMAT_M420, "ZOKET_MEDIAFORMAT_M420", 0x3032344D},
    {ZOKET_MEDIAFORMAT_420f, "ZOKET_MEDIAFORMAT_420f", 0x66303234},
    {ZOKET_MEDIAFORMAT_420v, "ZOKET_MEDIAFORMAT_420v", 0x76303234},
    {ZOKET_MEDIAFORMAT_Y8, "ZOKET_MEDIAFORMAT_Y8", 0x20203859},
};

TEST(ZoketMediaFormat, EveryValueMapsToItsCodeAndNameAndBack) {
  ASSERT_EQ(static_cast<size_t>(ZOKET_MEDIAFORMAT_COUNT), std::size(kRows));
  for (QelInt i = 0; i < ZOKET_MEDIAFORMAT_COUNT; ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(i, row.value);
    EXPECT_EQ(row.packed, ZoketMediaFormatToQelMediaFormat(row.value));
    EXPECT_EQ(row.value, ZoketMediaFormatFromQelMediaFormat(row.packed));
    EXPECT_STREQ(row.name, ZoketMediaFormatGetName(row.value));
    ZoketMediaFormat byName = ZOKET_MEDIAFORMAT_NULL;
    std::string lower = row.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(ZoketMediaFormatFromName(lower.c_str(), &byName));
    EXPECT_EQ(row.value, byName);
  }
}

TEST(ZoketMediaFormat, CodesAndValuesOutsideTheTableMeanNull) {
  const QelUint notInTable[] = {0x34363248 /* "H264" */, 0x00776172 /* "raw" without its blank */, 1, 39, 0};
  for (QelUint code : notInTable) EXPECT_EQ(ZOKET_MEDIAFORMAT_NULL, ZoketMediaFormatFromQelMediaFormat(code)) << code;
  EXPECT_EQ(0x4C4C554Eu, ZoketMediaFormatToQelMediaFormat(static_cast<ZoketMediaFormat>(37)));
  EXPECT_EQ(0x4C4C554Eu, ZoketMediaFormatToQelMediaFormat(static_cast<ZoketMediaFormat>(-1)));
  EXPECT_EQ(nullptr, ZoketMediaFormatGetName(static_cast<ZoketMediaFormat>(37)));
  ZoketMediaFormat format = ZOKET_MEDIAFORMAT_I420;
  EXPECT_FALSE(ZoketMediaFormatFromName("ZOKET_MEDIAFORMAT_H264", &format));
  EXPECT_FALSE(ZoketMediaFormatFromName("", &format));
  EXPECT_EQ(ZOKET_MEDIAFORMAT_I420, format);
}

// The capture layer maps its formats through the kernel's codes: ours must be the same numbers.
TEST(ZoketMediaFormat, CaptureFormatsMatchTheKernelCodes) {
  EXPECT_EQ(static_cast<QelUint>(V4L2_PIX_FMT_MJPEG), ZoketMediaFormatToQelMediaFormat(ZOKET_MEDIAFORMAT_MJPG));
  EXPECT_EQ(static_cast<QelUint>(V4L2_PIX_FMT_NV12), ZoketMediaFormatToQelMediaFormat(ZOKET_MEDIAFORMAT_NV12));
  EXPECT_EQ(static_cast<QelUint>(V4L2_PIX_FMT_UYVY), ZoketMediaFormatToQelMediaFormat(ZOKET_MEDIAFORMAT_UYVY));
  // The kernel names packed 4:2:2 Y-U-Y-V "YUYV"; our YUY2 is the same layout under another code.
  EXPECT_EQ(static_cast<QelUint>(V4L2_PIX_FMT_YUYV), ZoketMediaFormatToQelMediaFormat(ZOKET_MEDIAFORMAT_YUYV));
  EXPECT_EQ(ZOKET_MEDIAFORMAT_NV21, ZoketMediaFormatFromQelMediaFormat(V4L2_PIX_FMT_NV21));
}

TEST(ZoketMediaFormat, VectorsCompareElementWiseAndCount) {
  qel::test::CountingAllocator allocator;
  QelVector_ZoketMediaFormat a, b;
  QelVector_ZoketMediaFormatConstructDefault(&a, allocator);
  QelVector_ZoketMediaFormatConstructDefault(&b, allocator);
  EXPECT_TRUE(QelVector_ZoketMediaFormatEqual(&a, &b));
  const ZoketMediaFormat i420 = ZOKET_MEDIAFORMAT_I420, nv12 = ZOKET_MEDIAFORMAT_NV12;
  ASSERT_TRUE(QelVector_ZoketMediaFormatPushBack(&a, &i420));
  ASSERT_TRUE(QelVector_ZoketMediaFormatPushBack(&a, &nv12));
  ASSERT_TRUE(QelVector_ZoketMediaFormatPushBack(&a, &i420));
  EXPECT_FALSE(QelVector_ZoketMediaFormatEqual(&a, &b));
  ASSERT_NE(nullptr, QelVector_ZoketMediaFormatAssign(&b, &a));
  EXPECT_TRUE(QelVector_ZoketMediaFormatEqual(&a, &b));
  *QelVector_ZoketMediaFormatAt(&b, 2) = nv12;
  EXPECT_FALSE(QelVector_ZoketMediaFormatEqual(&a, &b));
  EXPECT_EQ(2u, QelVector_ZoketMediaFormatCount(&a, i420));
  EXPECT_EQ(0u, QelVector_ZoketMediaFormatCount(&a, ZOKET_MEDIAFORMAT_Y8));
  QelVector_ZoketMediaFormatDestruct(&a);
  QelVector_ZoketMediaFormatDestruct(&b);
}

}  // namespace

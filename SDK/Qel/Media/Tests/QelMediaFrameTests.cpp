// Media frames: owned and external data, shared references, times and the
// codec MIME type as properties, and failures undone.
#include "Media/QelMediaFrame.h"
#include "Media/Tests/QelMediaTestRelease.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::RecordRelease;
using qel::test::RefusingAllocator;
using qel::test::ReleaseLog;

QelMediaFormat Format(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

TEST(MediaFrame, OwnsACopyOfItsData) {
  CountingAllocator allocator;
  const QelMediaFormat format = Format("in16");
  const QelUint8 bytes[] = {1, 2, 3, 4};
  QelMediaFrame frame;
  ASSERT_NE(nullptr,
            QelMediaFrameConstruct(&frame, bytes, sizeof bytes, &format, QEL_MEDIATYPE_Audio, nullptr, allocator));
  EXPECT_EQ(QEL_MEDIATYPE_Audio, QelMediaFrameGetType(&frame));
  ASSERT_NE(bytes, QelMediaFrameGetData(&frame));
  EXPECT_EQ(0, std::memcmp(bytes, QelMediaFrameGetData(&frame), sizeof bytes));
  EXPECT_TRUE(allocator.owns(frame.data));
  EXPECT_TRUE(QelMediaFormatEqual(&format, &frame.format));
  QelMediaFrameDestruct(&frame);
  allocator.ExpectNoLeaks();
}

TEST(MediaFrame, EmptyFrameHasNoDataAndNoRelease) {
  CountingAllocator allocator;
  const QelMediaFormat format = Format("I420");
  QelMediaFrame frame;
  ASSERT_NE(nullptr, QelMediaFrameConstruct(&frame, nullptr, 0, &format, QEL_MEDIATYPE_Video, nullptr, allocator));
  EXPECT_EQ(nullptr, frame.data);
  EXPECT_EQ(nullptr, frame.release);
  QelMediaFrameDestruct(&frame);
}

TEST(MediaFrame, ExternalBufferIsReleasedOnceAsGiven) {
  CountingAllocator allocator;
  const QelMediaFormat format = Format("I420");
  QelUint8 pixels[6] = {};
  ReleaseLog log;
  QelSharedPtr_QelMediaFrame reference;
  ASSERT_NE(nullptr, QelMediaFrameCreateWithExternalBuffer(&reference, pixels, sizeof pixels, &log, RecordRelease,
                                                           &format, QEL_MEDIATYPE_Video, nullptr, allocator));
  QelSharedPtr_QelMediaFrame second;
  QelSharedPtr_QelMediaFrameConstructCopy(&second, &reference);
  EXPECT_TRUE(QelSharedPtr_QelMediaFrameEqual(&reference, &second));
  EXPECT_FALSE(QelSharedPtr_QelMediaFrameLess(&reference, &reference));
  QelSharedPtr_QelMediaFrameDestruct(&reference);
  EXPECT_EQ(0, log.calls);
  QelSharedPtr_QelMediaFrameDestruct(&second);
  EXPECT_EQ(1, log.calls);
  EXPECT_EQ(pixels, log.data);
  EXPECT_EQ(sizeof pixels, log.size);
  allocator.ExpectNoLeaks();
}

TEST(MediaFrame, TimesAndMimeTypeLiveInTheProperties) {
  CountingAllocator allocator;
  const QelMediaFormat format = Format("I420");
  QelSharedPtr_QelMediaFrame reference;
  ASSERT_NE(nullptr, QelMediaFrameCreate(&reference, nullptr, 16, &format, QEL_MEDIATYPE_Video, nullptr, allocator));
  EXPECT_EQ(QEL_TIME_INFINITE, QelMediaFrameGetTimestamp(&reference));
  EXPECT_EQ(QEL_TIME_INFINITE, QelMediaFrameGetElapsedTime(&reference));
  ASSERT_TRUE(QelMediaFrameSetTimes(&reference, 40, 1000));
  EXPECT_EQ(40, QelMediaFrameGetElapsedTime(&reference));
  EXPECT_EQ(1000, QelMediaFrameGetTimestamp(&reference));
  ASSERT_TRUE(QelPropertiesSetStringCStr(&reference.object->properties, "timestamp", "soon", true));
  EXPECT_EQ(QEL_TIME_INFINITE, QelMediaFrameGetTimestamp(&reference));

  QelString mime;
  QelStringConstructCStr(&mime, "unchanged", allocator);
  ASSERT_TRUE(QelPropertiesSetInt(&reference.object->properties, "codecMimeType", 7, true));
  EXPECT_FALSE(QelMediaFrameGetCodecMimeType(&reference, &mime));
  EXPECT_STREQ("unchanged", QelStringCStr(&mime));
  ASSERT_TRUE(QelMediaFrameSetCodecMimeTypeCStr(&reference, "video/H264"));
  ASSERT_TRUE(QelMediaFrameGetCodecMimeType(&reference, &mime));
  EXPECT_STREQ("video/H264", QelStringCStr(&mime));
  QelStringDestruct(&mime);
  QelSharedPtr_QelMediaFrameDestruct(&reference);
  allocator.ExpectNoLeaks();
}

TEST(MediaFrame, PropertiesAreCopiedIn) {
  CountingAllocator allocator;
  QelProperties properties;
  ASSERT_NE(nullptr, QelPropertiesConstruct(&properties, allocator));
  ASSERT_TRUE(QelPropertiesSetInt(&properties, "rotation", 90, true));
  const QelMediaFormat format = Format("I420");
  QelMediaFrame frame;
  ASSERT_NE(nullptr, QelMediaFrameConstruct(&frame, nullptr, 0, &format, QEL_MEDIATYPE_Video, &properties, allocator));
  QelPropertiesDestruct(&properties);
  const QelInt* rotation = QelPropertiesGetInt(&frame.properties, "rotation");
  ASSERT_NE(nullptr, rotation);
  EXPECT_EQ(90, *rotation);
  QelMediaFrameDestruct(&frame);
}

TEST(MediaFrame, FailedCreateLeavesNothing) {
  const std::size_t runs = qel::test::ForEachRefusal([](RefusingAllocator& allocator) {
    const QelMediaFormat format = Format("in16");
    const QelUint8 bytes[8] = {};
    QelSharedPtr_QelMediaFrame reference;
    if (QelMediaFrameCreate(&reference, bytes, sizeof bytes, &format, QEL_MEDIATYPE_Audio, nullptr, allocator) !=
        nullptr) {
      QelSharedPtr_QelMediaFrameDestruct(&reference);
    }
  });
  EXPECT_GE(runs, 3u);  // frame block, data, count block
}

}  // namespace

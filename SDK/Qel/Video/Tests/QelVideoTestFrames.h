// A fixture for tests of whole frames: the video common module started (the
// kernel table), frames made through a counting allocator and released at
// the end, which must leave nothing behind.
#pragma once

#include "Support/QelTestAllocators.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoFrame.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

#include <deque>

namespace qel::video::test {

inline QelMediaFormat Format(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelVideoCommonInitialize()); }
  void TearDown() override {
    for (QelVideoFrame& frame : frames_) QelVideoFrameDestruct(&frame);
    QelVideoCommonUninitialize();
    allocator_.ExpectNoLeaks();
  }
  // A frame of the format holding a copy of the bytes (or undefined pixels).
  QelVideoFrame* Make(const char* format, QelUint width, QelUint height, const Bytes& bytes = {}) {
    const QelMediaFormat f = Format(format);
    frames_.emplace_back();
    EXPECT_NE(nullptr, QelVideoFrameConstruct(&frames_.back(), &f, width, height,
                                              bytes.empty() ? nullptr : const_cast<QelUint8*>(bytes.data()),
                                              bytes.size(), nullptr, allocator_));
    return &frames_.back();
  }
  // Releases the handle with the others at the end.
  QelVideoFrame* Keep(const QelVideoFrame& frame) {
    frames_.push_back(frame);
    return &frames_.back();
  }

  qel::test::CountingAllocator allocator_;
  std::deque<QelVideoFrame> frames_;
};

}  // namespace qel::video::test

// The frame queue: capacity, dropping the oldest, stopping with frames left,
// blocking pops released by a push or by stop, and the references it holds.
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFrameQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using qel::test::CountingAllocator;

class VideoFrameQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, QelFifo_QelVideoFrameConstruct(&fifo_, 2, allocator_));
    for (QelVideoFrame& frame : frames_) ASSERT_NE(nullptr, QelVideoFrameConstructDefault(&frame, allocator_));
    empty_ = QelVideoFrame{};
  }
  void TearDown() override {
    QelFifo_QelVideoFrameStop(&fifo_);
    QelFifo_QelVideoFrameDestruct(&fifo_);
    for (QelVideoFrame& frame : frames_) QelVideoFrameDestruct(&frame);
    QelVideoFrameDestruct(&empty_);
    allocator_.ExpectNoLeaks();
  }

  CountingAllocator allocator_;
  QelFifo_QelVideoFrame fifo_;
  QelVideoFrame frames_[3];
  QelVideoFrame empty_;  // the caller's handle for pops
};

TEST_F(VideoFrameQueue, ForcePushKeepsTheNewestFrames) {
  EXPECT_EQ(2u, QelFifo_QelVideoFrameGetCapacity(&fifo_));
  EXPECT_TRUE(QelFifo_QelVideoFrameTryPush(&fifo_, &frames_[0]));
  EXPECT_TRUE(QelFifo_QelVideoFrameTryPush(&fifo_, &frames_[1]));
  EXPECT_TRUE(QelFifo_QelVideoFrameIsFull(&fifo_));
  EXPECT_FALSE(QelFifo_QelVideoFrameTryPush(&fifo_, &frames_[2]));
  EXPECT_TRUE(QelFifo_QelVideoFrameForcePush(&fifo_, &frames_[2]));
  EXPECT_TRUE(QelVideoFrameIsUnique(&frames_[0]));  // the dropped frame's reference went
  EXPECT_EQ(QEL_QUEUESTATUS_OK, QelFifo_QelVideoFrameTryPop(&fifo_, &empty_));
  EXPECT_EQ(frames_[1].object, empty_.object);
  EXPECT_EQ(1u, QelFifo_QelVideoFrameGetSize(&fifo_));
}

TEST_F(VideoFrameQueue, PeekSharesTheOldestWithoutRemovingIt) {
  EXPECT_FALSE(QelFifo_QelVideoFramePeek(&fifo_, &empty_));
  ASSERT_TRUE(QelFifo_QelVideoFramePush(&fifo_, &frames_[0]));
  ASSERT_TRUE(QelFifo_QelVideoFramePush(&fifo_, &frames_[1]));
  ASSERT_TRUE(QelFifo_QelVideoFramePeek(&fifo_, &empty_));
  EXPECT_EQ(frames_[0].object, empty_.object);
  EXPECT_EQ(2u, QelFifo_QelVideoFrameGetSize(&fifo_));
  EXPECT_EQ(3, QelSharedPtrRefCountGetUseCount(frames_[0].ref));
}

TEST_F(VideoFrameQueue, AStoppedQueueDrainsThenAnswersStoppedAndEmpty) {
  EXPECT_EQ(QEL_QUEUESTATUS_Empty, QelFifo_QelVideoFrameTryPop(&fifo_, &empty_));
  ASSERT_TRUE(QelFifo_QelVideoFrameTryPush(&fifo_, &frames_[0]));
  ASSERT_TRUE(QelFifo_QelVideoFrameTryPush(&fifo_, &frames_[1]));
  QelFifo_QelVideoFrameStop(&fifo_);
  EXPECT_TRUE(QelFifo_QelVideoFrameIsStopped(&fifo_));
  EXPECT_FALSE(QelFifo_QelVideoFramePush(&fifo_, &frames_[2]));
  EXPECT_FALSE(QelFifo_QelVideoFrameForcePush(&fifo_, &frames_[2]));
  EXPECT_EQ(QEL_QUEUESTATUS_Stopped, QelFifo_QelVideoFramePop(&fifo_, &empty_));
  EXPECT_EQ(frames_[0].object, empty_.object);
  EXPECT_EQ(QEL_QUEUESTATUS_Stopped, QelFifo_QelVideoFramePop(&fifo_, &empty_));
  EXPECT_EQ(frames_[1].object, empty_.object);
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, QelFifo_QelVideoFramePop(&fifo_, &empty_));
  EXPECT_EQ(frames_[1].object, empty_.object);  // untouched
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, QelFifo_QelVideoFrameTryPop(&fifo_, &empty_));
}

TEST_F(VideoFrameQueue, BlockedPopsReturnOnPushAndOnStop) {
  QelVideoFrame received{};
  QelQueueStatus status = QEL_QUEUESTATUS_Empty;
  std::thread consumer([&] { status = QelFifo_QelVideoFramePop(&fifo_, &received); });
  ASSERT_TRUE(QelFifo_QelVideoFramePush(&fifo_, &frames_[0]));
  consumer.join();
  EXPECT_EQ(QEL_QUEUESTATUS_OK, status);
  EXPECT_EQ(frames_[0].object, received.object);
  QelVideoFrameDestruct(&received);
  std::thread waiting([&] { status = QelFifo_QelVideoFramePop(&fifo_, &empty_); });
  QelFifo_QelVideoFrameStop(&fifo_);
  waiting.join();
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, status);
  EXPECT_EQ(nullptr, empty_.object);
}

TEST_F(VideoFrameQueue, BlockedPushReturnsWhenAPopMakesRoom) {
  ASSERT_TRUE(QelFifo_QelVideoFramePush(&fifo_, &frames_[0]));
  ASSERT_TRUE(QelFifo_QelVideoFramePush(&fifo_, &frames_[1]));
  bool pushed = false;
  std::thread producer([&] { pushed = QelFifo_QelVideoFramePush(&fifo_, &frames_[2]); });
  EXPECT_EQ(QEL_QUEUESTATUS_OK, QelFifo_QelVideoFramePop(&fifo_, &empty_));
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(2u, QelFifo_QelVideoFrameGetSize(&fifo_));
}

TEST_F(VideoFrameQueue, DestructionReleasesQueuedFrames) {
  QelVideoFrame onlyInQueue;
  ASSERT_NE(nullptr, QelVideoFrameConstructDefault(&onlyInQueue, allocator_));
  ASSERT_TRUE(QelFifo_QelVideoFrameTryPush(&fifo_, &onlyInQueue));
  QelVideoFrameDestruct(&onlyInQueue);
  const std::size_t live = allocator_.liveBlocks();
  QelFifo_QelVideoFrameStop(&fifo_);
  QelFifo_QelVideoFrameDestruct(&fifo_);
  EXPECT_LT(allocator_.liveBlocks(), live - 1);                               // the frame's blocks and the slots
  ASSERT_NE(nullptr, QelFifo_QelVideoFrameConstruct(&fifo_, 2, allocator_));  // for TearDown
}

TEST(VideoFrameQueueConstruction, ZeroCapacityIsRefused) {
  CountingAllocator allocator;
  QelFifo_QelVideoFrame fifo;
  EXPECT_EQ(nullptr, QelFifo_QelVideoFrameConstruct(&fifo, 0, allocator));
  EXPECT_EQ(0u, allocator.allocations());
}

}  // namespace

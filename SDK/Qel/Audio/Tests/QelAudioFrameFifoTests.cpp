// The blocking frame queue: capacity, forced pushes, peeking, and stopping
// with threads waiting on either side; references are counted throughout.
#include "Audio/QelAudioFrameFifo.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using qel::test::CountingAllocator;
using qel::test::MakeIn16Frame;

class AudioFrameFifo : public ::testing::Test {
 protected:
  void Build(QelUint capacity) { ASSERT_NE(nullptr, QelFifo_QelAudioFrameConstruct(&fifo_, capacity, allocator_)); }
  void TearDown() override {
    QelFifo_QelAudioFrameDestruct(&fifo_);
    QelAudioFrameDestruct(&a_);
    QelAudioFrameDestruct(&b_);
    QelAudioFrameDestruct(&out_);
    allocator_.ExpectNoLeaks();
  }

  CountingAllocator allocator_;
  QelFifo_QelAudioFrame fifo_;
  QelAudioFrame a_ = MakeIn16Frame(allocator_, 4);
  QelAudioFrame b_ = MakeIn16Frame(allocator_, 8);
  QelAudioFrame out_{};
};

TEST_F(AudioFrameFifo, CapacityOneTryPushForcePushAndPop) {
  Build(1);
  EXPECT_TRUE(QelFifo_QelAudioFrameTryPush(&fifo_, &a_));
  EXPECT_FALSE(QelAudioFrameIsUnique(&a_));
  EXPECT_FALSE(QelFifo_QelAudioFrameTryPush(&fifo_, &b_));
  EXPECT_TRUE(QelFifo_QelAudioFrameIsFull(&fifo_));
  EXPECT_TRUE(QelFifo_QelAudioFrameForcePush(&fifo_, &b_));
  EXPECT_TRUE(QelAudioFrameIsUnique(&a_));  // the queue let go of the replaced frame
  EXPECT_EQ(1u, QelFifo_QelAudioFrameGetSize(&fifo_));
  EXPECT_EQ(1u, QelFifo_QelAudioFrameGetMaxSize(&fifo_));
  EXPECT_EQ(QEL_QUEUESTATUS_OK, QelFifo_QelAudioFramePop(&fifo_, &out_));
  EXPECT_EQ(b_.object, out_.object);
  EXPECT_EQ(2, QelSharedPtrRefCountGetUseCount(b_.ref));
  EXPECT_EQ(QEL_QUEUESTATUS_Empty, QelFifo_QelAudioFrameTryPop(&fifo_, &out_));
  EXPECT_EQ(b_.object, out_.object);
}

TEST_F(AudioFrameFifo, PeekKeepsTheFrame) {
  Build(4);
  EXPECT_FALSE(QelFifo_QelAudioFramePeek(&fifo_, &out_));
  EXPECT_EQ(nullptr, out_.ref);
  ASSERT_TRUE(QelFifo_QelAudioFramePush(&fifo_, &a_));
  ASSERT_TRUE(QelFifo_QelAudioFramePush(&fifo_, &b_));
  EXPECT_TRUE(QelFifo_QelAudioFramePeek(&fifo_, &out_));
  EXPECT_EQ(a_.object, out_.object);
  EXPECT_EQ(2u, QelFifo_QelAudioFrameGetSize(&fifo_));
  EXPECT_EQ(QEL_QUEUESTATUS_OK, QelFifo_QelAudioFrameTryPop(&fifo_, &out_));
  EXPECT_EQ(a_.object, out_.object);
  EXPECT_EQ(2, QelSharedPtrRefCountGetUseCount(a_.ref));
}

TEST_F(AudioFrameFifo, StopDrainsWithStoppedThenAnswersStoppedAndEmpty) {
  Build(4);
  ASSERT_TRUE(QelFifo_QelAudioFramePush(&fifo_, &a_));
  ASSERT_TRUE(QelFifo_QelAudioFramePush(&fifo_, &b_));
  QelFifo_QelAudioFrameStop(&fifo_);
  EXPECT_TRUE(QelFifo_QelAudioFrameIsStopped(&fifo_));
  EXPECT_FALSE(QelFifo_QelAudioFramePush(&fifo_, &a_));
  EXPECT_FALSE(QelFifo_QelAudioFrameTryPush(&fifo_, &a_));
  EXPECT_FALSE(QelFifo_QelAudioFrameForcePush(&fifo_, &a_));
  EXPECT_EQ(QEL_QUEUESTATUS_Stopped, QelFifo_QelAudioFramePop(&fifo_, &out_));
  EXPECT_EQ(a_.object, out_.object);
  EXPECT_EQ(QEL_QUEUESTATUS_Stopped, QelFifo_QelAudioFramePop(&fifo_, &out_));
  EXPECT_EQ(b_.object, out_.object);
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, QelFifo_QelAudioFramePop(&fifo_, &out_));
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, QelFifo_QelAudioFrameTryPop(&fifo_, &out_));
  EXPECT_EQ(b_.object, out_.object);
}

TEST_F(AudioFrameFifo, StopWakesAWaitingPusherAndAWaitingPopper) {
  Build(1);
  QelFifo_QelAudioFrame empty;
  ASSERT_NE(nullptr, QelFifo_QelAudioFrameConstruct(&empty, 1, allocator_));
  ASSERT_TRUE(QelFifo_QelAudioFrameTryPush(&fifo_, &a_));
  bool pushed = true;
  QelQueueStatus popped = QEL_QUEUESTATUS_OK;
  QelAudioFrame unused{};
  std::thread pusher([&] { pushed = QelFifo_QelAudioFramePush(&fifo_, &b_); });
  std::thread popper([&] { popped = QelFifo_QelAudioFramePop(&empty, &unused); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QelFifo_QelAudioFrameStop(&fifo_);
  QelFifo_QelAudioFrameStop(&empty);
  pusher.join();
  popper.join();
  EXPECT_FALSE(pushed);
  EXPECT_EQ(QEL_QUEUESTATUS_StoppedAndEmpty, popped);
  EXPECT_EQ(nullptr, unused.ref);
  QelFifo_QelAudioFrameDestruct(&empty);
}

TEST_F(AudioFrameFifo, FramesCrossThreadsInOrder) {
  Build(3);
  constexpr int kFrames = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      QelAudioFrame frame = MakeIn16Frame(allocator_, 1);
      reinterpret_cast<QelInt16*>(QelAudioFrameGetData(&frame))[0] = static_cast<QelInt16>(i);
      EXPECT_TRUE(QelFifo_QelAudioFramePush(&fifo_, &frame));
      QelAudioFrameDestruct(&frame);
    }
  });
  int expected = 0;
  while (expected < kFrames) {
    ASSERT_EQ(QEL_QUEUESTATUS_OK, QelFifo_QelAudioFramePop(&fifo_, &out_));
    ASSERT_EQ(expected, reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(&out_))[0]);
    ++expected;
  }
  producer.join();
}

TEST(AudioFrameFifoConstruction, RefusesCapacityZeroAndFailedSlots) {
  CountingAllocator allocator;
  QelFifo_QelAudioFrame fifo;
  EXPECT_EQ(nullptr, QelFifo_QelAudioFrameConstruct(&fifo, 0, allocator));
  qel::test::RefusingAllocator refusing(1);
  EXPECT_EQ(nullptr, QelFifo_QelAudioFrameConstruct(&fifo, 4, refusing));
  refusing.ExpectNoLeaks();
}

}  // namespace

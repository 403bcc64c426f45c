// The network thread: timers armed from elsewhere fire on it without a tick,
// socket callbacks run on it too, and it stops promptly from any wait.
#include "Net/QelSocketTimerLoop.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

class SocketTimerLoopTest : public qel::test::NetTest {};

struct Fired {
  std::mutex mutex;
  std::condition_variable changed;
  QelThread* thread = nullptr;
  int count = 0;
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
  }
};

void OnTimer(QelTimer*, void* data) {
  Fired* fired = static_cast<Fired*>(data);
  std::lock_guard<std::mutex> lock(fired->mutex);
  fired->thread = QelThreadGetCurrent();
  ++fired->count;
  fired->changed.notify_all();
}

TEST_F(SocketTimerLoopTest, TimerArmedElsewhereFiresOnTheLoopThread) {
  QelSocketTimerLoop loop;
  ASSERT_NE(QelSocketTimerLoopConstruct(&loop, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
            nullptr);
  Fired fired;
  QelTimer timer;
  ASSERT_NE(QelTimerConstruct(&timer, OnTimer, &fired, QelSocketTimerLoopGetTimerManager(&loop)), nullptr);
  ASSERT_TRUE(QelTimerStart(&timer, 10000000));  // the loop waits without deadline until now
  ASSERT_TRUE(fired.WaitFor(1));
  EXPECT_EQ(fired.thread, &loop.thread);
  EXPECT_STREQ(QelThreadGetName(fired.thread), "Sockets-0");
  ASSERT_TRUE(QelTimerStart(&timer, 1000000));
  ASSERT_TRUE(fired.WaitFor(2));
  QelTimerDestruct(&timer);
  EXPECT_EQ(QelSocketTimerLoopGetState(&loop), QEL_SOCKETTIMERLOOP_STATE_Executing);
  EXPECT_GT(QelSocketTimerLoopGetCycleCount(&loop), 0u);
  QelSocketTimerLoopStop(&loop);
  EXPECT_EQ(QelSocketTimerLoopGetState(&loop), QEL_SOCKETTIMERLOOP_STATE_Stopped);
  QelSocketTimerLoopDestruct(&loop);
}

TEST_F(SocketTimerLoopTest, NotStartedLoopIsStoppedAndStartsOnce) {
  QelSocketTimerLoop loop;
  ASSERT_NE(
      QelSocketTimerLoopConstructNoStart(&loop, "Sockets-1", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
      nullptr);
  EXPECT_EQ(QelSocketTimerLoopGetState(&loop), QEL_SOCKETTIMERLOOP_STATE_Stopped);
  EXPECT_TRUE(QelSocketTimerLoopStart(&loop));
  EXPECT_FALSE(QelSocketTimerLoopStart(&loop));
  QelSocketTimerLoopDestruct(&loop);  // stops a loop that waits without deadline
}

TEST_F(SocketTimerLoopTest, DestroyingANeverStartedLoopRunsNothing) {
  QelSocketTimerLoop loop;
  ASSERT_NE(
      QelSocketTimerLoopConstructNoStart(&loop, "Sockets-2", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
      nullptr);
  QelSocketTimerLoopDestruct(&loop);
}

}  // namespace

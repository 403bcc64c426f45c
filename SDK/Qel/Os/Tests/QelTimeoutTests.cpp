#include "Os/QelTimeout.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using qel::test::WaitFor;

constexpr QelTime kSecond = 1000000000;
constexpr QelTime kHour = 3600 * kSecond;

QelTime Now() { return QelTimeGetCurrentMonotonicTime(); }

void Count(QelTimeout*, void* data) { ++*static_cast<std::atomic<int>*>(data); }

class QelTimeouts : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_NE(QelTimerManagerConstruct(&manager_, 4, 1, allocator_), nullptr);
  }
  void TearDown() override {
    QelTimerManagerDestruct(&manager_);
    OsRuntimeTest::TearDown();
  }
  QelTime Run() { return QelTimerManagerExecute(&manager_, 0); }
  QelTime ExpiryOf(QelTimeout* timeout) {
    qel::MutexLock lock(&manager_.shards[0].lock);
    return timeout->timer.block != nullptr ? timeout->timer.block->expiry : QEL_TIME_INFINITE;
  }

  qel::test::CountingAllocator allocator_;
  QelTimerManager manager_;
  std::atomic<int> calls_{0};
};

TEST_F(QelTimeouts, StartArmsOnceRestartMovesTheExpiry) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, kHour, &Count, &calls_, &manager_), nullptr);
  EXPECT_TRUE(QelTimeoutIsEnabled(&timeout));
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  EXPECT_EQ(QelTimeoutGetDuration(&timeout), kHour);
  EXPECT_EQ(QelTimeoutGetData(&timeout), &calls_);
  const QelTime before = Now();
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_TRUE(QelTimeoutIsArmed(&timeout));
  const QelTime first = ExpiryOf(&timeout);
  EXPECT_GE(first, before + kHour);
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_EQ(ExpiryOf(&timeout), first);
  const QelTime beforeRestart = Now();
  ASSERT_TRUE(QelTimeoutRestart(&timeout));
  EXPECT_GE(ExpiryOf(&timeout), beforeRestart + kHour);
  ASSERT_TRUE(QelTimeoutRestartWithCallback(&timeout, 2 * kHour, nullptr, nullptr));
  EXPECT_EQ(QelTimeoutGetDuration(&timeout), 2 * kHour);
  EXPECT_GE(ExpiryOf(&timeout), beforeRestart + 2 * kHour);
  EXPECT_EQ(calls_, 0);
  QelTimeoutDestruct(&timeout);
}

TEST_F(QelTimeouts, RestartDoesNotArmAnIdleTimeout) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, -1, &Count, &calls_, &manager_), nullptr);
  EXPECT_TRUE(QelTimeoutRestart(&timeout));
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  EXPECT_FALSE(QelTimerIsPending(&timeout.timer));
  // After an expiry the time-out is idle again.
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  Run();
  EXPECT_EQ(calls_, 1);
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  EXPECT_TRUE(QelTimeoutRestart(&timeout));
  EXPECT_FALSE(QelTimerIsPending(&timeout.timer));
  QelTimeoutDestruct(&timeout);
}

TEST_F(QelTimeouts, ARestartLosesAgainstAnExpiryBeingDelivered) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, kHour, &Count, &calls_, &manager_), nullptr);
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  {
    qel::MutexLock lock(&timeout.lock);
    timeout.firing = true;  // the expiry routine accepted the expiry
  }
  EXPECT_FALSE(QelTimeoutRestart(&timeout));
  EXPECT_FALSE(QelTimeoutRestartWithCallback(&timeout, kSecond, &Count, nullptr));
  EXPECT_EQ(QelTimeoutGetDuration(&timeout), kHour);
  {
    qel::MutexLock lock(&timeout.lock);
    timeout.firing = false;
  }
  QelTimeoutDestruct(&timeout);
}

TEST_F(QelTimeouts, StopThenStartFiresOnceAFullDurationAfterTheStart) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, kHour, &Count, &calls_, &manager_), nullptr);
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_TRUE(QelTimeoutStop(&timeout));
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  EXPECT_FALSE(QelTimerIsPending(&timeout.timer));
  EXPECT_TRUE(QelTimeoutStop(&timeout));
  const QelTime before = Now();
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_GE(ExpiryOf(&timeout), before + kHour);
  ASSERT_TRUE(QelTimeoutStartWithDuration(&timeout, kSecond));  // armed already: nothing changes
  EXPECT_EQ(QelTimeoutGetDuration(&timeout), kHour);
  QelTimeoutStop(&timeout);
  ASSERT_TRUE(QelTimeoutStartWithDuration(&timeout, -1));
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  EXPECT_EQ(Run(), QEL_TIME_INFINITE);
  EXPECT_EQ(calls_, 1);
  QelTimeoutDestruct(&timeout);
}

TEST_F(QelTimeouts, ADisabledTimeoutIgnoresStartStopAndRestart) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, -1, &Count, &calls_, &manager_), nullptr);
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_TRUE(QelTimeoutDisable(&timeout));
  EXPECT_FALSE(QelTimeoutIsEnabled(&timeout));
  EXPECT_FALSE(QelTimerIsPending(&timeout.timer));
  EXPECT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_TRUE(QelTimeoutRestart(&timeout));
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  Run();
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(QelTimeoutEnable(&timeout));
  EXPECT_FALSE(QelTimeoutIsArmed(&timeout));
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  Run();
  EXPECT_EQ(calls_, 1);
  QelTimeoutDestruct(&timeout);
}

// The user callback runs with no lock held and may arm its own time-out again.
TEST_F(QelTimeouts, TheCallbackMayStartItsOwnTimeoutAgain) {
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(
                &timeout, -1,
                [](QelTimeout* self, void* data) {
                  if (++*static_cast<std::atomic<int>*>(data) < 3) {
                    EXPECT_TRUE(QelTimeoutStart(self));
                  }
                },
                &calls_, &manager_),
            nullptr);
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  for (int pass = 0; pass < 5; ++pass) Run();
  EXPECT_EQ(calls_, 3);
  std::atomic<int> replaced{0};
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  ASSERT_TRUE(QelTimeoutRestartWithCallback(&timeout, 0, &Count, &replaced));
  EXPECT_EQ(QelTimeoutGetData(&timeout), &replaced);
  Run();
  EXPECT_EQ(replaced, 1);
  QelTimeoutDestruct(&timeout);
}

// Restarts, stops and starts race with expiries on a timer thread: nothing
// deadlocks, an expiry is delivered at most once per arming, and afterwards
// the time-out still arms and fires.
TEST_F(QelTimeouts, RestartsRaceWithExpiriesConcurrency) {
  QelTimerManagerThreaded threaded;
  ASSERT_NE(QelTimerManagerConstructThreaded(&threaded, "Timeout", 0, 1, QelAllocatorGetDefault()), nullptr);
  QelTimeout timeout;
  ASSERT_NE(QelTimeoutConstruct(&timeout, 1000, &Count, &calls_, QelTimerManagerThreadedGetManager(&threaded)),
            nullptr);
  int starts = 0;
  for (int i = 0; i < 2000; ++i) {
    if (!QelTimeoutIsArmed(&timeout) && QelTimeoutStart(&timeout)) ++starts;
    QelTimeoutRestart(&timeout);
    if (i % 3 == 0) QelTimeoutStop(&timeout);
  }
  QelTimeoutStop(&timeout);
  EXPECT_LE(calls_.load(), starts);
  const int before = calls_.load();
  ASSERT_TRUE(QelTimeoutStart(&timeout));
  EXPECT_TRUE(WaitFor([&] { return calls_.load() == before + 1; }));
  QelTimeoutDestruct(&timeout);
  QelTimerManagerDestructThreaded(&threaded);
}

}  // namespace

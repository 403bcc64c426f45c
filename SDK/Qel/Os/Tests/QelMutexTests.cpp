#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::IsAddress;
using qel::test::Matches;
using qel::test::RecordingConsumer;
using qel::test::Split;

class QelMutexes : public qel::test::OsRuntimeTest {};

QelTime Now() { return QelTimeGetCurrentMonotonicTime(); }

constexpr QelTime kMillisecond = 1000000;

TEST_F(QelMutexes, RecursiveLockReleasedByTheLastUnlockConcurrency) {
  QelMutex mutex;
  ASSERT_NE(QelMutexConstruct(&mutex), nullptr);
  for (int i = 0; i < 3; ++i) QelMutexLock(&mutex);
  EXPECT_EQ(QelMutexGetOwner_(&mutex), QelThreadGetCurrentId_());
  EXPECT_EQ(QelMutexGetRecursion_(&mutex), 3u);
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    QelMutexLock(&mutex);
    acquired.store(true);
    QelMutexUnlock(&mutex);
  });
  QelMutexUnlock(&mutex);
  QelMutexUnlock(&mutex);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());  // still held once
  QelMutexUnlock(&mutex);
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(QelMutexGetOwner_(&mutex), 0u);
  QelMutexDestruct(&mutex);
}

TEST_F(QelMutexes, MutualExclusionConcurrency) {
  QelMutex mutex = QEL_MUTEX_INITIALIZER;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        qel::MutexLock outer(&mutex);
        qel::MutexLock inner(&mutex);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

// The waiter holds the mutex twice: the wait must release it completely.
TEST_F(QelMutexes, ConditionWaitReleasesARecursiveLockConcurrency) {
  QelMutex mutex;
  QelCondition condition;
  ASSERT_NE(QelMutexConstruct(&mutex), nullptr);
  ASSERT_NE(QelConditionConstruct(&condition, &mutex), nullptr);
  bool ready = false;
  std::thread waiter([&] {
    QelMutexLock(&mutex);
    QelMutexLock(&mutex);
    while (!ready) QelConditionWait(&condition);
    EXPECT_EQ(QelMutexGetRecursion_(&mutex), 2u);
    EXPECT_EQ(QelMutexGetOwner_(&mutex), QelThreadGetCurrentId_());
    QelMutexUnlock(&mutex);
    QelMutexUnlock(&mutex);
  });
  {
    qel::MutexLock lock(&mutex);
    ready = true;
    QelConditionNotifyAll(&condition);
  }
  waiter.join();
  QelConditionDestruct(&condition);
  QelMutexDestruct(&mutex);
}

TEST_F(QelMutexes, ConditionsLogEveryWaitAndNotification) {
  RecordingConsumer recording("debug@QelMutex");
  QelMutex mutex;
  QelCondition condition;
  ASSERT_NE(QelMutexConstruct(&mutex), nullptr);
  ASSERT_NE(QelConditionConstruct(&condition, &mutex), nullptr);
  QelMutexLock(&mutex);
  QelConditionNotify(&condition);
  QelConditionNotifyAll(&condition);
  QelMutexUnlock(&mutex);
  ASSERT_EQ(recording.records().size(), 2u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "x=%p, waiterCount=0", static_cast<void*>(&condition));
  EXPECT_EQ(recording.records()[0].message, expected);
  EXPECT_EQ(recording.records()[0].function, "QelConditionNotify");
  EXPECT_EQ(recording.records()[1].function, "QelConditionNotifyAll");
  EXPECT_EQ(recording.records()[0].file, "QelConditionInline.h");
  EXPECT_EQ(recording.records()[0].category, "QelMutex");
  QelConditionDestruct(&condition);
  QelMutexDestruct(&mutex);
}

TEST_F(QelMutexes, DebugFormsLogOwnerCountAndStack) {
  QelMutex mutex;
  ASSERT_NE(QelMutexConstruct(&mutex), nullptr);
  {
    RecordingConsumer silent("info");  // DEBUG not wanted: nothing logged
    QelMutexLockDebug_(&mutex, 4);
    QelMutexUnlockDebug_(&mutex, 4);
    EXPECT_TRUE(silent.records().empty());
  }
  RecordingConsumer recording("debug@QelMutex");
  QelMutexLockDebug_(&mutex, 0);
  QelMutexLockDebug_(&mutex, 3);
  QelMutexUnlockDebug_(&mutex, 2);
  QelMutexUnlock(&mutex);
  const std::vector<std::string> messages = recording.messages();
  ASSERT_EQ(messages.size(), 5u);
  const std::string self = std::to_string(QelThreadGetCurrentId_());
  EXPECT_TRUE(Matches(messages[0], "Locking mutex 0x*: owner: 0 count: 0 stack: ")) << messages[0];
  EXPECT_TRUE(Matches(
      messages[1], "Locked mutex 0x*: time: *.[0-9][0-9][0-9][0-9][0-9][0-9] ms owner: " + self + " count: 1 stack: "))
      << messages[1];
  EXPECT_TRUE(Matches(messages[2], "Locking mutex 0x*: owner: " + self + " count: 1 stack: *")) << messages[2];
  EXPECT_TRUE(Matches(messages[4], "Unlocking mutex 0x*: owner: " + self + " count: 2 stack: *")) << messages[4];
  const std::vector<std::string> lockStack = Split(Split(messages[2], "stack: ")[1], "; ");
  const std::vector<std::string> unlockStack = Split(Split(messages[4], "stack: ")[1], "; ");
  EXPECT_EQ(lockStack.size(), 3u);
  EXPECT_EQ(unlockStack.size(), 2u);
  for (const std::string& frame : lockStack) EXPECT_TRUE(IsAddress(frame)) << frame;
  EXPECT_EQ(recording.records()[0].function, "QelMutexLockDebug_");
  EXPECT_EQ(recording.records()[4].function, "QelMutexUnlockDebug_");
  QelMutexDestruct(&mutex);
}

TEST_F(QelMutexes, SemaphoreCountsUpTo32768) {
  QelSemaphore semaphore;
  EXPECT_EQ(QelSemaphoreConstruct(&semaphore, -1), nullptr);
  EXPECT_EQ(QelSemaphoreConstruct(&semaphore, QEL_SEMAPHORE_MAX_COUNT + 1), nullptr);
  ASSERT_NE(QelSemaphoreConstruct(&semaphore, QEL_SEMAPHORE_MAX_COUNT - 1), nullptr);
  EXPECT_TRUE(QelSemaphorePost(&semaphore));
  EXPECT_FALSE(QelSemaphorePost(&semaphore));
  QelSemaphoreWait(&semaphore);
  QelSemaphoreRelease_(&semaphore);
  QelSemaphoreDestruct(&semaphore);
}

TEST_F(QelMutexes, SemaphorePingPongConcurrency) {
  QelSemaphore ping, pong;
  ASSERT_NE(QelSemaphoreConstruct(&ping, 0), nullptr);
  ASSERT_NE(QelSemaphoreConstruct(&pong, 0), nullptr);
  int exchanges = 0;
  std::thread partner([&] {
    for (int i = 0; i < 1000; ++i) {
      QelSemaphoreWait(&ping);
      ++exchanges;
      QelSemaphoreRelease_(&pong);
    }
  });
  for (int i = 0; i < 1000; ++i) {
    QelSemaphoreRelease_(&ping);
    QelSemaphoreWait(&pong);
  }
  partner.join();
  EXPECT_EQ(exchanges, 1000);
  QelSemaphoreDestruct(&pong);
  QelSemaphoreDestruct(&ping);
}

TEST_F(QelMutexes, BinarySemaphoreHoldsAtMostOneCount) {
  QelBinarySemaphore semaphore;
  ASSERT_NE(QelBinarySemaphoreConstruct(&semaphore), nullptr);
  EXPECT_TRUE(QelBinarySemaphorePost(&semaphore));
  EXPECT_TRUE(QelBinarySemaphorePost(&semaphore));
  EXPECT_TRUE(QelBinarySemaphoreWaitTimeout(&semaphore, 10 * kMillisecond));
  const QelTime start = Now();
  EXPECT_FALSE(QelBinarySemaphoreWaitTimeout(&semaphore, 10 * kMillisecond));
  EXPECT_GE(Now() - start, 10 * kMillisecond);
  QelBinarySemaphoreDestruct(&semaphore);
}

TEST_F(QelMutexes, BinarySemaphoreWaitsRoundUpToWholeMilliseconds) {
  QelBinarySemaphore semaphore;
  ASSERT_NE(QelBinarySemaphoreConstruct(&semaphore), nullptr);
  const struct {
    QelTime duration;
    QelTime atLeast;
  } cases[] = {{1, kMillisecond}, {kMillisecond, kMillisecond}, {kMillisecond + 1, 2 * kMillisecond}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    const QelTime start = Now();
    EXPECT_FALSE(QelBinarySemaphoreWaitTimeout(&semaphore, c.duration));
    EXPECT_GE(Now() - start, c.atLeast) << c.duration;
  }
  EXPECT_FALSE(QelBinarySemaphoreWaitUntil(&semaphore, Now() - 1));
  EXPECT_FALSE(QelBinarySemaphoreWaitUntil(&semaphore, 0));
  EXPECT_FALSE(QelBinarySemaphoreWaitUntil(&semaphore, INT64_MIN));
  const QelTime deadline = Now() + 3 * kMillisecond;
  EXPECT_FALSE(QelBinarySemaphoreWaitUntil(&semaphore, deadline));
  EXPECT_GE(Now(), deadline);
  QelBinarySemaphorePost(&semaphore);
  EXPECT_TRUE(QelBinarySemaphoreWaitUntil(&semaphore, Now() - 1));
  QelBinarySemaphoreDestruct(&semaphore);
}

TEST_F(QelMutexes, BinarySemaphoreWakesAWaiterWithoutLimitConcurrency) {
  for (QelTime limit : {QEL_TIME_INFINITE, QelTime{4294967295000001}}) {
    QelBinarySemaphore semaphore;
    ASSERT_NE(QelBinarySemaphoreConstruct(&semaphore), nullptr);
    std::thread poster([&] { QelBinarySemaphorePost(&semaphore); });
    EXPECT_TRUE(QelBinarySemaphoreWaitTimeout(&semaphore, limit));
    poster.join();
    std::thread latePoster([&] { QelBinarySemaphorePost(&semaphore); });
    EXPECT_TRUE(QelBinarySemaphoreWaitUntil(&semaphore, QEL_TIME_INFINITE));
    latePoster.join();
    QelBinarySemaphoreDestruct(&semaphore);
  }
}

}  // namespace

#include "Os/QelCallbackGuard.h"
#include "Os/QelUsageGuard.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using qel::test::WaitFor;

class QelGuards : public qel::test::OsRuntimeTest {
 protected:
  // Threads waiting in Disable.
  QelInt DisableWaiters(QelCallbackGuard* guard) {
    qel::MutexLock lock(&guard->lock);
    return guard->condition.waiterCount;
  }
  QelUsageGuardState StateOf(QelUsageGuard* guard) {
    qel::MutexLock lock(&guard->lock);
    return guard->state;
  }
  qel::test::CountingAllocator allocator_;
};

TEST_F(QelGuards, NestedEntriesOfTheFirstThreadStayOutOfTheMap) {
  QelCallbackGuard guard;
  ASSERT_NE(QelCallbackGuardConstruct(&guard, allocator_), nullptr);
  EXPECT_FALSE(QelCallbackGuardIsEnteredByCurrentThread(&guard));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QelCallbackGuardEnter(&guard));
  EXPECT_TRUE(QelCallbackGuardIsEnteredByCurrentThread(&guard));
  EXPECT_EQ(guard.firstThreadCount, 3u);
  EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.others), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(QelCallbackGuardLeave(&guard));
  EXPECT_EQ(guard.entries, 0);
  EXPECT_FALSE(QelCallbackGuardIsEnteredByCurrentThread(&guard));
  QelCallbackGuardDestruct(&guard);
}

// Disabling from inside a guarded call does not wait, even for other threads.
TEST_F(QelGuards, DisableFromInsideACallReturnsAtOnceConcurrency) {
  QelCallbackGuard guard;
  ASSERT_NE(QelCallbackGuardConstruct(&guard, allocator_), nullptr);
  std::atomic<bool> otherInside{false}, otherLeave{false};
  std::thread other([&] {
    ASSERT_TRUE(QelCallbackGuardEnter(&guard));
    otherInside = true;
    ASSERT_TRUE(WaitFor([&] { return otherLeave.load(); }));
    EXPECT_FALSE(QelCallbackGuardLeave(&guard));
  });
  ASSERT_TRUE(WaitFor([&] { return otherInside.load(); }));
  ASSERT_TRUE(QelCallbackGuardEnter(&guard));  // counted in the map
  EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.others), 1u);
  QelCallbackGuardDisable(&guard);
  EXPECT_TRUE(QelCallbackGuardIsDisabled(&guard));
  EXPECT_FALSE(QelCallbackGuardEnter(&guard));
  otherLeave = true;
  other.join();
  // The last entry leaves a disabled guard.
  EXPECT_TRUE(QelCallbackGuardLeave(&guard));
  EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.others), 0u);
  QelCallbackGuardEnable(&guard);
  EXPECT_FALSE(QelCallbackGuardIsDisabled(&guard));
  ASSERT_TRUE(QelCallbackGuardEnter(&guard));
  EXPECT_FALSE(QelCallbackGuardLeave(&guard));
  QelCallbackGuardDestruct(&guard);
}

TEST_F(QelGuards, DisableWaitsForOtherThreadsToLeaveConcurrency) {
  QelCallbackGuard guard;
  ASSERT_NE(QelCallbackGuardConstruct(&guard, allocator_), nullptr);
  ASSERT_TRUE(QelCallbackGuardEnter(&guard));
  std::atomic<bool> disabled{false};
  std::thread disabler([&] {
    QelCallbackGuardDisable(&guard);
    disabled = true;
  });
  ASSERT_TRUE(WaitFor([&] { return DisableWaiters(&guard) == 1; }));
  EXPECT_FALSE(disabled);
  EXPECT_TRUE(QelCallbackGuardLeave(&guard));
  disabler.join();
  EXPECT_FALSE(QelCallbackGuardEnter(&guard));
  std::thread([&] { EXPECT_FALSE(QelCallbackGuardEnter(&guard)); }).join();
  QelCallbackGuardEnable(&guard);
  EXPECT_TRUE(QelCallbackGuardEnter(&guard));
  QelCallbackGuardLeave(&guard);
  QelCallbackGuardDestruct(&guard);
}

TEST_F(QelGuards, EnablingEndsAWaitingDisableConcurrency) {
  QelCallbackGuard guard;
  ASSERT_NE(QelCallbackGuardConstruct(&guard, allocator_), nullptr);
  ASSERT_TRUE(QelCallbackGuardEnter(&guard));
  std::thread disabler([&] { QelCallbackGuardDisable(&guard); });
  ASSERT_TRUE(WaitFor([&] { return DisableWaiters(&guard) == 1; }));
  std::thread([&] { QelCallbackGuardEnable(&guard); }).join();
  disabler.join();  // ended with this thread still inside
  EXPECT_TRUE(QelCallbackGuardIsEnteredByCurrentThread(&guard));
  EXPECT_FALSE(QelCallbackGuardLeave(&guard));
  QelCallbackGuardDestruct(&guard);
}

TEST_F(QelGuards, CallbackGuardAllocationFailuresAreReported) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelCallbackGuard guard;
    if (QelCallbackGuardConstruct(&guard, allocator) == nullptr) return;
    ASSERT_TRUE(QelCallbackGuardEnter(&guard));  // the first thread needs no entry
    // A second thread's entry needs a node of the map.
    std::thread([&] {
      if (QelCallbackGuardEnter(&guard)) {
        EXPECT_EQ(guard.entries, 2);
        QelCallbackGuardLeave(&guard);
      } else {
        EXPECT_EQ(guard.entries, 1);
      }
    }).join();
    QelCallbackGuardLeave(&guard);
    QelCallbackGuardDestruct(&guard);
  });
}

TEST_F(QelGuards, StopWaitsUntilOnlyTheStoppersOwnUsesRemainConcurrency) {
  QelUsageGuard guard;
  ASSERT_NE(QelUsageGuardConstruct(&guard, QEL_USAGEGUARD_REMOVE_UNUSED, QelAllocatorGetDefault()), nullptr);
  std::atomic<int> released{0};
  std::atomic<bool> acquired{false}, stopped{false};
  std::atomic<int> step{0};
  std::thread a([&] {
    ASSERT_TRUE(QelUsageGuardAcquire(&guard));
    ASSERT_TRUE(QelUsageGuardAcquire(&guard));
    acquired = true;
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(WaitFor([&] { return step.load() >= i; }));
      QelUsageGuardRelease(&guard);
      ++released;
    }
  });
  ASSERT_TRUE(WaitFor([&] { return acquired.load(); }));
  std::thread b([&] {
    ASSERT_TRUE(QelUsageGuardAcquire(&guard));
    EXPECT_TRUE(QelUsageGuardStop(&guard));
    stopped = true;
    EXPECT_FALSE(QelUsageGuardAcquire(&guard));
    QelUsageGuardRelease(&guard);
  });
  ASSERT_TRUE(WaitFor([&] { return StateOf(&guard) == QEL_USAGEGUARDSTATE_Stopping; }));
  EXPECT_FALSE(QelUsageGuardStop(&guard));  // a second stop does not wait
  EXPECT_FALSE(QelUsageGuardAcquire(&guard));
  step = 1;
  ASSERT_TRUE(WaitFor([&] { return released.load() == 1; }));
  EXPECT_FALSE(stopped);
  step = 2;
  a.join();
  b.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(StateOf(&guard), QEL_USAGEGUARDSTATE_Stopped);
  EXPECT_EQ(guard.uses, 0);
  QelUsageGuardDestruct(&guard);
}

TEST_F(QelGuards, StopFromInsideAUseDoesNotWait) {
  QelUsageGuard guard;
  ASSERT_NE(QelUsageGuardConstruct(&guard, 0, allocator_), nullptr);
  ASSERT_TRUE(QelUsageGuardAcquire(&guard));
  EXPECT_TRUE(QelUsageGuardStop(&guard));
  EXPECT_EQ(guard.state, QEL_USAGEGUARDSTATE_Stopped);
  EXPECT_FALSE(QelUsageGuardAcquire(&guard));
  QelUsageGuardRelease(&guard);
  EXPECT_EQ(guard.uses, 0);
  QelUsageGuardDestruct(&guard);
  QelUsageGuardDestruct(nullptr);
}

TEST_F(QelGuards, RemovalModeDecidesWhetherEmptyCountsStay) {
  for (QelInt mode : {0, 1, 2}) {
    QelUsageGuard guard;
    ASSERT_NE(QelUsageGuardConstruct(&guard, mode, allocator_), nullptr);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(QelUsageGuardAcquire(&guard));
      ASSERT_TRUE(QelUsageGuardAcquire(&guard));
      QelUint* count = QelUsageGuardGetCurrentThreadCount(&guard);
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(*count, 2u);
      QelUsageGuardRelease(&guard);
      QelUsageGuardRelease(&guard);
      const QelSizeT expected = mode == QEL_USAGEGUARD_REMOVE_UNUSED ? 0 : 1;
      EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.counts), expected) << mode;
    }
    QelUsageGuardDestruct(&guard);
  }
}

// A thread that uses a guard over and over (a network thread, a packet at a
// time) reuses its count's node although the count leaves the map each time.
TEST_F(QelGuards, RemovedCountsReuseTheirNode) {
  QelUsageGuard guard;
  ASSERT_NE(QelUsageGuardConstruct(&guard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator_), nullptr);
  ASSERT_TRUE(QelUsageGuardAcquire(&guard));
  QelUsageGuardRelease(&guard);
  const std::size_t before = allocator_.allocations();
  for (int use = 0; use < 3; ++use) {
    ASSERT_TRUE(QelUsageGuardAcquire(&guard));
    EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.counts), 1u);
    QelUsageGuardRelease(&guard);
  }
  EXPECT_EQ(allocator_.allocations(), before);
  EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.counts), 0u);
  QelUsageGuardDestruct(&guard);
  EXPECT_EQ(allocator_.liveBlocks(), 0u);
}

TEST_F(QelGuards, TheCurrentThreadsCountIsCreatedAtZero) {
  QelUsageGuard guard;
  ASSERT_NE(QelUsageGuardConstruct(&guard, 1, allocator_), nullptr);
  QelUint* count = QelUsageGuardGetCurrentThreadCount(&guard);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, 0u);
  EXPECT_EQ(QelUnordered_QelThreadId__QelUintSize(&guard.counts), 1u);
  EXPECT_EQ(QelUsageGuardGetCurrentThreadCount(&guard), count);
  QelUsageGuardDestruct(&guard);
}

TEST_F(QelGuards, UsageGuardConstructionAndAcquireFailures) {
  QelUsageGuard guard;
  EXPECT_EQ(QelUsageGuardConstruct(nullptr, 1, allocator_), nullptr);
  EXPECT_EQ(QelUsageGuardConstruct(&guard, 1, nullptr), nullptr);
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    if (QelUsageGuardConstruct(&guard, 1, allocator) == nullptr) return;
    if (QelUsageGuardAcquire(&guard)) {
      EXPECT_EQ(guard.uses, 1);
      QelUsageGuardRelease(&guard);
    } else {
      EXPECT_EQ(guard.uses, 0);
    }
    EXPECT_EQ(QelUsageGuardStop(&guard), true);
    QelUsageGuardDestruct(&guard);
  });
}

}  // namespace

// The endpoint's worker: order, copies of the bag, a full queue, posts after
// the worker is gone, and the last reference dropped on the worker itself.
#include "Api/ZoketAsyncWorker.h"
#include "Api/ZoketClient.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelOsModule.h"
#include "Os/QelPropertyValue.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex asyncTestLock;
std::vector<int> asyncTestSeen;
std::atomic<bool> asyncTestHold{false};
ZoketAsyncWorker asyncTestLast{};  // the reference a work item drops
std::atomic<int> asyncTestReleased{0};

int AsyncTestNumber(QelProperties* properties) {
  const QelPropertyValue* value = QelPropertiesGetValue(properties, "n");
  QelInt n = -1;
  if (value != nullptr) QelPropertyValueGetInt(value, &n);
  return n;
}

void AsyncTestRecord(QelProperties* properties) {
  while (asyncTestHold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::lock_guard<std::mutex> hold(asyncTestLock);
  asyncTestSeen.push_back(AsyncTestNumber(properties));
}

void AsyncTestReleaseLast(QelProperties*) {
  ZoketAsyncWorkerDestruct(&asyncTestLast);
  ++asyncTestReleased;
}

class ZoketAsyncWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelOsInitialize());
    asyncTestSeen.clear();
    asyncTestHold = false;
    ASSERT_NE(QelPropertiesConstruct(&bag, allocator), nullptr);
  }
  void TearDown() override {
    QelPropertiesDestruct(&bag);
    QelOsUninitialize();
  }
  void SetNumber(int n) {
    QelPropertyValue value;
    QelPropertyValueConstructInt(&value, n, true);
    ASSERT_TRUE(QelPropertiesSetValue(&bag, "n", &value));
    QelPropertyValueDestruct(&value);
  }
  std::vector<int> Seen() {
    std::lock_guard<std::mutex> hold(asyncTestLock);
    return asyncTestSeen;
  }

  qel::test::CountingAllocator allocator;
  QelProperties bag;
};

TEST_F(ZoketAsyncWorkerTest, ItemsRunInPostingOrderEachWithItsOwnCopyOfTheBag) {
  ZoketAsyncWorker worker;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&worker, 1, 1000, allocator), nullptr);
  for (int n = 0; n < 20; ++n) {
    SetNumber(n);
    ASSERT_TRUE(ZoketAsyncWorkerExecute(worker.object, AsyncTestRecord, &bag));
  }
  SetNumber(99);  // after the posts: the items hold their own copies
  ZoketAsyncWorkerDestruct(&worker);
  std::vector<int> expected;
  for (int n = 0; n < 20; ++n) expected.push_back(n);
  EXPECT_EQ(Seen(), expected);
}

TEST_F(ZoketAsyncWorkerTest, AFullQueueMakesThePosterWaitUntilAnItemIsTaken) {
  ZoketAsyncWorker worker;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&worker, 1, 2, allocator), nullptr);
  asyncTestHold = true;
  for (int n = 0; n < 3; ++n) {  // one running, two queued
    SetNumber(n);
    ASSERT_TRUE(ZoketAsyncWorkerExecute(worker.object, AsyncTestRecord, &bag));
  }
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    QelProperties copy;
    QelPropertiesConstructCopy(&copy, &bag);
    posted = ZoketAsyncWorkerExecute(worker.object, AsyncTestRecord, &copy);
    QelPropertiesDestruct(&copy);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(posted.load());
  asyncTestHold = false;
  poster.join();
  EXPECT_TRUE(posted.load());
  ZoketAsyncWorkerDestruct(&worker);
  EXPECT_EQ(Seen().size(), 4u);
}

// The fault: a post from the worker's own thread to a full queue waited for
// the thread that was posting. It now fails at once.
TEST_F(ZoketAsyncWorkerTest, APostFromTheWorkerToAFullQueueFailsInsteadOfWaitingForItself) {
  static ZoketAsyncWorker selfPosting;
  static std::atomic<int> refused;
  refused = 0;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&selfPosting, 1, 1, allocator), nullptr);
  asyncTestHold = true;
  SetNumber(1);
  ASSERT_TRUE(ZoketAsyncWorkerExecute(selfPosting.object, AsyncTestRecord, &bag));  // runs, held
  ASSERT_TRUE(ZoketAsyncWorkerExecute(
      selfPosting.object,
      [](QelProperties* properties) {
        // The queue holds the item below: full.
        for (int i = 0; i < 2; ++i)
          if (!ZoketAsyncWorkerExecute(selfPosting.object, AsyncTestRecord, properties)) ++refused;
      },
      &bag));
  asyncTestHold = false;
  ZoketAsyncWorkerDestruct(&selfPosting);
  EXPECT_GE(refused.load(), 1);
}

// The fault: the last reference dropped by work on the worker's own thread
// made the worker wait for itself. Its destruction now finishes elsewhere.
TEST_F(ZoketAsyncWorkerTest, TheLastReferenceDroppedOnTheWorkerDoesNotWaitForItself) {
  asyncTestReleased = 0;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&asyncTestLast, 1, 10, allocator), nullptr);
  ASSERT_TRUE(ZoketAsyncWorkerExecute(asyncTestLast.object, AsyncTestReleaseLast, &bag));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((asyncTestReleased.load() == 0 || allocator.liveBlocks() > 1) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(asyncTestReleased.load(), 1);
  // Everything but the bag of the fixture went back.
  EXPECT_LE(allocator.liveBlocks(), 1u);
}

// An item's bag may hold the worker's last handle: it goes when the bag is
// freed after the item ran, still on the worker's own thread.
TEST_F(ZoketAsyncWorkerTest, TheLastReferenceHeldByAnItemsBagDoesNotWaitForItself) {
  ZoketAsyncWorker worker;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&worker, 1, 10, allocator), nullptr);
  asyncTestHold = true;
  ASSERT_TRUE(QelPropertiesSetSharedPtr(&bag, "worker", &worker, false));
  ASSERT_TRUE(ZoketAsyncWorkerExecute(worker.object, AsyncTestRecord, &bag));
  QelPropertiesDestruct(&bag);
  ASSERT_NE(QelPropertiesConstruct(&bag, allocator), nullptr);
  ZoketAsyncWorkerDestruct(&worker);
  asyncTestHold = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (allocator.liveBlocks() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Seen().size(), 1u);
  EXPECT_LE(allocator.liveBlocks(), 1u) << "the worker waits for itself";
}

// The stop handed to a thread of its own may run the library's last use out:
// it keeps the library up itself until it is done, and the library's stop
// then runs there, under the library's start lock.
TEST_F(ZoketAsyncWorkerTest, TheHandedOnStopKeepsARunningLibraryUpUntilItIsDone) {
  asyncTestReleased = 0;
  ASSERT_TRUE(ZoketClientInitialize());
  ASSERT_NE(ZoketAsyncWorkerConstruct(&asyncTestLast, 1, 10, allocator), nullptr);
  asyncTestHold = true;
  ASSERT_TRUE(ZoketAsyncWorkerExecute(asyncTestLast.object, AsyncTestReleaseLast, &bag));
  ASSERT_TRUE(ZoketAsyncWorkerExecute(asyncTestLast.object, AsyncTestRecord, &bag));
  for (int i = 0; i < 1000 && asyncTestReleased.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(asyncTestReleased.load(), 1);
  // The stop is still running the held item.
  ZoketClientUninitialize();
  EXPECT_NE(ZoketClientGetVersionString(), nullptr);
  asyncTestHold = false;
  for (int i = 0; i < 1000 && ZoketClientGetVersionString() != nullptr; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
  EXPECT_EQ(Seen().size(), 1u);
}

TEST_F(ZoketAsyncWorkerTest, DestructionRunsTheQueuedItemsAndLeavesNoBagBehind) {
  ZoketAsyncWorker worker;
  ASSERT_NE(ZoketAsyncWorkerConstruct(&worker, 1, 100, allocator), nullptr);
  asyncTestHold = true;
  for (int n = 0; n < 10; ++n) {
    SetNumber(n);
    ASSERT_TRUE(ZoketAsyncWorkerExecute(worker.object, AsyncTestRecord, &bag));
  }
  std::thread release([&] { asyncTestHold = false; });
  ZoketAsyncWorkerDestruct(&worker);
  release.join();
  const std::size_t bagBlocks = allocator.liveBlocks();
  QelPropertiesDestruct(&bag);
  EXPECT_EQ(allocator.liveBlocks(), 0u) << bagBlocks;
  QelPropertiesConstruct(&bag, allocator);
}

}  // namespace

#include "Os/QelQueue.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using qel::test::Matches;
using qel::test::RecordingConsumer;
using qel::test::WaitFor;

class QelQueues : public qel::test::OsRuntimeTest {
 protected:
  // Threads waiting for room or for an item.
  QelInt Waiters(QelQueue* queue) {
    qel::MutexLock lock(&queue->lock);
    return queue->notFull.waiterCount + queue->notEmpty.waiterCount;
  }
  qel::test::CountingAllocator allocator_;
  int items_[4] = {};
};

TEST_F(QelQueues, AFullQueueRefusesTryPushAndMakesPushWaitConcurrency) {
  QelQueue queue;
  ASSERT_NE(QelQueueConstruct(&queue, 2, allocator_), nullptr);
  EXPECT_EQ(QelQueueGetCapacity(&queue), 2u);
  EXPECT_EQ(allocator_.liveBytes(), 3 * sizeof(QelVoidPtr));
  EXPECT_TRUE(QelQueueTryPush(&queue, &items_[0]));
  EXPECT_TRUE(QelQueuePush(&queue, &items_[1]));
  EXPECT_TRUE(QelQueueIsFull(&queue));
  EXPECT_FALSE(QelQueueTryPush(&queue, &items_[2]));
  std::atomic<bool> pushed{false};
  std::thread pusher([&] {
    EXPECT_TRUE(QelQueuePush(&queue, &items_[2]));
    pushed = true;
  });
  ASSERT_TRUE(WaitFor([&] { return Waiters(&queue) == 1; }));
  EXPECT_FALSE(pushed);
  QelVoidPtr item = nullptr;
  EXPECT_EQ(QelQueuePop(&queue, &item), QEL_QUEUESTATUS_OK);
  EXPECT_EQ(item, &items_[0]);
  pusher.join();
  EXPECT_EQ(QelQueueGetSize(&queue), 2u);
  for (int expected : {1, 2}) {
    EXPECT_TRUE(QelQueuePeek(&queue, &item));
    EXPECT_EQ(item, &items_[expected]);
    EXPECT_EQ(QelQueueTryPop(&queue, &item), QEL_QUEUESTATUS_OK);
    EXPECT_EQ(item, &items_[expected]);
  }
  EXPECT_EQ(QelQueueTryPop(&queue, &item), QEL_QUEUESTATUS_Empty);
  EXPECT_EQ(item, nullptr);
  EXPECT_FALSE(QelQueuePeek(&queue, &item));
  QelQueueDestruct(&queue);
}

TEST_F(QelQueues, AStoppedQueueDeliversWhatItHolds) {
  QelQueue queue;
  ASSERT_NE(QelQueueConstruct(&queue, 4, allocator_), nullptr);
  ASSERT_TRUE(QelQueuePush(&queue, &items_[0]));
  ASSERT_TRUE(QelQueuePush(&queue, &items_[1]));
  QelQueueStop(&queue);
  EXPECT_TRUE(QelQueueIsStopped(&queue));
  EXPECT_FALSE(QelQueuePush(&queue, &items_[2]));
  EXPECT_FALSE(QelQueueTryPush(&queue, &items_[2]));
  QelVoidPtr item = nullptr;
  EXPECT_TRUE(QelQueuePeek(&queue, &item));
  EXPECT_EQ(QelQueuePop(&queue, &item), QEL_QUEUESTATUS_Stopped);
  EXPECT_EQ(item, &items_[0]);
  EXPECT_EQ(QelQueueTryPop(&queue, &item), QEL_QUEUESTATUS_Stopped);
  EXPECT_EQ(item, &items_[1]);
  EXPECT_EQ(QelQueuePop(&queue, &item), QEL_QUEUESTATUS_StoppedAndEmpty);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(QelQueueTryPop(&queue, &item), QEL_QUEUESTATUS_StoppedAndEmpty);
  QelQueueDestruct(&queue);
}

TEST_F(QelQueues, StopWakesEveryWaiterConcurrency) {
  QelQueue empty, full;
  ASSERT_NE(QelQueueConstruct(&empty, 1, allocator_), nullptr);
  ASSERT_NE(QelQueueConstruct(&full, 1, allocator_), nullptr);
  ASSERT_TRUE(QelQueuePush(&full, &items_[0]));
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      QelVoidPtr item;
      EXPECT_EQ(QelQueuePop(&empty, &item), QEL_QUEUESTATUS_StoppedAndEmpty);
    });
    threads.emplace_back([&] { EXPECT_FALSE(QelQueuePush(&full, &items_[1])); });
  }
  ASSERT_TRUE(WaitFor([&] { return Waiters(&empty) == 2 && Waiters(&full) == 2; }));
  QelQueueStop(&empty);
  QelQueueStop(&full);
  for (std::thread& thread : threads) thread.join();
  QelQueueDestruct(&full);
  QelQueueDestruct(&empty);
}

TEST_F(QelQueues, ItemsLeaveInTheOrderTheyCameConcurrency) {
  constexpr int kProducers = 4, kItems = 5000;
  QelQueue queue;
  ASSERT_NE(QelQueueConstruct(&queue, 16, QelAllocatorGetDefault()), nullptr);
  std::vector<std::thread> producers, consumers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 1; i <= kItems; ++i) {
        ASSERT_TRUE(QelQueuePush(&queue, reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(p << 16 | i))));
      }
    });
  }
  std::vector<std::vector<int>> seen(2, std::vector<int>(kProducers, 0));
  std::atomic<int> delivered{0};
  for (int c = 0; c < 2; ++c) {
    consumers.emplace_back([&, c] {
      QelVoidPtr item;
      while (QelQueuePop(&queue, &item) != QEL_QUEUESTATUS_StoppedAndEmpty) {
        const auto value = static_cast<int>(reinterpret_cast<std::uintptr_t>(item));
        // Each consumer sees each producer's items in increasing order.
        EXPECT_GT(value & 0xFFFF, seen[c][value >> 16]);
        seen[c][value >> 16] = value & 0xFFFF;
        ++delivered;
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  ASSERT_TRUE(WaitFor([&] { return QelQueueGetSize(&queue) == 0; }));
  QelQueueStop(&queue);
  for (std::thread& consumer : consumers) consumer.join();
  EXPECT_EQ(delivered, kProducers * kItems);
  QelQueueDestruct(&queue);
}

TEST_F(QelQueues, StatusNames) {
  const struct {
    QelQueueStatus status;
    const char* name;
  } cases[] = {{QEL_QUEUESTATUS_OK, "OK"},
               {QEL_QUEUESTATUS_Stopped, "Stopped"},
               {QEL_QUEUESTATUS_Empty, "Empty"},
               {QEL_QUEUESTATUS_StoppedAndEmpty, "Stopped and empty"},
               {static_cast<QelQueueStatus>(7), "Invalid queue status"},
               {static_cast<QelQueueStatus>(-1), "Invalid queue status"}};
  for (const auto& c : cases) EXPECT_STREQ(QelQueueStatusGetName(c.status), c.name);
}

TEST_F(QelQueues, EveryOperationIsLoggedAtDebug) {
  QelQueue queue;
  ASSERT_NE(QelQueueConstruct(&queue, 1, allocator_), nullptr);
  RecordingConsumer recording("debug@QelQueue");
  QelVoidPtr item;
  QelQueuePush(&queue, &items_[0]);
  QelQueueTryPush(&queue, &items_[1]);
  QelQueuePeek(&queue, &item);
  QelQueuePop(&queue, &item);
  QelQueueTryPop(&queue, &item);
  QelQueuePeek(&queue, &item);
  QelQueueStop(&queue);
  QelQueuePop(&queue, &item);
  const std::vector<std::string> patterns = {"Pushing item 0x* onto queue 0x*: success",
                                             "Trying to push item 0x* onto queue 0x*: error",
                                             "Peeking at item from queue 0x*: ok; \\*item=0x*",
                                             "Popping item from queue 0x*: OK; \\*item=0x*",
                                             "Trying to pop item from queue 0x*: Empty; \\*item=(nil)",
                                             "Peeking at item from queue 0x*: no item; \\*item=(nil)",
                                             "Stopping queue 0x*",
                                             "Popping item from queue 0x*: Stopped and empty; \\*item=(nil)"};
  const std::vector<std::string> functions = {"QelQueuePush",   "QelQueueTryPush", "QelQueuePeek", "QelQueuePop",
                                              "QelQueueTryPop", "QelQueuePeek",    "QelQueueStop", "QelQueuePop"};
  ASSERT_EQ(recording.records().size(), patterns.size());
  for (QelSizeT i = 0; i < patterns.size(); ++i) {
    EXPECT_TRUE(Matches(recording.messages()[i], patterns[i])) << recording.messages()[i];
    EXPECT_EQ(recording.records()[i].function, functions[i]);
  }
  QelQueueDestruct(&queue);
  EXPECT_GE(QelLogCategoryFind("QelFifo"), 0);
}

TEST_F(QelQueues, ConstructionFailuresLeaveNothingBehind) {
  QelQueue queue;
  EXPECT_EQ(QelQueueConstruct(&queue, static_cast<QelSizeT>(-1), allocator_), nullptr);
  qel::test::CountingAllocator limited(4 * sizeof(QelVoidPtr));
  EXPECT_EQ(QelQueueConstruct(&queue, 4, limited), nullptr);
  EXPECT_EQ(limited.allocations(), 0u);
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    if (QelQueueConstruct(&queue, 3, allocator) != nullptr) QelQueueDestruct(&queue);
  });
}

}  // namespace

#include "Net/QelCsTlsSendQueue.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

std::string PeekText(const QelCsTlsSendQueue* queue) {
  QelSizeT length = 0;
  const QelUint8* data = QelCsTlsSendQueuePeek(queue, &length);
  return data == nullptr ? "<empty>" : std::string(reinterpret_cast<const char*>(data), length);
}

TEST(CsTlsSendQueue, MessagesLeaveInOrderAndAnUntakenTailStaysInFront) {
  CountingAllocator allocator;
  QelCsTlsSendQueue queue;
  QelCsTlsSendQueueConstruct(&queue, allocator);
  EXPECT_TRUE(QelCsTlsSendQueueIsEmpty(&queue));
  ASSERT_TRUE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("first"), 5));
  ASSERT_TRUE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("second"), 6));
  EXPECT_EQ(PeekText(&queue), "first");
  QelCsTlsSendQueueConsume(&queue, 2);
  EXPECT_EQ(PeekText(&queue), "rst");
  QelCsTlsSendQueueConsume(&queue, 0);
  EXPECT_EQ(PeekText(&queue), "rst");
  QelCsTlsSendQueueConsume(&queue, 3);
  EXPECT_EQ(PeekText(&queue), "second");
  EXPECT_EQ(allocator.liveBlocks(), 1u);
  QelCsTlsSendQueueConsume(&queue, 100);
  EXPECT_EQ(PeekText(&queue), "<empty>");
  EXPECT_TRUE(QelCsTlsSendQueueIsEmpty(&queue));
  ASSERT_TRUE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("again"), 5));
  EXPECT_EQ(PeekText(&queue), "again");
  QelCsTlsSendQueueDestruct(&queue);
}

TEST(CsTlsSendQueue, RefusedMemoryLeavesTheQueueAsItWas) {
  RefusingAllocator allocator(2);
  QelCsTlsSendQueue queue;
  QelCsTlsSendQueueConstruct(&queue, allocator);
  ASSERT_TRUE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("kept"), 4));
  EXPECT_FALSE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("lost"), 4));
  ASSERT_TRUE(QelCsTlsSendQueueAppend(&queue, reinterpret_cast<const QelUint8*>("next"), 4));
  EXPECT_EQ(PeekText(&queue), "kept");
  QelCsTlsSendQueueConsume(&queue, 4);
  EXPECT_EQ(PeekText(&queue), "next");
  QelCsTlsSendQueueDestruct(&queue);
}

}  // namespace
}  // namespace qel::test

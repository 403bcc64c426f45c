#include "Os/QelAllocator.h"
#include "Os/QelAssert.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

void* NeverAllocate(QelAllocator*, QelSizeT) { return nullptr; }
void NeverDeallocate(QelAllocator*, void*, QelSizeT) {}

TEST(QelAllocator, ConstructStoresFieldsAndDestructClearsThem) {
  QelAllocator allocator;
  int context = 0;
  EXPECT_EQ(QelAllocatorConstruct(&allocator, &NeverAllocate, &NeverDeallocate, 77, &context), &allocator);
  EXPECT_EQ(allocator.allocate, &NeverAllocate);
  EXPECT_EQ(allocator.deallocate, &NeverDeallocate);
  EXPECT_EQ(allocator.maxSingleAllocation, 77u);
  EXPECT_EQ(allocator.context, &context);
  QelAllocatorDestruct(&allocator);
  EXPECT_EQ(allocator.allocate, nullptr);
  EXPECT_EQ(allocator.deallocate, nullptr);
  EXPECT_EQ(allocator.maxSingleAllocation, 0u);
  EXPECT_EQ(allocator.context, nullptr);
}

TEST(QelAllocator, InlineCallsGoThroughTheSlots) {
  qel::test::CountingAllocator counting;
  void* block = QelAllocatorAllocate(counting, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(counting.sizeOf(block), 24u);
  QelAllocatorDeallocate(counting, block, 24);
  EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST(QelAllocator, RefusingAllocatorRefusesTheChosenRequestAndLargeOnes) {
  qel::test::RefusingAllocator refusing(2, 100);
  void* first = QelAllocatorAllocate(refusing, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(QelAllocatorAllocate(refusing, 8), nullptr);
  EXPECT_EQ(QelAllocatorAllocate(refusing, 101), nullptr);
  void* third = QelAllocatorAllocate(refusing, 100);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(refusing.refused(), 2u);
  QelAllocatorDeallocate(refusing, first, 8);
  QelAllocatorDeallocate(refusing, third, 100);
}

using QelAssertDeathTest = ::testing::Test;

TEST_F(QelAssertDeathTest, PrintsTheFormWithOrWithoutFunctionName) {
  EXPECT_DEATH(QelAssertFail("x > 0", "Fn", "file.c", 12),
               "Assertion failed: \\(x > 0\\), function Fn, file file.c, line 12\\.");
  EXPECT_DEATH(QelAssertFail("x > 0", "", "file.c", 12), "Assertion failed: \\(x > 0\\), file file.c, line 12\\.");
  EXPECT_DEATH(QelAssertFail("x > 0", nullptr, "file.c", 12), "Assertion failed: \\(x > 0\\), file file.c, line 12\\.");
}

void PrintingHandler(const char* expression, const char*, const char*, int line) {
  std::fprintf(stderr, "handler saw %s at %d\n", expression, line);
}

TEST_F(QelAssertDeathTest, HandlerRunsInsteadOfTheMessageAndTheProcessStillAborts) {
  EXPECT_DEATH(
      {
        QelAssertSetHandler(&PrintingHandler);
        QelAssertFail("y", "Fn", "f.c", 3);
      },
      "handler saw y at 3");
  EXPECT_DEATH(
      {
        QelAssertSetHandler(&PrintingHandler);
        QelAssertFail("y", "Fn", "f.c", 3);
      },
      "^handler saw y at 3\n$");
}

}  // namespace

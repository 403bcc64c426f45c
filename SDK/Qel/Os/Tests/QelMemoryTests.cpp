#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The sanitizers' allocators end the process on a request they cannot serve;
// these tests need the C library's answer, null, instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using qel::test::RecordingConsumer;

// More than any heap can give.
constexpr QelSizeT kImpossible = static_cast<QelSizeT>(1) << 62;

class QelMemory : public qel::test::OsRuntimeTest {
 protected:
  void TearDown() override {
    QelMemorySetOutOfMemoryCallback(nullptr);
    OsRuntimeTest::TearDown();
  }
};

TEST_F(QelMemory, TheDefaultAllocatorIsOneHeapRecordWithoutLimit) {
  EXPECT_EQ(QelAllocatorGetDefault(), QelMallocAllocatorGetDefault());
  QelAllocator* allocator = QelAllocatorGetDefault();
  EXPECT_EQ(allocator->maxSingleAllocation, static_cast<QelSizeT>(-1));
  void* block = QelAllocatorAllocate(allocator, 100);
  ASSERT_NE(block, nullptr);
  QelAllocatorDeallocate(allocator, block, 100);
}

TEST_F(QelMemory, InitialisationIsCounted) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  const QelAllocator before = *allocator;
  ASSERT_TRUE(QelMallocAllocatorInitialize());
  EXPECT_EQ(allocator->allocate, before.allocate);
  QelMallocAllocatorUninitialize();
  EXPECT_NE(allocator->allocate, nullptr);
  EXPECT_EQ(QelLogCategoryFind("QelMemory"), QelLogRegisterCategory("QelMemory", "again"));
  EXPECT_STREQ(QelLogCategoryGetDescription(QelLogCategoryFind("QelMemory")), "Memory allocation and deallocation");
}

TEST_F(QelMemory, AFailedAllocationIsLoggedOnce) {
  RecordingConsumer recording("warning@QelMemory");
  EXPECT_EQ(QelMemoryAllocate(kImpossible), nullptr);
  ASSERT_EQ(recording.records().size(), 1u);
  EXPECT_EQ(recording.records()[0].message, "Allocation of " + std::to_string(kImpossible) + " bytes failed");
  EXPECT_EQ(recording.records()[0].level, QEL_LOGLEVEL_Warning);
}

std::vector<QelSizeT> callbackSizes;
QelBool RetryTwice(QelSizeT size) {
  callbackSizes.push_back(size);
  return callbackSizes.size() <= 2;
}

TEST_F(QelMemory, TheCallbackDecidesAboutRetries) {
  callbackSizes.clear();
  QelMemorySetOutOfMemoryCallback(&RetryTwice);
  EXPECT_EQ(QelAllocatorAllocate(QelAllocatorGetDefault(), kImpossible), nullptr);
  EXPECT_EQ(callbackSizes, std::vector<QelSizeT>(3, kImpossible));
}

}  // namespace

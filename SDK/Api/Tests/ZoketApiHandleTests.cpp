// API object handles: the three-step making of an object, release, weak
// locking, equality, and lists and vectors of handles.
#include "Api/ZoketApiHandle.h"
#include "Os/QelList.h"
#include "Os/QelListDefine.h"
#include "Os/QelVector.h"
#include "Os/QelVectorDefine.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

ZOKET_API_HANDLE_DECLARE(ZoketHandleTestObject)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketHandleTestObject)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketHandleTestObject)
QEL_LIST_DECLARE(ZoketHandleTestObject)
QEL_LIST_DEFINE(ZoketHandleTestObject)
QEL_VECTOR_DECLARE(ZoketHandleTestObject)
QEL_VECTOR_DEFINE(ZoketHandleTestObject)

namespace {

std::vector<std::string> handleTestDestroyed;

}  // namespace

struct ZoketHandleTestObjectImpl {
  QelBool constructed;
  QelAllocator* allocator;
  char* name;  // from the allocator: a leak shows if destruction is skipped
  QelWeakPtr_ZoketHandleTestObjectImpl self;
};

namespace {

void HandleTestImplDestruct(ZoketHandleTestObjectImpl* impl) {
  handleTestDestroyed.emplace_back(impl->name);
  QelWeakPtr_ZoketHandleTestObjectImplDestruct(&impl->self);
  QelAllocatorDeallocate(impl->allocator, impl->name, 8);
}

ZoketHandleTestObject* HandleTestMake(ZoketHandleTestObject* handle, QelAllocator* allocator, const char* name,
                                      bool failLate = false) {
  return qel::api::MakeObject<ZoketHandleTestObjectImpl, HandleTestImplDestruct>(
      handle, allocator, [&](ZoketHandleTestObjectImpl* impl, const ZoketHandleTestObject* self) {
        impl->allocator = allocator;
        impl->name = static_cast<char*>(QelAllocatorAllocate(allocator, 8));
        if (impl->name == nullptr) return false;
        snprintf(impl->name, 8, "%s", name);
        if (failLate) {
          QelAllocatorDeallocate(allocator, impl->name, 8);
          return false;
        }
        QelWeakPtr_ZoketHandleTestObjectImplConstructFromSharedPtr(&impl->self, self);
        impl->constructed = true;
        return true;
      });
}

class ZoketApiHandle : public ::testing::Test {
 protected:
  void SetUp() override { handleTestDestroyed.clear(); }
  qel::test::CountingAllocator allocator;
};

TEST_F(ZoketApiHandle, TheLastReleaseDestroysTheObjectAndTheWeakHandleKeepsOnlyTheBlock) {
  ZoketHandleTestObject a;
  ASSERT_NE(HandleTestMake(&a, allocator, "a"), nullptr);
  EXPECT_EQ(a.ref->useCount, 1);
  ZoketHandleTestObject copy;
  ZoketHandleTestObjectConstructCopy(&copy, &a);
  QelWeakPtr_ZoketHandleTestObjectImpl weak;
  QelWeakPtr_ZoketHandleTestObjectImplConstructFromSharedPtr(&weak, &a);
  ZoketHandleTestObjectDestruct(&a);
  EXPECT_TRUE(handleTestDestroyed.empty());
  ZoketHandleTestObjectDestruct(&copy);
  EXPECT_EQ(handleTestDestroyed, std::vector<std::string>{"a"});

  // Locking fails once the object is gone, however many weak handles remain.
  ZoketHandleTestObject locked;
  EXPECT_EQ(ZoketHandleTestObjectConstructFromWeakPtr(&locked, &weak), nullptr);
  EXPECT_EQ(locked.ref, nullptr);
  EXPECT_EQ(allocator.liveBlocks(), 1u);  // the count block, for the weak handle
  QelWeakPtr_ZoketHandleTestObjectImplDestruct(&weak);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST_F(ZoketApiHandle, ALockedWeakHandleKeepsTheObjectAlive) {
  ZoketHandleTestObject a;
  ASSERT_NE(HandleTestMake(&a, allocator, "a"), nullptr);
  ZoketHandleTestObject locked;
  ASSERT_NE(ZoketHandleTestObjectConstructFromWeakPtr(&locked, &a.object->self), nullptr);
  EXPECT_TRUE(ZoketHandleTestObjectEqual(&locked, &a));
  ZoketHandleTestObjectDestruct(&a);
  EXPECT_TRUE(handleTestDestroyed.empty());
  ZoketHandleTestObjectDestruct(&locked);
  EXPECT_EQ(handleTestDestroyed.size(), 1u);
}

TEST_F(ZoketApiHandle, EmptyHandlesCopyAndReleaseToNothing) {
  ZoketHandleTestObject empty{};
  ZoketHandleTestObject copy;
  ZoketHandleTestObjectConstructCopy(&copy, &empty);
  EXPECT_EQ(copy.ref, nullptr);
  ZoketHandleTestObjectDestruct(&copy);
  ZoketHandleTestObjectDestruct(&empty);
  EXPECT_EQ(allocator.allocations(), 0u);
}

TEST_F(ZoketApiHandle, HandlesAreEqualForTheSameObjectNotForEqualContents) {
  ZoketHandleTestObject a, b, a2;
  ASSERT_NE(HandleTestMake(&a, allocator, "same"), nullptr);
  ASSERT_NE(HandleTestMake(&b, allocator, "same"), nullptr);
  ZoketHandleTestObjectConstructCopy(&a2, &a);
  EXPECT_TRUE(ZoketHandleTestObjectEqual(&a, &a2));
  EXPECT_FALSE(ZoketHandleTestObjectEqual(&a, &b));
  for (auto* handle : {&a, &b, &a2}) ZoketHandleTestObjectDestruct(handle);
}

TEST_F(ZoketApiHandle, AFailedConstructionRunsNoDestructionAndLeavesNothing) {
  ZoketHandleTestObject a;
  EXPECT_EQ(HandleTestMake(&a, allocator, "late", true), nullptr);
  EXPECT_EQ(a.ref, nullptr);
  EXPECT_TRUE(handleTestDestroyed.empty());
  EXPECT_EQ(allocator.liveBlocks(), 0u);

  // Every allocation refused in turn: null, nothing destroyed, nothing left.
  const std::size_t runs = qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    ZoketHandleTestObject handle;
    if (HandleTestMake(&handle, refusing, "x") == nullptr) {
      EXPECT_EQ(handle.ref, nullptr);
      EXPECT_TRUE(handleTestDestroyed.empty());
    } else {
      ZoketHandleTestObjectDestruct(&handle);
      handleTestDestroyed.clear();
    }
  });
  EXPECT_EQ(runs, 3u);
}

TEST_F(ZoketApiHandle, ClearingAListReleasesFirstToLastAndDestroysWhatItHeldLast) {
  QelList_ZoketHandleTestObject list;
  QelList_ZoketHandleTestObjectConstruct(&list, allocator);
  for (const char* name : {"one", "two", "three"}) {
    ZoketHandleTestObject handle;
    ASSERT_NE(HandleTestMake(&handle, allocator, name), nullptr);
    ASSERT_NE(QelList_ZoketHandleTestObjectInsert(&list, QelList_ZoketHandleTestObjectEnd(&list), &handle), nullptr);
    ZoketHandleTestObjectDestruct(&handle);
  }
  EXPECT_TRUE(handleTestDestroyed.empty());
  QelList_ZoketHandleTestObjectClear(&list);
  EXPECT_EQ(handleTestDestroyed, (std::vector<std::string>{"one", "two", "three"}));
  QelList_ZoketHandleTestObjectDestruct(&list);
}

TEST_F(ZoketApiHandle, VectorsGrowByDoublingAndHoldOneUsePerElement) {
  ZoketHandleTestObject handle;
  ASSERT_NE(HandleTestMake(&handle, allocator, "v"), nullptr);
  QelVector_ZoketHandleTestObject vector;
  QelVector_ZoketHandleTestObjectConstructDefault(&vector, allocator);
  const auto capacity = [&] { return static_cast<std::size_t>(vector.capacityEnd - vector.begin); };
  ASSERT_TRUE(QelVector_ZoketHandleTestObjectInsertN(&vector, QelVector_ZoketHandleTestObjectEnd(&vector), 3, &handle));
  EXPECT_EQ(capacity(), 6u);
  EXPECT_EQ(handle.ref->useCount, 4);
  ASSERT_TRUE(QelVector_ZoketHandleTestObjectResize(&vector, 4, &handle));
  QelVector_ZoketHandleTestObject small;
  ASSERT_NE(QelVector_ZoketHandleTestObjectConstructN(&small, 4, &handle, allocator), nullptr);
  ASSERT_NE(QelVector_ZoketHandleTestObjectInsert(&small, QelVector_ZoketHandleTestObjectEnd(&small), &handle),
            nullptr);
  EXPECT_EQ(static_cast<std::size_t>(small.capacityEnd - small.begin), 8u);
  EXPECT_EQ(handle.ref->useCount, 10);
  QelVector_ZoketHandleTestObjectDestruct(&small);
  QelVector_ZoketHandleTestObjectDestruct(&vector);
  EXPECT_EQ(handle.ref->useCount, 1);
  ZoketHandleTestObjectDestruct(&handle);
  EXPECT_EQ(handleTestDestroyed.size(), 1u);
}

}  // namespace

// The callback table under its participants' names: the value record's own
// operations, and copies and swaps of whole maps.
#include "Scip/QelNamedCallbackMap.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

QelBool Answer(const char*, QelUint, QelUint, void*, void*) { return true; }

TEST(QelNamedCallback, EqualNeedsTheSameNameFunctionAndUserData) {
  CountingAllocator allocator;
  int data = 0, other = 0;
  QelNamedCallback a, b, c;
  ASSERT_NE(QelNamedCallbackConstruct(&a, "mute", &Answer, &data, allocator), nullptr);
  ASSERT_NE(QelNamedCallbackConstructCopy(&b, &a), nullptr);
  ASSERT_NE(QelNamedCallbackConstruct(&c, "mute", &Answer, &other, allocator), nullptr);
  EXPECT_TRUE(QelNamedCallbackEqual(&a, &b));
  EXPECT_FALSE(QelNamedCallbackEqual(&a, &c));
  ASSERT_NE(QelNamedCallbackAssign(&c, &a), nullptr);
  EXPECT_TRUE(QelNamedCallbackEqual(&a, &c));
  for (QelNamedCallback* callback : {&a, &b, &c}) QelNamedCallbackDestruct(callback);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelNamedCallback, ARefusedNameLeavesTheOtherFieldsUntouched) {
  RefusingAllocator allocator(1);
  QelNamedCallback callback{};
  EXPECT_EQ(QelNamedCallbackConstruct(&callback, "a name too long to be kept inline in the string", &Answer, &callback,
                                      allocator),
            nullptr);
  EXPECT_EQ(callback.callback, nullptr);
  EXPECT_EQ(callback.userData, nullptr);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Keys hash to one bucket, so the copy must walk a bucket of three nodes.
QelUint OneBucket(const QelString*) { return 7; }

TEST(QelNamedCallbackMap, ACopyFindsEveryKeyAndKeepsItsOwnEmptyBuckets) {
  CountingAllocator allocator;
  for (QelUint (*hash)(const QelString*) : {&QelStringHash, &OneBucket}) {
    QelUnordered_QelString__QelNamedCallback map;
    ASSERT_NE(QelUnordered_QelString__QelNamedCallbackConstruct(&map, hash, 8, allocator, allocator), nullptr);
    EXPECT_TRUE(QelUnordered_QelString__QelNamedCallbackIsEmpty(&map));
    EXPECT_EQ(QelUnordered_QelString__QelNamedCallbackBegin(&map), QelUnordered_QelString__QelNamedCallbackEnd(&map));
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(QelNamedHandlerMapAdd(&map, name, &Answer, nullptr), 0);
    QelUnordered_QelString__QelNamedCallback copy;
    ASSERT_NE(QelUnordered_QelString__QelNamedCallbackConstructCopy(&copy, &map), nullptr);
    EXPECT_EQ(QelUnordered_QelString__QelNamedCallbackSize(&copy), 3u);
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_TRUE(QelNamedHandlerMapInvoke(&copy, name, 0, 0, nullptr)) << name;
    }
    const auto* sentinel = QelUnordered_QelString__QelNamedCallbackEnd(&copy);
    for (const auto* bucket = copy.buckets.begin; bucket != copy.buckets.end; ++bucket) {
      if (bucket->count == 0) {
        EXPECT_EQ(bucket->first, sentinel);
      }
    }
    QelUnordered_QelString__QelNamedCallbackDestruct(&copy);
    QelUnordered_QelString__QelNamedCallbackDestruct(&map);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelNamedCallbackMap, MapsOfDifferentAllocatorsDoNotSwap) {
  CountingAllocator first, second;
  QelUnordered_QelString__QelNamedCallback a, b;
  ASSERT_NE(QelUnordered_QelString__QelNamedCallbackConstructDefault(&a, first, first), nullptr);
  ASSERT_NE(QelUnordered_QelString__QelNamedCallbackConstructDefault(&b, second, second), nullptr);
  ASSERT_EQ(QelNamedHandlerMapAdd(&a, "x", &Answer, nullptr), 0);
  EXPECT_FALSE(QelUnordered_QelString__QelNamedCallbackSwap(&a, &b));
  EXPECT_EQ(QelUnordered_QelString__QelNamedCallbackSize(&a), 1u);
  EXPECT_EQ(QelUnordered_QelString__QelNamedCallbackSize(&b), 0u);
  QelUnordered_QelString__QelNamedCallbackDestruct(&a);
  QelUnordered_QelString__QelNamedCallbackDestruct(&b);
}

}  // namespace

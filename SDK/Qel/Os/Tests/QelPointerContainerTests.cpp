#include "Os/QelPointerMap.h"
#include "Os/QelPointerSet.h"
#include "Os/QelRecord16.h"
#include "Os/QelStringMap.h"
#include "Os/Tests/QelOrderedInvariants.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using qel::test::CheckOrdered;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using PointerSet = QelOrderedSet_QelVoidPtr;
using PointerSetNode = QelOrderedSetNode_QelVoidPtr;
using PointerMap = QelUnordered_QelVoidPtr__QelVoidPtr;

QelVoidPtr At(std::uintptr_t address) { return reinterpret_cast<QelVoidPtr>(address); }

std::vector<QelVoidPtr> Keys(PointerSet* set) {
  std::vector<QelVoidPtr> keys;
  for (PointerSetNode* node = QelOrderedSet_QelVoidPtrBegin(set); node != QelOrderedSet_QelVoidPtrEnd(set);
       node = QelOrderedSet_QelVoidPtrNext(node)) {
    keys.push_back(node->key);
  }
  return keys;
}

TEST(QelPointerSet, OrdersByAddressAndKeepsEachOnce) {
  CountingAllocator allocator;
  PointerSet set;
  QelOrderedSet_QelVoidPtrConstruct(&set, allocator);
  // The top bit set: ordered as an unsigned number, after the small addresses.
  for (std::uintptr_t address : {std::uintptr_t{0x30}, ~std::uintptr_t{0} - 7, std::uintptr_t{0x10}}) {
    const QelVoidPtr key = At(address);
    ASSERT_TRUE(QelOrderedSet_QelVoidPtrInsert(&set, &key).second);
  }
  EXPECT_EQ(Keys(&set), (std::vector<QelVoidPtr>{At(0x10), At(0x30), At(~std::uintptr_t{0} - 7)}));
  const QelVoidPtr present = At(0x30), absent = At(0x20);
  EXPECT_TRUE(QelOrderedSet_QelVoidPtrContains(&set, &present));
  EXPECT_FALSE(QelOrderedSet_QelVoidPtrContains(&set, &absent));
  const std::size_t allocations = allocator.allocations();
  const auto again = QelOrderedSet_QelVoidPtrInsert(&set, &present);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first, QelOrderedSet_QelVoidPtrFind(&set, &present));
  EXPECT_EQ(allocator.allocations(), allocations);
  EXPECT_EQ(allocator.sizeOf(again.first), sizeof(PointerSetNode));
  EXPECT_EQ(QelOrderedSet_QelVoidPtrEraseKey(&set, &present), 1u);
  EXPECT_EQ(QelOrderedSet_QelVoidPtrEraseKey(&set, &present), 0u);
  EXPECT_EQ(QelOrderedSet_QelVoidPtrBack(&set)->key, At(~std::uintptr_t{0} - 7));
  QelOrderedSet_QelVoidPtrDestruct(&set);
}

TEST(QelPointerSet, BehavesLikeStdSet) {
  CountingAllocator allocator;
  PointerSet set;
  QelOrderedSet_QelVoidPtrConstruct(&set, allocator);
  std::set<std::uintptr_t> expected;
  std::mt19937_64 random(23);
  for (int step = 0; step < 3000; ++step) {
    const std::uintptr_t address = (random() % 64) << 58 | (random() % 4);
    const QelVoidPtr key = At(address);
    if (random() % 3 != 0) {
      ASSERT_EQ(QelOrderedSet_QelVoidPtrInsert(&set, &key).second, expected.insert(address).second);
    } else {
      ASSERT_EQ(QelOrderedSet_QelVoidPtrEraseKey(&set, &key), expected.erase(address));
    }
    CheckOrdered(&set, true, [](PointerSetNode* node) { return reinterpret_cast<std::uintptr_t>(node->key); });
    if (HasFailure()) break;
  }
  PointerSet copy;
  ASSERT_NE(QelOrderedSet_QelVoidPtrConstructCopy(&copy, &set), nullptr);
  EXPECT_EQ(Keys(&copy), Keys(&set));
  QelOrderedSet_QelVoidPtrDestruct(&copy);
  QelOrderedSet_QelVoidPtrDestruct(&set);
}

QelUint HashAddress(const QelVoidPtr* key) { return static_cast<QelUint>(reinterpret_cast<std::uintptr_t>(*key)); }
QelUint HashNothing(const QelVoidPtr*) { return 5; }

TEST(QelPointerMap, KeysAreIdentities) {
  CountingAllocator allocator;
  PointerMap map;
  ASSERT_NE(QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&map, &HashNothing, 16, allocator, allocator), nullptr);
  EXPECT_EQ(QelUnordered_QelVoidPtr__QelVoidPtrBucketCount(&map), 17u);
  int a, b, value;
  const QelPair_QelVoidPtr__QelVoidPtr first{&a, &value}, second{&b, nullptr}, again{&a, nullptr};
  const auto inserted = QelUnordered_QelVoidPtr__QelVoidPtrInsert(&map, &first);
  ASSERT_TRUE(inserted.second);
  EXPECT_TRUE(QelUnordered_QelVoidPtr__QelVoidPtrInsert(&map, &second).second) << "same hash, different pointer";
  const auto repeated = QelUnordered_QelVoidPtr__QelVoidPtrInsert(&map, &again);
  EXPECT_FALSE(repeated.second);
  EXPECT_EQ(repeated.first, inserted.first);
  EXPECT_EQ(repeated.first->element.second, &value);
  EXPECT_EQ(allocator.sizeOf(inserted.first), 4 * sizeof(void*));
  EXPECT_EQ(QelUnordered_QelVoidPtr__QelVoidPtrSize(&map), 2u);
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&map);
}

TEST(QelPointerMap, RefusedAllocationsLeaveTheMapUsable) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    PointerMap map;
    if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&map, &HashAddress, 16, allocator, allocator) == nullptr) return;
    QelSizeT inserted = 0;
    for (std::uintptr_t i = 1; i <= 20; ++i) {
      const QelPair_QelVoidPtr__QelVoidPtr element{At(i * 8), nullptr};
      inserted += QelUnordered_QelVoidPtr__QelVoidPtrInsert(&map, &element).second;
    }
    EXPECT_EQ(QelUnordered_QelVoidPtr__QelVoidPtrSize(&map), inserted);
    PointerMap copy;
    if (QelUnordered_QelVoidPtr__QelVoidPtrConstructCopy(&copy, &map) != nullptr) {
      EXPECT_EQ(QelUnordered_QelVoidPtr__QelVoidPtrSize(&copy), inserted);
      QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&copy);
    }
    QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&map);
  });
}

TEST(QelPointerMap, ElementOperationsCopyWhole) {
  int a, b;
  const QelPair_QelVoidPtr__QelVoidPtr pair{&a, &b};
  QelPair_QelVoidPtr__QelVoidPtr copy;
  EXPECT_EQ(QelPair_QelVoidPtr__QelVoidPtrConstructCopy(&copy, &pair), &copy);
  EXPECT_EQ(copy.first, &a);
  EXPECT_EQ(copy.second, &b);
  QelPair_QelVoidPtr__QelVoidPtrDestruct(&copy);
  const QelUnorderedBucket_QelVoidPtr__QelVoidPtr bucket{nullptr, 3};
  QelUnorderedBucket_QelVoidPtr__QelVoidPtr assigned{nullptr, 0};
  EXPECT_EQ(QelUnorderedBucket_QelVoidPtr__QelVoidPtrAssign(&assigned, &bucket), &assigned);
  EXPECT_EQ(assigned.count, 3u);
}

TEST(QelRecord16Vector, CopiesRecordsWhole) {
  CountingAllocator allocator;
  QelVector_QelRecord16 records;
  QelVector_QelRecord16ConstructDefault(&records, allocator);
  for (QelUint8 i = 0; i < 5; ++i) {
    QelRecord16 record;
    for (QelUint8 j = 0; j < 16; ++j) record.bytes[j] = static_cast<QelUint8>(i * 16 + j);
    ASSERT_TRUE(QelVector_QelRecord16PushBack(&records, &record));
  }
  QelVector_QelRecord16 copy;
  ASSERT_NE(QelVector_QelRecord16ConstructCopy(&copy, &records), nullptr);
  ASSERT_EQ(QelVector_QelRecord16Size(&copy), 5u);
  EXPECT_EQ(allocator.sizeOf(copy.begin), 5 * 16u);
  EXPECT_EQ(QelVector_QelRecord16At(&copy, 4)->bytes[15], 79);
  QelRecord16 single;
  QelRecord16ConstructCopy(&single, QelVector_QelRecord16At(&copy, 2));
  EXPECT_EQ(single.bytes[0], 32);
  QelVector_QelRecord16Destruct(&copy);
  QelVector_QelRecord16Destruct(&records);
}

TEST(QelStringToStringMap, OwnsKeysAndValues) {
  CountingAllocator allocator;
  QelUnordered_QelString__QelString map;
  ASSERT_NE(QelUnordered_QelString__QelStringConstruct(&map, &QelStringHash, 0, allocator, allocator), nullptr);
  QelPair_QelString__QelString entry;
  QelStringConstructCStr(&entry.first, "xs", allocator);
  QelStringConstructCStr(&entry.second, "http://www.w3.org/2001/XMLSchema", allocator);
  ASSERT_TRUE(QelUnordered_QelString__QelStringInsert(&map, &entry).second);
  QelPair_QelString__QelStringDestruct(&entry);
  QelString key;
  QelStringConstructCStr(&key, "xs", allocator);
  const auto* node = QelUnordered_QelString__QelStringFind(&map, &key);
  ASSERT_NE(node, QelUnordered_QelString__QelStringEnd(&map));
  EXPECT_STREQ(QelStringCStr(&node->element.second), "http://www.w3.org/2001/XMLSchema");
  QelStringDestruct(&key);
  QelUnordered_QelString__QelStringDestruct(&map);
}

}  // namespace

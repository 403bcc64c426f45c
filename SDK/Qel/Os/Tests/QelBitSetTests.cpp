#include "Os/QelBitSet.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// A bit set destroyed at the end of its scope.
struct Set {
  QelBitSet set{};
  explicit Set(QelAllocator* allocator, std::initializer_list<QelSizeT> bits = {}) {
    QelBitSetConstructDefault(&set, allocator);
    for (QelSizeT bit : bits) EXPECT_TRUE(QelBitSetSet(&set, bit));
  }
  ~Set() { QelBitSetDestruct(&set); }
  QelBitSet* operator&() { return &set; }
  QelSizeT words() const { return static_cast<QelSizeT>(set.end - set.begin); }
};

std::vector<QelSizeT> Bits(const QelBitSet* set) {
  std::vector<QelSizeT> bits;
  for (QelSizeT bit = 0; bit < 64 * static_cast<QelSizeT>(set->end - set->begin); ++bit) {
    if (QelBitSetIsSet(set, bit)) bits.push_back(bit);
  }
  return bits;
}

TEST(QelBitSet, BitsBeyondTheWordsReadAsClearAndClearWithoutMemory) {
  CountingAllocator allocator;
  Set empty(allocator);
  EXPECT_FALSE(QelBitSetIsSet(&empty, 0));
  EXPECT_FALSE(QelBitSetIsSet(&empty, static_cast<QelSizeT>(-1)));
  Set one(allocator, {3});
  EXPECT_FALSE(QelBitSetIsSet(&one, 100000));
  EXPECT_TRUE(QelBitSetClear(&one, 100000));
  EXPECT_TRUE(QelBitSetClear(&empty, 7));
  EXPECT_EQ(allocator.allocations(), 1u);
  EXPECT_EQ(QelBitSetGetWord(&one, 0), 8u);
  EXPECT_EQ(QelBitSetGetWord(&one, 5), 0u);
}

TEST(QelBitSet, SettingBeyondTheWordsAddsZeroWords) {
  CountingAllocator allocator;
  Set set(allocator, {64});
  EXPECT_EQ(set.words(), 2u);
  EXPECT_EQ(QelBitSetGetWord(&set, 0), 0u);
  EXPECT_EQ(QelBitSetGetWord(&set, 1), 1u);
  // Growth reserves the old count on top of the new one.
  EXPECT_TRUE(QelBitSetSet(&set, 64 * 4));
  EXPECT_EQ(set.words(), 5u);
  EXPECT_EQ(static_cast<QelSizeT>(set.set.capacityEnd - set.set.begin), 7u);
}

TEST(QelBitSet, SetRangeFillsWholeWordsAtOnce) {
  CountingAllocator allocator;
  Set set(allocator);
  ASSERT_TRUE(QelBitSetSetRange(&set, 3, 130));
  EXPECT_EQ(QelBitSetGetWord(&set, 0), ~QelUint64{0} << 3);
  EXPECT_EQ(QelBitSetGetWord(&set, 1), ~QelUint64{0});
  EXPECT_EQ(QelBitSetGetWord(&set, 2), 3u);
  EXPECT_EQ(set.words(), 3u);
  EXPECT_EQ(allocator.allocations(), 1u);  // reserved once for 130 bits
  ASSERT_TRUE(QelBitSetSetRange(&set, 200, 200));
  EXPECT_EQ(set.words(), 3u);
}

TEST(QelBitSet, WholeSetOperationsAgreeWithStdSet) {
  CountingAllocator allocator;
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::set<QelSizeT> a, b;
    Set x(allocator), y(allocator);
    for (int i = 0; i < 20; ++i) {
      const QelSizeT bit = random() % (round % 2 == 0 ? 200 : 700);
      (i % 2 == 0 ? a : b).insert(bit);
      ASSERT_TRUE(QelBitSetSet(i % 2 == 0 ? &x : &y, bit));
    }
    if (round % 3 == 0) {  // trailing zero words must not matter
      ASSERT_TRUE(QelBitSetSet(&y, 900));
      QelBitSetClear(&y, 900);
    }
    std::set<QelSizeT> expected = a;
    expected.insert(b.begin(), b.end());
    Set u(allocator);
    ASSERT_NE(QelBitSetAssign(&u, &x), nullptr);
    ASSERT_TRUE(QelBitSetUnion(&u, &y));
    EXPECT_EQ(Bits(&u), std::vector<QelSizeT>(expected.begin(), expected.end()));
    EXPECT_TRUE(QelBitSetContains(&u, &x));
    EXPECT_TRUE(QelBitSetContains(&u, &y));

    std::vector<QelSizeT> difference, intersection;
    for (QelSizeT bit : a) (b.count(bit) ? intersection : difference).push_back(bit);
    Set d(allocator), i(allocator);
    ASSERT_NE(QelBitSetAssign(&d, &x), nullptr);
    ASSERT_NE(QelBitSetAssign(&i, &x), nullptr);
    const QelSizeT words = d.words();
    EXPECT_TRUE(QelBitSetSubtract(&d, &y));
    EXPECT_TRUE(QelBitSetIntersect(&i, &y));
    EXPECT_EQ(d.words(), words);  // never grows nor shrinks
    EXPECT_EQ(Bits(&d), difference);
    EXPECT_EQ(Bits(&i), intersection);
    EXPECT_EQ(QelBitSetContains(&x, &y), std::includes(a.begin(), a.end(), b.begin(), b.end()));
  }
}

TEST(QelBitSet, EmptinessAndContainment) {
  CountingAllocator allocator;
  Set zeros(allocator, {70});
  QelBitSetClear(&zeros, 70);
  Set empty(allocator), some(allocator, {1});
  EXPECT_TRUE(QelBitSetIsEmpty(&zeros));
  EXPECT_TRUE(QelBitSetIsEmpty(&empty));
  EXPECT_FALSE(QelBitSetIsEmpty(&some));
  EXPECT_TRUE(QelBitSetContains(&some, &empty));
  EXPECT_TRUE(QelBitSetContains(&empty, &zeros));
  EXPECT_FALSE(QelBitSetContains(&empty, &some));
}

TEST(QelBitSet, UniformOutsideAMask) {
  CountingAllocator allocator;
  Set mask(allocator, {0, 1, 2, 100, 511});
  Set all(allocator), none(allocator), strayOne(allocator, {5}), maskOnly(allocator, {0, 100});
  ASSERT_TRUE(QelBitSetSetRange(&all, 0, 512));
  Set allButOne(allocator);
  ASSERT_TRUE(QelBitSetSetRange(&allButOne, 0, 512));
  QelBitSetClear(&allButOne, 300);
  EXPECT_TRUE(QelBitSetIsUniformOutside(&all, &mask, 512));
  EXPECT_TRUE(QelBitSetIsUniformOutside(&none, &mask, 512));
  EXPECT_TRUE(QelBitSetIsUniformOutside(&maskOnly, &mask, 512));
  EXPECT_FALSE(QelBitSetIsUniformOutside(&strayOne, &mask, 512));
  EXPECT_FALSE(QelBitSetIsUniformOutside(&allButOne, &mask, 512));
  // A count that is not a multiple of 64 looks at the last bits one by one.
  EXPECT_TRUE(QelBitSetIsUniformOutside(&allButOne, &mask, 300));
  EXPECT_FALSE(QelBitSetIsUniformOutside(&allButOne, &mask, 301));
}

TEST(QelBitSet, ConstructionAndReserve) {
  CountingAllocator allocator;
  QelBitSet set, copy;
  ASSERT_NE(QelBitSetConstructWithBit(&set, 130, allocator), nullptr);
  EXPECT_EQ(Bits(&set), std::vector<QelSizeT>{130});
  ASSERT_NE(QelBitSetConstructCopy(&copy, &set), nullptr);
  EXPECT_EQ(copy.capacityEnd - copy.begin, 3);
  EXPECT_EQ(QelBitSetGetAllocator(&copy), allocator.get());
  EXPECT_TRUE(QelBitSetReserve(&copy, 0));
  EXPECT_TRUE(QelBitSetReserve(&copy, 513));
  EXPECT_EQ(copy.capacityEnd - copy.begin, 9);
  QelBitSetDestruct(&copy);
  QelBitSetDestruct(&set);
}

TEST(QelBitSet, AllocationFailuresLeaveTheSetUsable) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelBitSet set;
    if (QelBitSetConstructWithBit(&set, 200, allocator) == nullptr) {
      EXPECT_EQ(allocator.liveBlocks(), 0u);
      return;
    }
    const bool ranged = QelBitSetSetRange(&set, 300, 700);
    if (ranged) {
      EXPECT_TRUE(QelBitSetIsSet(&set, 699));
    }
    EXPECT_TRUE(QelBitSetIsSet(&set, 200));
    QelBitSet other;
    QelBitSetConstructDefault(&other, allocator);
    if (QelBitSetSet(&other, 2000)) {
      const bool united = QelBitSetUnion(&set, &other);
      EXPECT_EQ(QelBitSetIsSet(&set, 2000), united);
    } else {
      EXPECT_TRUE(QelBitSetIsEmpty(&other));
    }
    QelBitSetDestruct(&other);
    QelBitSetDestruct(&set);
  });
}

}  // namespace

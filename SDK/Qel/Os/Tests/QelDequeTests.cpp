#include "Os/QelPointerDeque.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using Deque = QelDeque_QelVoidPtr;

// Distinct pointer values standing for elements; never dereferenced.
QelVoidPtr Item(std::uintptr_t i) { return reinterpret_cast<QelVoidPtr>(i + 1); }

QelSizeT Capacity(const Deque* deque) { return static_cast<QelSizeT>(deque->blockEnd - deque->blockBegin); }

std::vector<QelVoidPtr> Contents(Deque* deque) {
  std::vector<QelVoidPtr> contents;
  for (QelSizeT i = 0; i < QelDeque_QelVoidPtrSize(deque); ++i) contents.push_back(*QelDeque_QelVoidPtrAt(deque, i));
  return contents;
}

// A deque destroyed at the end of its scope.
struct Pointers {
  Deque deque{};
  explicit Pointers(QelAllocator* allocator) { QelDeque_QelVoidPtrConstructDefault(&deque, allocator); }
  ~Pointers() { QelDeque_QelVoidPtrDestruct(&deque); }
  void Push(std::uintptr_t first, std::uintptr_t last) {
    for (std::uintptr_t i = first; i < last; ++i) {
      const QelVoidPtr item = Item(i);
      ASSERT_TRUE(QelDeque_QelVoidPtrPushBack(&deque, &item));
    }
  }
  void Pop(int n) {
    for (int i = 0; i < n; ++i) QelDeque_QelVoidPtrPopFront(&deque);
  }
};

std::vector<QelVoidPtr> Items(std::uintptr_t first, std::uintptr_t last) {
  std::vector<QelVoidPtr> items;
  for (std::uintptr_t i = first; i < last; ++i) items.push_back(Item(i));
  return items;
}

TEST(QelDeque, FirstBlockHolds31AndThenDoubles) {
  CountingAllocator allocator;
  Pointers q(allocator);
  EXPECT_TRUE(QelDeque_QelVoidPtrIsEmpty(&q.deque));
  EXPECT_EQ(q.deque.blockBegin, nullptr);
  q.Push(0, 31);
  EXPECT_EQ(Capacity(&q.deque), 32u);
  EXPECT_EQ(allocator.sizeOf(q.deque.blockBegin), 32 * sizeof(QelVoidPtr));
  q.Push(31, 32);
  EXPECT_EQ(Capacity(&q.deque), 64u);
  EXPECT_EQ(q.deque.head, q.deque.blockBegin) << "growth unwraps the elements to the block's start";
  EXPECT_EQ(Contents(&q.deque), Items(0, 32));
  EXPECT_EQ(allocator.liveBlocks(), 1u);
}

TEST(QelDeque, CountsAndGrowsAcrossTheWrap) {
  CountingAllocator allocator;
  Pointers q(allocator);
  q.Push(0, 20);
  q.Pop(15);
  q.Push(20, 45);  // tail wraps past the block's end
  ASSERT_EQ(Capacity(&q.deque), 32u);
  EXPECT_LT(q.deque.tail, q.deque.head);
  EXPECT_EQ(QelDeque_QelVoidPtrSize(&q.deque), 30u);
  EXPECT_EQ(Contents(&q.deque), Items(15, 45));
  EXPECT_EQ(*QelDeque_QelVoidPtrFront(&q.deque), Item(15));
  q.Push(45, 47);  // full: grows while wrapped
  EXPECT_EQ(Capacity(&q.deque), 64u);
  EXPECT_EQ(Contents(&q.deque), Items(15, 47));
  q.Pop(32);
  EXPECT_TRUE(QelDeque_QelVoidPtrIsEmpty(&q.deque));
}

TEST(QelDeque, PushingAnElementOfTheDequeItselfSurvivesGrowth) {
  CountingAllocator allocator;
  Pointers q(allocator);
  q.Push(0, 31);
  ASSERT_TRUE(QelDeque_QelVoidPtrPushBack(&q.deque, QelDeque_QelVoidPtrFront(&q.deque)));
  EXPECT_EQ(*QelDeque_QelVoidPtrAt(&q.deque, 31), Item(0));
}

TEST(QelDeque, CopyHoldsExactlyItsElements) {
  CountingAllocator allocator;
  Pointers q(allocator);
  q.Push(0, 30);
  q.Pop(27);
  q.Push(30, 32);  // five elements; the tail wrapped to the block's start
  Deque copy;
  ASSERT_NE(QelDeque_QelVoidPtrConstructCopy(&copy, &q.deque), nullptr);
  EXPECT_EQ(Capacity(&copy), 6u);
  EXPECT_EQ(copy.head, copy.blockBegin);
  EXPECT_EQ(copy.allocator, allocator.get());
  EXPECT_EQ(Contents(&copy), Items(27, 32));
  QelDeque_QelVoidPtrDestruct(&copy);

  Pointers empty(allocator);
  ASSERT_NE(QelDeque_QelVoidPtrConstructCopy(&copy, &empty.deque), nullptr);
  EXPECT_EQ(copy.blockBegin, nullptr);
}

TEST(QelDeque, ReserveRefusesABlockTooSmallForTheElements) {
  CountingAllocator allocator;
  Pointers q(allocator);
  EXPECT_FALSE(QelDeque_QelVoidPtrReserve(&q.deque, 0));
  EXPECT_EQ(allocator.allocations(), 0u);
  q.Push(0, 10);
  const QelVoidPtr* block = q.deque.blockBegin;
  EXPECT_FALSE(QelDeque_QelVoidPtrReserve(&q.deque, 10)) << "10 slots hold only 9 elements";
  EXPECT_FALSE(QelDeque_QelVoidPtrReserve(&q.deque, 3));
  EXPECT_EQ(q.deque.blockBegin, block);
  ASSERT_TRUE(QelDeque_QelVoidPtrReserve(&q.deque, 11));
  EXPECT_EQ(Capacity(&q.deque), 11u);
  EXPECT_EQ(Contents(&q.deque), Items(0, 10));
}

TEST(QelDeque, RefusedBlocksLeaveTheDequeUnchanged) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    Pointers q(allocator);
    std::uintptr_t pushed = 0;
    for (std::uintptr_t i = 0; i < 100; ++i) {
      const QelVoidPtr item = Item(i);
      if (!QelDeque_QelVoidPtrPushBack(&q.deque, &item)) break;
      ++pushed;
    }
    EXPECT_EQ(Contents(&q.deque), Items(0, pushed));
    Deque copy;
    if (QelDeque_QelVoidPtrConstructCopy(&copy, &q.deque) != nullptr) {
      EXPECT_EQ(Contents(&copy), Items(0, pushed));
      QelDeque_QelVoidPtrDestruct(&copy);
    }
  });
  RefusingAllocator limited(RefusingAllocator::kNever, RefusingAllocator::kNoLimit, 31 * sizeof(QelVoidPtr));
  Pointers q(limited);
  const QelVoidPtr item = Item(0);
  EXPECT_FALSE(QelDeque_QelVoidPtrPushBack(&q.deque, &item)) << "32 slots exceed the allocator's largest block";
  EXPECT_EQ(limited.allocations(), 0u);
}

// Random pushes and pops against std::deque.
TEST(QelDeque, BehavesLikeStdDeque) {
  CountingAllocator allocator;
  Pointers q(allocator);
  std::deque<QelVoidPtr> expected;
  std::mt19937 random(17);
  std::uintptr_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    if (random() % 8 < 5 || expected.empty()) {
      const QelVoidPtr item = Item(next++);
      ASSERT_TRUE(QelDeque_QelVoidPtrPushBack(&q.deque, &item));
      expected.push_back(item);
    } else {
      ASSERT_EQ(*QelDeque_QelVoidPtrFront(&q.deque), expected.front());
      QelDeque_QelVoidPtrPopFront(&q.deque);
      expected.pop_front();
    }
    ASSERT_EQ(QelDeque_QelVoidPtrSize(&q.deque), expected.size());
    ASSERT_LT(expected.size(), Capacity(&q.deque));
  }
  EXPECT_EQ(Contents(&q.deque), std::vector<QelVoidPtr>(expected.begin(), expected.end()));
}

}  // namespace

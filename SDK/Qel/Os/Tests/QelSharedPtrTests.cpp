#include "Os/QelSharedPtrInline.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// A pointee type of the tests' own: a node of a singly linked list.
struct QelTestNode;
QEL_SHAREDPTR_DECLARE(QelTestNode)

struct QelTestNode {
  int value;
  QelSharedPtr_QelTestNode next;
  std::atomic<int>* deleted;
};

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

void DeleteNode(QelTestNode* node, QelAllocator* allocator) {
  ++*node->deleted;
  QelSharedPtr_QelTestNodeDestruct(&node->next);
  QelAllocatorDeallocate(allocator, node, sizeof *node);
}

// A node owned by a new shared pointer.
QelSharedPtr_QelTestNode MakeNode(QelAllocator* allocator, int value, std::atomic<int>* deleted,
                                  const QelSharedPtr_QelTestNode* next = nullptr) {
  auto* node = static_cast<QelTestNode*>(QelAllocatorAllocate(allocator, sizeof(QelTestNode)));
  node->value = value;
  node->deleted = deleted;
  node->next = {};
  if (next != nullptr) QelSharedPtr_QelTestNodeConstructCopy(&node->next, next);
  QelSharedPtr_QelTestNode pointer;
  EXPECT_NE(QelSharedPtr_QelTestNodeConstruct(&pointer, node, &DeleteNode, allocator), nullptr);
  return pointer;
}

QelInt Uses(const QelSharedPtr_QelTestNode& p) { return QelSharedPtrRefCountGetUseCount(p.ref); }
QelInt Weaks(const QelSharedPtr_QelTestNode& p) { return __atomic_load_n(&p.ref->weakCount, __ATOMIC_SEQ_CST); }

TEST(QelSharedPtr, ConstructionFailureLeavesTheObjectToTheCaller) {
  RefusingAllocator allocator(1);
  std::atomic<int> deleted{0};
  QelTestNode node = {1, {}, &deleted};
  QelSharedPtr_QelTestNode pointer;
  EXPECT_EQ(QelSharedPtr_QelTestNodeConstruct(&pointer, &node, &DeleteNode, allocator), nullptr);
  EXPECT_EQ(pointer.ref, nullptr);
  EXPECT_EQ(deleted.load(), 0);
  EXPECT_EQ(sizeof(QelSharedPtrRefCount), 8u);
  EXPECT_EQ(sizeof(QelSharedPtr_QelTestNode), 4 * sizeof(void*));
}

TEST(QelSharedPtr, TheLastUseDeletesTheObjectTheLastWeakFreesTheBlock) {
  CountingAllocator allocator;
  std::atomic<int> deleted{0};
  QelSharedPtr_QelTestNode a = MakeNode(allocator, 1, &deleted);
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Weaks(a), 1);
  QelSharedPtr_QelTestNode b;
  QelSharedPtr_QelTestNodeConstructCopy(&b, &a);
  QelWeakPtr_QelTestNode weak;
  QelWeakPtr_QelTestNodeConstructFromSharedPtr(&weak, &a);
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Weaks(a), 2);

  QelSharedPtr_QelTestNode locked;
  ASSERT_EQ(QelSharedPtr_QelTestNodeConstructFromWeakPtr(&locked, &weak), &locked);
  EXPECT_EQ(QelSharedPtr_QelTestNodeGet(&locked)->value, 1);
  QelSharedPtr_QelTestNodeDestruct(&locked);
  QelSharedPtr_QelTestNodeDestruct(&a);
  QelSharedPtr_QelTestNodeDestruct(&b);
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(allocator.liveBlocks(), 1u);  // the count block, held by the weak pointer

  EXPECT_EQ(QelSharedPtr_QelTestNodeConstructFromWeakPtr(&locked, &weak), nullptr);
  EXPECT_EQ(locked.ref, nullptr);
  QelSharedPtr_QelTestNodeDestruct(&locked);  // empty: changes nothing
  QelWeakPtr_QelTestNodeDestruct(&weak);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// A node inside its count block: the deleter takes it apart only.
void DestructNodeInBlock(QelTestNode* node, QelAllocator*) {
  ++*node->deleted;
  QelSharedPtr_QelTestNodeDestruct(&node->next);
}

// With the object carried by the count block: one allocation, the object
// taken apart with the last use and the block (its whole size) given back
// with the last weak unit, as with a block of its own.
TEST(QelSharedPtr, ABlockCarryingItsObjectGoesBackWithTheLastWeakUnit) {
  for (const bool weakOutlives : {false, true}) {
    SCOPED_TRACE(weakOutlives);
    CountingAllocator allocator;
    std::atomic<int> deleted{0};
    QelSharedPtrRefCount* ref = nullptr;
    auto* node = static_cast<QelTestNode*>(QelSharedPtrAllocateWithObject(allocator, sizeof(QelTestNode), &ref));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(node) - reinterpret_cast<char*>(ref), 16);
    EXPECT_EQ(allocator.sizeOf(ref), 16 + sizeof(QelTestNode));
    *node = {7, {}, &deleted};
    QelSharedPtr_QelTestNode a = {ref, node, allocator, &DestructNodeInBlock};
    QelSharedPtr_QelTestNode b;
    QelSharedPtr_QelTestNodeConstructCopy(&b, &a);
    QelWeakPtr_QelTestNode weak;
    QelWeakPtr_QelTestNodeConstructFromSharedPtr(&weak, &a);
    EXPECT_EQ(Uses(a), 2);
    if (!weakOutlives) QelWeakPtr_QelTestNodeDestruct(&weak);
    QelSharedPtr_QelTestNodeDestruct(&a);
    EXPECT_EQ(deleted.load(), 0);
    QelSharedPtr_QelTestNodeDestruct(&b);
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(allocator.liveBlocks(), weakOutlives ? 1u : 0u);
    if (weakOutlives) {
      QelSharedPtr_QelTestNode locked;
      EXPECT_EQ(QelSharedPtr_QelTestNodeConstructFromWeakPtr(&locked, &weak), nullptr);
      QelWeakPtr_QelTestNodeDestruct(&weak);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.liveBytes(), 0u);
  }
}

TEST(QelSharedPtr, AssignmentCountsOnlyBetweenDifferentBlocks) {
  CountingAllocator allocator;
  std::atomic<int> deleted{0};
  QelSharedPtr_QelTestNode a = MakeNode(allocator, 1, &deleted);
  QelSharedPtr_QelTestNode b;
  QelSharedPtr_QelTestNodeConstructCopy(&b, &a);
  QelSharedPtr_QelTestNodeAssign(&a, &a);
  QelSharedPtr_QelTestNodeAssign(&a, &b);
  EXPECT_EQ(Uses(a), 2);
  QelSharedPtr_QelTestNode c = MakeNode(allocator, 2, &deleted);
  QelSharedPtr_QelTestNodeAssign(&a, &c);
  EXPECT_EQ(Uses(b), 1);
  EXPECT_EQ(Uses(c), 2);
  QelSharedPtr_QelTestNodeAssign(&b, &c);  // over the last use of node 1
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(Uses(c), 3);
  QelSharedPtr_QelTestNodeSwap(&a, &b);
  EXPECT_EQ(Uses(c), 3);
  for (QelSharedPtr_QelTestNode* p : {&a, &b, &c}) QelSharedPtr_QelTestNodeDestruct(p);
  EXPECT_EQ(deleted.load(), 2);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// p = p->next where p holds the only use of the node whose field is read.
TEST(QelSharedPtr, AssigningFromInsideTheReleasedObject) {
  CountingAllocator allocator;
  std::atomic<int> deleted{0};
  QelSharedPtr_QelTestNode tail = MakeNode(allocator, 3, &deleted);
  QelSharedPtr_QelTestNode middle = MakeNode(allocator, 2, &deleted, &tail);
  QelSharedPtr_QelTestNode head = MakeNode(allocator, 1, &deleted, &middle);
  QelSharedPtr_QelTestNodeDestruct(&tail);
  QelSharedPtr_QelTestNodeDestruct(&middle);
  std::vector<int> values;
  while (head.ref != nullptr) {
    values.push_back(head.object->value);
    QelSharedPtr_QelTestNodeAssign(&head, &head.object->next);
  }
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(deleted.load(), 3);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelSharedPtr, WeakAssignmentAndComparison) {
  CountingAllocator allocator;
  std::atomic<int> deleted{0};
  QelSharedPtr_QelTestNode a = MakeNode(allocator, 1, &deleted);
  QelSharedPtr_QelTestNode b = MakeNode(allocator, 2, &deleted);
  QelWeakPtr_QelTestNode wa, wb, copy;
  QelWeakPtr_QelTestNodeConstructFromSharedPtr(&wa, &a);
  QelWeakPtr_QelTestNodeConstructFromSharedPtr(&wb, &b);
  QelWeakPtr_QelTestNodeConstructCopy(&copy, &wa);
  EXPECT_TRUE(QelWeakPtr_QelTestNodeEqual(&copy, &wa));
  EXPECT_FALSE(QelWeakPtr_QelTestNodeEqual(&copy, &wb));
  QelSharedPtr_QelTestNodeDestruct(&a);  // node 1 goes; its block stays for the weak pointers
  QelWeakPtr_QelTestNodeAssign(&copy, &copy);
  QelWeakPtr_QelTestNodeAssign(&copy, &wb);
  QelWeakPtr_QelTestNodeAssign(&wa, &wb);  // the last weak unit of node 1's block
  EXPECT_EQ(allocator.liveBlocks(), 2u);   // node 2 and its block
  EXPECT_EQ(Weaks(b), 4);

  // Two blocks around the same object compare equal as shared pointers.
  QelSharedPtr_QelTestNode other;
  QelSharedPtr_QelTestNodeConstruct(&other, b.object, &DeleteNode, allocator);
  EXPECT_TRUE(QelSharedPtr_QelTestNodeEqual(&other, &b));
  EXPECT_FALSE(QelSharedPtr_QelTestNodeLess(&other, &b));
  other.object = nullptr;
  EXPECT_TRUE(QelSharedPtr_QelTestNodeLess(&other, &b));
  QelAllocatorDeallocate(allocator, other.ref, sizeof(QelSharedPtrRefCount));

  for (QelWeakPtr_QelTestNode* w : {&wa, &wb, &copy}) QelWeakPtr_QelTestNodeDestruct(w);
  QelSharedPtr_QelTestNodeDestruct(&b);
  EXPECT_EQ(deleted.load(), 2);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Threads copy, lock and drop pointers to one object: it is deleted exactly
// once, by whichever thread drops the last use, and every lock that succeeds
// sees it alive.
TEST(QelSharedPtr, CountsAcrossThreadsConcurrency) {
  CountingAllocator allocator;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> deleted{0};
    QelSharedPtr_QelTestNode owner = MakeNode(allocator, 7, &deleted);
    QelWeakPtr_QelTestNode weak;
    QelWeakPtr_QelTestNodeConstructFromSharedPtr(&weak, &owner);
    std::vector<QelSharedPtr_QelTestNode> copies(4);
    for (auto& copy : copies) QelSharedPtr_QelTestNodeConstructCopy(&copy, &owner);
    QelSharedPtr_QelTestNodeDestruct(&owner);
    std::atomic<int> badLocks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        QelWeakPtr_QelTestNode mine;
        QelWeakPtr_QelTestNodeConstructCopy(&mine, &weak);
        for (int i = 0; i < 200; ++i) {
          QelSharedPtr_QelTestNode locked;
          if (QelSharedPtr_QelTestNodeConstructFromWeakPtr(&locked, &mine) != nullptr) {
            if (locked.object->value != 7 || deleted.load() != 0) ++badLocks;
            QelSharedPtr_QelTestNodeDestruct(&locked);
          }
        }
        QelSharedPtr_QelTestNodeDestruct(&copies[t]);
        QelWeakPtr_QelTestNodeDestruct(&mine);
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(badLocks.load(), 0);
    QelWeakPtr_QelTestNodeDestruct(&weak);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
  }
}

}  // namespace

#include "Os/QelMultiPoolAllocator.h"
#include "Os/QelPoolAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::Matches;
using qel::test::RecordingConsumer;
using qel::test::WaitFor;

constexpr QelSizeT kSlotHeader = sizeof(QelPoolAllocatorSlot);
constexpr QelSizeT kPageHeader = sizeof(QelPoolAllocatorPage);

QelSizeT SlotSizeFor(QelSizeT blockSize) { return (blockSize + 7) / 8 * 8 + kSlotHeader; }

// Hands out pages from one buffer, back to back, so that a test knows what
// lies behind a page.
class ArenaAllocator {
 public:
  ArenaAllocator() { QelAllocatorConstruct(&record_, &Allocate, &Deallocate, sizeof buffer_, this); }
  operator QelAllocator*() { return &record_; }
  char* next() { return buffer_ + used_; }

 private:
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    auto* self = static_cast<ArenaAllocator*>(allocator->context);
    if (self->used_ + size > sizeof self->buffer_) return nullptr;
    void* block = self->buffer_ + self->used_;
    self->used_ += (size + 7) / 8 * 8;
    return block;
  }
  static void Deallocate(QelAllocator*, void*, QelSizeT) {}
  QelAllocator record_;
  alignas(16) char buffer_[8192] = {};
  QelSizeT used_ = 0;
};

class QelPoolAllocators : public qel::test::OsRuntimeTest {
 protected:
  QelAllocator* Make(QelAllocator* pool, QelSizeT blockSize, QelSizeT blocksPerPage) {
    return QelPoolAllocatorConstruct(pool, pages_, records_, blockSize, blocksPerPage);
  }
  qel::test::CountingAllocator pages_;
  qel::test::CountingAllocator records_;
};

TEST_F(QelPoolAllocators, GeometryFollowsTheBlockSizeAndCount) {
  const struct {
    QelSizeT blockSize, blocksPerPage, maximum;
  } cases[] = {{96, 42, 96}, {16, 256, 16}, {28, 146, 28}, {48, 200, 48}, {1, 1, 4}};
  for (const auto& c : cases) {
    QelAllocator pool;
    ASSERT_EQ(Make(&pool, c.blockSize, c.blocksPerPage), &pool);
    EXPECT_EQ(pool.maxSingleAllocation, c.maximum);
    auto* record = static_cast<QelPoolAllocator*>(pool.context);
    EXPECT_EQ(record->slotSize, SlotSizeFor(c.blockSize));
    EXPECT_EQ(pages_.liveBlocks(), 0u);  // no page before the first block
    void* block = QelAllocatorAllocate(&pool, c.maximum);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
    EXPECT_EQ(pages_.liveBytes(), SlotSizeFor(c.blockSize) * c.blocksPerPage + kPageHeader);
    QelAllocatorDeallocate(&pool, block, c.maximum);
    QelPoolAllocatorDestruct(&pool);
    EXPECT_EQ(pool.context, nullptr);
  }
}

TEST_F(QelPoolAllocators, ConstructionRefusalsAreCountedAndLogged) {
  RecordingConsumer recording("error@QelPoolAllocator");
  QelAllocator pool;
  EXPECT_EQ(Make(&pool, 0, 4), nullptr);
  EXPECT_EQ(Make(&pool, 8, 0), nullptr);
  qel::test::CountingAllocator small(100);
  // Too large is tested first, even when the block size is 0 as well.
  EXPECT_EQ(QelPoolAllocatorConstruct(&pool, small, records_, 0, 10), nullptr);
  EXPECT_EQ(QelPoolAllocatorConstruct(&pool, pages_, records_, static_cast<QelSizeT>(-1), 1), nullptr);
  qel::test::RefusingAllocator refusing(1);
  EXPECT_EQ(QelPoolAllocatorConstruct(&pool, pages_, refusing, 8, 4), nullptr);
  EXPECT_FALSE(QelPoolAllocatorInitialize());
  QelPoolAllocatorUninitialize();
  EXPECT_FALSE(QelPoolAllocatorIsInitialized());
  EXPECT_EQ(Make(&pool, 8, 4), nullptr);
  QelPoolAllocatorUninitialize();
  ASSERT_TRUE(QelPoolAllocatorInitialize());
  EXPECT_EQ(
      recording.messages(),
      (std::vector<std::string>{"Invalid Construct Parameters", "Invalid Construct Parameters",
                                "Requested Page Is Too Large", "Requested Page Is Too Large", "Initialization Failed",
                                "Already Initialized", "Not Initialized", "Not Initialized"}));
  EXPECT_EQ(recording.records()[0].function, "QelPoolAllocatorStatAdd_");
}

TEST_F(QelPoolAllocators, SizesUpToTheBlockSizeAreServed) {
  RecordingConsumer recording("error@QelPoolAllocator");
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 24, 4), nullptr);
  void* empty = QelAllocatorAllocate(&pool, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(QelAllocatorAllocate(&pool, 25), nullptr);
  EXPECT_EQ(recording.messages(), (std::vector<std::string>{"Invalid Allocation Size"}));
  QelAllocatorDeallocate(&pool, empty, 0);
  QelPoolAllocatorDestruct(&pool);
}

// Fresh pages are used in address order; released blocks wait behind every
// block that was free before them.
TEST_F(QelPoolAllocators, ReleasedBlocksAreReusedFirstInFirstOut) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 16, 2), nullptr);
  void* blocks[3];
  for (void*& block : blocks) block = QelAllocatorAllocate(&pool, 16);
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&pool), 2);
  EXPECT_EQ(pages_.liveBlocks(), 2u);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 1);
  QelAllocatorDeallocate(&pool, blocks[0], 16);
  void* fourth = QelAllocatorAllocate(&pool, 16);
  EXPECT_EQ(static_cast<char*>(fourth), static_cast<char*>(blocks[2]) + SlotSizeFor(16));
  EXPECT_EQ(QelAllocatorAllocate(&pool, 16), blocks[0]);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 0);
  EXPECT_EQ(QelPoolAllocatorGetFreePageCount(&pool), 0);
  for (void* block : {blocks[0], blocks[1], blocks[2], fourth}) QelAllocatorDeallocate(&pool, block, 16);
  EXPECT_EQ(QelPoolAllocatorGetFreePageCount(&pool), 2);
  QelPoolAllocatorDestruct(&pool);
}

TEST_F(QelPoolAllocators, DoubleAndStrayReleasesAreRefused) {
  ArenaAllocator arena;
  QelAllocator pool;
  ASSERT_NE(QelPoolAllocatorConstruct(&pool, arena, records_, 8, 2), nullptr);
  char* page = arena.next();
  void* first = QelAllocatorAllocate(&pool, 8);
  void* second = QelAllocatorAllocate(&pool, 8);
  RecordingConsumer recording("error@QelPoolAllocator");
  QelAllocatorDeallocate(&pool, first, 8);
  QelAllocatorDeallocate(&pool, first, 8);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 1);
  // A pointer behind the second slot's header that is not a slot boundary:
  // its "header" names the page, but its offset is no multiple of the slot.
  std::memcpy(second, &page, sizeof page);
  QelAllocatorDeallocate(&pool, static_cast<char*>(second) + kSlotHeader, 8);
  // A fake slot right behind the page, on the next slot boundary.
  char* behind = arena.next();
  ASSERT_EQ(behind, page + kPageHeader + 2 * SlotSizeFor(8));
  std::memcpy(behind, &page, sizeof page);
  behind[sizeof page] = 1;  // "in use"
  QelAllocatorDeallocate(&pool, behind + kSlotHeader, 8);
  // A header naming no page, and the block of slot address 0.
  char fake[64] = {};
  QelAllocatorDeallocate(&pool, fake + kSlotHeader, 8);
  QelAllocatorDeallocate(&pool, reinterpret_cast<void*>(kSlotHeader), 8);
  // Too large a size is reported and the release goes on.
  QelAllocatorDeallocate(&pool, second, 9);
  EXPECT_EQ(recording.messages(),
            (std::vector<std::string>{"Block is already deallocated", "Invalid user pointer", "Invalid user pointer",
                                      "Invalid user pointer", "Invalid user pointer", "Invalid Allocation Size"}));
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 2);
  QelPoolAllocatorDestruct(&pool);
}

TEST_F(QelPoolAllocators, DestroyingWithBlocksOutWarnsAndGivesEveryPageBack) {
  for (int out : {1, 2}) {
    QelAllocator pool;
    ASSERT_NE(Make(&pool, 96, 42), nullptr);
    for (int i = 0; i < out; ++i) ASSERT_NE(QelAllocatorAllocate(&pool, 96), nullptr);
    RecordingConsumer recording("warning@QelPoolAllocator");
    QelPoolAllocatorDestruct(&pool);
    const std::string expected = "Pool allocator was destructed with " + std::to_string(out) + " unreleased block" +
                                 (out == 1 ? "" : "s") + " of size " + std::to_string(SlotSizeFor(96));
    EXPECT_EQ(recording.messages(), (std::vector<std::string>{expected}));
    EXPECT_EQ(recording.records()[0].function, "QelPoolAllocatorDestruct");
    pages_.ExpectNoLeaks();
    records_.ExpectNoLeaks();
  }
}

TEST_F(QelPoolAllocators, TrimmingGivesBackWholeFreePages) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 16, 2), nullptr);
  QelSizeT pagesBefore, bytesBefore;
  QelPoolAllocatorGetUsage(&pagesBefore, &bytesBefore);
  void* blocks[5];
  for (void*& block : blocks) block = QelAllocatorAllocate(&pool, 16);
  QelSizeT pages, bytes;
  QelPoolAllocatorGetUsage(&pages, &bytes);
  EXPECT_EQ(pages - pagesBefore, 3u);
  EXPECT_EQ(bytes - bytesBefore, 3 * (2 * SlotSizeFor(16) + kPageHeader));
  for (int i = 0; i < 4; ++i) QelAllocatorDeallocate(&pool, blocks[i], 16);
  EXPECT_EQ(QelPoolAllocatorReleaseFreePages(&pool), 2);
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&pool), 1);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 1);  // the third page's other slot
  QelPoolAllocatorGetUsage(&pages, &bytes);
  EXPECT_EQ(pages - pagesBefore, 1u);
  EXPECT_EQ(bytes - bytesBefore, 2 * SlotSizeFor(16) + kPageHeader);
  QelAllocatorDeallocate(&pool, blocks[4], 16);
  EXPECT_EQ(QelPoolAllocatorReleaseFreePages(&pool), 1);
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&pool), 0);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 0);
  EXPECT_EQ(QelPoolAllocatorGetFreePageCount(&pool), 0);
  void* again = QelAllocatorAllocate(&pool, 16);
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&pool), 1);
  QelAllocatorDeallocate(&pool, again, 16);
  QelPoolAllocatorDestruct(&pool);
}

TEST_F(QelPoolAllocators, OperationsCheckTheirPool) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 8, 2), nullptr);
  RecordingConsumer recording("error@QelPoolAllocator");
  QelAllocator empty = {pool.allocate, pool.deallocate, 8, nullptr};
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&empty), -1);
  EXPECT_EQ(QelAllocatorAllocate(&empty, 0), nullptr);
  QelAllocatorDeallocate(&empty, &empty, 0);
  char notAPool[sizeof(QelPoolAllocator)] = "QelPoolAllocatoR";
  QelAllocator foreign = {pool.allocate, pool.deallocate, 8, notAPool};
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&foreign), -1);
  EXPECT_EQ(QelPoolAllocatorReleaseFreePages(&foreign), -1);
  EXPECT_FALSE(QelPoolAllocatorReconfigure(&foreign, 8, 2));
  QelPoolAllocatorUninitialize();
  EXPECT_EQ(QelPoolAllocatorGetFreePageCount(&pool), -1);
  void* block = QelAllocatorAllocate(&pool, 8);  // still served
  EXPECT_NE(block, nullptr);
  QelAllocatorDeallocate(&pool, block, 8);
  ASSERT_TRUE(QelPoolAllocatorInitialize());
  QelPoolAllocatorDestruct(&pool);
  EXPECT_EQ(recording.messages(),
            (std::vector<std::string>{"Null Pool Allocator Pointer", "Null Pool Allocator Pointer",
                                      "Null Pool Allocator Pointer", "Invalid Allocator Type", "Invalid Allocator Type",
                                      "Invalid Allocator Type", "Not Initialized"}));
}

TEST_F(QelPoolAllocators, StatisticsAreLoggedAsATable) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 8, 2), nullptr);
  void* block = QelAllocatorAllocate(&pool, 8);
  QelAllocatorDeallocate(&pool, block, 8);
  RecordingConsumer recording("debug@QelPoolAllocator");
  QelPoolAllocatorLogStatistics();
  ASSERT_EQ(recording.records().size(), 1u);
  EXPECT_EQ(recording.records()[0].function, "QelPoolAllocatorLogBuf_");
  const std::vector<std::string> lines = qel::test::Split(recording.messages()[0], "\n");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "QEL Pool Allocator statistics");
  EXPECT_EQ(lines[2], "-------------------------------------------");
  EXPECT_EQ(lines[3], "  0 :      1      1      1      0      0 ");
  EXPECT_TRUE(Matches(lines[4], "  5 : *")) << lines[4];
  EXPECT_EQ(lines[4].size(), 6 + 5 * 7u);
  EXPECT_EQ(lines[6].size(), 6 + 3 * 7u);
  EXPECT_EQ(lines[7], "");
  QelPoolAllocatorDestruct(&pool);
}

// Blocks of the old geometry never reach the new free list; a collection
// pass gives back the old pages that are free already.
TEST_F(QelPoolAllocators, ReconfiguringRetiresThePagesInUse) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 8, 2), nullptr);
  void* blocks[3];
  for (void*& block : blocks) block = QelAllocatorAllocate(&pool, 8);
  QelAllocatorDeallocate(&pool, blocks[2], 8);  // the second page is free again
  ASSERT_TRUE(QelPoolAllocatorReconfigure(&pool, 40, 3));
  auto* record = static_cast<QelPoolAllocator*>(pool.context);
  ASSERT_NE(record->collectionThread, nullptr);
  EXPECT_STREQ(record->collectionThread->name, "PoolAllocGCThread");
  EXPECT_TRUE(WaitFor([&] {
    qel::MutexLock lock(&record->lock);
    return pages_.liveBlocks() == 1;
  }));
  EXPECT_EQ(QelPoolAllocatorGetPageCount(&pool), 0);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 0);
  void* large = QelAllocatorAllocate(&pool, 40);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 2);
  QelAllocatorDeallocate(&pool, blocks[0], 8);
  QelAllocatorDeallocate(&pool, blocks[1], 8);
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), 2);  // not queued with the new size
  EXPECT_EQ(QelPoolAllocatorReleaseFreePages(&pool), 1);   // the old page, free now
  QelAllocatorDeallocate(&pool, large, 40);
  RecordingConsumer recording("warning@QelPoolAllocator");
  QelPoolAllocatorDestruct(&pool);  // waits for the collection thread's pause
  EXPECT_TRUE(recording.records().empty());
}

TEST_F(QelPoolAllocators, AllocationsFromManyThreadsAreAllCountedConcurrency) {
  QelAllocator pool;
  ASSERT_NE(Make(&pool, 32, 16), nullptr);
  QelSizeT pagesBefore, bytes;
  QelPoolAllocatorGetUsage(&pagesBefore, &bytes);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<void*> held;
      for (int i = 0; i < 5000; ++i) {
        held.push_back(QelAllocatorAllocate(&pool, 32));
        ASSERT_NE(held.back(), nullptr);
        std::memset(held.back(), i, 32);
        if (i % 3 == 0) {
          QelAllocatorDeallocate(&pool, held.front(), 32);
          held.erase(held.begin());
        }
      }
      for (void* block : held) QelAllocatorDeallocate(&pool, block, 32);
    });
  }
  for (std::thread& thread : threads) thread.join();
  QelSizeT pages;
  QelPoolAllocatorGetUsage(&pages, &bytes);
  EXPECT_EQ(static_cast<QelInt>(pages - pagesBefore), QelPoolAllocatorGetPageCount(&pool));
  EXPECT_EQ(QelPoolAllocatorGetFreeBlockCount(&pool), QelPoolAllocatorGetPageCount(&pool) * 16);
  QelPoolAllocatorDestruct(&pool);
}

TEST_F(QelPoolAllocators, MultiSizePoolsComeAndGoBySize) {
  qel::test::CountingAllocator parent;
  QelAllocator multi;
  ASSERT_NE(QelMultiPoolAllocatorConstruct(&multi, parent, 16, 4), nullptr);
  auto* record = static_cast<QelMultiPoolAllocator*>(multi.context);
  void* small = QelAllocatorAllocate(&multi, 16);
  void* large = QelAllocatorAllocate(&multi, 32);
  void* larger = QelAllocatorAllocate(&multi, 48);
  ASSERT_EQ(QelVector_QelMultiPoolEntrySize(&record->entries), 3u);
  EXPECT_EQ(record->entries.begin[1].blockSize, 32u);
  QelAllocatorDeallocate(&multi, large, 32);
  // Ten minutes without use make the 32- and 48-byte pools idle.
  for (QelMultiPoolEntry* entry = record->entries.begin + 1; entry != record->entries.end; ++entry) {
    entry->lastUse -= 601 * QelTime{1000000000};
  }
  void* second = QelAllocatorAllocate(&multi, 16);
  EXPECT_FALSE(record->entries.begin[0].idle);
  EXPECT_TRUE(record->entries.begin[1].idle);
  EXPECT_TRUE(record->entries.begin[2].idle);
  // The next release sweeps the idle pool without live blocks.
  QelAllocatorDeallocate(&multi, second, 16);
  ASSERT_EQ(QelVector_QelMultiPoolEntrySize(&record->entries), 2u);
  EXPECT_EQ(record->entries.begin[1].blockSize, 48u);
  QelAllocatorDeallocate(&multi, larger, 48);
  EXPECT_EQ(QelVector_QelMultiPoolEntrySize(&record->entries), 1u);
  QelAllocatorDeallocate(&multi, small, 16);
  QelAllocatorDeallocate(&multi, small, 24);  // no pool of that size: nothing happens
  QelMultiPoolAllocatorDestruct(&multi);
}

TEST_F(QelPoolAllocators, EveryAllocationFailureIsUndone) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& parent) {
    QelAllocator multi;
    if (QelMultiPoolAllocatorConstruct(&multi, parent, 16, 4) == nullptr) return;
    void* a = QelAllocatorAllocate(&multi, 16);
    void* b = QelAllocatorAllocate(&multi, 24);
    if (a != nullptr) QelAllocatorDeallocate(&multi, a, 16);
    if (b != nullptr) QelAllocatorDeallocate(&multi, b, 24);
    QelMultiPoolAllocatorDestruct(&multi);
  });
}

}  // namespace

#include "Os/QelDataBuffer.h"
#include "Os/QelDataBufferKeeper.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelRefCount.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// Header (count, capacity, allocator pointer) and slack around the data.
constexpr QelSizeT kOverhead = sizeof(QelDataBufferStorage) + QEL_DATA_BUFFER_STORAGE_SLACK;

// What copying a buffer does: the same block, data and length, one more reference.
QelDataBuffer Share(QelDataBuffer* source) {
  ++source->storage->count;
  return *source;
}

void Write(QelDataBuffer* buffer, const std::string& bytes) {
  std::memcpy(buffer->data, bytes.data(), bytes.size());
  buffer->length = static_cast<QelUint>(bytes.size());
  buffer->bitPosition = buffer->length * 8;
}

std::string Content(const QelDataBuffer* buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->data), buffer->length);
}

// A buffer destroyed at the end of its scope.
struct Buffer {
  QelDataBuffer buffer{};
  Buffer(QelSizeT capacity, QelAllocator* allocator, const std::string& bytes = "") {
    EXPECT_NE(QelDataBufferConstruct(&buffer, capacity, allocator), nullptr);
    if (!bytes.empty()) Write(&buffer, bytes);
  }
  explicit Buffer(QelDataBuffer shared) : buffer(shared) {}
  ~Buffer() { QelDataBufferDestruct(&buffer); }
  QelDataBuffer* operator->() { return &buffer; }
};

TEST(QelDataBufferStorage, BlockHoldsHeaderDataAndSlack) {
  CountingAllocator allocator;
  QelDataBufferStorage* storage = QelDataBufferStorageCreate(100, allocator);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(allocator.sizeOf(storage), 100 + kOverhead);
  EXPECT_EQ(kOverhead, 24u) << "16-byte header on a 64-bit platform, 8 bytes of slack";
  EXPECT_EQ(storage->count, 1);
  EXPECT_EQ(storage->capacity, 100u);
  EXPECT_EQ(storage->allocator, allocator.get());
  std::memset(QelDataBufferStorageData(storage), 0xAB, 100 + QEL_DATA_BUFFER_STORAGE_SLACK);
  QelDataBufferStorageFree(storage);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelDataBufferStorage, RefusesCapacitiesBeyondItsFieldOrTheAllocator) {
  CountingAllocator allocator(1000);
  EXPECT_EQ(QelDataBufferStorageCreate(QelSizeT{1} << 32, allocator), nullptr);
  EXPECT_EQ(QelDataBufferStorageCreate(1000, allocator), nullptr);
  EXPECT_EQ(allocator.allocations(), 0u);
  QelDataBufferStorage* largest = QelDataBufferStorageCreate(1000 - kOverhead, allocator);
  ASSERT_NE(largest, nullptr);
  QelDataBufferStorageFree(largest);
}

TEST(QelDataBuffer, ConstructWithAndWithoutABlock) {
  CountingAllocator allocator;
  Buffer none(0, allocator);
  EXPECT_EQ(none->storage, nullptr);
  EXPECT_EQ(none->data, nullptr);
  EXPECT_TRUE(QelDataBufferIsExclusive(&none.buffer));
  Buffer some(16, allocator);
  ASSERT_NE(some->storage, nullptr);
  EXPECT_EQ(some->data, QelDataBufferStorageData(some->storage));
  EXPECT_EQ(some->length, 0u);
  EXPECT_EQ(some->bitPosition, 0u);
  EXPECT_EQ(allocator.liveBlocks(), 1u);
}

TEST(QelDataBuffer, CopiesShareTheBlockUntilOneWrites) {
  CountingAllocator allocator;
  Buffer original(10, allocator, "hello");
  Buffer copy(Share(&original.buffer));
  EXPECT_EQ(allocator.liveBlocks(), 1u);
  EXPECT_FALSE(QelDataBufferIsExclusive(&original.buffer));
  EXPECT_FALSE(QelDataBufferIsExclusive(&copy.buffer));

  ASSERT_TRUE(QelDataBufferMakeExclusive(&copy.buffer));
  EXPECT_EQ(allocator.liveBlocks(), 2u);
  EXPECT_NE(copy->storage, original->storage);
  EXPECT_EQ(copy->storage->capacity, 10u);
  EXPECT_TRUE(QelDataBufferIsExclusive(&original.buffer));
  EXPECT_EQ(Content(&copy.buffer), "hello");
  EXPECT_EQ(copy->bitPosition, 40u);
  copy->data[0] = 'j';
  EXPECT_EQ(Content(&original.buffer), "hello");
  EXPECT_EQ(Content(&copy.buffer), "jello");

  const QelDataBufferStorage* own = copy->storage;
  EXPECT_TRUE(QelDataBufferMakeExclusive(&copy.buffer));
  EXPECT_EQ(copy->storage, own) << "an exclusive buffer keeps its block";
}

TEST(QelDataBuffer, MakeExclusiveCopiesTheRoomFromTheDataPointer) {
  CountingAllocator allocator;
  Buffer original(100, allocator);
  for (int i = 0; i < 100; ++i) original->data[i] = static_cast<QelUint8>(i);
  original->data += 10;
  original->length = 3;
  Buffer copy(Share(&original.buffer));
  ASSERT_TRUE(QelDataBufferMakeExclusive(&copy.buffer));
  EXPECT_EQ(copy->storage->capacity, 90u);
  EXPECT_EQ(allocator.sizeOf(copy->storage), 90 + kOverhead);
  EXPECT_EQ(std::memcmp(copy->data, original->data, 90), 0);
  EXPECT_EQ(copy->length, 3u);
  original->data -= 10;  // the block's first byte again, for the release
}

TEST(QelDataBuffer, ReserveKeepsTheContentAndReallocatesOnlyWhenNeeded) {
  CountingAllocator allocator, other;
  Buffer buffer(20, allocator, "abc");
  const QelDataBufferStorage* block = buffer->storage;
  ASSERT_TRUE(QelDataBufferReserve(&buffer.buffer, 20, other));
  EXPECT_EQ(buffer->storage, block) << "exclusive with enough room";

  Buffer copy(Share(&buffer.buffer));
  ASSERT_TRUE(QelDataBufferReserve(&copy.buffer, 5, other));
  EXPECT_NE(copy->storage, block) << "a shared block is never written";
  EXPECT_EQ(copy->storage->capacity, 5u);
  EXPECT_EQ(copy->storage->allocator, other.get());
  EXPECT_EQ(Content(&copy.buffer), "abc");
  EXPECT_EQ(copy->bitPosition, 24u);
  EXPECT_TRUE(QelDataBufferIsExclusive(&buffer.buffer));

  ASSERT_TRUE(QelDataBufferReserve(&buffer.buffer, 64, allocator));
  EXPECT_EQ(buffer->storage->capacity, 64u);
  EXPECT_EQ(Content(&buffer.buffer), "abc");

  Buffer none(0, allocator);
  EXPECT_TRUE(QelDataBufferReserve(&none.buffer, 0, allocator));
  EXPECT_EQ(none->storage, nullptr);
}

TEST(QelDataBuffer, ReserveRefusesRoomBelowTheContent) {
  CountingAllocator allocator;
  Buffer buffer(50, allocator, std::string(40, 'x'));
  Buffer copy(Share(&buffer.buffer));
  const std::size_t allocations = allocator.allocations();
  EXPECT_FALSE(QelDataBufferReserve(&copy.buffer, 39, allocator));
  EXPECT_EQ(allocator.allocations(), allocations);
  EXPECT_EQ(copy->storage, buffer->storage);
  EXPECT_EQ(Content(&copy.buffer), std::string(40, 'x'));
}

TEST(QelDataBuffer, ReserveEmptyDiscardsOnlyWhenItReallocates) {
  CountingAllocator allocator;
  Buffer buffer(20, allocator, "keep");
  ASSERT_TRUE(QelDataBufferReserveEmpty(&buffer.buffer, 10, allocator));
  EXPECT_EQ(Content(&buffer.buffer), "keep");
  ASSERT_TRUE(QelDataBufferReserveEmpty(&buffer.buffer, 30, allocator));
  EXPECT_EQ(buffer->storage->capacity, 30u);
  EXPECT_EQ(buffer->length, 0u);
  EXPECT_EQ(buffer->bitPosition, 0u);
  EXPECT_EQ(allocator.liveBlocks(), 1u);
}

TEST(QelDataBuffer, RefusedAllocationsLeaveTheBufferUnchanged) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelDataBuffer original;
    if (QelDataBufferConstruct(&original, 8, allocator) == nullptr) return;
    Write(&original, "data");
    QelDataBuffer copy = Share(&original);
    const QelDataBuffer before = copy;
    const auto unchanged = [&] {
      EXPECT_EQ(copy.storage, before.storage);
      EXPECT_EQ(copy.data, before.data);
      EXPECT_EQ(Content(&copy), "data");
    };
    if (!QelDataBufferMakeExclusive(&copy)) unchanged();
    QelDataBuffer third = Share(&original);
    if (!QelDataBufferReserve(&third, 16, allocator)) {
      EXPECT_EQ(third.storage, original.storage);
    }
    if (!QelDataBufferReserveEmpty(&original, 32, allocator)) {
      EXPECT_EQ(Content(&original), "data");
    }
    QelDataBufferDestruct(&third);
    QelDataBufferDestruct(&copy);
    QelDataBufferDestruct(&original);
  });
}

TEST(QelDataBuffer, EqualityAndOrder) {
  CountingAllocator allocator;
  struct Case {
    std::string a, b;
    bool equal, less, greater;
  } cases[] = {
      {"ab", "abc", false, true, false},    {"abc", "abd", false, true, false}, {"\x7f", "\x80", false, true, false},
      {"same", "same", true, false, false}, {"", "a", false, true, false},      {"", "", true, false, false},
      {"b", "abc", false, false, true},
  };
  for (const Case& c : cases) {
    Buffer a(8, allocator, c.a), b(8, allocator, c.b);
    EXPECT_EQ(QelDataBufferEqual(&a.buffer, &b.buffer), c.equal) << c.a << " = " << c.b;
    EXPECT_EQ(QelDataBufferLess(&a.buffer, &b.buffer), c.less) << c.a << " < " << c.b;
    EXPECT_EQ(QelDataBufferLess(&b.buffer, &a.buffer), c.greater) << c.b << " < " << c.a;
  }
  Buffer whole(8, allocator, "abcd");
  Buffer prefix(Share(&whole.buffer));
  prefix->length = 2;
  EXPECT_TRUE(QelDataBufferLess(&prefix.buffer, &whole.buffer)) << "sharing the data pointer: by length";
  EXPECT_FALSE(QelDataBufferEqual(&prefix.buffer, &whole.buffer));
  prefix->length = 4;
  EXPECT_TRUE(QelDataBufferEqual(&prefix.buffer, &whole.buffer));
}

TEST(QelDataBuffer, SwapExchangesTheRecords) {
  CountingAllocator allocator;
  Buffer a(8, allocator, "a"), b(0, allocator);
  const QelDataBufferStorage* block = a->storage;
  EXPECT_TRUE(QelDataBufferSwap(&a.buffer, &b.buffer));
  EXPECT_EQ(a->storage, nullptr);
  EXPECT_EQ(b->storage, block);
  EXPECT_EQ(Content(&b.buffer), "a");
  EXPECT_EQ(block->count, 1);
}

std::atomic<int> destroyed;
void CountDestruction(QelRefCount*) { ++destroyed; }

TEST(QelRefCount, TheLastDecrementDestroysOnce) {
  destroyed = 0;
  QelRefCount count;
  ASSERT_EQ(QelRefCountConstruct(&count, &CountDestruction), &count);
  EXPECT_EQ(count.count, 1);
  const auto churn = [&] {
    for (int i = 0; i < 10000; ++i) {
      QelRefCountIncrement(&count);
      QelRefCountDecrement(&count);
    }
  };
  std::thread first(churn), second(churn);
  first.join();
  second.join();
  EXPECT_EQ(destroyed, 0);
  QelRefCountIncrement(&count);
  QelRefCountDecrement(&count);
  EXPECT_EQ(destroyed, 0);
  QelRefCountDecrement(&count);
  EXPECT_EQ(destroyed, 1);
  QelRefCountDestruct(&count);
  EXPECT_EQ(count.count, 0);
}

// A kept block serves use after use without allocating; one still held
// elsewhere is left to its holder, and a second use at the same time gets
// a block of its own.
TEST(QelDataBufferKeeper, ReusesItsBlockOnlyWhenNobodyHoldsIt) {
  CountingAllocator counting;
  QelDataBufferKeeper keeper;
  QelDataBufferKeeperConstruct(&keeper, counting);
  QelDataBuffer first;
  ASSERT_TRUE(QelDataBufferKeeperTake(&keeper, 100, counting, &first));
  const QelUint8* block = first.data;
  first.data += 4;  // a use may move its view
  QelDataBufferKeeperGive(&keeper, &first);
  QelDataBufferDestruct(&first);
  const std::size_t warm = counting.allocations();
  QelDataBuffer again;
  ASSERT_TRUE(QelDataBufferKeeperTake(&keeper, 60, counting, &again));
  EXPECT_EQ(block, again.data);
  EXPECT_EQ(0u, again.length);
  EXPECT_EQ(warm, counting.allocations());
  QelDataBuffer concurrent;
  ASSERT_TRUE(QelDataBufferKeeperTake(&keeper, 60, counting, &concurrent));
  EXPECT_NE(block, concurrent.data);
  QelDataBuffer holder;
  QelDataBufferConstructCopy(&holder, &again);
  QelDataBufferKeeperGive(&keeper, &again);
  QelDataBufferDestruct(&again);
  QelDataBufferKeeperGive(&keeper, &concurrent);  // one is kept already
  QelDataBufferDestruct(&concurrent);
  QelDataBuffer next;
  ASSERT_TRUE(QelDataBufferKeeperTake(&keeper, 60, counting, &next));
  EXPECT_NE(block, next.data);
  EXPECT_EQ(block, holder.data);
  QelDataBufferDestruct(&next);
  QelDataBufferDestruct(&holder);
  QelDataBufferKeeperDestruct(&keeper);
  EXPECT_EQ(0u, counting.liveBlocks());
}

}  // namespace

#include "Os/QelBitstream.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

void ExpectAtStart(const QelBitstream& cursor) {
  EXPECT_EQ(cursor.bitPosition, 0u);
  EXPECT_EQ(cursor.bytePosition, 0u);
  EXPECT_EQ(cursor.bitOffset, 0u);
  EXPECT_EQ(cursor.zeroRun, 0u);
  EXPECT_EQ(cursor.examinedPosition, 0u);
}

TEST(QelBitstream, ConstructOverABufferAndReset) {
  QelUint8 bytes[100];
  QelBitstream cursor;
  ASSERT_EQ(QelBitstreamConstruct(&cursor, bytes, 100, 1), &cursor);
  EXPECT_EQ(cursor.buffer, bytes);
  EXPECT_EQ(cursor.capacity, 100u);
  EXPECT_EQ(cursor.size, 100u);
  ExpectAtStart(cursor);
  cursor.bitPosition = 13;
  cursor.bytePosition = 1;
  cursor.bitOffset = 5;
  cursor.zeroRun = 2;
  cursor.examinedPosition = 1;
  QelBitstreamReset(&cursor);
  EXPECT_EQ(cursor.size, 0u);
  EXPECT_EQ(cursor.capacity, 100u);
  EXPECT_EQ(cursor.buffer, bytes);
  ExpectAtStart(cursor);
}

TEST(QelBitstream, ReserveAddsHeadroomAndKeepsALargeEnoughBuffer) {
  CountingAllocator allocator;
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, nullptr, 0, 0);
  const struct {
    QelUint needed;
    QelUint capacity;
  } steps[] = {{1, 992}, {992, 992}, {5000, 6000}, {5500, 6000}, {6001, 6992}};
  for (const auto& step : steps) {
    ASSERT_TRUE(QelBitstreamReserve(&cursor, step.needed, allocator)) << step.needed;
    EXPECT_EQ(cursor.capacity, step.capacity) << step.needed;
    EXPECT_EQ(allocator.sizeOf(cursor.buffer), step.capacity);
    EXPECT_EQ(allocator.liveBlocks(), 1u);
  }
  EXPECT_EQ(cursor.size, 6992u);
  ExpectAtStart(cursor);
  QelAllocatorDeallocate(allocator, cursor.buffer, cursor.capacity);
}

TEST(QelBitstream, RefusedReserveLeavesAnEmptyCursor) {
  RefusingAllocator allocator(2);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, nullptr, 0, 0);
  ASSERT_TRUE(QelBitstreamReserve(&cursor, 10, allocator));
  cursor.bitPosition = 8;
  EXPECT_FALSE(QelBitstreamReserve(&cursor, 2000, allocator));
  EXPECT_EQ(cursor.buffer, nullptr);
  EXPECT_EQ(cursor.capacity, 0u);
  EXPECT_EQ(cursor.size, 0u);
  ExpectAtStart(cursor);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
  EXPECT_FALSE(QelBitstreamReserve(&cursor, UINT32_MAX - 100, allocator)) << "the headroom would not fit 32 bits";
  EXPECT_EQ(allocator.allocations(), 1u);
}

}  // namespace

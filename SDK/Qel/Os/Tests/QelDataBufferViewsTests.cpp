// Views, slices and bit-level reading and writing on data buffers.
#include "Os/QelDataBufferViews.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;

class DataBufferViewsTest : public ::testing::Test {
 protected:
  CountingAllocator allocator;
  QelDataBuffer source{};
  void SetUp() override {
    ASSERT_NE(nullptr, QelDataBufferConstruct(&source, 8, allocator));
    std::memcpy(source.data, "abcdefgh", 8);
    source.length = 6;
  }
  void TearDown() override { QelDataBufferDestruct(&source); }
  static std::string Text(const QelDataBuffer* buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->data), buffer->length);
  }
};

TEST_F(DataBufferViewsTest, CopiesAndRangesShareTheBlock) {
  QelDataBuffer copy;
  QelDataBufferConstructCopy(&copy, &source);
  EXPECT_EQ(2, source.storage->count);
  EXPECT_EQ("abcdef", Text(&copy));
  ASSERT_NE(nullptr, QelDataBufferAssignRange(&copy, &source, 6, 2));  // within the room, past the length
  EXPECT_EQ("gh", Text(&copy));
  EXPECT_EQ(nullptr, QelDataBufferAssignRange(&copy, &source, 7, 2));
  EXPECT_EQ("gh", Text(&copy));
  QelDataBuffer slice;
  EXPECT_EQ(nullptr, QelDataBufferConstructSlice(&slice, &source, 9, 0));
  ASSERT_NE(nullptr, QelDataBufferConstructSlice(&slice, &source, 1, 3));
  EXPECT_EQ("bcd", Text(&slice));
  EXPECT_EQ(3, source.storage->count);
  QelDataBufferAssign(&copy, &slice);
  EXPECT_EQ("bcd", Text(&copy));
  QelDataBufferDestruct(&slice);
  QelDataBufferDestruct(&copy);
  EXPECT_EQ(1, source.storage->count);
}

TEST_F(DataBufferViewsTest, ReadViewsAdvanceWhenAligned) {
  QelDataBuffer view;
  QelDataBufferConstruct(&view, 0, nullptr);
  ASSERT_NE(nullptr, QelDataBufferReadView(&view, &source, 2));
  EXPECT_EQ("ab", Text(&view));
  EXPECT_EQ(16u, source.bitPosition);
  EXPECT_EQ(nullptr, QelDataBufferReadView(&view, &source, 5));
  EXPECT_EQ(4u * 8, QelDataBufferGetRemainingReadableBitCount(&source));
  QelDataBufferReadBits(&source, 3);
  EXPECT_EQ(nullptr, QelDataBufferReadView(&view, &source, 1));
  source.bitPosition = 16;
  QelDataBuffer slice;
  ASSERT_NE(nullptr, QelDataBufferReadSlice(&slice, &source, 4));
  EXPECT_EQ("cdef", Text(&slice));
  EXPECT_EQ(0u, QelDataBufferGetRemainingReadableBitCount(&source));
  QelDataBufferDestruct(&slice);
  QelDataBufferDestruct(&view);
}

TEST_F(DataBufferViewsTest, BitsRoundTrip) {
  QelDataBuffer buffer;
  ASSERT_NE(nullptr, QelDataBufferConstruct(&buffer, 8, allocator));
  ASSERT_TRUE(QelDataBufferWriteBits(&buffer, 1, 1));
  ASSERT_TRUE(QelDataBufferWriteBits(&buffer, 0x55, 7));
  ASSERT_TRUE(QelDataBufferWriteBits16(&buffer, 0xBEEF));
  ASSERT_TRUE(QelDataBufferWriteBits(&buffer, 0x3FFF, 14));
  EXPECT_EQ(5u, buffer.length);
  EXPECT_EQ(0xD5, buffer.data[0]);
  EXPECT_FALSE(QelDataBufferWriteBytes(&buffer, "x", 1));  // not aligned
  ASSERT_TRUE(QelDataBufferWriteBits(&buffer, 0, 2));
  ASSERT_TRUE(QelDataBufferWriteBytes(&buffer, "xyz", 3));
  EXPECT_FALSE(QelDataBufferWriteBits8(&buffer, 1));  // out of room
  buffer.bitPosition = 0;
  EXPECT_EQ(1u, QelDataBufferReadBits(&buffer, 1));
  EXPECT_EQ(0x55u, QelDataBufferPeekBits(&buffer, 7));
  EXPECT_EQ(0x55u, QelDataBufferReadBits(&buffer, 7));
  EXPECT_EQ(0xBEEFu, QelDataBufferReadBits32(&buffer, 16));
  EXPECT_EQ(0x3FFFu << 2, QelDataBufferReadBits(&buffer, 16));
  EXPECT_EQ(static_cast<QelUint64>(0x78797A), QelDataBufferReadBits64(&buffer, 24));
  EXPECT_EQ(0u, QelDataBufferReadBits(&buffer, 1));  // past the end
  EXPECT_EQ(64u, buffer.bitPosition);
  EXPECT_EQ(16u, QelDataBufferSkipBytes(&buffer, 2));
  QelDataBufferDestruct(&buffer);
}

TEST_F(DataBufferViewsTest, SizeAndStorage) {
  EXPECT_TRUE(QelDataBufferSetSize(&source, 8));
  EXPECT_FALSE(QelDataBufferSetSize(&source, 9));
  QelDataBuffer over;
  QelDataBufferConstructOnStorage(&over, source.storage);
  EXPECT_EQ(0u, over.length);
  EXPECT_EQ(source.data, over.data);
  EXPECT_EQ(2, source.storage->count);
  QelDataBufferDestruct(&over);
}

TEST_F(DataBufferViewsTest, AccessorsReportDataSizeAndRoom) {
  EXPECT_EQ(source.data, QelDataBufferGetData(&source));
  EXPECT_EQ(6u, QelDataBufferGetSize(&source));
  EXPECT_EQ(8u, QelDataBufferGetCapacity(&source));
  QelDataBuffer view;
  ASSERT_NE(nullptr, QelDataBufferConstructSlice(&view, &source, 3, 2));
  EXPECT_EQ(5u, QelDataBufferGetCapacity(&view));  // from its own start to the block's end
  QelDataBufferDestruct(&view);
  QelDataBuffer empty;
  QelDataBufferConstruct(&empty, 0, nullptr);
  EXPECT_EQ(nullptr, QelDataBufferGetData(&empty));
  EXPECT_EQ(0u, QelDataBufferGetCapacity(&empty));
  QelDataBufferSetBitPos(&source, 12);
  EXPECT_EQ(5u, QelDataBufferSkipBits(&source, 5));
  EXPECT_EQ(17u, source.bitPosition);
}

TEST_F(DataBufferViewsTest, StorageBytesAndReleaseOfABareBlock) {
  EXPECT_EQ(nullptr, QelDataBufferStorageGetBytes(nullptr));
  QelDataBufferStorageRelease(nullptr);
  EXPECT_EQ(source.data, QelDataBufferStorageGetBytes(source.storage));
  QelDataBuffer other;
  QelDataBufferConstructCopy(&other, &source);
  QelDataBufferStorage* shared = other.storage;
  EXPECT_EQ(2, shared->count);
  QelDataBufferStorageRelease(shared);  // the reference `other` held, dropped on the bare block
  EXPECT_EQ(1, source.storage->count);
}

// Positions and counts may come from the network: a read that the length does
// not cover, or a count wider than the reader, gives 0 and moves nothing.
TEST_F(DataBufferViewsTest, ReadsOutsideTheLengthGiveZeroAndStay) {
  struct Case {
    QelUint position;
    QelUint count;
    QelUint64 expected;  // ~0 marks a refused read
  };
  // source holds "abcdef" (0x61 .. 0x66), length 6 = 48 bits.
  const Case cases[] = {
      {0, 8, 0x61},   {4, 8, 0x16},  {40, 8, 0x66}, {41, 8, ~0ull},
      {48, 1, ~0ull}, {0, 0, ~0ull}, {47, 1, 0},    {1000000, 1, ~0ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "+" << c.count);
    const QelUint64 expected = c.expected == ~0ull ? 0 : c.expected;
    const QelUint after = c.expected == ~0ull ? c.position : c.position + c.count;
    QelDataBufferSetBitPos(&source, c.position);
    EXPECT_EQ(expected, QelDataBufferPeekBits8(&source, c.count));
    EXPECT_EQ(expected, QelDataBufferPeekBits16(&source, c.count));
    EXPECT_EQ(expected, QelDataBufferPeekBits64(&source, c.count));
    EXPECT_EQ(c.position, source.bitPosition);
    EXPECT_EQ(expected, QelDataBufferReadBits8(&source, c.count));
    EXPECT_EQ(after, source.bitPosition);
  }
  // Counts wider than the reader are refused however much remains.
  QelDataBufferSetBitPos(&source, 0);
  EXPECT_EQ(0u, QelDataBufferReadBits8(&source, 9));
  EXPECT_EQ(0u, QelDataBufferPeekBits8(&source, 9));
  EXPECT_EQ(0u, QelDataBufferPeekBits16(&source, 17));
  EXPECT_EQ(0u, QelDataBufferPeekBits64(&source, 65));
  EXPECT_EQ(0u, source.bitPosition);
  EXPECT_EQ(0x61u << 1, QelDataBufferPeekBits16(&source, 9));
}

}  // namespace

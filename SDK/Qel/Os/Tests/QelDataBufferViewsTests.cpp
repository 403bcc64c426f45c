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

}  // namespace

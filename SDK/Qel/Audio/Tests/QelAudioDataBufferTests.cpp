// The byte ring between audio threads: capacity, wrapping, zeroing of what
// was read, and one writer and one reader on their own threads.
#include "Audio/QelAudioDataBuffer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioDataBuffer, HoldsOneByteLessThanItsSizeAndWraps) {
  CountingAllocator allocator;
  QelAudioDataBuffer buffer;
  ASSERT_NE(nullptr, QelAudioDataBufferConstruct(&buffer, 16, allocator));
  std::vector<QelUint8> bytes(16);
  std::iota(bytes.begin(), bytes.end(), 1);
  EXPECT_EQ(15u, QelAudioDataBufferWrite(&buffer, bytes.data(), 15));
  EXPECT_EQ(0u, QelAudioDataBufferWrite(&buffer, bytes.data(), 1));
  EXPECT_EQ(15u, QelAudioDataBufferGetUsed(&buffer));

  std::vector<QelUint8> out(16);
  EXPECT_EQ(10u, QelAudioDataBufferRead(&buffer, out.data(), 10));
  EXPECT_EQ(std::vector<QelUint8>(bytes.begin(), bytes.begin() + 10),
            std::vector<QelUint8>(out.begin(), out.begin() + 10));
  EXPECT_EQ(5u, QelAudioDataBufferGetUsed(&buffer));
  EXPECT_EQ(std::vector<QelUint8>(10, 0), std::vector<QelUint8>(buffer.data, buffer.data + 10));

  EXPECT_EQ(10u, QelAudioDataBufferWrite(&buffer, bytes.data(), 12));
  EXPECT_EQ(15u, QelAudioDataBufferGetUsed(&buffer));
  EXPECT_EQ(15u, QelAudioDataBufferRead(&buffer, out.data(), 16));
  const std::vector<QelUint8> expected = {11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(expected, std::vector<QelUint8>(out.begin(), out.begin() + 15));
  EXPECT_EQ(0u, QelAudioDataBufferRead(&buffer, out.data(), 16));
  EXPECT_EQ(std::vector<QelUint8>(16, 0), std::vector<QelUint8>(buffer.data, buffer.data + 16));
  QelAudioDataBufferDestruct(&buffer);
  allocator.ExpectNoLeaks();
}

TEST(AudioDataBuffer, RefusesSizeZeroAndFailedAllocation) {
  qel::test::RefusingAllocator allocator(1);
  QelAudioDataBuffer buffer;
  EXPECT_EQ(nullptr, QelAudioDataBufferConstruct(&buffer, 0, allocator));
  EXPECT_EQ(nullptr, QelAudioDataBufferConstruct(&buffer, 8, allocator));
}

TEST(AudioDataBuffer, OneWriterAndOneReaderKeepTheByteOrder) {
  CountingAllocator allocator;
  QelAudioDataBuffer buffer;
  ASSERT_NE(nullptr, QelAudioDataBufferConstruct(&buffer, 64, allocator));
  constexpr std::size_t kTotal = 200000;
  std::thread writer([&] {
    std::size_t sent = 0;
    QelUint8 chunk[37];
    while (sent < kTotal) {
      const std::size_t n = std::min(sizeof chunk, kTotal - sent);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<QelUint8>((sent + i) * 7);
      std::size_t offset = 0;
      while (offset < n) {
        offset += QelAudioDataBufferWrite(&buffer, chunk + offset, static_cast<QelUint>(n - offset));
        if (offset < n) std::this_thread::yield();
      }
      sent += n;
    }
  });
  std::size_t received = 0;
  bool inOrder = true;
  QelUint8 chunk[23];
  while (received < kTotal) {
    const QelUint n = QelAudioDataBufferRead(&buffer, chunk, sizeof chunk);
    for (QelUint i = 0; i < n; ++i) inOrder &= chunk[i] == static_cast<QelUint8>((received + i) * 7);
    received += n;
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(inOrder);
  QelAudioDataBufferDestruct(&buffer);
}

}  // namespace

// The far-end ring: every element usable, zero-copy reads, wrapped copies and
// moving the read position both ways.
#include "AudioProcessing/QelAudioAecRingBuffer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioAecRingBuffer, HoldsExactlyItsCapacityAtEveryPosition) {
  CountingAllocator allocator;
  EXPECT_EQ(nullptr, QelAudioAecRingBufferCreate(0, 4, allocator));
  EXPECT_EQ(nullptr, QelAudioAecRingBufferCreate(4, 0, allocator));
  QelAudioAecRingBuffer* ring = QelAudioAecRingBufferCreate(4, sizeof(int), allocator);
  ASSERT_NE(nullptr, ring);
  const int values[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(4, QelAudioAecRingBufferWrite(ring, values, 5));
  EXPECT_EQ(0, QelAudioAecRingBufferAvailableToWrite(ring));
  EXPECT_EQ(0, QelAudioAecRingBufferWrite(ring, values, 1));
  int out[4] = {};
  for (int step = 0; step < 9; ++step) {
    void* where = nullptr;
    ASSERT_EQ(1, QelAudioAecRingBufferRead(ring, &where, out, 1));
    EXPECT_EQ(1 + step, *static_cast<int*>(where));
    EXPECT_NE(static_cast<void*>(out), where);  // in place, not copied
    const int next = 5 + step;
    ASSERT_EQ(1, QelAudioAecRingBufferWrite(ring, &next, 1));
    EXPECT_EQ(4, QelAudioAecRingBufferAvailableToRead(ring)) << step;
  }
  // Four stored, starting at data index 1: a read of all four wraps and copies.
  void* where = nullptr;
  ASSERT_EQ(4, QelAudioAecRingBufferRead(ring, &where, out, 4));
  EXPECT_EQ(static_cast<void*>(out), where);
  EXPECT_EQ((std::vector<int>{10, 11, 12, 13}), std::vector<int>(out, out + 4));
  // Moving back makes what was read readable again, at most the free count.
  EXPECT_EQ(-1, QelAudioAecRingBufferMoveReadPosition(ring, -1));
  ASSERT_EQ(1, QelAudioAecRingBufferRead(ring, nullptr, out, 1));
  EXPECT_EQ(13, out[0]);
  EXPECT_EQ(2, QelAudioAecRingBufferWrite(ring, values, 2));
  EXPECT_EQ(-2, QelAudioAecRingBufferMoveReadPosition(ring, -5));
  EXPECT_EQ(4, QelAudioAecRingBufferAvailableToRead(ring));
  EXPECT_EQ(4, QelAudioAecRingBufferMoveReadPosition(ring, 9));
  EXPECT_EQ(0, QelAudioAecRingBufferRead(ring, nullptr, nullptr, 1));
  QelAudioAecRingBufferDestroy(ring);
  EXPECT_EQ(0, QelAudioAecRingBufferAvailableToRead(nullptr));
  allocator.ExpectNoLeaks();
}

TEST(AudioAecFarendBuffer, BothSpectraMoveTogether) {
  CountingAllocator allocator;
  QelAudioAecFarendBuffer buffer;
  ASSERT_NE(nullptr, QelAudioAecFarendBufferConstruct(&buffer, 3, 2, allocator));
  const float a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2};
  for (int i = 0; i < 4; ++i) QelAudioAecFarendBufferWrite(&buffer, i % 2 ? b : a, i % 2 ? a : b);
  EXPECT_EQ(3, QelAudioAecFarendBufferGetStored(&buffer));
  EXPECT_EQ(0, QelAudioAecFarendBufferGetFree(&buffer));
  EXPECT_EQ(1, QelAudioAecFarendBufferMoveReadPosition(&buffer, 1));
  QelFloat32 *input = nullptr, *spectrum = nullptr;
  ASSERT_EQ(1, QelAudioAecFarendBufferRead(&buffer, &input, &spectrum));
  EXPECT_EQ(2.0f, input[3]);
  EXPECT_EQ(1.0f, spectrum[0]);
  QelAudioAecFarendBufferDestruct(&buffer);
  qel::test::RefusingAllocator refusing(3);
  EXPECT_EQ(nullptr, QelAudioAecFarendBufferConstruct(&buffer, 3, 2, refusing));
  refusing.ExpectNoLeaks();
  allocator.ExpectNoLeaks();
}

}  // namespace

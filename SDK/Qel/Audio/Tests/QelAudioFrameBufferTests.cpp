// The lock-free frame ring: capacity, the held frame, front and back, and a
// producer and a consumer on their own threads.
#include "Audio/QelAudioFrameBuffer.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::MakeIn16Frame;

TEST(AudioFrameBuffer, CapacityFourHoldsThreeFrames) {
  CountingAllocator allocator;
  QelAudioFrameBuffer buffer;
  ASSERT_NE(nullptr, QelAudioFrameBufferConstruct(&buffer, 4, "capture", allocator));
  EXPECT_STREQ("capture", QelStringCStr(&buffer.name));
  std::vector<QelAudioFrame> frames;
  for (QelUint i = 1; i <= 4; ++i) frames.push_back(MakeIn16Frame(allocator, i));
  QelBool empty = false, full = true;
  EXPECT_EQ(nullptr, QelAudioFrameBufferFront(&buffer, &empty));
  EXPECT_TRUE(empty);
  EXPECT_EQ(nullptr, QelAudioFrameBufferBack(&buffer, &empty));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(QelAudioFrameBufferPush(&buffer, &frames[i], &full));
    EXPECT_FALSE(full);
  }
  EXPECT_TRUE(QelAudioFrameBufferPush(&buffer, &frames[3], &full));
  EXPECT_TRUE(full);
  EXPECT_TRUE(QelAudioFrameIsUnique(&frames[3]));
  EXPECT_EQ(3u, QelAudioFrameBufferGetSize(&buffer));
  EXPECT_EQ(frames[0].object, QelAudioFrameBufferFront(&buffer, &empty)->object);
  EXPECT_EQ(frames[2].object, QelAudioFrameBufferBack(&buffer, &empty)->object);

  QelAudioFrame* popped = QelAudioFrameBufferPop(&buffer, &empty);
  ASSERT_NE(nullptr, popped);
  EXPECT_FALSE(empty);
  EXPECT_EQ(frames[0].object, popped->object);
  EXPECT_EQ(2, QelSharedPtrRefCountGetUseCount(frames[0].ref));  // ours and the held one
  // Wrapping: the write index passes the end of the slots.
  EXPECT_TRUE(QelAudioFrameBufferPush(&buffer, &frames[3], &full));
  EXPECT_FALSE(full);
  EXPECT_EQ(frames[3].object, QelAudioFrameBufferBack(&buffer, &empty)->object);
  EXPECT_EQ(frames[1].object, QelAudioFrameBufferPop(&buffer, &empty)->object);
  EXPECT_TRUE(QelAudioFrameIsUnique(&frames[0]));
  EXPECT_EQ(2u, QelAudioFrameBufferGetSize(&buffer));
  EXPECT_FALSE(QelAudioFrameBufferIsEmpty(&buffer));

  QelAudioFrameBufferDestruct(&buffer);
  for (QelAudioFrame& frame : frames) {
    EXPECT_TRUE(QelAudioFrameIsUnique(&frame));
    QelAudioFrameDestruct(&frame);
  }
  allocator.ExpectNoLeaks();
}

TEST(AudioFrameBuffer, RefusesCapacityZeroAndUndoesFailures) {
  CountingAllocator allocator;
  QelAudioFrameBuffer buffer;
  EXPECT_EQ(nullptr, QelAudioFrameBufferConstruct(&buffer, 0, "x", allocator));
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    QelAudioFrameBuffer built;
    if (QelAudioFrameBufferConstruct(&built, 3, "a name longer than any short-string buffer", refusing) != nullptr) {
      QelAudioFrameBufferDestruct(&built);
    }
  });
}

TEST(AudioFrameBuffer, ProducerAndConsumerThreadsKeepTheOrder) {
  CountingAllocator allocator;
  QelAudioFrameBuffer buffer;
  ASSERT_NE(nullptr, QelAudioFrameBufferConstruct(&buffer, 5, "playback", allocator));
  constexpr int kFrames = 5000;
  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      QelAudioFrame frame = MakeIn16Frame(allocator, 1);
      reinterpret_cast<QelInt16*>(QelAudioFrameGetData(&frame))[0] = static_cast<QelInt16>(i);
      QelBool full = true;
      while (QelAudioFrameBufferPush(&buffer, &frame, &full) && full) std::this_thread::yield();
      QelAudioFrameDestruct(&frame);
    }
  });
  int expected = 0;
  bool inOrder = true;
  while (expected < kFrames) {
    QelBool empty = false;
    const QelAudioFrame* frame = QelAudioFrameBufferPop(&buffer, &empty);
    if (frame == nullptr) {
      std::this_thread::yield();
      continue;
    }
    inOrder &= reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(frame))[0] == static_cast<QelInt16>(expected);
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  QelAudioFrameBufferDestruct(&buffer);
  allocator.ExpectNoLeaks();
}

}  // namespace

// The frame pool: reuse of released frames, the capacity limit with frames
// still held outside, reshaping, and failures that leave nothing behind.
#include "Audio/QelAudioFramePool.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;

class AudioFramePool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioFramePoolConstruct(&pool_, 2, allocator_));
    ASSERT_TRUE(QelAudioFramePoolSetName(&pool_, "tones"));
  }
  void TearDown() override {
    QelAudioFramePoolDestruct(&pool_);
    allocator_.ExpectNoLeaks();
  }
  QelAudioFrame HandOut(QelUint samples, const char* format = "in16") {
    const QelMediaFormat code = AudioFormat(format);
    QelAudioFrame frame{};
    EXPECT_EQ(&frame, QelAudioFramePoolConstructEmptyFrame(&pool_, &frame, samples, 8000, 1, &code));
    return frame;
  }

  CountingAllocator allocator_;
  QelAudioFramePool pool_;
};

TEST_F(AudioFramePool, ReusesAFrameOnceItIsReleased) {
  QelAudioFrame first = HandOut(160);
  const QelMediaFrame* object = first.object;
  EXPECT_EQ(160u, QelAudioFrameGetNumberOfSamples(&first));
  EXPECT_EQ(2, QelSharedPtrRefCountGetUseCount(first.ref));
  QelAudioFrameDestruct(&first);
  QelAudioFrame again = HandOut(80, "fl32");
  EXPECT_EQ(object, again.object);
  EXPECT_EQ(32u, QelAudioFrameGetBitsPerSample(&again));
  EXPECT_EQ(80u, QelAudioFrameGetNumberOfSamples(&again));
  EXPECT_EQ(1, pool_.frameCount);
  QelAudioFrameDestruct(&again);
}

TEST_F(AudioFramePool, NeverHoldsMoreThanItsCapacity) {
  std::vector<QelAudioFrame> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(HandOut(160));
    EXPECT_LE(pool_.frameCount, 2);
    for (std::size_t j = 0; j < held.size(); ++j) {
      for (std::size_t k = 0; k < j; ++k) EXPECT_NE(held[j].object, held[k].object);
    }
  }
  // The frames the pool let go of belong to their holders alone.
  EXPECT_TRUE(QelAudioFrameIsUnique(&held[0]));
  EXPECT_TRUE(QelAudioFrameIsUnique(&held[2]));
  EXPECT_FALSE(QelAudioFrameIsUnique(&held[4]));
  for (QelAudioFrame& frame : held) QelAudioFrameDestruct(&frame);
  EXPECT_EQ(2, pool_.frameCount);
}

TEST_F(AudioFramePool, HandsOutFromSeveralThreads) {
  // Each thread marks its frame and finds the mark unchanged: no frame is
  // handed to two holders at once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        QelAudioFrame frame = HandOut(160);
        auto* samples = reinterpret_cast<QelInt16*>(QelAudioFrameGetData(&frame));
        std::fill(samples, samples + 160, static_cast<QelInt16>(t));
        std::this_thread::yield();
        EXPECT_EQ(160, std::count(samples, samples + 160, static_cast<QelInt16>(t)));
        QelAudioFrameDestruct(&frame);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(pool_.frameCount, 2);
}

TEST(AudioFramePoolFailures, LeaveTheCallersFrameUnsetAndNothingBehind) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelAudioFramePool pool;
    if (QelAudioFramePoolConstruct(&pool, 1, allocator) == nullptr) return;
    const QelMediaFormat format = AudioFormat("in16");
    for (int i = 0; i < 3; ++i) {
      QelAudioFrame frame{};
      if (QelAudioFramePoolConstructEmptyFrame(&pool, &frame, 160, 8000, 1, &format) == nullptr) {
        EXPECT_EQ(nullptr, frame.ref);
        continue;
      }
      QelAudioFrameDestruct(&frame);
    }
    QelAudioFramePool copy;
    if (QelAudioFramePoolConstructCopy(&copy, &pool) != nullptr) {
      EXPECT_EQ(1, copy.capacity);
      EXPECT_EQ(0, copy.frameCount);
      QelAudioFramePoolDestruct(&copy);
    }
    QelAudioFramePoolDestruct(&pool);
  });
}

}  // namespace

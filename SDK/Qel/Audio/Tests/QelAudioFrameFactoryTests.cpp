// The frame factory: recycling in turn, new frames while the oldest is held,
// properties cleared on reuse, and resizing.
#include "Audio/QelAudioFrameFactory.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;

class AudioFrameFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    const QelMediaFormat format = AudioFormat("fl32");
    ASSERT_NE(nullptr, QelAudioFrameFactoryConstruct(&factory_, 48000, 2, &format, 960, "capture", allocator_));
  }
  void TearDown() override {
    QelAudioFrameFactoryDestruct(&factory_);
    allocator_.ExpectNoLeaks();
  }
  QelAudioFrame Take() {
    QelAudioFrame frame{};
    QelAudioFrame* owned = QelAudioFrameFactoryGetFrame(&factory_);
    EXPECT_NE(nullptr, owned);
    if (owned != nullptr) QelAudioFrameConstructCopy(&frame, owned);
    return frame;
  }

  CountingAllocator allocator_;
  QelAudioFrameFactory factory_;
};

TEST_F(AudioFrameFactory, KeepsCreatingWhileTheOldestIsHeld) {
  QelAudioFrame first = Take();
  EXPECT_EQ(960u, QelAudioFrameGetNumberOfSamples(&first));
  EXPECT_EQ(960u * 4, QelAudioFrameGetDataSize(&first));
  EXPECT_EQ(2u, QelAudioFrameGetNumberOfChannels(&first));
  QelAudioFrame second = Take();
  QelAudioFrame third = Take();
  EXPECT_NE(first.object, second.object);
  EXPECT_NE(second.object, third.object);
  EXPECT_EQ(3u, factory_.created);
  QelAudioFrameDestruct(&second);
  QelAudioFrameDestruct(&third);
  // The oldest is still held: a fourth frame, although others are free.
  QelAudioFrame fourth = Take();
  EXPECT_EQ(4u, factory_.created);
  QelAudioFrameDestruct(&first);
  QelAudioFrameDestruct(&fourth);
}

TEST_F(AudioFrameFactory, RecyclesInTurnWithoutProperties) {
  QelAudioFrame first = Take();
  const QelMediaFrame* firstObject = first.object;
  ASSERT_TRUE(QelAudioFrameSetEnergy(&first, -20));
  ASSERT_TRUE(QelMediaFrameSetTimes(&first, 1, 2));
  QelAudioFrame second = Take();
  const QelMediaFrame* secondObject = second.object;
  QelAudioFrameDestruct(&first);
  QelAudioFrameDestruct(&second);
  QelAudioFrame again = Take();
  EXPECT_EQ(firstObject, again.object);
  EXPECT_FALSE(QelAudioFrameHasEnergy(&again));
  EXPECT_EQ(QEL_TIME_INFINITE, QelMediaFrameGetTimestamp(&again));
  QelAudioFrameDestruct(&again);
  QelAudioFrame next = Take();
  EXPECT_EQ(secondObject, next.object);
  QelAudioFrameDestruct(&next);
  EXPECT_EQ(2u, factory_.created);
}

TEST_F(AudioFrameFactory, ResizingReplacesEveryFrame) {
  QelAudioFrame held = Take();
  EXPECT_TRUE(QelAudioFrameFactorySetNumberOfSamples(&factory_, 960));
  EXPECT_EQ(1u, factory_.created);
  EXPECT_TRUE(QelAudioFrameFactorySetNumberOfSamples(&factory_, 480));
  EXPECT_TRUE(QelAudioFrameIsUnique(&held));
  QelAudioFrame resized = Take();
  EXPECT_EQ(480u, QelAudioFrameGetNumberOfSamples(&resized));
  EXPECT_EQ(480u * 4, QelAudioFrameGetDataSize(&resized));
  QelAudioFrameDestruct(&resized);
  QelAudioFrameDestruct(&held);
}

TEST(AudioFrameFactoryConstruction, RefusesOtherFormatsAndUndoesFailures) {
  CountingAllocator allocator;
  QelAudioFrameFactory factory;
  const QelMediaFormat null = AudioFormat("NULL");
  EXPECT_EQ(nullptr, QelAudioFrameFactoryConstruct(&factory, 8000, 1, &null, 160, "x", allocator));
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    const QelMediaFormat in16 = AudioFormat("in16");
    QelAudioFrameFactory built;
    if (QelAudioFrameFactoryConstruct(&built, 8000, 1, &in16, 160, "a name longer than any short buffer", refusing) ==
        nullptr) {
      return;
    }
    QelAudioFrame* frame = QelAudioFrameFactoryGetFrame(&built);
    QelAudioFrame held{};
    if (frame != nullptr) QelAudioFrameConstructCopy(&held, frame);
    if (QelAudioFrameFactoryGetFrame(&built) == nullptr) {
      EXPECT_EQ(1u, built.created);
    }
    if (!QelAudioFrameFactorySetNumberOfSamples(&built, 320)) {
      EXPECT_EQ(nullptr, QelAudioFrameFactoryGetFrame(&built));
    }
    QelAudioFrameDestruct(&held);
    QelAudioFrameFactoryDestruct(&built);
  });
}

}  // namespace

// Playback streams on their own: volume and mute before buffering, frames
// offered before start, requests served across interval frames, short data.
#include "AudioDevice/QelAudioPlaybackStream.h"
#include "AudioDevice/Tests/QelAudioDeviceTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::DeviceTestFormat;
using qel::test::MakeFl32Frame;

constexpr QelInt64 kStreamTestPeriod = 20000000;

class AudioPlaybackStream : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, QelAudioPlaybackStreamConstruct(&stream_, 0, nullptr, "remote", allocator_));
    QelAudioPlaybackStreamSetDejitter(&stream_, false);
  }
  void TearDown() override {
    QelAudioPlaybackStreamDestruct(&stream_);
    allocator_.ExpectNoLeaks();
  }
  void Start() {
    const QelMediaFormat format = DeviceTestFormat(QEL_AUDIOFORMAT_Fl32);
    ASSERT_TRUE(QelAudioPlaybackStreamStartInternal(&stream_, 48000, 1, &format, 20));
  }
  QelBool Play(QelFloat32 value, int index, QelInt energy = -10) {
    QelAudioFrame frame = MakeFl32Frame(allocator_, 960, value, (index + 1) * kStreamTestPeriod);
    QelAudioFrameSetEnergy(&frame, energy);
    const QelBool played = QelAudioPlaybackStreamPlayAudioFrame(&stream_, &frame);
    lastEnergy_ = QelAudioFrameGetEnergy(&frame);
    QelAudioFrameDestruct(&frame);
    return played;
  }
  std::vector<QelFloat32> Take(QelUint count, QelBool* complete) {
    std::vector<QelFloat32> out(count, 9.0f);
    QelBool speech = false;
    *complete = QelAudioPlaybackStreamGetSamples(&stream_, out.data(), count, &speech);
    return out;
  }

  CountingAllocator allocator_;
  QelAudioPlaybackStream stream_;
  QelInt lastEnergy_ = 0;
};

TEST_F(AudioPlaybackStream, VolumeScalesSamplesAndLevelBeforeBuffering) {
  Start();
  struct Row {
    QelInt volume;
    QelFloat32 sample;
    QelInt energy;
  };
  int index = 0;
  for (const Row& row : {Row{100, 0.5f, -10}, Row{50, 0.25f, -16}, Row{0, 0.0f, -70}, Row{5, 0.025f, -36}}) {
    QelAudioPlaybackStreamSetVolume(&stream_, row.volume);
    ASSERT_TRUE(Play(0.5f, index++));
    EXPECT_EQ(row.energy, lastEnergy_) << row.volume;
    QelBool complete = false;
    const std::vector<QelFloat32> out = Take(960, &complete);
    ASSERT_TRUE(complete);
    EXPECT_FLOAT_EQ(row.sample, out[0]) << row.volume;
  }
}

TEST_F(AudioPlaybackStream, MutedStreamAcceptsFramesButBuffersNothing) {
  Start();
  QelAudioPlaybackStreamMute(&stream_);
  EXPECT_TRUE(Play(0.5f, 0));
  QelBool complete = true;
  const std::vector<QelFloat32> out = Take(960, &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(0.0f, out[0]);
}

TEST_F(AudioPlaybackStream, FramesBeforeStartAreCountedAndRefused) {
  EXPECT_FALSE(Play(0.5f, 0));
  EXPECT_FALSE(Play(0.5f, 1));
  EXPECT_EQ(2u, stream_.unplayed);
  QelBool complete = true;
  EXPECT_EQ(9.0f, Take(10, &complete)[0]);  // untouched before start
  EXPECT_FALSE(complete);
  Start();
  EXPECT_TRUE(Play(0.5f, 2));
  EXPECT_EQ(0u, stream_.unplayed);
}

TEST_F(AudioPlaybackStream, RequestsOfAnySizeAreServedAcrossFramesAndShortOnesZeroTheTail) {
  Start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Play(0.1f * static_cast<QelFloat32>(i + 1), i));
  QelBool complete = false;
  std::vector<QelFloat32> out = Take(700, &complete);
  ASSERT_TRUE(complete);
  EXPECT_FLOAT_EQ(0.1f, out[699]);
  out = Take(700, &complete);
  ASSERT_TRUE(complete);
  EXPECT_FLOAT_EQ(0.1f, out[259]);
  EXPECT_FLOAT_EQ(0.2f, out[260]);
  out = Take(1600, &complete);  // 1480 left
  EXPECT_FALSE(complete);
  EXPECT_FLOAT_EQ(0.3f, out[1479]);
  EXPECT_EQ(0.0f, out[1480]);
}

TEST_F(AudioPlaybackStream, StopsTwiceAndStartsAgain) {
  Start();
  QelAudioPlaybackStreamStop(&stream_);
  EXPECT_FALSE(QelAudioPlaybackStreamIsStarted(&stream_));
  QelAudioPlaybackStreamStop(&stream_);
  Start();
  EXPECT_TRUE(QelAudioPlaybackStreamIsStarted(&stream_));
}

TEST(AudioPlaybackStreamVolume, TableOfLevelChanges) {
  const QelInt expected[][2] = {{0, -60},  {1, -40}, {2, -34}, {9, -21}, {10, -20}, {11, -14}, {20, -14},
                                {21, -10}, {45, -6}, {60, -4}, {70, -3}, {80, -2},  {90, -1},  {99, 0}};
  for (const auto& row : expected) EXPECT_EQ(row[1], QelAudioPlaybackStreamVolumeToDecibels(row[0])) << row[0];
}

}  // namespace

// The frame repacketizer: frames of the interval from shorter and longer
// inputs, their times and flags, interval changes, shape changes and the
// calling order it enforces.
#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;

constexpr QelTime kMs = 1000000;

class AudioFrameRepacketizer : public ::testing::Test {
 protected:
  void Build(QelUint interval, QelUint outRate = 0) {
    const QelMediaFormat in16 = AudioFormat("in16");
    ASSERT_NE(nullptr, QelAudioFrameRepacketizerConstruct(&repacketizer_, &in16, outRate, outRate == 0 ? 0 : 1,
                                                          interval, allocator_));
    ASSERT_TRUE(QelAudioFrameRepacketizerSetName(&repacketizer_, "encoder"));
    built_ = true;
  }
  void TearDown() override {
    if (built_) QelAudioFrameRepacketizerDestruct(&repacketizer_);
    allocator_.ExpectNoLeaks();
  }
  // A mono 48 kHz frame of `ms` milliseconds whose samples count on from `first`.
  QelAudioFrame Input(QelUint ms, QelInt16 first, QelTime timestamp, QelUint rate = 48000) {
    const QelUint samples = rate / 1000 * ms;
    QelAudioFrame frame = qel::test::MakeIn16Frame(allocator_, samples, rate, 1);
    auto* data = reinterpret_cast<QelInt16*>(QelAudioFrameGetData(&frame));
    for (QelUint i = 0; i < samples; ++i) data[i] = static_cast<QelInt16>(first + i);
    EXPECT_TRUE(QelMediaFrameSetTimes(&frame, timestamp + 5, timestamp));
    return frame;
  }
  bool Feed(QelAudioFrame frame) {
    QelBool available = false;
    EXPECT_TRUE(QelAudioFrameRepacketizerInputAudioFrame(&repacketizer_, &frame, &available));
    QelAudioFrameDestruct(&frame);
    return available;
  }
  // Fills output frames of `ms` at 48 kHz while data is available.
  std::vector<QelAudioFrame> Drain(QelUint ms, QelUint rate = 48000) {
    std::vector<QelAudioFrame> outputs;
    QelBool available = true;
    while (available) {
      outputs.push_back(qel::test::MakeIn16Frame(allocator_, rate / 1000 * ms, rate, 1));
      EXPECT_TRUE(QelAudioFrameRepacketizerFillAudioFrame(&repacketizer_, &outputs.back(), &available));
    }
    return outputs;
  }
  static QelInt16 First(const QelAudioFrame& frame) {
    return reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(&frame))[0];
  }
  static void Release(std::vector<QelAudioFrame>* frames) {
    for (QelAudioFrame& frame : *frames) QelAudioFrameDestruct(&frame);
  }

  CountingAllocator allocator_;
  QelAudioFrameRepacketizer repacketizer_;
  bool built_ = false;
};

TEST_F(AudioFrameRepacketizer, TwentyMillisecondsFromTenMillisecondInputs) {
  Build(20);
  for (int pair = 0; pair < 3; ++pair) {
    const QelTime start = 1000 * kMs + pair * 20 * kMs;
    EXPECT_FALSE(Feed(Input(10, static_cast<QelInt16>(pair * 960), start)));
    EXPECT_TRUE(Feed(Input(10, static_cast<QelInt16>(pair * 960 + 480), start + 10 * kMs)));
    std::vector<QelAudioFrame> outputs = Drain(20);
    ASSERT_EQ(1u, outputs.size());
    EXPECT_EQ(start, QelMediaFrameGetTimestamp(&outputs[0]));
    EXPECT_EQ(start + 5, QelMediaFrameGetElapsedTime(&outputs[0]));
    EXPECT_EQ(pair * 960, First(outputs[0]));
    EXPECT_NE(-96, QelAudioFrameGetEnergy(&outputs[0]));
    Release(&outputs);
  }
}

TEST_F(AudioFrameRepacketizer, LongInputsGiveSeveralFramesWithTheirOwnTimes) {
  Build(10);
  EXPECT_TRUE(Feed(Input(30, 0, 500 * kMs)));
  std::vector<QelAudioFrame> outputs = Drain(10);
  ASSERT_EQ(3u, outputs.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(500 * kMs + i * 10 * kMs, QelMediaFrameGetTimestamp(&outputs[i])) << i;
    EXPECT_EQ(i * 480, First(outputs[i]));
  }
  Release(&outputs);
}

TEST_F(AudioFrameRepacketizer, OnlyTheFirstFrameOfAnInputCarriesItsMarker) {
  Build(10);
  QelAudioFrame input = Input(20, 0, 0);
  ASSERT_TRUE(QelAudioFrameSetDiscontinuityBit(&input, true));
  ASSERT_TRUE(QelAudioFrameSetSpeechDetected(&input, true));
  EXPECT_TRUE(Feed(input));
  std::vector<QelAudioFrame> outputs = Drain(10);
  ASSERT_EQ(2u, outputs.size());
  QelBool marker = false, speech = false;
  EXPECT_TRUE(QelAudioFrameGetDiscontinuityBit(&outputs[0], &marker));
  EXPECT_TRUE(marker);
  EXPECT_FALSE(QelAudioFrameGetDiscontinuityBit(&outputs[1], &marker));
  EXPECT_TRUE(QelAudioFrameGetSpeechDetected(&outputs[1], &speech));
  EXPECT_TRUE(speech);
  Release(&outputs);
}

TEST_F(AudioFrameRepacketizer, InputWhileOutputWaitsIsRefusedAndKeepsTheOutput) {
  Build(10);
  EXPECT_TRUE(Feed(Input(10, 0, 0)));
  QelAudioFrame other = Input(10, 1000, 10 * kMs, 16000);
  QelBool available = false;
  EXPECT_FALSE(QelAudioFrameRepacketizerInputAudioFrame(&repacketizer_, &other, &available));
  QelAudioFrameDestruct(&other);
  QelBool dummy = false;
  EXPECT_FALSE(QelAudioFrameRepacketizerSetFrameInterval(&repacketizer_, 20, &dummy));
  std::vector<QelAudioFrame> outputs = Drain(10);
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(0, First(outputs[0]));
  Release(&outputs);
  QelAudioFrame fresh = qel::test::MakeIn16Frame(allocator_, 480, 48000, 1);
  EXPECT_FALSE(QelAudioFrameRepacketizerFillAudioFrame(&repacketizer_, &fresh, &available));
  QelAudioFrameDestruct(&fresh);
}

TEST_F(AudioFrameRepacketizer, IntervalChangesKeepTheSamples) {
  Build(10);
  EXPECT_TRUE(Feed(Input(10, 0, 0)));
  std::vector<QelAudioFrame> first = Drain(10);
  QelBool available = true;
  ASSERT_TRUE(QelAudioFrameRepacketizerSetFrameInterval(&repacketizer_, 30, &available));
  EXPECT_FALSE(available);
  EXPECT_FALSE(Feed(Input(10, 480, 10 * kMs)));
  EXPECT_FALSE(Feed(Input(10, 960, 20 * kMs)));
  // Back to 10 ms with 20 ms held: two frames at once, in order.
  ASSERT_TRUE(QelAudioFrameRepacketizerSetFrameInterval(&repacketizer_, 10, &available));
  EXPECT_TRUE(available);
  std::vector<QelAudioFrame> second = Drain(10);
  ASSERT_EQ(2u, second.size());
  EXPECT_EQ(480, First(second[0]));
  EXPECT_EQ(960, First(second[1]));
  EXPECT_EQ(10 * kMs, QelMediaFrameGetTimestamp(&second[0]));
  EXPECT_EQ(20 * kMs, QelMediaFrameGetTimestamp(&second[1]));
  ASSERT_TRUE(QelAudioFrameRepacketizerSetFrameInterval(&repacketizer_, 20, &available));
  EXPECT_FALSE(Feed(Input(10, 1440, 30 * kMs)));
  EXPECT_TRUE(Feed(Input(10, 1920, 40 * kMs)));
  std::vector<QelAudioFrame> third = Drain(20);
  ASSERT_EQ(1u, third.size());
  EXPECT_EQ(1440, First(third[0]));
  Release(&first);
  Release(&second);
  Release(&third);
}

TEST_F(AudioFrameRepacketizer, AShapeChangeStartsAgain) {
  Build(10, 16000);
  EXPECT_FALSE(Feed(Input(5, 0, 0)));
  // 16 kHz input after 48 kHz: the half-filled frame is dropped.
  EXPECT_TRUE(Feed(Input(10, 0, 100 * kMs, 16000)));
  std::vector<QelAudioFrame> outputs = Drain(10, 16000);
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(100 * kMs, QelMediaFrameGetTimestamp(&outputs[0]));
  Release(&outputs);
  ASSERT_TRUE(QelAudioFrameRepacketizerReset(&repacketizer_));
  EXPECT_TRUE(Feed(Input(10, 0, 0)));
  outputs = Drain(10, 16000);
  EXPECT_EQ(1u, outputs.size());
  Release(&outputs);
}

// 10 ms at 22050 Hz is 220.5 time steps: frames hold whole time steps, so
// three channels give 660 samples rather than 661.
TEST_F(AudioFrameRepacketizer, FramesHoldWholeTimeSteps) {
  Build(10);
  const QelMediaFormat in16 = AudioFormat("in16");
  QelAudioFrame input{};
  ASSERT_NE(nullptr, QelAudioFrameConstruct(&input, &in16, nullptr, 1323 * 2, 1323, 22050, 3, nullptr, allocator_));
  QelBool available = false;
  ASSERT_TRUE(QelAudioFrameRepacketizerInputAudioFrame(&repacketizer_, &input, &available));
  EXPECT_TRUE(available);
  EXPECT_EQ(660u, repacketizer_.samplesPerOutputFrame);
  int frames = 0;
  while (available) {
    QelAudioFrame output{};
    ASSERT_NE(nullptr, QelAudioFrameConstruct(&output, &in16, nullptr, 660 * 2, 660, 22050, 3, nullptr, allocator_));
    ASSERT_TRUE(QelAudioFrameRepacketizerFillAudioFrame(&repacketizer_, &output, &available));
    QelAudioFrameDestruct(&output);
    ++frames;
  }
  EXPECT_EQ(2, frames);
  QelAudioFrameDestruct(&input);
}

TEST(AudioFrameRepacketizerConstruction, RefusesIntervalsThatAreNotTensOfMilliseconds) {
  CountingAllocator allocator;
  const QelMediaFormat in16 = AudioFormat("in16");
  QelAudioFrameRepacketizer repacketizer;
  for (const QelUint interval : {0u, 5u, 25u}) {
    EXPECT_EQ(nullptr, QelAudioFrameRepacketizerConstruct(&repacketizer, &in16, 0, 0, interval, allocator));
  }
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    QelAudioFrameRepacketizer built;
    if (QelAudioFrameRepacketizerConstruct(&built, &in16, 16000, 1, 20, refusing) != nullptr) {
      QelAudioFrameRepacketizerDestruct(&built);
    }
  });
}

}  // namespace

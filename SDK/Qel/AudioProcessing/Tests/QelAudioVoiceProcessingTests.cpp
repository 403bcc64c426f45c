// The voice processing chain end to end: construction limits, frame checks,
// the pass-through and silence paths, echo removal with a delayed echo, the
// bound on leftover segments and non-finite input.
#include "AudioProcessing/QelAudioVoiceProcessing.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

constexpr QelInt64 kFrameNs = 20000000;

QelAudioFrame MakeFrame(QelAllocator* allocator, const std::vector<float>& samples, QelInt64 timestamp,
                        QelUint rate = 16000, QelUint channels = 1, const char* format = "fl32") {
  QelMediaFormat mediaFormat;
  QelMediaFormatConstructCStr(&mediaFormat, format);
  const QelUint bytes = std::strcmp(format, "fl32") == 0 ? 4 : 2;
  QelAudioFrame frame{};
  EXPECT_NE(nullptr,
            QelAudioFrameConstruct(&frame, &mediaFormat, samples.data(), static_cast<QelUint>(samples.size()) * bytes,
                                   static_cast<QelUint>(samples.size()), rate, channels, nullptr, allocator));
  QelMediaFrameSetTimes(&frame, timestamp, timestamp);
  return frame;
}

std::vector<float> FrameSamples(const QelAudioFrame& frame) {
  const float* data = reinterpret_cast<const float*>(QelAudioFrameGetData(&frame));
  return std::vector<float>(data, data + QelAudioFrameGetNumberOfSamples(&frame));
}

double Energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum;
}

TEST(AudioVoiceProcessing, ConstructionLimits) {
  CountingAllocator allocator;
  struct Case {
    QelUint frameMs, rate;
    bool built;
  };
  for (const Case& c : {Case{10, 16000, false}, Case{20, 16000, true}, Case{40, 48000, true}, Case{20, 8000, false},
                        Case{20, 40000, false}, Case{20, 44100, false}, Case{0, 16000, false}}) {
    QelAudioVoiceProcessing vp;
    const bool built = QelAudioVoiceProcessingConstruct(&vp, c.frameMs, c.rate, allocator) != nullptr;
    EXPECT_EQ(c.built, built) << c.frameMs << " ms at " << c.rate;
    if (built) {
      QelBool on = true;
      QelAudioVoiceProcessingGetVP(&vp, &on);
      EXPECT_FALSE(on);
      QelAudioVoiceProcessingGetAgc(&vp, &on);
      EXPECT_TRUE(on);
      EXPECT_TRUE(QelAudioVoiceProcessingAddPlayback(&vp));
      EXPECT_FALSE(QelAudioVoiceProcessingAddPlayback(&vp));
      QelAudioVoiceProcessingDestruct(&vp);
    }
  }
  allocator.ExpectNoLeaks();
  for (std::size_t refused : {1, 2, 5, 12, 40, 500, 2000, 2300, 2350, 2400}) {
    qel::test::RefusingAllocator refusing(refused);
    QelAudioVoiceProcessing vp;
    if (QelAudioVoiceProcessingConstruct(&vp, 20, 16000, refusing)) {
      if (QelAudioVoiceProcessingAddPlayback(&vp)) QelAudioVoiceProcessingRemovePlayback(&vp);
      QelAudioVoiceProcessingDestruct(&vp);
    }
    refusing.ExpectNoLeaks();
  }
}

class AudioVoiceProcessingTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelAudioVoiceProcessingConstruct(&vp_, 20, 16000, allocator_)); }
  void TearDown() override {
    QelAudioVoiceProcessingDestruct(&vp_);
    allocator_.ExpectNoLeaks();
  }
  // Processes one capture frame and answers its output.
  std::vector<float> Capture(const std::vector<float>& samples, bool* speech = nullptr, bool expect = true) {
    QelAudioFrame frame = MakeFrame(allocator_, samples, time_);
    time_ += kFrameNs;
    EXPECT_EQ(expect, static_cast<bool>(QelAudioVoiceProcessingProcessCaptureData(&vp_, &frame)));
    std::vector<float> out = FrameSamples(frame);
    if (speech != nullptr) {
      QelBool detected = false;
      QelAudioFrameGetSpeechDetected(&frame, &detected);
      *speech = detected;
    }
    QelAudioFrameDestruct(&frame);
    return out;
  }
  void Playback(const std::vector<float>& samples, QelInt64 timestamp) {
    QelAudioFrame frame = MakeFrame(allocator_, samples, timestamp);
    EXPECT_TRUE(QelAudioVoiceProcessingProcessPlaybackData(&vp_, &frame));
    QelAudioFrameDestruct(&frame);
  }
  CountingAllocator allocator_;
  QelAudioVoiceProcessing vp_;
  QelInt64 time_ = 1000000000;
};

TEST_F(AudioVoiceProcessingTest, RefusesFramesOfAnotherShapeAndLeavesThemAlone) {
  const std::vector<float> samples(320, 0.25f);
  struct Case {
    QelUint count, rate, channels;
    const char* format;
  };
  for (const Case& c : {Case{640, 16000, 2, "fl32"}, Case{320, 32000, 1, "fl32"}, Case{160, 16000, 1, "fl32"},
                        Case{320, 16000, 1, "in16"}}) {
    std::vector<float> input(c.count, 0.25f);
    QelAudioFrame frame = MakeFrame(allocator_, input, time_, c.rate, c.channels, c.format);
    EXPECT_FALSE(QelAudioVoiceProcessingProcessCaptureData(&vp_, &frame)) << c.count << " " << c.format;
    if (std::strcmp(c.format, "fl32") == 0) {
      EXPECT_EQ(input, FrameSamples(frame));
    }
    QelAudioFrameDestruct(&frame);
  }
}

TEST_F(AudioVoiceProcessingTest, OffPassesThePreEmphasisedInput) {
  QelAudioVoiceProcessingSetAgc(&vp_, false);
  std::vector<float> previous(320, 0.0f);
  float last = 0.0f;
  for (int f = 0; f < 3; ++f) {
    std::vector<float> input(320);
    for (int i = 0; i < 320; ++i) input[i] = 0.3f * static_cast<float>(std::sin(0.01 * (f * 320 + i)));
    const std::vector<float> output = Capture(input);
    for (int i = 0; i < 320; ++i) {
      EXPECT_NEAR(input[i] - 0.5f * (i == 0 ? last : input[i - 1]), output[i], 1e-6) << f << " " << i;
    }
    last = input.back();
  }
}

TEST_F(AudioVoiceProcessingTest, DigitalSilenceGivesSilenceAndRearmsTheAdaptiveBlocks) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> input(320);
  for (int f = 0; f < 20; ++f) {
    for (float& v : input) v = noise(random);
    Capture(input);
  }
  std::fill(input.begin(), input.end(), 0.0f);
  Capture(input);
  EXPECT_TRUE(vp_.afterSilence);
  const std::vector<float> output = Capture(input);
  EXPECT_EQ(std::vector<float>(320, 0.0f), output);
  for (float& v : input) v = noise(random);
  Capture(input);
  EXPECT_FALSE(vp_.afterSilence);
  // Started over once this frame's segments were analysed: unseeded again.
  EXPECT_EQ(0u, vp_.captureNoise.frames);
  EXPECT_EQ(0u, QelAudioEchoDelayDetectorGetDelay(&vp_.echoDelay));
}

TEST_F(AudioVoiceProcessingTest, SteadyNoiseIsSuppressed) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  QelAudioVoiceProcessingSetAgc(&vp_, false);
  std::mt19937 random(2);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  double in = 0, out = 0;
  for (int f = 0; f < 300; ++f) {
    std::vector<float> input(320);
    for (float& v : input) v = noise(random);
    const std::vector<float> output = Capture(input);
    if (f >= 200) {
      in += Energy(input, 0, 320);
      out += Energy(output, 0, 320);
    }
  }
  EXPECT_GT(10 * std::log10(in / out), 10.0);
}

// Far-end noise bursts (a talker's rhythm), echoed into the capture 40 ms
// later at a quarter of the amplitude over a low capture noise floor.
TEST_F(AudioVoiceProcessingTest, EchoOfTheReferenceIsRemovedAtTheDetectedDelay) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  QelAudioVoiceProcessingSetAgc(&vp_, false);
  ASSERT_TRUE(QelAudioVoiceProcessingAddPlayback(&vp_));
  std::mt19937 random(3);
  std::normal_distribution<float> far(0.0f, 0.2f), floor(0.0f, 0.0005f);
  std::deque<float> echoPath(640, 0.0f);  // 40 ms
  double in = 0, out = 0;
  for (int f = 0; f < 500; ++f) {
    std::vector<float> reference(320), capture(320);
    const bool talking = (f / 25) % 2 == 0;
    for (int i = 0; i < 320; ++i) {
      reference[i] = talking ? far(random) : 0.001f * far(random);
      echoPath.push_back(reference[i]);
      capture[i] = 0.25f * echoPath.front() + floor(random);
      echoPath.pop_front();
    }
    Playback(reference, time_);
    const std::vector<float> output = Capture(capture);
    if (f >= 400) {
      in += Energy(capture, 0, 320);
      out += Energy(output, 0, 320);
    }
  }
  EXPECT_EQ(10u, QelAudioEchoDelayDetectorGetDelay(&vp_.echoDelay));
  const double erle = 10 * std::log10(in / out);
  EXPECT_GT(erle, 15.0) << erle;
}

TEST_F(AudioVoiceProcessingTest, ReferenceFramesMustMatchAndAreQueuedOnlyWhileOn) {
  std::vector<float> samples(320, 0.1f);
  QelAudioFrame frame = MakeFrame(allocator_, samples, time_);
  EXPECT_FALSE(QelAudioVoiceProcessingProcessPlaybackData(&vp_, &frame));  // no reference side
  ASSERT_TRUE(QelAudioVoiceProcessingAddPlayback(&vp_));
  EXPECT_TRUE(QelAudioVoiceProcessingProcessPlaybackData(&vp_, &frame));  // off: not queued
  EXPECT_FALSE(vp_.referenceDataReceived);
  QelAudioFrameDestruct(&frame);
  QelAudioVoiceProcessingSetVP(&vp_, true);
  Playback(std::vector<float>(160, 0.1f), time_);
  Capture(samples, nullptr, false);  // the short reference frame fails the next capture frame
  QelAudioVoiceProcessingResetPlayback(&vp_);
  Capture(samples);
  // A full reference ring drops frames and still answers true.
  for (int i = 0; i < 760; ++i) Playback(samples, time_ + i * kFrameNs);
  EXPECT_EQ(750u, QelAudioFrameBufferGetSize(&vp_.referenceFrames));
  QelAudioVoiceProcessingRemovePlayback(&vp_);
  QelAudioVoiceProcessingRemovePlayback(&vp_);
}

TEST_F(AudioVoiceProcessingTest, LeftoverSegmentsNeverWritePastTheFrame) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  std::vector<float> input(320, 0.01f);
  Capture(input);
  // As after a frame that failed part-way: set-up segments nobody processed.
  vp_.captureWrite = (vp_.captureWrite + 7) % 250;
  const std::vector<float> output = Capture(input);
  EXPECT_EQ(320u, output.size());
  EXPECT_EQ(vp_.captureRead, vp_.captureWrite);
}

TEST_F(AudioVoiceProcessingTest, FramesWithoutTimestampsContinueTheSequence) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  ASSERT_TRUE(QelAudioVoiceProcessingAddPlayback(&vp_));
  std::vector<float> samples(320, 0.01f);
  for (int f = 0; f < 5; ++f) {
    QelAudioFrame reference = MakeFrame(allocator_, samples, time_);
    QelAudioFrame capture = MakeFrame(allocator_, samples, time_);
    if (f >= 2) {  // from here on without a timestamp property
      QelMediaFrameSetTimes(&reference, QEL_TIME_INFINITE, QEL_TIME_INFINITE);
      QelMediaFrameSetTimes(&capture, QEL_TIME_INFINITE, QEL_TIME_INFINITE);
    }
    EXPECT_TRUE(QelAudioVoiceProcessingProcessPlaybackData(&vp_, &reference));
    EXPECT_TRUE(QelAudioVoiceProcessingProcessCaptureData(&vp_, &capture));
    QelAudioFrameDestruct(&reference);
    QelAudioFrameDestruct(&capture);
    time_ += kFrameNs;
  }
  // The last frame's five segments start 4 ms before it, 4 ms apart.
  EXPECT_EQ(time_ - kFrameNs + 12000000, vp_.captureSegments[(vp_.captureWrite + 249) % 250].timestamp);
  EXPECT_EQ(0, vp_.captureJump);
}

TEST_F(AudioVoiceProcessingTest, NonFiniteSamplesAreTakenAsSilence) {
  QelAudioVoiceProcessingSetVP(&vp_, true);
  std::mt19937 random(4);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (int f = 0; f < 30; ++f) {
    std::vector<float> input(320);
    for (float& v : input) v = noise(random);
    if (f == 10) {
      input[17] = std::numeric_limits<float>::quiet_NaN();
      input[200] = -std::numeric_limits<float>::infinity();
    }
    for (float v : Capture(input)) ASSERT_TRUE(std::isfinite(v)) << f;
  }
  for (QelUint k = 0; k < vp_.bins; ++k) EXPECT_TRUE(std::isfinite(vp_.captureNoise.noise[k]));
}

}  // namespace

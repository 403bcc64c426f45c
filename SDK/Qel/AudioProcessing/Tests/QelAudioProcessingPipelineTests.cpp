// The capture pipeline: construction limits, the old mode's one-hop lag and
// silence, bypass, frame checks, the order rules between the switches, the
// hold rule with and without flowing reference audio, echo removal through
// the reference ring, the skew step, levels and the new mode's chain.
#include "AudioProcessing/QelAudioProcessingPipeline.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;

constexpr QelInt64 kPipelineFrameNs = 20000000;

QelAudioFrame PipelineFrame(QelAllocator* allocator, const std::vector<float>& samples, QelInt64 timestamp,
                            QelUint rate) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "fl32");
  QelAudioFrame frame{};
  EXPECT_NE(nullptr, QelAudioFrameConstruct(&frame, &format, samples.data(), static_cast<QelUint>(samples.size()) * 4,
                                            static_cast<QelUint>(samples.size()), rate, 1, nullptr, allocator));
  QelMediaFrameSetTimes(&frame, timestamp, timestamp);
  return frame;
}

std::vector<float> PipelineSamples(const QelAudioFrame& frame) {
  const float* data = reinterpret_cast<const float*>(QelAudioFrameGetData(&frame));
  return std::vector<float>(data, data + QelAudioFrameGetNumberOfSamples(&frame));
}

TEST(AudioProcessingPipeline, ConstructionLimits) {
  CountingAllocator allocator;
  struct Case {
    QelUint rate, channels;
    const char* format;
    QelUint interval;
    bool old, built;
  };
  const Case cases[] = {
      {16000, 1, "fl32", 20, true, true},    {32000, 1, "fl32", 20, true, true},   {48000, 1, "fl32", 40, true, true},
      {24000, 1, "fl32", 60, false, true},   {32000, 1, "fl32", 360, true, true},  {32000, 1, "fl32", 380, true, false},
      {32000, 1, "fl32", 400, false, false}, {32000, 2, "fl32", 20, true, false},  {32000, 1, "in16", 20, true, false},
      {8000, 1, "fl32", 20, true, false},    {44100, 1, "fl32", 20, true, false},  {40000, 1, "fl32", 20, true, false},
      {64000, 1, "fl32", 20, true, false},   {64000, 1, "fl32", 20, false, false}, {32000, 1, "fl32", 30, true, false},
      {32000, 1, "fl32", 10, true, false},   {32000, 1, "fl32", 0, true, false},
  };
  for (const Case& c : cases) {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, c.format);
    QelAudioProcessing p;
    const bool built =
        QelAudioProcessingConstruct(&p, c.rate, c.channels, &format, c.interval, c.old, "mic", allocator) != nullptr;
    EXPECT_EQ(c.built, built) << c.rate << " Hz " << c.channels << " ch " << c.format << " " << c.interval << " ms "
                              << (c.old ? "old" : "new");
    if (built) QelAudioProcessingDestruct(&p);
  }
  allocator.ExpectNoLeaks();
  for (std::size_t refused : {1, 3, 10, 40, 100, 200}) {
    qel::test::RefusingAllocator refusing(refused);
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "fl32");
    QelAudioProcessing p;
    if (QelAudioProcessingConstruct(&p, 16000, 1, &format, 20, true, "mic", refusing)) {
      if (QelAudioProcessingAddPlayback(&p)) QelAudioProcessingRemovePlayback(&p);
      QelAudioProcessingDestruct(&p);
    }
    refusing.ExpectNoLeaks();
  }
}

class AudioProcessingPipelineTest : public testing::Test {
 protected:
  void Build(QelUint rate, bool old) {
    rate_ = rate;
    samples_ = rate / 50;
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "fl32");
    ASSERT_NE(nullptr, QelAudioProcessingConstruct(&p_, rate, 1, &format, 20, old, "mic", allocator_));
    built_ = true;
  }
  void TearDown() override {
    if (built_) QelAudioProcessingDestruct(&p_);
    allocator_.ExpectNoLeaks();
  }
  void Input(const std::vector<float>& samples) {
    QelAudioFrame frame = PipelineFrame(allocator_, samples, time_, rate_);
    time_ += kPipelineFrameNs;
    EXPECT_TRUE(QelAudioProcessingInputCaptureData(&p_, &frame));
    QelAudioFrameDestruct(&frame);
  }
  // The next processed frame, if one is ready.
  bool Output(std::vector<float>* samples, bool* speech = nullptr, bool expect = true) {
    QelAudioFrame frame{};
    QelAudioFrameConstructDefault(&frame, allocator_);
    QelBool produced = false;
    EXPECT_EQ(expect, static_cast<bool>(QelAudioProcessingOutputCaptureData(&p_, &frame, &produced)));
    if (produced) {
      *samples = PipelineSamples(frame);
      QelBool detected = false;
      EXPECT_TRUE(QelAudioFrameGetSpeechDetected(&frame, &detected));
      if (speech != nullptr) *speech = detected;
    }
    QelAudioFrameDestruct(&frame);
    return produced;
  }
  std::vector<float> Process(const std::vector<float>& samples) {
    Input(samples);
    std::vector<float> out;
    EXPECT_TRUE(Output(&out));
    return out;
  }
  void Playback(const std::vector<float>& samples, QelInt64 timestamp) {
    QelAudioFrame frame = PipelineFrame(allocator_, samples, timestamp, rate_);
    EXPECT_TRUE(QelAudioProcessingProcessPlaybackData(&p_, &frame));
    QelAudioFrameDestruct(&frame);
  }
  void AllOff() {
    ASSERT_TRUE(QelAudioProcessingSetSpecialVoiceProcessing(&p_, false));
    ASSERT_TRUE(QelAudioProcessingSetVoiceProcessing(&p_, false));
    ASSERT_TRUE(QelAudioProcessingSetAutoGain(&p_, false));
  }
  CountingAllocator allocator_;
  QelAudioProcessing p_;
  bool built_ = false;
  QelUint rate_ = 0, samples_ = 0;
  QelInt64 time_ = 1000000000;
};

TEST_F(AudioProcessingPipelineTest, OldModeOutputLagsOneHopAndIsPreEmphasised) {
  Build(16000, true);
  AllOff();
  std::vector<float> input, output;
  for (int f = 0; f < 5; ++f) {
    std::vector<float> frame(samples_);
    for (QelUint i = 0; i < samples_; ++i) frame[i] = 0.3f * std::sin(0.01f * static_cast<float>(f * samples_ + i));
    input.insert(input.end(), frame.begin(), frame.end());
    const std::vector<float> out = Process(frame);
    output.insert(output.end(), out.begin(), out.end());
  }
  const QelUint hop = 64;
  for (std::size_t n = hop + 1; n < output.size(); ++n) {
    ASSERT_NEAR(input[n - hop] - 0.5f * input[n - hop - 1], output[n], 1e-4) << n;
  }
}

TEST_F(AudioProcessingPipelineTest, BypassLeavesSamplesAndMarksSpeech) {
  Build(32000, true);
  ASSERT_TRUE(QelAudioProcessingSetBypass(&p_, true));
  EXPECT_TRUE(QelAudioProcessingGetBypass(&p_));
  std::vector<float> input(samples_);
  for (QelUint i = 0; i < samples_; ++i) input[i] = 0.001f * static_cast<float>(i % 50);
  Input(input);
  std::vector<float> out;
  bool speech = false;
  ASSERT_TRUE(Output(&out, &speech));
  EXPECT_EQ(input, out);
  EXPECT_TRUE(speech);
}

TEST_F(AudioProcessingPipelineTest, AFrameOfAnotherLengthFailsAndIsConsumed) {
  Build(16000, true);
  Input(std::vector<float>(160, 0.1f));
  std::vector<float> out;
  EXPECT_FALSE(Output(&out, nullptr, false));
  EXPECT_FALSE(Output(&out));
}

TEST_F(AudioProcessingPipelineTest, DigitalSilenceStaysSilentAndIsNotSpeech) {
  Build(32000, true);
  ASSERT_TRUE(QelAudioProcessingSetVoiceProcessing(&p_, true));
  for (int f = 0; f < 5; ++f) {
    std::vector<float> out;
    bool speech = true;
    Input(std::vector<float>(samples_, 0.0f));
    ASSERT_TRUE(Output(&out, &speech));
    EXPECT_EQ(std::vector<float>(samples_, 0.0f), out);
    EXPECT_FALSE(speech);
  }
}

// The start state and the order rules, in both modes.
TEST_F(AudioProcessingPipelineTest, SwitchesFollowTheirOrderRules) {
  for (bool old : {true, false}) {
    SCOPED_TRACE(old ? "old" : "new");
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "fl32");
    QelAudioProcessing p;
    ASSERT_NE(nullptr, QelAudioProcessingConstruct(&p, 32000, 1, &format, 20, old, "mic", allocator_));
    QelBool on = true;
    ASSERT_TRUE(QelAudioProcessingGetVoiceProcessing(&p, &on));
    EXPECT_FALSE(on);
    ASSERT_TRUE(QelAudioProcessingGetAutoGain(&p, &on));
    EXPECT_TRUE(on);
    ASSERT_TRUE(QelAudioProcessingGetUseOldVoiceProcessing(&p, &on));
    EXPECT_EQ(old, static_cast<bool>(on));
    QelBool special = false;
    ASSERT_TRUE(QelAudioProcessingGetSpecialVoiceProcessing(&p, &special));
    if (special) {
      EXPECT_FALSE(QelAudioProcessingSetVoiceProcessing(&p, false));
      ASSERT_TRUE(QelAudioProcessingSetSpecialVoiceProcessing(&p, false));
    }
    EXPECT_FALSE(QelAudioProcessingSetSpecialVoiceProcessing(&p, true));
    ASSERT_TRUE(QelAudioProcessingSetVoiceProcessing(&p, true));
    EXPECT_TRUE(QelAudioProcessingSetSpecialVoiceProcessing(&p, true));
    EXPECT_FALSE(QelAudioProcessingSetVoiceProcessing(&p, false));
    // The state follows the reference in and out.
    ASSERT_TRUE(QelAudioProcessingAddPlayback(&p));
    EXPECT_FALSE(QelAudioProcessingAddPlayback(&p));
    ASSERT_TRUE(QelAudioProcessingGetVoiceProcessing(&p, &on));
    EXPECT_TRUE(on);
    QelAudioProcessingRemovePlayback(&p);
    ASSERT_TRUE(QelAudioProcessingGetVoiceProcessing(&p, &on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(QelAudioProcessingReset(&p));
    QelAudioProcessingDestruct(&p);
  }
}

TEST_F(AudioProcessingPipelineTest, LevelsGoWhereTheStateLives) {
  Build(32000, true);
  QelFloat32 aec = 0, ns = 0;
  ASSERT_TRUE(QelAudioProcessingSetLevels(&p_, 0.25f, 0.75f));
  ASSERT_TRUE(QelAudioProcessingGetLevels(&p_, &aec, &ns));
  EXPECT_EQ(-1.0f, aec);
  EXPECT_EQ(0.75f, ns);
  ASSERT_TRUE(QelAudioProcessingAddPlayback(&p_));
  ASSERT_TRUE(QelAudioProcessingGetLevels(&p_, &aec, &ns));
  EXPECT_EQ(0.25f, aec);
  EXPECT_EQ(0.75f, ns);
  ASSERT_TRUE(QelAudioProcessingSetLevels(&p_, 0.5f, 0.125f));
  ASSERT_TRUE(QelAudioProcessingGetLevels(&p_, &aec, &ns));
  EXPECT_EQ(0.5f, aec);
  EXPECT_EQ(0.125f, ns);
}

// A frame waits until the newest reference audio is at least the interval
// plus one hop later; a stopped reference, or one that never flowed since it
// was attached, holds nothing.
TEST_F(AudioProcessingPipelineTest, CaptureWaitsForReferenceAudioOnlyWhileItFlows) {
  for (bool old : {true, false}) {
    SCOPED_TRACE(old ? "old" : "new");
    if (built_) QelAudioProcessingDestruct(&p_);
    built_ = false;
    Build(32000, old);
    ASSERT_TRUE(QelAudioProcessingAddPlayback(&p_));
    std::vector<float> out;
    const std::vector<float> tone(samples_, 0.01f);
    Input(tone);  // nothing flowed yet: not held
    EXPECT_TRUE(Output(&out));
    const QelInt64 captureTime = time_;
    Playback(tone, captureTime - 40000000);
    Input(tone);
    EXPECT_FALSE(Output(&out));
    Playback(tone, captureTime);
    EXPECT_FALSE(Output(&out));  // the reference covers the frame but is not far enough ahead
    Playback(tone, captureTime + 2 * kPipelineFrameNs);
    EXPECT_TRUE(Output(&out));
    // Two more frames: whatever the reference covers comes out, the rest waits.
    Input(tone);
    Input(tone);
    while (Output(&out)) {
    }
    EXPECT_EQ(old ? 1u : 2u, QelAudioFrameBufferGetSize(&p_.captureFrames));
    QelAudioProcessingPlaybackStopped(&p_);
    EXPECT_TRUE(Output(&out));
    while (Output(&out)) {
    }
    Playback(tone, time_ - 2 * kPipelineFrameNs);
    Input(tone);
    EXPECT_FALSE(Output(&out));
    QelAudioProcessingRemovePlayback(&p_);
    EXPECT_TRUE(Output(&out));
  }
}

// Bursts of far-end noise echoed 24 ms later at half the amplitude: once
// the canceller has converged the echo is far below the capture.
TEST_F(AudioProcessingPipelineTest, EchoOfTheReferenceIsCancelled) {
  Build(32000, true);
  ASSERT_TRUE(QelAudioProcessingSetVoiceProcessing(&p_, true));
  ASSERT_TRUE(QelAudioProcessingSetAutoGain(&p_, false));
  ASSERT_TRUE(QelAudioProcessingAddPlayback(&p_));
  std::mt19937 random(5);
  std::normal_distribution<float> far(0.0f, 0.1f), floor(0.0f, 0.0003f);
  std::deque<float> path(768, 0.0f);
  double in = 0, out = 0;
  for (int f = 0; f < 400; ++f) {
    std::vector<float> reference(samples_), capture(samples_);
    for (QelUint i = 0; i < samples_; ++i) {
      reference[i] = far(random);
      path.push_back(reference[i]);
      capture[i] = 0.5f * path.front() + floor(random);
      path.pop_front();
    }
    const QelInt64 t = time_;
    Playback(reference, t);
    Input(capture);
    std::vector<float> processed;
    while (Output(&processed)) {
      if (f >= 300) {
        for (float v : processed) out += static_cast<double>(v) * v;
      }
    }
    if (f >= 300) {
      for (float v : capture) in += static_cast<double>(v) * v;
    }
  }
  EXPECT_GT(10 * std::log10(in / out), 20.0);
}

// A capture clock 10 ms late on every frame after the first costs two extra
// canceller iterations; a jump beyond a second starts over.
TEST_F(AudioProcessingPipelineTest, SkewIsCompensatedInHopSteps) {
  Build(16000, true);
  ASSERT_TRUE(QelAudioProcessingAddPlayback(&p_));
  std::vector<float> out;
  const std::vector<float> tone(samples_, 0.01f);
  Input(tone);
  ASSERT_TRUE(Output(&out));
  time_ += 10000000;
  for (int f = 0; f < 20; ++f) {
    Input(tone);
    ASSERT_TRUE(Output(&out));
  }
  EXPECT_EQ(8000000, p_.skewCompensation);
  time_ += 2000000000;
  Input(tone);
  ASSERT_TRUE(Output(&out));
  EXPECT_EQ(0, p_.skewCompensation);
}

// The capture thread reads the reference side to decide whether a frame
// waits; attach and detach on a control thread must not free it meanwhile
// (run under the sanitizers).
TEST_F(AudioProcessingPipelineTest, AttachAndDetachWhileBothThreadsRun) {
  Build(16000, true);
  ASSERT_TRUE(QelAudioProcessingSetVoiceProcessing(&p_, true));
  bool stop = false;
  std::thread playback([&] {
    const std::vector<float> tone(samples_, 0.01f);
    for (QelInt64 t = time_; !__atomic_load_n(&stop, __ATOMIC_ACQUIRE); t += kPipelineFrameNs) {
      QelAudioFrame frame = PipelineFrame(allocator_, tone, t + 4 * kPipelineFrameNs, rate_);
      QelAudioProcessingProcessPlaybackData(&p_, &frame);
      QelAudioFrameDestruct(&frame);
    }
  });
  std::thread capture([&] {
    const std::vector<float> tone(samples_, 0.02f);
    QelInt64 t = time_;
    QelAudioFrame out{};
    QelAudioFrameConstructDefault(&out, allocator_);
    while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
      QelAudioFrame frame = PipelineFrame(allocator_, tone, t, rate_);
      t += kPipelineFrameNs;
      QelAudioProcessingInputCaptureData(&p_, &frame);
      QelAudioFrameDestruct(&frame);
      QelBool produced = true;
      while (produced && QelAudioProcessingOutputCaptureData(&p_, &out, &produced)) {
      }
    }
    QelAudioFrameDestruct(&out);
  });
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(QelAudioProcessingAddPlayback(&p_));
    std::this_thread::yield();
    QelAudioProcessingRemovePlayback(&p_);
  }
  __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
  playback.join();
  capture.join();
}

}  // namespace

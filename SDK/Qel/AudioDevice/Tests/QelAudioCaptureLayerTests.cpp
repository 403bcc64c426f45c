// The capture layer on null devices and a virtual clock: one block per
// period with its device time, integer blocks converted in pieces that fit
// the conversion area, and refusal of an unknown endpoint.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/QelAudioCapturerCoreAudio.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::AudioVirtualClock;
using qel::test::CountingAllocator;

struct CaptureLayerBlock {
  std::vector<QelInt16> in16;
  std::vector<QelFloat32> fl32;
  QelUint channels;
  QelInt64 time;
};

struct CaptureLayerRecorder {
  std::mutex lock;
  std::vector<CaptureLayerBlock> blocks;
  static void Sink(void* capturer, const void* samples, QelUint count, const QelMediaFormat* format, QelUint,
                   QelUint channels, QelInt64 time) {
    auto* self = static_cast<CaptureLayerRecorder*>(capturer);
    CaptureLayerBlock block{{}, {}, channels, time};
    if (format->code == QEL_AUDIOFORMAT_In16) {
      const auto* in = static_cast<const QelInt16*>(samples);
      block.in16.assign(in, in + count);
    } else {
      const auto* in = static_cast<const QelFloat32*>(samples);
      block.fl32.assign(in, in + count);
    }
    std::lock_guard<std::mutex> guard(self->lock);
    self->blocks.push_back(std::move(block));
  }
};

class AudioCaptureLayer : public ::testing::Test {
 protected:
  void SetUp() override { QelAudioCapturerCoreAudioInitialize(); }
  void TearDown() override {
    QelAudioNullDeviceUnregister("qel-test-microphone");
    QelAudioCapturerCoreAudioUninitialize();
    allocator_.ExpectNoLeaks();
  }
  bool Build(const QelAudioNullDeviceConfig& config) {
    QelAudioNullDeviceRegister(&config);
    QelString id, name;
    QelStringConstructCStr(&id, config.id, allocator_);
    QelStringConstructCStr(&name, "microphone", allocator_);
    const bool built = QelAudioCapturerCoreAudioConstruct(&layer_, &id, &name, CaptureLayerRecorder::Sink, &recorder_,
                                                          allocator_) != nullptr;
    QelStringDestruct(&id);
    QelStringDestruct(&name);
    return built;
  }

  CountingAllocator allocator_;
  AudioVirtualClock clock_;
  CaptureLayerRecorder recorder_;
  QelAudioCapturerCoreAudio layer_;
};

TEST_F(AudioCaptureLayer, OneBlockPerPeriodWithItsDeviceTime) {
  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-microphone", clock_.get());
  config.source = QEL_AUDIONULL_SourceTone;
  config.toneFrequency = 1000.0f;
  ASSERT_TRUE(Build(config));
  const QelInt64 start = clock_.Now();
  ASSERT_TRUE(QelAudioCapturerCoreAudioStart(&layer_, 32000, 1));  // the endpoint keeps its 48 kHz stereo
  ASSERT_TRUE(clock_.WaitForSleeps(1));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(clock_.Step(20000000));
  QelAudioCapturerCoreAudioDestruct(&layer_);
  ASSERT_EQ(5u, recorder_.blocks.size());
  for (size_t i = 0; i < recorder_.blocks.size(); ++i) {
    const CaptureLayerBlock& block = recorder_.blocks[i];
    EXPECT_EQ(2u, block.channels);
    ASSERT_EQ(1920u, block.fl32.size());
    EXPECT_EQ(start + static_cast<QelInt64>(i) * 20000000, block.time);
    const double t = (static_cast<double>(i) * 960 + 12) / 48000;
    EXPECT_NEAR(0.5 * std::sin(2 * M_PI * 1000 * t), block.fl32[24], 1e-6);
  }
}

// Formerly a block longer than the conversion area overran it.
TEST_F(AudioCaptureLayer, LongIntegerBlocksAreConvertedInPieces) {
  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-microphone", clock_.get());
  config.sampleFormat = QEL_AUDIOPCM_Int32;
  config.numberOfChannels = 3;
  config.periodFrames = 12000;  // 36000 samples a block
  config.source = QEL_AUDIONULL_SourceTone;
  ASSERT_TRUE(Build(config));
  ASSERT_TRUE(QelAudioCapturerCoreAudioStart(&layer_, 48000, 3));
  ASSERT_TRUE(clock_.WaitForSleeps(1));
  QelAudioCapturerCoreAudioDestruct(&layer_);
  ASSERT_EQ(3u, recorder_.blocks.size());
  EXPECT_EQ(15999u, recorder_.blocks[0].in16.size());  // whole frames of three channels
  EXPECT_EQ(15999u, recorder_.blocks[1].in16.size());
  EXPECT_EQ(36000u - 2 * 15999u, recorder_.blocks[2].in16.size());
  EXPECT_EQ(recorder_.blocks[0].time + 5333 * 1000000000LL / 48000, recorder_.blocks[1].time);
  // The upper halves of 32-bit samples: 0.5 x sin at frame 5333 + 10.
  const double t = (5333.0 + 10) / 48000;
  EXPECT_NEAR(0.5 * std::sin(2 * M_PI * 1000 * t) * 32767, recorder_.blocks[1].in16[30], 1.5);
}

TEST_F(AudioCaptureLayer, WavSourceGivesItsSamplesThenSilence) {
  // 16-bit mono at 16 kHz, 1.5 periods long; a "LIST" chunk before the data.
  std::vector<QelInt16> pcm(480);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<QelInt16>(i * 64 - 15000);
  const std::string path = qel::test::NullDeviceTestPath("qel_capture_source.wav");
  {
    auto put32 = [](std::ofstream& out, QelUint value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, static_cast<QelUint>(4 + 24 + 14 + 8 + pcm.size() * 2));
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    const QelUint16 format[] = {1, 1};
    out.write(reinterpret_cast<const char*>(format), 4);
    put32(out, 16000);
    put32(out, 32000);
    const QelUint16 align[] = {2, 16};
    out.write(reinterpret_cast<const char*>(align), 4);
    out.write("LIST", 4);
    put32(out, 5);
    out.write("INFOx\0", 6);  // odd size, padded
    out.write("data", 4);
    put32(out, static_cast<QelUint>(pcm.size() * 2));
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-microphone", clock_.get());
  config.source = QEL_AUDIONULL_SourceWav;
  config.periodFrames = 320;
  std::snprintf(config.sourcePath, sizeof(config.sourcePath), "%s", path.c_str());
  ASSERT_TRUE(Build(config));
  ASSERT_TRUE(QelAudioCapturerCoreAudioStart(&layer_, 48000, 2));
  EXPECT_EQ(16000u, layer_.sampleRate);  // the file's shape
  EXPECT_EQ(1u, layer_.numberOfChannels);
  ASSERT_TRUE(clock_.WaitForSleeps(1));
  ASSERT_TRUE(clock_.Step(20000000));
  QelAudioCapturerCoreAudioDestruct(&layer_);
  ASSERT_EQ(2u, recorder_.blocks.size());
  std::vector<QelFloat32> all = recorder_.blocks[0].fl32;
  all.insert(all.end(), recorder_.blocks[1].fl32.begin(), recorder_.blocks[1].fl32.end());
  ASSERT_EQ(640u, all.size());
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm[i] / 32768.0f, all[i]) << i;
  for (size_t i = pcm.size(); i < all.size(); ++i) ASSERT_EQ(0.0f, all[i]) << i;
}

TEST_F(AudioCaptureLayer, UnknownEndpointIsRefused) {
  QelString id, name;
  QelStringConstructCStr(&id, "qel-no-such-microphone", allocator_);
  QelStringConstructCStr(&name, "nothing", allocator_);
  EXPECT_EQ(nullptr, QelAudioCapturerCoreAudioConstruct(&layer_, &id, &name, CaptureLayerRecorder::Sink, &recorder_,
                                                        allocator_));
  QelStringDestruct(&id);
  QelStringDestruct(&name);
}

}  // namespace

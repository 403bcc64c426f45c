// The ALSA layer against ALSA itself, without a sound card: "type file" PCMs
// (Tests/qel_asound.conf.in) list like cards, capture returns the bytes of
// their input file exactly and playback writes what the device played to
// their output file. A virtual clock paces the threads, since nothing in a
// file PCM does.
#include "AudioDevice/QelAudioCapturerCoreAudio.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "AudioDevice/Tests/QelAudioDeviceTestFrames.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::AudioVirtualClock;
using qel::test::CountingAllocator;

// ALSA reads its configuration once, at the first call: point it at ours
// before any test runs (CTest sets the same).
const bool kAlsaTestConfigured = setenv("ALSA_CONFIG_PATH", QEL_ALSA_TEST_CONFIG_PATH, 0) == 0;

const std::string kAlsaTestInput = std::string(QEL_ALSA_TEST_DIR) + "/qel_alsa_in.raw";
const std::string kAlsaTestOutput = std::string(QEL_ALSA_TEST_DIR) + "/qel_alsa_out.raw";
constexpr QelUint kAlsaTestPeriodSamples = 1920;

std::vector<QelFloat32> AlsaTestReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<QelFloat32> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

const QelAudioDeviceInfo* AlsaTestFind(const QelVector_QelAudioDeviceInfo& list, const char* id) {
  for (const QelAudioDeviceInfo* it = list.begin; it != list.end; ++it) {
    if (std::strcmp(QelStringCStr(&it->id), id) == 0) return it;
  }
  return nullptr;
}

TEST(AudioAlsa, FilePcmsAreListedWithTheirHints) {
  ASSERT_TRUE(kAlsaTestConfigured);
  CountingAllocator allocator;
  QelAudioCommonCoreAudioInitialize();
  for (QelBool render : {false, true}) {
    QelVector_QelAudioDeviceInfo list;
    QelVector_QelAudioDeviceInfoConstructDefault(&list, allocator);
    ASSERT_TRUE(QelAudioDeviceManagerCoreAudioGetDevices(nullptr, &list, render));
    const QelAudioDeviceInfo* info = AlsaTestFind(list, render ? "qelplay" : "qelcap");
    ASSERT_NE(nullptr, info) << render;
    EXPECT_STREQ(render ? "Qel file playback" : "Qel file capture", QelStringCStr(&info->name));
    EXPECT_STREQ("[Unknown]", QelStringCStr(&info->description));  // no card behind a file PCM
    QelVector_QelAudioDeviceInfoDestruct(&list);
  }
  QelAudioCommonCoreAudioUninitialize();
}

struct AlsaTestRecorder {
  std::mutex lock;
  std::vector<QelFloat32> samples;
  std::vector<QelInt64> times;
  static void Sink(void* capturer, const void* data, QelUint count, const QelMediaFormat* format, QelUint, QelUint,
                   QelInt64 time) {
    auto* self = static_cast<AlsaTestRecorder*>(capturer);
    std::lock_guard<std::mutex> guard(self->lock);
    ASSERT_EQ(QEL_AUDIOFORMAT_Fl32, format->code);
    const auto* in = static_cast<const QelFloat32*>(data);
    self->samples.insert(self->samples.end(), in, in + count);
    self->times.push_back(time);
  }
};

TEST(AudioAlsa, CaptureReadsTheInputFileSampleExact) {
  CountingAllocator allocator;
  AudioVirtualClock clock;
  // 30 periods of a ramp; the capture reads 10 of them, period by period.
  std::vector<QelFloat32> input(30 * kAlsaTestPeriodSamples);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<QelFloat32>(i % 977) / 1000.0f - 0.4f;
  {
    std::ofstream out(kAlsaTestInput, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 4));
  }
  QelAudioCapturerCoreAudioInitialize();
  QelString id, name;
  QelStringConstructCStr(&id, "qelcap", allocator);
  QelStringConstructCStr(&name, "file microphone", allocator);
  AlsaTestRecorder recorder;
  QelAudioCapturerCoreAudio layer;
  ASSERT_NE(nullptr,
            QelAudioCapturerCoreAudioConstruct(&layer, &id, &name, AlsaTestRecorder::Sink, &recorder, allocator));
  QelAudioCapturerCoreAudioSetClock(&layer, clock.get());
  ASSERT_TRUE(QelAudioCapturerCoreAudioStart(&layer, 48000, 2));
  EXPECT_EQ(0, layer.sampleFormat);  // float
  ASSERT_TRUE(clock.WaitForSleeps(1));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(clock.Step(20000000));
  QelAudioCapturerCoreAudioDestruct(&layer);
  ASSERT_EQ(10 * kAlsaTestPeriodSamples, recorder.samples.size());
  EXPECT_TRUE(std::equal(recorder.samples.begin(), recorder.samples.end(), input.begin()));
  EXPECT_EQ(20000000, recorder.times[1] - recorder.times[0]);
  QelStringDestruct(&id);
  QelStringDestruct(&name);
  QelAudioCapturerCoreAudioUninitialize();
}

TEST(AudioAlsa, PlaybackWritesWhatTheDevicePlayed) {
  CountingAllocator allocator;
  AudioVirtualClock clock;
  QelAudioPlaybackDeviceInitialize();
  QelAudioPlaybackDevice device;
  QelAudioPlaybackStream* stream = qel::test::StartPacedPlayback(&device, "qelplay", &clock, allocator);
  ASSERT_NE(nullptr, stream);
  for (int i = 0; i < 4; ++i) {
    QelAudioFrame frame =
        qel::test::MakeFl32Frame(allocator, kAlsaTestPeriodSamples, 0.1f * (i + 1), (i + 1) * 20000000LL, 48000, 2);
    ASSERT_TRUE(QelAudioPlaybackStreamPlayAudioFrame(stream, &frame));
    QelAudioFrameDestruct(&frame);
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(clock.Step(20000000));
  QelAudioPlaybackDeviceStop(&device);
  QelAudioPlaybackDeviceDestruct(&device);
  QelAudioPlaybackDeviceUninitialize();
  const std::vector<QelFloat32> written = AlsaTestReadFloats(kAlsaTestOutput);
  ASSERT_EQ(6 * kAlsaTestPeriodSamples, written.size());
  const QelFloat32 expected[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.0f};
  for (size_t period = 0; period < 6; ++period) {
    for (size_t i = 0; i < kAlsaTestPeriodSamples; ++i) {
      ASSERT_FLOAT_EQ(expected[period], written[period * kAlsaTestPeriodSamples + i]) << period << " " << i;
    }
  }
}

}  // namespace

// The playback device on a null device and a virtual clock: what the
// platform thread writes per period (streams mixed and clipped, tones,
// silence), underrunning streams leaving and rejoining, callbacks, the stream
// bound, sounds, and the device's refusals.
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "AudioDevice/Tests/QelAudioDeviceTestFrames.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::AudioVirtualClock;
using qel::test::CountingAllocator;
using qel::test::MakeFl32Frame;

constexpr QelInt64 kDevicePeriod = 20000000;
constexpr QelUint kDevicePeriodSamples = 1920;  // 20 ms of 48 kHz stereo

class AudioPlaybackDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    QelAudioPlaybackDeviceInitialize();
    sink_ = qel::test::NullDeviceTestPath("qel_playback_device_sink.wav");
    QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-speaker", clock_.get());
    config.sink = QEL_AUDIONULL_SinkWav;
    std::snprintf(config.sinkPath, sizeof(config.sinkPath), "%s", sink_.c_str());
    ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
    QelAudioDeviceInfo info = qel::test::DeviceTestInfo("qel-test-speaker", allocator_);
    ASSERT_NE(nullptr, QelAudioPlaybackDeviceConstruct(&device_, &info, allocator_));
    QelAudioDeviceInfoDestruct(&info);
  }
  void TearDown() override {
    QelAudioPlaybackDeviceDestruct(&device_);
    QelAudioNullDeviceUnregister("qel-test-speaker");
    QelAudioPlaybackDeviceUninitialize();
    allocator_.ExpectNoLeaks();
  }
  // Starts the device; its first period (silence) is served.
  void Start() {
    ASSERT_TRUE(QelAudioPlaybackDeviceStart(&device_));
    ASSERT_TRUE(clock_.WaitForSleeps(1));
  }
  QelAudioPlaybackStream* AddStream(const char* name) {
    QelAudioPlaybackStream* stream = QelAudioPlaybackDeviceAddStream(&device_, name, 0);
    if (stream != nullptr) QelAudioPlaybackStreamSetDejitter(stream, false);
    return stream;
  }
  QelBool Play(QelAudioPlaybackStream* stream, QelFloat32 value, int index) {
    QelAudioFrame frame = MakeFl32Frame(allocator_, kDevicePeriodSamples, value, (index + 1) * kDevicePeriod, 48000, 2);
    const QelBool played = QelAudioPlaybackStreamPlayAudioFrame(stream, &frame);
    QelAudioFrameDestruct(&frame);
    return played;
  }
  void Periods(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(clock_.Step(kDevicePeriod));
  }
  // The first sample of every period written so far (the device stopped).
  std::vector<QelFloat32> Written() {
    const std::vector<QelFloat32> samples = qel::test::ReadWavSink(sink_);
    std::vector<QelFloat32> firsts;
    for (size_t i = 0; i + kDevicePeriodSamples <= samples.size(); i += kDevicePeriodSamples) {
      firsts.push_back(samples[i]);
    }
    return firsts;
  }
  size_t ActiveCount() {
    size_t count = 0;
    for (auto* node = QelList_QelVoidPtrBegin(&device_.activeStreams);
         node != QelList_QelVoidPtrEnd(&device_.activeStreams); node = QelList_QelVoidPtrNext(node)) {
      ++count;
    }
    return count;
  }

  CountingAllocator allocator_;
  AudioVirtualClock clock_;
  std::string sink_;
  QelAudioPlaybackDevice device_;
};

TEST_F(AudioPlaybackDevice, MixesStreamsPerPeriodAndClipsTheSum) {
  Start();
  EXPECT_EQ(48000u, QelAudioPlaybackDeviceGetSampleRate(&device_));
  EXPECT_EQ(2u, QelAudioPlaybackDeviceGetNumberOfChannels(&device_));
  QelAudioPlaybackStream* a = AddStream("a");
  QelAudioPlaybackStream* b = AddStream("b");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  ASSERT_TRUE(Play(a, 0.25f, 0));
  ASSERT_TRUE(Play(a, 0.6f, 1));
  ASSERT_TRUE(Play(b, 0.5f, 0));
  ASSERT_TRUE(Play(b, 0.6f, 1));
  EXPECT_EQ(2u, ActiveCount());
  Periods(3);
  EXPECT_EQ(0u, ActiveCount());  // both ran dry in the third period
  ASSERT_TRUE(Play(b, -0.5f, 2));
  EXPECT_EQ(1u, ActiveCount());
  Periods(1);
  QelAudioPlaybackDeviceStop(&device_);
  const std::vector<QelFloat32> expected = {0.0f, 0.75f, 0.999999f, 0.0f, -0.5f};
  EXPECT_EQ(expected, Written());
}

TEST_F(AudioPlaybackDevice, TonesPlayOverSilenceAndCallbacksGetEveryPeriod) {
  struct Seen {
    int frames = 0;
    int started = 0;
    int stopped = 0;
    QelUint samples = 0;
  } seen;
  auto onFrame = [](QelAudioPlaybackDevice*, const QelAudioFrame* frame, void* data) {
    auto* s = static_cast<Seen*>(data);
    ++s->frames;
    s->samples = QelAudioFrameGetNumberOfSamples(frame);
  };
  auto onState = [](QelAudioPlaybackDevice*, QelInt event, void* data) {
    auto* s = static_cast<Seen*>(data);
    (event == 0 ? s->started : s->stopped)++;
  };
  EXPECT_FALSE(QelAudioPlaybackDeviceRegisterCallbacks(&device_, onFrame, onState, nullptr));
  ASSERT_TRUE(QelAudioPlaybackDeviceRegisterCallbacks(&device_, onFrame, onState, &seen));
  Start();
  ASSERT_TRUE(QelAudioPlaybackDevicePlayTone(&device_, '5', 20));
  Periods(2);
  QelAudioPlaybackDeviceStop(&device_);
  EXPECT_EQ(1, seen.started);
  EXPECT_EQ(1, seen.stopped);
  EXPECT_EQ(3, seen.frames);
  EXPECT_EQ(kDevicePeriodSamples, seen.samples);
  const std::vector<QelFloat32> samples = qel::test::ReadWavSink(sink_);
  ASSERT_EQ(3 * kDevicePeriodSamples, samples.size());
  EXPECT_EQ(0.0f, samples[kDevicePeriodSamples]);  // the tone starts at phase 0
  EXPECT_NE(0.0f, samples[kDevicePeriodSamples + 2]);
  EXPECT_EQ(samples[kDevicePeriodSamples + 2], samples[kDevicePeriodSamples + 3]);  // both channels
  EXPECT_EQ(0.0f, samples[2 * kDevicePeriodSamples + 2]);
  QelAudioPlaybackDeviceUnregisterCallbacks(&device_, onFrame, onState, &seen);
  EXPECT_EQ(device_.frameCallbacks.begin, device_.frameCallbacks.end);
}

TEST_F(AudioPlaybackDevice, ActiveStreamsReportTheirJitterBufferFigures) {
  Start();
  QelAudioPlaybackStream* stream = AddStream("remote");
  AddStream("idle");
  ASSERT_TRUE(Play(stream, 0.25f, 0));
  ASSERT_TRUE(Play(stream, 0.25f, 1));
  Periods(1);
  QelVector_QelVoidPtr records;
  QelVector_QelVoidPtrConstructDefault(&records, allocator_);
  ASSERT_TRUE(QelAudioPlaybackDeviceGetActiveStreamDebug(&device_, &records));
  ASSERT_EQ(1, records.end - records.begin);
  auto* record = static_cast<QelAudioBufferStatistics*>(records.begin[0]);
  EXPECT_STREQ("remote", QelStringCStr(&record->name));
  EXPECT_EQ(20000000, record->totalPlayed);
  EXPECT_EQ(40000000, record->bufferedNs);  // queued when the fill began
  QelAudioBufferStatisticsDestruct(record);
  QelAllocatorDeallocate(allocator_, record, sizeof(QelAudioBufferStatistics));
  QelVector_QelVoidPtrDestruct(&records);
}

TEST_F(AudioPlaybackDevice, RefusesOversizedPeriodsAndAFifthyFirstStream) {
  Start();
  std::vector<QelFloat32> out(8193, 1.0f);
  EXPECT_FALSE(QelAudioPlaybackDeviceGetSamples(&device_, out.data(), 8193));
  // "SOUND" is the first stream: 49 more fit, the next is refused.
  for (int i = 0; i < 49; ++i) ASSERT_NE(nullptr, AddStream(("s" + std::to_string(i)).c_str())) << i;
  EXPECT_EQ(nullptr, AddStream("one too many"));
  EXPECT_EQ(50u, QelAudioPlaybackDeviceGetNumberOfStreams(&device_));
  EXPECT_EQ(nullptr, QelAudioPlaybackDeviceGetStreamAt(&device_, 50));
  EXPECT_FALSE(QelAudioPlaybackDeviceSetMode(&device_, 1));
}

TEST_F(AudioPlaybackDevice, AStreamOfAnotherDeviceIsSkippedAndTheRestMixed) {
  Start();
  QelAudioPlaybackStream* own = AddStream("own");
  QelAudioPlaybackStream stranger;
  ASSERT_NE(nullptr, QelAudioPlaybackStreamConstruct(&stranger, 0, nullptr, "stranger", allocator_));
  ASSERT_TRUE(Play(own, 0.25f, 0));
  void* element = &stranger;
  {
    qel::MutexLock lock(&device_.lock);
    QelList_QelVoidPtrInsert(&device_.activeStreams, QelList_QelVoidPtrBegin(&device_.activeStreams), &element);
  }
  Periods(1);
  QelAudioPlaybackDeviceStop(&device_);
  EXPECT_EQ((std::vector<QelFloat32>{0.0f, 0.25f}), Written());
  QelAudioPlaybackStreamDestruct(&stranger);
}

TEST_F(AudioPlaybackDevice, LoopingSoundRefusesASecondUntilStopped) {
  QelAudioFrame sound = MakeFl32Frame(allocator_, kDevicePeriodSamples, 0.5f, 0, 48000, 2);
  EXPECT_FALSE(QelAudioPlaybackDevicePlaySound(&device_, &sound, false));  // not started
  Start();
  ASSERT_TRUE(QelAudioPlaybackDevicePlaySound(&device_, &sound, true));
  EXPECT_FALSE(QelAudioPlaybackDevicePlaySound(&device_, &sound, true));
  EXPECT_TRUE(QelAudioPlaybackDeviceStopSound(&device_));
  EXPECT_TRUE(QelAudioPlaybackDevicePlaySound(&device_, &sound, false));
  QelAudioFrameDestruct(&sound);
}

TEST_F(AudioPlaybackDevice, PausingStreamsNeedsThemStopped) {
  AddStream("idle");
  EXPECT_TRUE(QelAudioPlaybackDevicePauseStreams(&device_));
  EXPECT_TRUE(QelAudioPlaybackDeviceAreStreamsPaused(&device_));
  QelAudioPlaybackDeviceResumeStreams(&device_);
  Start();
  EXPECT_FALSE(QelAudioPlaybackDevicePauseStreams(&device_));
  EXPECT_FALSE(QelAudioPlaybackDeviceAreStreamsPaused(&device_));
}

TEST_F(AudioPlaybackDevice, MasterVolumeOfTheNullDevice) {
  QelUint volume = 0;
  ASSERT_TRUE(QelAudioPlaybackDeviceGetMasterVolume(&device_, &volume));
  EXPECT_EQ(100u, volume);
  ASSERT_TRUE(QelAudioPlaybackDeviceSetMasterVolume(&device_, 40));
  ASSERT_TRUE(QelAudioPlaybackDeviceGetMasterVolume(&device_, &volume));
  EXPECT_EQ(40u, volume);
  EXPECT_FALSE(QelAudioPlaybackDeviceSetMasterVolume(&device_, 101));
}

TEST(AudioPlaybackDeviceConstruction, UnknownEndpointIsRefused) {
  CountingAllocator allocator;
  QelAudioPlaybackDeviceInitialize();
  QelAudioDeviceInfo info = qel::test::DeviceTestInfo("qel-no-such-endpoint", allocator);
  QelAudioPlaybackDevice device;
  EXPECT_EQ(nullptr, QelAudioPlaybackDeviceConstruct(&device, &info, allocator));
  QelAudioDeviceInfoDestruct(&info);
  QelAudioPlaybackDeviceUninitialize();
}

TEST(AudioPlaybackDeviceConversion, EndpointFormatsFromFloat) {
  const QelMediaFormat fl32 = {QEL_AUDIOFORMAT_Fl32};
  const QelFloat32 in[] = {1.0f, -1.0f, 0.5f, 1.5f};
  QelInt out32[4];
  ASSERT_TRUE(QelAudioPlaybackDeviceCoreAudioConvert(in, &fl32, 4, QEL_AUDIOPCM_Int32, out32));
  EXPECT_EQ(2147418112, out32[0]);
  EXPECT_EQ(-2147418112, out32[1]);
  EXPECT_EQ(16383 * 65536, out32[2]);
  EXPECT_EQ(2147418112, out32[3]);  // beyond full scale: clamped, not wrapped
  QelInt16 out16[4];
  ASSERT_TRUE(QelAudioPlaybackDeviceCoreAudioConvert(in, &fl32, 4, QEL_AUDIOPCM_Int16, out16));
  EXPECT_EQ(32767, out16[0]);
  EXPECT_EQ(-32767, out16[1]);
  const QelMediaFormat other = {QEL_AUDIOFORMAT_Null};
  EXPECT_FALSE(QelAudioPlaybackDeviceCoreAudioConvert(in, &other, 4, QEL_AUDIOPCM_Int16, out16));
}

}  // namespace

// The microphone capturer on a null capture endpoint paced by a virtual
// clock: settings and their refusals, start arguments, the way from device
// blocks to the frame callback (shape, energy, mute, volume), the echo
// reference's registration rules and notices, and the debug recordings with
// their folder confinement.
#include "AudioDevice/QelAudioCapturer.h"
#include "AudioDevice/Tests/QelAudioCapturerTestSink.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::AudioVirtualClock;
using qel::test::CapturerDelivered;
using qel::test::CapturerSink;
using qel::test::CountingAllocator;

constexpr const char* kCapturerMic = "qel-capturer-mic";
constexpr const char* kCapturerSpeaker = "qel-capturer-speaker";
constexpr const char* kCapturerOtherSpeaker = "qel-capturer-speaker-2";
constexpr QelInt64 kCapturerPeriodNs = 20000000;

class AudioCapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelAudioCapturerInitialize());
    for (const char* id : {kCapturerSpeaker, kCapturerOtherSpeaker}) {
      QelAudioNullDeviceConfig speaker = qel::test::NullDeviceTestConfig(id, clock_.get());
      ASSERT_TRUE(QelAudioNullDeviceRegister(&speaker));
    }
  }
  void TearDown() override {
    if (built_) QelAudioCapturerDestruct(&capturer_);
    for (const char* id : {kCapturerMic, kCapturerSpeaker, kCapturerOtherSpeaker}) QelAudioNullDeviceUnregister(id);
    QelAudioCapturerUninitialize();
    allocator_.ExpectNoLeaks();
  }
  // A microphone playing a 1 kHz tone at half scale.
  void Build(QelInt source = QEL_AUDIONULL_SourceTone, QelUint periodFrames = 960) {
    QelAudioNullDeviceConfig mic = qel::test::NullDeviceTestConfig(kCapturerMic, clock_.get());
    mic.source = source;
    mic.periodFrames = periodFrames;
    ASSERT_TRUE(QelAudioNullDeviceRegister(&mic));
    QelAudioDeviceInfo info = qel::test::DeviceTestInfo(kCapturerMic, allocator_);
    ASSERT_NE(nullptr, QelAudioCapturerConstruct(&capturer_, &info, allocator_));
    QelAudioDeviceInfoDestruct(&info);
    QelAudioCapturerCoreAudioSetClock(&capturer_.platform, clock_.get());
    built_ = true;
  }
  bool Start(QelUint rate = 32000, QelUint channels = 1, const char* format = "fl32", QelUint interval = 20) {
    QelMediaFormat f;
    QelMediaFormatConstructCStr(&f, format);
    if (!QelAudioCapturerStart(&capturer_, rate, channels, &f, interval, CapturerSink::Callback, &sink_)) return false;
    sleeps_ = clock_.Sleeps();
    return clock_.WaitForSleeps(sleeps_ > 0 ? sleeps_ : 1);
  }
  void Run(int periods) {
    for (int i = 0; i < periods; ++i) ASSERT_TRUE(clock_.Step(kCapturerPeriodNs));
  }
  // Until every packet made so far went through processing (muted ones too);
  // both counts stay below the 10 s at which the processed one restarts.
  bool WaitProcessed() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (__atomic_load_n(&capturer_.pushedDuration, __ATOMIC_ACQUIRE) !=
           __atomic_load_n(&capturer_.elapsedTime, __ATOMIC_ACQUIRE)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void BuildSpeaker(QelAudioPlaybackDevice* speaker, const char* id) {
    QelAudioDeviceInfo info = qel::test::DeviceTestInfo(id, allocator_);
    ASSERT_NE(nullptr, QelAudioPlaybackDeviceConstruct(speaker, &info, allocator_));
    QelAudioDeviceInfoDestruct(&info);
  }

  CountingAllocator allocator_;
  AudioVirtualClock clock_;
  CapturerSink sink_;
  QelAudioCapturer capturer_;
  bool built_ = false;
  long sleeps_ = 0;
};

TEST_F(AudioCapturerTest, ComponentSetsAndModesFollowTheirRules) {
  Build();
  const struct {
    QelUint64 set;
    bool taken;
  } sets[] = {{8, false}, {2, false}, {3, true}, {7, true}, {0, true}, {5, true}, {6, false}};
  for (const auto& c : sets) {
    EXPECT_EQ(c.taken, static_cast<bool>(QelAudioCapturerSetVoiceProcessingComponents(&capturer_, c.set))) << c.set;
  }
  EXPECT_EQ(5u, QelAudioCapturerGetVoiceProcessingComponents(&capturer_));
  EXPECT_FALSE(QelAudioCapturerSetVoiceProcessingMode(&capturer_, QEL_AUDIOCAPTURER_ModePlatform));
  EXPECT_FALSE(QelAudioCapturerSetVoiceProcessingMode(&capturer_, 7));
  EXPECT_TRUE(QelAudioCapturerSetVoiceProcessingMode(&capturer_, QEL_AUDIOCAPTURER_ModeOwn));
  EXPECT_TRUE(QelAudioCapturerUsesOwnVoiceProcessing(&capturer_));
  QelAudioCapturerSetVolume(&capturer_, 250);
  EXPECT_EQ(100u, QelAudioCapturerGetVolume(&capturer_));
  ASSERT_TRUE(QelAudioCapturerSetSignalType(&capturer_, QEL_AUDIOCAPTURER_SignalOther));
  EXPECT_EQ(0u, QelAudioCapturerGetVoiceProcessingComponents(&capturer_));
  EXPECT_FALSE(QelAudioCapturerSetVoiceProcessingComponents(&capturer_, 1));
  ASSERT_TRUE(QelAudioCapturerSetSignalType(&capturer_, QEL_AUDIOCAPTURER_SignalVoice));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(QelAudioCapturerIsStarted(&capturer_));
  EXPECT_FALSE(QelAudioCapturerSetVoiceProcessingComponents(&capturer_, 1));
  EXPECT_FALSE(QelAudioCapturerSetSignalType(&capturer_, QEL_AUDIOCAPTURER_SignalOther));
  EXPECT_FALSE(QelAudioCapturerSetVoiceProcessingMode(&capturer_, QEL_AUDIOCAPTURER_ModeOwn));
  EXPECT_FALSE(QelAudioCapturerUseOldVoiceProcessing(&capturer_, false));
  QelAudioCapturerStop(&capturer_);
  EXPECT_FALSE(QelAudioCapturerIsStarted(&capturer_));
  EXPECT_TRUE(QelAudioCapturerUseOldVoiceProcessing(&capturer_, false));
}

TEST_F(AudioCapturerTest, StartArgumentsAreChecked) {
  Build();
  const struct {
    QelUint rate, channels;
    const char* format;
    QelUint interval;
    bool started;
  } cases[] = {
      {32000, 1, "fl32", 30, false}, {32000, 1, "fl32", 40, true},  {0, 1, "fl32", 20, false},
      {32000, 0, "fl32", 20, false}, {32000, 1, "ulaw", 20, false}, {16000, 2, "in16", 20, true},
      {32000, 1, "fl32", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.started, Start(c.rate, c.channels, c.format, c.interval))
        << c.rate << " " << c.format << " " << c.interval;
    EXPECT_EQ(c.started, static_cast<bool>(QelAudioCapturerIsStarted(&capturer_)));
    if (c.started) EXPECT_EQ(c.interval, QelAudioCapturerGetPacketInterval(&capturer_));
    QelAudioCapturerStop(&capturer_);
  }
}

// Every 20 ms of device audio becomes one frame of the caller's shape.
TEST_F(AudioCapturerTest, DeviceBlocksReachTheCallbackInTheCallersShape) {
  Build();
  const struct {
    QelUint rate, channels;
    const char* format;
    QelInt signal;
  } cases[] = {{32000, 1, "fl32", QEL_AUDIOCAPTURER_SignalVoice},
               {16000, 2, "in16", QEL_AUDIOCAPTURER_SignalVoice},
               {48000, 1, "fl32", QEL_AUDIOCAPTURER_SignalOther}};
  for (const auto& c : cases) {
    ASSERT_TRUE(QelAudioCapturerSetSignalType(&capturer_, c.signal));
    sink_.Clear();
    ASSERT_TRUE(Start(c.rate, c.channels, c.format));
    Run(12);
    ASSERT_TRUE(sink_.WaitFor(10)) << c.rate;
    const std::vector<CapturerDelivered> frames = sink_.Frames();
    for (const CapturerDelivered& d : frames) {
      EXPECT_EQ(c.rate, d.rate);
      EXPECT_EQ(c.channels, d.channels);
      EXPECT_EQ(c.rate / 50 * c.channels, d.count);
    }
    if (c.signal == QEL_AUDIOCAPTURER_SignalOther) {
      // Untouched by processing: a half-scale sine has a mean square of 1/8.
      EXPECT_NEAR(-9, frames.back().energy, 1);
      EXPECT_EQ(48000u, capturer_.processingRate);
    }
    QelAudioCapturerStop(&capturer_);
  }
}

// Device blocks of 10 ms fill a 20 ms packet in two steps: the samples
// already waiting are reckoned at the packet's rate, so every packet carries
// the device time of its first sample. The resampler holds back about the
// first 10 ms; reckoned at the device's rate, the stamps came 6.7 ms later.
TEST_F(AudioCapturerTest, PacketsCarryTheDeviceTimeOfTheirFirstSample) {
  Build(QEL_AUDIONULL_SourceTone, 480);
  const QelInt64 start = clock_.Now();
  ASSERT_TRUE(Start());
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(clock_.Step(kCapturerPeriodNs / 2));
  ASSERT_TRUE(WaitProcessed());
  const std::vector<CapturerDelivered> frames = sink_.Frames();
  ASSERT_GE(frames.size(), 10u);
  const QelInt64 first = frames[0].timestamp;
  // The device's first block (480 frames, half a packet) starts at `start`;
  // whether the capture thread is already waiting when the first step ends
  // it, or finds only the second block, depends on real-time scheduling.
  // Either way the packet carries the time of the first sample it holds.
  const QelInt64 block = kCapturerPeriodNs / 2;
  const QelInt64 offset = (first - start + block / 2) / block * block;
  EXPECT_TRUE(offset == 0 || offset == block) << first - start;
  EXPECT_NEAR(static_cast<double>(start + offset), static_cast<double>(first), 1.0e6);
  for (std::size_t n = 1; n < frames.size(); ++n) {
    EXPECT_EQ(first + static_cast<QelInt64>(n) * kCapturerPeriodNs, frames[n].timestamp) << n;
  }
}

// Silence measures -96 dBFS; a keypad tone written over it is heard.
TEST_F(AudioCapturerTest, TonesAreWrittenOverTheCapturedAudio) {
  Build(QEL_AUDIONULL_SourceSilence);
  ASSERT_TRUE(QelAudioCapturerSetSignalType(&capturer_, QEL_AUDIOCAPTURER_SignalOther));
  ASSERT_TRUE(Start());
  Run(4);
  ASSERT_TRUE(WaitProcessed());
  ASSERT_GE(sink_.Size(), 3u);
  EXPECT_EQ(QEL_AUDIO_SILENCE_DB, sink_.Frames().back().energy);
  const std::size_t before = sink_.Size();
  ASSERT_TRUE(QelAudioCapturerPlayTone(&capturer_, '5', 600));
  Run(4);
  ASSERT_TRUE(WaitProcessed());
  ASSERT_GT(sink_.Size(), before);
  EXPECT_GT(sink_.Frames().back().energy, -30);
  QelAudioCapturerStopTones(&capturer_);
}

TEST_F(AudioCapturerTest, MutedCapturerDeliversNothingAndVolumeScales) {
  Build();
  ASSERT_TRUE(QelAudioCapturerSetSignalType(&capturer_, QEL_AUDIOCAPTURER_SignalOther));
  ASSERT_TRUE(Start());
  Run(6);
  ASSERT_TRUE(WaitProcessed());
  const std::size_t before = sink_.Size();
  ASSERT_GE(before, 5u);
  const QelInt full = sink_.Frames().back().energy;
  QelAudioCapturerMute(&capturer_);
  Run(6);
  ASSERT_TRUE(WaitProcessed());
  EXPECT_EQ(before, sink_.Size());
  QelAudioCapturerUnmute(&capturer_);
  QelAudioCapturerSetVolume(&capturer_, 50);
  Run(6);
  ASSERT_TRUE(sink_.WaitFor(before + 5));
  EXPECT_NEAR(full - 6, sink_.Frames().back().energy, 1);
}

TEST_F(AudioCapturerTest, EchoReferenceRegistrationRules) {
  Build();
  QelAudioPlaybackDevice speaker, other;
  BuildSpeaker(&speaker, kCapturerSpeaker);
  BuildSpeaker(&other, kCapturerOtherSpeaker);
  EXPECT_FALSE(QelAudioCapturerUnregisterPlaybackDevice(&capturer_, &speaker));
  EXPECT_FALSE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, nullptr));
  EXPECT_TRUE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, &speaker));
  EXPECT_TRUE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, &speaker));
  EXPECT_FALSE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, &other));
  EXPECT_EQ(&speaker, QelAudioCapturerGetPlaybackDevice(&capturer_));
  EXPECT_FALSE(QelAudioCapturerNotifyPlaybackDeviceStart(&capturer_, &other));
  EXPECT_FALSE(QelAudioCapturerNotifyPlaybackDeviceStop(&capturer_, &other));
  EXPECT_TRUE(QelAudioCapturerNotifyPlaybackDeviceStart(&capturer_, &speaker));
  // Starting with the reference registered attaches it to the pipeline; a
  // stop notice lets captured audio flow without it.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(capturer_.processing.playbackAdded);
  EXPECT_TRUE(QelAudioCapturerNotifyPlaybackDeviceStop(&capturer_, &speaker));
  Run(6);
  EXPECT_TRUE(sink_.WaitFor(4));
  EXPECT_FALSE(QelAudioCapturerUnregisterPlaybackDevice(&capturer_, &other));
  EXPECT_TRUE(QelAudioCapturerUnregisterPlaybackDevice(&capturer_, &speaker));
  EXPECT_FALSE(capturer_.processing.playbackAdded);
  EXPECT_EQ(nullptr, QelAudioCapturerGetPlaybackDevice(&capturer_));
  EXPECT_EQ(0, speaker.frameCallbacks.end - speaker.frameCallbacks.begin);
  QelAudioCapturerStop(&capturer_);
  QelAudioPlaybackDeviceDestruct(&speaker);
  QelAudioPlaybackDeviceDestruct(&other);
}

// A scratch folder of this process as the recording folder.
class CapturerRecordingFolder {
 public:
  CapturerRecordingFolder() : path_(qel::test::NullDeviceTestPath("capturer_recordings")) {
    std::filesystem::create_directories(path_ + "/debug");
    QelAudioRecordingSetBaseFolder(path_.c_str());
  }
  ~CapturerRecordingFolder() {
    QelAudioRecordingSetBaseFolder(nullptr);
    std::filesystem::remove_all(path_);
  }
  std::vector<std::string> Files(const char* sub) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_ + "/" + sub)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

TEST_F(AudioCapturerTest, DebugRecordingsCoverEveryStageInsideTheFolder) {
  ASSERT_TRUE(QelAudioRecordingInitialize());
  {
    CapturerRecordingFolder folder;
    Build();
    for (const char* refused : {"../debug/", "/tmp/", "debug/../../"}) {
      EXPECT_FALSE(QelAudioCapturerSetAudioDebugDirectory(&capturer_, refused)) << refused;
    }
    ASSERT_TRUE(QelAudioCapturerEnableDebugRecording(&capturer_, "debug/"));
    EXPECT_TRUE(QelAudioCapturerIsDebugRecordingEnabled(&capturer_));
    EXPECT_TRUE(folder.Files("debug").empty());
    ASSERT_TRUE(Start());
    EXPECT_TRUE(QelAudioCapturerIsDebugRecordingEnabled(&capturer_));
    EXPECT_FALSE(QelAudioCapturerStartDebugRecordings(&capturer_));  // already running
    Run(6);
    ASSERT_TRUE(sink_.WaitFor(4));
    // A speaker registered while recording starts a second set, which the
    // first one survives even within the same second.
    QelAudioPlaybackDevice speaker;
    ASSERT_NE(nullptr, qel::test::StartPacedPlayback(&speaker, kCapturerSpeaker, &clock_, allocator_));
    ASSERT_TRUE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, &speaker));
    EXPECT_TRUE(capturer_.recordings.playbackActive);
    Run(3);
    QelAudioCapturerStop(&capturer_);
    QelAudioCapturerUnregisterPlaybackDevice(&capturer_, &speaker);
    QelAudioPlaybackDeviceStop(&speaker);
    QelAudioPlaybackDeviceDestruct(&speaker);
    const std::vector<std::string> files = folder.Files("debug");
    const char* const stages[] = {"capture_0_device.wav",   "capture_1_input.wav",  "capture_2_aec.wav",
                                  "capture_3_agc.wav",      "capture_4_tone.wav",   "_sync_info.dat",
                                  "_device_input_info.dat", "_processing_info.dat", "_device_info.dat"};
    for (const char* stage : stages) {
      const auto sets = std::count_if(files.begin(), files.end(), [&](const std::string& name) {
        return name.rfind("ZOKET_audio", 0) == 0 && name.size() > std::strlen(stage) &&
               name.compare(name.size() - std::strlen(stage), std::string::npos, stage) == 0;
      });
      EXPECT_EQ(2, sets) << stage;
    }
    EXPECT_EQ(1, std::count_if(files.begin(), files.end(), [](const std::string& name) {
                return name.find("playback_0_input.wav") != std::string::npos;
              }));
    EXPECT_EQ(19u, files.size());
    QelAudioCapturerDestruct(&capturer_);
    built_ = false;
  }
  QelAudioRecordingUninitialize();
}

// The speaker tells its start and stop under its own lock, and the notices
// wait for the capturer's start/stop guard; registering at the same time
// must not hold that guard while it waits for the speaker's lock.
TEST_F(AudioCapturerTest, RegistrationRacesTheSpeakerStartingAndStopping) {
  Build();
  QelAudioNullDeviceConfig real = qel::test::NullDeviceTestConfig(kCapturerOtherSpeaker, nullptr);
  ASSERT_TRUE(QelAudioNullDeviceRegister(&real));
  QelAudioPlaybackDevice speaker;
  BuildSpeaker(&speaker, kCapturerOtherSpeaker);
  bool stop = false;
  std::thread cycling([&] {
    while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
      QelAudioPlaybackDeviceStart(&speaker);
      QelAudioPlaybackDeviceStop(&speaker);
    }
  });
  for (int i = 0; i < 30; ++i) {
    EXPECT_TRUE(QelAudioCapturerRegisterPlaybackDevice(&capturer_, &speaker));
    EXPECT_TRUE(QelAudioCapturerUnregisterPlaybackDevice(&capturer_, &speaker));
  }
  __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
  cycling.join();
  QelAudioPlaybackDeviceDestruct(&speaker);
}

}  // namespace

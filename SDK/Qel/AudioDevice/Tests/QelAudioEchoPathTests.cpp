// The capture path end to end through ALSA file PCMs: a speaker plays the
// far end through a "type file" playback PCM and, as the microphone's
// registered echo reference, hands every period to the capturer, whose
// capture PCM reads the room: the far end's echo after a fixed delay, hiss
// and the local talker (two espeak-ng voices converted by sox). The
// capturer's output must show the echo cancelled, the local talker kept in
// double talk and the voice decisions following the talker;
// libwebrtc-audio-processing runs on the same conversation and its figures
// are printed beside ours. A virtual clock paces both devices.
#include "AudioDevice/QelAudioCapturer.h"
#include "AudioDevice/Tests/QelAudioCapturerTestSink.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelVoicePeers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qel::test::AudioVirtualClock;
using qel::test::CapturerSink;
using qel::test::CountingAllocator;
using qel::test::VoiceFigures;
using qel::test::VoiceRun;
using qel::test::VoiceScenario;

// ALSA reads its configuration once, at the first call.
const bool kEchoPathConfigured = setenv("ALSA_CONFIG_PATH", QEL_ALSA_TEST_CONFIG_PATH, 0) == 0;

constexpr QelUint kEchoPathRate = 48000;
constexpr QelUint kEchoPathPeriod = 960;  // frames, 20 ms
constexpr QelInt64 kEchoPathPeriodNs = 20000000;

void EchoPathPrint(const char* who, const VoiceFigures& f) {
  std::printf("echo path %-7s ERLE %6.1f dB  noise %6.1f dB  double-talk SNR %6.1f dB  LSD %5.1f dB  VAD %5.1f %%\n",
              who, f.erleDb, f.noiseReductionDb, f.doubleTalkSnrDb, f.distortionDb, 100 * f.vadAgreement);
}

// The capture PCM's input: the room as 48 kHz stereo float.
void EchoPathWriteCapture(const VoiceScenario& scenario, const std::string& path) {
  std::vector<float> stereo(scenario.capture.size() * 2);
  for (std::size_t i = 0; i < scenario.capture.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = scenario.capture[i];
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * 4));
}

// The first `count` samples of the scenario's far end from `at`, as one
// period of 48 kHz stereo.
QelAudioFrame EchoPathFarFrame(QelAllocator* allocator, const VoiceScenario& scenario, std::size_t at,
                               QelInt64 timestamp) {
  std::vector<float> stereo(2 * kEchoPathPeriod, 0.0f);
  for (QelUint i = 0; i < kEchoPathPeriod && at + i < scenario.far.size(); ++i) {
    stereo[2 * i] = stereo[2 * i + 1] = scenario.far[at + i];
  }
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "fl32");
  QelAudioFrame frame{};
  QelAudioFrameConstruct(&frame, &format, stereo.data(), static_cast<QelUint>(stereo.size() * 4),
                         static_cast<QelUint>(stereo.size()), kEchoPathRate, 2, nullptr, allocator);
  QelMediaFrameSetTimes(&frame, timestamp, timestamp);
  return frame;
}

// Our output lags the room by the path's resampling and hops: found as the
// lag that best matches the talker while it speaks alone.
std::size_t EchoPathLag(const VoiceScenario& scenario, const std::vector<float>& output) {
  const std::size_t from = static_cast<std::size_t>(scenario.nearOnly[0] * scenario.rate);
  const std::size_t to = static_cast<std::size_t>(scenario.nearOnly[1] * scenario.rate);
  std::size_t best = 0;
  double bestScore = -1e30;
  for (std::size_t lag = 0; lag < scenario.rate / 10; ++lag) {
    double score = 0;
    for (std::size_t i = from; i < to && i + lag < output.size(); ++i) {
      score += static_cast<double>(output[i + lag]) * scenario.cleanNear[i];
    }
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

TEST(AudioEchoPath, CapturerCancelsTheEchoOfItsSpeaker) {
  QEL_REQUIRE_PEER("/usr/bin/espeak-ng");
  QEL_REQUIRE_PEER("/usr/bin/sox");
  ASSERT_TRUE(kEchoPathConfigured);
  const std::string material =
      qel::test::MakeSpeechMaterial(testing::TempDir() + "qel_echo_path_material", kEchoPathRate);
  ASSERT_FALSE(material.empty());
  const VoiceScenario scenario = qel::test::MakeVoiceScenario(kEchoPathRate, 60, 5, material);
  EchoPathWriteCapture(scenario, std::string(QEL_ALSA_TEST_DIR) + "/qel_echo_in.raw");

  CountingAllocator allocator;
  AudioVirtualClock clock;
  ASSERT_TRUE(QelAudioCapturerInitialize());
  ASSERT_TRUE(QelAudioPlaybackDeviceInitialize());
  QelAudioPlaybackDevice speaker;
  QelAudioPlaybackStream* stream = qel::test::StartPacedPlayback(&speaker, "qelechoplay", &clock, allocator);
  ASSERT_NE(nullptr, stream);
  QelAudioCapturer microphone;
  QelAudioDeviceInfo info = qel::test::DeviceTestInfo("qelechocap", allocator);
  ASSERT_NE(nullptr, QelAudioCapturerConstruct(&microphone, &info, allocator));
  QelAudioDeviceInfoDestruct(&info);
  QelAudioCapturerCoreAudioSetClock(&microphone.platform, clock.get());
  // Echo cancellation and noise suppression, as the reference runs them.
  ASSERT_TRUE(QelAudioCapturerSetVoiceProcessingComponents(&microphone, QEL_AUDIOCAPTURER_VoiceProcessing));
  ASSERT_TRUE(QelAudioCapturerRegisterPlaybackDevice(&microphone, &speaker));
  CapturerSink sink;
  QelMediaFormat fl32;
  QelMediaFormatConstructCStr(&fl32, "fl32");
  ASSERT_TRUE(QelAudioCapturerStart(&microphone, kEchoPathRate, 1, &fl32, 20, CapturerSink::Callback, &sink));
  ASSERT_TRUE(clock.WaitForSleeps(2));  // the speaker and the microphone, both asleep

  // One far-end period ahead of the speaker, one step of both devices at a time.
  const std::size_t periods = scenario.capture.size() / kEchoPathPeriod - 2;
  for (std::size_t p = 0; p < periods; ++p) {
    QelAudioFrame frame = EchoPathFarFrame(allocator, scenario, p * kEchoPathPeriod, clock.Now());
    ASSERT_TRUE(QelAudioPlaybackStreamPlayAudioFrame(stream, &frame));
    QelAudioFrameDestruct(&frame);
    const long sleeps = clock.Sleeps();
    ASSERT_TRUE(clock.Step(kEchoPathPeriodNs));
    ASSERT_TRUE(clock.WaitForSleeps(sleeps + 2));
  }
  ASSERT_TRUE(sink.WaitFor(periods - 10));
  QelAudioCapturerStop(&microphone);
  QelAudioCapturerUnregisterPlaybackDevice(&microphone, &speaker);
  QelAudioCapturerDestruct(&microphone);
  QelAudioPlaybackDeviceStop(&speaker);
  QelAudioPlaybackDeviceDestruct(&speaker);
  QelAudioPlaybackDeviceUninitialize();
  QelAudioCapturerUninitialize();

  VoiceRun ours;
  for (const qel::test::CapturerDelivered& d : sink.frames) {
    ours.output.insert(ours.output.end(), d.samples.begin(), d.samples.end());
    ours.speech.insert(ours.speech.end(), 2, d.speech);  // one decision per 10 ms
  }
  const std::size_t lag = EchoPathLag(scenario, ours.output);
  ours.output.erase(ours.output.begin(), ours.output.begin() + static_cast<std::ptrdiff_t>(lag));
  ours.output.resize(scenario.capture.size(), 0.0f);
  const VoiceRun webrtc = qel::test::RunWebrtc(scenario);
  const VoiceFigures mine = qel::test::MeasureVoice(scenario, ours);
  EchoPathPrint("ours", mine);
  EchoPathPrint("webrtc", qel::test::MeasureVoice(scenario, webrtc));
  std::printf("echo path lag of our output %.1f ms\n", 1000.0 * static_cast<double>(lag) / kEchoPathRate);
  // Floors a little below the reference's: webrtc reaches about 45 dB,
  // -0.5 dB and 86 % here.
  EXPECT_GE(mine.erleDb, 40.0);
  EXPECT_GE(mine.doubleTalkSnrDb, -3.0);
  EXPECT_GE(mine.vadAgreement, 0.80);
}

}  // namespace

// The capture path end to end through ALSA file PCMs: a speaker plays the
// far end through a "type file" playback PCM and, as the microphone's
// registered echo reference, hands every period to the capturer, whose
// capture PCM reads the room: the far end through ffmpeg's afir (a fixed
// delay and a short tail), sox's hiss and the local talker (two espeak-ng
// voices converted by sox). The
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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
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

void EchoPathWriteFloats(const std::string& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

std::vector<float> EchoPathReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// The room, made by the outside programs: ffmpeg's afir passes the far end
// through an impulse response (a direct path after `delayMs` and a 25 ms
// decaying tail), sox makes the hiss; the local talker is added to both.
// False when a program failed.
bool EchoPathMakeRoom(VoiceScenario* scenario, const std::string& folder, unsigned delayMs) {
  const unsigned rate = scenario->rate, delay = delayMs * rate / 1000, tail = rate / 40;
  std::vector<float> ir(delay + tail, 0.0f);
  std::mt19937 random(11);
  std::normal_distribution<float> tap(0.0f, 1.0f);
  ir[delay] = 0.3f;
  for (unsigned i = 1; i < tail; ++i) ir[delay + i] = 0.02f * tap(random) * std::exp(-6.0f * i / tail);
  EchoPathWriteFloats(folder + "/ir.raw", ir);
  EchoPathWriteFloats(folder + "/far_room.raw", scenario->far);
  const std::string r = std::to_string(rate);
  const double seconds = static_cast<double>(scenario->far.size()) / rate;
  const std::string make = "cd " + folder + " && ffmpeg -v error -y -f f32le -ar " + r + " -ac 1 -i ir.raw ir.wav" +
                           " && ffmpeg -v error -y -f f32le -ar " + r + " -ac 1 -i far_room.raw -i ir.wav" +
                           " -lavfi '[0:a][1:a]afir=gtype=none[o]' -map '[o]' -f f32le echo.raw" + " && sox -n -r " +
                           r + " -c 1 -b 32 -e floating-point -t raw hiss.raw synth " + std::to_string(seconds) +
                           " whitenoise vol 0.004";
  if (std::system(make.c_str()) != 0) return false;
  const std::vector<float> echo = EchoPathReadFloats(folder + "/echo.raw");
  const std::vector<float> hiss = EchoPathReadFloats(folder + "/hiss.raw");
  if (echo.size() < scenario->far.size() || hiss.size() + rate / 100 < scenario->far.size()) return false;
  for (std::size_t i = 0; i < scenario->capture.size(); ++i) {
    scenario->capture[i] = echo[i] + (i < hiss.size() ? hiss[i] : 0.0f) + scenario->cleanNear[i];
  }
  return true;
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
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  VoiceScenario scenario = qel::test::MakeVoiceScenario(kEchoPathRate, 60, 5, material);
  ASSERT_TRUE(EchoPathMakeRoom(&scenario, material, scenario.echoDelayMs));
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
  // Floors a little below the reference's: webrtc reaches about 42 dB,
  // -0.5 dB and 86 % here.
  EXPECT_GE(mine.erleDb, 40.0);
  EXPECT_GE(mine.doubleTalkSnrDb, -3.0);
  EXPECT_GE(mine.vadAgreement, 0.80);
}

}  // namespace

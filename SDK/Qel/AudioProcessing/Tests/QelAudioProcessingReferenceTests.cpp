// Our voice processing chain beside libwebrtc-audio-processing (echo
// canceller and noise suppressor) and libspeexdsp (echo canceller and
// preprocessor) on the same scripted conversations: echo return loss
// enhancement with the far end alone, noise reduction in pauses, the near
// end kept in double talk, speech distortion, voice activity against the
// clean talker, and the echo delay our detector locks to. The peers are
// references, not oracles: the figures are printed side by side, and ours
// are held to floors a little below what they reach, so that a regression
// fails. Our chain runs without its muting of non-stationary noise, like
// the peers; a row with the muting shows what it adds. With espeak-ng and sox present, a second conversation uses
// synthetic speech from two espeak-ng voices.
#include "Support/QelRequirePeer.h"
#include "Support/QelVoicePeers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using qel::test::VoiceFigures;
using qel::test::VoiceRun;
using qel::test::VoiceScenario;

void Print(const char* scenario, const char* who, const VoiceFigures& f, const VoiceRun& run) {
  std::printf(
      "%-10s %-9s ERLE %6.1f dB  noise %6.1f dB  double-talk SNR %6.1f dB  LSD %5.1f dB  VAD %5.1f %%  delay %3u ms\n",
      scenario, who, f.erleDb, f.noiseReductionDb, f.doubleTalkSnrDb, f.distortionDb, 100 * f.vadAgreement,
      run.delayMs);
}

struct Floors {
  double erle, noise, doubleTalk, distortion, vad;
};

void Compare(const char* name, const VoiceScenario& scenario, const Floors& floors) {
  const VoiceRun ours = qel::test::RunOurChain(scenario, false);
  const VoiceRun muting = qel::test::RunOurChain(scenario, true);
  const VoiceRun webrtc = qel::test::RunWebrtc(scenario);
  const VoiceRun speex = qel::test::RunSpeex(scenario);
  const VoiceFigures f = qel::test::MeasureVoice(scenario, ours);
  Print(name, "ours", f, ours);
  Print(name, "ours+mute", qel::test::MeasureVoice(scenario, muting), muting);
  Print(name, "webrtc", qel::test::MeasureVoice(scenario, webrtc), webrtc);
  Print(name, "speex", qel::test::MeasureVoice(scenario, speex), speex);
  EXPECT_GE(f.erleDb, floors.erle);
  EXPECT_GE(f.noiseReductionDb, floors.noise);
  EXPECT_GE(f.doubleTalkSnrDb, floors.doubleTalk);
  EXPECT_LE(f.distortionDb, floors.distortion);
  EXPECT_GE(f.vadAgreement, floors.vad);
  EXPECT_NEAR(static_cast<double>(scenario.echoDelayMs), ours.delayMs, 8.0);
}

TEST(AudioProcessingReference, SyntheticTalkers) {
  Compare("synthetic", qel::test::MakeVoiceScenario(16000, 60, 1), {9.0, 20.0, -1.0, 13.0, 0.70});
}

TEST(AudioProcessingReference, EspeakTalkers) {
  QEL_REQUIRE_PEER("/usr/bin/espeak-ng");
  QEL_REQUIRE_PEER("/usr/bin/sox");
  const std::string folder = qel::test::MakeSpeechMaterial(testing::TempDir() + "qel_voice_material", 16000);
  ASSERT_FALSE(folder.empty());
  Compare("espeak", qel::test::MakeVoiceScenario(16000, 60, 2, folder), {40.0, 20.0, 1.5, 21.0, 0.85});
}

}  // namespace

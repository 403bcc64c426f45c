// Voice processing side by side: a scripted conversation (far-end talk, a
// room echo with a fixed delay, background noise, near-end talk and double
// talk), our voice processing chain and two reference processors on it
// (libwebrtc-audio-processing's echo canceller and noise suppressor,
// libspeexdsp's echo canceller and preprocessor), and the measures the tests
// and benchmarks print for each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qel::test {

struct VoiceScenario {
  unsigned rate = 16000;
  std::vector<float> far;        // what the speaker plays
  std::vector<float> cleanNear;  // the local talker alone
  std::vector<float> capture;    // echo + noise + local talker
  unsigned echoDelayMs = 0;
  // Periods, in seconds: far end only, noise only, near end only, both.
  double farOnly[2], noiseOnly[2], nearOnly[2], doubleTalk[2];
};

// Speech-like talkers: voiced syllables (a pulse train at a gliding pitch
// through three formant resonators) in bursts, different per seed. When
// `speechDirectory` names a folder with far.raw and near.raw (mono float32 at
// `rate`, as made by espeak-ng and sox), those are the talkers instead.
// Two talkers spoken by espeak-ng and converted by sox into `folder` as
// far.raw and near.raw at `rate`; the folder, or "" when a program failed.
std::string MakeSpeechMaterial(const std::string& folder, unsigned rate);

VoiceScenario MakeVoiceScenario(unsigned rate, unsigned echoDelayMs, unsigned seed,
                                const std::string& speechDirectory = "");

struct VoiceRun {
  std::vector<float> output;
  std::vector<bool> speech;  // per 10 ms of output, where the processor says
  unsigned delayMs = 0;      // the echo delay the processor locked to, where it says
};

// Each processes the scenario in its own block size and answers the output.
// `special` switches our chain's muting of non-stationary noise (the peers
// have nothing like it).
VoiceRun RunOurChain(const VoiceScenario& scenario, bool special);
VoiceRun RunWebrtc(const VoiceScenario& scenario);
VoiceRun RunSpeex(const VoiceScenario& scenario);

struct VoiceFigures {
  double erleDb;            // far end only
  double noiseReductionDb;  // noise only
  double doubleTalkSnrDb;   // segmental SNR against the clean near end
  double distortionDb;      // log-spectral distance, near end only
  double vadAgreement;      // share of 10 ms blocks agreeing with the clean talker's energy
};

VoiceFigures MeasureVoice(const VoiceScenario& scenario, const VoiceRun& run);

// One 10 ms block of capture (and its far end) per call, for timing; ours
// without the muting of non-stationary noise, the peer's with its echo
// canceller and noise suppressor.
class VoiceBlockProcessor {
 public:
  virtual ~VoiceBlockProcessor() = default;
  virtual void Process(const float* far, float* near) = 0;
};
VoiceBlockProcessor* NewOurBlockProcessor(unsigned rate);
VoiceBlockProcessor* NewWebrtcBlockProcessor(unsigned rate);
// One 20 ms frame per call: the whole capture pipeline (old voice processing
// with echo cancellation, noise suppression, gain control and voice
// decisions), and the peer's full chain (echo canceller, noise suppressor,
// gain control and voice detection) in two 10 ms blocks.
VoiceBlockProcessor* NewOurPipelineProcessor(unsigned rate);
VoiceBlockProcessor* NewWebrtcFullChainProcessor(unsigned rate);

}  // namespace qel::test

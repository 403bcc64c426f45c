#include "Support/QelVoicePeers.h"

#include "Audio/QelAudioFrame.h"
#include "AudioProcessing/QelAudioProcessingPipeline.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioVoiceProcessing.h"
#include "Os/QelAllocator.h"
#include "Support/QelTestAllocators.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace qel::test {

namespace {

constexpr double kScenarioSeconds = 14.0;

// A talker: syllables of 120-260 ms with gaps of 40-160 ms, in bursts of 1.5
// to 3 s; each syllable a pulse train at a gliding pitch through formants.
std::vector<float> Talker(unsigned rate, unsigned seed, double level) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::size_t total = static_cast<std::size_t>(kScenarioSeconds * rate);
  std::vector<float> out(total, 0.0f);
  std::size_t at = 0;
  const double pitchBase = 100 + 80 * uniform(random);
  while (at < total) {
    const std::size_t syllable = static_cast<std::size_t>((0.12 + 0.14 * uniform(random)) * rate);
    const double f1 = 300 + 600 * uniform(random), f2 = 900 + 1600 * uniform(random), f3 = 2300 + 900 * uniform(random);
    double phase = 0, s1[2] = {0, 0}, s2[2] = {0, 0}, s3[2] = {0, 0};
    const auto resonate = [&](double x, double f, double* s) {
      const double r = 0.97, c = 2 * r * std::cos(2 * M_PI * f / rate);
      const double y = x + c * s[0] - r * r * s[1];
      s[1] = s[0];
      s[0] = y;
      return y;
    };
    for (std::size_t i = 0; i < syllable && at + i < total; ++i) {
      const double t = static_cast<double>(i) / syllable;
      const double pitch = pitchBase * (1.1 - 0.2 * t);
      phase += pitch / rate;
      const double pulse = phase >= 1.0 ? 1.0 : 0.0;
      if (phase >= 1.0) phase -= 1.0;
      const double breath = 0.05 * (uniform(random) - 0.5);
      const double voiced =
          resonate(pulse + breath, f1, s1) + 0.5 * resonate(pulse, f2, s2) + 0.25 * resonate(pulse, f3, s3);
      out[at + i] = static_cast<float>(level * 0.05 * std::sin(M_PI * t) * voiced);
    }
    at += syllable + static_cast<std::size_t>((0.04 + 0.12 * uniform(random)) * rate);
  }
  return out;
}

bool ReadRaw(const std::string& path, std::size_t count, std::vector<float>* samples) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  samples->assign(count, 0.0f);
  const std::size_t read = std::fread(samples->data(), sizeof(float), count, file);
  std::fclose(file);
  return read > 0;
}

// Keeps `samples` only inside [from, to) seconds.
void Gate(std::vector<float>* samples, unsigned rate, std::initializer_list<std::pair<double, double>> spans) {
  for (std::size_t i = 0; i < samples->size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    bool inside = false;
    for (const auto& span : spans) inside = inside || (t >= span.first && t < span.second);
    if (!inside) (*samples)[i] = 0.0f;
  }
}

double Energy(const std::vector<float>& x, unsigned rate, const double* span, std::size_t lag = 0) {
  double sum = 0;
  const std::size_t from = static_cast<std::size_t>(span[0] * rate), to = static_cast<std::size_t>(span[1] * rate);
  for (std::size_t i = from; i < to && i + lag < x.size(); ++i) sum += double(x[i + lag]) * x[i + lag];
  return sum;
}

QelAudioFrame MakeFloatFrame(QelAllocator* allocator, const float* samples, unsigned count, unsigned rate,
                             QelInt64 timestamp) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "fl32");
  QelAudioFrame frame{};
  QelAudioFrameConstruct(&frame, &format, samples, count * 4, count, rate, 1, nullptr, allocator);
  QelMediaFrameSetTimes(&frame, timestamp, timestamp);
  return frame;
}

// Our chain with 20 ms frames, voice processing on, gain control off (the
// peers run without theirs), echo delay taken from the timestamps.
class OurChain {
 public:
  OurChain(unsigned rate, bool special) : rate_(rate), frame_(rate / 50) {
    QelAudioVoiceProcessingConstruct(&vp_, 20, rate, allocator_);
    QelAudioVoiceProcessingSetVP(&vp_, true);
    QelAudioVoiceProcessingSetAgc(&vp_, false);
    QelAudioVoiceProcessingAddPlayback(&vp_);
    QelAudioVoiceProcessingSetSpecialVoiceProcessing(&vp_, special);
  }
  ~OurChain() { QelAudioVoiceProcessingDestruct(&vp_); }
  unsigned frame() const { return frame_; }
  // One frame in place; answers its speech decision.
  bool Process(const float* far, float* near) {
    QelAudioFrame reference = MakeFloatFrame(allocator_, far, frame_, rate_, time_);
    QelAudioVoiceProcessingProcessPlaybackData(&vp_, &reference);
    QelAudioFrameDestruct(&reference);
    QelAudioFrame capture = MakeFloatFrame(allocator_, near, frame_, rate_, time_);
    QelAudioVoiceProcessingProcessCaptureData(&vp_, &capture);
    std::copy_n(reinterpret_cast<const float*>(QelAudioFrameGetData(&capture)), frame_, near);
    QelBool speech = false;
    QelAudioFrameGetSpeechDetected(&capture, &speech);
    QelAudioFrameDestruct(&capture);
    time_ += 20000000;
    return speech;
  }
  unsigned DelayMs() const { return 4 * QelAudioEchoDelayDetectorGetDelay(&vp_.echoDelay); }

 private:
  CountingAllocator allocator_;
  QelAudioVoiceProcessing vp_;
  unsigned rate_, frame_;
  QelInt64 time_ = 1000000000;
};

class Webrtc {
 public:
  Webrtc(unsigned rate, unsigned delayMs, bool gain = false)
      : config_(static_cast<int>(rate), 1, false), delayMs_(delayMs) {
    apm_.reset(webrtc::AudioProcessing::Create());
    if (gain) {
      apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
      apm_->gain_control()->Enable(true);
    }
    apm_->echo_cancellation()->Enable(true);
    apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm_->noise_suppression()->Enable(true);
    apm_->voice_detection()->Enable(true);
  }
  // One 10 ms block; answers the voice decision.
  bool Process(const float* far, float* near) {
    const float* farChannels[1] = {far};
    float farCopy[480];
    float* farOut[1] = {farCopy};
    apm_->ProcessReverseStream(farChannels, config_, config_, farOut);
    apm_->set_stream_delay_ms(static_cast<int>(delayMs_));
    float* channels[1] = {near};
    apm_->ProcessStream(channels, config_, config_, channels);
    return apm_->voice_detection()->stream_has_voice();
  }

 private:
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  webrtc::StreamConfig config_;
  unsigned delayMs_;
};

class OurBlockProcessor : public VoiceBlockProcessor {
 public:
  explicit OurBlockProcessor(unsigned rate) : chain_(rate, false), far_(chain_.frame()), near_(chain_.frame()) {}
  // Two 10 ms blocks make one of the chain's frames.
  void Process(const float* far, float* near) override {
    const unsigned half = chain_.frame() / 2;
    std::copy_n(far, half, far_.begin() + half * filled_);
    std::copy_n(near, half, near_.begin() + half * filled_);
    if (++filled_ < 2) return;
    filled_ = 0;
    chain_.Process(far_.data(), near_.data());
  }

 private:
  OurChain chain_;
  std::vector<float> far_, near_;
  unsigned filled_ = 0;
};

class WebrtcBlockProcessor : public VoiceBlockProcessor {
 public:
  explicit WebrtcBlockProcessor(unsigned rate) : webrtc_(rate, 40) {}
  void Process(const float* far, float* near) override { webrtc_.Process(far, near); }

 private:
  Webrtc webrtc_;
};

// The capture pipeline in its old mode with echo cancellation, noise
// suppression and gain control, one 20 ms frame per call. A frame waits for
// the reference to cover it, so each call releases the frame of two calls
// before; the capture frames rotate through a few kept ones, so that the
// benchmark allocates nothing per call.
class OurPipelineProcessor : public VoiceBlockProcessor {
 public:
  explicit OurPipelineProcessor(unsigned rate) : samples_(rate / 50) {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "fl32");
    QelAudioProcessingConstruct(&pipeline_, rate, 1, &format, 20, true, "benchmark", allocator_);
    QelAudioProcessingAddPlayback(&pipeline_);
    QelAudioProcessingSetSpecialVoiceProcessing(&pipeline_, false);
    QelAudioProcessingSetVoiceProcessing(&pipeline_, true);
    QelAudioFrameConstruct(&far_, &format, nullptr, samples_ * 4, samples_, rate, 1, nullptr, allocator_);
    for (QelAudioFrame& frame : captures_) {
      QelAudioFrameConstruct(&frame, &format, nullptr, samples_ * 4, samples_, rate, 1, nullptr, allocator_);
    }
    QelAudioFrameConstructDefault(&out_, allocator_);
  }
  ~OurPipelineProcessor() override {
    QelAudioFrameDestruct(&out_);
    for (QelAudioFrame& frame : captures_) QelAudioFrameDestruct(&frame);
    QelAudioFrameDestruct(&far_);
    QelAudioProcessingDestruct(&pipeline_);
  }
  void Process(const float* far, float* near) override {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "fl32");
    QelAudioFrameCopyFromBuffer(&far_, far, samples_, &format);
    QelMediaFrameSetTimes(&far_, time_, time_);
    QelAudioProcessingProcessPlaybackData(&pipeline_, &far_);
    QelAudioFrame* capture = &captures_[next_++ % captures_.size()];
    QelAudioFrameCopyFromBuffer(capture, near, samples_, &format);
    QelMediaFrameSetTimes(capture, time_, time_);
    QelAudioProcessingInputCaptureData(&pipeline_, capture);
    QelBool produced = true;
    while (produced && QelAudioProcessingOutputCaptureData(&pipeline_, &out_, &produced) && produced) {
      std::copy_n(reinterpret_cast<const float*>(QelAudioFrameGetData(&out_)), samples_, near);
    }
    time_ += 20000000;
  }

 private:
  CountingAllocator allocator_;
  unsigned samples_;
  QelAudioProcessing pipeline_;
  QelAudioFrame far_{}, out_{};
  std::array<QelAudioFrame, 4> captures_{};
  std::size_t next_ = 0;
  QelInt64 time_ = 1000000000;
};

// The peer's full chain on one 20 ms frame per call, in two 10 ms blocks.
class WebrtcFullChainProcessor : public VoiceBlockProcessor {
 public:
  explicit WebrtcFullChainProcessor(unsigned rate) : webrtc_(rate, 40, true), block_(rate / 100) {}
  void Process(const float* far, float* near) override {
    webrtc_.Process(far, near);
    webrtc_.Process(far + block_, near + block_);
  }

 private:
  Webrtc webrtc_;
  unsigned block_;
};

}  // namespace

std::string MakeSpeechMaterial(const std::string& folder, unsigned rate) {
  const std::string r = std::to_string(rate);
  const std::string make =
      "mkdir -p " + folder + " && cd " + folder +
      " && espeak-ng -v en-us -s 160 -w far.wav 'The weather report for the coast says rain in the morning, "
      "clearing by noon, with a light wind from the west. Boats should stay close to the harbour until the evening, "
      "when the sea is expected to calm down again.' "
      "&& espeak-ng -v en-gb+f3 -s 150 -w near.wav 'Thank you, I will tell the others to wait. Could you send me "
      "the numbers for tomorrow as well, please, and the times of the high tide?' "
      "&& sox far.wav -r " +
      r +
      " -c 1 -b 32 -e floating-point -t raw far.raw vol 0.8 "
      "&& sox near.wav -r " +
      r + " -c 1 -b 32 -e floating-point -t raw near.raw pad 7 vol 0.5 >/dev/null 2>&1";
  return std::system(make.c_str()) == 0 ? folder : "";
}

VoiceScenario MakeVoiceScenario(unsigned rate, unsigned echoDelayMs, unsigned seed,
                                const std::string& speechDirectory) {
  VoiceScenario s;
  s.rate = rate;
  s.echoDelayMs = echoDelayMs;
  s.farOnly[0] = 2.0, s.farOnly[1] = 5.0;
  s.noiseOnly[0] = 5.5, s.noiseOnly[1] = 7.0;
  s.nearOnly[0] = 7.5, s.nearOnly[1] = 10.0;
  s.doubleTalk[0] = 10.5, s.doubleTalk[1] = 14.0;
  const std::size_t total = static_cast<std::size_t>(kScenarioSeconds * rate);
  std::vector<float> farTalk, nearTalk;
  if (speechDirectory.empty() || !ReadRaw(speechDirectory + "/far.raw", total, &farTalk) ||
      !ReadRaw(speechDirectory + "/near.raw", total, &nearTalk)) {
    farTalk = Talker(rate, seed, 1.0);
    nearTalk = Talker(rate, seed + 1000, 0.7);
  }
  s.far = farTalk;
  Gate(&s.far, rate, {{0.0, 5.0}, {10.0, 14.0}});
  s.cleanNear = nearTalk;
  Gate(&s.cleanNear, rate, {{7.0, 14.0}});
  // The room: a direct path after the delay and a 25 ms exponential tail.
  std::mt19937 random(seed + 7);
  std::normal_distribution<double> tap(0.0, 1.0);
  const std::size_t delay = echoDelayMs * rate / 1000, tail = rate / 40;
  std::vector<double> ir(tail, 0.0);
  ir[0] = 0.3;
  for (std::size_t i = 1; i < tail; ++i) ir[i] = 0.08 * tap(random) * std::exp(-6.0 * i / tail);
  std::normal_distribution<double> hiss(0.0, 0.003);
  s.capture.assign(total, 0.0f);
  for (std::size_t i = 0; i < total; ++i) {
    double echo = 0;
    for (std::size_t j = 0; j < tail; ++j) {
      if (i >= delay + j) echo += ir[j] * s.far[i - delay - j];
    }
    s.capture[i] = static_cast<float>(echo + hiss(random) + s.cleanNear[i]);
  }
  return s;
}

VoiceRun RunOurChain(const VoiceScenario& s, bool special) {
  OurChain chain(s.rate, special);
  VoiceRun run;
  run.output = s.capture;
  const unsigned frame = chain.frame();
  for (std::size_t at = 0; at + frame <= s.capture.size(); at += frame) {
    const bool speech = chain.Process(s.far.data() + at, run.output.data() + at);
    run.speech.push_back(speech);
    run.speech.push_back(speech);
  }
  run.delayMs = chain.DelayMs();
  return run;
}

VoiceRun RunWebrtc(const VoiceScenario& s) {
  Webrtc webrtc(s.rate, s.echoDelayMs);
  VoiceRun run;
  run.output = s.capture;
  const unsigned block = s.rate / 100;
  for (std::size_t at = 0; at + block <= s.capture.size(); at += block) {
    run.speech.push_back(webrtc.Process(s.far.data() + at, run.output.data() + at));
  }
  run.delayMs = s.echoDelayMs;
  return run;
}

VoiceRun RunSpeex(const VoiceScenario& s) {
  const int block = static_cast<int>(s.rate / 100);
  SpeexEchoState* echo = speex_echo_state_init(block, static_cast<int>(s.rate / 5));
  SpeexPreprocessState* pre = speex_preprocess_state_init(block, static_cast<int>(s.rate));
  int rate = static_cast<int>(s.rate);
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  int on = 1;
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_VAD, &on);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  VoiceRun run;
  run.output = s.capture;
  std::vector<spx_int16_t> far(block), near(block), out(block);
  const auto toInt = [](float v) { return static_cast<spx_int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)); };
  for (std::size_t at = 0; at + block <= s.capture.size(); at += block) {
    for (int i = 0; i < block; ++i) {
      far[i] = toInt(s.far[at + i]);
      near[i] = toInt(s.capture[at + i]);
    }
    speex_echo_cancellation(echo, near.data(), far.data(), out.data());
    run.speech.push_back(speex_preprocess_run(pre, out.data()) != 0);
    for (int i = 0; i < block; ++i) run.output[at + i] = out[i] / 32768.0f;
  }
  speex_preprocess_state_destroy(pre);
  speex_echo_state_destroy(echo);
  run.delayMs = s.echoDelayMs;
  return run;
}

VoiceFigures MeasureVoice(const VoiceScenario& s, const VoiceRun& run) {
  VoiceFigures f{};
  const unsigned rate = s.rate;
  f.erleDb = 10 * std::log10(Energy(s.capture, rate, s.farOnly) / (Energy(run.output, rate, s.farOnly) + 1e-12));
  f.noiseReductionDb =
      10 * std::log10(Energy(s.capture, rate, s.noiseOnly) / (Energy(run.output, rate, s.noiseOnly) + 1e-12));
  // Processors delay their output by up to a few milliseconds: measure at the
  // lag that matches the clean talker best.
  const std::size_t frame = rate / 50;
  std::size_t bestLag = 0;
  double bestSnr = -1e9;
  for (std::size_t lag = 0; lag <= rate / 100; ++lag) {
    double sum = 0;
    int frames = 0;
    for (std::size_t at = static_cast<std::size_t>(s.doubleTalk[0] * rate);
         at + frame + lag <= static_cast<std::size_t>(s.doubleTalk[1] * rate); at += frame) {
      double signal = 0, error = 0;
      for (std::size_t i = at; i < at + frame; ++i) {
        signal += double(s.cleanNear[i]) * s.cleanNear[i];
        const double e = double(run.output[i + lag]) - s.cleanNear[i];
        error += e * e;
      }
      if (signal < 1e-6 * frame) continue;
      sum += std::clamp(10 * std::log10(signal / (error + 1e-12)), -10.0, 35.0);
      ++frames;
    }
    const double snr = frames > 0 ? sum / frames : -10.0;
    if (snr > bestSnr) bestSnr = snr, bestLag = lag;
  }
  f.doubleTalkSnrDb = bestSnr;
  // Log-spectral distance over 32 ms frames of the near-end-only period.
  qel::test::CountingAllocator allocator;
  const unsigned n = rate / 1000 * 32 >= 512 ? 1024 : 512;
  QelAudioRFFT rfft;
  QelAudioRFFTConstruct(&rfft, n, allocator);
  std::vector<float> a(n), b(n);
  double lsd = 0;
  int frames = 0;
  for (std::size_t at = static_cast<std::size_t>(s.nearOnly[0] * rate);
       at + n + bestLag <= static_cast<std::size_t>(s.nearOnly[1] * rate); at += n / 2) {
    if (Energy(s.cleanNear, 1, std::array<double, 2>{double(at), double(at + n)}.data()) < 1e-4 * n) continue;
    for (unsigned i = 0; i < n; ++i) {
      const float w = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
      a[i] = s.cleanNear[at + i] * w;
      b[i] = run.output[at + bestLag + i] * w;
    }
    QelAudioRFFTForwardTransform(&rfft, a.data(), n, a.data());
    QelAudioRFFTForwardTransform(&rfft, b.data(), n, b.data());
    double sum = 0;
    for (unsigned k = 1; k < n / 2; ++k) {
      const double pa = double(a[2 * k - 1]) * a[2 * k - 1] + double(a[2 * k]) * a[2 * k] + 1e-8;
      const double pb = double(b[2 * k - 1]) * b[2 * k - 1] + double(b[2 * k]) * b[2 * k] + 1e-8;
      const double d = 10 * std::log10(pa / pb);
      sum += d * d;
    }
    lsd += std::sqrt(sum / (n / 2 - 1));
    ++frames;
  }
  QelAudioRFFTDestruct(&rfft);
  f.distortionDb = frames > 0 ? lsd / frames : 0;
  // Voice activity against the clean talker's energy (above -45 dBFS), from
  // the near end's start on.
  const std::size_t block = rate / 100;
  int agree = 0, blocks = 0;
  for (std::size_t b10 = static_cast<std::size_t>(s.noiseOnly[0] * 100); b10 < run.speech.size(); ++b10) {
    if ((b10 + 1) * block > s.cleanNear.size()) break;
    double e = 0;
    for (std::size_t i = b10 * block; i < (b10 + 1) * block; ++i) e += double(s.cleanNear[i]) * s.cleanNear[i];
    const bool label = 10 * std::log10(e / block + 1e-20) > -45.0;
    agree += label == run.speech[b10];
    ++blocks;
  }
  f.vadAgreement = blocks > 0 ? double(agree) / blocks : 0;
  return f;
}

VoiceBlockProcessor* NewOurBlockProcessor(unsigned rate) { return new OurBlockProcessor(rate); }
VoiceBlockProcessor* NewWebrtcBlockProcessor(unsigned rate) { return new WebrtcBlockProcessor(rate); }
VoiceBlockProcessor* NewOurPipelineProcessor(unsigned rate) { return new OurPipelineProcessor(rate); }
VoiceBlockProcessor* NewWebrtcFullChainProcessor(unsigned rate) { return new WebrtcFullChainProcessor(rate); }

}  // namespace qel::test

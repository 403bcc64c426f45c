// Mono float sample-rate conversion to 32 kHz beside libspeexdsp (quality 5)
// and libsamplerate (SINC_FASTEST): one second of noise per iteration, pushed
// through each converter in 10 ms blocks. Our streaming resampler and our
// block interpolator both run; each benchmark also reports its alias
// rejection, the level of a 17 kHz and of a 20 kHz tone after conversion
// relative to their level before (beyond the output's Nyquist frequency, so
// all that is left of them is alias), so that speed is read beside quality.
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Audio/QelAudioInterpolator.h"
#include "Audio/QelAudioResampler.h"
#include "Audio/QelAudioSampleFormat.h"
#include "QelBenchmarkHeap.h"

namespace {

constexpr QelUint kOutputRate = 32000;

std::vector<float> Noise(QelUint rate) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> samples(rate);
  for (float& sample : samples) sample = uniform(generator);
  return samples;
}

std::vector<float> Tone(QelUint rate, double frequency) {
  std::vector<float> samples(rate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

// A converter under test: 10 ms blocks in, whatever it gives out appended.
using Convert = std::function<void(const float* input, QelUint count, std::vector<float>* output)>;

double AliasDecibels(QelUint rate, double frequency, const Convert& convert) {
  const std::vector<float> tone = Tone(rate, frequency);
  std::vector<float> output;
  for (QelUint at = 0; at + rate / 100 <= rate; at += rate / 100) convert(tone.data() + at, rate / 100, &output);
  double sum = 0;
  for (std::size_t i = output.size() / 4; i < output.size(); ++i) sum += double(output[i]) * output[i];
  const double rms = std::sqrt(sum / static_cast<double>(output.size() - output.size() / 4));
  return 20 * std::log10(rms / (0.5 / std::sqrt(2.0)));
}

void Run(benchmark::State& state, QelUint rate, const Convert& convert, const Convert& fresh17,
         const Convert& fresh20) {
  const std::vector<float> noise = Noise(rate);
  std::vector<float> output;
  output.reserve(kOutputRate * 2);
  for (auto _ : state) {
    output.clear();
    for (QelUint at = 0; at + rate / 100 <= rate; at += rate / 100) convert(noise.data() + at, rate / 100, &output);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["alias17k_dB"] = AliasDecibels(rate, 17000, fresh17);
  state.counters["alias20k_dB"] = AliasDecibels(rate, 20000, fresh20);
  state.SetItemsProcessed(state.iterations() * rate);
}

// Our streaming resampler, one sample at a time.
struct Ours {
  QelAudioResampler resampler;
  explicit Ours(QelUint rate) { QelAudioResamplerConstruct(&resampler, rate, kOutputRate, QelBenchmarkHeap()); }
  ~Ours() { QelAudioResamplerDestruct(&resampler); }
  void operator()(const float* input, QelUint count, std::vector<float>* output) {
    QelBool ready = QelAudioResamplerIsReadyToPull(&resampler);
    QelUint at = 0;
    for (;;) {
      while (ready) {
        float sample;
        QelAudioResamplerPullData(&resampler, &sample, &ready);
        output->push_back(sample);
      }
      if (at == count) return;
      QelAudioResamplerPushData(&resampler, input[at++], &ready);
    }
  }
};

// Our block interpolator, 10 ms in, 10 ms out.
struct OursBlock {
  QelAudioInterpolator interpolator;
  QelMediaFormat format{QEL_AUDIOFORMAT_Fl32};
  std::vector<float> block = std::vector<float>(kOutputRate / 100);
  explicit OursBlock(QelUint) { QelAudioInterpolatorConstruct(&interpolator, 1, &format, QelBenchmarkHeap()); }
  ~OursBlock() { QelAudioInterpolatorDestruct(&interpolator); }
  void operator()(const float* input, QelUint count, std::vector<float>* output) {
    QelAudioInterpolatorResample(&interpolator, input, count, block.data(), kOutputRate / 100, 1, &format);
    output->insert(output->end(), block.begin(), block.end());
  }
};

struct Speex {
  SpeexResamplerState* state;
  std::vector<float> block = std::vector<float>(kOutputRate / 50);
  explicit Speex(QelUint rate) {
    int error = 0;
    state = speex_resampler_init(1, rate, kOutputRate, 5, &error);
  }
  ~Speex() { speex_resampler_destroy(state); }
  void operator()(const float* input, QelUint count, std::vector<float>* output) {
    spx_uint32_t in = count, out = static_cast<spx_uint32_t>(block.size());
    speex_resampler_process_float(state, 0, input, &in, block.data(), &out);
    output->insert(output->end(), block.begin(), block.begin() + out);
  }
};

struct Libsamplerate {
  SRC_STATE* state;
  double ratio;
  std::vector<float> block = std::vector<float>(kOutputRate / 50);
  explicit Libsamplerate(QelUint rate) : ratio(double(kOutputRate) / rate) {
    int error = 0;
    state = src_new(SRC_SINC_FASTEST, 1, &error);
  }
  ~Libsamplerate() { src_delete(state); }
  void operator()(const float* input, QelUint count, std::vector<float>* output) {
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = count;
    data.data_out = block.data();
    data.output_frames = static_cast<long>(block.size());
    data.src_ratio = ratio;
    src_process(state, &data);
    output->insert(output->end(), block.begin(), block.begin() + data.output_frames_gen);
  }
};

template <class Converter>
void Measure(benchmark::State& state) {
  const auto rate = static_cast<QelUint>(state.range(0));
  Converter converter(rate), fresh17(rate), fresh20(rate);
  Run(state, rate, std::ref(converter), std::ref(fresh17), std::ref(fresh20));
}

void BM_OurResampler(benchmark::State& state) { Measure<Ours>(state); }
void BM_OurInterpolator(benchmark::State& state) { Measure<OursBlock>(state); }
void BM_Speexdsp(benchmark::State& state) { Measure<Speex>(state); }
void BM_Libsamplerate(benchmark::State& state) { Measure<Libsamplerate>(state); }

BENCHMARK(BM_OurResampler)->Arg(48000)->Arg(44100);
BENCHMARK(BM_OurInterpolator)->Arg(48000)->Arg(44100);
BENCHMARK(BM_Speexdsp)->Arg(48000)->Arg(44100);
BENCHMARK(BM_Libsamplerate)->Arg(48000)->Arg(44100);

}  // namespace

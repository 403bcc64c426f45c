// The real FFT beside FFTW's single-precision r2c plan (FFTW_MEASURE) at 128,
// 256 and 512 points, and the voice processing chain (echo removal and noise
// suppression, gain control and the muting of non-stationary noise off) beside
// libwebrtc-audio-processing's echo canceller and noise suppressor (high) on
// 10 ms blocks of 32 kHz mono. Each iteration runs ours and then the peer on
// the same input, timed apart, so the machine's load swings hit both alike;
// the row reports our time, the peer's and the ratio (goal: at most 2.0 for
// the FFT, 1.0 for the chain). Our chain takes 20 ms frames, so every second
// 10 ms block carries a whole frame's work; the figure is the mean. It fails
// when a 4 ms hop takes longer than 4 ms. Last, the whole capture pipeline
// beside the peer's full chain on 20 ms frames.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "AudioProcessing/QelAudioRFFT.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelVoicePeers.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void Report(benchmark::State& state, double ours, double peer, double units) {
  state.counters["ours_ns"] = benchmark::Counter(1e9 * ours / units);
  state.counters["peer_ns"] = benchmark::Counter(1e9 * peer / units);
  state.counters["ratio"] = benchmark::Counter(ours / peer);
}

void BM_RealFftBesideFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  qel::test::CountingAllocator allocator;
  QelAudioRFFT rfft;
  QelAudioRFFTConstruct(&rfft, n, allocator);
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> input(n), spectrum(n);
  for (float& v : input) v = uniform(random);
  std::copy(input.begin(), input.end(), in);
  double ours = 0, peer = 0;
  constexpr int kRepeat = 64;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      QelAudioRFFTForwardTransform(&rfft, input.data(), n, spectrum.data());
      benchmark::DoNotOptimize(spectrum.data());
    }
    const auto middle = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      fftwf_execute(plan);
      benchmark::DoNotOptimize(out);
    }
    const auto end = Clock::now();
    ours += Seconds(start, middle);
    peer += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle) / kRepeat);
  }
  Report(state, ours, peer, static_cast<double>(state.iterations()) * kRepeat);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  QelAudioRFFTDestruct(&rfft);
}
BENCHMARK(BM_RealFftBesideFftw)->Arg(128)->Arg(256)->Arg(512)->UseManualTime();

// Ours and then the peer on the same blocks of the scenario's capture and far
// end, each iteration one block, timed apart.
void RunBeside(benchmark::State& state, const qel::test::VoiceScenario& scenario, std::size_t block,
               qel::test::VoiceBlockProcessor* ours, qel::test::VoiceBlockProcessor* peer, double* oursTime,
               double* peerTime) {
  std::vector<float> oursNear(block), peerNear(block);
  std::size_t at = 0;
  for (auto _ : state) {
    const float* far = scenario.far.data() + at;
    std::copy_n(scenario.capture.data() + at, block, oursNear.data());
    std::copy_n(scenario.capture.data() + at, block, peerNear.data());
    const auto start = Clock::now();
    ours->Process(far, oursNear.data());
    const auto middle = Clock::now();
    peer->Process(far, peerNear.data());
    const auto end = Clock::now();
    *oursTime += Seconds(start, middle);
    *peerTime += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
    at = at + 2 * block <= scenario.capture.size() ? at + block : 0;
  }
}

void BM_EchoAndNoise32kHzPer10msBesideWebrtc(benchmark::State& state) {
  constexpr unsigned kRate = 32000, kBlock = kRate / 100;
  const qel::test::VoiceScenario scenario = qel::test::MakeVoiceScenario(kRate, 40, 3);
  std::unique_ptr<qel::test::VoiceBlockProcessor> ours(qel::test::NewOurBlockProcessor(kRate));
  std::unique_ptr<qel::test::VoiceBlockProcessor> peer(qel::test::NewWebrtcBlockProcessor(kRate));
  double oursTime = 0, peerTime = 0;
  RunBeside(state, scenario, kBlock, ours.get(), peer.get(), &oursTime, &peerTime);
  Report(state, oursTime, peerTime, static_cast<double>(state.iterations()));
  // 2.5 hops of 4 ms per 10 ms block.
  if (oursTime / static_cast<double>(state.iterations()) / 2.5 > 0.004)
    state.SkipWithError("a 4 ms hop took over 4 ms");
}
BENCHMARK(BM_EchoAndNoise32kHzPer10msBesideWebrtc)->UseManualTime()->MinTime(2.0);

// The whole capture pipeline (old voice processing: echo cancellation, noise
// suppression, gain control, voice decisions) on 20 ms frames of 32 kHz
// beside the peer's full chain (echo canceller, noise suppressor, adaptive
// digital gain control, voice detection) on the same 20 ms. Also reported:
// our real-time factor (processing time over 20 ms); goal: ratio at most 1.0.
void BM_CapturePipeline32kHzPer20msBesideWebrtc(benchmark::State& state) {
  constexpr unsigned kRate = 32000, kFrame = kRate / 50;
  const qel::test::VoiceScenario scenario = qel::test::MakeVoiceScenario(kRate, 40, 3);
  std::unique_ptr<qel::test::VoiceBlockProcessor> ours(qel::test::NewOurPipelineProcessor(kRate));
  std::unique_ptr<qel::test::VoiceBlockProcessor> peer(qel::test::NewWebrtcFullChainProcessor(kRate));
  double oursTime = 0, peerTime = 0;
  RunBeside(state, scenario, kFrame, ours.get(), peer.get(), &oursTime, &peerTime);
  Report(state, oursTime, peerTime, static_cast<double>(state.iterations()));
  state.counters["realtime_factor"] = benchmark::Counter(oursTime / static_cast<double>(state.iterations()) / 0.020);
}
BENCHMARK(BM_CapturePipeline32kHzPer20msBesideWebrtc)->UseManualTime()->MinTime(2.0);

}  // namespace

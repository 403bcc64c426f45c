// The playback device's period: 2, 8 and 49 playing streams (the most a
// device holds beside its own "SOUND" stream) mixed into one 20 ms period
// of 48 kHz stereo float. Each period every stream hands over one interval
// from its jitter buffer through its byte ring, and the device sums and
// clips them. No outside mixer does this same work, so the figure is a share
// of the budget instead of a ratio: the goal is 49 streams within 5% of the
// 20 ms period on one core. The frames the streams play are inserted outside
// the timed region (that is the receiving thread's work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AudioDevice/QelAudioNullDevice.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "Os/QelMallocAllocator.h"

namespace {

constexpr QelUint kMixingSamples = 1920;  // 20 ms of 48 kHz stereo
constexpr double kMixingPeriodNs = 20e6;

void BM_PlaybackDeviceMix(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  QelAudioPlaybackDeviceInitialize();
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelAudioNullDeviceConfig config;
  QelAudioNullDeviceConfigSetDefaults(&config, "qel-bench-speaker");
  QelAudioNullDeviceRegister(&config);
  QelString text;
  QelStringConstructCStr(&text, "qel-bench-speaker", allocator);
  QelAudioDeviceInfo info;
  QelAudioDeviceInfoConstruct(&info, &text, &text, &text, 0, allocator);
  QelStringDestruct(&text);
  QelAudioPlaybackDevice device;
  if (QelAudioPlaybackDeviceConstruct(&device, &info, allocator) == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  QelAudioDeviceInfoDestruct(&info);
  device.sampleRate = 48000;
  device.numberOfChannels = 2;
  const QelMediaFormat fl32 = device.format;
  std::vector<QelAudioPlaybackStream*> playing;
  for (int i = 0; i < streams; ++i) {
    QelAudioPlaybackStream* stream = QelAudioPlaybackDeviceAddStream(&device, ("s" + std::to_string(i)).c_str(), 0);
    QelAudioPlaybackStreamStartInternal(stream, 48000, 2, &fl32, 20);
    QelAudioPlaybackStreamSetDejitter(stream, false);
    playing.push_back(stream);
  }
  std::vector<QelFloat32> samples(kMixingSamples);
  for (QelUint i = 0; i < kMixingSamples; ++i) samples[i] = static_cast<QelFloat32>(i % 200) / 400.0f - 0.25f;
  std::vector<QelFloat32> out(kMixingSamples);
  QelInt64 elapsed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    elapsed += 20000000;
    for (QelAudioPlaybackStream* stream : playing) {
      QelAudioFrame frame{};
      QelAudioFrameConstruct(&frame, &fl32, samples.data(), kMixingSamples * 4, kMixingSamples, 48000, 2, nullptr,
                             allocator);
      QelMediaFrameSetTimes(&frame, elapsed, elapsed);
      QelAudioPlaybackStreamPlayAudioFrame(stream, &frame);
      QelAudioFrameDestruct(&frame);
    }
    state.ResumeTiming();
    QelBool speech = false;
    QelAudioPlaybackDeviceMixSamplesFromStreams(&device, out.data(), kMixingSamples, &speech);
    benchmark::DoNotOptimize(out.data());
  }
  QelAudioPlaybackDeviceDestruct(&device);
  QelAudioNullDeviceUnregister("qel-bench-speaker");
  QelAudioPlaybackDeviceUninitialize();
}

// The share of the 20 ms budget, printed beside each row's time.
class MixingShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "cv") continue;  // a ratio, not a time
      const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      std::printf("  %-40s %10.1f us per period, %6.2f%% of the 20 ms period\n", run.benchmark_name().c_str(), ns / 1e3,
                  100.0 * ns / kMixingPeriodNs);
    }
  }
};

}  // namespace

BENCHMARK(BM_PlaybackDeviceMix)->Arg(2)->Arg(8)->Arg(49)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MixingShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Time for two ICE agents on loopback to reach a selected pair, from the
// start of gathering until both reported the end of checking: ours beside two
// aioice agents in one asyncio loop (Tests/Peers/aioice_pair_time.py).
#include "QelIceBenchmarkAgent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using qel::bench::IceAgent;
using qel::bench::IceRuntime;

void OursToSelectedPair(benchmark::State& state, const char* local) {
  IceRuntime runtime;
  for (auto _ : state) {
    IceAgent a, b;
    if (!a.Build(&runtime, local) || !b.Build(&runtime, local)) {
      state.SkipWithError("agents could not be built");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    a.StartGathering();
    b.StartGathering();
    a.Learn(&b, true);
    b.Learn(&a, false);
    a.StartChecks();
    b.StartChecks();
    qel::bench::WaitFrom(start, std::chrono::seconds(10), [&] { return a.checked() && b.checked(); });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    if (!(a.success() && b.success())) {
      state.SkipWithError("no selected pair");
      break;
    }
  }
}

void AioiceToSelectedPair(benchmark::State& state, const char* address) {
  for (auto _ : state) {
    if (!qel::bench::TimeAioiceRun(
            state, std::string("/usr/bin/python3 " QEL_AIOICE_PAIR_TIME " --runs=1 --address=") + address)) {
      break;
    }
  }
}

BENCHMARK_CAPTURE(OursToSelectedPair, IPv4, "127.0.0.1:0")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceToSelectedPair, IPv4, "127.0.0.1")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursToSelectedPair, IPv6, "[::1]:0")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceToSelectedPair, IPv6, "::1")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

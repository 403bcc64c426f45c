// Time for two ICE agents, each behind a NAT of its own, to reach a selected
// pair through coturn's STUN server on the public network between the NATs
// (network namespaces and nftables NATs of the program's own; root needed):
// ours beside two aioice agents (Tests/Peers/aioice_nat_pair_time.py), each
// measured from the start of gathering until both agents are done.
#include "QelIceBenchmarkAgent.h"
#include "Support/QelNatStunServer.h"
#include "Support/QelNatTopology.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using qel::bench::IceAgent;
using qel::bench::IceRuntime;
using qel::test::NatKind;
using qel::test::NatStunServer;
using qel::test::NatTopology;

// Gathering waits for the STUN server; checking for the NATs to open.
constexpr std::chrono::seconds kGatheringLimit{10};
constexpr std::chrono::seconds kCheckingLimit{40};

// The topology with the STUN server running in its public network. Both go,
// with the namespaces' links and NAT rules, when the record does.
class NatNetwork {
 public:
  NatNetwork(NatKind a, NatKind b) { error_ = Start(a, b); }

  // Skips the case and returns false when the network is not there.
  bool Ready(benchmark::State& state) const {
    if (!error_.empty()) state.SkipWithError(error_.c_str());
    return error_.empty();
  }
  const NatTopology& topology() const { return *topology_; }

 private:
  // Why the network could not be started, "" when it runs.
  std::string Start(NatKind a, NatKind b) {
    if (geteuid() != 0) return "root is needed for network namespaces and nftables";
    if (const char* missing = qel::test::MissingNatProgram()) return std::string(missing) + " is missing";
    topology_ = std::make_unique<NatTopology>(a, b);
    if (!topology_->built()) return "the namespaces and NATs could not be built";
    server_ = std::make_unique<NatStunServer>(*topology_, std::filesystem::temp_directory_path().string() + "/");
    if (!server_->answers()) return "coturn's STUN server did not answer: " + server_->Log();
    return "";
  }

  std::unique_ptr<NatTopology> topology_;
  std::unique_ptr<NatStunServer> server_;
  std::string error_;
};

// One iteration of ours: A behind the first NAT controls, B behind the
// second. Each agent is built and starts gathering inside its host's
// namespace, so the sockets it opens live there; as on loopback, the clock
// starts once both are built.
bool OursOnce(benchmark::State& state, IceRuntime* runtime, const NatTopology& topology) {
  IceAgent a, b;
  const std::string localA = std::string(NatTopology::kHostA) + ":0";
  const std::string localB = std::string(NatTopology::kHostB) + ":0";
  bool built = false;
  topology.hostA.Run([&] { built = a.Build(runtime, localA.c_str(), NatStunServer::kAddress, NatStunServer::kPort); });
  topology.hostB.Run(
      [&] { built = built && b.Build(runtime, localB.c_str(), NatStunServer::kAddress, NatStunServer::kPort); });
  if (!built) {
    state.SkipWithError("agents could not be built in their namespaces");
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  bool started = false;
  topology.hostA.Run([&] { started = a.StartGathering(); });
  topology.hostB.Run([&] { started = started && b.StartGathering(); });
  if (!started || !qel::bench::WaitFrom(start, kGatheringLimit, [&] { return a.gathered() && b.gathered(); })) {
    state.SkipWithError("gathering did not end");
    return false;
  }
  a.Learn(&b, true);
  b.Learn(&a, false);
  a.StartChecks();
  b.StartChecks();
  qel::bench::WaitFrom(start, kCheckingLimit, [&] { return a.checked() && b.checked(); });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(elapsed.count());
  if (!(a.success() && b.success())) {
    state.SkipWithError("no selected pair");
    return false;
  }
  state.SetLabel(a.SelectedTypes(runtime->udp()) + ", " + b.SelectedTypes(runtime->udp()));
  return true;
}

void OursThroughNats(benchmark::State& state, NatKind a, NatKind b) {
  const NatNetwork network(a, b);
  if (!network.Ready(state)) return;
  IceRuntime runtime;
  for (auto _ : state) {
    if (!OursOnce(state, &runtime, network.topology())) break;
  }
}

void AioiceThroughNats(benchmark::State& state, NatKind a, NatKind b) {
  const NatNetwork network(a, b);
  if (!network.Ready(state)) return;
  const std::string command = std::string("/usr/bin/python3 " QEL_AIOICE_NAT_PAIR_TIME " --runs=1") +
                              " --a-netns=" + network.topology().hostA.Path() +
                              " --b-netns=" + network.topology().hostB.Path() + " --stun=" + NatStunServer::kAddress +
                              ":" + std::to_string(NatStunServer::kPort);
  for (auto _ : state) {
    if (!qel::bench::TimeAioiceRun(state, command)) break;
  }
}

// Both NATs keep one mapping per host port and drop what no host asked for.
BENCHMARK_CAPTURE(OursThroughNats, PortRestricted, NatKind::PortRestricted, NatKind::PortRestricted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceThroughNats, PortRestricted, NatKind::PortRestricted, NatKind::PortRestricted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// B's NAT takes a new port per destination; A's lets everything in, so the
// pair goes through a mapping learnt from the checks.
BENCHMARK_CAPTURE(OursThroughNats, SymmetricB, NatKind::OpenToHost, NatKind::Symmetric)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceThroughNats, SymmetricB, NatKind::OpenToHost, NatKind::Symmetric)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

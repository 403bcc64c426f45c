// Time for two ICE agents on loopback to reach a selected pair, from the
// start of gathering until both reported the end of checking: ours (UDP on
// one network thread, ICE timers on a threaded timer manager) beside two
// aioice agents in one asyncio loop (the harness Tests/Peers/aioice_pair_time.py
// measures inside the interpreter, so its start-up does not count).
#include "Ice/QelIceMediaStream.h"
#include "Ice/QelIceModule.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Agent {
  QelSharedPtr_QelIceMultimediaSession session{};
  QelIceMediaStream stream{};
  std::atomic<bool> checked{false};
  std::atomic<bool> success{false};

  bool Build(QelTimerManager* timers, QelTransport* udp, const char* local) {
    if (!QelIceMultimediaSessionConstruct(&session, timers, QelAllocatorGetDefault())) return false;
    QelVector_QelTransportAddress interfaces;
    QelVector_QelTransportAddressConstructDefault(&interfaces, QelAllocatorGetDefault());
    QelTransportAddress address;
    QelTransportAddressConstructFromString(&address, udp, local, std::strlen(local));
    QelVector_QelTransportAddressPushBack(&interfaces, &address);
    QelTransportAddressDestruct(&address);
    const bool built = QelIceMediaStreamConstruct(&stream, 1, &session, &interfaces, nullptr, OnPacket, nullptr, this,
                                                  QelAllocatorGetDefault()) != nullptr;
    QelVector_QelTransportAddressDestruct(&interfaces);
    return built;
  }
  void Destroy() {
    QelIceMediaStreamDestruct(&stream);
    QelIceMultimediaSessionRelease(&session);
  }
  bool Learn(Agent* peer, bool offerer) {
    QelIceMultimediaSessionSetOfferer(session.object, offerer);
    QelString ufrag, password;
    QelStringConstructDefault(&ufrag, QelAllocatorGetDefault());
    QelStringConstructDefault(&password, QelAllocatorGetDefault());
    QelBool lite = false;
    QelIceMediaStreamGetLocalCredentials(&peer->stream, nullptr, &ufrag, &password, &lite);
    bool ok = QelIceMediaStreamSetRemoteIceState(&stream, QelStringCStr(&ufrag), QelStringCStr(&password), false,
                                                 offerer, nullptr);
    QelStringDestruct(&ufrag);
    QelStringDestruct(&password);
    QelVector_QelTransportAddress candidates;
    QelVector_QelTransportAddressConstructDefault(&candidates, QelAllocatorGetDefault());
    ok = ok && QelIceMediaStreamGetLocalCandidates(&peer->stream, 1, nullptr, &candidates, true) &&
         QelIceMediaStreamSetRemoteAddresses(&stream, 1, nullptr, &candidates);
    QelVector_QelTransportAddressDestruct(&candidates);
    return ok;
  }
  static void OnPacket(QelIceMediaStream*, QelUint, const void*, QelSizeT, const QelTransportAddress*,
                       const QelSocketPacketInfo*) {}
  static void OnGathering(QelIceMediaStream*, QelBool, QelBool, QelIceInstanceReference*, void*) {}
  static void OnChecking(QelIceMediaStream* stream, QelBool success, QelIceInstanceReference*, void*) {
    auto* self = static_cast<Agent*>(stream->userData);
    self->success = success;
    self->checked = true;
  }
};

void OursToSelectedPair(benchmark::State& state, const char* local) {
  QelIceInitialize();
  QelSocketTimerLoop loop{};
  QelSocketTimerLoopConstruct(&loop, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault());
  QelUdpTransport udp{};
  QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault());
  QelTimerManagerThreaded timers{};
  QelTimerManagerConstructThreaded(&timers, "IceTimers", QelThreadGetNormalPriority(), 1, QelAllocatorGetDefault());
  QelTimerManager* manager = QelTimerManagerThreadedGetManager(&timers);
  for (auto _ : state) {
    Agent a, b;
    if (!a.Build(manager, QelUdpTransportGetBase(&udp), local) ||
        !b.Build(manager, QelUdpTransportGetBase(&udp), local)) {
      state.SkipWithError("agents could not be built");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    QelBool complete = false;
    QelIceMediaStreamStartAddressGathering(&a.stream, nullptr, Agent::OnGathering, nullptr, &complete);
    QelIceMediaStreamStartAddressGathering(&b.stream, nullptr, Agent::OnGathering, nullptr, &complete);
    a.Learn(&b, true);
    b.Learn(&a, false);
    QelIceMediaStreamStartConnectivityChecking(&a.stream, nullptr, Agent::OnChecking, nullptr);
    QelIceMediaStreamStartConnectivityChecking(&b.stream, nullptr, Agent::OnChecking, nullptr);
    while (!(a.checked && b.checked) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    if (!(a.success && b.success)) state.SkipWithError("no selected pair");
    a.Destroy();
    b.Destroy();
  }
  QelSocketTimerLoopStop(&loop);
  QelTimerManagerThreadedStop(&timers);
  QelTimerManagerDestructThreaded(&timers);
  QelUdpTransportDestruct(&udp);
  QelSocketTimerLoopDestruct(&loop);
  QelIceUninitialize();
}

void AioiceToSelectedPair(benchmark::State& state, const char* address) {
  for (auto _ : state) {
    const std::string command = std::string("/usr/bin/python3 " QEL_AIOICE_PAIR_TIME " --runs=1 --address=") + address;
    FILE* pipe = popen(command.c_str(), "r");
    char line[512] = "";
    const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe != nullptr) pclose(pipe);
    const char* median = std::strstr(line, "\"median_ms\": ");
    if (!read || median == nullptr) {
      state.SkipWithError("python3-aioice is not available");
      break;
    }
    state.SetIterationTime(std::strtod(median + 13, nullptr) / 1000.0);
  }
}

BENCHMARK_CAPTURE(OursToSelectedPair, IPv4, "127.0.0.1:0")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceToSelectedPair, IPv4, "127.0.0.1")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursToSelectedPair, IPv6, "[::1]:0")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AioiceToSelectedPair, IPv6, "::1")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

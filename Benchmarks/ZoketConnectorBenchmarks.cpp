// The connector's whole road on loopback through the scripted double: from
// ZoketConnectorConnect to onSuccess (log-in, room, entry, media route, ICE
// gathering and connectivity on loopback, media enabled), then the staged
// disconnect back to Ready, which is not timed. The media path's share is
// what the ICE benchmarks measure for one loopback pair; the connector's own
// share is the difference. No outside peer does this road.
#include <benchmark/benchmark.h>

#include "Api/ZoketApi.h"
#include "Support/QelScriptedUserServices.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex connectorBenchmarkLock;
std::condition_variable connectorBenchmarkHeard;
int connectorBenchmarkSuccesses = 0;
int connectorBenchmarkDisconnects = 0;

void ConnectorBenchmarkSuccess(const ZoketConnector*) {
  std::lock_guard<std::mutex> hold(connectorBenchmarkLock);
  ++connectorBenchmarkSuccesses;
  connectorBenchmarkHeard.notify_all();
}
void ConnectorBenchmarkFailure(const ZoketConnector*, ZoketConnectorFailReason) {}
void ConnectorBenchmarkDisconnected(const ZoketConnector*, ZoketConnectorDisconnectReason) {
  std::lock_guard<std::mutex> hold(connectorBenchmarkLock);
  ++connectorBenchmarkDisconnects;
  connectorBenchmarkHeard.notify_all();
}

bool ConnectorBenchmarkWait(const int* counter, int value) {
  std::unique_lock<std::mutex> hold(connectorBenchmarkLock);
  return connectorBenchmarkHeard.wait_for(hold, std::chrono::seconds(10), [&] { return *counter >= value; });
}

void BM_ConnectorConnectToSuccess(benchmark::State& state) {
  ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
  // As the plug-in does, the caller holds the library across the connector.
  ZoketClientInitialize();
  {
    std::lock_guard<std::mutex> hold(connectorBenchmarkLock);
    connectorBenchmarkSuccesses = 0;
    connectorBenchmarkDisconnects = 0;
  }
  ZoketConnector connector{};
  if (ZoketConnectorConstruct(&connector, nullptr, ZOKET_CONNECTORVIEWSTYLE_Default, 8, nullptr, nullptr, nullptr) ==
      nullptr) {
    state.SkipWithError("no connector");
    return;
  }
  ZoketConnectorSetLocation(connector.object, 48.1, 11.6);
  int round = 0;
  for (auto _ : state) {
    ++round;
    if (!ZoketConnectorConnect(connector.object, "conference.example", "", "Ann", "bench", ConnectorBenchmarkSuccess,
                               ConnectorBenchmarkFailure, ConnectorBenchmarkDisconnected) ||
        !ConnectorBenchmarkWait(&connectorBenchmarkSuccesses, round)) {
      state.SkipWithError("no success");
      break;
    }
    state.PauseTiming();
    ZoketConnectorDisconnect(connector.object);
    const bool back = ConnectorBenchmarkWait(&connectorBenchmarkDisconnects, round);
    state.ResumeTiming();
    if (!back) {
      state.SkipWithError("no disconnect");
      break;
    }
  }
  ZoketConnectorDestruct(&connector);
  ZoketClientUninitialize();
  ZoketUserSetServiceFactory(nullptr);
}
BENCHMARK(BM_ConnectorConnectToSuccess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

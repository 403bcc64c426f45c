// What the ICE benchmarks share: our agents on real time (UDP on one network
// thread, ICE timers on a threaded timer manager), and the aioice harnesses,
// which measure inside their interpreter so that its start-up does not count.
#pragma once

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
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace qel::bench {

// The ICE module, the network thread with its UDP transport, and the timers.
class IceRuntime {
 public:
  IceRuntime() {
    QelIceInitialize();
    QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault());
    QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault());
    QelTimerManagerConstructThreaded(&timers_, "IceTimers", QelThreadGetNormalPriority(), 1, QelAllocatorGetDefault());
  }
  ~IceRuntime() {
    QelSocketTimerLoopStop(&loop_);
    QelTimerManagerThreadedStop(&timers_);
    QelTimerManagerDestructThreaded(&timers_);
    QelUdpTransportDestruct(&udp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelIceUninitialize();
  }
  IceRuntime(const IceRuntime&) = delete;
  IceRuntime& operator=(const IceRuntime&) = delete;

  QelTimerManager* timers() { return QelTimerManagerThreadedGetManager(&timers_); }
  QelTransport* udp() { return QelUdpTransportGetBase(&udp_); }

 private:
  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTimerManagerThreaded timers_{};
};

// One session with one single-component stream on one local address; it
// records when gathering and checking end.
class IceAgent {
 public:
  IceAgent() = default;
  ~IceAgent() {
    if (built_) QelIceMediaStreamDestruct(&stream_);
    if (session_.object != nullptr) QelIceMultimediaSessionRelease(&session_);
  }
  IceAgent(const IceAgent&) = delete;
  IceAgent& operator=(const IceAgent&) = delete;

  // `stunHost` (nullptr for none) is where server-reflexive candidates are asked for.
  bool Build(IceRuntime* runtime, const char* local, const char* stunHost = nullptr, QelUint16 stunPort = 0) {
    if (!QelIceMultimediaSessionConstruct(&session_, runtime->timers(), QelAllocatorGetDefault())) return false;
    // The stream takes the server as the session has it when built.
    if (stunHost != nullptr && !QelIceMultimediaSessionSetStunServer(session_.object, stunHost, stunPort)) return false;
    QelVector_QelTransportAddress interfaces;
    QelVector_QelTransportAddressConstructDefault(&interfaces, QelAllocatorGetDefault());
    QelTransportAddress address;
    QelTransportAddressConstructFromString(&address, runtime->udp(), local, std::strlen(local));
    QelVector_QelTransportAddressPushBack(&interfaces, &address);
    QelTransportAddressDestruct(&address);
    built_ = QelIceMediaStreamConstruct(&stream_, 1, &session_, &interfaces, nullptr, OnPacket, nullptr, this,
                                        QelAllocatorGetDefault()) != nullptr;
    QelVector_QelTransportAddressDestruct(&interfaces);
    return built_;
  }
  bool StartGathering() {
    QelBool complete = false;
    if (!QelIceMediaStreamStartAddressGathering(&stream_, nullptr, OnGathering, nullptr, &complete)) return false;
    if (complete) gathered_ = true;
    return true;
  }
  // The peer's credentials and candidates.
  bool Learn(IceAgent* peer, bool offerer) {
    QelIceMultimediaSessionSetOfferer(session_.object, offerer);
    QelString ufrag, password;
    QelStringConstructDefault(&ufrag, QelAllocatorGetDefault());
    QelStringConstructDefault(&password, QelAllocatorGetDefault());
    QelBool lite = false;
    QelIceMediaStreamGetLocalCredentials(&peer->stream_, nullptr, &ufrag, &password, &lite);
    bool ok = QelIceMediaStreamSetRemoteIceState(&stream_, QelStringCStr(&ufrag), QelStringCStr(&password), false,
                                                 offerer, nullptr);
    QelStringDestruct(&ufrag);
    QelStringDestruct(&password);
    QelVector_QelTransportAddress candidates;
    QelVector_QelTransportAddressConstructDefault(&candidates, QelAllocatorGetDefault());
    ok = ok && QelIceMediaStreamGetLocalCandidates(&peer->stream_, 1, nullptr, &candidates, true) &&
         QelIceMediaStreamSetRemoteAddresses(&stream_, 1, nullptr, &candidates);
    QelVector_QelTransportAddressDestruct(&candidates);
    return ok;
  }
  bool StartChecks() { return QelIceMediaStreamStartConnectivityChecking(&stream_, nullptr, OnChecking, nullptr); }

  bool gathered() const { return gathered_; }
  bool checked() const { return checked_; }
  bool success() const { return success_; }
  // The candidate types of the selected pair, "local -> remote".
  std::string SelectedTypes(QelTransport* udp) {
    QelTransportAddress local, remote;
    QelTransportAddressConstruct(&local, udp);
    QelTransportAddressConstruct(&remote, udp);
    std::string text = "none";
    if (QelIceMediaStreamGetSelectedLocalCandidate(&stream_, 1, nullptr, &local) &&
        QelIceMediaStreamGetSelectedRemoteCandidate(&stream_, 1, nullptr, &remote)) {
      text = TypeName(QelTransportAddressGetType(&local)) + " -> " + TypeName(QelTransportAddressGetType(&remote));
    }
    QelTransportAddressDestruct(&local);
    QelTransportAddressDestruct(&remote);
    return text;
  }

 private:
  static std::string TypeName(const QelUint* type) {
    switch (type != nullptr ? *type : 0u) {
      case QEL_TRANSPORTADDRESSTYPE_Host: return "host";
      case QEL_TRANSPORTADDRESSTYPE_Srflx: return "srflx";
      case QEL_TRANSPORTADDRESSTYPE_Prflx: return "prflx";
      case QEL_TRANSPORTADDRESSTYPE_Relay: return "relay";
      default: return "?";
    }
  }
  static IceAgent* Of(QelIceMediaStream* stream) { return static_cast<IceAgent*>(stream->userData); }
  static void OnPacket(QelIceMediaStream*, QelUint, const void*, QelSizeT, const QelTransportAddress*,
                       const QelSocketPacketInfo*) {}
  static void OnGathering(QelIceMediaStream* stream, QelBool complete, QelBool, QelIceInstanceReference*, void*) {
    if (complete) Of(stream)->gathered_ = true;
  }
  static void OnChecking(QelIceMediaStream* stream, QelBool success, QelIceInstanceReference*, void*) {
    IceAgent* self = Of(stream);
    self->success_ = success;
    self->checked_ = true;
  }

  QelSharedPtr_QelIceMultimediaSession session_{};
  QelIceMediaStream stream_{};
  bool built_ = false;
  std::atomic<bool> gathered_{false};
  std::atomic<bool> checked_{false};
  std::atomic<bool> success_{false};
};

// Polls every 50 µs until `done` holds or `limit` passed since `start`.
template <class Done>
bool WaitFrom(std::chrono::steady_clock::time_point start, std::chrono::seconds limit, Done done) {
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// Runs one aioice harness command for one run: its time becomes the
// iteration's, the pair types of its output the label; a harness that could
// not run or failed skips the case with its reason.
inline bool TimeAioiceRun(benchmark::State& state, const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char chunk[512];
  while (pipe != nullptr && std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  if (pipe != nullptr) pclose(pipe);
  const std::string::size_type median = output.find("\"median_ms\": ");
  if (median == std::string::npos) {
    const std::string::size_type error = output.find("\"error\": ");
    const std::string reason = error != std::string::npos
                                   ? "aioice: " + output.substr(error + 9, output.rfind('}') - error - 9)
                                   : "python3-aioice is not available (no figure from " + command + ")";
    state.SkipWithError(reason.c_str());
    return false;
  }
  state.SetIterationTime(std::strtod(output.c_str() + median + 13, nullptr) / 1000.0);
  const std::string::size_type pairs = output.find("\"pairs\": [[");
  if (pairs != std::string::npos) state.SetLabel(output.substr(pairs + 11, output.find(']', pairs) - pairs - 11));
  return true;
}

}  // namespace qel::bench

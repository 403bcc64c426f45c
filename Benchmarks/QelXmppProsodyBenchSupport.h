// What the benchmarks against a prosody of their own share: the network
// thread with TCP and TLS started inside the stream, and a peer's script
// that times its own runs, its times read among whatever else its
// interpreter wrote.
#pragma once

#include "Net/QelCsTlsTransport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Support/QelPeerProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qel::bench {

class XmppStartTlsTransports {
 public:
  XmppStartTlsTransports(const char* threadName, QelAllocator* allocator) {
    if (QelSocketTimerLoopConstruct(&loop_, threadName, QelThreadGetNormalPriority(), allocator) == nullptr) return;
    loopBuilt_ = true;
    if (QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), allocator) == nullptr) return;
    tcpBuilt_ = true;
    if (QelCsTlsTransportConstruct(&tls_, nullptr, QelTcpTransportGetBase(&tcp_),
                                   QelSocketTimerLoopGetTimerManager(&loop_), allocator) == nullptr)
      return;
    tlsBuilt_ = true;
  }
  ~XmppStartTlsTransports() {
    if (loopBuilt_) QelSocketTimerLoopStop(&loop_);
    if (tlsBuilt_) QelCsTlsTransportDestruct(&tls_);
    if (tcpBuilt_) QelTcpTransportDestruct(&tcp_);
    if (loopBuilt_) QelSocketTimerLoopDestruct(&loop_);
  }
  XmppStartTlsTransports(const XmppStartTlsTransports&) = delete;
  XmppStartTlsTransports& operator=(const XmppStartTlsTransports&) = delete;

  bool ready() const { return tlsBuilt_; }
  QelTransport* tls() { return QelCsTlsTransportGetBase(&tls_); }
  QelTimerManager* timers() { return QelSocketTimerLoopGetTimerManager(&loop_); }

 private:
  bool loopBuilt_ = false;
  bool tcpBuilt_ = false;
  bool tlsBuilt_ = false;
  QelSocketTimerLoop loop_{};
  QelTcpTransport tcp_{};
  QelCsTlsTransport tls_{};
};

// Every line of the log that is one number, in order.
inline std::vector<double> XmppScriptSeconds(const std::string& log) {
  std::vector<double> seconds;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    if (end != line.c_str() && *end == '\0') seconds.push_back(value);
  }
  return seconds;
}

// Runs the script (`arguments`, its output to `log`) and reports the times
// it printed as the iterations' manual times; at least `runs` are needed.
inline void XmppReportScriptTimes(benchmark::State& state, const std::vector<std::string>& arguments,
                                  const std::string& log, int runs) {
  {
    qel::test::PeerProcess script(arguments, log);
    if (!script.started() || script.Wait(std::chrono::seconds(120)) != 0) {
      state.SkipWithError("the peer's script did not finish");
      return;
    }
  }
  const std::vector<double> seconds = XmppScriptSeconds(log);
  if (seconds.size() < static_cast<std::size_t>(runs)) {
    state.SkipWithError("the peer's script reported too few times");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) state.SetIterationTime(seconds[next++ % seconds.size()]);
}

}  // namespace qel::bench

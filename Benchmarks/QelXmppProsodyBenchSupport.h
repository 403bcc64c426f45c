// What the benchmarks against a prosody of their own share: the network
// thread with TCP and TLS started inside the stream, and a peer's script
// that times its own runs, its times read among whatever else its
// interpreter wrote.
#pragma once

#include "Model/QelLoginCredentials.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Support/QelPeerProcess.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppService.h"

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

// The account's service for a server on loopback `port`, as the API builds
// it: the server's certificate verified against `authority`, its name
// ("localhost") checked, TLS started inside the stream; null on failure.
inline QelXmppService* XmppStartTlsClientService(QelTransport* tls, QelTimerManager* timers, unsigned port,
                                                 const std::string& authorityFile, const char* account,
                                                 QelAllocator* allocator) {
  QelTransportAddress local;
  if (QelTransportAddressConstructFromString(&local, tls, "127.0.0.1:0", 11) == nullptr) return nullptr;
  QelString authority;
  QelStringConstructCStr(&authority, authorityFile.c_str(), allocator);
  const bool secured = QelCsTlsTransportAddressSetTlsInfo(&local, nullptr, nullptr, nullptr, &authority, nullptr, 0, 1);
  QelStringDestruct(&authority);
  QelCsTlsTransportAddressEnableHostNameCheck(&local);
  const std::string text = "127.0.0.1:" + std::to_string(port);
  QelTransportAddress server;
  if (QelTransportAddressConstructFromString(&server, tls, text.c_str(), text.size()) == nullptr) {
    QelTransportAddressDestruct(&local);
    return nullptr;
  }
  auto* settings = static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(&server));
  QelStringAssignCStr(&settings->hostName, "localhost");
  QelCsTlsTransportAddressSetStartPlain(&server, 1);
  QelVector_QelTransportAddress locals;
  QelVector_QelTransportAddressConstructDefault(&locals, allocator);
  QelVector_QelTransportAddressPushBack(&locals, &local);
  QelUri uri;
  QelUriConstructCStr(&uri, "xmpp://localhost", allocator);
  QelLoginCredentials credentials;
  QelLoginCredentialsConstruct(&credentials, account, "secret", QEL_LOGINCREDENTIALSTYPE_Password, "", allocator);
  QelXmppService* service = secured ? QelXmppServiceCreate(&uri, &server, &credentials, &locals, "Qel",
                                                           QEL_XMPPSERVICEROLE_Client, timers, allocator)
                                    : nullptr;
  QelLoginCredentialsDestruct(&credentials);
  QelUriDestruct(&uri);
  QelVector_QelTransportAddressDestruct(&locals);
  QelTransportAddressDestruct(&server);
  QelTransportAddressDestruct(&local);
  return service;
}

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

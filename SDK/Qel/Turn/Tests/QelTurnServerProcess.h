// coturn's TURN server on a free loopback port for the interop tests that
// relay through it, answering before the test goes on.
#pragma once

#include "Ice/Tests/QelStunPeerProcess.h"
#include "Turn/Tests/QelTurnTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace qel::test {

class TurnServerProcess {
 public:
  static constexpr char kProgram[] = "/usr/bin/turnserver";

  // Skips the test (fails it under CI=true) without coturn. `logPrefix`
  // names the server's log in the test's temporary directory.
  void Start(const std::string& logPrefix) {
    if (!ProgramExists(kProgram)) {
      if (RunningInCi()) FAIL() << kProgram << " is missing";
      GTEST_SKIP() << kProgram << " is missing";
    }
    port_ = FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    relayBase_ = 44000 + (port_ % 200) * 100;
    const std::string directory = ::testing::TempDir();
    process_ = std::make_unique<PeerProcess>(TurnServerCommand(port_, relayBase_, directory),
                                             directory + logPrefix + std::to_string(port_) + ".log");
    ASSERT_TRUE(process_->started());
    ASSERT_TRUE(WaitUntil([&] { return TurnServerAnswers(port_); }, std::chrono::seconds(5)))
        << "the TURN server did not start";
  }
  void Stop() { process_.reset(); }

  // A TURN UDP transport over `base` to this server, with its credentials.
  bool BuildTransport(QelTurnUdpTransport* turn, QelTransport* base, QelTimerManager* timers,
                      QelAllocator* allocator) const {
    const std::string server = Address();
    QelTransportAddress serverAddress;
    if (QelTransportAddressConstructFromString(&serverAddress, base, server.c_str(), server.size()) == nullptr) {
      return false;
    }
    const bool built =
        QelTurnUdpTransportConstruct(turn, base, nullptr, &serverAddress, "u", "p", timers, allocator) != nullptr;
    QelTransportAddressDestruct(&serverAddress);
    return built;
  }

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The first of the hundred ports the server relays from.
  int relayBase() const { return relayBase_; }

 private:
  std::unique_ptr<PeerProcess> process_;
  int port_ = 0;
  int relayBase_ = 0;
};

}  // namespace qel::test

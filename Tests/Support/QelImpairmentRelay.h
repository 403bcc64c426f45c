// The seeded impairment relay (Tools/ImpairmentRelay) in front of one
// loopback UDP port, dropping the given share of what it forwards there; its
// log names the test's own stem. The test target defines QEL_IMPAIRMENT_RELAY
// as the relay's path.
#pragma once

#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace qel::test {

class ImpairmentRelay {
 public:
  ImpairmentRelay(std::uint16_t target, double drop, int seed, const std::string& stem)
      : process_({"/usr/bin/python3", QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:0",
                  "--target=127.0.0.1:" + std::to_string(target), "--seed=" + std::to_string(seed),
                  "--drop=" + std::to_string(drop)},
                 ::testing::TempDir() + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".log") {
    WaitUntil(
        [&] {
          const std::string text = process_.Log();
          const std::size_t ready = text.find("READY ");
          if (ready == std::string::npos || text.find('\n', ready) == std::string::npos) return false;
          port_ = static_cast<std::uint16_t>(std::stoi(text.substr(ready + 6)));
          return true;
        },
        std::chrono::milliseconds(10000));
  }
  // 0 when the relay did not start.
  std::uint16_t port() const { return port_; }
  // The counts the relay prints when it stops.
  std::string Stop() {
    process_.Stop();
    return process_.Log();
  }

 private:
  PeerProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace qel::test

// coturn on the public network of a NAT topology, where both hosts reach it
// through their NATs: as a STUN server they learn their public mappings
// from, or, given a long-term account, also as a TURN server relaying from
// its own address there.
#pragma once

#include "Support/QelNatTopology.h"
#include "Support/QelPeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {

// The programs a NAT topology with its STUN server needs: the first one
// missing, or nullptr.
inline const char* MissingNatProgram() {
  for (const char* program : {"/usr/bin/turnserver", "/usr/sbin/nft"}) {
    if (access(program, X_OK) != 0) return program;
  }
  return nullptr;
}

// The long-term credentials a TURN client of the test presents.
struct NatTurnAccount {
  std::string user;
  std::string password;
  std::string realm;
};

class NatStunServer {
 public:
  static constexpr const char* kAddress = NatTopology::kStunServer;
  static constexpr int kPort = 3478;
  // The relayed addresses' ports, on kAddress.
  static constexpr int kRelayMinPort = 49152;
  static constexpr int kRelayMaxPort = 49251;

  // Starts the server in the topology's public namespace, with its pid file
  // and log in `directory` (named by the test process, which may run beside
  // others), and waits until it answers: STUN only, or with
  // `account` also TURN.
  NatStunServer(const NatTopology& topology, const std::string& directory, const NatTurnAccount* account = nullptr) {
    std::vector<std::string> command{"/usr/bin/turnserver",
                                     "-n",
                                     std::string("--listening-ip=") + kAddress,
                                     "--listening-port=" + std::to_string(kPort),
                                     "--no-tls",
                                     "--no-dtls",
                                     "--no-cli",
                                     "--no-rfc5780",
                                     "--log-file=stdout",
                                     "--pidfile=" + directory + "turnserver-nat-" + std::to_string(getpid()) + ".pid"};
    if (account == nullptr) {
      command.push_back("--stun-only");
    } else {
      for (const std::string& option :
           {std::string("--relay-ip=") + kAddress, "--min-port=" + std::to_string(kRelayMinPort),
            "--max-port=" + std::to_string(kRelayMaxPort), std::string("--lt-cred-mech"),
            "--user=" + account->user + ":" + account->password, "--realm=" + account->realm}) {
        command.push_back(option);
      }
    }
    topology.publicNet.Run([&] {
      process_ =
          std::make_unique<PeerProcess>(command, directory + "turnserver-nat-" + std::to_string(getpid()) + ".log");
      answers_ = process_->started() && Answers();
    });
  }
  static bool IsRelayPort(int port) { return port >= kRelayMinPort && port <= kRelayMaxPort; }

  bool answers() const { return answers_; }
  std::string Log() const { return process_ != nullptr ? process_->Log() : ""; }

 private:
  // Whether a binding request is answered within about five seconds (asked
  // every 100 ms).
  static bool Answers() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(kPort);
    inet_pton(AF_INET, kAddress, &server.sin_addr);
    const unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1,  2,
                                       3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
    bool answered = false;
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
      sendto(s, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
      pollfd entry{s, POLLIN, 0};
      unsigned char response[512];
      answered = poll(&entry, 1, 100) == 1 && recv(s, response, sizeof response, 0) >= 20 && response[0] == 0x01 &&
                 response[1] == 0x01;
    }
    close(s);
    return answered;
  }

  std::unique_ptr<PeerProcess> process_;
  bool answers_ = false;
};

}  // namespace qel::test

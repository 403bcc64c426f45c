// What the conference objects' NAT and TURN tests share: hosts behind
// symmetric NATs of their own (network namespaces of the test's own), coturn
// as TURN server on the public network with the test's long-term
// credentials, a TURN transport to it on each host, and a capture of the
// public network read by tshark.
#pragma once

#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelNatStunServer.h"
#include "Support/QelNatTopology.h"
#include "Support/QelPcapCapture.h"
#include "Support/QelPeerProcess.h"
#include "Turn/QelTurn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

inline const NatTurnAccount kNatTurnConferenceAccount{"natcaller", "relay-secret", "qel.test"};

// The namespaces with their NATs, coturn in the public one, and on each
// host a TURN transport to it over `transport`.
class NatTurnConferenceNetwork {
 public:
  ~NatTurnConferenceNetwork() {
    for (Relay& relay : relays_) {
      if (relay.built) QelTurnUdpTransportDestruct(&relay.transport);
    }
    server_.reset();
    topology_.reset();
  }
  // What is missing to build it (a program, or root for the namespaces);
  // null once built. `frontOfA`, when given, puts something between host A
  // and coturn once coturn answers, and names the address host A reaches
  // coturn through ("" when it could not).
  const char* Start(QelTransport* transport, QelTimerManager* timers, const std::string& folder,
                    const std::function<std::string(const NatTopology&)>& frontOfA = {}) {
    if (const char* missing = qel::test::MissingNatProgram()) return missing;
    topology_ = std::make_unique<NatTopology>(NatKind::Symmetric, NatKind::Symmetric);
    if (!topology_->built()) return "the namespaces and NATs (root needed)";
    server_ = std::make_unique<NatStunServer>(*topology_, folder, &kNatTurnConferenceAccount);
    if (!server_->answers()) return "coturn's answer";
    const std::string coturn = std::string(NatStunServer::kAddress) + ":" + std::to_string(NatStunServer::kPort);
    const std::string forA = frontOfA ? frontOfA(*topology_) : coturn;
    if (forA.empty()) return "what stands in front of coturn";
    relays_[0].built = BuildRelay(topology_->hostA, transport, timers, forA, &relays_[0].transport);
    relays_[1].built = BuildRelay(topology_->hostB, transport, timers, coturn, &relays_[1].transport);
    if (!relays_[0].built || !relays_[1].built) return "a TURN transport";
    return nullptr;
  }
  // The TURN transport of host A (0) or host B (1).
  QelTransport* Turn(int host) { return QelTurnUdpTransportGetBase(&relays_[host].transport); }

  // A TURN transport over `transport` from inside `host` to the TURN server
  // at `address`, with the test's credentials.
  static bool BuildRelay(const qel::test::NetworkNamespace& host, QelTransport* transport, QelTimerManager* timers,
                         const std::string& address, QelTurnUdpTransport* relay) {
    bool built = false;
    host.Run([&] {
      QelTransportAddress serverAddress;
      if (QelTransportAddressConstructFromString(&serverAddress, transport, address.c_str(), address.size()) ==
          nullptr) {
        return;
      }
      built = QelTurnUdpTransportConstruct(
                  relay, transport, nullptr, &serverAddress, kNatTurnConferenceAccount.user.c_str(),
                  kNatTurnConferenceAccount.password.c_str(), timers, QelAllocatorGetDefault()) != nullptr;
      QelTransportAddressDestruct(&serverAddress);
    });
    return built;
  }

  std::unique_ptr<NatTopology> topology_;
  std::unique_ptr<NatStunServer> server_;

 private:
  struct Relay {
    QelTurnUdpTransport transport{};
    bool built = false;
  };
  Relay relays_[2];
};

class NatTurnConferenceTest : public SessionPairTest {
 protected:
  void SetUp() override {
    SessionPairTest::SetUp();
    ASSERT_TRUE(QelTurnInitialize());
    turnInitialized_ = true;
  }
  void TearDown() override {
    network_.reset();
    SessionPairTest::TearDown();
    if (turnInitialized_) QelTurnUninitialize();
  }

  // The network with coturn and a TURN transport on each host; skips
  // (fails under CI=true) without root, nftables or coturn.
  void StartNetwork() {
    network_ = std::make_unique<NatTurnConferenceNetwork>();
    const char* missing = network_->Start(transport, timers, ::testing::TempDir());
    topology_ = network_->topology_.get();
    server_ = network_->server_.get();
    if (missing == nullptr) return;
    if (topology_ == nullptr || !topology_->built()) {
      if (qel::test::RunningInCi()) FAIL() << missing << " is missing";
      GTEST_SKIP() << missing << " is missing";
    }
    FAIL() << missing << (server_ != nullptr ? server_->Log() : "");
  }
  QelTransport* Turn(int host) { return network_->Turn(host); }

  NatTopology* topology_ = nullptr;
  NatStunServer* server_ = nullptr;

 private:
  std::unique_ptr<NatTurnConferenceNetwork> network_;
  bool turnInitialized_ = false;
};

// The one local address of a TURN transport a session gathers on.
struct NatTurnConferenceAddresses {
  NatTurnConferenceAddresses(QelTransport* turn, const std::string& local) {
    QelVector_QelTransportAddressConstructDefault(&vector, QelAllocatorGetDefault());
    QelTransportAddress address;
    if (QelTransportAddressConstructFromString(&address, turn, local.c_str(), local.size()) == nullptr) return;
    QelVector_QelTransportAddressPushBack(&vector, &address);
    QelTransportAddressDestruct(&address);
  }
  ~NatTurnConferenceAddresses() { QelVector_QelTransportAddressDestruct(&vector); }
  NatTurnConferenceAddresses(const NatTurnConferenceAddresses&) = delete;
  NatTurnConferenceAddresses& operator=(const NatTurnConferenceAddresses&) = delete;
  QelVector_QelTransportAddress vector;
};

inline bool NatTurnConferenceIsRelayed(const QelSocketAddress* address) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  const std::string written = QelSocketAddressToString(address, text, sizeof text);
  return written.rfind(std::string(NatStunServer::kAddress) + ":", 0) == 0 && NatStunServer::IsRelayPort(address->port);
}

// dumpcap on interfaces of a namespace (null: the process's own), with an
// optional capture filter; by default the public network: Alice's leg to
// coturn (her NAT's side) and coturn's relayed leg between its own
// addresses (loopback there).
class NatTurnConferenceCapture {
 public:
  NatTurnConferenceCapture(const NatTopology& topology, const std::string& path)
      : NatTurnConferenceCapture(&topology.publicNet, {"pub-a", "lo"}, path) {}
  NatTurnConferenceCapture(const NetworkNamespace* network, const std::vector<std::string>& interfaces,
                           const std::string& path, const std::string& filter = "")
      : path_(path) {
    std::vector<std::string> command{"/usr/bin/dumpcap", "-q"};
    for (const std::string& name : interfaces) command.insert(command.end(), {"-i", name});
    if (!filter.empty()) command.insert(command.end(), {"-f", filter});
    command.insert(command.end(), {"-w", path_});
    const auto start = [&] { process_ = std::make_unique<qel::test::PeerProcess>(command, path_ + ".log"); };
    if (network != nullptr) {
      network->Run(start);
    } else {
      start();
    }
    // dumpcap says so on its standard error once it captures.
    qel::test::WaitUntil([&] { return process_->Log().find("Capturing on") != std::string::npos; },
                         std::chrono::seconds(5));
  }
  bool started() const { return process_ != nullptr && process_->started(); }
  // Stops the capture; how many frames tshark finds for a display filter,
  // reading RTP and RTCP wherever they look so, with further options
  // (decode-as rules) when given.
  int Count(const std::string& filter, const std::string& options = "") {
    process_->Stop();
    const std::string lines =
        qel::test::CommandOutput("tshark -r " + path_ + " -o rtp.heuristic_rtp:TRUE -o rtcp.heuristic_rtcp:TRUE " +
                                 options + " -T fields -e frame.number -Y '" + filter + "' 2>/dev/null");
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }

 private:
  std::string path_;
  std::unique_ptr<qel::test::PeerProcess> process_;
};

}  // namespace qel::test

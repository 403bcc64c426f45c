// Two calls whose ends sit on hosts behind symmetric NATs of their own
// (network namespaces of the test's own), with coturn as TURN server on the
// public network between them and the test's long-term credentials; each
// session gathers on its TURN transport alone (relay only). A symmetric NAT
// gives no mapping a peer could reach unasked, and a relay forwards only from
// addresses its client permitted: the one path is relay to relay. The call
// must find it, and SRTP-protected fake audio and video must cross it both
// ways; tshark reads a capture of the public network without complaint.
#include "Client/Conference/QelCall.h"

#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Support/QelNatStunServer.h"
#include "Support/QelNatTopology.h"
#include "Support/QelPcapCapture.h"
#include "Support/QelPeerProcess.h"
#include "Turn/QelTurn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using qel::test::CallMediaUser;
using qel::test::NatKind;
using qel::test::NatStunServer;
using qel::test::NatTopology;

const qel::test::NatTurnAccount kCallNatTurnAccount{"natcaller", "relay-secret", "qel.test"};

class CallNatTurnInteropTest : public qel::test::SessionPairTest {
 protected:
  void SetUp() override {
    SessionPairTest::SetUp();
    ASSERT_TRUE(QelTurnInitialize());
    turnInitialized_ = true;
  }
  void TearDown() override {
    for (Relay& relay : relays_) {
      if (relay.built) QelTurnUdpTransportDestruct(&relay.transport);
    }
    server_.reset();
    topology_.reset();
    SessionPairTest::TearDown();
    if (turnInitialized_) QelTurnUninitialize();
  }

  // The namespaces with their NATs and coturn in the public one, and on
  // each host a TURN transport to it; skips (fails under CI=true) without
  // root, nftables or coturn.
  void StartNetwork() {
    if (const char* missing = qel::test::MissingNatProgram()) {
      if (qel::test::RunningInCi()) FAIL() << missing << " is missing";
      GTEST_SKIP() << missing << " is missing";
    }
    topology_ = std::make_unique<NatTopology>(NatKind::Symmetric, NatKind::Symmetric);
    if (!topology_->built()) {
      if (qel::test::RunningInCi()) FAIL() << "the namespaces and NATs could not be built (root needed)";
      GTEST_SKIP() << "the namespaces and NATs could not be built (root needed)";
    }
    server_ = std::make_unique<NatStunServer>(*topology_, ::testing::TempDir(), &kCallNatTurnAccount);
    ASSERT_TRUE(server_->answers()) << server_->Log();
    ASSERT_TRUE(BuildRelay(topology_->hostA, &relays_[0]));
    ASSERT_TRUE(BuildRelay(topology_->hostB, &relays_[1]));
  }
  // The TURN transport of host A (0) or host B (1).
  QelTransport* Turn(int host) { return QelTurnUdpTransportGetBase(&relays_[host].transport); }

  std::unique_ptr<NatTopology> topology_;
  std::unique_ptr<NatStunServer> server_;

 private:
  struct Relay {
    QelTurnUdpTransport transport{};
    bool built = false;
  };
  bool BuildRelay(const qel::test::NetworkNamespace& host, Relay* relay) {
    const std::string address = std::string(NatStunServer::kAddress) + ":" + std::to_string(NatStunServer::kPort);
    host.Run([&] {
      QelTransportAddress serverAddress;
      if (QelTransportAddressConstructFromString(&serverAddress, transport, address.c_str(), address.size()) ==
          nullptr) {
        return;
      }
      relay->built = QelTurnUdpTransportConstruct(
                         &relay->transport, transport, nullptr, &serverAddress, kCallNatTurnAccount.user.c_str(),
                         kCallNatTurnAccount.password.c_str(), timers, QelAllocatorGetDefault()) != nullptr;
      QelTransportAddressDestruct(&serverAddress);
    });
    return relay->built;
  }

  Relay relays_[2];
  bool turnInitialized_ = false;
};

// The one local address of a TURN transport a session gathers on.
struct CallNatTurnAddresses {
  CallNatTurnAddresses(QelTransport* turn, const std::string& local) {
    QelVector_QelTransportAddressConstructDefault(&vector, QelAllocatorGetDefault());
    QelTransportAddress address;
    if (QelTransportAddressConstructFromString(&address, turn, local.c_str(), local.size()) == nullptr) return;
    QelVector_QelTransportAddressPushBack(&vector, &address);
    QelTransportAddressDestruct(&address);
  }
  ~CallNatTurnAddresses() { QelVector_QelTransportAddressDestruct(&vector); }
  CallNatTurnAddresses(const CallNatTurnAddresses&) = delete;
  CallNatTurnAddresses& operator=(const CallNatTurnAddresses&) = delete;
  QelVector_QelTransportAddress vector;
};

bool CallNatTurnIsRelayed(const QelSocketAddress* address) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  const std::string written = QelSocketAddressToString(address, text, sizeof text);
  return written.rfind(std::string(NatStunServer::kAddress) + ":", 0) == 0 && NatStunServer::IsRelayPort(address->port);
}

// Every line `user` learnt from the peer carries SRTP keys and only relayed
// addresses on coturn; how many addresses there were.
std::size_t CallNatTurnLearntRelayed(CallMediaUser* user) {
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  EXPECT_TRUE(QelCallGetRemoteMediaDescriptions(&user->call, &lines));
  std::size_t relayed = 0;
  for (const QelMediaDescription* d = lines.begin; d != lines.end; ++d) {
    EXPECT_NE(d->srtp, nullptr) << "line " << d->id;
    for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c) {
      for (const QelTransportAddress* a = c->addresses.begin; a != c->addresses.end; ++a) {
        const QelUint* type = QelTransportAddressGetType(a);
        EXPECT_TRUE(type != nullptr && *type == static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay));
        EXPECT_TRUE(CallNatTurnIsRelayed(QelTransportAddressGetSocketAddress(a)));
        ++relayed;
      }
    }
  }
  QelVector_QelMediaDescriptionDestruct(&lines);
  return relayed;
}

// dumpcap on the public network: Alice's leg to coturn (her NAT's side) and
// coturn's relayed leg between its own addresses (loopback there).
class CallNatTurnCapture {
 public:
  CallNatTurnCapture(const NatTopology& topology, const std::string& path) : path_(path) {
    topology.publicNet.Run([&] {
      process_ = std::make_unique<qel::test::PeerProcess>(
          std::vector<std::string>{"/usr/bin/dumpcap", "-q", "-i", "pub-a", "-i", "lo", "-w", path_}, path_ + ".log");
    });
    // dumpcap says so on its standard error once it captures.
    qel::test::WaitUntil([&] { return process_->Log().find("Capturing on") != std::string::npos; },
                         std::chrono::seconds(5));
  }
  bool started() const { return process_ != nullptr && process_->started(); }
  // Stops the capture; how many frames tshark finds for a display filter,
  // reading RTP and RTCP wherever they look so.
  int Count(const std::string& filter) {
    process_->Stop();
    const std::string lines = qel::test::CommandOutput(
        "tshark -r " + path_ + " -o rtp.heuristic_rtp:TRUE -o rtcp.heuristic_rtcp:TRUE -T fields -e frame.number -Y '" +
        filter + "' 2>/dev/null");
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }

 private:
  std::string path_;
  std::unique_ptr<qel::test::PeerProcess> process_;
};

// The RTP component's path of a line of `user`'s call.
struct CallNatTurnPath {
  std::string local;
  std::string remote;
  QelSocketAddress localAddress{};
  QelSocketAddress remoteAddress{};
};
CallNatTurnPath CallNatTurnPathOf(CallMediaUser* user, QelInt line) {
  CallNatTurnPath path;
  QelMediaConnection connection;
  if (QelClientMediaSessionFindConnection(&user->call.object->session, line, &connection)) {
    QelVector_QelMediaConnectionInfo infos;
    QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
    if (QelMediaConnectionGetConnectionInfo(&connection, &infos) && infos.begin != infos.end &&
        infos.begin->hasAddresses) {
      path.local = QelStringCStr(&infos.begin->localAddressText);
      path.remote = QelStringCStr(&infos.begin->remoteAddressText);
      path.localAddress = infos.begin->localAddress;
      path.remoteAddress = infos.begin->remoteAddress;
    }
    QelVector_QelMediaConnectionInfoDestruct(&infos);
  }
  QelMediaConnectionDestruct(&connection);
  return path;
}

TEST_F(CallNatTurnInteropTest, RelayOnlyCallsBehindSymmetricNatsCarryMediaThroughTheRelay) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork());
  if (IsSkipped()) return;
  CallNatTurnCapture capture(*topology_,
                             ::testing::TempDir() + "call-nat-turn-" + std::to_string(getpid()) + ".pcapng");
  ASSERT_TRUE(capture.started());
  const std::string hostA = std::string(NatTopology::kHostA) + ":0";
  const std::string hostB = std::string(NatTopology::kHostB) + ":0";
  qel::test::ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, true, true, hostA.c_str());
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, true, true, hostB.c_str());

  // Each gathers on a relay alone. Bob's host sockets would gain nothing
  // behind his symmetric NAT, and the UDP transport watches the address a
  // socket binds in the interface list of the process's own namespace, where
  // a host's address is missing: it would close them as lost.
  const CallNatTurnAddresses aliceRelay(Turn(0), hostA);
  const CallNatTurnAddresses bobRelay(Turn(1), hostB);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&aliceRelay.vector), 1u);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&bobRelay.vector), 1u);
  alice.prepareSession = [&aliceRelay](QelClientMediaSession* session) {
    EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &aliceRelay.vector, true));
  };
  bob.prepareSession = [&bobRelay](QelClientMediaSession* session) {
    EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &bobRelay.vector, true));
  };

  // Sockets belong to the namespace they are opened in: Alice gathers on
  // host A; Bob's user takes the call, and gathers, inside the caller's
  // start, which therefore runs on host B.
  bool placed = false;
  topology_->hostA.Run([&] { placed = qel::test::CallMediaPlace(&alice, &bob); });
  ASSERT_TRUE(placed);
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  bool started = false;
  topology_->hostB.Run([&] { started = QelCallStart(&alice.call); });
  ASSERT_TRUE(started);
  ASSERT_NE(bob.call.ref, nullptr);
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  bool accepted = false;
  topology_->hostB.Run([&] { accepted = QelCallAccept(&bob.call); });
  ASSERT_TRUE(accepted);
  for (CallMediaUser* user : {&alice, &bob}) EXPECT_GT(CallNatTurnLearntRelayed(user), 0u);
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice/1",
                                       "PeerMediaReceived bob/1"))
      << server_->Log();
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);
  for (QelInt line : {1, 2}) {
    // Each end's path runs between the two relayed addresses on coturn:
    // Alice's from hers, Bob's to hers.
    const CallNatTurnPath alices = CallNatTurnPathOf(&alice, line);
    const CallNatTurnPath bobs = CallNatTurnPathOf(&bob, line);
    EXPECT_TRUE(CallNatTurnIsRelayed(&alices.localAddress)) << alices.local;
    EXPECT_TRUE(CallNatTurnIsRelayed(&alices.remoteAddress)) << alices.remote;
    EXPECT_EQ(bobs.remote, alices.local);
    EXPECT_EQ(bobs.local, alices.remote);
  }
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  for (CallMediaUser* user : {&alice, &bob}) EXPECT_EQ(user->recorder->Count("CallEnded 0"), 1u);
  qel::test::CallMediaRelease({&microphone, &camera});

  // tshark reads the media in ChannelData on Alice's leg and between the
  // relayed addresses on coturn's own, and finds nothing malformed or amiss.
  const std::string relayPorts =
      "{" + std::to_string(NatStunServer::kRelayMinPort) + ".." + std::to_string(NatStunServer::kRelayMaxPort) + "}";
  EXPECT_GT(capture.Count("rtp && stun.channel"), 0);
  EXPECT_GT(capture.Count("rtp && udp.srcport in " + relayPorts + " && udp.dstport in " + relayPorts), 0);
  EXPECT_EQ(capture.Count("_ws.malformed || _ws.expert.severity >= \"Warning\""), 0);
}

}  // namespace

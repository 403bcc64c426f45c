// Two agents of ours on loopback checking their way to a selected pair.
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Support/QelPeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

using qel::test::IceAgent;

class IceChecksTest : public qel::test::IceAgentTest {
 protected:
  // Media goes both ways over the selected pairs.
  void ExpectMedia(IceAgent* a, IceAgent* b, QelUint component = 1) {
    ASSERT_TRUE(a->Send(component, "from a"));
    ASSERT_TRUE(b->Send(component, "from b"));
    Run([&] { return !a->Received().empty() && !b->Received().empty(); }, 2000);
    EXPECT_EQ(b->Received(), std::vector<std::string>{"from a"});
    EXPECT_EQ(a->Received(), std::vector<std::string>{"from b"});
  }
};

struct Family {
  const char* name;
  const char* address;
};

class IceChecksFamilyTest : public IceChecksTest, public ::testing::WithParamInterface<Family> {};

TEST_P(IceChecksFamilyTest, ControllingAndControlledSelectTheSamePair) {
  IceAgent* a = NewAgent(GetParam().address, 2);
  IceAgent* b = NewAgent(GetParam().address, 2);
  Connect(a, b, true, false);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  EXPECT_TRUE(a->controlling());
  EXPECT_FALSE(b->controlling());
  for (QelUint component : {1u, 2u}) {
    const std::string ab = a->Selected(component), ba = b->Selected(component);
    ASSERT_FALSE(ab.empty());
    // Each side's selected pair is the other's, reversed.
    const std::string aLocal = ab.substr(0, ab.find(" -> ")), aRemote = ab.substr(ab.find(" -> ") + 4);
    EXPECT_EQ(ba, aRemote + " -> " + aLocal);
  }
  ExpectMedia(a, b, 1);
}

INSTANTIATE_TEST_SUITE_P(Families, IceChecksFamilyTest,
                         ::testing::Values(Family{"IPv4", "127.0.0.1:0"}, Family{"IPv6", "[::1]:0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IceChecksTest, RoleConflictLeavesOneControllingAgent) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  // Both claim the controlling role; the smaller tie-breaker gives way.
  a->session()->tieBreaker = 2;
  b->session()->tieBreaker = 1;
  Connect(a, b, true, true);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  EXPECT_TRUE(a->controlling());
  EXPECT_FALSE(b->controlling());
  ExpectMedia(a, b);
}

TEST_F(IceChecksTest, BothControlledTheGreaterTieBreakerRefusesAndTheOtherControls) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  a->session()->tieBreaker = 2;
  b->session()->tieBreaker = 1;
  Connect(a, b, false, false);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  EXPECT_FALSE(a->controlling());
  EXPECT_TRUE(b->controlling());
}

TEST_F(IceChecksTest, IncomingChecksTeachPeerReflexiveCandidatesAndTriggerChecks) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  // B knows A's credentials only: A's checks reveal A's address to B, whose
  // triggered check answers on the same pair.
  Connect(a, b, true, false, false);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  // B had no remote candidate when its checking started, so it reported the
  // end of checking at once; the pair A taught it is selected when A's
  // nomination reaches it, which may come after A finished.
  Run([&] { return !b->Selected(1).empty(); });
  QelTransportAddress remote;
  b->SelectedRemote(1, &remote);
  const QelUint* type = QelTransportAddressGetType(&remote);
  const QelString* foundation = QelTransportAddressGetFoundation(&remote);
  EXPECT_TRUE(type != nullptr && *type == QEL_TRANSPORTADDRESSTYPE_Prflx);
  EXPECT_TRUE(foundation != nullptr && QelStringCStr(foundation)[0] == '*');
  QelTransportAddressDestruct(&remote);
  ExpectMedia(a, b);
}

// Loopback UDP sockets that never answer and note, per transaction, the
// clock when its first transmission arrived.
class SilentPeers {
 public:
  explicit SilentPeers(int count) {
    for (int i = 0; i < count; ++i) {
      const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
      sockets_.push_back(s);
      ports_.push_back(ntohs(address.sin_port));
    }
  }
  ~SilentPeers() {
    for (int s : sockets_) close(s);
  }
  SilentPeers(const SilentPeers&) = delete;
  SilentPeers& operator=(const SilentPeers&) = delete;
  const std::vector<int>& ports() const { return ports_; }
  // Reads whatever arrived; a transaction seen first now is noted at `now`.
  void Drain(QelTime now) {
    for (int s : sockets_) {
      QelUint8 packet[1500];
      ssize_t n;
      while ((n = recv(s, packet, sizeof packet, 0)) >= 20) {
        const std::string transaction(reinterpret_cast<char*>(packet) + 8, 12);
        if (firstSeen_.emplace(transaction, now).second) times_.push_back(now);
      }
    }
  }
  const std::vector<QelTime>& times() const { return times_; }

 private:
  std::vector<int> sockets_;
  std::vector<int> ports_;
  std::map<std::string, QelTime> firstSeen_;
  std::vector<QelTime> times_;
};

TEST_F(IceChecksTest, OrdinaryChecksOfASessionArePacedTwentyMillisecondsApart) {
  // Two streams of one session check four silent peers each.
  SilentPeers peers(8);
  IceAgent* a = NewAgent("127.0.0.1:0");
  ASSERT_TRUE(a->Gather());
  qel::test::Addresses interfaces(allocator);
  QelTransportAddress local;
  QelTransportAddressConstructFromString(&local, Udp(), "127.0.0.1:0", 11);
  QelVector_QelTransportAddressPushBack(&interfaces.vector, &local);
  QelTransportAddressDestruct(&local);
  QelSharedPtr_QelIceMultimediaSession session;
  QelSharedPtr_QelIceMultimediaSessionConstructCopy(&session, &a->stream.session);
  QelIceMediaStream second{};
  ASSERT_NE(QelIceMediaStreamConstruct(&second, 1, &session, &interfaces.vector, nullptr, nullptr, nullptr, nullptr,
                                       allocator),
            nullptr);
  QelIceMultimediaSessionRelease(&session);
  QelBool complete = false;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(
      &second, nullptr, [](QelIceMediaStream*, QelBool, QelBool, QelIceInstanceReference*, void*) {}, nullptr,
      &complete));
  QelIceMediaStream* streams[] = {&a->stream, &second};
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(streams[s], "PEER", "peer-password-22-chars", false, true, nullptr));
    qel::test::Addresses remote(allocator);
    for (int i = 0; i < 4; ++i) {
      const std::string text = "127.0.0.1:" + std::to_string(peers.ports()[s * 4 + i]);
      QelTransportAddress address;
      QelTransportAddressConstructFromString(&address, Udp(), text.c_str(), text.size());
      QelTransportAddressSetFoundation(&address, ("R" + std::to_string(i)).c_str(), allocator);
      QelTransportAddressSetPriority(&address, 1000 - i);
      QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Host);
      QelVector_QelTransportAddressPushBack(&remote.vector, &address);
      QelTransportAddressDestruct(&address);
    }
    ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(streams[s], 1, nullptr, &remote.vector));
    ASSERT_TRUE(QelIceMediaStreamStartConnectivityChecking(
        streams[s], nullptr, [](QelIceMediaStream*, QelBool, QelIceInstanceReference*, void*) {}, nullptr));
  }
  // Checks go out from this thread, so what arrived before the next step was
  // sent at the current time.
  Run([&] {
    peers.Drain(Now());
    return peers.times().size() == 8;
  });
  ASSERT_EQ(peers.times().size(), 8u);
  std::vector<QelTime> times = peers.times();
  std::sort(times.begin(), times.end());
  // Each stream's first check starts at once; every later one waits its turn.
  EXPECT_EQ(times[0], times[1]);
  for (std::size_t i = 2; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 20'000'000) << i;
  QelIceMediaStreamDestruct(&second);
}

TEST_F(IceChecksTest, ChecksGetThroughALossyRelay) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  ASSERT_TRUE(a->Gather());
  ASSERT_TRUE(b->Gather());
  qel::test::Addresses candidates(allocator);
  ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&b->stream, 1, nullptr, &candidates.vector, true));
  ASSERT_EQ(candidates.size(), 1u);
  const std::string target = qel::test::AddressText(candidates.at(0));
  const std::string log = ::testing::TempDir() + "ice-relay-" + std::to_string(getpid()) + ".log";
  qel::test::PeerProcess relay({"/usr/bin/python3", QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:0", "--target=" + target,
                                "--direction=both", "--drop=0.3", "--seed=11"},
                               log);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(
      qel::test::WaitUntil([&] { return relay.Log().find("READY ") != std::string::npos; }, std::chrono::seconds(5)));
  const std::string ready = relay.Log();
  const int port = std::stoi(ready.substr(ready.find("READY ") + 6));
  QelSocketAddress through{};
  const std::string relayText = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(QelSocketAddressConstructFromString(&through, relayText.c_str(), relayText.size()));
  // A reaches B only through the relay; B answers A's checks and checks A's
  // address, which the relay's upstream socket stands for.
  ASSERT_TRUE(a->LearnThrough(b, true, {through}));
  ASSERT_TRUE(b->Learn(a, false));
  ASSERT_TRUE(a->StartChecks());
  ASSERT_TRUE(b->StartChecks());
  Run([&] { return a->checked() && b->checked(); }, 20000);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  relay.Stop();
  EXPECT_NE(relay.Log().find("dropped="), std::string::npos) << relay.Log();
}

TEST_F(IceChecksTest, BlockingCheckingReturnsOnceEveryStreamReported) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  ASSERT_TRUE(a->Gather());
  ASSERT_TRUE(b->Gather());
  ASSERT_TRUE(a->Learn(b, true));
  ASSERT_TRUE(b->Learn(a, false));
  EXPECT_FALSE(QelIceMultimediaSessionDoConnectivityChecking(NewAgent("127.0.0.1:0")->session(), QEL_TIME_INFINITE));
  std::atomic<int> result{-1};
  std::thread blocking([&] { result = QelIceMultimediaSessionDoConnectivityChecking(a->session(), 5'000'000'000); });
  ASSERT_TRUE(b->StartChecks());
  Run([&] { return result.load() >= 0 && b->checked(); });
  blocking.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(b->success());
}

TEST_F(IceChecksTest, IdleSelectedPairsSendOneIndicationPerKeepAliveInterval) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  Connect(a, b, true, false);
  ASSERT_TRUE(a->success());
  // Requests still in flight when the checks ended (a retransmission a
  // triggered check asked for) land first.
  Run([] { return false; }, 50);
  // A stays idle; B sends media every second, so only A's indications reach B
  // as STUN while media reaches A.
  const int atB = b->Notifications(), atA = a->Notifications();
  for (int second = 0; second < 31; ++second) {
    ASSERT_TRUE(b->Send(1, "media"));
    Advance(1000);
  }
  Run([] { return false; }, 20);
  EXPECT_EQ(b->Notifications() - atB, 2);  // A's indications at 15 s and 30 s
  EXPECT_EQ(a->Notifications() - atA, static_cast<int>(a->Received().size()));
}

TEST_F(IceChecksTest, APeerWithoutIceIsReachedOverTheDefaultCandidatesAtOnce) {
  IceAgent* a = NewAgent("127.0.0.1:0", 2);
  IceAgent* b = NewAgent("127.0.0.1:0", 2);
  ASSERT_TRUE(a->Gather());
  ASSERT_TRUE(b->Gather());
  // B's peer gave no credentials: its default candidates are connected
  // directly and selected during the start.
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&b->stream, nullptr, nullptr, false, true, nullptr));
  for (QelUint component : {1u, 2u}) {
    qel::test::Addresses candidates(allocator);
    ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&a->stream, component, nullptr, &candidates.vector, true));
    ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(&b->stream, component, nullptr, &candidates.vector));
  }
  ASSERT_TRUE(b->StartChecks());
  EXPECT_TRUE(b->checked());
  EXPECT_TRUE(b->success());
  for (QelUint component : {1u, 2u}) EXPECT_FALSE(b->Selected(component).empty()) << component;
  // A has not selected anything yet, so it takes media from anywhere.
  ASSERT_TRUE(b->Send(2, "rtcp"));
  Run([&] { return !a->Received().empty(); }, 1000);
  EXPECT_EQ(a->Received(), std::vector<std::string>{"rtcp"});
}

TEST_F(IceChecksTest, OverTcpTheActiveSideConnectsToThePassiveOne) {
  IceAgent* a = NewAgent("127.0.0.1:0", 1, Tcp());
  IceAgent* b = NewAgent("127.0.0.1:0", 1, Tcp());
  Connect(a, b, true, false);
  EXPECT_TRUE(a->success());
  EXPECT_TRUE(b->success());
  EXPECT_FALSE(a->Selected(1).empty());
  ExpectMedia(a, b);
}

}  // namespace

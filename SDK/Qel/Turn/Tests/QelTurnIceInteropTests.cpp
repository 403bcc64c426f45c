// ICE over a TURN relay against coturn on loopback: a stream whose only
// interface is a TURN transport gathers a relayed candidate, and two agents
// of ours, one relayed-only and one host-only, select the pair through the
// relay and carry media over it.
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Turn/QelTurn.h"
#include "Turn/Tests/QelTurnServerProcess.h"

#include <memory>
#include <string>

namespace {

using qel::test::Addresses;
using qel::test::IceAgent;

constexpr QelUint kRelayedPriority = 16777215;  // relay, UDP, address index 0, component 1

class TurnIceInteropTest : public qel::test::IceAgentTest {
 protected:
  void SetUp() override {
    IceAgentTest::SetUp();
    ASSERT_TRUE(QelTurnInitialize());
    turnInitialized_ = true;
  }
  void TearDown() override {
    agents_.clear();
    if (turnBuilt_) QelTurnUdpTransportDestruct(&turn_);
    server_.Stop();
    IceAgentTest::TearDown();
    if (turnInitialized_) QelTurnUninitialize();
  }

  // coturn with long-term credentials on loopback, and a TURN UDP transport to it.
  void StartRelay() {
    ASSERT_NO_FATAL_FAILURE(server_.Start("turnserver-"));
    if (IsSkipped()) return;
    turnBuilt_ = server_.BuildTransport(&turn_, Udp(), Timers(), allocator);
    ASSERT_TRUE(turnBuilt_);
  }
  QelTransport* Turn() { return QelTurnUdpTransportGetBase(&turn_); }
  const void* TurnDestination() const { return turn_.destination.object; }

  IceAgent* NewRelayedAgent() { return Own(Turn()); }
  IceAgent* NewHostAgent() { return Own(Udp()); }

  // Starts gathering and runs the clock until the stream reports it complete
  // after its allocation.
  bool GatherAll(IceAgent* agent) {
    Gathering gathering;
    if (!StartGathering(agent, &gathering)) return false;
    Run([&] { return gathering.complete.load(); });
    return gathering.complete && gathering.success;
  }

  // What a signalling peer learns of `from`'s candidates: plain UDP addresses
  // that keep type, priority, foundation and related address.
  bool LearnAsUdp(IceAgent* to, IceAgent* from, bool offerer) {
    QelIceMultimediaSessionSetOfferer(to->session(), offerer);
    if (!QelIceMediaStreamSetRemoteIceState(&to->stream, from->Ufrag().c_str(), from->Password().c_str(), false,
                                            offerer, nullptr)) {
      return false;
    }
    Addresses theirs(allocator), plain(allocator);
    if (!QelIceMediaStreamGetLocalCandidates(&from->stream, 1, nullptr, &theirs.vector, true)) return false;
    for (QelSizeT i = 0; i < theirs.size(); ++i) {
      const QelTransportAddress* candidate = theirs.at(i);
      QelTransportAddress copy;
      if (QelTransportAddressConstructFromSocketAddress(&copy, Udp(), QelTransportAddressGetSocketAddress(candidate)) ==
          nullptr) {
        return false;
      }
      QelTransportAddressSetFoundation(&copy, QelStringCStr(QelTransportAddressGetFoundation(candidate)), allocator);
      QelTransportAddressSetPriority(&copy, *QelTransportAddressGetPriority(candidate));
      QelTransportAddressSetType(&copy, *QelTransportAddressGetType(candidate));
      if (QelTransportAddressGetBaseAddress(candidate) != nullptr) {
        QelTransportAddressSetBaseAddress(&copy, QelTransportAddressGetBaseAddress(candidate));
      }
      QelVector_QelTransportAddressPushBack(&plain.vector, &copy);
      QelTransportAddressDestruct(&copy);
    }
    return QelIceMediaStreamSetRemoteAddresses(&to->stream, 1, nullptr, &plain.vector);
  }

  struct Gathering {
    std::atomic<bool> complete{false};
    std::atomic<bool> success{false};
  };
  bool StartGathering(IceAgent* agent, Gathering* gathering) {
    QelBool complete = false;
    if (!QelIceMediaStreamStartAddressGathering(&agent->stream, nullptr, OnGathering, gathering, &complete)) {
      return false;
    }
    // Completing at once is told only here: no allocation was waited for.
    if (complete) gathering->complete = true;
    return true;
  }

  static bool InRelayRange(const QelSocketAddress* address, int base) {
    return address->port >= base && address->port < base + 100;
  }

  qel::test::TurnServerProcess server_;

 private:
  static void OnGathering(QelIceMediaStream*, QelBool complete, QelBool success, QelIceInstanceReference*, void* data) {
    auto* gathering = static_cast<Gathering*>(data);
    if (!complete) return;
    gathering->success = success != 0;
    gathering->complete = true;
  }
  IceAgent* Own(QelTransport* transport) {
    agents_.push_back(std::make_unique<IceAgent>(Timers(), transport, "127.0.0.1:0", 1, allocator));
    EXPECT_TRUE(agents_.back()->built());
    return agents_.back().get();
  }

  QelTurnUdpTransport turn_{};
  bool turnBuilt_ = false;
  bool turnInitialized_ = false;
  std::vector<std::unique_ptr<IceAgent>> agents_;  // gone before the transports
};

TEST_F(TurnIceInteropTest, StreamOnATurnTransportGathersARelayedCandidate) {
  ASSERT_NO_FATAL_FAILURE(StartRelay());
  if (IsSkipped()) return;
  IceAgent* agent = NewRelayedAgent();
  ASSERT_TRUE(GatherAll(agent));
  Addresses candidates(allocator);
  ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&agent->stream, 1, nullptr, &candidates.vector, true));
  ASSERT_EQ(candidates.size(), 1u);
  const QelTransportAddress* relayed = candidates.at(0);
  EXPECT_EQ(*QelTransportAddressGetType(relayed), static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay));
  EXPECT_EQ(*QelTransportAddressGetPriority(relayed), kRelayedPriority);
  EXPECT_EQ(qel::test::Text(QelTransportAddressGetFoundation(relayed)), "H0");
  EXPECT_TRUE(InRelayRange(QelTransportAddressGetSocketAddress(relayed), server_.relayBase()))
      << qel::test::AddressText(relayed) << " is not one of coturn's relay ports";
  // Its related address is where the server saw our base socket: loopback,
  // outside the relay range.
  const QelSocketAddress* mapped = QelTransportAddressGetBaseAddress(relayed);
  ASSERT_NE(mapped, nullptr);
  const QelSocketAddress loopback = qel::test::SocketAddress("127.0.0.1:0");
  EXPECT_TRUE(QelIpAddressEqual(&mapped->address, &loopback.address));
  EXPECT_NE(mapped->port, 0);
  EXPECT_FALSE(InRelayRange(mapped, server_.relayBase()));
  // And its data names the server it lives on.
  const QelTurnAddressData* data = QelTurnAddressGetData(relayed);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->destination.object, TurnDestination());
}

TEST_F(TurnIceInteropTest, RelayedAgentAndHostAgentSelectThePairThroughTheRelay) {
  ASSERT_NO_FATAL_FAILURE(StartRelay());
  if (IsSkipped()) return;
  IceAgent* relayed = NewRelayedAgent();
  IceAgent* host = NewHostAgent();
  ASSERT_TRUE(GatherAll(relayed));
  ASSERT_TRUE(host->Gather());
  ASSERT_TRUE(LearnAsUdp(host, relayed, false));
  ASSERT_TRUE(LearnAsUdp(relayed, host, true));
  ASSERT_TRUE(relayed->StartChecks());
  ASSERT_TRUE(host->StartChecks());
  Run([&] { return relayed->checked() && host->checked(); });
  ASSERT_TRUE(relayed->checked() && host->checked());
  EXPECT_TRUE(relayed->success());
  EXPECT_TRUE(host->success());

  // Both ends name the relayed address: the host agent's traffic goes to coturn.
  const std::string selected = relayed->Selected(1);
  ASSERT_FALSE(selected.empty());
  const std::string relayedLocal = selected.substr(0, selected.find(" -> "));
  const std::string hostLocal = selected.substr(selected.find(" -> ") + 4);
  EXPECT_EQ(host->Selected(1), hostLocal + " -> " + relayedLocal);
  const QelSocketAddress relayedAddress = qel::test::SocketAddress(relayedLocal);
  EXPECT_TRUE(InRelayRange(&relayedAddress, server_.relayBase())) << relayedLocal;

  ASSERT_TRUE(relayed->Send(1, "through the relay"));
  ASSERT_TRUE(host->Send(1, "back through the relay"));
  Run([&] { return !relayed->Received().empty() && !host->Received().empty(); }, 2000);
  EXPECT_EQ(host->Received(), std::vector<std::string>{"through the relay"});
  EXPECT_EQ(relayed->Received(), std::vector<std::string>{"back through the relay"});
}

TEST_F(TurnIceInteropTest, RelayedCandidateCompletingDuringChecksIsPairedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartRelay());
  if (IsSkipped()) return;
  IceAgent* relayed = NewRelayedAgent();
  IceAgent* host = NewHostAgent();
  ASSERT_TRUE(host->Gather());
  // The relayed agent checks while its allocation is still out; the host
  // agent learns no candidate and meets the relayed one in its checks.
  Gathering gathering;
  ASSERT_TRUE(StartGathering(relayed, &gathering));
  ASSERT_TRUE(LearnAsUdp(relayed, host, true));
  ASSERT_TRUE(relayed->StartChecks());
  ASSERT_TRUE(host->Learn(relayed, false, false));
  ASSERT_TRUE(host->StartChecks());
  Run([&] { return relayed->checked() && host->checked(); });
  EXPECT_TRUE(gathering.complete && gathering.success);
  ASSERT_TRUE(relayed->checked() && host->checked());
  EXPECT_TRUE(relayed->success());
  EXPECT_TRUE(host->success());
  const std::string selected = relayed->Selected(1);
  ASSERT_FALSE(selected.empty());
  const QelSocketAddress relayedAddress = qel::test::SocketAddress(selected.substr(0, selected.find(" -> ")));
  EXPECT_TRUE(InRelayRange(&relayedAddress, server_.relayBase())) << selected;
}

}  // namespace

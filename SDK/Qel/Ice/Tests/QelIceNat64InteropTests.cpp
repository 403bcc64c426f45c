// An IPv6-only agent reaching an IPv4 candidate through the NAT64 prefix it
// discovers: the discovery name is answered by a private hosts file (NSS
// wrapper preloaded), and inside a network namespace of the test's own the
// far end listens on the address synthesised from the prefix, as the NAT64
// gateway would.
#include "Ice/Private/QelIceStreamInternal.h"
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Ice/Tests/QelIceStunResponder.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMutex.h"
#include "Support/QelPeerProcess.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using qel::test::IceAgent;
using qel::test::StunResponder;

const char kIceNat64InteropPeerPassword[] = "peer-password-22-chars";
// The agent's only address, and the far end's IPv4 address as signalled and
// as synthesised with the well-known prefix 64:ff9b::/96.
const char kLocal[] = "[2001:db8::1]:0";
const char kRemoteIpv4[] = "10.0.0.2";
const char kRemoteSynthesised[] = "[64:ff9b::a00:2]:0";

bool HostsFileInPlace() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("NSS_WRAPPER_HOSTS") != nullptr && preload != nullptr &&
         std::string(preload).find("nss_wrapper") != std::string::npos;
}

class IceNat64Interop : public qel::test::IceAgentTest {
 protected:
  void SetUp() override {
    IceAgentTest::SetUp();
    if (HostsFileInPlace()) return;
    if (qel::test::RunningInCi()) FAIL() << "libnss-wrapper is required (scripts/install-deps)";
    GTEST_SKIP() << "libnss-wrapper not preloaded";
  }
  // The body inside a namespace whose loopback carries both IPv6 addresses.
  void InNamespace(const std::function<void()>& body) {
    const bool ran = qel::test::InNetworkNamespace([&] {
      ASSERT_EQ(qel::test::Ip("addr add 2001:db8::1/128 dev lo nodad"), 0);
      ASSERT_EQ(qel::test::Ip("addr add 64:ff9b::a00:2/128 dev lo nodad"), 0);
      body();
    });
    if (ran) return;
    if (qel::test::RunningInCi()) FAIL() << "network namespaces are not available";
    GTEST_SKIP() << "network namespaces are not available";
  }

  // The far end as the agent's one remote candidate, on its IPv4 address.
  void SignalFarEnd(IceAgent* agent, const StunResponder& far) {
    ASSERT_TRUE(
        QelIceMediaStreamSetRemoteIceState(&agent->stream, "PEER", kIceNat64InteropPeerPassword, false, true, nullptr));
    const QelSocketAddress v4 =
        qel::test::SocketAddressFrom(std::string(kRemoteIpv4) + ":" + std::to_string(far.Local().port));
    qel::test::Addresses remote(allocator);
    QelTransportAddress address;
    QelTransportAddressConstructFromSocketAddress(&address, Udp(), &v4);
    QelTransportAddressSetFoundation(&address, "R0", allocator);
    QelTransportAddressSetPriority(&address, 2130706431);
    QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Host);
    QelVector_QelTransportAddressPushBack(&remote.vector, &address);
    QelTransportAddressDestruct(&address);
    ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(&agent->stream, 1, nullptr, &remote.vector));
  }

  // Runs the clock, serving the far end, until the agent's checks ended.
  void Check(IceAgent* agent, StunResponder* far) {
    Run(
        [&] {
          far->Serve(Now());
          return agent->checked();
        },
        3000);
    ASSERT_TRUE(agent->checked());
  }

  // Pairs of the agent's current instance in its only component.
  QelUint Pairs(IceAgent* agent) {
    qel::MutexLock lock(&agent->session()->lock);
    return QelIceStreamInstanceGetComponent(agent->stream.current.object, 1)->pairCount;
  }

  // The selected pair and media both ways over the synthesised address.
  void ExpectNat64Path(IceAgent* agent, StunResponder* far) {
    const std::string local = agent->LocalCandidates(1)[0].address;
    EXPECT_EQ(agent->Selected(1), local + " -> " + kRemoteIpv4 + ":" + std::to_string(far->Local().port));
    EXPECT_EQ(qel::test::SocketAddressText(far->source()), local);
    ASSERT_TRUE(agent->Send(1, "to the IPv4 side"));
    Run(
        [&] {
          far->Serve(Now());
          return !far->data().empty();
        },
        200);
    EXPECT_EQ(far->data(), std::vector<std::string>{"to the IPv4 side"});
    ASSERT_TRUE(far->SendTo("from the IPv4 side", qel::test::SocketAddressFrom(local)));
    Run([&] { return !agent->Received().empty(); }, 200);
    EXPECT_EQ(agent->Received(), std::vector<std::string>{"from the IPv4 side"});
  }
};

TEST_F(IceNat64Interop, ChecksAndMediaReachAnIpv4CandidateThroughTheDiscoveredPrefix) {
  InNamespace([&] {
    StunResponder far(qel::test::SocketAddressFrom(kRemoteSynthesised), kIceNat64InteropPeerPassword, allocator);
    ASSERT_TRUE(far.bound());
    IceAgent* agent = NewAgent(kLocal);
    ASSERT_TRUE(agent->StartGathering());
    // Gathering waits for the discovery lookup.
    Run([&] { return agent->gathered(); }, 2000);
    ASSERT_TRUE(agent->gathered());
    SignalFarEnd(agent, far);
    ASSERT_TRUE(agent->StartChecks());
    EXPECT_EQ(Pairs(agent), 1u);
    Check(agent, &far);
    EXPECT_TRUE(agent->success());
    ExpectNat64Path(agent, &far);
    agent->Close();
  });
}

TEST_F(IceNat64Interop, APrefixLearntAfterChecksStartedPairsTheHostCandidateThen) {
  InNamespace([&] {
    StunResponder far(qel::test::SocketAddressFrom(kRemoteSynthesised), kIceNat64InteropPeerPassword, allocator);
    ASSERT_TRUE(far.bound());
    IceAgent* agent = NewAgent(kLocal);
    {
      // The lookup's answer waits for the session lock, so it can only land
      // once the checks have started without it.
      qel::MutexLock lock(&agent->session()->lock);
      ASSERT_TRUE(agent->StartGathering());
      EXPECT_FALSE(agent->gathered());
      SignalFarEnd(agent, far);
      ASSERT_TRUE(agent->StartChecks());
      EXPECT_EQ(Pairs(agent), 0u);
    }
    Check(agent, &far);
    EXPECT_TRUE(agent->gathered());
    EXPECT_TRUE(agent->success());
    EXPECT_EQ(Pairs(agent), 1u);
    ExpectNat64Path(agent, &far);
    agent->Close();
  });
}

}  // namespace

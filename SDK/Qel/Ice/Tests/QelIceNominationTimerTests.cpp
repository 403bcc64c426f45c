// The controlling agent's nomination timer: a lower-priority pair succeeds
// while a better one still waits for its answer, so nothing is nominated
// until the timer expires and picks the best pair that succeeded.
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Ice/Tests/QelIceStunResponder.h"

#include <memory>
#include <string>

namespace {

using qel::test::IceAgent;
using qel::test::StunResponder;

const char kPeerPassword[] = "peer-password-22-chars";

class IceNominationTimerTest : public qel::test::IceAgentTest {
 protected:
  // A remote host candidate for the far end, with its priority.
  void AddRemote(qel::test::Addresses* remote, const StunResponder& far, const char* foundation, QelUint priority) {
    const QelSocketAddress at = far.Local();
    QelTransportAddress address;
    QelTransportAddressConstructFromSocketAddress(&address, Udp(), &at);
    QelTransportAddressSetFoundation(&address, foundation, allocator);
    QelTransportAddressSetPriority(&address, priority);
    QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Host);
    QelVector_QelTransportAddressPushBack(&remote->vector, &address);
    QelTransportAddressDestruct(&address);
  }
};

TEST_F(IceNominationTimerTest, TheTimerNominatesTheBestSucceededPairWhileABetterOneIsUnanswered) {
  const QelSocketAddress loopback = qel::test::SocketAddressFrom("127.0.0.1:0");
  StunResponder silent(loopback, kPeerPassword, allocator, false);
  StunResponder better(loopback, kPeerPassword, allocator);
  StunResponder worse(loopback, kPeerPassword, allocator);
  ASSERT_TRUE(silent.bound() && better.bound() && worse.bound());
  IceAgent* agent = NewAgent("127.0.0.1:0");
  ASSERT_TRUE(agent->Gather());
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&agent->stream, "PEER", kPeerPassword, false, true, nullptr));
  qel::test::Addresses remote(allocator);
  AddRemote(&remote, silent, "R0", 3000);
  AddRemote(&remote, better, "R1", 2000);
  AddRemote(&remote, worse, "R2", 1000);
  ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(&agent->stream, 1, nullptr, &remote.vector));
  ASSERT_TRUE(agent->StartChecks());
  ASSERT_TRUE(agent->controlling());
  Run(
      [&] {
        for (StunResponder* far : {&silent, &better, &worse}) far->Serve(Now());
        return agent->checked();
      },
      3000);
  ASSERT_TRUE(agent->checked());
  EXPECT_TRUE(agent->success());
  // Both answering ends were checked; the silent one keeps the best pair
  // from succeeding, so only the timer nominates.
  const QelTime checked = better.FirstRequest(false);
  ASSERT_NE(checked, QEL_TIME_INFINITE);
  ASSERT_NE(worse.FirstRequest(false), QEL_TIME_INFINITE);
  const QelTime nominated = better.FirstRequest(true);
  ASSERT_NE(nominated, QEL_TIME_INFINITE);
  EXPECT_EQ(worse.FirstRequest(true), QEL_TIME_INFINITE);
  EXPECT_EQ(silent.FirstRequest(true), QEL_TIME_INFINITE);
  // Short round trips: the shortest timeout, 400 ms after the first success
  // (the slack covers the network thread's delivery of the answer).
  EXPECT_GE(nominated - checked, 400'000'000);
  EXPECT_LT(nominated - checked, 500'000'000);
  const std::string selected = agent->Selected(1);
  EXPECT_EQ(selected.substr(selected.find(" -> ") + 4), qel::test::SocketAddressText(better.Local()));
}

}  // namespace

// Selected pairs over TCP: the end of the selected connection, and a passive
// candidate that a peer without ICE connects to after the checks started.
#include "Ice/Private/QelIceStreamInternal.h"
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"
#include "Os/QelMutex.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

using qel::test::Bytes;
using qel::test::IceAgent;

class IceTcpPathTest : public qel::test::IceAgentTest {
 protected:
  // The component's selected pair of the agent's active instance, or null.
  QelIceCandidatePair* SelectedPair(IceAgent* agent, QelUint component) {
    qel::MutexLock lock(&agent->session()->lock);
    QelIceStreamInstance* active = agent->stream.active.object;
    return active != nullptr ? QelIceStreamInstanceGetComponent(active, component)->selectedPair : nullptr;
  }
  QelUint SelectedCount(IceAgent* agent, QelUint component) {
    qel::MutexLock lock(&agent->session()->lock);
    return QelIceStreamInstanceGetComponent(agent->stream.active.object, component)->selectedPairCount;
  }
};

// RFC 4571 framing, as on every ICE stream connection.
Bytes Framed(const std::string& payload) {
  Bytes bytes{static_cast<QelUint8>(payload.size() >> 8), static_cast<QelUint8>(payload.size() & 0xFF)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

TEST_F(IceTcpPathTest, TheSelectedConnectionClosingFailsItsPairAndReportsTheComponentClosed) {
  IceAgent* a = NewAgent("127.0.0.1:0", 1, Tcp());
  IceAgent* b = NewAgent("127.0.0.1:0", 1, Tcp());
  ASSERT_NO_FATAL_FAILURE(Connect(a, b, true, false));
  ASSERT_TRUE(a->success());
  // Past the close delay only the selected pair is left.
  Advance(1100);
  QelIceCandidatePair* selected = SelectedPair(a, 1);
  ASSERT_NE(selected, nullptr);
  ASSERT_TRUE(a->ClosedComponents().empty());
  b->Close();
  Run([&] { return !a->ClosedComponents().empty(); }, 2000);
  EXPECT_EQ(a->ClosedComponents(), std::vector<QelUint>{1});
  EXPECT_EQ(SelectedPair(a, 1), nullptr);
  EXPECT_EQ(SelectedCount(a, 1), 0u);
  {
    qel::MutexLock lock(&a->session()->lock);
    EXPECT_EQ(selected->state, QEL_ICECHECKSTATE_Failed);
    EXPECT_EQ(selected->context.use, QEL_ICECONNECTIONUSE_Closed);
  }
  EXPECT_TRUE(a->Selected(1).empty());
  EXPECT_FALSE(a->Send(1, "after the close"));
  // Reported once: nothing else closes later.
  Advance(1100);
  EXPECT_EQ(a->ClosedComponents(), std::vector<QelUint>{1});
}

TEST_F(IceTcpPathTest, APassiveCandidateIsSelectedWhenAPeerWithoutIceConnects) {
  IceAgent* a = NewAgent("127.0.0.1:0", 1, Tcp(), nullptr, QEL_TRANSPORTCONNECTIONMODE_Pass);
  ASSERT_TRUE(a->Gather());
  const std::vector<IceAgent::Candidate> local = a->LocalCandidates(1);
  ASSERT_EQ(local.size(), 1u);
  // The peer gave no credentials and offers its active side on port 9.
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&a->stream, nullptr, nullptr, false, true, nullptr));
  qel::test::Addresses remote(allocator);
  QelTransportAddress address;
  QelTransportAddressConstructFromString(&address, Tcp(), "127.0.0.1:9", 11);
  QelTransportAddressSetConnectionMode(&address, QEL_TRANSPORTCONNECTIONMODE_Act);
  QelVector_QelTransportAddressPushBack(&remote.vector, &address);
  QelTransportAddressDestruct(&address);
  ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(&a->stream, 1, nullptr, &remote.vector));
  // No connection yet: the component is skipped, the start still succeeds,
  // and the checks end at once without a selected pair.
  ASSERT_TRUE(a->StartChecks());
  EXPECT_TRUE(a->checked());
  EXPECT_FALSE(a->success());
  EXPECT_TRUE(a->Selected(1).empty());
  qel::test::RawSocket peer(SOCK_STREAM, qel::test::SocketAddressFrom(local[0].address));
  ASSERT_TRUE(peer.connected());
  // Selected as soon as the connection is accepted: no check goes either way.
  Run([&] { return !a->Selected(1).empty(); }, 200);
  EXPECT_EQ(a->Selected(1), local[0].address + " -> 127.0.0.1:9");
  ASSERT_TRUE(a->Send(1, "to the peer"));
  EXPECT_EQ(peer.Receive(), Framed("to the peer"));
  ASSERT_TRUE(peer.Send(Framed("to the agent")));
  Run([&] { return !a->Received().empty(); }, 200);
  EXPECT_EQ(a->Received(), std::vector<std::string>{"to the agent"});
  // The close of the unselected candidates keeps everything the selected
  // pair uses.
  Advance(1100);
  EXPECT_EQ(a->Selected(1), local[0].address + " -> 127.0.0.1:9");
  ASSERT_TRUE(a->Send(1, "later"));
  EXPECT_EQ(peer.Receive(), Framed("later"));
}

}  // namespace

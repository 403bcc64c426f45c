// Entities reached through a tunnel instead of a transport: the packets of
// each peer are carried to the other stack by a tunnel of the test's own,
// delivered when the test pumps them.
#include "Signaling/Tests/QelSignalingTestSupport.h"

#include <deque>
#include <string>

namespace qel::test {
namespace {

// A packet on its way, with the transactions whose delivery it reports.
struct Delivery {
  QelProtocolStack* target;
  std::string packet;
  void* reverse;  // the tunnel data the far side answers through
  QelRemoteEntity* entity;
  QelVector_QelVoidPtr* transactions;
};

std::deque<Delivery> inFlight;

// The tunnel data of an entity is the stack at the other end; the far side
// answers through the stack that sent.
struct TestTunnel {
  QelStackTunnel base;
  QelRemoteEntity* entity;
  QelProtocolStack* target;
  QelProtocolStack* own;
  QelAllocator* allocator;
};

QelBool TunnelSend(QelStackTunnel* base, const char* packet, QelSizeT length, QelVector_QelVoidPtr* transactions) {
  auto* tunnel = reinterpret_cast<TestTunnel*>(base);
  inFlight.push_back({tunnel->target, std::string(packet, length), tunnel->own, tunnel->entity, transactions});
  return true;
}

void TunnelDestroy(QelStackTunnel* base) {
  auto* tunnel = reinterpret_cast<TestTunnel*>(base);
  QelAllocatorDeallocate(tunnel->allocator, tunnel, sizeof *tunnel);
}

const QelStackTunnelOps kTunnelOps = {TunnelSend, TunnelDestroy};

QelStackTunnel* MakeTunnel(QelRemoteEntity* entity, void* tunnelData, QelAllocator* allocator) {
  auto* tunnel = static_cast<TestTunnel*>(QelAllocatorAllocate(allocator, sizeof(TestTunnel)));
  if (tunnel == nullptr) return nullptr;
  *tunnel = {{&kTunnelOps}, entity, static_cast<QelProtocolStack*>(tunnelData), entity->stack, allocator};
  return &tunnel->base;
}

void Pump() {
  while (!inFlight.empty()) {
    Delivery delivery = inFlight.front();
    inFlight.pop_front();
    QelProtocolStackProcessPacketFromTunnel(delivery.target, delivery.packet.c_str(), delivery.reverse);
    QelRemoteEntityOnTunnelSendComplete(delivery.entity, true, delivery.transactions);
  }
}

using TunnelTest = SignalingTest;

TEST_P(TunnelTest, RequestAndResponseTravelThroughTheTunnel) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  TestPeer bob("bob", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok() && bob.ok());
  QelProtocolStackAddTunnel(alice.stack(), "alice", &config, MakeTunnel);
  QelProtocolStackAddTunnel(bob.stack(), "bob", &config, MakeTunnel);
  QelRemoteEntity* toBob = QelProtocolStackGetRemoteByTunnel(alice.stack(), "bob", bob.stack());
  ASSERT_NE(toBob, nullptr);
  QelTransaction* request = alice.Send(toBob, "through");
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(QelTransactionGetState(request), QEL_TRANSACTIONSTATE_RequestSent);
  Pump();
  EXPECT_EQ(bob.Requests(), std::vector<std::string>{"through"});
  EXPECT_EQ(alice.Responses(), std::vector<std::string>{"re:through"});
  QelRemoteEntity* toAlice = QelProtocolStackFindRemote(bob.stack(), "alice");
  ASSERT_NE(toAlice, nullptr);
  QelTransactionStatistics statistics;
  QelTransactionManagerGetStatistics(&toAlice->transactions, &statistics);
  EXPECT_EQ(statistics.responsesAcknowledged, 1u);  // the tunnel's delivery report
  EXPECT_FALSE(QelRemoteEntityIsSecure(toAlice));
  QelRemoteEntityRelease(toAlice);
  QelRemoteEntityRelease(toBob);
}

TEST_P(TunnelTest, WithoutTunnelNoEntityIsMade) {
  const QelProtocolStackConfig config = Config();
  TestPeer alice("alice", transport_, &config, &timers_, heap_);
  ASSERT_TRUE(alice.ok());
  EXPECT_EQ(QelProtocolStackGetRemoteByTunnel(alice.stack(), "bob", nullptr), nullptr);
  EXPECT_EQ(QelProtocolStackGetRemoteCount(alice.stack()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signaling, TunnelTest, ::testing::Values("UDP"));

}  // namespace
}  // namespace qel::test

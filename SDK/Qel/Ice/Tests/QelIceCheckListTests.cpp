// Check lists as formed at the start of checking: initial states by
// foundation, the active component count and the order of ordinary checks.
#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Os/QelMutex.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;

struct Remote {
  QelUint component;
  const char* foundation;
  QelUint priority;
};

class IceCheckListTest : public qel::test::IceAgentTest {
 protected:
  void TearDown() override {
    for (int s : sockets_) close(s);
    IceAgentTest::TearDown();
  }
  // A loopback port nobody answers on.
  int SilentPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    sockets_.push_back(s);
    return ntohs(address.sin_port);
  }
  // An agent with `components` that starts checking against silent remote
  // candidates; the first ordinary check goes out at once.
  IceAgent* Checking(QelUint components, const std::vector<Remote>& remotes) {
    IceAgent* agent = NewAgent("127.0.0.1:0", components);
    EXPECT_TRUE(agent->Gather());
    EXPECT_TRUE(
        QelIceMediaStreamSetRemoteIceState(&agent->stream, "PEER", "peer-password-22-chars", false, true, nullptr));
    for (QelUint component = 1; component <= components; ++component) {
      qel::test::Addresses addresses(allocator);
      for (const Remote& remote : remotes) {
        if (remote.component != component) continue;
        const std::string text = "127.0.0.1:" + std::to_string(SilentPort());
        QelTransportAddress address;
        QelTransportAddressConstructFromString(&address, Udp(), text.c_str(), text.size());
        QelTransportAddressSetFoundation(&address, remote.foundation, allocator);
        QelTransportAddressSetPriority(&address, remote.priority);
        QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Host);
        QelVector_QelTransportAddressPushBack(&addresses.vector, &address);
        QelTransportAddressDestruct(&address);
      }
      if (!addresses.size()) continue;
      EXPECT_TRUE(QelIceMediaStreamSetRemoteAddresses(&agent->stream, component, nullptr, &addresses.vector));
    }
    EXPECT_TRUE(QelIceMediaStreamStartConnectivityChecking(
        &agent->stream, nullptr, [](QelIceMediaStream*, QelBool, QelIceInstanceReference*, void*) {}, nullptr));
    return agent;
  }
  // "foundation:state" of every pair of a component, in list order.
  std::vector<std::string> Pairs(IceAgent* agent, QelUint componentId) {
    qel::MutexLock lock(&agent->session()->lock);
    QelIceComponent* component = QelIceStreamInstanceGetComponent(agent->stream.current.object, componentId);
    std::vector<std::string> pairs;
    for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      pairs.push_back(std::string(qel::ice::FoundationText(&node->element.remote->address)) + ":" +
                      std::to_string(node->element.state));
    }
    return pairs;
  }

 private:
  std::vector<int> sockets_;
};

constexpr int kFrozen = QEL_ICECHECKSTATE_Frozen;
constexpr int kWaiting = QEL_ICECHECKSTATE_Waiting;
constexpr int kInProgress = QEL_ICECHECKSTATE_InProgress;

std::string P(const char* foundation, int state) { return std::string(foundation) + ":" + std::to_string(state); }

TEST_F(IceCheckListTest, LowerComponentsWaitAndTheSameFoundationsLaterAreFrozen) {
  IceAgent* agent = Checking(2, {{1, "F1", 100}, {1, "F2", 90}, {2, "F1", 100}, {2, "!F3", 100}});
  // Component 1's highest-priority pair started at once.
  EXPECT_EQ(Pairs(agent, 1), (std::vector<std::string>{P("F1", kInProgress), P("F2", kWaiting)}));
  EXPECT_EQ(Pairs(agent, 2), (std::vector<std::string>{P("F1", kFrozen), P("!F3", kWaiting)}));
}

TEST_F(IceCheckListTest, ComponentsWithoutRemoteCandidatesAreLeftOut) {
  IceAgent* agent = Checking(2, {{1, "F1", 100}});
  qel::MutexLock lock(&agent->session()->lock);
  EXPECT_EQ(agent->stream.current.object->activeComponentCount, 1u);
}

TEST_F(IceCheckListTest, OrdinaryChecksTakeWaitingBeforeFrozenThenListOrder) {
  IceAgent* agent = Checking(2, {{1, "F1", 100}, {1, "F2", 100}, {1, "F3", 100}, {2, "F1", 500}});
  QelIceMediaStream* stream = &agent->stream;
  qel::MutexLock lock(&agent->session()->lock);
  QelIceStreamInstance* instance = stream->current.object;
  // F1 went first; equal priorities go in list order; the higher-priority
  // Frozen pair of component 2 waits for the Waiting ones.
  QelIceCandidatePair* next = qel::ice::FindNextOrdinaryCheck(stream, instance);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(qel::ice::FoundationText(&next->remote->address), "F2");
  qel::ice::ChangeCheckState(stream, instance, next, QEL_ICECHECKSTATE_Failed);
  next = qel::ice::FindNextOrdinaryCheck(stream, instance);
  EXPECT_STREQ(qel::ice::FoundationText(&next->remote->address), "F3");
  qel::ice::ChangeCheckState(stream, instance, next, QEL_ICECHECKSTATE_Failed);
  next = qel::ice::FindNextOrdinaryCheck(stream, instance);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->state, QEL_ICECHECKSTATE_Frozen);
  EXPECT_EQ(next->local->component, 2u);
}

TEST_F(IceCheckListTest, CountersFollowEveryStateChange) {
  IceAgent* agent = Checking(1, {{1, "F1", 100}, {1, "F2", 90}});
  QelIceMediaStream* stream = &agent->stream;
  qel::MutexLock lock(&agent->session()->lock);
  QelIceStreamInstance* instance = stream->current.object;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, 1);
  EXPECT_EQ(component->inProgressPairCount, 1u);
  EXPECT_EQ(component->waitingPairCount, 1u);
  QelIceCandidatePair* pair = qel::ice::FindNextOrdinaryCheck(stream, instance);
  qel::ice::ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Selected);
  EXPECT_EQ(component->selectedPair, pair);
  EXPECT_EQ(component->validPairCount, 1u);
  EXPECT_EQ(component->waitingPairCount, 0u);
  qel::ice::ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  EXPECT_EQ(component->selectedPair, nullptr);
  EXPECT_EQ(component->validPairCount, 0u);
  EXPECT_FALSE(qel::ice::HasPendingChecks(instance));
}

}  // namespace

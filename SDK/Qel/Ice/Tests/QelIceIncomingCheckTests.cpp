// Connectivity-check requests from a raw peer to an agent of ours: answers,
// role conflicts, peer-reflexive candidates, triggered checks and requests
// kept until checking starts.
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"
#include "Os/QelMutex.h"

#include <string>
#include <vector>

namespace {

using qel::test::Bytes;
using qel::test::IceAgent;
using qel::test::Packet;
using qel::test::Parsed;
using qel::test::RawSocket;

const char kPeerUfrag[] = "PEER";
const char kPeerPassword[] = "peer-password-22-chars";

struct Claim {
  QelUint16 messageClass = QEL_STUN_CLASS_REQUEST;
  std::string username;                                 // empty: "<agent ufrag>:PEER"
  std::string key;                                      // empty: the agent's password
  QelUint16 role = QEL_STUN_ATTRIBUTE_ICE_CONTROLLING;  // the peer controls unless a test says otherwise
  QelUint64 tieBreaker = 5;
  bool useCandidate = false;
};

class IceIncomingCheckTest : public qel::test::IceAgentTest {
 protected:
  void SetUp() override {
    IceAgentTest::SetUp();
    agent_ = NewAgent("127.0.0.1:0");
    ASSERT_TRUE(agent_->Gather());
    qel::test::Addresses local(allocator);
    ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&agent_->stream, 1, nullptr, &local.vector, true));
    host_ = *QelTransportAddressGetSocketAddress(local.at(0));
    peer_ = std::make_unique<RawSocket>(SOCK_DGRAM, host_);
    silent_ = std::make_unique<RawSocket>(SOCK_DGRAM, host_);
  }
  void TearDown() override {
    peer_.reset();
    silent_.reset();
    IceAgentTest::TearDown();
  }

  // The agent knows the peer's credentials and one silent remote candidate,
  // and checks.
  void StartChecking(bool offerer) {
    ASSERT_TRUE(
        QelIceMediaStreamSetRemoteIceState(&agent_->stream, kPeerUfrag, kPeerPassword, false, offerer, nullptr));
    qel::test::Addresses remote(allocator);
    const QelSocketAddress silent = silent_->Local();
    QelTransportAddress address;
    QelTransportAddressConstructFromSocketAddress(&address, Udp(), &silent);
    QelTransportAddressSetFoundation(&address, "R0", allocator);
    QelTransportAddressSetPriority(&address, 100);
    QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Host);
    QelVector_QelTransportAddressPushBack(&remote.vector, &address);
    QelTransportAddressDestruct(&address);
    ASSERT_TRUE(QelIceMediaStreamSetRemoteAddresses(&agent_->stream, 1, nullptr, &remote.vector));
    ASSERT_TRUE(agent_->StartChecks());
  }

  Bytes Request(const Claim& claim) {
    QelStunMessage message;
    EXPECT_NE(QelStunMessageConstruct(&message, QEL_STUN_METHOD_BINDING, claim.messageClass, allocator), nullptr);
    const std::string username = claim.username.empty() ? agent_->Ufrag() + ":" + kPeerUfrag : claim.username;
    const std::string key = claim.key.empty() ? agent_->Password() : claim.key;
    QelStunAttribute a;
    auto add = [&](QelStunAttribute* attribute) {
      EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message.attributes, attribute));
      QelStunAttributeDestruct(attribute);
    };
    add(QelStunAttributeConstruct(&a, QEL_STUN_ATTRIBUTE_USERNAME, username.data(), username.size(), allocator));
    add(QelStunAttributeConstructPriority(&a, 0x6E0001FF, allocator));
    if (claim.useCandidate) add(QelStunAttributeConstruct(&a, QEL_STUN_ATTRIBUTE_USE_CANDIDATE, nullptr, 0, allocator));
    add(claim.role == QEL_STUN_ATTRIBUTE_ICE_CONTROLLING
            ? QelStunAttributeConstructIceControlling(&a, claim.tieBreaker, allocator)
            : QelStunAttributeConstructIceControlled(&a, claim.tieBreaker, allocator));
    QelStunMessageAddMessageIntegrity(&message, reinterpret_cast<const QelUint8*>(key.data()), key.size(), allocator);
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    QelStunMessageSerialize(&message, &out, allocator);
    Bytes bytes = qel::test::Content(&out);
    QelDataBufferDestruct(&out);
    QelStunMessageDestruct(&message);
    return bytes;
  }

  // The next datagram at the peer within `ms` of the test clock, or nothing.
  Bytes Next(QelInt64 ms = 200) {
    Bytes bytes;
    Run(
        [&] {
          bytes = peer_->TryReceive();
          return !bytes.empty();
        },
        ms);
    return bytes;
  }
  // The class and error code of a message from the agent.
  std::pair<QelUint16, QelUint16> Answer(const Bytes& bytes) {
    if (bytes.empty()) return {0xFFFF, 0};
    Packet packet(bytes, allocator);
    Parsed parsed(&packet, allocator);
    if (parsed.message == nullptr) return {0xFFFE, 0};
    return {static_cast<QelUint16>(parsed.message->type & QEL_STUN_CLASS_MASK), parsed.ErrorCode()};
  }
  IceAgent* agent_ = nullptr;
  QelSocketAddress host_{};
  std::unique_ptr<RawSocket> peer_, silent_;
};

constexpr QelUint16 kSuccess = QEL_STUN_CLASS_SUCCESS_RESPONSE;
constexpr QelUint16 kError = QEL_STUN_CLASS_ERROR_RESPONSE;

TEST_F(IceIncomingCheckTest, IndicationsGetNoAnswer) {
  StartChecking(true);
  Claim claim;
  claim.messageClass = QEL_STUN_CLASS_INDICATION;
  ASSERT_TRUE(peer_->Send(Request(claim)));
  EXPECT_TRUE(Next().empty());
}

TEST_F(IceIncomingCheckTest, ARefusedRequestGetsOneErrorResponse) {
  StartChecking(true);
  Claim noColon;
  noColon.username = "nocolon";
  ASSERT_TRUE(peer_->Send(Request(noColon)));
  EXPECT_EQ(Answer(Next()), std::make_pair(kError, QelUint16{436}));
  Claim wrongKey;
  wrongKey.key = "another password";
  ASSERT_TRUE(peer_->Send(Request(wrongKey)));
  EXPECT_EQ(Answer(Next()), std::make_pair(kError, QelUint16{431}));
}

TEST_F(IceIncomingCheckTest, BothControllingTheGreaterOrEqualTieBreakerAnswers487) {
  StartChecking(true);
  const QelUint64 own = 1000;
  {
    qel::MutexLock lock(&agent_->session()->lock);
    agent_->stream.current.object->tieBreaker = own;
  }
  Claim claim;
  claim.role = QEL_STUN_ATTRIBUTE_ICE_CONTROLLING;
  claim.tieBreaker = own;
  ASSERT_TRUE(peer_->Send(Request(claim)));
  EXPECT_EQ(Answer(Next()), std::make_pair(kError, QelUint16{487}));
  EXPECT_TRUE(agent_->controlling());
  claim.tieBreaker = own + 1;
  ASSERT_TRUE(peer_->Send(Request(claim)));
  EXPECT_EQ(Answer(Next()).first, kSuccess);
  EXPECT_FALSE(agent_->controlling());
}

TEST_F(IceIncomingCheckTest, ARequestFromAnUnknownAddressTeachesAPeerReflexiveCandidateAndTriggersACheck) {
  StartChecking(false);
  ASSERT_TRUE(peer_->Send(Request(Claim())));
  EXPECT_EQ(Answer(Next()).first, kSuccess);
  // The triggered check comes at once, unpaced, to the request's source.
  const Bytes check = Next(5);
  ASSERT_FALSE(check.empty());
  Packet packet(check, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_REQUEST);
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_USERNAME)->value),
            std::string(kPeerUfrag) + ":" + agent_->Ufrag());
  qel::test::Addresses remote(allocator);
  ASSERT_TRUE(QelIceMediaStreamGetRemoteCandidates(&agent_->stream, 1, nullptr, &remote.vector));
  ASSERT_EQ(remote.size(), 2u);
  const QelTransportAddress* learnt = remote.at(1);
  const QelSocketAddress from = peer_->Local();
  EXPECT_TRUE(QelSocketAddressEqual(QelTransportAddressGetSocketAddress(learnt), &from));
  EXPECT_EQ(*QelTransportAddressGetType(learnt), QEL_TRANSPORTADDRESSTYPE_Prflx);
  EXPECT_EQ(*QelTransportAddressGetPriority(learnt), 0x6E0001FFu);
}

TEST_F(IceIncomingCheckTest, RequestsBeforeCheckingAreKeptAndThoseOfAnotherPeerDropped) {
  // No remote state yet: any remote ufrag passes and is answered at once.
  Claim other;
  other.username = agent_->Ufrag() + ":OTHR";
  ASSERT_TRUE(peer_->Send(Request(other)));
  EXPECT_EQ(Answer(Next()).first, kSuccess);
  StartChecking(false);
  // The kept request named another peer: no triggered check, no candidate.
  EXPECT_TRUE(Next(50).empty());
  qel::test::Addresses remote(allocator);
  ASSERT_TRUE(QelIceMediaStreamGetRemoteCandidates(&agent_->stream, 1, nullptr, &remote.vector));
  EXPECT_EQ(remote.size(), 1u);
}

TEST_F(IceIncomingCheckTest, RequestsBeforeCheckingFromThePeerTriggerChecksWhenItStarts) {
  ASSERT_TRUE(peer_->Send(Request(Claim())));
  EXPECT_EQ(Answer(Next()).first, kSuccess);
  StartChecking(false);
  const Bytes check = Next(5);
  EXPECT_EQ(Answer(check).first, QEL_STUN_CLASS_REQUEST);
}

}  // namespace

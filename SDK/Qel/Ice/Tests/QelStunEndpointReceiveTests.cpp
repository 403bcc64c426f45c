// The receive path of an endpoint against a plain socket: STUN split from
// other packets, malformed requests answered, stream framing over TCP, and
// what application bytes may be sent where.
#include "Ice/Tests/QelStunEndpointTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::Agent;
using qel::test::Bytes;
using qel::test::OwnedStunMessage;
using qel::test::Packet;
using qel::test::Parsed;
using qel::test::RawSocket;

// A Binding request whose XOR-MAPPED-ADDRESS has the unknown family 3.
Bytes RequestWithBadFamily() {
  return {0x00, 0x01, 0x00, 0x0c, 0x21, 0x12, 0xa4, 0x42, 1,    2,    3,    4,    5,    6,    7,    8,
          9,    10,   11,   12,   0x00, 0x20, 0x00, 0x08, 0x00, 0x03, 0x12, 0x34, 0x7f, 0x00, 0x00, 0x01};
}

class StunEndpointReceiveTest : public qel::test::EndpointTest {
 protected:
  Bytes Indication() {
    OwnedStunMessage indication(allocator, QEL_STUN_CLASS_INDICATION);
    return indication.Serialized(allocator);
  }
};

TEST_F(StunEndpointReceiveTest, ADatagramThatIsNotStunGoesToTheNonStunCallback) {
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0");
  RawSocket peer(SOCK_DGRAM, agent->Local());
  ASSERT_TRUE(peer.Send({'m', 'e', 'd', 'i', 'a'}));
  ASSERT_TRUE(peer.Send(Indication()));
  ASSERT_TRUE(agent->Wait([&] { return agent->NonStun().size() == 1 && agent->MessageCount() == 1; }));
  EXPECT_EQ(agent->NonStun()[0], "media");
  EXPECT_EQ(agent->NonStunUserData()[0], nullptr);
  EXPECT_EQ(agent->Messages()[0].connectionUserData, nullptr);
}

// A malformed request is answered with 400 and never reaches the owner; the
// answer is signed when the endpoint has a credential.
class StunEndpointMalformedTest : public StunEndpointReceiveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StunEndpointMalformedTest, AMalformedRequestIsAnsweredWith400) {
  const std::string credential = GetParam();
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0", credential);
  RawSocket peer(SOCK_DGRAM, agent->Local());
  ASSERT_TRUE(peer.Send(RequestWithBadFamily()));
  Packet answer(peer.Receive(), allocator);
  Parsed parsed(&answer, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(parsed.ErrorCode(), 400);
  const bool signedAnswer = QelStunMessageFindMessageIntegrity(parsed.message) != nullptr;
  EXPECT_EQ(signedAnswer, !credential.empty());
  if (signedAnswer) {
    EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(
        parsed.message, &answer, reinterpret_cast<const QelUint8*>(credential.data()), credential.size(), false));
  }
  EXPECT_EQ(agent->MessageCount(), 0u);
  EXPECT_TRUE(agent->NonStun().empty());
}

INSTANTIATE_TEST_SUITE_P(Credentials, StunEndpointMalformedTest, ::testing::Values("", "local password"));

// Requests with a matching FINGERPRINT or none reach the owner; one whose
// FINGERPRINT does not match reaches neither the owner's STUN nor its
// non-STUN callback. An indication sent after them shows they were handled.
TEST_F(StunEndpointReceiveTest, ARequestWhoseFingerprintDoesNotMatchIsDropped) {
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0");
  RawSocket peer(SOCK_DGRAM, agent->Local());
  OwnedStunMessage plain(allocator);
  OwnedStunMessage fingerprinted(allocator);
  ASSERT_TRUE(QelStunMessageAddFingerprint(fingerprinted.get(), allocator));
  OwnedStunMessage corrupted(allocator);
  ASSERT_TRUE(QelStunMessageAddFingerprint(corrupted.get(), allocator));
  Bytes corruptedBytes = corrupted.Serialized(allocator);
  corruptedBytes.back() ^= 1;
  ASSERT_TRUE(peer.Send(corruptedBytes));
  ASSERT_TRUE(peer.Send(plain.Serialized(allocator)));
  ASSERT_TRUE(peer.Send(fingerprinted.Serialized(allocator)));
  ASSERT_TRUE(peer.Send(Indication()));
  ASSERT_TRUE(agent->Wait([&] { return agent->MessageCount() == 3; }));
  const auto seen = agent->Messages();
  EXPECT_EQ(seen[0].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_REQUEST);
  EXPECT_EQ(seen[1].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_REQUEST);
  EXPECT_EQ(seen[2].type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_INDICATION);
  EXPECT_TRUE(agent->NonStun().empty());
}

class StunEndpointStreamTest : public StunEndpointReceiveTest {
 protected:
  void SetUp() override {
    StunEndpointReceiveTest::SetUp();
    agent_ = NewAgent(Tcp(), "127.0.0.1:0");
    peer_ = std::make_unique<RawSocket>(SOCK_STREAM, agent_->Local());
    ASSERT_TRUE(peer_->connected());
    ASSERT_TRUE(agent_->Wait([&] { return agent_->Accepted().size() == 1; }));
  }
  void TearDown() override {
    peer_.reset();
    StunEndpointReceiveTest::TearDown();
  }
  Agent* agent_ = nullptr;
  std::unique_ptr<RawSocket> peer_;
};

TEST_F(StunEndpointStreamTest, TwoMessagesInOneReadAreDeliveredApart) {
  Bytes twice = Indication();
  const Bytes second = Indication();
  twice.insert(twice.end(), second.begin(), second.end());
  ASSERT_TRUE(peer_->Send(twice));
  ASSERT_TRUE(agent_->Wait([&] { return agent_->MessageCount() == 2; }));
  EXPECT_EQ(agent_->Messages()[0].connectionUserData, agent_);
}

TEST_F(StunEndpointStreamTest, AMessageSplitOverThreeReadsIsDeliveredOnce) {
  const Bytes whole = Indication();
  const Bytes marker = Indication();
  ASSERT_TRUE(peer_->Send(Bytes(whole.begin(), whole.begin() + 3)));
  ASSERT_TRUE(peer_->Send(Bytes(whole.begin() + 3, whole.begin() + 15)));
  ASSERT_TRUE(peer_->Send(Bytes(whole.begin() + 15, whole.end())));
  ASSERT_TRUE(peer_->Send(marker));
  ASSERT_TRUE(agent_->Wait([&] { return agent_->MessageCount() == 2; }));
}

TEST_F(StunEndpointStreamTest, AMalformedStreamEndsTheConnection) {
  Bytes bad = Indication();
  bad[0] = 0x80;
  ASSERT_TRUE(peer_->Send(bad));
  ASSERT_TRUE(agent_->Wait([&] { return !agent_->Closes().empty(); }));
  EXPECT_EQ(agent_->Closes()[0], -1);
  ASSERT_TRUE(peer_->Send(Indication()));
  // Nothing further is delivered: a request on the same stream goes unanswered
  // and unseen while another connection still works.
  RawSocket other(SOCK_STREAM, agent_->Local());
  ASSERT_TRUE(other.Send(Indication()));
  ASSERT_TRUE(agent_->Wait([&] { return agent_->MessageCount() == 1; }));
  EXPECT_EQ(agent_->MessageCount(), 1u);
  EXPECT_TRUE(agent_->NonStun().empty());
}

TEST_F(StunEndpointStreamTest, APassThroughConnectionNeverParsesStun) {
  QelStunConnection* accepted = agent_->Accepted()[0];
  // Application bytes cannot travel where the STUN framer cuts the stream.
  EXPECT_FALSE(QelStunEndpointSendData(&agent_->endpoint, "x", 1, accepted));
  EXPECT_TRUE(QelStunEndpointSetConnectionPassThrough(&agent_->endpoint, accepted, true));
  ASSERT_TRUE(peer_->Send(Indication()));
  ASSERT_TRUE(agent_->Wait([&] { return agent_->NonStun().size() == 1; }));
  EXPECT_EQ(agent_->MessageCount(), 0u);
}

TEST_F(StunEndpointReceiveTest, ApplicationBytesTravelAsOneDatagram) {
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0");
  RawSocket peer(SOCK_DGRAM, agent->Local());
  QelStunConnection* connection = agent->Open(peer.Local());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(QelStunEndpointSendData(&agent->endpoint, "payload", 7, connection));
  const Bytes received = peer.Receive();
  EXPECT_EQ(std::string(received.begin(), received.end()), "payload");
}

TEST_F(StunEndpointReceiveTest, AConnectionToAnotherAddressTypeIsRefused) {
  Agent* agent = NewAgent(Udp(), "127.0.0.1:0");
  Agent* other = NewAgent(Tcp(), "127.0.0.1:0");
  QelTransportAddress remote;
  const QelSocketAddress target = other->Local();
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&remote, Tcp(), &target), nullptr);
  EXPECT_EQ(QelStunEndpointOpenConnection(&agent->endpoint, &remote, nullptr, nullptr, nullptr, nullptr), nullptr);
  QelTransportAddressDestruct(&remote);
}

}  // namespace

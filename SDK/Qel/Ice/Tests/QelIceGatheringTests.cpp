// Local candidates and gathering: host candidates on loopback, priorities and
// foundations, server-reflexive candidates against a STUN server the test
// plays, their keep-alives, failures and the end of gathering.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::Bytes;
using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::Packet;
using qel::test::Parsed;
using qel::test::RawSocket;
using qel::test::TestStream;

constexpr QelUint kHost = QEL_TRANSPORTADDRESSTYPE_Host;
constexpr QelUint kSrflx = QEL_TRANSPORTADDRESSTYPE_Srflx;

class IceGatheringTest : public IceStreamTest {
 protected:
  // The STUN server the test plays, on IPv4 loopback.
  void StartServer() {
    server_ = std::make_unique<RawSocket>(SOCK_DGRAM, LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 9));
    ASSERT_TRUE(server_->connected());
    ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(Session(), "127.0.0.1", server_->Local().port));
  }
  // Answers one Binding request from `from` with `mapped` as XOR-MAPPED-ADDRESS.
  void Answer(const Bytes& request, const QelSocketAddress& from, const QelSocketAddress& mapped) {
    Packet packet(request, allocator);
    Parsed parsed(&packet, allocator);
    ASSERT_NE(parsed.message, nullptr);
    QelStunMessage response;
    ASSERT_NE(QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_SUCCESS_RESPONSE, parsed.message, allocator),
              nullptr);
    QelStunAttribute attribute;
    ASSERT_NE(QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &mapped,
                                                  &response.transactionBuffer, allocator),
              nullptr);
    QelVector_QelStunAttributePushBack(&response.attributes, &attribute);
    QelStunAttributeDestruct(&attribute);
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    ASSERT_TRUE(QelStunMessageSerialize(&response, &out, allocator));
    ASSERT_TRUE(server_->SendTo(qel::test::Content(&out), from));
    QelDataBufferDestruct(&out);
    QelStunMessageDestruct(&response);
  }
  // The candidate's state, read under the lock.
  QelUint StateOf(const QelIceLocalCandidate* candidate) {
    qel::MutexLock lock(&Session()->lock);
    return QelTransportAddressGetState(&candidate->address);
  }
  bool Completed(TestStream* owner, bool* success) {
    std::lock_guard<std::mutex> lock(owner->events.mutex);
    return CompletedLocked(owner, success);
  }
  // Inside a wait on the events, whose lock is held.
  static bool CompletedLocked(TestStream* owner, bool* success) {
    for (const auto& report : owner->events.gathering) {
      if (report.complete) {
        *success = report.success;
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<RawSocket> server_;
};

TEST_F(IceGatheringTest, PrioritiesFollowTypeTransportDirectionAddressAndComponent) {
  TestStream* owner = NewLoopbackStream();
  QelIceMediaStream* stream = &owner->stream;
  using qel::ice::ComputeIcePriority;
  EXPECT_EQ(ComputeIcePriority(stream, kHost, 0, 0, 1, true, 0, 0), 2130706431u);
  EXPECT_EQ(ComputeIcePriority(stream, kHost, 0, 0, 2, true, 0, 0), 2130706430u);
  EXPECT_EQ(ComputeIcePriority(stream, kSrflx, 0, 0, 1, true, 0, 0), 1694498815u);
  EXPECT_EQ(ComputeIcePriority(stream, kSrflx, 0, 0, 1, true, 0, -10), 1526726655u);
  EXPECT_EQ(ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Relay, 0, 0, 1, true, 0, 0), 16777215u);
  EXPECT_EQ(ComputeIcePriority(stream, kHost, 0, 0, 1, false, QEL_TRANSPORTCONNECTIONMODE_Act, 0),
            (126u << 24) + (6u << 20) + (5u << 17) + (7u << 14) + (63u << 8) + 255u);
  EXPECT_EQ(ComputeIcePriority(stream, kHost, 0, 0, 1, false, QEL_TRANSPORTCONNECTIONMODE_Pass, 0),
            (126u << 24) + (6u << 20) + (2u << 17) + (7u << 14) + (63u << 8) + 255u);
  Session()->options.addressFirstPriorities = 1;
  EXPECT_EQ(ComputeIcePriority(stream, kHost, 1, 0, 1, true, 0, 0),
            (62u << 25) + (126u << 18) + (15u << 14) + (7u << 11) + (7u << 8) + 255u);
}

TEST_F(IceGatheringTest, HostCandidatesOnLoopbackCompleteAtOnceWithoutStunServer) {
  TestStream* owner = NewLoopbackStream();
  QelBool complete = false;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&owner->stream, nullptr), 2);
  for (QelUint component = 1; component <= 2; ++component) {
    std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, component);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(Type(candidates[0]), kHost);
    EXPECT_EQ(Foundation(candidates[0]), "H0");
    EXPECT_EQ(Priority(candidates[0]), 2130706432u - component);
    EXPECT_NE(AddressOf(candidates[0]).port, 0);
    EXPECT_TRUE(QelTransportAddressGetDefaultCandidate(&candidates[0]->address));
  }
  QelVector_QelTransportAddress valid;
  QelVector_QelTransportAddressConstructDefault(&valid, allocator);
  ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&owner->stream, 2, nullptr, &valid, true));
  EXPECT_EQ(QelVector_QelTransportAddressSize(&valid), 1u);
  EXPECT_FALSE(QelIceMediaStreamGetLocalCandidates(&owner->stream, 3, nullptr, &valid, true));
  QelVector_QelTransportAddressDestruct(&valid);
}

TEST_F(IceGatheringTest, HostCandidatesOnOneAddressShareTheirFoundationAcrossStreams) {
  TestStream* first = NewLoopbackStream();
  TestStream* second =
      NewStream(Udp(), {LoopbackAddress(QEL_ADDRESSFAMILY_IPv4), LoopbackAddress(QEL_ADDRESSFAMILY_IPv6)});
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&first->stream, nullptr, OnGathering, nullptr, nullptr));
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&second->stream, nullptr, OnGathering, nullptr, nullptr));
  std::vector<QelIceLocalCandidate*> candidates = Candidates(second, 1);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(Foundation(candidates[0]), "H0");
  EXPECT_EQ(Foundation(candidates[1]), "H1");
  EXPECT_EQ(Priority(candidates[1]), 2130706431u - (1u << 8));
}

TEST_F(IceGatheringTest, StreamTransportsGatherAnActiveAndAPassiveCandidate) {
  TestStream* owner = NewStream(Tcp(), {LoopbackAddress(QEL_ADDRESSFAMILY_IPv4)}, 1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, 1);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(*QelTransportAddressGetConnectionMode(&candidates[0]->address), QEL_TRANSPORTCONNECTIONMODE_Act);
  EXPECT_EQ(AddressOf(candidates[0]).port, 9);
  EXPECT_EQ((Priority(candidates[0]) >> 17) & 7u, 5u);
  EXPECT_EQ(*QelTransportAddressGetConnectionMode(&candidates[1]->address), QEL_TRANSPORTCONNECTIONMODE_Pass);
  EXPECT_NE(AddressOf(candidates[1]).port, 9);
  EXPECT_EQ((Priority(candidates[1]) >> 17) & 7u, 2u);
}

TEST_F(IceGatheringTest, LoopbackIpv6StartsNoNat64Lookup) {
  TestStream* owner = NewStream(Udp(), {LoopbackAddress(QEL_ADDRESSFAMILY_IPv6)}, 1);
  QelBool complete = false;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(Candidates(owner, 1)[0]->nat64Lookup, nullptr);
}

TEST_F(IceGatheringTest, ServerReflexiveCandidatesArePacedAndLearnTheirMappedAddress) {
  StartServer();
  TestStream* owner = NewLoopbackStream();
  QelBool complete = true;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
  EXPECT_FALSE(complete);
  std::vector<QelIceLocalCandidate*> first = Candidates(owner, 1);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(Type(first[1]), kSrflx);
  EXPECT_EQ(Foundation(first[1]), "S0");
  // The first request goes out at once and carries no attribute.
  Bytes request = server_->Receive();
  ASSERT_EQ(request.size(), 20u);
  QelSocketAddress outside = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 40000, 9);
  Answer(request, AddressOf(first[0]), outside);
  ASSERT_TRUE(owner->events.Wait([&] { return StateOf(first[1]) == QEL_ICECANDIDATESTATE_Valid; }));
  EXPECT_EQ(Priority(first[1]), 1694498815u);
  EXPECT_TRUE(
      QelSocketAddressEqual(QelTransportAddressGetBaseAddress(&first[1]->address), &first[0]->address.socketAddress));
  EXPECT_TRUE(QelTransportAddressGetDefaultCandidate(&first[1]->address));
  EXPECT_FALSE(QelTransportAddressGetDefaultCandidate(&first[0]->address));
  // The second component's request waits for the next pacing tick; its
  // mapped address is its own: no NAT, a duplicate.
  At(20);
  std::vector<QelIceLocalCandidate*> second = Candidates(owner, 2);
  request = server_->Receive();
  ASSERT_EQ(request.size(), 20u);
  Answer(request, AddressOf(second[0]), AddressOf(second[0]));
  bool success = false;
  ASSERT_TRUE(owner->events.Wait([&] { return CompletedLocked(owner, &success); }));
  EXPECT_TRUE(success);
  EXPECT_EQ(StateOf(second[1]), QEL_ICECANDIDATESTATE_Duplicate);
  // The valid one keeps its mapping alive every 15 s; a changed mapping fails it.
  At(20 + 15000);
  request = server_->Receive();
  ASSERT_EQ(request.size(), 20u);
  Answer(request, AddressOf(first[0]), LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 40001, 9));
  ASSERT_TRUE(owner->events.Wait([&] { return StateOf(first[1]) == QEL_ICECANDIDATESTATE_Failed; }));
}

TEST_F(IceGatheringTest, AnUnansweredServerBindingFailsOnlyItsCandidate) {
  StartServer();
  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  bool success = false;
  for (QelInt64 at = 0; at <= 10000 && !Completed(owner, &success); at += 20) At(at);
  ASSERT_TRUE(Completed(owner, &success));
  EXPECT_TRUE(success);
  EXPECT_EQ(StateOf(Candidates(owner, 1)[1]), QEL_ICECANDIDATESTATE_Failed);
}

TEST_F(IceGatheringTest, StoppingGatheringFailsPendingCandidatesAndCompletes) {
  StartServer();
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  EXPECT_TRUE(Session()->pacedStreamCount == 1);
  ASSERT_TRUE(QelIceMediaStreamStopAddressGathering(&owner->stream, nullptr));
  bool success = false;
  ASSERT_TRUE(Completed(owner, &success));
  EXPECT_TRUE(success);
  EXPECT_EQ(StateOf(Candidates(owner, 2)[1]), QEL_ICECANDIDATESTATE_Failed);
  EXPECT_EQ(Session()->pacedStreamCount, 0u);
  EXPECT_FALSE(QelIceMediaStreamStopAddressGathering(&owner->stream, nullptr));
}

}  // namespace

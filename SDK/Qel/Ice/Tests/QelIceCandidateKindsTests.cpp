// The kinds of local candidates beside host and server-reflexive ones:
// static mappings, peer-reflexive candidates on both sides, and addresses
// added while gathering.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::Bytes;
using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::RawSocket;
using qel::test::TestStream;

class IceCandidateKindsTest : public IceStreamTest {
 protected:
  static QelBool TwoOutsideAddresses(const QelTransportAddress* host, QelVector_QelTransportAddress* mapped,
                                     void* data) {
    auto* test = static_cast<IceCandidateKindsTest*>(data);
    for (QelUint8 last : {20, 21}) {
      QelSocketAddress outside = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 6000, last);
      QelTransportAddress address;
      QelTransportAddressConstructFromSocketAddress(&address, host->plugIn, &outside);
      QelVector_QelTransportAddressPushBack(mapped, &address);
      QelTransportAddressDestruct(&address);
    }
    ++test->mappingCalls_;
    return true;
  }
  int mappingCalls_ = 0;
};

TEST_F(IceCandidateKindsTest, StaticMappingsFromTheCallbackAndTheTable) {
  QelIceSessionOptions options;
  QelIceSessionOptionsConstruct(&options, allocator);
  options.staticMappingCallback = TwoOutsideAddresses;
  options.staticMappingUserData = this;
  QelIceStaticMapping mapping;
  QelSocketAddress internal = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4);
  QelSocketAddress external = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 0, 30);
  QelTransportAddressConstructFromSocketAddress(&mapping.internal, Udp(), &internal);
  QelTransportAddressConstructFromSocketAddress(&mapping.external, Udp(), &external);
  QelVector_QelIceStaticMappingPushBack(&options.staticMappings, &mapping);
  QelTransportAddressDestruct(&mapping.internal);
  QelTransportAddressDestruct(&mapping.external);
  ASSERT_TRUE(QelIceMultimediaSessionSetOptions(Session(), &options));
  QelIceSessionOptionsDestruct(&options);

  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, 1);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(mappingCalls_, 1);
  EXPECT_EQ(Foundation(candidates[1]), "St0");
  EXPECT_EQ(Priority(candidates[1]), 1526726655u);
  EXPECT_EQ(Foundation(candidates[2]), "St0-2");
  EXPECT_EQ(Priority(candidates[2]), 1526726655u - (1u << 14));
  // The table's entry takes the host's port and the next static index.
  EXPECT_EQ(Foundation(candidates[3]), "St0-3");
  EXPECT_EQ(AddressOf(candidates[3]).port, AddressOf(candidates[0]).port);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(Type(candidates[i]), QEL_TRANSPORTADDRESSTYPE_Srflx);
    EXPECT_EQ(QelTransportAddressGetState(&candidates[i]->address), QEL_ICECANDIDATESTATE_Valid);
  }
}

TEST_F(IceCandidateKindsTest, PeerReflexiveCandidatesOnBothSides) {
  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  QelIceLocalCandidate* host = Candidates(owner, 1)[0];
  QelIceCandidatePair* pair = SelectPair(owner, 1, host, LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 5004));
  qel::MutexLock lock(&Session()->lock);
  QelIceStreamInstance* instance = owner->stream.current.object;
  QelSocketAddress mapped = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 7000, 40);
  QelIceLocalCandidate* local = qel::ice::AddLocalPeerReflexiveCandidate(&owner->stream, instance, pair, &mapped);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(Foundation(local), "P0-R1");
  EXPECT_EQ(Type(local), QEL_TRANSPORTADDRESSTYPE_Prflx);
  EXPECT_EQ(Priority(local), qel::ice::PeerReflexivePriority(&owner->stream, host));
  EXPECT_EQ(QelIceLocalCandidateGetEndpoint(local), &host->host.endpoint);

  QelSocketAddress source = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 7001, 41);
  QelTransportAddress address;
  QelTransportAddressConstructFromSocketAddress(&address, Udp(), &source);
  QelIceRemoteCandidate* first = qel::ice::AddRemotePeerReflexiveCandidate(&owner->stream, instance, 1, &address);
  QelIceRemoteCandidate* second = qel::ice::AddRemotePeerReflexiveCandidate(&owner->stream, instance, 1, &address);
  QelTransportAddressDestruct(&address);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(QelStringCStr(QelTransportAddressGetFoundation(&first->address)), "*P0");
  EXPECT_STREQ(QelStringCStr(QelTransportAddressGetFoundation(&second->address)), "*P1");
  EXPECT_EQ(first->peerReflexive, 1);
}

TEST_F(IceCandidateKindsTest, AddressesAddedWhileGatheringAreGatheredAtOnce) {
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(Session(), "127.0.0.1", 9));
  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructCopy(&addresses, &owner->stream.interfaces);
  QelSocketAddress added = LoopbackAddress(QEL_ADDRESSFAMILY_IPv6);
  QelTransportAddress entry;
  QelTransportAddressConstructFromSocketAddress(&entry, Udp(), &added);
  QelVector_QelTransportAddressPushBack(&addresses, &entry);
  QelTransportAddressDestruct(&entry);
  QelBool gathered = false;
  ASSERT_TRUE(QelIceMediaStreamSetLocalAddresses(&owner->stream, &addresses, &gathered));
  QelVector_QelTransportAddressDestruct(&addresses);
  EXPECT_TRUE(gathered);
  EXPECT_EQ(QelVector_QelTransportAddressSize(&owner->stream.interfaces), 2u);
  std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, 1);
  ASSERT_EQ(candidates.size(), 3u);  // the STUN server is IPv4 only: none server-reflexive on IPv6
  EXPECT_EQ(Foundation(candidates[2]), "H1");
}

TEST_F(IceCandidateKindsTest, AResponseOnAClosedServerConnectionIsDropped) {
  RawSocket server(SOCK_DGRAM, LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 9));
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(Session(), "127.0.0.1", server.Local().port));
  TestStream* owner = NewLoopbackStream(1);
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  std::vector<QelIceLocalCandidate*> candidates = Candidates(owner, 1);
  Bytes request = server.Receive();
  ASSERT_EQ(request.size(), 20u);
  {
    qel::MutexLock lock(&Session()->lock);
    candidates[1]->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
  }
  // The success response of the request, then a packet that shows the
  // endpoint has handled everything before it.
  Bytes response = {0x01, 0x01, 0x00, 0x00};
  response.insert(response.end(), request.begin() + 4, request.begin() + 20);
  ASSERT_TRUE(server.SendTo(response, AddressOf(candidates[0])));
  ASSERT_TRUE(server.SendTo({0x80, 0x00}, AddressOf(candidates[0])));
  ASSERT_TRUE(owner->events.Wait([&] { return owner->events.media.size() == 1; }));
  EXPECT_EQ(owner->events.NotificationCount(), 1u);  // the media packet's only
  qel::MutexLock lock(&Session()->lock);
  EXPECT_EQ(QelTransportAddressGetState(&candidates[1]->address), QEL_ICECANDIDATESTATE_Pending);
}

QelInt PrecedenceOf(const QelIceLocalCandidate* candidate) {
  QelTransportSocketBase* socket = candidate->link.socket;
  QelInt value = 0;
  EXPECT_TRUE(socket->table->GetPrecedence(socket, &value));
  return value;
}

TEST_F(IceCandidateKindsTest, PrecedenceIsKeptForLaterSocketsAndAppliedToExistingOnes) {
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamSetComponentPrecedence(&owner->stream, 1, 5));  // nothing to set yet
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  QelIceLocalCandidate* first = Candidates(owner, 1)[0];
  QelIceLocalCandidate* second = Candidates(owner, 2)[0];
  EXPECT_NE(PrecedenceOf(first), 0);
  EXPECT_EQ(PrecedenceOf(second), 0);
  ASSERT_TRUE(QelIceMediaStreamSetPrecedence(&owner->stream, 5));
  EXPECT_EQ(PrecedenceOf(second), PrecedenceOf(first));
  EXPECT_FALSE(QelIceMediaStreamSetComponentPrecedence(&owner->stream, 3, 5));
}

// A relay source: the UDP transport answering that its sockets are relayed,
// whose sockets' local addresses also name where the relay saw them, as a
// relay reports its allocation's mapped address.
QelBool Relayed(QelTransport*) { return true; }

QelSocketAddress RelaySawUs() { return LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 7000, 40); }

QelTransportCreateSocketFunction plainCreateSocket = nullptr;
const QelTransportSocketPlugIn* plainSocketTable = nullptr;
QelTransportSocketPlugIn relayedSocketTable{};

QelBool RelayedGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address) {
  if (!plainSocketTable->GetLocalAddress(socket, address)) return false;
  const QelSocketAddress seen = RelaySawUs();
  QelTransportAddressSetBaseAddress(address, &seen);
  return true;
}

QelTransportSocketBase* CreateRelayedSocket(QelTransport* transport, const QelTransportAddress* local, QelInt* status) {
  QelTransportSocketBase* socket = plainCreateSocket(transport, local, status);
  if (socket == nullptr) return nullptr;
  plainSocketTable = socket->table;
  relayedSocketTable = *socket->table;
  relayedSocketTable.GetLocalAddress = RelayedGetLocalAddress;
  socket->table = &relayedSocketTable;
  return socket;
}

TEST_F(IceCandidateKindsTest, ARelayedTransportGivesPacedRelayedHostCandidates) {
  const QelTransportPlugIn* plain = Udp()->table;
  QelTransportPlugIn relayedTable = *plain;
  relayedTable.IsRelayed = Relayed;
  plainCreateSocket = plain->CreateSocket;
  relayedTable.CreateSocket = CreateRelayedSocket;
  relayedTable.CreateSocketPair = nullptr;  // one socket at a time, each wrapped
  Udp()->table = &relayedTable;
  TestStream* owner = NewLoopbackStream();
  QelBool complete = true;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
  EXPECT_FALSE(complete);
  QelIceLocalCandidate* first = Candidates(owner, 1)[0];
  QelIceLocalCandidate* second = Candidates(owner, 2)[0];
  EXPECT_EQ(Foundation(first), "H0");
  EXPECT_EQ(Priority(first), 16777215u);
  EXPECT_EQ(Foundation(second), "-pending-");
  At(20);
  EXPECT_EQ(Foundation(second), "H0");
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&owner->stream, nullptr), 2);
  QelVector_QelTransportAddress reported;
  QelVector_QelTransportAddressConstructDefault(&reported, allocator);
  ASSERT_TRUE(QelIceMediaStreamGetLocalCandidates(&owner->stream, 2, nullptr, &reported, true));
  ASSERT_EQ(QelVector_QelTransportAddressSize(&reported), 1u);
  EXPECT_EQ(*QelTransportAddressGetType(reported.begin), QEL_TRANSPORTADDRESSTYPE_Relay);
  const QelSocketAddress seen = RelaySawUs();
  const QelSocketAddress* related = QelTransportAddressGetBaseAddress(reported.begin);
  EXPECT_TRUE(related != nullptr && QelSocketAddressEqual(related, &seen)) << "the related address";
  QelVector_QelTransportAddressDestruct(&reported);
  QelIceMediaStreamDestruct(&owner->stream);
  owner->built = false;
  Udp()->table = plain;
}

}  // namespace

// Two media connections of ours, each on a host behind a port-restricted NAT
// of its own, find each other through coturn's STUN server on the public
// network between the NATs (network namespaces of the test's own): each
// side's signalling carries its server-reflexive candidate, checks select
// the pair of those, and media flows both ways with SRTP.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"
#include "Support/QelNatStunServer.h"
#include "Support/QelNatTopology.h"

#include <memory>

namespace {

using namespace qel::mediaconnection::test;
using qel::test::NatKind;
using qel::test::NatStunServer;
using qel::test::NatTopology;

constexpr int kMediaConnectionNatInteropPackets = 20;

class MediaConnectionNatInteropTest : public IceMediaConnectionTest {
 protected:
  void TearDown() override {
    server_.reset();
    topology_.reset();
    IceMediaConnectionTest::TearDown();
  }

  // The namespaces with their NATs, and the STUN server in the public one;
  // skips (fails under CI=true) without root, nftables or coturn.
  void StartNetwork() {
    if (const char* missing = qel::test::MissingNatProgram()) {
      if (qel::test::RunningInCi()) FAIL() << missing << " is missing";
      GTEST_SKIP() << missing << " is missing";
    }
    topology_ = std::make_unique<NatTopology>(NatKind::PortRestricted, NatKind::PortRestricted);
    if (!topology_->built()) {
      if (qel::test::RunningInCi()) FAIL() << "the namespaces and NATs could not be built (root needed)";
      GTEST_SKIP() << "the namespaces and NATs could not be built (root needed)";
    }
    server_ = std::make_unique<NatStunServer>(*topology_, ::testing::TempDir());
    ASSERT_TRUE(server_->answers()) << server_->Log();
  }

  std::unique_ptr<NatTopology> topology_;

 private:
  std::unique_ptr<NatStunServer> server_;
};

// The server-reflexive candidate a description carries, on the NAT's
// public address; empty when there is none.
std::string ReflexiveIn(const QelMediaDescription* description) {
  const QelMediaComponent* rtp = description->components.begin;
  for (const QelTransportAddress* a = rtp->addresses.begin; a != rtp->addresses.end; ++a) {
    const QelUint* type = QelTransportAddressGetType(a);
    if (type == nullptr || *type != QEL_TRANSPORTADDRESSTYPE_Srflx) continue;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    return QelSocketAddressToString(QelTransportAddressGetSocketAddress(a), text, sizeof text);
  }
  return "";
}

TEST_F(MediaConnectionNatInteropTest, PortRestrictedNatsOnBothSidesCarryMedia) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork());
  if (IsSkipped()) return;
  MediaLine lineA{QEL_MEDIATYPE_Audio, "PCMU", 8000, true, true};
  lineA.rtcpMux = lineA.rtcpMuxRequired = true;
  MediaLine lineB = lineA;
  const std::string addressA = std::string(NatTopology::kHostA) + ":0";
  const std::string addressB = std::string(NatTopology::kHostB) + ":0";
  lineA.address = addressA.c_str();
  lineB.address = addressB.c_str();
  IceSession iceA(timers, QelAllocatorGetDefault());
  IceSession iceB(timers, QelAllocatorGetDefault());
  ASSERT_TRUE(iceA.built() && iceB.built());
  for (const IceSession* ice : {&iceA, &iceB}) {
    ASSERT_TRUE(
        QelIceMultimediaSessionSetStunServer(ice->get()->object, NatStunServer::kAddress, NatStunServer::kPort));
  }
  std::optional<Peer> a;
  std::optional<Peer> b;
  // Sockets belong to the namespace they are opened in: each side opens
  // (and gathers) inside its host's.
  bool gathered = false;
  topology_->hostA.Run([&] {
    a.emplace(transport, timers, srtpFactory, lineA, 0xA1A1A1A1, QelAllocatorGetDefault(), iceA.get());
    gathered = a->constructed() && a->OpenAndGather();
  });
  ASSERT_TRUE(gathered);
  topology_->hostB.Run([&] {
    b.emplace(transport, timers, srtpFactory, lineB, 0xB2B2B2B2, QelAllocatorGetDefault(), iceB.get());
    gathered = b->constructed() && b->OpenAndGather();
  });
  ASSERT_TRUE(gathered);

  Description describedA(QelAllocatorGetDefault());
  Description describedB(QelAllocatorGetDefault());
  DescribeWithAllCandidates(*a, transport, describedA.get());
  DescribeWithAllCandidates(*b, transport, describedB.get());
  EXPECT_EQ(0u, ReflexiveIn(describedA.get()).rfind(std::string(NatTopology::kNatAPublic) + ":", 0));
  EXPECT_EQ(0u, ReflexiveIn(describedB.get()).rfind(std::string(NatTopology::kNatBPublic) + ":", 0));

  ASSERT_TRUE(a->ConnectWith(describedB.get(), true, std::nullopt));
  ASSERT_TRUE(b->ConnectWith(describedA.get(), false, std::nullopt));
  ASSERT_TRUE(a->WaitConnected());
  ASSERT_TRUE(b->WaitConnected());

  ASSERT_NO_FATAL_FAILURE(ExchangeMedia(*a, *b, kMediaConnectionNatInteropPackets, 160));

  // A's path runs from its host address to B's NAT.
  QelVector_QelMediaConnectionInfo infos;
  QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(a->connection(), &infos));
  const QelMediaConnectionInfo& rtp = infos.begin[0];
  EXPECT_EQ(std::string(NatTopology::kHostA) + ":", std::string(QelStringCStr(&rtp.localAddressText)).substr(0, 9));
  EXPECT_EQ(ReflexiveIn(describedB.get()), QelStringCStr(&rtp.remoteAddressText));
  QelVector_QelMediaConnectionInfoDestruct(&infos);
  QelMediaConnectionStop(a->connection());
  QelMediaConnectionStop(b->connection());
  b.reset();
  a.reset();
}

}  // namespace

// Two media connections of ours over ICE on loopback (host candidates): each
// announces its candidates and ICE credentials in its local description, the
// peer connects from that description alone, checks complete, media flows
// both ways, and the connection information names the selected pairs.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"

namespace {

using namespace qel::mediaconnection::test;

constexpr int kPackets = 20;

const FlowCase kIceCases[] = {
    {"AudioWithSrtp", {QEL_MEDIATYPE_Audio, "PCMU", 8000, true, true}, 160},
    {"VideoMultiplexed", {QEL_MEDIATYPE_Video, "H264", 90000, false, true, true}, 1100},
};

class MediaConnectionIceTest : public IceMediaConnectionTest, public ::testing::WithParamInterface<FlowCase> {};

// The description announces the ICE credentials and one host candidate on
// the loopback address for RTP.
void ExpectAnnounced(Peer& peer) {
  const QelMediaDescription* local = &peer.impl()->localDescription;
  ASSERT_TRUE(local->iceUfragPresent && local->icePasswordPresent);
  EXPECT_FALSE(QelStringIsEmpty(&local->iceUfrag));
  EXPECT_FALSE(QelStringIsEmpty(&local->icePassword));
  EXPECT_EQ(0, local->iceLite);
  const QelMediaComponent* rtp = local->components.begin;
  ASSERT_EQ(1, rtp->addresses.end - rtp->addresses.begin);
  const QelUint* type = QelTransportAddressGetType(rtp->addresses.begin);
  ASSERT_NE(nullptr, type);
  EXPECT_EQ(static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Host), *type);
  EXPECT_NE(0, QelTransportAddressGetSocketAddress(rtp->addresses.begin)->port);
}

TEST_P(MediaConnectionIceTest, ConnectsFromTheAnnouncedCandidatesAndCarriesMediaBothWays) {
  const FlowCase& flow = GetParam();
  CountingAllocator allocator;
  {
    IceSession iceA(timers, allocator);
    IceSession iceB(timers, allocator);
    ASSERT_TRUE(iceA.built() && iceB.built());
    Peer a(transport, timers, srtpFactory, flow.line, 0xA1A1A1A1, allocator, iceA.get());
    Peer b(transport, timers, srtpFactory, flow.line, 0xB2B2B2B2, allocator, iceB.get());
    ASSERT_TRUE(a.constructed() && b.constructed());
    ConnectionLog log;
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    ExpectAnnounced(a);
    ExpectAnnounced(b);

    ASSERT_TRUE(a.ConnectTo(b, true, std::nullopt));
    ASSERT_TRUE(b.ConnectTo(a, false, std::nullopt));
    ASSERT_TRUE(a.WaitConnected());
    ASSERT_TRUE(b.WaitConnected());
    // Each learnt its fragment when it opened; connecting kept it.
    EXPECT_EQ(2, log.Count(QEL_LOGLEVEL_Info, "updating ICE ufrag from  to "));
    EXPECT_EQ(2, log.Count(QEL_LOGLEVEL_Info, "updating ICE ufrag"));
    EXPECT_FALSE(a.impl()->checking);

    ASSERT_NO_FATAL_FAILURE(ExchangeMedia(a, b, kPackets, flow.payloadSize));
    for (Peer* to : {&a, &b}) {
      const std::vector<Arrival> got = to->Arrivals();
      for (int i = 0; i < kPackets; ++i) {
        ASSERT_TRUE(got[i].sessionSequence.has_value());
        EXPECT_EQ(static_cast<QelUint>(i + 1), *got[i].sessionSequence);
      }
    }

    QelVector_QelMediaConnectionInfo infos;
    QelVector_QelMediaConnectionInfoConstructDefault(&infos, allocator);
    ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(a.connection(), &infos));
    ASSERT_EQ(2, infos.end - infos.begin);
    const QelMediaConnectionInfo& rtp = infos.begin[0];
    EXPECT_EQ(1, rtp.hasAddresses);
    EXPECT_EQ(0, rtp.busy);
    ASSERT_TRUE(rtp.localAddressPresent && rtp.remoteAddressPresent);
    ASSERT_TRUE(rtp.secondLocalAddressPresent && rtp.secondRemoteAddressPresent);
    const QelMediaComponent* announcedA = a.impl()->localDescription.components.begin;
    const QelMediaComponent* announcedB = b.impl()->localDescription.components.begin;
    EXPECT_EQ(QelTransportAddressGetSocketAddress(announcedA->addresses.begin)->port, rtp.localAddress.port);
    EXPECT_EQ(QelTransportAddressGetSocketAddress(announcedA->addresses.begin)->port, rtp.secondLocalAddress.port);
    EXPECT_EQ(QelTransportAddressGetSocketAddress(announcedB->addresses.begin)->port, rtp.remoteAddress.port);
    EXPECT_EQ(QelTransportAddressGetSocketAddress(announcedB->addresses.begin)->port, rtp.secondRemoteAddress.port);
    EXPECT_EQ(static_cast<QelUint>(QEL_NETWORKINTERFACETYPE_Loopback), rtp.interfaceType);
    QelVector_QelMediaConnectionInfoDestruct(&infos);

    QelMediaConnectionStatistics stats{};
    QelMediaConnectionGetStatistics(b.connection(), &stats);
    EXPECT_EQ(static_cast<QelUint>(kPackets), stats.packetsSent);
    EXPECT_EQ(static_cast<QelUint>(kPackets), stats.packetsReceived);
    QelMediaConnectionStop(a.connection());
    QelMediaConnectionStop(b.connection());
  }
  allocator.ExpectNoLeaks();
}

TEST_P(MediaConnectionIceTest, ChecksInProgressMarkTheConnectionBusy) {
  const FlowCase& flow = GetParam();
  IceSession iceA(timers, QelAllocatorGetDefault());
  IceSession iceB(timers, QelAllocatorGetDefault());
  Peer a(transport, timers, srtpFactory, flow.line, 1, QelAllocatorGetDefault(), iceA.get());
  Peer b(transport, timers, srtpFactory, flow.line, 2, QelAllocatorGetDefault(), iceB.get());
  ASSERT_TRUE(a.Open() && b.Open());
  // B goes away before it answers a single check.
  QelMediaConnectionStop(b.connection());
  ASSERT_TRUE(a.ConnectTo(b, true, false));
  EXPECT_TRUE(a.impl()->checking);
  EXPECT_FALSE(a.impl()->connected);
  QelVector_QelMediaConnectionInfo infos;
  QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(a.connection(), &infos));
  ASSERT_EQ(2, infos.end - infos.begin);
  for (const QelMediaConnectionInfo* info = infos.begin; info != infos.end; ++info) {
    EXPECT_EQ(0, info->hasAddresses);
    EXPECT_EQ(1, info->busy);
  }
  QelVector_QelMediaConnectionInfoDestruct(&infos);
}

INSTANTIATE_TEST_SUITE_P(Lines, MediaConnectionIceTest, ::testing::ValuesIn(kIceCases), FlowCaseName);

}  // namespace

namespace {

using namespace qel::mediaconnection::test;

QelBool MediaConnectionIceRelays(QelTransport*) { return true; }

// A connection whose every socket is a relay's (the UDP transport answering
// that it relays) announces those sockets' candidates, marked relayed: they
// are all a peer can reach it on.
TEST_F(IceMediaConnectionTest, CandidatesOfARelayingTransportAreAnnouncedAsRelayed) {
  const QelTransportPlugIn* plain = transport->table;
  QelTransportPlugIn relaying = *plain;
  relaying.IsRelayed = MediaConnectionIceRelays;
  transport->table = &relaying;
  {
    IceSession ice(timers, QelAllocatorGetDefault());
    ASSERT_TRUE(ice.built());
    const MediaLine line{QEL_MEDIATYPE_Audio, "PCMU", 8000, true, true};
    Peer relayed(transport, timers, srtpFactory, line, 0xA1A1A1A1, QelAllocatorGetDefault(), ice.get());
    ASSERT_TRUE(relayed.constructed());
    ASSERT_TRUE(relayed.OpenAndGather());
    const QelMediaComponent* rtp = relayed.impl()->localDescription.components.begin;
    ASSERT_EQ(1, rtp->addresses.end - rtp->addresses.begin);
    const QelUint* type = QelTransportAddressGetType(rtp->addresses.begin);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay), *type);
    EXPECT_NE(0, QelTransportAddressGetSocketAddress(rtp->addresses.begin)->port);
    QelMediaConnectionStop(relayed.connection());
  }
  transport->table = plain;
}

}  // namespace

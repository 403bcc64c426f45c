// Two media connections of ours on loopback UDP, each given the other's local
// description as signalling would carry it: SRTP keys travel in the
// descriptions, audio-like and video-like payloads flow both ways with the
// product's header extensions, and statistics and connection information
// match what was sent.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"

namespace {

using namespace qel::mediaconnection::test;

constexpr int kMediaConnectionLoopbackPackets = 40;

const FlowCase kFlowCases[] = {
    {"AudioPcmuWithSrtp", {QEL_MEDIATYPE_Audio, "PCMU", 8000, true, true}, 160},
    {"VideoH264WithSrtp", {QEL_MEDIATYPE_Video, "H264", 90000, true, true}, 1100},
    {"AudioMultiplexedPlain", {QEL_MEDIATYPE_Audio, "PCMU", 8000, false, true, true}, 160},
    {"VideoWithoutExtensions", {QEL_MEDIATYPE_Video, "H264", 90000, false, false}, 1100},
};

class MediaConnectionFlowTest : public MediaConnectionTest, public ::testing::WithParamInterface<FlowCase> {};

// The local RTP port a connection announces in its description.
QelUint16 AnnouncedRtpPort(Peer& peer) {
  const QelMediaComponent* rtp = peer.impl()->localDescription.components.begin;
  EXPECT_EQ(QEL_MEDIACOMPONENTKIND_Rtp, rtp->kind);
  EXPECT_EQ(1, rtp->addresses.end - rtp->addresses.begin);
  return QelTransportAddressGetSocketAddress(rtp->addresses.begin)->port;
}

void SendAll(Peer& from, QelSizeT payloadSize, QelUint16 first) {
  for (int i = 0; i < kMediaConnectionLoopbackPackets; ++i) {
    ASSERT_NE(0u, from.Send(static_cast<QelUint16>(first + i), payloadSize));
  }
}

void ExpectFlow(Peer& to, const FlowCase& flow, QelUint16 first, QelUint ssrc) {
  ASSERT_TRUE(to.WaitFor([](const std::vector<Arrival>& got) { return got.size() >= kMediaConnectionLoopbackPackets; }))
      << to.Arrivals().size() << " packets arrived";
  const std::vector<Arrival> got = to.Arrivals();
  for (int i = 0; i < kMediaConnectionLoopbackPackets; ++i) {
    const QelUint16 sequence = static_cast<QelUint16>(first + i);
    EXPECT_EQ(sequence, got[i].sequence);
    EXPECT_EQ(ssrc, got[i].ssrc);
    EXPECT_EQ(Bytes(flow.payloadSize, static_cast<QelUint8>(sequence & 0xFF)), got[i].payload);
    EXPECT_EQ(flow.line.productExtensions, got[i].tfrcRoundTripTime.has_value());
    ASSERT_EQ(flow.line.productExtensions, got[i].sessionSequence.has_value());
    if (flow.line.productExtensions) {
      EXPECT_EQ(static_cast<QelUint>(i + 1), *got[i].sessionSequence);
    }
  }
}

TEST_P(MediaConnectionFlowTest, PayloadFlowsBothWaysAndIsCounted) {
  const FlowCase& flow = GetParam();
  CountingAllocator allocator;
  {
    Peer a(transport, timers, srtpFactory, flow.line, 0xA1A1A1A1, allocator);
    Peer b(transport, timers, srtpFactory, flow.line, 0xB2B2B2B2, allocator);
    ASSERT_TRUE(a.constructed() && b.constructed());
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    EXPECT_NE(0, AnnouncedRtpPort(a));
    EXPECT_NE(AnnouncedRtpPort(a), AnnouncedRtpPort(b));
    if (flow.line.srtp) {
      // Each side drew a key of its own: the peer can only decrypt with the
      // key its description carried.
      ASSERT_NE(nullptr, a.impl()->localDescription.srtp);
      EXPECT_EQ(16, a.impl()->localDescription.srtp->keys.begin->keyLength);
      EXPECT_FALSE(QelStringEqual(&a.impl()->localDescription.srtp->keys.begin->key,
                                  &b.impl()->localDescription.srtp->keys.begin->key));
    }
    ASSERT_TRUE(a.ConnectTo(b));
    ASSERT_TRUE(b.ConnectTo(a));
    EXPECT_EQ(flow.line.productExtensions ? 6 : 15, a.impl()->extensionIds[QEL_MEDIACONNECTIONEXTENSION_Tfrc]);

    SendAll(a, flow.payloadSize, 1000);
    SendAll(b, flow.payloadSize, 5000);
    ExpectFlow(b, flow, 1000, 0xA1A1A1A1);
    ExpectFlow(a, flow, 5000, 0xB2B2B2B2);

    QelMediaConnectionStatistics stats{};
    EXPECT_TRUE(QelMediaConnectionGetStatistics(a.connection(), &stats));
    EXPECT_EQ(1, stats.descriptionId);
    EXPECT_EQ(flow.line.mediaType, stats.mediaType);
    EXPECT_EQ(static_cast<QelUint>(kMediaConnectionLoopbackPackets), stats.packetsSent);
    EXPECT_EQ(static_cast<QelUint>(kMediaConnectionLoopbackPackets), stats.packetsReceived);
    EXPECT_EQ(100000u, stats.roundTripTime);
    const QelSizeT extensionBytes = flow.line.productExtensions ? 16 : 0;
    // Every packet is charged its size on the wire; those older than the
    // one-second window have left the rates.
    const QelUint packetBits = static_cast<QelUint>((12 + extensionBytes + flow.payloadSize + 28) * 8);
    EXPECT_LE(stats.sendRate, packetBits * kMediaConnectionLoopbackPackets);
    EXPECT_EQ(0u, stats.sendRate % packetBits);
    EXPECT_LE(stats.receiveRate, packetBits * kMediaConnectionLoopbackPackets);
    EXPECT_EQ(0u, stats.receiveRate % packetBits);
    EXPECT_EQ(0, stats.connectionDelayAverage);
    EXPECT_EQ(0, stats.connectionDelayMaximum);
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Lines, MediaConnectionFlowTest, ::testing::ValuesIn(kFlowCases), FlowCaseName);

class MediaConnectionInfoTest : public MediaConnectionTest {};

TEST_F(MediaConnectionInfoTest, InformationNamesBothEndsOfEachPathOnTheLoopbackInterface) {
  const MediaLine line{QEL_MEDIATYPE_Audio, "PCMU", 8000, false, true};
  Peer a(transport, timers, srtpFactory, line, 1, QelAllocatorGetDefault());
  Peer b(transport, timers, srtpFactory, line, 2, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open() && b.Open());
  ASSERT_TRUE(a.ConnectTo(b));
  QelVector_QelMediaConnectionInfo infos;
  QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(a.connection(), &infos));
  ASSERT_EQ(2, infos.end - infos.begin);
  const QelMediaComponent* bComponents = b.impl()->localDescription.components.begin;
  const QelMediaComponent* aComponents = a.impl()->localDescription.components.begin;
  for (int component = 0; component < 2; ++component) {
    const QelMediaConnectionInfo& info = infos.begin[component];
    SCOPED_TRACE(component);
    EXPECT_EQ(component, info.component);
    EXPECT_EQ(1, info.descriptionId);
    EXPECT_EQ(QEL_MEDIATYPE_Audio, info.mediaType);
    EXPECT_EQ(1, info.hasAddresses);
    EXPECT_EQ(0, info.busy);
    ASSERT_TRUE(info.localAddressPresent && info.remoteAddressPresent);
    EXPECT_EQ(QelTransportAddressGetSocketAddress(aComponents[component].addresses.begin)->port,
              info.localAddress.port);
    EXPECT_EQ(QelTransportAddressGetSocketAddress(bComponents[component].addresses.begin)->port,
              info.remoteAddress.port);
    EXPECT_EQ("127.0.0.1:" + std::to_string(info.remoteAddress.port), QelStringCStr(&info.remoteAddressText));
    EXPECT_EQ(static_cast<QelUint>(QEL_NETWORKINTERFACETYPE_Loopback), info.interfaceType);
    EXPECT_STREQ("lo", QelStringCStr(&info.interfaceName));
    EXPECT_STREQ("UDP", QelStringCStr(&info.addressTypeName));
    EXPECT_STREQ("UDP", QelStringCStr(&info.transportName));
  }
  EXPECT_EQ("127.0.0.1:" + std::to_string(infos.begin[0].remoteAddress.port),
            QelMediaConnectionGetRemoteAddressText(a.connection()));
  QelVector_QelMediaConnectionInfoDestruct(&infos);
}

TEST_F(MediaConnectionInfoTest, AConnectionWithoutAPathGivesTwoDefaultRecords) {
  const MediaLine line{QEL_MEDIATYPE_Video, "H264", 90000, false, false};
  Peer a(transport, timers, srtpFactory, line, 1, QelAllocatorGetDefault());
  QelVector_QelMediaConnectionInfo infos;
  QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(a.connection(), &infos));
  ASSERT_EQ(2, infos.end - infos.begin);
  for (int component = 0; component < 2; ++component) {
    EXPECT_EQ(component, infos.begin[component].component);
    EXPECT_EQ(QEL_MEDIATYPE_Video, infos.begin[component].mediaType);
    EXPECT_EQ(0, infos.begin[component].hasAddresses);
    EXPECT_EQ(static_cast<QelUint>(QEL_NETWORKINTERFACETYPE_NotApplicable), infos.begin[component].interfaceType);
    EXPECT_TRUE(QelStringIsEmpty(&infos.begin[component].interfaceName));
  }
  EXPECT_STREQ("unknown", QelMediaConnectionGetRemoteAddressText(a.connection()));
  QelVector_QelMediaConnectionInfoDestruct(&infos);
}

}  // namespace

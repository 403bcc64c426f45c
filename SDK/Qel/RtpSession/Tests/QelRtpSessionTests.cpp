// The RTP session on its own: which path a datagram takes, RTCP
// multiplexing decisions, default RTCP destinations, clock rates and the
// send-delay history. Datagrams are handed to the receive entry directly;
// the sockets are opened but never started.
#include "Os/Tests/QelOsTestRuntime.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

namespace {

using namespace qel::test;

constexpr QelUint kOurs = 0x1111;
constexpr QelUint kPeer = 0x2222;

class RtpSessionUnitTest : public RtpSessionTest {
 protected:
  void SetUp() override {
    RtpSessionTest::SetUp();
    log_ = std::make_unique<RecordingConsumer>("all");
  }
  void TearDown() override {
    log_.reset();
    RtpSessionTest::TearDown();
  }
  bool Logged(QelInt level, const std::string& text) const {
    for (const SeenRecord& record : log_->Snapshot()) {
      if (record.level == level && record.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  static void Deliver(Endpoint& endpoint, bool rtcpSocket, const Bytes& bytes) {
    QelRtpSessionSockets* s = &endpoint.session()->sockets;
    QelRtpSessionProcessPacket(&s->receiver, rtcpSocket ? s->rtcpSocket : s->rtpSocket, bytes.data(), bytes.size(),
                               s->transport, nullptr, nullptr);
  }
  // A receiver report from the peer with one block about our source.
  static Bytes ReceiverReport() {
    return {0x81, 201, 0, 7, 0, 0, 0x22, 0x22, 0, 0, 0x11, 0x11, 0, 0, 0, 1,
            0,    0,   0, 9, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0, 0};
  }
  static Bytes Pcmu() {
    Bytes packet{0x80, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x22, 0x22};
    packet.resize(172, 0xFF);
    return packet;
  }
  CountingAllocator allocator;

 private:
  std::unique_ptr<RecordingConsumer> log_;
};

struct DemuxCase {
  const char* name;
  bool muxOffered;
  bool rtcpSocket;
  bool rtcpBytes;
  bool expectRtcp;
};

class RtpSessionDemuxTest : public RtpSessionUnitTest, public ::testing::WithParamInterface<DemuxCase> {};

TEST_P(RtpSessionDemuxTest, DatagramTakesItsPath) {
  const DemuxCase& c = GetParam();
  {
    // Offered but not required and the peer silent: two sockets, RTCP told apart by its bytes.
    Description local(allocator, c.muxOffered);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_NE(nullptr, endpoint.session()->sockets.rtcpSocket);
    Deliver(endpoint, c.rtcpSocket, c.rtcpBytes ? ReceiverReport() : Pcmu());
    const Endpoint::Seen seen = endpoint.Snapshot();
    EXPECT_EQ(c.expectRtcp ? 1u : 0u, seen.blocks.size());
    EXPECT_EQ(c.expectRtcp ? 0u : 1u, seen.sequences.size());
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Rule, RtpSessionDemuxTest,
                         ::testing::Values(DemuxCase{"MuxedRtcpOnRtpSocket", true, false, true, true},
                                           DemuxCase{"MuxedRtpOnRtpSocket", true, false, false, false},
                                           DemuxCase{"RtcpBytesWithoutMuxAreRtp", false, false, true, false},
                                           DemuxCase{"RtcpSocketIsRtcp", false, true, true, true}),
                         [](const ::testing::TestParamInfo<DemuxCase>& info) { return info.param.name; });

TEST_F(RtpSessionUnitTest, OneByteDatagramIsMalformedRtp) {
  {
    Description local(allocator, true);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    Deliver(endpoint, false, {0x80});
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Malformed RTP"));
    EXPECT_TRUE(endpoint.Snapshot().sequences.empty());
  }
  allocator.ExpectNoLeaks();
}

// Datagrams are copied into one kept block once the receiving side lets each
// go: a steady stream takes no allocation a packet.
TEST_F(RtpSessionUnitTest, ReceivedDatagramsReuseOneBlock) {
  {
    Description local(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    Bytes packet = Pcmu();
    auto deliverNext = [&](QelUint8 sequence) {
      packet[3] = sequence;
      Deliver(endpoint, false, packet);
    };
    deliverNext(5);
    deliverNext(6);
    const std::size_t before = allocator.allocations();
    for (QelUint8 sequence = 7; sequence < 12; ++sequence) deliverNext(sequence);
    EXPECT_EQ(before, allocator.allocations());
    EXPECT_EQ(7u, endpoint.Snapshot().sequences.size());
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionUnitTest, RequiredMuxRefusesAPeerWithout) {
  {
    Description local(allocator, true);
    local.get()->rtcpMuxRequired = 1;
    Description remote(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    EXPECT_EQ(nullptr, endpoint.session()->sockets.rtcpSocket);
    EXPECT_FALSE(Connect(endpoint, remote.get(), 40000, 40001));  // stopped
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "SetDestinations called for stopped RTP session"));
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Connect(endpoint, remote.get(), 40000, 40001));
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Remote is not using RTCP mux when it is required locally."));
    EXPECT_EQ(nullptr, endpoint.session()->sockets.rtpConnection);
  }
  allocator.ExpectNoLeaks();
}

struct MuxCase {
  const char* name;
  bool localOffer;
  bool remoteOffer;
  bool muxed;
};

class RtpSessionMuxTest : public RtpSessionUnitTest, public ::testing::WithParamInterface<MuxCase> {};

TEST_P(RtpSessionMuxTest, PeerAnswerDecidesOnlyWhatWasOffered) {
  const MuxCase& c = GetParam();
  {
    Description local(allocator, c.localOffer);
    Description remote(allocator, c.remoteOffer);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(Connect(endpoint, remote.get(), 40000, 40001));
    EXPECT_EQ(c.muxed, endpoint.session()->rtcpMux);
    EXPECT_EQ(c.muxed, endpoint.session()->sockets.rtcpConnection == nullptr);
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Offers, RtpSessionMuxTest,
                         ::testing::Values(MuxCase{"OfferedAndAnswered", true, true, true},
                                           MuxCase{"OfferedNotAnswered", true, false, false},
                                           MuxCase{"AnsweredNotOffered", false, true, false}),
                         [](const ::testing::TestParamInfo<MuxCase>& info) { return info.param.name; });

TEST_F(RtpSessionUnitTest, RtcpGoesToTheRtpPortPlusOneByDefault) {
  {
    Description local(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, nullptr, nullptr, nullptr));
    Addresses rtp(transport, "127.0.0.1:40010", QelAllocatorGetDefault());
    QelBool connected = false;
    ASSERT_TRUE(QelRtpSessionSetDestinations(endpoint.session(), rtp.get(), nullptr, local.get(), false, nullptr,
                                             nullptr, &connected));
    EXPECT_TRUE(connected);
    QelTransportAddress remote;
    ASSERT_TRUE(QelTransportConnectionGetRemoteAddress(endpoint.session()->sockets.rtcpConnection, &remote));
    EXPECT_EQ(40011, QelTransportAddressGetSocketAddress(&remote)->port);
    QelTransportAddressDestruct(&remote);
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionUnitTest, CodecWithoutClockRateIsLeftOutOfTheMap) {
  {
    Description description(allocator, false);
    QelMediaCodec unknown;
    QelMediaCodecCreate(&unknown, QEL_MEDIATYPE_Audio, "X-NONE", allocator);
    ASSERT_TRUE(QelMediaDescriptionAddCodec(description.get(), &unknown));
    QelMediaCodecDestruct(&unknown);
    QelUnordered_QelUint8__QelUint map;
    QelUnordered_QelUint8__QelUintConstruct(
        &map, [](const QelUint8* t) -> QelUint { return *t; }, 10, allocator, allocator);
    ASSERT_TRUE(QelRtpSessionBuildSampleRateMap(&map, description.get()));
    EXPECT_EQ(1u, QelUnordered_QelUint8__QelUintSize(&map));  // PCMU only
    const QelUint8 pcmu = 0;
    EXPECT_EQ(8000u, QelUnordered_QelUint8__QelUintFind(&map, &pcmu)->element.second);
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Invalid clock rate 0 specified for media type X-NONE"));
    QelUnordered_QelUint8__QelUintDestruct(&map);
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionUnitTest, UnsentPacketsCountForRtcpAndSendDelays) {
  {
    Description local(allocator, true);
    local.get()->rtcpMuxRequired = 1;
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    QelRtpSession* session = endpoint.session();
    EXPECT_EQ(0, QelRtpSessionGetAverageSendDelay(session));
    QelRtpPacket packet;
    QelRtpPacketConstruct(&packet, allocator);
    packet.ssrc = kOurs;
    packet.payloadType = 72;  // in the RTCP range: warned about under multiplexing
    const Bytes payload(20, 1);
    // Steps of 100 s: the time the sends themselves take does not matter.
    constexpr QelTime kStep = 100000000000;
    const QelTime now = QelTimeGetCurrentMonotonicTime();
    for (int i = 1; i <= 61; ++i) {
      packet.sequenceNumber = static_cast<QelUint16>(i);
      packet.time = now - (62 - i) * kStep;  // the first waited longest
      EXPECT_FALSE(QelRtpSessionSendRtp(session, &packet, payload.data(), payload.size(), QEL_TIME_INFINITE));
    }
    QelRtpPacketDestruct(&packet);
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Unable to send RTP: no connection"));
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "RTP packet with payload type 72 may conflict with RTCP"));
    EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "No RTP sample rate specified for payload type 72 being sent"));
    // Only the last 60 count for the average (30.5 steps; with the first it
    // would be 31.5); the maximum covers all 61.
    EXPECT_GE(QelRtpSessionGetMaxSendDelay(session), 61 * kStep);
    const QelTime average = QelRtpSessionGetAverageSendDelay(session);
    EXPECT_GE(average, 61 * kStep / 2);
    EXPECT_LT(average, 62 * kStep / 2);
    QelRtcpLocalMember info;
    QelRtcpLocalMemberConstruct(&info, 0, allocator);
    ASSERT_TRUE(QelRtpSessionGetLocalMemberInfo(session, kOurs, &info));
    EXPECT_EQ(61u, info.packetCount);
    EXPECT_EQ(61u * 20, info.octetCount);
    QelRtcpLocalMemberDestruct(&info);
    ASSERT_TRUE(QelRtpSessionResetSendDelays(session));
    EXPECT_EQ(0, QelRtpSessionGetAverageSendDelay(session));
    EXPECT_EQ(0, QelRtpSessionGetMaxSendDelay(session));
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionUnitTest, StopWithoutRtcpPathSendsNoBye) {
  {
    Description local(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, local.get(), nullptr, kOurs, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, nullptr, nullptr, nullptr));
    QelBool finished = false;
    EXPECT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, nullptr, nullptr, &finished));  // already started
    QelRtpSessionStop(endpoint.session(), "bye");
    EXPECT_FALSE(endpoint.session()->started);
    // The local member stays: no BYE went out.
    EXPECT_EQ(1u, QelRtcpSessionGetNumLocalMembers(&endpoint.session()->rtcp));
  }
  allocator.ExpectNoLeaks();
}

}  // namespace

// Two of our RTP sessions over TCP on loopback: B connects to A's listening
// sockets, A takes the connections it accepts as its paths, and RTP and RTCP
// travel framed with their 2-byte lengths, with and without multiplexing.
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

namespace {

using namespace qel::test;

constexpr QelUint kRtpSessionStreamSsrcA = 0xA2A2A2A2;
constexpr QelUint kRtpSessionStreamSsrcB = 0xB2B2B2B2;

class RtpSessionStreamTest : public RtpSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RtpSessionStreamTest, AcceptedConnectionsCarryFramedRtpAndRtcpBothWays) {
  const bool mux = GetParam();
  CountingAllocator allocator;
  {
    Description descriptionA(allocator, mux), descriptionB(allocator, mux);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionStreamSsrcA,
               allocator);
    Endpoint b(tcpTransport, timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionStreamSsrcB,
               allocator);
    ASSERT_TRUE(a.constructed() && b.constructed());
    EXPECT_TRUE(a.session()->sockets.streamFraming);
    EXPECT_EQ(mux, a.session()->sockets.rtcpSocket == nullptr);
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), nullptr, nullptr));

    Addresses rtp(tcpTransport, "127.0.0.1:" + std::to_string(a.Port(false)), allocator);
    Addresses rtcp(tcpTransport, "127.0.0.1:" + std::to_string(a.Port(true)), allocator);
    QelBool connectedNow = true;
    ASSERT_TRUE(QelRtpSessionSetDestinations(b.session(), rtp.get(), rtcp.get(), descriptionA.get(), false, nullptr,
                                             nullptr, &connectedNow));
    EXPECT_FALSE(connectedNow);  // TCP connects later
    ASSERT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return !seen.connections.empty(); }));
    EXPECT_EQ(std::vector<bool>{true}, b.Snapshot().connections);
    EXPECT_TRUE(a.WaitFor([&](const Endpoint::Seen&) {
      QelMutexLock(&a.session()->mutex);
      const QelRtpSessionSockets* s = &a.session()->sockets;
      const bool both = s->rtpConnection != nullptr && (mux || s->rtcpConnection != nullptr);
      QelMutexUnlock(&a.session()->mutex);
      return both;
    }));
    EXPECT_TRUE(a.session()->sockets.accepted);
    // A keeps the connections it accepted whatever it is told.
    QelTransportConnection* accepted = a.session()->sockets.rtpConnection;
    Addresses elsewhere(tcpTransport, "127.0.0.1:9", allocator);
    EXPECT_TRUE(QelRtpSessionSetDestinations(a.session(), elsewhere.get(), nullptr, descriptionB.get(), false, nullptr,
                                             nullptr, nullptr));
    EXPECT_EQ(accepted, a.session()->sockets.rtpConnection);

    for (QelUint16 seq = 1; seq <= 20; ++seq) {
      ASSERT_TRUE(b.Send(seq));
      ASSERT_TRUE(a.Send(seq));
    }
    for (Endpoint* endpoint : {&a, &b}) {
      EXPECT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return seen.sequences.size() == 20; }));
      EXPECT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return !seen.blocks.empty(); }));
      const Endpoint::Seen seen = endpoint->Snapshot();
      EXPECT_EQ(1, seen.sequences.front());
      EXPECT_EQ(20, seen.sequences.back());
      EXPECT_EQ(0, seen.errors);
    }
    // B's stop says BYE on the connection before closing it.
    QelRtpSessionStop(b.session(), "done");
    EXPECT_TRUE(a.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kRtpSessionStreamSsrcB) != 0; }));
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Multiplexing, RtpSessionStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Muxed" : "SeparateRtcp";
                         });

}  // namespace

// Two of our RTP sessions over ICE with TCP candidates only (active and
// passive): RTP and RTCP travel framed over the selected connections both
// ways, and the far side closing them is handled as a closed component.
#include "RtpSession/Tests/QelRtpSessionIceTestSupport.h"

#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace qel::test;

constexpr QelUint kSsrcA = 0xA2A2A2A2;
constexpr QelUint kSsrcB = 0xB2B2B2B2;
// A local TCP address gives an active and a passive candidate.
constexpr QelSizeT kTcpCandidatesPerComponent = 2;

struct TcpCase {
  const char* name;
  bool mux;
};

class RtpSessionIceTcpTest : public RtpSessionIceTest, public ::testing::WithParamInterface<TcpCase> {
 protected:
  // Both sessions on TCP candidates, connected and trading traffic.
  void Connect(Endpoint& a, Endpoint& b, Description& descriptionA, Description& descriptionB, Instance& instanceA,
               Instance& instanceB, QelAllocator* allocator) {
    Meeting meeting;
    meeting.candidatesPerComponent = kTcpCandidatesPerComponent;
    ASSERT_NO_FATAL_FAILURE(
        StartAndConnect(a, b, descriptionA.get(), descriptionB.get(), instanceA, instanceB, allocator, meeting));
    for (Endpoint* endpoint : {&a, &b}) {
      Candidates rtp(endpoint->session(), 1, nullptr, allocator);
      std::set<QelUint> modes;
      for (const QelTransportAddress* c = rtp.get()->begin; c != rtp.get()->end; ++c) {
        const QelUint* mode = QelTransportAddressGetConnectionMode(c);
        modes.insert(mode != nullptr ? *mode : 0);
      }
      EXPECT_EQ(modes, (std::set<QelUint>{QEL_TRANSPORTCONNECTIONMODE_Act, QEL_TRANSPORTCONNECTIONMODE_Pass}));
      for (QelUint component = 1; component <= Components(); ++component) {
        EXPECT_EQ(tcpTransport, QelIceMediaStreamGetSelectedTransport(&endpoint->session()->iceStream, component));
        EXPECT_NE(nullptr, QelIceMediaStreamGetSelectedConnection(&endpoint->session()->iceStream, component));
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 1));
  }
  QelUint Components() const { return GetParam().mux ? 1 : 2; }

  // Polls `done` every millisecond, at most about 5 s.
  static bool Eventually(const std::function<bool()>& done) {
    for (int waited = 0; waited < 5000 && !done(); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Read under the session's mutex: the network thread stops RTCP.
  static bool RtcpStarted(Endpoint& endpoint) {
    QelMutexLock(&endpoint.session()->mutex);
    const bool started = endpoint.session()->rtcp.started;
    QelMutexUnlock(&endpoint.session()->mutex);
    return started;
  }
  bool ComponentsClosed(Endpoint& endpoint) {
    for (QelUint component = 1; component <= Components(); ++component) {
      if (QelIceMediaStreamGetSelectedConnection(&endpoint.session()->iceStream, component) != nullptr) return false;
    }
    return true;
  }
};

TEST_P(RtpSessionIceTcpTest, RtpAndRtcpTravelFramedOverTheSelectedConnections) {
  CountingAllocator allocator;
  {
    IceSession iceA(timers, allocator), iceB(timers, allocator);
    ASSERT_TRUE(iceA.built() && iceB.built());
    Description descriptionA(allocator, GetParam().mux), descriptionB(allocator, GetParam().mux);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), nullptr, kSsrcA, allocator, iceA.get());
    Endpoint b(tcpTransport, timers, nullptr, descriptionB.get(), descriptionA.get(), kSsrcB, allocator, iceB.get());
    ASSERT_TRUE(a.constructed() && b.constructed());
    Instance instanceA, instanceB;
    ASSERT_NO_FATAL_FAILURE(Connect(a, b, descriptionA, descriptionB, instanceA, instanceB, allocator));
    EXPECT_EQ(GetParam().mux, a.session()->rtcpMux);
    EXPECT_EQ("cname-" + std::to_string(kSsrcB), RemoteCname(a, kSsrcB, allocator));
    EXPECT_EQ("cname-" + std::to_string(kSsrcA), RemoteCname(b, kSsrcA, allocator));
    // A's BYE still travels over the connection before its stream closes.
    QelRtpSessionStop(a.session(), "done");
    EXPECT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kSsrcA) != 0; }));
  }
  allocator.ExpectNoLeaks();
}

// The far side stops and goes away: its BYE arrives, then its connections
// close. A closed RTCP component stops RTCP; a closed RTP component is only
// logged, so RTCP multiplexed on it keeps running. The owner is told of
// neither, and RTP has no path left.
TEST_P(RtpSessionIceTcpTest, TheFarSideClosingTheConnectionsClosesTheComponents) {
  CountingAllocator allocator;
  {
    IceSession iceA(timers, allocator), iceB(timers, allocator);
    ASSERT_TRUE(iceA.built() && iceB.built());
    Description descriptionA(allocator, GetParam().mux), descriptionB(allocator, GetParam().mux);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), nullptr, kSsrcA, allocator, iceA.get());
    auto b = std::make_unique<Endpoint>(tcpTransport, timers, nullptr, descriptionB.get(), descriptionA.get(), kSsrcB,
                                        allocator, iceB.get());
    ASSERT_TRUE(a.constructed() && b->constructed());
    Instance instanceA;
    auto instanceB = std::make_unique<Instance>();
    ASSERT_NO_FATAL_FAILURE(Connect(a, *b, descriptionA, descriptionB, instanceA, *instanceB, allocator));
    ASSERT_TRUE(RtcpStarted(a));
    const Endpoint::Seen before = a.Snapshot();

    QelRtpSessionStop(b->session(), "leaving");
    EXPECT_TRUE(a.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kSsrcB) != 0; }));
    instanceB.reset();
    b.reset();
    ASSERT_TRUE(Eventually([&] { return ComponentsClosed(a); }));
    if (!GetParam().mux) {
      EXPECT_TRUE(Eventually([&] { return !RtcpStarted(a); }));
    }
    EXPECT_EQ(GetParam().mux, RtcpStarted(a));
    EXPECT_TRUE(a.session()->started);
    EXPECT_EQ(before.connections, a.Snapshot().connections);
    EXPECT_EQ(before.addressStates, a.Snapshot().addressStates);
    const int errors = a.Snapshot().errors;
    EXPECT_FALSE(a.Send(100));
    EXPECT_GT(a.Snapshot().errors, errors);  // multiplexed RTCP may fail alongside
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Forms, RtpSessionIceTcpTest,
                         ::testing::Values(TcpCase{"SeparateRtcp", false}, TcpCase{"Muxed", true}),
                         [](const ::testing::TestParamInfo<TcpCase>& info) { return info.param.name; });

}  // namespace

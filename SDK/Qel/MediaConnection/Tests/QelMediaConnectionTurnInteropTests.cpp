// Two media connections of ours over ICE through coturn's TURN server on
// loopback: one gathers only a relayed candidate, the other only a host
// candidate; signalling carries every candidate of the relayed side (its
// description keeps host candidates only), checks select the pair through
// the relay, and media flows both ways over it.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"
#include "Turn/QelTurn.h"
#include "Turn/Tests/QelTurnServerProcess.h"

#include <memory>

namespace {

using namespace qel::mediaconnection::test;

constexpr int kMediaConnectionTurnInteropPackets = 20;

class MediaConnectionTurnInteropTest : public IceMediaConnectionTest {
 protected:
  void SetUp() override {
    IceMediaConnectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QelTurnInitialize());
    turnInitialized_ = true;
  }
  void TearDown() override {
    if (turnBuilt_) QelTurnUdpTransportDestruct(&turn_);
    server_.Stop();
    if (turnInitialized_) QelTurnUninitialize();
    IceMediaConnectionTest::TearDown();
  }

  // coturn with long-term credentials on loopback, and a TURN UDP transport to it.
  void StartRelay() {
    ASSERT_NO_FATAL_FAILURE(server_.Start("turnserver-mc-"));
    if (IsSkipped()) return;
    turnBuilt_ = server_.BuildTransport(&turn_, transport, timers, QelAllocatorGetDefault());
    ASSERT_TRUE(turnBuilt_);
  }
  QelTransport* Turn() { return QelTurnUdpTransportGetBase(&turn_); }

  bool InRelayRange(QelUint16 port) const { return port >= server_.relayBase() && port < server_.relayBase() + 100; }

 private:
  qel::test::TurnServerProcess server_;
  QelTurnUdpTransport turn_{};
  bool turnBuilt_ = false;
  bool turnInitialized_ = false;
};

TEST_F(MediaConnectionTurnInteropTest, MediaFlowsThroughTheRelay) {
  StartRelay();
  if (IsSkipped() || HasFatalFailure()) return;
  MediaLine line{QEL_MEDIATYPE_Audio, "PCMU", 8000, true, true};
  line.rtcpMux = line.rtcpMuxRequired = true;
  IceSession iceA(timers, QelAllocatorGetDefault());
  IceSession iceB(timers, QelAllocatorGetDefault());
  ASSERT_TRUE(iceA.built() && iceB.built());
  Peer relayed(Turn(), timers, srtpFactory, line, 0xA1A1A1A1, QelAllocatorGetDefault(), iceA.get());
  Peer host(transport, timers, srtpFactory, line, 0xB2B2B2B2, QelAllocatorGetDefault(), iceB.get());
  ASSERT_TRUE(relayed.constructed() && host.constructed());
  ASSERT_TRUE(relayed.OpenAndGather());
  ASSERT_TRUE(host.Open());
  // The relayed side announces its relayed candidate alone.
  const QelMediaComponent* announced = relayed.impl()->localDescription.components.begin;
  ASSERT_EQ(1, announced->addresses.end - announced->addresses.begin);
  EXPECT_EQ(static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay),
            *QelTransportAddressGetType(announced->addresses.begin));
  EXPECT_TRUE(InRelayRange(QelTransportAddressGetSocketAddress(announced->addresses.begin)->port));

  Description relayedDescription(QelAllocatorGetDefault());
  DescribeWithAllCandidates(relayed, transport, relayedDescription.get());
  const QelMediaComponent* offered = relayedDescription.get()->components.begin;
  ASSERT_EQ(1, offered->addresses.end - offered->addresses.begin);
  EXPECT_EQ(static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay),
            *QelTransportAddressGetType(offered->addresses.begin));

  ASSERT_TRUE(relayed.ConnectTo(host, true, std::nullopt));
  ASSERT_TRUE(host.ConnectWith(relayedDescription.get(), false, std::nullopt));
  ASSERT_TRUE(relayed.WaitConnected());
  ASSERT_TRUE(host.WaitConnected());

  ASSERT_NO_FATAL_FAILURE(ExchangeMedia(relayed, host, kMediaConnectionTurnInteropPackets, 160));

  // The host side's path ends at the relayed address.
  QelVector_QelMediaConnectionInfo infos;
  QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetConnectionInfo(host.connection(), &infos));
  ASSERT_TRUE(infos.begin[0].remoteAddressPresent);
  EXPECT_TRUE(InRelayRange(infos.begin[0].remoteAddress.port)) << infos.begin[0].remoteAddress.port;
  QelVector_QelMediaConnectionInfoDestruct(&infos);
  QelMediaConnectionStop(relayed.connection());
  QelMediaConnectionStop(host.connection());
}

}  // namespace

// The proxy UDP transport without a proxy: what it says of itself, its
// address texts, its construction and the ping verdict.
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimer.h"
#include "Support/QelTestAllocators.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr QelTime kMs = 1000000;

class ZoketProxyUdpAddress : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(QelWebProxyInitialize());
    ASSERT_NE(QelSocketEngineConstruct(&engine_, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, &engine_, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 4, 1, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelCsZoketProxyUdpTransportConstruct(&proxy_, nullptr, QelTcpTransportGetBase(&tcp_), false, false,
                                                   nullptr, "127.0.0.1:3478", &timers_, allocator_),
              nullptr);
  }
  void TearDown() override {
    QelCsZoketProxyUdpTransportDestruct(&proxy_);
    QelTimerManagerDestruct(&timers_);
    QelTcpTransportDestruct(&tcp_);
    QelSocketEngineDestruct(&engine_);
    QelWebProxyUninitialize();
    NetTest::TearDown();
    allocator_.ExpectNoLeaks();
  }
  std::string Text(const QelTransportAddress* address) {
    char text[128];
    return QelTransportAddressGetAddressAsStr(address, text, sizeof text) != nullptr ? text : "(none)";
  }

  qel::test::CountingAllocator allocator_;
  QelSocketEngine engine_;
  QelTcpTransport tcp_;
  QelTimerManager timers_;
  QelCsZoketProxyUdpTransport proxy_;
};

TEST_F(ZoketProxyUdpAddress, TheTransportIsAnUnreliableMessageTransportNamedAfterItsCarrier) {
  EXPECT_STREQ(QelTransportGetAddressType(&proxy_.base), "ZoketProxyUDP");
  EXPECT_STREQ(QelTransportGetPlugInName(&proxy_.base), "QelCsZoketProxyUdp/TCP");
  EXPECT_FALSE(QelTransportIsReliable(&proxy_.base));
  EXPECT_TRUE(QelTransportIsDatagram(&proxy_.base));
  EXPECT_TRUE(QelTransportIsMessageOriented(&proxy_.base));
  EXPECT_FALSE(QelTransportIsRelayed(&proxy_.base));
}

TEST_F(ZoketProxyUdpAddress, AddressesKeepTheirTextAndANumericTextGivesASocketAddress) {
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstruct(&address, &proxy_.base), nullptr);
  EXPECT_EQ(Text(&address), "0.0.0.0:0");
  QelTransportAddressDestruct(&address);

  ASSERT_NE(QelTransportAddressConstructFromString(&address, &proxy_.base, "media.example.com:5004", 22), nullptr);
  EXPECT_EQ(Text(&address), "media.example.com:5004");
  EXPECT_EQ(QelTransportAddressGetSocketAddress(&address), nullptr);
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstructCopy(&copy, &address), nullptr);
  EXPECT_EQ(Text(&copy), "media.example.com:5004");
  QelTransportAddressDestruct(&copy);
  QelTransportAddressDestruct(&address);

  ASSERT_NE(QelTransportAddressConstructFromString(&address, &proxy_.base, "192.0.2.7:5006", 14), nullptr);
  const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(&address);
  ASSERT_NE(socketAddress, nullptr);
  EXPECT_EQ(socketAddress->port, 5006);
  QelTransportAddress fromSocket;
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&fromSocket, &proxy_.base, socketAddress), nullptr);
  EXPECT_EQ(Text(&fromSocket), "192.0.2.7:5006");
  QelTransportAddressDestruct(&fromSocket);
  QelTransportAddressDestruct(&address);
}

TEST_F(ZoketProxyUdpAddress, ConstructionNeedsItsPartsAndUndoesAFailure) {
  QelCsZoketProxyUdpTransport other;
  QelTransport* tcp = QelTcpTransportGetBase(&tcp_);
  EXPECT_EQ(QelCsZoketProxyUdpTransportConstruct(&other, "PROXY", nullptr, false, false, nullptr, "127.0.0.1:1",
                                                 &timers_, allocator_),
            nullptr);
  EXPECT_EQ(
      QelCsZoketProxyUdpTransportConstruct(&other, "PROXY", tcp, false, false, nullptr, nullptr, &timers_, allocator_),
      nullptr);
  EXPECT_EQ(QelCsZoketProxyUdpTransportConstruct(&other, "PROXY", tcp, false, false, nullptr, "127.0.0.1:1", nullptr,
                                                 allocator_),
            nullptr);
  const std::size_t runs = qel::test::ForEachRefusal([&](QelAllocator* allocator) {
    QelCsZoketProxyUdpTransport transport;
    if (QelCsZoketProxyUdpTransportConstruct(&transport, "PROXY", tcp, true, false, "/etc/ssl/certs/ca.pem",
                                             "127.0.0.1:1", &timers_, allocator) != nullptr)
      QelCsZoketProxyUdpTransportDestruct(&transport);
  });
  EXPECT_GT(runs, 3u);
}

struct PingCase {
  QelTime roundTrip;
  QelTime lastGood;
  bool good;
};

TEST(ZoketProxyUdpPing, ARoundTripIsGoodBelowTheLimitAndNotFarAboveTheLastGoodOne) {
  const PingCase cases[] = {
      {450 * kMs, 300 * kMs, false},  // limit 400 ms
      {399 * kMs, 300 * kMs, true},
      {400 * kMs, 300 * kMs, false},
      {450 * kMs, 400 * kMs, true},
      {499 * kMs, 500 * kMs, true},  // the first ping: the last good time starts at 500 ms
      {500 * kMs, 500 * kMs, false},
      {0, 0, true},
      {100 * kMs, 0, false},
  };
  for (const PingCase& c : cases)
    EXPECT_EQ(QelCsZoketProxyUdpPingIsGood(c.roundTrip, c.lastGood), c.good)
        << c.roundTrip / kMs << " after " << c.lastGood / kMs;
}

}  // namespace

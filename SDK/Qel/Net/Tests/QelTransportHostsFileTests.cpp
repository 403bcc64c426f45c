// Names answered by the private hosts file (NSS wrapper preloaded): NAT64
// prefix discovery over the well-known name feeding synthesis, and transport
// addresses built from host names, whose ports must fit in 16 bits.
#include "Net/QelHost.h"
#include "Net/QelIpAddress.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelUdpTransport.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool HostsFileInPlace() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("NSS_WRAPPER_HOSTS") != nullptr && preload != nullptr &&
         std::string(preload).find("nss_wrapper") != std::string::npos;
}

class TransportHostsFileInterop : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    if (HostsFileInPlace()) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "libnss-wrapper is required (scripts/install-deps)";
    GTEST_SKIP() << "libnss-wrapper not preloaded";
  }
};

QelIpAddress TransportHostsFileIp(const char* text) {
  QelIpAddress address;
  EXPECT_NE(QelIpAddressConstructFromString(&address, text), nullptr);
  return address;
}

// The well-known name resolves to 192.0.0.170 and .171 under the network's
// prefix; synthesis with the discovered prefix gives those addresses back.
TEST_F(TransportHostsFileInterop, DiscoveredPrefixSynthesisesTheWellKnownAddresses) {
  QelHost host;
  QelInt status = -1;
  ASSERT_NE(QelHostConstruct(&host, "ipv4only.arpa", 0, QEL_ADDRESSFAMILY_IPv6, QelAllocatorGetDefault(), &status),
            nullptr);
  QelVector_QelIceNat64Prefix found;
  QelVector_QelNat64PrefixConstructN(&found, 0, nullptr, QelAllocatorGetDefault());
  ASSERT_TRUE(QelHostFindNat64Prefixes(&host, &found));
  ASSERT_EQ(found.end - found.begin, 1);
  const QelNat64Prefix prefix{found.begin->prefix, found.begin->length};
  EXPECT_EQ(prefix.length, 96u);
  const char* const wellKnown[] = {"192.0.0.170", "192.0.0.171"};
  for (QelSizeT i = 0; i < 2; ++i) {
    const QelIpAddress ipv4 = TransportHostsFileIp(wellKnown[i]);
    QelIpAddress synthesised;
    ASSERT_NE(QelIpAddressSynthesizeNat64(&synthesised, &ipv4, &prefix), nullptr);
    EXPECT_TRUE(QelIpAddressEqual(&synthesised, &host.addresses.begin[i].address)) << wellKnown[i];
  }
  const QelIpAddress documentation = TransportHostsFileIp("192.0.2.33");
  QelIpAddress synthesised;
  ASSERT_NE(QelIpAddressSynthesizeNat64(&synthesised, &documentation, &prefix), nullptr);
  const QelIpAddress expected = TransportHostsFileIp("64:ff9b::c000:221");
  EXPECT_TRUE(QelIpAddressEqual(&synthesised, &expected));
  QelVector_QelNat64PrefixDestruct(&found);
  QelHostDestruct(&host);
}

TEST_F(TransportHostsFileInterop, UdpAddressesResolveNamesAndRefuseOversizedPorts) {
  QelSocketEngine engine;
  ASSERT_NE(QelSocketEngineConstruct(&engine, QelAllocatorGetDefault()), nullptr);
  QelUdpTransport udp;
  ASSERT_NE(QelUdpTransportConstructSingle(&udp, &engine, QelAllocatorGetDefault()), nullptr);
  const struct {
    const char* text;
    const char* address;  // null: refused
  } cases[] = {
      {"peer.example.test:5061", "192.0.2.10:5061"},
      {"[2001:db8::1]:443", "[2001:db8::1]:443"},
      {"peer.example.test:65535", "192.0.2.10:65535"},
      {"peer.example.test:65536", nullptr},
      {"peer.example.test:70000", nullptr},
      {"peer.example.test:4294967297", nullptr},
      {"unknown.example.test:80", nullptr},
  };
  for (const auto& c : cases) {
    QelTransportAddress address;
    const bool built = QelTransportAddressConstructFromString(&address, QelUdpTransportGetBase(&udp), c.text,
                                                              std::strlen(c.text)) != nullptr;
    EXPECT_EQ(built, c.address != nullptr) << c.text;
    if (!built) continue;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    EXPECT_STREQ(QelTransportAddressGetAddressAsStr(&address, text, sizeof text), c.address);
    QelTransportAddressDestruct(&address);
  }
  QelUdpTransportDestruct(&udp);
  QelSocketEngineDestruct(&engine);
}

}  // namespace

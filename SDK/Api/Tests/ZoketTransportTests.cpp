// The process-wide transport: its shared transports, the server caches and
// proxy discovery that gives up after its time-out.
#include "Api/Private/ZoketTransportImpl.h"
#include "Api/ZoketApi.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelTestAllocators.h"
#include "Turn/QelTurnModule.h"
#include "WebProxy/QelWebProxyModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for the system's proxy settings: every look-up names one proxy,
// with or without a user, after an optional stall.
struct TransportTestProxySystem {
  QelWebProxySystem table;
  std::atomic<int> stallMs{0};
  std::atomic<int> lookups{0};
  const char* proxyList = nullptr;  // none: connect directly

  TransportTestProxySystem() {
    table = {};
    table.openSession = [](void*, QelUint*) -> void* { return reinterpret_cast<void*>(1); };
    table.closeSession = [](void*, void*) {};
    table.getUserSettings = [](void* context, const QelUri*, QelWebProxyUserSettings* settings) -> QelBool {
      auto* self = static_cast<TransportTestProxySystem*>(context);
      ++self->lookups;
      std::this_thread::sleep_for(std::chrono::milliseconds(self->stallMs.load()));
      if (self->proxyList != nullptr) QelStringAssignCStr(&settings->proxyList, self->proxyList);
      return true;
    };
    table.getProxyForUrl = [](void*, void*, const QelUri*, const QelWebProxyAutoOptions*, QelString*,
                              QelBool* direct) -> QelUint {
      *direct = true;
      return 0;
    };
    table.context = this;
  }
};

class ZoketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ZoketClientInitialize()); }
  void TearDown() override { ZoketClientUninitialize(); }
};

TEST_F(ZoketTransportTest, TheClientLibraryHoldsOneTransportWithItsSharedTransports) {
  ZoketTransport transport;
  ASSERT_NE(ZoketClientGetTransport(&transport), nullptr);
  ZoketTransportImpl* impl = transport.object;
  QelTransportManager* manager = QelTransportManagerGetDefault();
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "TCP"),
            QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl)));
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "UDP"),
            QelUdpTransportGetBase(ZoketTransportGetUdpTransport(impl)));
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "TLS"),
            QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(impl)));
  EXPECT_NE(ZoketTransportGetTimerManager(impl), nullptr);
  EXPECT_EQ(transport.ref->useCount, 2);
  ZoketTransportDestruct(&transport);
}

// The threads of this process that the transport runs, by their kernel names.
std::vector<std::string> TransportTestThreadsAlive() {
  std::vector<std::string> alive;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Sockets-0" || name == "Timer-0") alive.push_back(name);
  }
  return alive;
}

std::mutex transportTestStopLock;
std::vector<std::string> transportTestAliveAtTls;  // when the TLS transport went
bool transportTestTlsWent = false;

QelBool TransportTestOnRecord(QelLogConsumer*, const QelLogRecord* record) {
  if (std::strncmp(QelLogRecordGetMessage(record), "Destructing TLS Transport", 25) != 0) return true;
  std::lock_guard<std::mutex> hold(transportTestStopLock);
  transportTestTlsWent = true;
  transportTestAliveAtTls = TransportTestThreadsAlive();
  return true;
}

// A peer's close or a due timer must find nothing half taken apart: the
// library's stop ends the network and timer threads before the transports go.
TEST(ZoketTransportStop, TheLibrarysStopEndsTheNetworkAndTimerThreadsBeforeTheTransportsGo) {
  ASSERT_TRUE(QelOsInitialize());  // keeps logging up past the library's stop
  ASSERT_TRUE(ZoketClientInitialize());
  ASSERT_FALSE(TransportTestThreadsAlive().empty());
  QelLogConsumer consumer;
  QelLogConsumerConstruct(&consumer, TransportTestOnRecord, nullptr, QelAllocatorGetDefault());
  ASSERT_TRUE(QelLogConsumerSetEnabled(&consumer, QEL_LOGLEVEL_Info, QelLogCategoryFind("QelCsTls"), true));
  ASSERT_TRUE(QelLogAddConsumer(&consumer));
  ZoketClientUninitialize();
  QelLogRemoveConsumer(&consumer);
  QelLogConsumerDestruct(&consumer);
  QelOsUninitialize();
  std::lock_guard<std::mutex> hold(transportTestStopLock);
  EXPECT_TRUE(transportTestTlsWent);
  EXPECT_EQ(transportTestAliveAtTls, std::vector<std::string>{});
}

// A transport of its own over the stand-in system, with the modules it
// needs but without the client library (which holds the process's own).
class ZoketBareTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelOsInitialize());
    ASSERT_TRUE(QelLogInitialize());
    ASSERT_TRUE(QelTransportInitialize());
    ASSERT_TRUE(QelCsTlsInitialize());
    ASSERT_TRUE(QelWebProxyInitialize());
    ASSERT_TRUE(QelTurnInitialize());
    ASSERT_NE(ZoketTransportConstructWithProxySystem(&transport, 1, 1, &system.table, allocator), nullptr);
    impl = transport.object;
  }
  void TearDown() override {
    ZoketTransportDestruct(&transport);
    allocator.ExpectNoLeaks();
    QelTurnUninitialize();
    QelWebProxyUninitialize();
    QelCsTlsUninitialize();
    QelTransportUninitialize();
    QelLogUninitialize();
    QelOsUninitialize();
  }

  TransportTestProxySystem system;
  qel::test::CountingAllocator allocator;
  ZoketTransport transport{};
  ZoketTransportImpl* impl = nullptr;
};

// The fault: discovery waited without limit on the caller's thread with the
// TURN cache locked. A stalled look-up now means no proxy once the time-out
// passes, and its late answer is dropped without a leak.
TEST_F(ZoketBareTransportTest, AStalledProxyDiscoveryEndsAtItsTimeOutWithNoProxy) {
  system.stallMs = 1500;
  system.proxyList = "proxy.test:3128";
  ZoketTransportSetProxyDiscoveryTimeout(impl, QelTimeFromMilliseconds(100));
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, "https://server.test", allocator), nullptr);
  QelWebProxyAddress entry;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ZoketTransportDiscoverWebProxy(impl, &uri, &entry, allocator));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  QelUriDestruct(&uri);
}

TEST_F(ZoketBareTransportTest, DiscoveryInTimeGivesTheFirstProxy) {
  system.proxyList = "first.test:3128 second.test:8080";
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, "https://server.test", allocator), nullptr);
  QelWebProxyAddress entry;
  ASSERT_TRUE(ZoketTransportDiscoverWebProxy(impl, &uri, &entry, allocator));
  EXPECT_STREQ(QelStringCStr(QelWebProxyAddressGetAddress(&entry)), "first.test");
  EXPECT_EQ(QelWebProxyAddressGetPort(&entry), 3128);
  QelWebProxyAddressDestruct(&entry);
  QelUriDestruct(&uri);
}

TEST_F(ZoketBareTransportTest, TurnServersRideOnTheTransportTheirSchemeAndParameterName) {
  const struct {
    const char* address;
    QelTransport* base;
  } cases[] = {
      {"turns:127.0.0.1:5349", QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(impl))},
      {"turn:127.0.0.1:3478?transport=tcp", QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl))},
      {"turn:127.0.0.1:3478", QelUdpTransportGetBase(ZoketTransportGetUdpTransport(impl))},
      {"turn:127.0.0.1:3479?transport=udp", QelUdpTransportGetBase(ZoketTransportGetUdpTransport(impl))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_TRUE(ZoketTransportAddTurnServer(impl, c.address));
    auto* turn = reinterpret_cast<QelTurnUdpTransport*>(ZoketTransportGetTurnTransport(impl, c.address));
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->baseTransport, c.base);
  }
  EXPECT_EQ(ZoketTransportGetTurnTransport(impl, "turn:127.0.0.1:9"), nullptr);
  EXPECT_FALSE(ZoketTransportAddTurnServer(impl, "no address"));
}

// Two threads adding the same server while discovery is slow: neither holds
// the cache while it waits (a look-up of another server answers at once),
// and the cache ends with one entry.
TEST_F(ZoketBareTransportTest, ServersAddedByTwoThreadsAtOnceEndAsOneEntry) {
  system.stallMs = 300;
  const char* address = "turn:127.0.0.1:3478?transport=tcp";
  std::vector<std::thread> adders;
  std::atomic<int> added{0};
  for (int i = 0; i < 2; ++i) adders.emplace_back([&] { added += ZoketTransportAddTurnServer(impl, address) ? 1 : 0; });
  while (system.lookups.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZoketTransportGetTurnTransport(impl, "turn:127.0.0.1:1"), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  for (auto& adder : adders) adder.join();
  EXPECT_EQ(added.load(), 2);
  EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrSize(&impl->turnCache.entries), 1u);
}

TEST_F(ZoketBareTransportTest, WebSocketServersAreCachedOnceOverTcpOrTls) {
  const struct {
    const char* server;
    QelTransport* base;
  } cases[] = {
      {"ws://127.0.0.1:5280/xmpp", QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl))},
      {"wss://127.0.0.1:5281/xmpp", QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(impl))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    QelUri uri;
    ASSERT_NE(QelUriConstructCStr(&uri, c.server, allocator), nullptr);
    ASSERT_TRUE(ZoketTransportAddWebSocketServer(impl, &uri));
    QelWsTransport* first = ZoketTransportGetWebSocketTransport(impl, &uri);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->baseTransport, c.base);
    const int lookups = system.lookups.load();
    ASSERT_TRUE(ZoketTransportAddWebSocketServer(impl, &uri));
    EXPECT_EQ(ZoketTransportGetWebSocketTransport(impl, &uri), first);
    EXPECT_EQ(system.lookups.load(), lookups);
    QelUriDestruct(&uri);
  }
}

TEST_F(ZoketBareTransportTest, AServerBehindADiscoveredProxyRidesOnTlsOverTheProxy) {
  system.proxyList = "127.0.0.1:3128";
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, "wss://127.0.0.1:5281/xmpp", allocator), nullptr);
  ASSERT_TRUE(ZoketTransportAddWebSocketServer(impl, &uri));
  QelWsTransport* webSocket = ZoketTransportGetWebSocketTransport(impl, &uri);
  ASSERT_NE(webSocket, nullptr);
  EXPECT_NE(webSocket->baseTransport, QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(impl)));
  EXPECT_NE(webSocket->baseTransport, QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl)));
  QelUriDestruct(&uri);
}

TEST_F(ZoketBareTransportTest, AProxyThatCannotBeReachedLeavesNoEntryAndALaterAddTriesAgain) {
  system.proxyList = "proxy.invalid:3128";
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, "wss://127.0.0.1:5281/xmpp", allocator), nullptr);
  EXPECT_FALSE(ZoketTransportAddWebSocketServer(impl, &uri));
  EXPECT_EQ(ZoketTransportGetWebSocketTransport(impl, &uri), nullptr);
  system.proxyList = nullptr;
  EXPECT_TRUE(ZoketTransportAddWebSocketServer(impl, &uri));
  EXPECT_NE(ZoketTransportGetWebSocketTransport(impl, &uri), nullptr);
  QelUriDestruct(&uri);
}

TEST(ZoketTlsConfig, DefaultsTrustTheSystemsRootsAndConstructionPicksTheFirstAuthorityGiven) {
  qel::test::CountingAllocator allocator;
  ZoketTlsConfig config;
  ASSERT_NE(ZoketTlsConfigConstructDefault(&config, allocator), nullptr);
  EXPECT_EQ(ZoketTlsConfigGetFirstFlag(&config), 1);
  EXPECT_EQ(ZoketTlsConfigGetSecondFlag(&config), 1);
  EXPECT_EQ(ZoketTlsConfigGetValue(&config), 0u);
  EXPECT_STREQ(ZoketTlsConfigGetCertificateCStr(&config), "");
  EXPECT_STREQ(ZoketTlsConfigGetCaFileCStr(&config), "");
  if (qel::test::RunningInCi() || QelStringLength(ZoketTlsConfigGetCaText(&config)) != 0)
    EXPECT_EQ(strncmp(ZoketTlsConfigGetCaTextCStr(&config), "-----BEGIN CERTIFICATE-----", 27), 0);
  ZoketTlsConfigDestruct(&config);

  // The first authority given among text, file and folder wins; the folder
  // and the later CA text fill in.
  struct {
    const char *textChoice, *fileChoice, *directory, *text;
    const char *caText, *caFile, *caDirectory;
  } cases[] = {
      {"PEM1", "/f", "/d", "PEM2", "PEM1", "", "/d"},
      {nullptr, "/f", "/d", "PEM2", "PEM2", "/f", "/d"},
      {"", "", "/d", "PEM2", "PEM2", "", "/d"},
      {nullptr, nullptr, nullptr, nullptr, "", "", ""},
  };
  for (const auto& c : cases) {
    ASSERT_NE(ZoketTlsConfigConstruct(&config, "cert", "key", "secret", c.textChoice, c.fileChoice, c.directory, c.text,
                                      allocator),
              nullptr);
    EXPECT_STREQ(ZoketTlsConfigGetCaTextCStr(&config), c.caText);
    EXPECT_STREQ(ZoketTlsConfigGetCaFileCStr(&config), c.caFile);
    EXPECT_STREQ(ZoketTlsConfigGetCaDirectoryCStr(&config), c.caDirectory);
    EXPECT_STREQ(ZoketTlsConfigGetPrivateKeyPasswordCStr(&config), "secret");
    ZoketTlsConfig copy;
    ASSERT_NE(ZoketTlsConfigConstruct(&copy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, allocator),
              nullptr);
    ZoketTlsConfigSetFirstFlag(&copy, 0);
    ASSERT_NE(ZoketTlsConfigAssign(&copy, &config), nullptr);
    // The texts are copied, the flags stay the record's own.
    EXPECT_EQ(ZoketTlsConfigGetFirstFlag(&copy), 0);
    EXPECT_STREQ(ZoketTlsConfigGetCertificateCStr(&copy), "cert");
    EXPECT_STREQ(ZoketTlsConfigGetCaTextCStr(&copy), c.caText);
    EXPECT_STREQ(ZoketTlsConfigGetCaDirectoryCStr(&copy), c.caDirectory);
    ZoketTlsConfigDestruct(&copy);
    ZoketTlsConfigDestruct(&config);
  }
  allocator.ExpectNoLeaks();
}

// Which transport an address rides on, and whether it carries TLS settings
// that verify the peer.
TEST_F(ZoketBareTransportTest, AddressesRideOnTcpOrOnTlsWithTheConfigurationApplied) {
  ZoketTlsConfig trust, keyless;
  ASSERT_NE(ZoketTlsConfigConstruct(&trust, nullptr, nullptr, nullptr, "PEM", nullptr, nullptr, nullptr, allocator),
            nullptr);
  // A certificate without its key is refused by the TLS layer.
  ASSERT_NE(
      ZoketTlsConfigConstruct(&keyless, "cert.pem", nullptr, nullptr, "PEM", nullptr, nullptr, nullptr, allocator),
      nullptr);
  QelTransport* tcp = QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl));
  QelTransport* tls = QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(impl));
  enum Kind { kXmpp, kListen, kListen6, kLocal };
  struct {
    Kind kind;
    bool secure;
    const ZoketTlsConfig* config;
    QelTransport* expected;  // null: refused
  } cases[] = {
      {kXmpp, false, nullptr, tcp},       {kXmpp, true, &trust, tls},     {kXmpp, true, nullptr, nullptr},
      {kXmpp, true, &keyless, nullptr},   {kListen, false, nullptr, tcp}, {kListen, true, &trust, tls},
      {kListen6, false, nullptr, tcp},    {kLocal, false, nullptr, tcp},  {kLocal, false, &trust, tls},
      {kLocal, false, &keyless, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " secure " << c.secure);
    QelTransportAddress address;
    QelTransportAddress* built = nullptr;
    switch (c.kind) {
      case kXmpp:
        built = ZoketTransportBuildXmppAgentAddress(impl, &address, "127.0.0.1:5222", c.secure, c.config);
        break;
      case kListen: built = ZoketTransportBuildIpv4ListenAddress(impl, &address, 4443, c.secure, c.config); break;
      case kListen6: built = ZoketTransportBuildIpv6ListenAddress(impl, &address, 4443, c.secure, c.config); break;
      case kLocal: built = ZoketTransportBuildLocalTransportAddress(impl, &address, nullptr, c.config); break;
    }
    if (c.expected == nullptr) {
      EXPECT_EQ(built, nullptr);
      continue;
    }
    ASSERT_EQ(built, &address);
    EXPECT_EQ(address.plugIn, c.expected);
    if (c.expected == tls) {
      const auto* data = static_cast<const QelCsTlsTransportAddressData*>(address.plugInData);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->verifyServerCertificate, 1);
      EXPECT_EQ(data->requireClientCertificate, 0);
      EXPECT_STREQ(QelStringCStr(&data->authorityString), "PEM");
    }
    if (c.kind == kListen || c.kind == kListen6) {
      char text[64];
      QelTransportAddressGetAddressAsStr(&address, text, sizeof text);
      if (c.expected == tcp) EXPECT_STREQ(text, c.kind == kListen ? "0.0.0.0:4443" : "[::]:4443");
    }
    QelTransportAddressDestruct(&address);
  }
  ZoketTlsConfigDestruct(&keyless);
  ZoketTlsConfigDestruct(&trust);
}

TEST_F(ZoketBareTransportTest, AConferenceProxyTransportIsMadeOverItsBaseAndDestroyed) {
  QelCsZoketProxyUdpTransport* proxy = ZoketTransportCreateProxyTransport(
      impl, "127.0.0.1", 4433, 0, 0, QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl)), allocator);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->baseTransport, QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl)));
  ZoketTransportDestroyProxyTransport(proxy, allocator);
  // A host too long for an address text makes nothing.
  const std::string longHost(400, 'h');
  EXPECT_EQ(ZoketTransportCreateProxyTransport(impl, longHost.c_str(), 4433, 0, 0,
                                               QelTcpTransportGetBase(ZoketTransportGetBaseTransport(impl)), allocator),
            nullptr);
}

}  // namespace

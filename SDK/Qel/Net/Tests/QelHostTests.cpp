// Host-name resolution: name and port splitting, literal addresses, the
// service's requests with cancellation and stop, NAT64 prefix discovery, and
// resolution over a private hosts file (run with the NSS wrapper).
#include "Net/QelHost.h"
#include "Net/QelHostService.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <string>
#include <vector>

namespace {

class HostTest : public qel::test::NetTest {};

std::string Text(const QelSocketAddress& address) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  return QelSocketAddressToString(&address, text, sizeof text);
}

TEST_F(HostTest, NameAndPortSplitting) {
  const struct {
    const char* text;
    bool valid;
    const char* name;
    QelUint16 port;
  } cases[] = {
      {"sip.example.test:5060", true, "sip.example.test", 5060},
      {"[::1]:80", true, "::1", 80},
      {"[::1]", true, "::1", 0},
      {"example.test", true, "example.test", 0},
      {"[::1]x", false, "", 0},
      {"example.test:80ab", false, "", 0},
      {"example.test:", false, "", 0},
      {"example.test:65536", false, "", 0},
      {"[::1", false, "", 0},
  };
  for (const auto& c : cases) {
    QelString name;
    QelUint16 port = 7;
    ASSERT_EQ(QelHostGetNameAndPort(c.text, &name, &port, QelAllocatorGetDefault()), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_STREQ(QelStringCStr(&name), c.name);
    EXPECT_EQ(port, c.port);
    QelStringDestruct(&name);
  }
}

TEST_F(HostTest, StatusNames) {
  EXPECT_STREQ(QelHostStatusToString(0), "OK");
  EXPECT_STREQ(QelHostStatusToString(7), "UnknownHost");
  EXPECT_STREQ(QelHostStatusToString(8), "OtherFailure");
  EXPECT_STREQ(QelHostStatusToString(9), "Undefined");
}

TEST_F(HostTest, LiteralAddressesNeedNoResolver) {
  qel::test::CountingAllocator allocator;
  QelHost host;
  QelInt status = -1;
  ASSERT_NE(QelHostConstructFromAddressString(&host, "[2001:db8::1]:443", allocator, &status), nullptr);
  EXPECT_EQ(status, QEL_HOSTSTATUS_OK);
  ASSERT_EQ(host.addresses.end - host.addresses.begin, 1);
  EXPECT_EQ(Text(host.addresses.begin[0]), "[2001:db8::1]:443");
  QelHostDestruct(&host);
  allocator.ExpectNoLeaks();
}

TEST_F(HostTest, UnknownNamesFailWithTheirStatus) {
  QelHost host;
  QelInt status = 0;
  EXPECT_EQ(QelHostConstruct(&host, "no-such-host.invalid", 80, 0, QelAllocatorGetDefault(), &status), nullptr);
  EXPECT_TRUE(status == QEL_HOSTSTATUS_UnknownHost || status == QEL_HOSTSTATUS_ServerTempFail) << status;
  EXPECT_EQ(QelHostConstruct(&host, "localhost", 80, 99, QelAllocatorGetDefault(), &status), nullptr);
  EXPECT_EQ(status, QEL_HOSTSTATUS_BadFamily);
}

QelHost HostOf(std::initializer_list<const char*> addresses) {
  QelHost host{QelAllocatorGetDefault(), {}};
  QelVector_QelSocketAddressConstructN(&host.addresses, 0, nullptr, host.allocator);
  for (const char* text : addresses) {
    QelIpAddress ip;
    EXPECT_NE(QelIpAddressConstructFromString(&ip, text), nullptr) << text;
    QelSocketAddress address;
    QelSocketAddressConstructFromIpAddressAndPort(&address, &ip, 0);
    QelVector_QelSocketAddressPushBack(&host.addresses, &address);
  }
  return host;
}

std::vector<std::string> Prefixes(std::initializer_list<const char*> addresses) {
  QelHost host = HostOf(addresses);
  QelVector_QelIceNat64Prefix prefixes;
  QelVector_QelNat64PrefixConstructN(&prefixes, 0, nullptr, QelAllocatorGetDefault());
  QelHostFindNat64Prefixes(&host, &prefixes);
  std::vector<std::string> texts;
  for (const QelIceNat64Prefix* p = prefixes.begin; p != prefixes.end; ++p) {
    QelSocketAddress address;
    QelSocketAddressConstructFromIpAddressAndPort(&address, &p->prefix, 0);
    std::string text = Text(address);
    texts.push_back(text.substr(1, text.find(']') - 1) + "/" + std::to_string(p->length));
  }
  QelVector_QelNat64PrefixDestruct(&prefixes);
  QelHostDestruct(&host);
  return texts;
}

TEST_F(HostTest, Nat64PrefixDiscovery) {
  EXPECT_EQ(Prefixes({"64:ff9b::c000:aa"}), std::vector<std::string>{"64:ff9b::/96"});
  EXPECT_EQ(Prefixes({"64:ff9b::c000:aa", "64:ff9b::c000:ab"}), std::vector<std::string>{"64:ff9b::/96"});
  EXPECT_EQ(Prefixes({"2001:db8:c000:aa::"}), std::vector<std::string>{"2001:db8::/32"});
  EXPECT_EQ(Prefixes({"2001:db8:122:344:c0:0:aa00:0"}), std::vector<std::string>{"2001:db8:122:344::/64"});
  EXPECT_TRUE(Prefixes({"192.0.0.170"}).empty());
  EXPECT_TRUE(Prefixes({"2001:db8::1"}).empty());
  // Ambiguous at /32 (the address also matches at /64) without a partner
  // address: the longer length decides.
  EXPECT_EQ(Prefixes({"2001:db8:c000:aa:c0:0:aa00:0"}), std::vector<std::string>{"2001:db8:c000:aa::/64"});
  // With a partner embedding the other well-known address both lengths count.
  EXPECT_EQ(Prefixes({"2001:db8:c000:aa:c0:0:aa00:0", "2001:db8:c000:ab:c0:0:aa00:0"}),
            (std::vector<std::string>{"2001:db8::c0:0:aa00:0/32", "2001:db8:c000:aa::/64", "2001:db8:c000:ab::/64"}));
}

struct Delivery {
  std::atomic<int> calls{0};
  std::atomic<QelInt> status{-1};
  std::latch* hold = nullptr;
  std::latch* entered = nullptr;
  static void Record(QelHostRequest*, void* data, QelInt status, const QelHost*, QelInt) {
    Delivery* self = static_cast<Delivery*>(data);
    if (self->entered != nullptr) self->entered->count_down();
    if (self->hold != nullptr) self->hold->wait();
    self->status = status;
    ++self->calls;
  }
};

class HostServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_NE(QelHostServiceConstruct(&service_, 1, allocator_), nullptr);
    ASSERT_TRUE(QelHostServiceStart(&service_));
  }
  void TearDown() override {
    QelHostServiceDestruct(&service_);
    allocator_.ExpectNoLeaks();
    HostTest::TearDown();
  }
  qel::test::CountingAllocator allocator_;
  QelHostService service_;
};

TEST_F(HostServiceTest, LiteralRequestsCompleteAtCreation) {
  Delivery delivery;
  const QelHost* immediate = nullptr;
  QelHostRequest* request =
      QelHostServiceCreateRequestCStr(&service_, "192.0.2.7:3478", Delivery::Record, &delivery, &immediate);
  ASSERT_NE(request, nullptr);
  ASSERT_NE(immediate, nullptr);
  EXPECT_EQ(Text(immediate->addresses.begin[0]), "192.0.2.7:3478");
  EXPECT_FALSE(QelHostRequestNeedsInitiate(request, immediate));
  QelBool delivered = true;
  EXPECT_TRUE(QelHostRequestCancel(request, &delivered));
  EXPECT_FALSE(delivered);
  QelHostRequestRelease(request);
  EXPECT_EQ(delivery.calls, 0);
}

TEST_F(HostServiceTest, CancellationBeforeAndAfterTheWorkerConcurrency) {
  std::latch hold(1), entered(1);
  Delivery busy;
  busy.hold = &hold;
  busy.entered = &entered;
  const QelHost* immediate = nullptr;
  QelHostRequest* first =
      QelHostServiceCreateRequest(&service_, "localhost", 80, 0, Delivery::Record, &busy, &immediate);
  ASSERT_TRUE(QelHostRequestNeedsInitiate(first, immediate));
  ASSERT_TRUE(QelHostRequestInitiate(first));
  entered.wait();  // the only worker is inside the first callback
  Delivery waiting;
  QelHostRequest* second =
      QelHostServiceCreateRequest(&service_, "localhost", 81, 0, Delivery::Record, &waiting, &immediate);
  ASSERT_TRUE(QelHostRequestInitiate(second));
  EXPECT_FALSE(QelHostRequestInitiate(second));
  QelBool delivered = true;
  EXPECT_TRUE(QelHostRequestCancel(second, &delivered));
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(QelHostRequestCancel(second, &delivered));
  hold.count_down();
  EXPECT_TRUE(QelHostRequestCancel(first, &delivered));
  EXPECT_TRUE(delivered);
  EXPECT_EQ(busy.calls, 1);
  EXPECT_EQ(busy.status, QEL_HOSTSTATUS_OK);
  QelHostRequestRelease(first);
  QelHostRequestRelease(second);
  EXPECT_TRUE(QelHostServiceStop(&service_));
  EXPECT_EQ(waiting.calls, 0);
}

TEST_F(HostServiceTest, StopCancelsWhatIsInFlightAndIsFinalConcurrency) {
  std::latch hold(1), entered(1);
  Delivery busy;
  busy.hold = &hold;
  busy.entered = &entered;
  const QelHost* immediate = nullptr;
  QelHostRequest* first =
      QelHostServiceCreateRequest(&service_, "localhost", 80, 0, Delivery::Record, &busy, &immediate);
  ASSERT_TRUE(QelHostRequestInitiate(first));
  entered.wait();
  Delivery queued;
  QelHostRequest* second =
      QelHostServiceCreateRequest(&service_, "localhost", 81, 0, Delivery::Record, &queued, &immediate);
  ASSERT_TRUE(QelHostRequestInitiate(second));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hold.count_down();
  });
  EXPECT_TRUE(QelHostServiceStop(&service_));
  release.join();
  EXPECT_EQ(queued.calls, 0);
  EXPECT_FALSE(QelHostServiceStop(&service_));
  EXPECT_FALSE(QelHostServiceStart(&service_));
  QelHostRequest* refused =
      QelHostServiceCreateRequest(&service_, "localhost", 82, 0, Delivery::Record, &queued, &immediate);
  EXPECT_FALSE(QelHostRequestInitiate(refused));
  QelHostRequestRelease(refused);
  QelHostRequestRelease(first);
  QelHostRequestRelease(second);
}

TEST_F(HostTest, TheDefaultServiceIsMadeOnce) {
  QelHostService* service = QelHostServiceGetDefault();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(QelHostServiceGetDefault(), service);
}

// Resolution over the private hosts file: needs the NSS wrapper preloaded.
bool HostsFileInPlace() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("NSS_WRAPPER_HOSTS") != nullptr && preload != nullptr &&
         std::string(preload).find("nss_wrapper") != std::string::npos;
}

class HostsFileInterop : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (HostsFileInPlace()) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "libnss-wrapper is required (scripts/install-deps)";
    GTEST_SKIP() << "libnss-wrapper not preloaded";
  }
};

TEST_F(HostsFileInterop, NamesResolveInFileOrderWithThePort) {
  QelHost host;
  QelInt status = -1;
  ASSERT_NE(QelHostConstructFromAddressString(&host, "peer.example.test:5061", QelAllocatorGetDefault(), &status),
            nullptr);
  std::vector<std::string> texts;
  for (const QelSocketAddress* a = host.addresses.begin; a != host.addresses.end; ++a) texts.push_back(Text(*a));
  EXPECT_EQ(texts, (std::vector<std::string>{"192.0.2.10:5061", "[2001:db8::10]:5061"}));
  QelHostDestruct(&host);
  ASSERT_NE(QelHostConstruct(&host, "peer.example.test", 1, QEL_ADDRESSFAMILY_IPv6, QelAllocatorGetDefault(), &status),
            nullptr);
  ASSERT_EQ(host.addresses.end - host.addresses.begin, 1);
  EXPECT_EQ(Text(host.addresses.begin[0]), "[2001:db8::10]:1");
  QelHostDestruct(&host);
}

TEST_F(HostsFileInterop, TheDefaultServiceDiscoversTheNat64Prefix) {
  struct Result {
    std::latch done{1};
    std::vector<std::string> prefixes;
    static void Found(QelHostRequest*, void* data, QelInt status, const QelHost* host, QelInt) {
      Result* self = static_cast<Result*>(data);
      EXPECT_EQ(status, QEL_HOSTSTATUS_OK);
      QelVector_QelIceNat64Prefix prefixes;
      QelVector_QelNat64PrefixConstructN(&prefixes, 0, nullptr, QelAllocatorGetDefault());
      if (host != nullptr && QelHostFindNat64Prefixes(host, &prefixes)) {
        for (const QelIceNat64Prefix* p = prefixes.begin; p != prefixes.end; ++p) {
          self->prefixes.push_back(std::to_string(p->prefix.address[0]) + ":" + std::to_string(p->prefix.address[1]) +
                                   ":" + std::to_string(p->prefix.address[3]) + "/" + std::to_string(p->length));
        }
      }
      QelVector_QelNat64PrefixDestruct(&prefixes);
      self->done.count_down();
    }
  } result;
  const QelHost* immediate = nullptr;
  QelHostRequest* request = QelHostServiceCreateRequest(QelHostServiceGetDefault(), "ipv4only.arpa", 0,
                                                        QEL_ADDRESSFAMILY_IPv6, Result::Found, &result, &immediate);
  ASSERT_TRUE(QelHostRequestInitiate(request));
  result.done.wait();
  EXPECT_EQ(result.prefixes, std::vector<std::string>{"0:100:155/96"});  // 64:ff9b::/96
  QelHostRequestRelease(request);
}

}  // namespace

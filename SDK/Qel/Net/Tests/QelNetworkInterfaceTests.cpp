// Interface lists and their monitoring: the system's list, the change
// classification, subscriptions, and (in a network namespace the test makes)
// an address that disappears under a listener.
#include "Net/Private/QelNetworkInterfaceChanges.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelNetworkInterfaceListener.h"
#include "Net/QelNetworkInterfaceMonitor.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using qel::test::Ip;

class NetworkInterfaceTest : public qel::test::NetTest {};

QelSocketAddress Address(const char* text) {
  QelSocketAddress address{};
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text, std::strlen(text)));
  return address;
}

const QelUint8 kMac[] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};

// Interfaces with address carry a made-up Ethernet address.
QelNetworkInterface Entry(const char* name, bool enabled, QelUint type, const char* address) {
  QelNetworkInterface entry{};
  if (address == nullptr) {
    EXPECT_TRUE(QelNetworkInterfaceConstructWithoutAddress(&entry, name, type, nullptr, 0, QelAllocatorGetDefault()));
  } else {
    const QelSocketAddress socketAddress = Address(address);
    EXPECT_TRUE(QelNetworkInterfaceConstruct(&entry, name, enabled, type, &socketAddress, kMac, sizeof kMac,
                                             QelAllocatorGetDefault()));
  }
  return entry;
}

struct List {
  QelVector_QelNetworkInterface vector;
  explicit List(std::initializer_list<QelNetworkInterface> entries) {
    QelVector_QelNetworkInterfaceConstructN(&vector, 0, nullptr, QelAllocatorGetDefault());
    for (QelNetworkInterface entry : entries) {
      QelVector_QelNetworkInterfacePushBack(&vector, &entry);
      QelNetworkInterfaceDestruct(&entry);
    }
  }
  ~List() { QelVector_QelNetworkInterfaceDestruct(&vector); }
};

TEST_F(NetworkInterfaceTest, TheSystemListHasTheLoopback) {
  List interfaces({});
  ASSERT_TRUE(QelNetworkInterfaceGetInterfaces(&interfaces.vector, QelAllocatorGetDefault()));
  bool loopback = false;
  for (const QelNetworkInterface* e = interfaces.vector.begin; e != interfaces.vector.end; ++e) {
    loopback |= e->type == QEL_NETWORKINTERFACETYPE_Loopback && QelIpAddressIsLoopback(&e->address.address);
  }
  EXPECT_TRUE(loopback);
}

TEST_F(NetworkInterfaceTest, TypeTexts) {
  EXPECT_STREQ(QelNetworkInterfaceTypeToString(QEL_NETWORKINTERFACETYPE_Unknown), "unknown interface type");
  EXPECT_STREQ(QelNetworkInterfaceTypeToString(QEL_NETWORKINTERFACETYPE_WiredEthernet), "wired ethernet");
  EXPECT_STREQ(QelNetworkInterfaceTypeToString(QEL_NETWORKINTERFACETYPE_NotApplicable), "not applicable");
  EXPECT_STREQ(QelNetworkInterfaceTypeToString(7), "invalid type");
}

TEST_F(NetworkInterfaceTest, AnUnspecifiedAddressGivesTheEntryWithoutAddress) {
  for (const char* text : {"0.0.0.0", "[::]"}) {
    QelNetworkInterface entry;
    const QelSocketAddress unspecified = Address(text);
    ASSERT_TRUE(QelNetworkInterfaceConstruct(&entry, "eth0", true, QEL_NETWORKINTERFACETYPE_WiredEthernet, &unspecified,
                                             kMac, sizeof kMac, QelAllocatorGetDefault()));
    EXPECT_FALSE(entry.up) << text;
    EXPECT_EQ(entry.address.address.family, QEL_ADDRESSFAMILY_IPv4) << text;
    EXPECT_TRUE(QelIpAddressIsUnspecified(&entry.address.address)) << text;
    EXPECT_EQ(entry.hardwareAddressLength, sizeof kMac) << text;
    QelNetworkInterfaceDestruct(&entry);
  }
}

TEST_F(NetworkInterfaceTest, AnAddressWithAPortIsRefused) {
  QelNetworkInterface entry;
  const QelSocketAddress withPort = Address("192.0.2.1:80");
  EXPECT_EQ(QelNetworkInterfaceConstruct(&entry, "eth0", true, 1, &withPort, nullptr, 0, QelAllocatorGetDefault()),
            nullptr);
}

TEST_F(NetworkInterfaceTest, ALongHardwareAddressKeepsItsFirstEightBytes) {
  QelUint8 infiniband[20];
  for (QelUint8 i = 0; i < sizeof infiniband; ++i) infiniband[i] = static_cast<QelUint8>(i + 1);
  QelNetworkInterface entry;
  ASSERT_TRUE(QelNetworkInterfaceConstructWithoutAddress(&entry, "ib0", 0, infiniband, sizeof infiniband,
                                                         QelAllocatorGetDefault()));
  EXPECT_EQ(entry.hardwareAddressLength, 8u);
  EXPECT_EQ(std::memcmp(entry.hardwareAddress, infiniband, 8), 0);
  QelNetworkInterfaceDestruct(&entry);
}

TEST_F(NetworkInterfaceTest, EqualityComparesAllButTheScopeId) {
  const List base({Entry("eth0", true, 1, "[fe80::1%2]")});
  struct Case {
    const char* what;
    QelNetworkInterface other;
    bool equal;
  };
  QelNetworkInterface otherMac = Entry("eth0", true, 1, "[fe80::1%2]");
  otherMac.hardwareAddress[5] ^= 1;
  const List cases({Entry("eth0", true, 1, "[fe80::1%7]"), Entry("eth1", true, 1, "[fe80::1%2]"),
                    Entry("eth0", true, 2, "[fe80::1%2]"), Entry("eth0", false, 1, "[fe80::1%2]"),
                    Entry("eth0", true, 1, "[fe80::2%2]"), otherMac});
  const bool expected[] = {true, false, false, false, false, false};
  for (QelSizeT i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(QelNetworkInterfaceEqual(base.vector.begin, cases.vector.begin + i), expected[i]) << "case " << i;
  }
}

TEST_F(NetworkInterfaceTest, CopyAndAssignKeepEveryField) {
  const List source({Entry("eth0", true, 1, "[2001:db8::1]")});
  QelNetworkInterface copy;
  ASSERT_TRUE(QelNetworkInterfaceConstructCopy(&copy, source.vector.begin));
  EXPECT_TRUE(QelNetworkInterfaceEqual(&copy, source.vector.begin));
  QelNetworkInterface assigned = Entry("wlan0", false, 2, nullptr);
  ASSERT_TRUE(QelNetworkInterfaceAssign(&assigned, source.vector.begin));
  EXPECT_TRUE(QelNetworkInterfaceEqual(&assigned, source.vector.begin));
  EXPECT_EQ(assigned.hardwareAddressLength, sizeof kMac);
  QelNetworkInterfaceDestruct(&copy);
  QelNetworkInterfaceDestruct(&assigned);
}

TEST_F(NetworkInterfaceTest, ChangesAreClassified) {
  const List before({Entry("lo", true, 4, "127.0.0.1"), Entry("eth0", true, 1, "192.0.2.1")});
  const List linkLocal(
      {Entry("lo", true, 4, "127.0.0.1"), Entry("eth0", true, 1, "192.0.2.1"), Entry("eth0", true, 1, "[fe80::1]")});
  const List loopbackOnly({Entry("lo", true, 4, "127.0.0.2"), Entry("eth0", true, 1, "192.0.2.1")});
  const List gone({Entry("lo", true, 4, "127.0.0.1"), Entry("eth0", false, 1, nullptr)});
  auto changes = qel::net::CompareInterfaces(&before.vector, &before.vector);
  EXPECT_FALSE(changes.changed);
  changes = qel::net::CompareInterfaces(&linkLocal.vector, &before.vector);
  EXPECT_TRUE(changes.changed && changes.activeChanged);
  EXPECT_FALSE(changes.nonLinkLocalChanged || changes.activeNonLinkLocalChanged);
  changes = qel::net::CompareInterfaces(&loopbackOnly.vector, &before.vector);
  EXPECT_TRUE(changes.changed && changes.nonLinkLocalChanged);
  EXPECT_FALSE(changes.activeChanged);
  changes = qel::net::CompareInterfaces(&gone.vector, &before.vector);
  EXPECT_TRUE(changes.activeChanged && changes.nonLinkLocalChanged && changes.activeNonLinkLocalChanged);
}

template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

struct Reports {
  std::atomic<int> count{0};
  static void Record(QelNetworkInterfaceMonitor*, const QelVector_QelNetworkInterface*, void* data) {
    ++static_cast<Reports*>(data)->count;
  }
};

TEST_F(NetworkInterfaceTest, ANewSubscriberHearsOnceEvenWithoutChange) {
  QelNetworkInterfaceMonitor first, second;
  ASSERT_TRUE(QelNetworkInterfaceMonitorConstruct(&first, QelAllocatorGetDefault()));
  ASSERT_TRUE(QelNetworkInterfaceMonitorConstruct(&second, QelAllocatorGetDefault()));
  Reports one, two;
  ASSERT_TRUE(QelNetworkInterfaceMonitorStart(&first, Reports::Record, &one));
  EXPECT_TRUE(Eventually([&] { return one.count == 1; }));
  ASSERT_TRUE(QelNetworkInterfaceMonitorStart(&second, Reports::Record, &two));
  EXPECT_TRUE(Eventually([&] { return two.count == 1; }));
  QelNetworkInterfaceMonitorCheckNow(&first);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(one.count, 1);
  List copy({});
  EXPECT_TRUE(QelNetworkInterfaceMonitorGetInterfaces(&first, &copy.vector));
  EXPECT_NE(copy.vector.begin, copy.vector.end);
  QelNetworkInterfaceMonitorDestruct(&first);
  QelNetworkInterfaceMonitorDestruct(&second);
  EXPECT_EQ(first.manager, nullptr);
}

// The manager outlives the monitor that made it while others hold it, so it
// keeps nothing from that monitor's allocator: the owner of the first
// monitor may free its allocator once the monitor is gone.
TEST_F(NetworkInterfaceTest, TheManagerKeepsNothingOfTheFirstMonitorsAllocator) {
  qel::test::CountingAllocator firstAllocator;
  QelNetworkInterfaceMonitor first, second;
  ASSERT_TRUE(QelNetworkInterfaceMonitorConstruct(&first, firstAllocator));
  ASSERT_TRUE(QelNetworkInterfaceMonitorConstruct(&second, QelAllocatorGetDefault()));
  Reports one, two;
  ASSERT_TRUE(QelNetworkInterfaceMonitorStart(&first, Reports::Record, &one));
  ASSERT_TRUE(QelNetworkInterfaceMonitorStart(&second, Reports::Record, &two));
  QelNetworkInterfaceMonitorDestruct(&first);
  EXPECT_EQ(firstAllocator.liveBlocks(), 0u);
  QelNetworkInterfaceMonitorCheckNow(&second);
  EXPECT_EQ(firstAllocator.liveBlocks(), 0u);
  QelNetworkInterfaceMonitorDestruct(&second);
}

// Runs the body on a thread of its own inside a new network namespace with
// the loopback up; false when namespaces are not available here.

// Read under the listener manager's lock: its thread changes them.
QelNetworkInterfaceMonitor* MonitorOf(QelNetworkInterfaceListenerManager* manager) {
  qel::MutexLock lock(&manager->lock);
  return manager->monitor;
}

bool Started(QelNetworkInterfaceListenerManager* manager, QelNetworkInterfaceListener* listener) {
  qel::MutexLock lock(&manager->lock);
  return listener->started;
}

class NetworkNamespaceInterop : public NetworkInterfaceTest {
 protected:
  void Require(bool made) {
    if (made) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "network namespaces are not available";
    GTEST_SKIP() << "network namespaces are not available";
  }
};

bool Lists(const char* text) {
  QelIpAddress wanted;
  QelIpAddressConstructFromString(&wanted, text);
  List interfaces({});
  EXPECT_TRUE(QelNetworkInterfaceGetInterfaces(&interfaces.vector, QelAllocatorGetDefault()));
  for (const QelNetworkInterface* e = interfaces.vector.begin; e != interfaces.vector.end; ++e) {
    if (QelIpAddressEqual(&e->address.address, &wanted)) return true;
  }
  return false;
}

TEST_F(NetworkNamespaceInterop, TentativeIpv6AddressesAreLeftOut) {
  Require(qel::test::InNetworkNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    ASSERT_EQ(Ip("addr add 2001:db8::2/64 dev qel0 nodad"), 0);
    EXPECT_TRUE(Lists("2001:db8::2"));
    // Right after being added an address is tentative while the system checks
    // for duplicates, when the system does that check at all.
    ASSERT_EQ(Ip("addr add 2001:db8::3/64 dev qel0"), 0);
    const bool tentative = std::system("ip -6 addr show dev qel0 tentative | grep -q 2001:db8::3") == 0;
    EXPECT_EQ(Lists("2001:db8::3"), !tentative);
  }));
}

TEST_F(NetworkNamespaceInterop, DeprecatedIpv6AddressesAreLeftOut) {
  Require(qel::test::InNetworkNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    ASSERT_EQ(Ip("addr add 2001:db8::4/64 dev qel0 nodad preferred_lft 0"), 0);
    ASSERT_EQ(Ip("addr add 2001:db8::5/64 dev qel0 nodad"), 0);
    EXPECT_FALSE(Lists("2001:db8::4"));
    EXPECT_TRUE(Lists("2001:db8::5"));
  }));
}

// An operational interface gives one entry per address, all with its name,
// kind and link-layer address; one that is down gives one entry without
// address.
TEST_F(NetworkNamespaceInterop, EntriesCarryNameKindAndHardwareAddress) {
  Require(qel::test::InNetworkNamespace([] {
    ASSERT_EQ(Ip("link add qel0 address 02:00:5e:10:00:01 type veth peer name qel1 address 02:00:5e:10:00:02"), 0);
    // No link-local addresses: their duplicate check would make the count vary.
    ASSERT_EQ(Ip("link set qel0 addrgenmode none"), 0);
    ASSERT_EQ(Ip("link set qel1 addrgenmode none"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    ASSERT_EQ(Ip("addr add 2001:db8::1/64 dev qel0 nodad"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.2/24 dev qel1"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    List interfaces({});
    // A veth pair reports itself running a moment after both ends are up.
    const auto qel0Running = [&] {
      for (const QelNetworkInterface* e = interfaces.vector.begin; e != interfaces.vector.end; ++e) {
        if (std::strcmp(QelStringCStr(&e->name), "qel0") == 0 && e->up) return true;
      }
      return false;
    };
    for (int tries = 0; tries < 200; ++tries) {
      ASSERT_TRUE(QelNetworkInterfaceGetInterfaces(&interfaces.vector, QelAllocatorGetDefault()));
      if (qel0Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QelUint8 mac0[] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
    int qel0 = 0;
    for (const QelNetworkInterface* e = interfaces.vector.begin; e != interfaces.vector.end; ++e) {
      if (std::strcmp(QelStringCStr(&e->name), "qel0") != 0) continue;
      ++qel0;
      EXPECT_TRUE(e->up);
      EXPECT_EQ(e->type, QEL_NETWORKINTERFACETYPE_WiredEthernet);
      ASSERT_EQ(e->hardwareAddressLength, sizeof mac0);
      EXPECT_EQ(std::memcmp(e->hardwareAddress, mac0, sizeof mac0), 0);
      EXPECT_EQ(e->hardwareAddress[6] | e->hardwareAddress[7], 0);
    }
    EXPECT_EQ(qel0, 2);
    ASSERT_EQ(Ip("link set qel1 down"), 0);
    ASSERT_TRUE(QelNetworkInterfaceGetInterfaces(&interfaces.vector, QelAllocatorGetDefault()));
    int qel1 = 0;
    for (const QelNetworkInterface* e = interfaces.vector.begin; e != interfaces.vector.end; ++e) {
      if (std::strcmp(QelStringCStr(&e->name), "qel1") != 0) continue;
      ++qel1;
      EXPECT_FALSE(e->up);
      EXPECT_EQ(e->address.address.family, QEL_ADDRESSFAMILY_IPv4);
      EXPECT_TRUE(QelIpAddressIsUnspecified(&e->address.address));
      EXPECT_EQ(e->hardwareAddressLength, 6u);
    }
    EXPECT_EQ(qel1, 1);
  }));
}

TEST_F(NetworkNamespaceInterop, AddressRemovalReachesItsListenersOnce) {
  struct Removed {
    std::atomic<int> calls{0};
    static void Record(QelNetworkInterfaceListener**, QelNetworkInterfaceListenerManager*, void* data) {
      ++static_cast<Removed*>(data)->calls;
    }
  };
  Require(qel::test::InNetworkNamespace([] {
    ASSERT_EQ(Ip("link add qel0 type veth peer name qel1"), 0);
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    ASSERT_EQ(Ip("link set qel0 up"), 0);
    ASSERT_EQ(Ip("link set qel1 up"), 0);
    QelNetworkInterfaceMonitor monitor;
    ASSERT_TRUE(QelNetworkInterfaceMonitorConstruct(&monitor, QelAllocatorGetDefault()));
    Reports reports;
    ASSERT_TRUE(QelNetworkInterfaceMonitorStart(&monitor, Reports::Record, &reports));
    ASSERT_TRUE(Eventually([&] { return reports.count == 1; }));

    QelNetworkInterfaceListenerManager manager;
    QelNetworkInterfaceListenerManagerConstruct(&manager, QelAllocatorGetDefault());
    Removed first, second;
    QelNetworkInterfaceListener *a = nullptr, *b = nullptr;
    ASSERT_NE(QelNetworkInterfaceListenerConstruct(&a, &manager, Removed::Record, &first, QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(QelNetworkInterfaceListenerConstruct(&b, &manager, Removed::Record, &second, QelAllocatorGetDefault()),
              nullptr);
    const QelSocketAddress watched = [] {
      QelSocketAddress address{};
      QelSocketAddressConstructFromString(&address, "192.0.2.1:5060", 14);
      return address;
    }();
    ASSERT_TRUE(QelNetworkInterfaceListenerStart(&a, &watched));
    ASSERT_TRUE(QelNetworkInterfaceListenerStart(&b, &watched));
    QelNetworkInterfaceMonitorCheckNow(&monitor);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(first.calls + second.calls, 0);

    ASSERT_EQ(Ip("addr del 192.0.2.1/24 dev qel0"), 0);
    QelNetworkInterfaceMonitorCheckNow(&monitor);
    EXPECT_TRUE(Eventually([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_TRUE(Eventually([&] { return reports.count >= 2; }));  // an active address changed
    EXPECT_FALSE(Started(&manager, a));
    // The address is gone: its watch and the transport's monitor ended.
    EXPECT_TRUE(Eventually([&] { return MonitorOf(&manager) == nullptr; }));

    const int beforeAdd = reports.count;
    ASSERT_EQ(Ip("addr add 192.0.2.1/24 dev qel0"), 0);
    QelNetworkInterfaceMonitorCheckNow(&monitor);
    EXPECT_TRUE(Eventually([&] { return reports.count > beforeAdd; }));  // the address came back
    ASSERT_TRUE(QelNetworkInterfaceListenerStart(&a, &watched));
    EXPECT_TRUE(QelNetworkInterfaceListenerStop(&a));
    EXPECT_EQ(MonitorOf(&manager), nullptr);
    QelNetworkInterfaceListenerDestruct(&a);
    QelNetworkInterfaceListenerDestruct(&b);
    QelNetworkInterfaceListenerManagerStop(&manager);
    QelNetworkInterfaceListener* refused = nullptr;
    EXPECT_EQ(
        QelNetworkInterfaceListenerConstruct(&refused, &manager, Removed::Record, &first, QelAllocatorGetDefault()),
        nullptr);
    QelNetworkInterfaceListenerManagerDestruct(&manager);
    QelNetworkInterfaceMonitorDestruct(&monitor);
    EXPECT_EQ(first.calls, 1);
  }));
}

}  // namespace

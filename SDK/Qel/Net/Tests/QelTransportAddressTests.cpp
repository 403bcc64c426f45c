// Transport address records: the initial record, copies of exactly the
// members present, plug-in data through the owning transport, names, and the
// interface list made into local addresses.
#include "Net/QelNetworkInterface.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TransportAddressTest : public qel::test::NetTest {};

// A transport that owns one int of plug-in data per address, counting copies
// and frees, and can be told to fail its copy.
struct CountingTransport {
  QelTransport base;
  QelTransportPlugIn table{};
  int copies = 0;
  int frees = 0;
  bool failCopy = false;
};

CountingTransport* Self(QelTransport* transport) { return reinterpret_cast<CountingTransport*>(transport); }

QelBool CopyData(QelTransport* transport, QelTransportAddress* destination, const QelTransportAddress*,
                 const void* data) {
  if (Self(transport)->failCopy) return false;
  ++Self(transport)->copies;
  return QelTransportAddressSetPlugInData(destination, new int(*static_cast<const int*>(data)));
}

void DestroyData(QelTransport* transport, QelTransportAddress*, void* data) {
  ++Self(transport)->frees;
  delete static_cast<int*>(data);
}

const char* Name(QelTransport*) { return "COUNT"; }
QelBool No(QelTransport*) { return false; }

struct TransportFixture {
  CountingTransport transport;
  explicit TransportFixture(bool withData) {
    transport.base.table = &transport.table;
    transport.table.GetAddressType = Name;
    transport.table.GetPlugInName = Name;
    transport.table.IsReliable = No;
    transport.table.IsDatagram = No;
    transport.table.PreservesMessageBoundaries = No;
    transport.table.IsRelayed = No;
    if (withData) {
      transport.table.CopyAddressPlugInData = CopyData;
      transport.table.DestroyAddressPlugInData = DestroyData;
    }
  }
  QelTransport* Base() { return &transport.base; }
};

TEST_F(TransportAddressTest, StartsFromTheInitialRecord) {
  TransportFixture fixture(false);
  QelTransportAddress address;
  ASSERT_EQ(QelTransportAddressConstruct(&address, fixture.Base()), &address);
  EXPECT_EQ(address.flags, 0x180u);
  EXPECT_EQ(QelTransportAddressGetMinPort(&address), 0);
  EXPECT_EQ(QelTransportAddressGetMaxPort(&address), 65535);
  EXPECT_EQ(QelTransportAddressGetState(&address), QEL_TRANSPORTADDRESSSTATE_Valid);
  EXPECT_EQ(QelTransportAddressGetSocketAddress(&address), nullptr);
  EXPECT_EQ(QelTransportAddressGetFoundation(&address), nullptr);
  QelTransportAddressDestruct(&address);
}

TEST_F(TransportAddressTest, CopyHasExactlyTheSourceFlags) {
  TransportFixture fixture(false);
  QelTransportAddress source;
  const QelSocketAddress endpoint = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv6, 5060);
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&source, fixture.Base(), &endpoint), nullptr);
  ASSERT_TRUE(QelTransportAddressSetFoundation(&source, "-pending-", QelAllocatorGetDefault()));
  ASSERT_TRUE(QelTransportAddressSetFoundation(&source, "1", QelAllocatorGetDefault()));
  QelTransportAddressSetPriority(&source, 7);
  QelTransportAddressSetType(&source, QEL_TRANSPORTADDRESSTYPE_Relay);
  QelTransportAddressSetDefaultCandidate(&source, true);
  source.flags &= ~(QEL_TRANSPORTADDRESS_HAS_MINPORT | QEL_TRANSPORTADDRESS_HAS_MAXPORT);
  source.minPort = 10;
  source.maxPort = 20;

  QelTransportAddress copy;
  ASSERT_EQ(QelTransportAddressConstructCopy(&copy, &source), &copy);
  EXPECT_EQ(copy.flags, source.flags);
  EXPECT_EQ(QelTransportAddressGetMinPort(&copy), 0);
  EXPECT_EQ(QelTransportAddressGetMaxPort(&copy), 65535);
  EXPECT_STREQ(QelStringCStr(QelTransportAddressGetFoundation(&copy)), "1");
  EXPECT_EQ(*QelTransportAddressGetPriority(&copy), 7u);
  EXPECT_TRUE(QelTransportAddressGetDefaultCandidate(&copy));
  EXPECT_TRUE(QelSocketAddressEqual(QelTransportAddressGetSocketAddress(&copy), &endpoint));
  EXPECT_EQ(QelTransportAddressAssign(&copy, &copy), &copy);
  QelTransportAddressDestruct(&copy);
  QelTransportAddressDestruct(&source);
}

TEST_F(TransportAddressTest, PlugInDataIsCopiedAndFreedByTheTransport) {
  TransportFixture fixture(true);
  QelTransportAddress source;
  ASSERT_NE(QelTransportAddressConstruct(&source, fixture.Base()), nullptr);
  QelTransportAddressSetPlugInData(&source, new int(42));
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstructCopy(&copy, &source), nullptr);
  EXPECT_EQ(fixture.transport.copies, 1);
  EXPECT_NE(QelTransportAddressGetPlugInData(&copy), QelTransportAddressGetPlugInData(&source));
  EXPECT_EQ(*static_cast<int*>(QelTransportAddressGetPlugInData(&copy)), 42);
  QelTransportAddressSetPlugInData(&copy,
                                   new int(1));  // frees the copied data first
  EXPECT_EQ(fixture.transport.frees, 1);

  fixture.transport.failCopy = true;
  QelTransportAddress failed;
  QelTransportAddressSetFoundation(&source, "f", QelAllocatorGetDefault());
  EXPECT_EQ(QelTransportAddressConstructCopy(&failed, &source), nullptr);
  EXPECT_EQ(failed.flags, 0u);
  EXPECT_EQ(QelTransportAddressAssign(&copy, &source), nullptr);
  EXPECT_EQ(copy.flags, 0u);
  QelTransportAddressDestruct(&source);
  EXPECT_EQ(fixture.transport.frees, 3);
}

TEST_F(TransportAddressTest, AddressWithoutPlugInDataNeverCallsTheTransport) {
  TransportFixture fixture(true);
  fixture.transport.failCopy = true;
  QelTransportAddress source;
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstruct(&source, fixture.Base()), nullptr);
  EXPECT_NE(QelTransportAddressConstructCopy(&copy, &source), nullptr);
  QelTransportAddressDestruct(&copy);
  QelTransportAddressDestruct(&source);
  EXPECT_EQ(fixture.transport.frees, 0);
}

// Without a transport parser the text must be a whole endpoint; a port out of
// range is refused rather than cut to 16 bits.
TEST_F(TransportAddressTest, ConstructFromStringTable) {
  TransportFixture fixture(false);
  const struct {
    const char* text;
    bool valid;
    bool hasSocketAddress;
  } cases[] = {
      {"", true, false},
      {"192.0.2.1:5060", true, true},
      {"[fe80::1%3]:80", true, true},
      {"192.0.2.1:65536", false, false},
      {"192.0.2.1:70000", false, false},
      {"192.0.2.1", false, false},
      {"host.example:80", false, false},
  };
  for (const auto& c : cases) {
    QelTransportAddress address;
    const bool built =
        QelTransportAddressConstructFromString(&address, fixture.Base(), c.text, std::strlen(c.text)) != nullptr;
    EXPECT_EQ(built, c.valid) << c.text;
    if (!built) continue;
    EXPECT_EQ(QelTransportAddressGetSocketAddress(&address) != nullptr, c.hasSocketAddress) << c.text;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QelTransportAddressGetAddressAsStr(&address, text, sizeof text);
    EXPECT_STREQ(text, c.text);
    QelTransportAddressDestruct(&address);
  }
}

TEST(TransportAddressNames, ConvertBothWays) {
  EXPECT_STREQ(QelTransportAddressTypeToString(0), "xxx-invalid-transport-address-type");
  EXPECT_STREQ(QelTransportAddressTypeToString(QEL_TRANSPORTADDRESSTYPE_Srflx), "srflx");
  QelUint type = 0;
  EXPECT_TRUE(QelTransportAddressTypeFromString("Relay", &type));
  EXPECT_EQ(type, QEL_TRANSPORTADDRESSTYPE_Relay);
  EXPECT_TRUE(QelTransportAddressTypeFromString("HOST", &type));
  EXPECT_EQ(type, QEL_TRANSPORTADDRESSTYPE_Host);
  EXPECT_FALSE(QelTransportAddressTypeFromString("hostx", &type));
  EXPECT_EQ(type, QEL_TRANSPORTADDRESSTYPE_Host);
  EXPECT_STREQ(QelTransportAddressStateToString(QEL_TRANSPORTADDRESSSTATE_Duplicate), "duplicate");
  EXPECT_STREQ(QelTransportAddressStateToString(5), "xxx-invalid-transport-address-state");
  QelUint mode = 0;
  EXPECT_TRUE(QelTransportConnectionModeFromString("SO", &mode));
  EXPECT_STREQ(QelTransportConnectionModeToString(mode), "so");
  EXPECT_STREQ(QelTransportConnectionModeToString(4), "xxx-invalid-transport-connection-mode");
}

QelNetworkInterface Interface(const char* name, bool up, QelUint type, const char* address) {
  QelSocketAddress socketAddress{};
  QelSocketAddressConstructFromString(&socketAddress, address, std::strlen(address));
  QelNetworkInterface entry{};
  QelNetworkInterfaceConstruct(&entry, name, up, type, &socketAddress, nullptr, 0, QelAllocatorGetDefault());
  return entry;
}

TEST_F(TransportAddressTest, BuildsOneAddressPerUsableInterface) {
  TransportFixture fixture(false);
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructN(&interfaces, 0, nullptr, QelAllocatorGetDefault());
  QelNetworkInterface entries[] = {
      Interface("lo", true, QEL_NETWORKINTERFACETYPE_Loopback, "127.0.0.1"),
      Interface("eth0", true, QEL_NETWORKINTERFACETYPE_WiredEthernet, "192.0.2.7"),
      Interface("eth1", false, QEL_NETWORKINTERFACETYPE_WiredEthernet, "192.0.2.8"),
      Interface("eth0", true, QEL_NETWORKINTERFACETYPE_WiredEthernet, "[2001:db8::7]"),
  };
  for (QelNetworkInterface& entry : entries) {
    ASSERT_TRUE(QelVector_QelNetworkInterfacePushBack(&interfaces, &entry));
    QelNetworkInterfaceDestruct(&entry);
  }
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructN(&addresses, 0, nullptr, QelAllocatorGetDefault());
  ASSERT_TRUE(QelTransportAddressBuildVectorFromNetworkInterfaces(&addresses, &interfaces, fixture.Base()));
  ASSERT_EQ(addresses.end - addresses.begin, 2);
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  EXPECT_STREQ(QelTransportAddressGetAddressAsStr(&addresses.begin[0], text, sizeof text), "192.0.2.7:0");
  EXPECT_STREQ(QelTransportAddressGetAddressAsStr(&addresses.begin[1], text, sizeof text), "[2001:db8::7]:0");
  QelVector_QelTransportAddressDestruct(&addresses);
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
}

}  // namespace

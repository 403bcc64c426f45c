// The transport registry and the generic calls' answers for empty slots.
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

namespace {

class TransportManagerTest : public qel::test::NetTest {};

template <const char* kType>
const char* TypeOf(QelTransport*) {
  return kType;
}
constexpr char kTls[] = "TLS";
constexpr char kUdp[] = "UDP";
QelBool TransportManagerNo(QelTransport*) { return false; }

struct NamedTransport {
  QelTransport base;
  QelTransportPlugIn table{};
  explicit NamedTransport(QelTransportGetTextFunction type) {
    base.table = &table;
    table.GetAddressType = type;
    table.GetPlugInName = type;
    table.IsReliable = table.IsDatagram = table.PreservesMessageBoundaries = table.IsRelayed = TransportManagerNo;
  }
};

TEST_F(TransportManagerTest, FirstRegistrationOfATypeStays) {
  QelTransportManager* manager = QelTransportManagerGetDefault();
  ASSERT_NE(manager, nullptr);
  NamedTransport first(TypeOf<kTls>);
  NamedTransport second(TypeOf<kTls>);
  EXPECT_TRUE(QelTransportManagerRegisterTransport(manager, &first.base));
  EXPECT_FALSE(QelTransportManagerRegisterTransport(manager, &second.base));
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "TLS"), &first.base);
  QelTransportManagerUnregisterTransport(manager, &second.base);
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "TLS"), &first.base);
  QelTransportManagerUnregisterTransport(manager, &first.base);
  EXPECT_EQ(QelTransportManagerGetTransport(manager, "TLS"), nullptr);
}

TEST_F(TransportManagerTest, TypesCompareCaseSensitively) {
  QelTransportManager manager;
  ASSERT_NE(QelTransportManagerConstruct(&manager, QelAllocatorGetDefault()), nullptr);
  NamedTransport udp(TypeOf<kUdp>);
  ASSERT_TRUE(QelTransportManagerRegisterTransport(&manager, &udp.base));
  EXPECT_EQ(QelTransportManagerGetTransport(&manager, "udp"), nullptr);
  EXPECT_EQ(QelTransportManagerGetTransport(&manager, "UDP"), &udp.base);
  QelTransportManagerUnregisterTransport(&manager, &udp.base);
  QelTransportManagerUnregisterTransport(&manager, &udp.base);  // not registered: a warning only
  QelTransportManagerDestruct(&manager);
}

TEST(TransportCalls, EmptyOptionalConnectionSlots) {
  QelTransportConnectionPlugIn table{};
  QelTransportConnection connection{&table};
  QelInt value = 0;
  QelUint8 flag = 0;
  EXPECT_FALSE(QelTransportConnectionGetSendBufferSize(&connection, &value));
  EXPECT_FALSE(QelTransportConnectionSetPrecedence(&connection, 46));
  EXPECT_FALSE(QelTransportConnectionGetSecure(&connection, &flag));
  EXPECT_TRUE(QelTransportConnectionGetOptionFlag(&connection, &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(QelTransportConnectionSetOptionFlag(&connection, 0));
}

TEST(TransportCalls, SocketWithoutStartSlotsFailsWithTheCatchAll) {
  QelTransportSocketPlugIn table{};
  QelTransportSocketBase socket;
  ASSERT_NE(QelTransportSocketBaseConstruct(&socket, &table), nullptr);
  QelInt status = 0;
  EXPECT_FALSE(QelTransportSocketStart(&socket, nullptr, &status));
  EXPECT_EQ(status, QEL_SOCKETSTATUS_MiscError);
  QelTransportSocketBaseDestruct(&socket);
}

}  // namespace

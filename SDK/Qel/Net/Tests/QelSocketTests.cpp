// Sockets over loopback: statuses, addresses, datagram and stream pairs,
// refused and reset connections, options.
#include "Net/QelSocket.h"
#include "Net/Tests/QelNetTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace {

using qel::test::LocalAddressOf;
using qel::test::Loopback;

class SocketTest : public qel::test::NetTest {};

TEST_F(SocketTest, ErrorNumbersMapOntoStatuses) {
  const struct {
    int error;
    QelSocketStatus status;
  } cases[] = {
      {0, QEL_SOCKETSTATUS_Ok},
      {EAGAIN, QEL_SOCKETSTATUS_WouldBlock},
      {EINPROGRESS, QEL_SOCKETSTATUS_InProgress},
      {EALREADY, QEL_SOCKETSTATUS_InProgress},
      {ECONNRESET, QEL_SOCKETSTATUS_ConnectionReset},
      {ECONNREFUSED, QEL_SOCKETSTATUS_ConnectionRefused},
      {EPIPE, QEL_SOCKETSTATUS_SocketShutDown},
      {EMFILE, QEL_SOCKETSTATUS_TooManyOpenSockets},
      {ENOPROTOOPT, QEL_SOCKETSTATUS_ProtocolOptionNotSupported},
      {EAFNOSUPPORT, QEL_SOCKETSTATUS_FamilyNotSupported},
      {EPFNOSUPPORT, QEL_SOCKETSTATUS_FamilyNotSupported},
      {EADDRINUSE, QEL_SOCKETSTATUS_AddressInUse},
      {ETIMEDOUT, QEL_SOCKETSTATUS_ConnectionTimedOut},
      {ENOMEM, QEL_SOCKETSTATUS_NotEnoughMemory},
      {EDOM, QEL_SOCKETSTATUS_MiscError},
  };
  for (const auto& c : cases) EXPECT_EQ(QelSocketErrorCodeToStatus(c.error), c.status) << c.error;
}

TEST_F(SocketTest, StatusTextsEndInTheCatchAll) {
  EXPECT_STREQ(QelSocketStatusToString(0), "OK");
  EXPECT_STREQ(QelSocketStatusToString(19), "Connection reset");
  EXPECT_STREQ(QelSocketStatusToString(27), "Protocol option not supported");
  EXPECT_STREQ(QelSocketStatusToString(28), "Miscellaneous error");
  EXPECT_STREQ(QelSocketStatusToString(200), "Miscellaneous error");
  EXPECT_STREQ(QelSocketStatusToString(-1), "Miscellaneous error");
}

TEST_F(SocketTest, SocketAddressTextsRoundTrip) {
  const struct {
    const char* text;
    bool valid;
    const char* written;
  } cases[] = {
      {"192.0.2.1:5060", true, "192.0.2.1:5060"},
      {"192.0.2.1", true, "192.0.2.1:0"},
      {"[2001:db8::1]:443", true, "[2001:db8::1]:443"},
      {"[fe80::1%3]:80", true, "[fe80::1%3]:80"},
      {"[::1]", true, "[::1]:0"},
      {"192.0.2.1:65536", false, ""},
      {"192.0.2.1:80x", false, ""},
      {"[::1]x", false, ""},
      {"[::1", false, ""},
      {"host:80", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    QelSocketAddress address;
    EXPECT_EQ(QelSocketAddressConstructFromString(&address, c.text, std::strlen(c.text)), c.valid) << c.text;
    if (!c.valid) continue;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    EXPECT_STREQ(QelSocketAddressToString(&address, text, sizeof text), c.written);
  }
}

TEST_F(SocketTest, IpAddressPredicatesAndHash) {
  QelIpAddress a;
  ASSERT_NE(QelIpAddressConstructFromString(&a, "127.1.2.3"), nullptr);
  EXPECT_TRUE(QelIpAddressIsLoopback(&a));
  EXPECT_EQ(QelIpAddressHash(&a), 2u | (127u | 1u << 8 | 2u << 16 | 3u << 24));
  ASSERT_NE(QelIpAddressConstructFromString(&a, "::"), nullptr);
  EXPECT_TRUE(QelIpAddressIsUnspecified(&a));
  EXPECT_EQ(QelIpAddressConstructFromString(&a, "1.2.3.4 "), nullptr);
}

class SocketFamilyTest : public SocketTest, public ::testing::WithParamInterface<QelUint> {};

TEST_P(SocketFamilyTest, DatagramPairExchangesBothWays) {
  QelSocket a, b;
  const QelSocketAddress loopback = Loopback(GetParam());
  ASSERT_NE(QelSocketConstructUdpBound(&a, &loopback), nullptr);
  ASSERT_NE(QelSocketConstructUdpBound(&b, &loopback), nullptr);
  const QelSocketAddress aAddress = LocalAddressOf(&a);
  const QelSocketAddress bAddress = LocalAddressOf(&b);
  QelSizeT count = 0;
  ASSERT_EQ(QelSocketSendTo(&a, "ping", 4, 0, &count, &bAddress), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(count, 4u);
  char buffer[16];
  QelSocketAddress source;
  ASSERT_EQ(QelSocketReceiveFrom(&b, buffer, sizeof buffer, 0, &count, &source), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(std::string(buffer, count), "ping");
  EXPECT_TRUE(QelSocketAddressEqual(&source, &aAddress));
  const QelTransportBuffer pieces[] = {{"po", 2}, {"n", 1}, {"g", 1}};
  ASSERT_EQ(QelSocketSendMsg(&b, pieces, 3, 0, &count, &aAddress), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(QelSocketReceiveFrom(&a, buffer, sizeof buffer, 0, &count, &source), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(std::string(buffer, count), "pong");
  QelSocketDestruct(&a);
  QelSocketDestruct(&b);
}

TEST_P(SocketFamilyTest, PacketInfoTellsTheDestination) {
  QelSocket a, b;
  const QelSocketAddress loopback = Loopback(GetParam());
  ASSERT_NE(QelSocketConstructUdpBound(&a, &loopback), nullptr);
  ASSERT_NE(QelSocketConstructUdp(&b, GetParam()), nullptr);  // the wildcard address
  ASSERT_EQ(QelSocketEnablePacketInfo(&b), QEL_SOCKETSTATUS_Ok);
  QelSocketAddress to = loopback;
  to.port = LocalAddressOf(&b).port;
  QelSizeT count = 0;
  ASSERT_EQ(QelSocketSendTo(&a, "hi", 2, 0, &count, &to), QEL_SOCKETSTATUS_Ok);
  char buffer[8];
  QelSocketAddress source;
  QelIpAddress destination;
  ASSERT_EQ(QelSocketReceiveMsg(&b, buffer, sizeof buffer, 0, &count, &source, &destination), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(std::string(buffer, count), "hi");
  EXPECT_TRUE(QelIpAddressEqual(&destination, &loopback.address));
  const QelSocketAddress sender = LocalAddressOf(&a);
  EXPECT_TRUE(QelSocketAddressEqual(&source, &sender));
  QelSocketDestruct(&a);
  QelSocketDestruct(&b);
}

TEST_P(SocketFamilyTest, StreamPairExchangesAndSeesThePeerClose) {
  qel::test::TcpPair pair;
  ASSERT_TRUE(pair.Open(GetParam()));
  QelSizeT count = 0;
  ASSERT_EQ(QelSocketSend(&pair.client, "abc", 3, 0, &count), QEL_SOCKETSTATUS_Ok);
  char buffer[8];
  QelSocketStatus status;
  do {
    status = QelSocketReceive(&pair.server, buffer, sizeof buffer, 0, &count);
  } while (status == QEL_SOCKETSTATUS_WouldBlock);
  ASSERT_EQ(status, QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(std::string(buffer, count), "abc");
  EXPECT_EQ(QelSocketReceive(&pair.server, buffer, sizeof buffer, 0, &count), QEL_SOCKETSTATUS_WouldBlock);
  ASSERT_EQ(QelSocketShutdown(&pair.client, SHUT_WR), QEL_SOCKETSTATUS_Ok);
  do {
    status = QelSocketReceive(&pair.server, buffer, sizeof buffer, 0, &count);
  } while (status == QEL_SOCKETSTATUS_WouldBlock);
  EXPECT_EQ(status, QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(count, 0u);
  // Writing on the side that was shut down fails without a signal.
  EXPECT_EQ(QelSocketSend(&pair.client, "x", 1, 0, &count), QEL_SOCKETSTATUS_SocketShutDown);
}

TEST_P(SocketFamilyTest, AbortedPeerReportsReset) {
  qel::test::TcpPair pair;
  ASSERT_TRUE(pair.Open(GetParam()));
  const linger abortive{1, 0};
  ASSERT_EQ(setsockopt(pair.client.handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
  QelSocketDestruct(&pair.client);
  char buffer[8];
  QelSizeT count = 0;
  QelSocketStatus status;
  do {
    status = QelSocketReceive(&pair.server, buffer, sizeof buffer, 0, &count);
  } while (status == QEL_SOCKETSTATUS_WouldBlock);
  EXPECT_EQ(status, QEL_SOCKETSTATUS_ConnectionReset);
}

TEST_P(SocketFamilyTest, ConnectToAClosedPortIsRefused) {
  QelSocket probe;
  const QelSocketAddress loopback = Loopback(GetParam());
  ASSERT_NE(QelSocketConstructTcpBound(&probe, &loopback), nullptr);
  const QelSocketAddress closed = LocalAddressOf(&probe);  // bound, never listening
  QelSocket client;
  ASSERT_NE(QelSocketConstructTcp(&client, GetParam()), nullptr);
  EXPECT_EQ(QelSocketConnect(&client, &closed), QEL_SOCKETSTATUS_ConnectionRefused);
  QelSocketDestruct(&client);
  QelSocketDestruct(&probe);
}

TEST_P(SocketFamilyTest, PrecedenceMarksTheTrafficClass) {
  QelSocket socket;
  ASSERT_NE(QelSocketConstructUdp(&socket, GetParam()), nullptr);
  ASSERT_EQ(QelSocketSetPrecedence(&socket, 46), QEL_SOCKETSTATUS_Ok);
  QelInt typeOfService = 0;
  ASSERT_EQ(QelSocketGetPrecedence(&socket, &typeOfService), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(typeOfService, 46 << 2);
  // The same value again makes no call: it succeeds even on a closed handle.
  const int handle = socket.handle;
  socket.handle = -1;
  EXPECT_EQ(QelSocketSetPrecedence(&socket, 46), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(QelSocketSetPrecedence(&socket, 8), QEL_SOCKETSTATUS_InvalidSocket);
  socket.handle = handle;
  QelSocketDestruct(&socket);
}

INSTANTIATE_TEST_SUITE_P(Families, SocketFamilyTest, ::testing::Values(QEL_ADDRESSFAMILY_IPv4, QEL_ADDRESSFAMILY_IPv6),
                         [](const auto& info) { return info.param == QEL_ADDRESSFAMILY_IPv4 ? "IPv4" : "IPv6"; });

TEST_F(SocketTest, GatherSendTakesAtMostTenPieces) {
  QelSocket a, b;
  const QelSocketAddress loopback = Loopback(QEL_ADDRESSFAMILY_IPv4);
  ASSERT_NE(QelSocketConstructUdpBound(&a, &loopback), nullptr);
  ASSERT_NE(QelSocketConstructUdpBound(&b, &loopback), nullptr);
  const QelSocketAddress to = LocalAddressOf(&b);
  QelTransportBuffer pieces[11];
  for (QelTransportBuffer& piece : pieces) piece = {"x", 1};
  QelSizeT sent = 0;
  EXPECT_EQ(QelSocketSendMsg(&a, pieces, 11, 0, &sent, &to), QEL_SOCKETSTATUS_MessageTooBig);
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(QelSocketSendMsg(&a, pieces, 10, 0, &sent, &to), QEL_SOCKETSTATUS_Ok);
  char buffer[32];
  QelSocketAddress source;
  ASSERT_EQ(QelSocketReceiveFrom(&b, buffer, sizeof buffer, 0, &sent, &source), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(sent, 10u);
  EXPECT_EQ(QelSocketReceiveFrom(&b, buffer, sizeof buffer, MSG_DONTWAIT, &sent, &source), QEL_SOCKETSTATUS_WouldBlock);
  QelSocketDestruct(&a);
  QelSocketDestruct(&b);
}

TEST_F(SocketTest, BufferSizesReadBackAsSet) {
  QelSocket socket;
  ASSERT_NE(QelSocketConstructUdp(&socket, QEL_ADDRESSFAMILY_IPv4), nullptr);
  ASSERT_EQ(QelSocketSetReceiveBufferSize(&socket, 65536), QEL_SOCKETSTATUS_Ok);
  ASSERT_EQ(QelSocketSetSendBufferSize(&socket, 32768), QEL_SOCKETSTATUS_Ok);
  QelInt size = 0;
  ASSERT_EQ(QelSocketGetReceiveBufferSize(&socket, &size), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(size, 65536);
  ASSERT_EQ(QelSocketGetSendBufferSize(&socket, &size), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(size, 32768);
  QelSocketDestruct(&socket);
}

TEST_F(SocketTest, PairExchangesAByteBothWays) {
  QelSocket first, second;
  ASSERT_EQ(QelSocketConstructPair(&first, &second), QEL_SOCKETSTATUS_Ok);
  QelSizeT count = 0;
  char byte = 0;
  ASSERT_EQ(QelSocketSend(&first, "W", 1, 0, &count), QEL_SOCKETSTATUS_Ok);
  ASSERT_EQ(QelSocketReceive(&second, &byte, 1, 0, &count), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(byte, 'W');
  ASSERT_EQ(QelSocketSend(&second, "S", 1, 0, &count), QEL_SOCKETSTATUS_Ok);
  ASSERT_EQ(QelSocketReceive(&first, &byte, 1, 0, &count), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(byte, 'S');
  QelSocketDestruct(&first);
  QelSocketDestruct(&second);
}

TEST_F(SocketTest, NoDelayAndTypeOptions) {
  QelSocket socket;
  ASSERT_NE(QelSocketConstructTcp(&socket, QEL_ADDRESSFAMILY_IPv6), nullptr);
  ASSERT_EQ(QelSocketSetNoDelay(&socket, 1), QEL_SOCKETSTATUS_Ok);
  QelUint8 on = 0;
  ASSERT_EQ(QelSocketGetNoDelay(&socket, &on), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(on, 1);
  int type = 0;
  ASSERT_EQ(QelSocketGetType(&socket, &type), QEL_SOCKETSTATUS_Ok);
  EXPECT_EQ(type, SOCK_STREAM);
  QelSocketDestruct(&socket);
}

}  // namespace

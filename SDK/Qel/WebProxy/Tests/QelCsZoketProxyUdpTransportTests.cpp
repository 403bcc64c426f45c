// The proxy UDP transport over TCP against a scripted proxy on loopback:
// opening sockets and pairs, datagrams both ways, every answer and failure of
// the proxy, pings and the replacement of a stream that stopped answering.
#include "Net/QelUdpTransport.h"
#include "WebProxy/Tests/QelZoketProxyUdpTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using qel::test::UdpPeer;
using qel::test::ZoketProxyStub;

// A stub proxy in the given mode with a socket of the transport connected
// through it to a UDP peer of the test; `port` is the proxy-side port.
struct Route {
  explicit Route(const char* mode) : stub(mode) {}
  ZoketProxyStub stub;
  UdpPeer peer;
  QelTransportConnection* connection = nullptr;
  QelTransportSocketBase* socket = nullptr;
  int port = 0;
};

class ZoketProxyUdp : public qel::test::ZoketProxyUdpTransportTest {
 protected:
  // The transport on the route's stub, and the route's socket.
  void OpenThrough(Route* route) {
    Construct(route->stub.port());
    route->socket = Open(route->peer, &route->connection);
    ASSERT_NE(route->socket, nullptr);
    route->port = PortOf(LocalText(route->socket));
  }

  // A pair of sockets on the transport's default address.
  bool CreatePair(QelTransportSocketBase** first, QelTransportSocketBase** second, QelInt* firstStatus,
                  QelInt* secondStatus) {
    QelTransportAddress local;
    QelTransportAddressConstruct(&local, &proxy_.base);
    const bool created =
        QelTransportCreateSocketPair(&proxy_.base, &local, nullptr, first, second, firstStatus, secondStatus);
    QelTransportAddressDestruct(&local);
    return created;
  }
};

TEST_F(ZoketProxyUdp, DatagramsTravelBothWaysThroughTheProxySideSocket) {
  Route route("normal");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  ASSERT_TRUE(route.stub.WaitForMessages(2005, 1));
  const std::string local = LocalText(route.socket);
  ASSERT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;

  ASSERT_TRUE(QelTransportConnectionSend(route.connection, "hello", 5));
  EXPECT_EQ(route.peer.Receive(), "hello");
  const QelTransportBuffer pieces[] = {{"gath", 4}, {"ered", 4}};
  ASSERT_TRUE(QelTransportConnectionSendMsg(route.connection, pieces, 2));
  EXPECT_EQ(route.peer.Receive(), "gathered");
  EXPECT_EQ(route.stub.Messages(2007)[0].value, route.peer.text().size());
  EXPECT_EQ(route.stub.Messages(2007)[0].body, route.peer.text() + "hello");

  route.peer.SendTo(PortOf(local), "back");
  ASSERT_TRUE(receiver_.WaitFor(1));
  EXPECT_EQ(receiver_.datagrams[0], std::make_pair(route.peer.text(), std::string("back")));
  char remote[64];
  ASSERT_NE(QelTransportConnectionGetRemoteAddressStr(route.connection, remote, sizeof remote), nullptr);
  EXPECT_EQ(std::string(remote), route.peer.text());
}

TEST_F(ZoketProxyUdp, AProxyReachedOverTlsIsCheckedAgainstItsAuthority) {
  ZoketProxyStub stub("normal", true);
  const std::string authority = stub.certificate();
  Construct(stub.port(), true, authority.c_str());
  EXPECT_STREQ(QelTransportGetPlugInName(&proxy_.base), "QelCsZoketProxyUdp/QelCsTls/TCP");
  UdpPeer peer;
  QelTransportConnection* connection = nullptr;
  QelTransportSocketBase* socket = Open(peer, &connection);
  ASSERT_NE(socket, nullptr);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "sealed", 6));
  EXPECT_EQ(peer.Receive(), "sealed");
  peer.SendTo(PortOf(LocalText(socket)), "opened");
  ASSERT_TRUE(receiver_.WaitFor(1));
  EXPECT_EQ(receiver_.datagrams[0].second, "opened");
}

TEST_F(ZoketProxyUdp, AProxyWhoseCertificateTheAuthorityDidNotSignIsRefused) {
  ZoketProxyStub stub("normal", true);
  ZoketProxyStub other("normal", true);  // its certificate is another authority
  const std::string authority = other.certificate();
  Construct(stub.port(), true, authority.c_str());
  QelInt status = 0;
  EXPECT_EQ(Create("", &status), nullptr);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(stub.Messages(2004).empty());
}

// A port nobody on 127.0.0.1 used a moment ago.
int FreeUdpPort() {
  const UdpPeer probe;
  return probe.port();
}

TEST_F(ZoketProxyUdp, TheCreateRequestAsksForThePortOfTheLocalAddressText) {
  ZoketProxyStub stub("normal");
  Construct(stub.port());
  const char* const hosts[] = {"0.0.0.0", "[::1]", "media.example.com"};
  std::size_t created = 0;
  for (const char* host : hosts) {
    const int port = FreeUdpPort();
    QelInt status = 0;
    QelTransportSocketBase* socket = Create(std::string(host) + ":" + std::to_string(port), &status);
    if (socket == nullptr) continue;  // taken meanwhile
    ++created;
    EXPECT_EQ(stub.Messages(2004).back().body, std::to_string(port)) << host;
    EXPECT_EQ(LocalText(socket), "127.0.0.1:" + std::to_string(port)) << host;
  }
  EXPECT_GT(created, 0u);
  QelInt status = 0;
  ASSERT_NE(Create("[::1]", &status), nullptr);  // no port: any
  EXPECT_EQ(stub.Messages(2004).back().body, "0");
}

struct CreateFailure {
  const char* mode;
  QelInt status;
};

TEST_F(ZoketProxyUdp, AProxyThatDoesNotOpenTheSocketFailsItsCreation) {
  const CreateFailure cases[] = {
      {"refuse", QEL_CSZOKETPROXYUDP_STATUS_CreateRefused},
      {"unexpected", QEL_CSZOKETPROXYUDP_STATUS_UnexpectedAnswer},
      {"empty", QEL_CSZOKETPROXYUDP_STATUS_CreateFailed},
      {"close", QEL_CSZOKETPROXYUDP_STATUS_CreateFailed},
  };
  for (const CreateFailure& c : cases) {
    ZoketProxyStub stub(c.mode);
    Construct(stub.port());
    QelInt status = 0;
    EXPECT_EQ(Create("", &status), nullptr) << c.mode;
    EXPECT_EQ(status, c.status) << c.mode;
    EXPECT_EQ(stub.Messages(2004).size(), 1u) << c.mode;
    QelCsZoketProxyUdpTransportDestruct(&proxy_);
    constructed_ = false;
  }
}

TEST_F(ZoketProxyUdp, AProxyNobodyRunsReportsTheRefusedConnection) {
  UdpPeer unused;  // no TCP listener on its port
  Construct(unused.port());
  QelInt status = 0;
  EXPECT_EQ(Create("", &status), nullptr);
  EXPECT_EQ(status, 14);  // connection refused
}

TEST_F(ZoketProxyUdp, NoAnswerWithinFifteenSecondsFailsTheCreation) {
  ZoketProxyStub stub("silent");
  Construct(stub.port());
  QelInt status = 0;
  QelTransportSocketBase* socket = nullptr;
  std::thread creator([&] { socket = Create("", &status); });
  ASSERT_TRUE(stub.WaitForMessages(2004, 1));
  ASSERT_TRUE(qel::test::WaitUntil([&] { return QelTimerManagerGetShardTimerCount(&timers_, 0) == 1; },
                                   std::chrono::seconds(10)));
  Advance(QEL_CSZOKETPROXYUDP_CREATE_TIMEOUT - 1);
  EXPECT_EQ(QelTimerManagerGetShardTimerCount(&timers_, 0), 1u);  // still waiting
  Advance(1);
  creator.join();
  EXPECT_EQ(socket, nullptr);
  EXPECT_EQ(status, QEL_CSZOKETPROXYUDP_STATUS_CreateFailed);
  EXPECT_TRUE(stub.WaitForClose(1));
}

TEST_F(ZoketProxyUdp, AnsweredPingsKeepTheStream) {
  ZoketProxyStub stub("normal");
  Construct(stub.port());
  QelInt status = 0;
  QelTransportSocketBase* socket = Create("", &status);
  ASSERT_NE(socket, nullptr);
  for (QelUint sequence = 1; sequence <= 3; ++sequence) {
    Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);
    ASSERT_TRUE(stub.WaitForMessages(20091, sequence));
    EXPECT_EQ(stub.Messages(20091).back().value, sequence);
    ASSERT_TRUE(qel::test::WaitUntil([&] { return PingState(socket) == QEL_CSZOKETPROXYUDP_PING_Answered; },
                                     std::chrono::seconds(10)));
  }
  EXPECT_TRUE(stub.Messages(20042).empty());
}

TEST_F(ZoketProxyUdp, APingMuchSlowerThanTheLastGoodOneMovesTheSocketToAFreshStream) {
  constexpr QelTime kMs = 1000000;
  Route route("slowping");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  // Each ping is answered once the clock has moved on by the round trip.
  const auto answerAfter = [&](QelTime roundTrip, QelInt expected) {
    now_ += roundTrip;
    route.peer.SendTo(route.port, "!pong");
    return qel::test::WaitUntil([&] { return PingState(route.socket) == expected; }, std::chrono::seconds(10));
  };
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);
  ASSERT_TRUE(route.stub.WaitForMessages(20091, 1));
  ASSERT_TRUE(answerAfter(300 * kMs, QEL_CSZOKETPROXYUDP_PING_Answered));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL - 300 * kMs);
  ASSERT_TRUE(route.stub.WaitForMessages(20091, 2));
  ASSERT_TRUE(answerAfter(450 * kMs, QEL_CSZOKETPROXYUDP_PING_ReplacementWanted));  // the limit is 400 ms
  EXPECT_TRUE(route.stub.Messages(20042).empty());
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL - 450 * kMs);
  ASSERT_TRUE(route.stub.WaitForMessages(20042, 1));
  EXPECT_EQ(route.stub.Messages(20042)[0].value, static_cast<QelUint>(route.port));
}

TEST_F(ZoketProxyUdp, AnUnansweredPingMovesTheSocketToAFreshStream) {
  Route route("deaf");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);
  ASSERT_TRUE(route.stub.WaitForMessages(20091, 1));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // still unanswered
  ASSERT_TRUE(route.stub.WaitForMessages(20042, 1));
  const qel::test::ProxyEvent replace = route.stub.Messages(20042)[0];
  EXPECT_EQ(replace.stream, 2);
  EXPECT_EQ(replace.value, static_cast<QelUint>(route.port));
  EXPECT_TRUE(route.stub.WaitForClose(1));  // dropped once the proxy confirmed

  // The proxy-side socket now answers over the new stream, both ways.
  route.peer.SendTo(route.port, "after");
  ASSERT_TRUE(receiver_.WaitFor(1));
  EXPECT_EQ(receiver_.datagrams[0].second, "after");
  ASSERT_TRUE(QelTransportConnectionSend(route.connection, "out", 3));
  EXPECT_EQ(route.peer.Receive(), "out");
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);
  ASSERT_TRUE(route.stub.WaitForMessages(20091, 2));
  EXPECT_EQ(route.stub.Messages(20091)[1].stream, 2);
}

TEST_F(ZoketProxyUdp, AStreamReplacedTwiceWithoutConfirmationIsClosed) {
  ZoketProxyStub stub("unconfirmed");
  Construct(stub.port());
  QelInt status = 0;
  QelTransportSocketBase* socket = Create("", &status);
  ASSERT_NE(socket, nullptr);
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // ping 1, unanswered
  ASSERT_TRUE(stub.WaitForMessages(20091, 1));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // stream 2, never confirmed
  ASSERT_TRUE(stub.WaitForMessages(20042, 1));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // ping on stream 2, unanswered
  ASSERT_TRUE(stub.WaitForMessages(20091, 2));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // stream 3
  ASSERT_TRUE(stub.WaitForMessages(20042, 2));
  EXPECT_EQ(stub.Messages(20042)[1].stream, 3);
  EXPECT_TRUE(stub.WaitForClose(1));  // the first stream is not left behind
}

TEST_F(ZoketProxyUdp, ARefusedReplacementFailsTheSocket) {
  Route route("noreplace");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  route.peer.SendTo(route.port, "!close");  // the stream goes
  ASSERT_TRUE(qel::test::WaitUntil([&] { return !HasStream(route.socket); }, std::chrono::seconds(10)));
  Advance(QEL_CSZOKETPROXYUDP_PING_INTERVAL);  // no stream: a replacement
  ASSERT_TRUE(route.stub.WaitForMessages(20042, 1));
  ASSERT_TRUE(qel::test::WaitUntil([&] { return !QelTransportConnectionSend(route.connection, "x", 1); },
                                   std::chrono::seconds(10)));
  EXPECT_EQ(LocalText(route.socket), "");
}

// Sends a raw proxy message to the socket's client through the stub's command
// datagram.
void Inject(const UdpPeer& peer, int port, QelUint type, QelUint value, const std::string& body) {
  std::string message(16, '\0');
  for (int i = 0; i < 4; ++i) {
    message[i] = static_cast<char>(type >> (24 - 8 * i));
    message[4 + i] = static_cast<char>(value >> (24 - 8 * i));
  }
  message += body;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : message) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  peer.SendTo(port, "!raw " + hex);
}

TEST_F(ZoketProxyUdp, NoticesFromTheProxyLeaveTheSocketOpenAndBadDatagramsAreDropped) {
  Route route("nostart");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  Inject(route.peer, route.port, 20100, 0, "");                       // a datagram was not sent
  Inject(route.peer, route.port, 2007, 9, "1.2.3.4:5");               // no datagram byte
  Inject(route.peer, route.port, 2007, 0xFFFFFFF0u, "1.2.3.4:5abc");  // address length beyond the message
  Inject(route.peer, route.port, 20092, 77, "");                      // an answer to no ping
  Inject(route.peer, route.port, 2007, 9, "1.2.3.4:5good");
  ASSERT_TRUE(receiver_.WaitFor(1));
  EXPECT_EQ(receiver_.datagrams[0], std::make_pair(std::string("1.2.3.4:5"), std::string("good")));
  ASSERT_TRUE(QelTransportConnectionSend(route.connection, "still", 5));
  EXPECT_EQ(route.peer.Receive(), "still");
  EXPECT_EQ(receiver_.datagrams.size(), 1u);
}

TEST_F(ZoketProxyUdp, AnUnknownMessageFailsAnOpenSocket) {
  Route route("normal");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  Inject(route.peer, route.port, 4242, 0, "");
  ASSERT_TRUE(qel::test::WaitUntil([&] { return !QelTransportConnectionSend(route.connection, "x", 1); },
                                   std::chrono::seconds(10)));
  QelInt state = 0, status = 0;
  QelTransportAddress remote;
  const std::string text = route.peer.text();
  QelTransportAddressConstructFromString(&remote, &proxy_.base, text.c_str(), text.size());
  EXPECT_EQ(QelTransportSocketCreateConnection(route.socket, &remote, nullptr, &state, &status), nullptr);
  EXPECT_EQ(status, QEL_CSZOKETPROXYUDP_STATUS_SocketFailed);
  QelTransportAddressDestruct(&remote);
}

TEST_F(ZoketProxyUdp, APairTakesTheNextPortForItsSecondSocket) {
  ZoketProxyStub stub("normal");
  Construct(stub.port());
  QelTransportSocketBase *socket1 = nullptr, *socket2 = nullptr;
  QelInt status1 = 0, status2 = 0;
  ASSERT_TRUE(CreatePair(&socket1, &socket2, &status1, &status2)) << std::hex << status1 << " " << status2;
  sockets_.push_back(socket1);
  sockets_.push_back(socket2);
  const int port = PortOf(LocalText(socket1));
  EXPECT_EQ(PortOf(LocalText(socket2)), port + 1);
  EXPECT_EQ(stub.Messages(2004)[1].body, std::to_string(port + 1));
}

TEST_F(ZoketProxyUdp, APairWhoseFirstPortIsTheLastFails) {
  ZoketProxyStub stub("pairend");
  Construct(stub.port());
  QelTransportSocketBase *socket1 = nullptr, *socket2 = nullptr;
  QelInt status1 = 0, status2 = 0;
  EXPECT_FALSE(CreatePair(&socket1, &socket2, &status1, &status2));
  EXPECT_EQ(socket1, nullptr);
  EXPECT_EQ(status2, QEL_CSZOKETPROXYUDP_STATUS_PortAtEndOfRange);
  EXPECT_TRUE(stub.WaitForClose(1));  // the first socket went
}

TEST_F(ZoketProxyUdp, ASocketDestroyedByItsReceiverGoesOnceTheDeliveryEnds) {
  Route route("normal");
  ASSERT_NO_FATAL_FAILURE(OpenThrough(&route));
  DestroyConnections();
  QelTransportSocketBase* held = route.socket;
  Forget(route.socket);
  receiver_.destroyFrom = &proxy_.base;
  receiver_.destroyed = &held;
  route.peer.SendTo(route.port, "last");
  ASSERT_TRUE(receiver_.WaitFor(1));
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(route.stub.WaitForClose(1));
}

TEST_F(ZoketProxyUdp, AUdpAddressIsTakenAsADestination) {
  ZoketProxyStub stub("normal");
  Construct(stub.port());
  QelUdpTransport udp;
  ASSERT_NE(QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
            nullptr);
  UdpPeer peer;
  QelTransportAddress remote;
  const std::string text = peer.text();
  ASSERT_NE(QelTransportAddressConstructFromString(&remote, QelUdpTransportGetBase(&udp), text.c_str(), text.size()),
            nullptr);
  QelInt status = 0, state = 0;
  QelTransportSocketBase* socket = Create("", &status);
  ASSERT_NE(socket, nullptr);
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, &status);
  QelTransportAddressDestruct(&remote);
  ASSERT_NE(connection, nullptr);
  connections_.emplace_back(socket, connection);
  char remoteText[64];
  EXPECT_EQ(std::string(QelTransportConnectionGetRemoteAddressStr(connection, remoteText, sizeof remoteText)), text);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "via udp address", 15));
  EXPECT_EQ(peer.Receive(), "via udp address");
  QelUdpTransportDestruct(&udp);
}

TEST_F(ZoketProxyUdp, AddressesOfOtherTransportsAreRefused) {
  ZoketProxyStub stub("normal");
  Construct(stub.port());
  QelTransportAddress tcpAddress;
  QelTransportAddressConstructFromString(&tcpAddress, QelTcpTransportGetBase(&tcp_), "127.0.0.1:9", 11);
  QelInt status = 0;
  EXPECT_EQ(QelTransportCreateSocket(&proxy_.base, &tcpAddress, &status), nullptr);
  EXPECT_EQ(status, QEL_CSZOKETPROXYUDP_STATUS_ForeignAddress);
  QelTransportSocketBase* socket = Create("", &status);
  ASSERT_NE(socket, nullptr);
  QelInt state = 0;
  status = 0;
  EXPECT_EQ(QelTransportSocketCreateConnection(socket, &tcpAddress, nullptr, &state, &status), nullptr);
  EXPECT_EQ(status, QEL_CSZOKETPROXYUDP_STATUS_ForeignAddress);
  QelTransportAddressDestruct(&tcpAddress);
}

}  // namespace

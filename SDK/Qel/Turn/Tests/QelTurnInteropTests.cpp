// Our TURN client against coturn's server on loopback, with coturn's echo
// peer on the far side of the relay: the credential exchange, allocation over
// UDP and TCP, refresh and deallocation, permissions with their refresh and
// expiry, channels, and data both ways by indication and by ChannelData.
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Turn/Tests/QelTurnTestSupport.h"

#include <poll.h>

#include <cstdio>
#include <thread>

namespace {

using qel::test::SocketAddress;
using qel::test::TurnRecorder;
using qel::test::TurnRelay;

constexpr char kTurnServer[] = "/usr/bin/turnserver";
constexpr char kEchoPeer[] = "/usr/bin/turnutils_peer";
constexpr char kUser[] = "u";
constexpr char kPassword[] = "p";
constexpr char kRealm[] = "r";

#define QEL_REQUIRE_PEER(path)                                       \
  do {                                                               \
    if (!qel::test::ProgramExists(path)) {                           \
      if (qel::test::RunningInCi()) FAIL() << path << " is missing"; \
      GTEST_SKIP() << path << " is missing";                         \
    }                                                                \
  } while (false)

// A TCP peer on the far side of a TCP allocation: it listens and echoes what
// it reads, or connects to the relayed address itself.
class TcpPeer {
 public:
  // Listens on 127.0.0.1 and echoes one accepted connection on a thread.
  static std::unique_ptr<TcpPeer> Echo() {
    auto peer = std::unique_ptr<TcpPeer>(new TcpPeer());
    peer->listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(peer->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(peer->listener_, 1) != 0 ||
        getsockname(peer->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return nullptr;
    peer->port_ = ntohs(address.sin_port);
    peer->thread_ = std::thread([p = peer.get()] { p->Serve(); });
    return peer;
  }
  // Connects to `address` (the relayed address of an allocation).
  static std::unique_ptr<TcpPeer> ConnectTo(const QelSocketAddress& relayed) {
    auto peer = std::unique_ptr<TcpPeer>(new TcpPeer());
    peer->connection_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(relayed.port);
    std::memcpy(&address.sin_addr, relayed.address.address, 4);
    if (connect(peer->connection_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
    return peer;
  }
  ~TcpPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
  }

  QelSocketAddress Address() const { return SocketAddress("127.0.0.1:" + std::to_string(port_)); }
  bool Send(const std::string& text) const {
    return send(connection_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads until `size` bytes arrived or two seconds passed.
  std::string Read(std::size_t size) const {
    std::string text;
    for (int i = 0; i < 200 && text.size() < size; ++i) {
      pollfd ready = {connection_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t got = recv(connection_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  TcpPeer() = default;
  void Serve() {
    while (!stop_ && connection_ < 0) {
      pollfd ready = {listener_, POLLIN, 0};
      if (poll(&ready, 1, 10) > 0) connection_ = accept(listener_, nullptr, nullptr);
    }
    while (!stop_) {
      pollfd ready = {connection_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t got = recv(connection_, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      send(connection_, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
    }
  }

  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Server settings a test may shorten.
struct ServerOptions {
  int staleNonceSeconds = 0;  // 0: coturn's default
  int permissionLifetimeSeconds = 0;
};

class TurnInteropTest : public qel::test::TurnTest {
 protected:
  void StartPeers(const ServerOptions& options = {}) {
    port_ = qel::test::FreeLoopbackPort();
    peerPort_ = qel::test::FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    ASSERT_NE(peerPort_, 0);
    const int relayBase = 40000 + (port_ % 200) * 100;
    const std::string directory = ::testing::TempDir();
    std::vector<std::string> command = qel::test::TurnServerCommand(port_, relayBase, directory);
    if (options.staleNonceSeconds != 0) command.push_back("--stale-nonce=" + std::to_string(options.staleNonceSeconds));
    if (options.permissionLifetimeSeconds != 0)
      command.push_back("--permission-lifetime=" + std::to_string(options.permissionLifetimeSeconds));
    server_ =
        std::make_unique<qel::test::PeerProcess>(command, directory + "turnserver-" + std::to_string(port_) + ".log");
    ASSERT_TRUE(server_->started());
    peer_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{kEchoPeer, "-L", "127.0.0.1", "-p", std::to_string(peerPort_)},
        directory + "turnpeer-" + std::to_string(peerPort_) + ".log");
    ASSERT_TRUE(peer_->started());
    ASSERT_TRUE(qel::test::WaitUntil([&] { return Listening(); }, std::chrono::seconds(5)))
        << "the TURN server did not start";
    log_ = std::make_unique<qel::test::TurnLog>();
  }
  // Waits (bounded) until our log holds `count` records containing `text`.
  bool Logged(const std::string& text, std::size_t count) {
    return qel::test::WaitUntil([&] { return log_->Count(text) >= count; }, std::chrono::seconds(5));
  }
  void TearDown() override {
    if (HasFailure() && log_ != nullptr) std::printf("TURN log:\n%s", log_->All().c_str());
    log_.reset();
    server_.reset();
    peer_.reset();
    TurnTest::TearDown();
  }

  QelSocketAddress Server() const { return SocketAddress("127.0.0.1:" + std::to_string(port_)); }
  QelSocketAddress Peer() const { return SocketAddress("127.0.0.1:" + std::to_string(peerPort_)); }
  std::unique_ptr<TurnRelay> Relay(QelTransport* transport, const char* password = kPassword,
                                   QelUint8 relayed = QEL_TURN_TRANSPORT_UDP) {
    auto relay = std::make_unique<TurnRelay>(transport, Server(), kUser, password, Timers(), allocator, relayed);
    EXPECT_TRUE(relay->built());
    return relay;
  }
  void Permit(TurnRelay* relay) {
    QelVector_QelIpAddress peers;
    QelVector_QelIpAddressConstructDefault(&peers, allocator);
    const QelSocketAddress peer = Peer();  // every loopback peer shares its address
    QelVector_QelIpAddressPushBack(&peers, &peer.address);
    const std::size_t before = relay->recorder.permissions.size();
    EXPECT_TRUE(QelTurnAllocationAddPermissions(&relay->allocation, &peers));
    QelVector_QelIpAddressDestruct(&peers);
    ASSERT_TRUE(relay->recorder.Wait([&](const TurnRecorder& r) { return r.permissions.size() > before; }));
    EXPECT_TRUE(relay->recorder.permissions.back().second);
  }
  // Sends by SEND indication and waits (bounded) for the echo.
  bool EchoByIndication(TurnRelay* relay, const std::string& text, std::chrono::milliseconds limit) {
    const std::size_t before = ReceivedCount(relay);
    const QelSocketAddress peer = Peer();
    const QelTransportBuffer piece = {text.data(), text.size()};
    if (!QelTurnAllocationSendMsg(&relay->allocation, &peer, &piece, 1)) return false;
    return qel::test::WaitUntil([&] { return ReceivedCount(relay) > before; }, limit);
  }
  static std::size_t ReceivedCount(TurnRelay* relay) {
    std::size_t count = 0;
    relay->recorder.Wait([&](const TurnRecorder& r) {
      count = r.received.size();
      return true;
    });
    return count;
  }

 private:
  bool Listening() const { return qel::test::TurnServerAnswers(port_); }

  int port_ = 0;
  int peerPort_ = 0;
  std::unique_ptr<qel::test::PeerProcess> server_;
  std::unique_ptr<qel::test::PeerProcess> peer_;

 protected:
  std::unique_ptr<qel::test::TurnLog> log_;
};

TEST_F(TurnInteropTest, AllocatesOverUdpAndTcpAfterTheUnauthorizedChallenge) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  for (QelTransport* transport : {Udp(), Tcp()}) {
    SCOPED_TRACE(QelTransportGetPlugInName(transport));
    auto relay = Relay(transport);
    ASSERT_TRUE(relay->Allocate());
    ASSERT_EQ(relay->recorder.allocated.size(), 1u);
    EXPECT_TRUE(relay->recorder.allocated[0].success);
    EXPECT_EQ(relay->recorder.allocated[0].reason, 0);
    EXPECT_TRUE(relay->recorder.credentialsRequired.empty());
    const QelSocketAddress relayed = relay->Relayed();
    EXPECT_EQ(relayed.address.family, QEL_ADDRESSFAMILY_IPv4);
    EXPECT_NE(relayed.port, 0);
    QelSocketAddress mapped{};
    EXPECT_TRUE(QelTurnAllocationGetMappedAddress(&relay->allocation, &mapped));
    EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Allocated);
    EXPECT_EQ(relay->destination.object->credentialType, QEL_TURNCREDENTIALTYPE_LongTerm);
  }
}

TEST_F(TurnInteropTest, WrongPasswordAsksForCredentialsUntilTheRightOnesAreSet) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto relay = Relay(Udp(), "wrong");
  ASSERT_TRUE(relay->Allocate());
  ASSERT_EQ(relay->recorder.credentialsRequired, std::vector<std::string>{kRealm});
  EXPECT_TRUE(relay->recorder.allocated.empty());
  EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_WaitingForCredentials);
  EXPECT_TRUE(QelTurnDestinationSetCredentials(&relay->destination, kUser, "wrong"));
  EXPECT_EQ(relay->recorder.credentialsRequired.size(), 1u) << "the same credentials change nothing";
  EXPECT_TRUE(QelTurnDestinationSetCredentials(&relay->destination, kUser, kPassword));
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  EXPECT_TRUE(relay->recorder.allocated[0].success);
}

TEST_F(TurnInteropTest, RefreshesBeforeTheLifetimeEndsAndDeallocatesOnStop) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  for (QelTransport* transport : {Udp(), Tcp()}) {
    SCOPED_TRACE(QelTransportGetPlugInName(transport));
    auto relay = Relay(transport);
    ASSERT_TRUE(relay->Allocate());
    ASSERT_TRUE(relay->recorder.allocated[0].success);
    const std::size_t refreshes = log_->Count("Successful TURN Refresh");
    const std::size_t sent = log_->Count("Sent TURN refresh ALLOCATE");
    // coturn grants 600 s: the refresh goes at 540 s.
    Advance(539);
    EXPECT_EQ(log_->Count("Sent TURN refresh ALLOCATE"), sent);
    Advance(1);
    EXPECT_TRUE(Logged("Successful TURN Refresh", refreshes + 1));
    EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Allocated);
    QelTurnAllocationStop(&relay->allocation);
    ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.closed.empty(); }));
    EXPECT_EQ(relay->recorder.closed, std::vector<QelUint16>{0});
    EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Stopped);
  }
}

TEST_F(TurnInteropTest, StaleNonceIsAnsweredWithTheNewOne) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers({.staleNonceSeconds = 1});
  auto relay = Relay(Udp());
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  Permit(relay.get());  // answered 438 first, then granted with the new nonce
  EXPECT_EQ(log_->Count("Received error response to CREATE-PERMISSION: 438"), 1u);
  EXPECT_TRUE(EchoByIndication(relay.get(), "after a stale nonce", std::chrono::seconds(5)));
}

TEST_F(TurnInteropTest, SendAndDataIndicationsReachThePeerAndBack) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  for (QelTransport* transport : {Udp(), Tcp()}) {
    SCOPED_TRACE(QelTransportGetPlugInName(transport));
    auto relay = Relay(transport);
    ASSERT_TRUE(relay->Allocate());
    const QelSocketAddress peer = Peer();
    const QelTransportBuffer piece = {"early", 5};
    EXPECT_FALSE(QelTurnAllocationSendMsg(&relay->allocation, &peer, &piece, 1)) << "no permission yet";
    Permit(relay.get());
    ASSERT_TRUE(EchoByIndication(relay.get(), "hello through the relay", std::chrono::seconds(5)));
    const TurnRecorder::Received echo = relay->recorder.received.back();
    EXPECT_EQ(echo.data, "hello through the relay");
    EXPECT_FALSE(echo.onChannel);
    EXPECT_TRUE(QelSocketAddressEqual(&echo.peer, &peer));
  }
}

TEST_F(TurnInteropTest, PermissionsExpireOnTheServerUnlessRefreshed) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers({.permissionLifetimeSeconds = 2});
  auto relay = Relay(Udp());
  ASSERT_TRUE(relay->Allocate());
  Permit(relay.get());
  ASSERT_TRUE(EchoByIndication(relay.get(), "while permitted", std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  EXPECT_FALSE(EchoByIndication(relay.get(), "after the server let it lapse", std::chrono::milliseconds(1000)));
  // Our refresh runs 240 s after the grant, on the test's clock.
  const std::size_t grants = relay->recorder.permissions.size();
  Advance(240);
  ASSERT_TRUE(Logged("Successful TURN CreatePermission for 0 new permissions, 1 existing", 1));
  EXPECT_EQ(relay->recorder.permissions.size(), grants) << "a refresh installs nothing new";
  EXPECT_TRUE(EchoByIndication(relay.get(), "after the refresh", std::chrono::seconds(5)));
}

TEST_F(TurnInteropTest, ChannelsCarryDataBothWaysOverUdpAndPaddedTcp) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  for (QelTransport* transport : {Udp(), Tcp()}) {
    SCOPED_TRACE(QelTransportGetPlugInName(transport));
    auto relay = Relay(transport);
    ASSERT_TRUE(relay->Allocate());
    QelTurnChannel* channel = relay->Channel(Peer());
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.channelBinds.empty(); }));
    EXPECT_TRUE(relay->recorder.channelBinds[0].success);
    EXPECT_EQ(QelTurnChannelGetNumber(channel), QEL_TURN_FIRST_CHANNEL_NUMBER);
    EXPECT_EQ(QelTurnChannelGetState(channel), QEL_TURNCHANNELSTATE_Bound);
    QelTurnChannel again;
    const QelSocketAddress peer = Peer();
    ASSERT_NE(QelTurnChannelConstruct(&again, &relay->allocation, &peer, nullptr), nullptr);
    EXPECT_EQ(again.object, channel->object) << "one channel per peer";
    QelSharedPtr_QelTurnChannelImplDestruct(&again);
    // Lengths of every padding on a stream.
    for (const std::string text : {"12345", "123456", "1234567", "12345678"}) {
      const std::size_t before = ReceivedCount(relay.get());
      const QelTransportBuffer pieces[] = {{text.data(), 2}, {text.data() + 2, text.size() - 2}};
      ASSERT_TRUE(QelTurnChannelSendMsg(channel, pieces, 2));
      ASSERT_TRUE(relay->recorder.Wait([&](const TurnRecorder& r) { return r.received.size() > before; }));
      EXPECT_EQ(relay->recorder.received.back().data, text);
      EXPECT_TRUE(relay->recorder.received.back().onChannel);
    }
    // The channel's refresh at 240 s is granted and reported to nobody.
    const std::size_t binds = log_->Count("Successful TURN ChannelBind");
    Advance(240);
    ASSERT_TRUE(Logged("Successful TURN ChannelBind", binds + 1));
    EXPECT_EQ(relay->recorder.channelBinds.size(), 1u);
    EXPECT_TRUE(relay->recorder.channelClosures.empty());
    QelTurnAllocationStop(&relay->allocation);
    ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.closed.empty(); }));
    EXPECT_EQ(relay->recorder.channelClosures, std::vector<QelUint16>{17});
  }
}

TEST_F(TurnInteropTest, ConnectRelaysATcpConnectionToThePeerUnframed) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto peer = TcpPeer::Echo();
  ASSERT_NE(peer, nullptr);
  auto relay = Relay(Tcp(), kPassword, QEL_TURN_TRANSPORT_TCP);
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success);
  Permit(relay.get());
  QelTurnConnection* connection = relay->Connect(peer->Address());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.connects.empty(); }));
  ASSERT_TRUE(relay->recorder.connects[0].success) << relay->recorder.connects[0].reason;
  EXPECT_EQ(QelTurnConnectionGetState(connection), QEL_TURNCONNECTIONSTATE_Ready);
  EXPECT_EQ(log_->Count("Successful TURN Connect for TCP"), 1u);
  // Letters start like ChannelData and a STUN header like STUN: both pass unchanged.
  const std::string texts[] = {"hello", std::string("\x00\x01\x00\x00\x21\x12\xA4\x42", 8) + "abcdefghijkl"};
  std::string expected;
  for (const std::string& text : texts) {
    const QelTransportBuffer piece = {text.data(), text.size()};
    ASSERT_TRUE(QelTurnConnectionSendMsg(connection, &piece, 1));
    expected += text;
    ASSERT_TRUE(relay->recorder.Wait([&](const TurnRecorder& r) {
      std::string all;
      for (const std::string& chunk : r.connectionData) all += chunk;
      return all.size() >= expected.size();
    }));
  }
  std::string all;
  for (const std::string& chunk : relay->recorder.connectionData) all += chunk;
  EXPECT_EQ(all, expected);
  EXPECT_TRUE(QelTurnConnectionStop(connection));
  const QelTransportBuffer piece = {"late", 4};
  EXPECT_FALSE(QelTurnConnectionSendMsg(connection, &piece, 1));
  EXPECT_TRUE(relay->recorder.connectionClosures.empty()) << "the owner's close is not reported";
}

TEST_F(TurnInteropTest, ConnectionAttemptFromThePeerIsBoundAndOffered) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto relay = Relay(Tcp(), kPassword, QEL_TURN_TRANSPORT_TCP);
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success);
  Permit(relay.get());
  auto peer = TcpPeer::ConnectTo(relay->Relayed());
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.accepted.empty(); }));
  EXPECT_EQ(log_->Count("Received CONNECTION-ATTEMPT indication from 127.0.0.1"), 1u);
  QelTurnConnection* accepted = &relay->recorder.accepted[0];
  EXPECT_EQ(QelTurnConnectionGetState(accepted), QEL_TURNCONNECTIONSTATE_Ready);
  EXPECT_TRUE(relay->recorder.connects.empty()) << "an incoming connection is offered, not completed";
  ASSERT_TRUE(peer->Send("ping from the peer"));
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) {
    std::string all;
    for (const std::string& chunk : r.connectionData) all += chunk;
    return all == "ping from the peer";
  }));
  EXPECT_EQ(QelTurnConnectionGetOwner(accepted), &relay->recorder) << "the accepting owner's record";
  const QelTransportBuffer piece = {"pong", 4};
  ASSERT_TRUE(QelTurnConnectionSendMsg(accepted, &piece, 1));
  EXPECT_EQ(peer->Read(4), "pong");
  // The peer hangs up: the ready connection is reported closed.
  peer.reset();
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.connectionClosures.empty(); }));
  EXPECT_EQ(QelTurnConnectionGetState(accepted), QEL_TURNCONNECTIONSTATE_Closed);
}

TEST_F(TurnInteropTest, RefusedIncomingConnectionIsClosed) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto relay = Relay(Tcp(), kPassword, QEL_TURN_TRANSPORT_TCP);
  ASSERT_TRUE(relay->Allocate());
  Permit(relay.get());
  relay->recorder.refuseIncoming = true;
  auto peer = TcpPeer::ConnectTo(relay->Relayed());
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(Logged("Successful TURN ConnectionBind", 1));
  EXPECT_EQ(peer->Read(1), "") << "the server closes the peer's connection";
  EXPECT_TRUE(relay->recorder.accepted.empty());
  EXPECT_TRUE(relay->recorder.connectionClosures.empty());
}

TEST_F(TurnInteropTest, ConnectToAPeerNobodyListensOnFails) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto relay = Relay(Tcp(), kPassword, QEL_TURN_TRANSPORT_TCP);
  ASSERT_TRUE(relay->Allocate());
  Permit(relay.get());
  const int unused = qel::test::FreeLoopbackPort();
  ASSERT_NE(relay->Connect(SocketAddress("127.0.0.1:" + std::to_string(unused))), nullptr);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.connects.empty(); }));
  EXPECT_FALSE(relay->recorder.connects[0].success);
  EXPECT_EQ(relay->recorder.connects[0].reason, 447) << "Connection Timeout or Failure";
}

TEST_F(TurnInteropTest, PortPairGetsAnEvenPortAndTheNextOne) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kEchoPeer);
  StartPeers();
  auto first =
      std::make_unique<TurnRelay>(Udp(), Server(), kUser, kPassword, Timers(), allocator, QEL_TURN_TRANSPORT_UDP, true);
  ASSERT_TRUE(first->built());
  auto second = std::make_unique<TurnRelay>(Udp(), Server(), kUser, kPassword, Timers(), allocator,
                                            QEL_TURN_TRANSPORT_UDP, true, &first->allocation);
  ASSERT_TRUE(second->built());
  // The second member started first waits for the first.
  QelUint16 reason = 0;
  ASSERT_TRUE(QelTurnClientStart(&second->client, &reason));
  ASSERT_TRUE(QelTurnAllocationStart(&second->allocation, &reason));
  EXPECT_EQ(QelTurnAllocationGetState(&second->allocation), QEL_TURNALLOCATIONSTATE_WaitingForPair);
  ASSERT_TRUE(first->Allocate());
  ASSERT_TRUE(first->recorder.allocated[0].success);
  ASSERT_TRUE(second->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  ASSERT_TRUE(second->recorder.allocated[0].success);
  const QelSocketAddress even = first->Relayed();
  EXPECT_EQ(even.port % 2, 0);
  EXPECT_EQ(second->Relayed().port, even.port + 1);
  // A third member is refused: the first is paired already.
  QelTurnAllocation third;
  EXPECT_EQ(QelTurnAllocationConstruct(&third, &second->client, 1, QEL_TURN_TRANSPORT_UDP, true, &first->allocation,
                                       &second->destination, second->recorder.listener()),
            nullptr);
  second.reset();
}

}  // namespace

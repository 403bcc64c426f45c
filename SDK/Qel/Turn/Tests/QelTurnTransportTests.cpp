// The TURN transports: their names, addresses and TURN data, and relayed UDP
// and TCP sockets used through the transport tables against coturn, as ICE
// and the media connections use plain sockets.
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Turn/Tests/QelTurnTestSupport.h"

#include <thread>

namespace {

using qel::test::SocketAddress;

// A transport receiver that records what a relayed socket reports.
class Receiver {
 public:
  Receiver() { table_ = {NewConnection, nullptr, SocketClosed, ConnectComplete, ConnectionClosed, Data, Packet}; }
  QelTransportReceiver* get() { return &record_.base; }

  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(*this); });
  }
  std::vector<bool> connects;
  std::string data;                               // what connections delivered
  std::vector<QelTransportConnection*> accepted;  // incoming connections taken
  std::vector<std::pair<std::string, QelSocketAddress>> packets;
  QelTransport* packetTransport = nullptr;

 private:
  struct Record {
    QelTransportReceiver base;
    Receiver* owner;
  };
  static Receiver* Of(QelTransportReceiver* receiver) { return reinterpret_cast<Record*>(receiver)->owner; }
  static void* NewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*,
                             QelTransportConnection* connection, QelTransport*) {
    Receiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->accepted.push_back(connection);
    self->changed_.notify_all();
    return self;
  }
  static void Data(QelTransportReceiver* receiver, QelTransportConnection*, void*, const void* data, QelSizeT length,
                   QelUint8, const QelSocketPacketInfo*) {
    Receiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->data.append(static_cast<const char*>(data), length);
    self->changed_.notify_all();
  }
  static void SocketClosed(QelTransportReceiver*, QelTransportSocketBase*, QelInt) {}
  static void ConnectComplete(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 success,
                              QelInt) {
    Receiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->connects.push_back(success != 0);
    self->changed_.notify_all();
  }
  static void ConnectionClosed(QelTransportReceiver*, QelTransportConnection*, void*, QelInt) {}
  static void Packet(QelTransportReceiver* receiver, QelTransportSocketBase*, const void* data, QelSizeT length,
                     QelTransport* transport, const QelTransportAddress* source, const QelSocketPacketInfo*) {
    Receiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->packets.emplace_back(std::string(static_cast<const char*>(data), length),
                               *QelTransportAddressGetSocketAddress(source));
    self->packetTransport = transport;
    self->changed_.notify_all();
  }

  QelTransportReceiverPlugIn table_{};
  Record record_{{&table_}, this};
  std::mutex mutex_;
  std::condition_variable changed_;
};

class TurnTransportTest : public qel::test::TurnTest {
 protected:
  // A transport over `base` to `server`.
  bool Build(QelTransport* base, const std::string& server, const char* user = nullptr, const char* password = nullptr,
             bool tcp = false) {
    QelTransportAddress serverAddress;
    if (QelTransportAddressConstructFromString(&serverAddress, base, server.c_str(), server.size()) == nullptr)
      return false;
    built_ = (tcp ? QelTurnTcpTransportConstruct(&transport_, base, nullptr, &serverAddress, user, password, Timers(),
                                                 allocator)
                  : QelTurnUdpTransportConstruct(&transport_, base, nullptr, &serverAddress, user, password, Timers(),
                                                 allocator)) != nullptr;
    QelTransportAddressDestruct(&serverAddress);
    return built_;
  }
  void TearDown() override {
    if (built_) QelTurnUdpTransportDestruct(&transport_);  // one record for both kinds
    TurnTest::TearDown();
  }
  QelTransport* Turn() { return QelTurnUdpTransportGetBase(&transport_); }

  QelTurnUdpTransport transport_{};
  bool built_ = false;
};

TEST_F(TurnTransportTest, DefaultLocalAddressFollowsTheServerAndTheBase) {
  struct Case {
    bool udpBase;
    const char* server;
    const char* local;  // null: no socket address
  };
  const Case cases[] = {{true, "198.51.100.7:3478", "0.0.0.0:0"},
                        {true, "[2001:db8::7]:3478", "[::]:0"},
                        {false, "198.51.100.7:3478", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    QelTransport* base = c.udpBase ? Udp() : Tcp();
    ASSERT_TRUE(Build(base, c.server));
    const QelSocketAddress* local = QelTransportAddressGetSocketAddress(&transport_.defaultLocalAddress);
    if (c.local == nullptr) {
      EXPECT_EQ(local, nullptr);
      ASSERT_NE(QelTransportAddressGetType(&transport_.defaultLocalAddress), nullptr);
      EXPECT_EQ(*QelTransportAddressGetType(&transport_.defaultLocalAddress), 1u) << "host";
    } else {
      ASSERT_NE(local, nullptr);
      const QelSocketAddress expected = SocketAddress(c.local);
      EXPECT_TRUE(QelSocketAddressEqual(local, &expected));
    }
    EXPECT_EQ(std::string(QelTransportGetPlugInName(Turn())),
              std::string("TURN UDP/") + QelTransportGetPlugInName(base));
    EXPECT_STREQ(QelTransportGetAddressType(Turn()), "UDP");
    EXPECT_TRUE(QelTransportIsRelayed(Turn()));
    QelTurnUdpTransportDestruct(&transport_);
    built_ = false;
  }
}

TEST_F(TurnTransportTest, AddressesCarryTurnDataThatCopiesShareTheDestinationOf) {
  ASSERT_TRUE(Build(Udp(), "127.0.0.1:3478"));
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstructFromString(&address, Turn(), "127.0.0.1:5000", 14), nullptr);
  QelTurnAddressData* data = QelTurnAddressGetData(&address);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(QelTurnAddressDataShareDestination(data, &transport_.destination));
  ASSERT_TRUE(QelTurnAddressDataSetCredentials(data, "u", "p"));
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstructCopy(&copy, &address), nullptr);
  QelTurnAddressData* copied = QelTurnAddressGetData(&copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, data);
  EXPECT_EQ(copied->destination.object, transport_.destination.object);
  EXPECT_STREQ(QelStringCStr(&copied->userName), "u");
  QelTransportAddressDestruct(&copy);
  QelTransportAddressDestruct(&address);
}

TEST_F(TurnTransportTest, UnknownServerNameFailsWithTheResolutionStatus) {
  ASSERT_TRUE(Build(Udp(), "127.0.0.1:3478"));
  qel::test::TurnLog log;
  QelTransportAddress address;
  const std::string name = "no-such-host.invalid:3478";
  EXPECT_EQ(QelTransportAddressConstructFromString(&address, Turn(), name.c_str(), name.size()), nullptr);
  EXPECT_EQ(log.Count("Error resolving TURN server address no-such-host.invalid:3478"), 1u);
}

// A listening TCP socket on loopback and its port.
std::pair<int, int> TcpEchoPeer() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return {-1, 0};
  }
  return {listener, ntohs(address.sin_port)};
}

class TurnTransportInteropTest : public TurnTransportTest {
 protected:
  void StartPeers() {
    port_ = qel::test::FreeLoopbackPort();
    peerPort_ = qel::test::FreeLoopbackPort();
    const std::string directory = ::testing::TempDir();
    const int relayBase = 42000 + (port_ % 200) * 100;
    server_ = std::make_unique<qel::test::PeerProcess>(qel::test::TurnServerCommand(port_, relayBase, directory),
                                                       directory + "turnserver-" + std::to_string(port_) + ".log");
    peer_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/turnutils_peer", "-L", "127.0.0.1", "-p", std::to_string(peerPort_)},
        directory + "turnpeer-" + std::to_string(peerPort_) + ".log");
    ASSERT_TRUE(qel::test::WaitUntil([&] { return qel::test::TurnServerAnswers(port_); }, std::chrono::seconds(5)));
  }
  void TearDown() override {
    server_.reset();
    peer_.reset();
    TurnTransportTest::TearDown();
  }
  int port_ = 0;
  int peerPort_ = 0;
  std::unique_ptr<qel::test::PeerProcess> server_;
  std::unique_ptr<qel::test::PeerProcess> peer_;
};

TEST_F(TurnTransportInteropTest, RelayedSocketStartsRelaysAndReportsLikeAPlainOne) {
  for (const char* program : {"/usr/bin/turnserver", "/usr/bin/turnutils_peer"}) {
    if (!qel::test::ProgramExists(program)) {
      if (qel::test::RunningInCi()) FAIL() << program << " is missing";
      GTEST_SKIP() << program << " is missing";
    }
  }
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(Build(Udp(), "127.0.0.1:" + std::to_string(port_), "u", "p"));
  QelTransportAddress local;
  ASSERT_NE(QelTransportAddressConstruct(&local, Turn()), nullptr);
  QelInt status = -1;
  QelTransportSocketBase* socket = QelTransportCreateSocket(Turn(), &local, &status);
  QelTransportAddressDestruct(&local);
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(status, 0);
  QelTransportAddress before;  // storage: constructed only by a successful call
  EXPECT_FALSE(QelTransportSocketGetLocalAddress(socket, &before)) << "no relayed address before the allocation";
  Receiver receiver;
  // The start returns once ALLOCATE has been answered.
  ASSERT_TRUE(QelTransportSocketStart(socket, receiver.get(), &status)) << status;
  QelTransportAddress relayed;
  ASSERT_TRUE(QelTransportSocketGetLocalAddress(socket, &relayed));
  EXPECT_NE(QelTransportAddressGetSocketAddress(&relayed)->port, 0);
  EXPECT_NE(QelTransportAddressGetBaseAddress(&relayed), nullptr) << "the mapped address";
  ASSERT_NE(QelTurnAddressGetData(&relayed), nullptr);
  EXPECT_EQ(QelTurnAddressGetData(&relayed)->destination.object, transport_.destination.object);
  QelTransportAddressDestruct(&relayed);

  QelTransportAddress peer;
  const std::string peerText = "127.0.0.1:" + std::to_string(peerPort_);
  QelTransportAddressConstructFromString(&peer, Udp(), peerText.c_str(), peerText.size());
  EXPECT_TRUE(socket->table->IsAddressCompatible(socket, &peer));
  QelTransportAddress v6;
  QelTransportAddressConstructFromString(&v6, Udp(), "[::1]:5000", 10);
  EXPECT_FALSE(socket->table->IsAddressCompatible(socket, &v6));
  QelTransportAddressDestruct(&v6);
  QelInt state = 0;
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &peer, nullptr, &state, &status);
  QelTransportAddressDestruct(&peer);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(state, 2) << "connecting while CHANNEL-BIND is out";
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return !r.connects.empty(); }));
  EXPECT_TRUE(receiver.connects[0]);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 1);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "relayed", 7));
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return !r.packets.empty(); }));
  EXPECT_EQ(receiver.packets[0].first, "relayed");
  const QelSocketAddress expected = SocketAddress(peerText);
  EXPECT_TRUE(QelSocketAddressEqual(&receiver.packets[0].second, &expected));
  EXPECT_EQ(receiver.packetTransport, Turn());
  QelTransportSocketDestroyConnection(socket, connection);
  EXPECT_TRUE(QelTransportSocketStop(socket));
  QelTransportDestroySocket(Turn(), socket);
}

TEST_F(TurnTransportInteropTest, RelayedTcpSocketConnectsAndAcceptsPeers) {
  for (const char* program : {"/usr/bin/turnserver", "/usr/bin/turnutils_peer"}) {
    if (!qel::test::ProgramExists(program)) {
      if (qel::test::RunningInCi()) FAIL() << program << " is missing";
      GTEST_SKIP() << program << " is missing";
    }
  }
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ASSERT_TRUE(Build(Tcp(), "127.0.0.1:" + std::to_string(port_), "u", "p", true));
  EXPECT_EQ(std::string(QelTransportGetPlugInName(Turn())),
            std::string("TURN TCP/") + QelTransportGetPlugInName(Tcp()));
  EXPECT_STREQ(QelTransportGetAddressType(Turn()), "TCP");
  // Peers on loopback are permitted when the allocation is made.
  QelTransportAddress local;
  ASSERT_NE(QelTransportAddressConstruct(&local, Turn()), nullptr);
  QelVector_QelIpAddress peers;
  QelVector_QelIpAddressConstructDefault(&peers, allocator);
  const QelSocketAddress loopback = SocketAddress("127.0.0.1:0");
  QelVector_QelIpAddressPushBack(&peers, &loopback.address);
  ASSERT_TRUE(QelTurnAddressDataSetPermissions(QelTurnAddressGetData(&local), &peers));
  QelVector_QelIpAddressDestruct(&peers);
  QelInt status = -1;
  QelTransportSocketBase* socket = QelTransportCreateSocket(Turn(), &local, &status);
  QelTransportAddressDestruct(&local);
  ASSERT_NE(socket, nullptr);
  Receiver receiver;
  ASSERT_TRUE(QelTransportSocketStart(socket, receiver.get(), &status)) << status;

  auto echo = TcpEchoPeer();
  ASSERT_NE(echo.first, -1);
  QelTransportAddress peer;
  const std::string peerText = "127.0.0.1:" + std::to_string(echo.second);
  QelTransportAddressConstructFromString(&peer, Tcp(), peerText.c_str(), peerText.size());
  EXPECT_TRUE(socket->table->IsAddressCompatible(socket, &peer));
  QelInt state = 0;
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &peer, nullptr, &state, &status);
  QelTransportAddressDestruct(&peer);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return !r.connects.empty(); }));
  EXPECT_TRUE(receiver.connects[0]);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 1);
  const int accepted = accept(echo.first, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  const timeval wait = {5, 0};
  setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "Hello", 5));
  char buffer[16] = {};
  EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 5) << "unpadded on the peer's side";
  EXPECT_EQ(send(accepted, "World", 5, MSG_NOSIGNAL), 5);
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return r.data == "World"; }));
  close(accepted);
  close(echo.first);
  QelTransportSocketDestroyConnection(socket, connection);

  // A peer connecting to the relayed address is offered to the receiver.
  QelTransportAddress relayed;
  ASSERT_TRUE(QelTransportSocketGetLocalAddress(socket, &relayed));
  const QelSocketAddress relayedAddress = *QelTransportAddressGetSocketAddress(&relayed);
  QelTransportAddressDestruct(&relayed);
  const int caller = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(relayedAddress.port);
  std::memcpy(&to.sin_addr, relayedAddress.address.address, 4);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return !r.accepted.empty(); }));
  EXPECT_EQ(send(caller, "incoming", 8, MSG_NOSIGNAL), 8);
  ASSERT_TRUE(receiver.Wait([](const Receiver& r) { return r.data == "Worldincoming"; }));
  close(caller);
  QelTransportSocketDestroyConnection(socket, receiver.accepted[0]);
  QelTransportDestroySocket(Turn(), socket);
}

}  // namespace

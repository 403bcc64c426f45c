// The TCP transport reached through the transport manager, on a network
// thread: connect, accept, data both ways, shutdown, a peer that resets, a
// refused connection, a busy port, IPv6, destruction from inside a callback
// or from inside NewConnection, the graceful close of destroyed connections
// and their expiry, and a Python socket as the far end.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what a socket and its connections report.
struct TcpTransportReceiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<QelTransportConnection*> accepted;
  bool refuse = false;
  int connectCompletes = 0;
  bool connected = false;
  QelInt connectStatus = -1;
  int closes = 0;
  QelInt closeStatus = -1;
  std::string data;
  std::function<void(QelTransportConnection*)> onData;                          // runs inside the callback
  std::function<void(QelTransportSocketBase*, QelTransportConnection*)> onNew;  // likewise

  TcpTransportReceiver() {
    table.NewConnection = OnNew;
    table.ConnectComplete = OnConnect;
    table.ConnectionClosed = OnClosed;
    table.ProcessData = OnData;
    base.table = &table;
  }
  static TcpTransportReceiver* Of(QelTransportReceiver* receiver) {
    return reinterpret_cast<TcpTransportReceiver*>(receiver);
  }
  static void* OnNew(QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelTransportConnection* connection,
                     QelTransport*) {
    TcpTransportReceiver* self = Of(receiver);
    if (self->onNew) self->onNew(socket, connection);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->refuse) return nullptr;
    self->accepted.push_back(connection);
    self->changed.notify_all();
    return self;
  }
  static void OnConnect(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 success,
                        QelInt status) {
    TcpTransportReceiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->connectCompletes;
    self->connected = success;
    self->connectStatus = status;
    self->changed.notify_all();
  }
  static void OnClosed(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelInt status) {
    TcpTransportReceiver* self = Of(receiver);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->closes;
    self->closeStatus = status;
    self->changed.notify_all();
  }
  static void OnData(QelTransportReceiver* receiver, QelTransportConnection* connection, void*, const void* bytes,
                     QelSizeT length, QelUint8, const QelSocketPacketInfo*) {
    TcpTransportReceiver* self = Of(receiver);
    if (self->onData) self->onData(connection);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->data.append(static_cast<const char*>(bytes), length);
    self->changed.notify_all();
  }
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), done);
  }
};

// The transport's warnings while it lives.
class Warnings {
 public:
  Warnings() {
    QelLogConsumerConstruct(&consumer_, Record, this, QelAllocatorGetDefault());
    QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Warning, QelLogCategoryFind("QelTransport"), true);
    QelLogAddConsumer(&consumer_);
  }
  ~Warnings() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& message : messages_) {
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    Warnings* self = static_cast<Warnings*>(consumer->userData);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.push_back(record->message);
    return true;
  }
  QelLogConsumer consumer_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

class TcpTransportTest : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_TRUE(QelTransportManagerRegisterTransport(QelTransportManagerGetDefault(), QelTcpTransportGetBase(&tcp_)));
    transport_ = QelTransportManagerGetTransport(QelTransportManagerGetDefault(), "TCP");
    ASSERT_NE(transport_, nullptr);
  }
  void TearDown() override {
    for (auto& [socket, connection] : connections_) QelTransportSocketDestroyConnection(socket, connection);
    for (QelTransportSocketBase* socket : sockets_) QelTransportDestroySocket(transport_, socket);
    QelSocketTimerLoopStop(&loop_);
    QelTransportManagerUnregisterTransport(QelTransportManagerGetDefault(), QelTcpTransportGetBase(&tcp_));
    QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    NetTest::TearDown();
  }

  QelTransportSocketBase* Open(const char* text, QelInt* status = nullptr) {
    QelTransportAddress address;
    EXPECT_NE(QelTransportAddressConstructFromString(&address, transport_, text, std::strlen(text)), nullptr);
    QelInt scratch = 0;
    QelTransportSocketBase* socket = QelTransportCreateSocket(transport_, &address, status ? status : &scratch);
    QelTransportAddressDestruct(&address);
    if (socket != nullptr) sockets_.push_back(socket);
    return socket;
  }
  QelTransportSocketBase* Client(TcpTransportReceiver* receiver) {
    QelTransportAddress none;
    QelTransportAddressConstruct(&none, transport_);
    QelInt status = 0;
    QelTransportSocketBase* socket = QelTransportCreateSocket(transport_, &none, &status);
    QelTransportAddressDestruct(&none);
    EXPECT_NE(socket, nullptr);
    sockets_.push_back(socket);
    EXPECT_TRUE(QelTransportSocketStart(socket, &receiver->base, nullptr));
    return socket;
  }
  static QelSocketAddress LocalOf(QelTransportSocketBase* socket) {
    QelTransportAddress local;
    EXPECT_TRUE(QelTransportSocketGetLocalAddress(socket, &local));
    const QelSocketAddress address = *QelTransportAddressGetSocketAddress(&local);
    QelTransportAddressDestruct(&local);
    return address;
  }
  QelTransportConnection* Connect(QelTransportSocketBase* socket, const QelSocketAddress& target, QelInt* state,
                                  QelInt* status) {
    QelTransportAddress remote;
    QelTransportAddressConstructFromSocketAddress(&remote, transport_, &target);
    QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, this, state, status);
    QelTransportAddressDestruct(&remote);
    if (connection != nullptr) connections_.push_back({socket, connection});
    return connection;
  }
  void Forget(QelTransportSocketBase* socket, QelTransportConnection* connection) {
    std::erase(connections_, std::pair{socket, connection});
    QelTransportSocketDestroyConnection(socket, connection);
  }

  // A listener, a client connected to it, and the accepted side.
  struct Link {
    QelTransportSocketBase* server;
    QelTransportSocketBase* client;
    QelTransportConnection* outgoing;
    QelTransportConnection* incoming;
  };
  Link Connected(const char* listenAt, TcpTransportReceiver* serverSide, TcpTransportReceiver* clientSide) {
    Link link{};
    link.server = Open(listenAt);
    EXPECT_NE(link.server, nullptr);
    EXPECT_TRUE(QelTransportSocketStart(link.server, &serverSide->base, nullptr));
    link.client = Client(clientSide);
    QelInt state = 0;
    QelInt status = 0;
    link.outgoing = Connect(link.client, LocalOf(link.server), &state, &status);
    EXPECT_NE(link.outgoing, nullptr);
    EXPECT_TRUE(clientSide->Wait([&] { return clientSide->connectCompletes == 1; }));
    EXPECT_TRUE(clientSide->connected);
    EXPECT_TRUE(serverSide->Wait([&] { return serverSide->accepted.size() == 1; }));
    link.incoming = serverSide->accepted.empty() ? nullptr : serverSide->accepted[0];
    if (link.incoming != nullptr) connections_.push_back({link.server, link.incoming});
    return link;
  }

  // Destroyed connections still waiting for their graceful close.
  int Parked() {
    qel::MutexLock lock(&tcp_.lock);
    int count = 0;
    for (auto* node = QelList_QelTcpConnectionPtrBegin(&tcp_.destroyedConnections);
         node != QelList_QelTcpConnectionPtrEnd(&tcp_.destroyedConnections);
         node = QelList_QelTcpConnectionPtrNext(node)) {
      ++count;
    }
    return count;
  }
  // Makes the oldest parked connection look parked longer than it may be.
  void AgeOldestParked() {
    qel::MutexLock lock(&tcp_.lock);
    QelList_QelTcpConnectionPtrBegin(&tcp_.destroyedConnections)->element->parkedTime -= 11000000000;
  }
  template <class Condition>
  static bool Eventually(Condition condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  }

  // Outlive the connections, which may report events until they go.
  TcpTransportReceiver server_;
  TcpTransportReceiver client_;
  QelSocketTimerLoop loop_;
  QelTcpTransport tcp_;
  QelTransport* transport_ = nullptr;
  std::vector<QelTransportSocketBase*> sockets_;
  std::vector<std::pair<QelTransportSocketBase*, QelTransportConnection*>> connections_;
};

TEST_F(TcpTransportTest, DescribesItselfAsAReliableStream) {
  EXPECT_STREQ(QelTransportGetAddressType(transport_), "TCP");
  EXPECT_TRUE(QelTransportIsReliable(transport_));
  EXPECT_FALSE(QelTransportIsDatagram(transport_));
}

class TcpFamilies : public TcpTransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TcpFamilies, ConnectsAcceptsAndCarriesDataBothWays) {
  TcpTransportReceiver& server = server_;
  TcpTransportReceiver& client = client_;
  const Link link = Connected(GetParam(), &server, &client);
  ASSERT_NE(link.incoming, nullptr);
  EXPECT_EQ(QelTransportConnectionGetState(link.outgoing), 1);
  EXPECT_EQ(QelTransportConnectionGetState(link.incoming), 1);
  ASSERT_TRUE(QelTransportConnectionSend(link.outgoing, "hello", 5));
  const QelTransportBuffer parts[] = {{"wor", 3}, {"ld", 2}};
  ASSERT_TRUE(QelTransportConnectionSendMsg(link.incoming, parts, 2));
  EXPECT_TRUE(server.Wait([&] { return server.data == "hello"; }));
  EXPECT_TRUE(client.Wait([&] { return client.data == "world"; }));
  QelTransportAddress remote;
  ASSERT_TRUE(QelTransportConnectionGetRemoteAddress(link.outgoing, &remote));
  const QelSocketAddress listening = LocalOf(link.server);
  EXPECT_TRUE(QelSocketAddressEqual(QelTransportAddressGetSocketAddress(&remote), &listening));
  QelTransportAddressDestruct(&remote);
}

INSTANTIATE_TEST_SUITE_P(IPv4AndIPv6, TcpFamilies, ::testing::Values("127.0.0.1:0", "[::1]:0"));

TEST_F(TcpTransportTest, ShutDownDeliversQueuedDataThenEndOfStream) {
  TcpTransportReceiver& server = server_;
  TcpTransportReceiver& client = client_;
  const Link link = Connected("127.0.0.1:0", &server, &client);
  ASSERT_NE(link.incoming, nullptr);
  const std::string big(200000, 'x');
  ASSERT_TRUE(QelTransportConnectionSend(link.outgoing, big.data(), big.size()));
  QelTransportConnectionShutDown(link.outgoing);
  EXPECT_EQ(QelTransportConnectionGetState(link.outgoing), 0);
  EXPECT_FALSE(QelTransportConnectionSend(link.outgoing, "late", 4));
  ASSERT_TRUE(server.Wait([&] { return server.closes == 1; }));
  EXPECT_EQ(server.data, big);
  EXPECT_EQ(server.closeStatus, 0);
}

TEST_F(TcpTransportTest, APeerThatResetsIsReportedClosed) {
  // The far end is a plain socket whose zero linger makes its close a reset.
  QelSocket listening;
  const QelSocketAddress any = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv4);
  ASSERT_NE(QelSocketConstructTcpListening(&listening, &any, false), nullptr);
  TcpTransportReceiver& client = client_;
  QelInt state = 0;
  QelInt status = 0;
  ASSERT_NE(Connect(Client(&client), qel::test::LocalAddressOf(&listening), &state, &status), nullptr);
  ASSERT_TRUE(client.Wait([&] { return client.connectCompletes == 1; }));
  QelSocket peer;
  QelSocketAddress peerAddress;
  ASSERT_NE(QelSocketConstructAccept(&peer, &listening, &peerAddress, &status), nullptr);
  const linger reset{1, 0};
  ASSERT_EQ(setsockopt(peer.handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  QelSocketDestruct(&peer);
  QelSocketDestruct(&listening);
  ASSERT_TRUE(client.Wait([&] { return client.closes == 1; }));
  EXPECT_EQ(client.closeStatus, QEL_SOCKETSTATUS_ConnectionReset);
}

TEST_F(TcpTransportTest, ARefusedConnectCompletesUnconnected) {
  QelTransportSocketBase* server = Open("127.0.0.1:0");
  ASSERT_NE(server, nullptr);
  const QelSocketAddress closedPort = LocalOf(server);
  QelTransportDestroySocket(transport_, server);
  sockets_.clear();
  TcpTransportReceiver& client = client_;
  QelTransportSocketBase* socket = Client(&client);
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection = Connect(socket, closedPort, &state, &status);
  if (connection == nullptr) {
    EXPECT_EQ(status, QEL_SOCKETSTATUS_ConnectionRefused);
    return;
  }
  ASSERT_TRUE(client.Wait([&] { return client.connectCompletes == 1; }));
  EXPECT_FALSE(client.connected);
  EXPECT_EQ(client.connectStatus, QEL_SOCKETSTATUS_ConnectionRefused);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 0);
}

// A listener that cannot be made reports why: a port already taken, or an
// address this host does not have (192.0.2.1 is reserved for documentation).
TEST_F(TcpTransportTest, AListenerThatCannotListenReportsTheSocketsStatus) {
  QelTransportSocketBase* first = Open("127.0.0.1:0");
  ASSERT_NE(first, nullptr);
  const struct {
    std::string address;
    QelInt status;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(LocalOf(first).port), QEL_SOCKETSTATUS_AddressInUse},
      {"192.0.2.1:0", QEL_SOCKETSTATUS_AddressNotAvailable},
      {"192.0.2.1:5060", QEL_SOCKETSTATUS_AddressNotAvailable},
  };
  for (const auto& c : cases) {
    QelInt status = 0;
    EXPECT_EQ(Open(c.address.c_str(), &status), nullptr) << c.address;
    EXPECT_EQ(status, c.status) << c.address;
  }
}

TEST_F(TcpTransportTest, AListenerWithoutPortTakesOneFromItsRange) {
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstructFromString(&address, transport_, "127.0.0.1", 9), nullptr);
  QelTransportAddressSetMinPort(&address, 41000);
  QelTransportAddressSetMaxPort(&address, 41063);
  QelInt status = 0;
  QelTransportSocketBase* socket = QelTransportCreateSocket(transport_, &address, &status);
  QelTransportAddressDestruct(&address);
  ASSERT_NE(socket, nullptr) << status;
  sockets_.push_back(socket);
  const QelUint16 port = LocalOf(socket).port;
  EXPECT_GE(port, 41000);
  EXPECT_LE(port, 41063);
}

TEST_F(TcpTransportTest, AnActiveLocalAddressMakesABoundClientSocket) {
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstructFromString(&address, transport_, "127.0.0.1:0", 11), nullptr);
  QelTransportAddressSetConnectionMode(&address, QEL_TRANSPORTCONNECTIONMODE_Act);
  QelInt status = 0;
  QelTransportSocketBase* client = QelTransportCreateSocket(transport_, &address, &status);
  QelTransportAddressDestruct(&address);
  ASSERT_NE(client, nullptr);
  sockets_.push_back(client);
  ASSERT_TRUE(QelTransportSocketStart(client, &client_.base, nullptr));
  QelTransportAddress local;
  ASSERT_TRUE(QelTransportSocketGetLocalAddress(client, &local));
  ASSERT_NE(QelTransportAddressGetConnectionMode(&local), nullptr);
  EXPECT_EQ(*QelTransportAddressGetConnectionMode(&local), QEL_TRANSPORTCONNECTIONMODE_Act);
  QelTransportAddressDestruct(&local);
  QelTransportSocketBase* server = Open("127.0.0.1:0");
  ASSERT_TRUE(QelTransportSocketStart(server, &server_.base, nullptr));
  QelInt state = 0;
  QelTransportConnection* connection = Connect(client, LocalOf(server), &state, &status);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; }));
  EXPECT_TRUE(client_.connected);
  ASSERT_TRUE(server_.Wait([&] { return server_.accepted.size() == 1; }));
  connections_.push_back({server, server_.accepted[0]});
}

TEST_F(TcpTransportTest, ARefusedAcceptClosesTheIncomingConnection) {
  TcpTransportReceiver& server = server_;
  server.refuse = true;
  QelTransportSocketBase* listening = Open("127.0.0.1:0");
  ASSERT_TRUE(QelTransportSocketStart(listening, &server.base, nullptr));
  TcpTransportReceiver& client = client_;
  QelTransportSocketBase* socket = Client(&client);
  QelInt state = 0;
  QelInt status = 0;
  ASSERT_NE(Connect(socket, LocalOf(listening), &state, &status), nullptr);
  ASSERT_TRUE(client.Wait([&] { return client.closes == 1; }));
  EXPECT_TRUE(server.accepted.empty());
}

TEST_F(TcpTransportTest, AConnectionDestroyedFromItsOwnCallbackGoesWhenItReturns) {
  TcpTransportReceiver& server = server_;
  TcpTransportReceiver& client = client_;
  const Link link = Connected("127.0.0.1:0", &server, &client);
  ASSERT_NE(link.incoming, nullptr);
  std::erase(connections_, std::pair{link.server, link.incoming});
  server.onData = [socket = link.server](QelTransportConnection* connection) {
    QelTransportSocketDestroyConnection(socket, connection);
  };
  ASSERT_TRUE(QelTransportConnectionSend(link.outgoing, "bye", 3));
  // The accepted side's socket closes once its callback has returned.
  ASSERT_TRUE(client.Wait([&] { return client.closes == 1; }));
  EXPECT_EQ(server.data, "bye");
}

TEST_F(TcpTransportTest, ADestroyedConnectionStillSendsWhatItQueuedThenWaitsForThePeer) {
  const Link link = Connected("127.0.0.1:0", &server_, &client_);
  ASSERT_NE(link.incoming, nullptr);
  const std::string big(300000, 'q');
  ASSERT_TRUE(QelTransportConnectionSend(link.outgoing, big.data(), big.size()));
  Forget(link.client, link.outgoing);
  EXPECT_EQ(Parked(), 1);  // the peer has not closed yet
  ASSERT_TRUE(server_.Wait([&] { return server_.closes == 1; }));
  EXPECT_EQ(server_.data.size(), big.size());
  EXPECT_EQ(server_.data, big);
  EXPECT_EQ(server_.closeStatus, 0);
  // The peer's close ends the parked connection without any callback.
  Forget(link.server, link.incoming);
  EXPECT_TRUE(Eventually([&] { return Parked() == 0; }));
  EXPECT_EQ(client_.closes, 0);
}

TEST_F(TcpTransportTest, AParkedConnectionWhosePeerNeverClosesExpiresAtTheNextConnection) {
  Warnings warnings;
  const Link link = Connected("127.0.0.1:0", &server_, &client_);
  ASSERT_NE(link.incoming, nullptr);
  char remote[QEL_SOCKETADDRESS_STRING_SIZE];
  ASSERT_NE(QelTransportConnectionGetRemoteAddressStr(link.outgoing, remote, sizeof remote), nullptr);
  Forget(link.client, link.outgoing);
  ASSERT_TRUE(server_.Wait([&] { return server_.closes == 1; }));  // our side finished sending
  ASSERT_EQ(Parked(), 1);
  QelTcpTransportExpireConnections(&tcp_, false);
  EXPECT_EQ(Parked(), 1);  // parked only just now
  AgeOldestParked();
  QelInt state = 0;
  QelInt status = 0;
  ASSERT_NE(Connect(link.client, LocalOf(link.server), &state, &status), nullptr);
  EXPECT_EQ(Parked(), 0);
  EXPECT_TRUE(warnings.Has(std::string("Graceful shutdown with ") + remote + " failed. Remote end left open."));
  ASSERT_TRUE(server_.Wait([&] { return server_.accepted.size() == 2; }));
  connections_.push_back({link.server, server_.accepted[1]});
}

TEST_F(TcpTransportTest, AParkedConnectionThatCannotSendExpiresAsBlocked) {
  Warnings warnings;
  // The far end is a plain socket that never reads; more is queued than the
  // two sides' socket buffers can take.
  QelTcpTransportSetMaxSendBuffer(&tcp_, 32u << 20);
  QelSocket listening;
  const QelSocketAddress any = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv4);
  ASSERT_NE(QelSocketConstructTcpListening(&listening, &any, false), nullptr);
  QelTransportSocketBase* socket = Client(&client_);
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection = Connect(socket, qel::test::LocalAddressOf(&listening), &state, &status);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; }));
  QelSocket peer;
  QelSocketAddress peerAddress;
  ASSERT_NE(QelSocketConstructAccept(&peer, &listening, &peerAddress, &status), nullptr);
  const std::string chunk(1 << 20, 'b');
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(QelTransportConnectionSend(connection, chunk.data(), chunk.size()));
  Forget(socket, connection);
  ASSERT_EQ(Parked(), 1);
  AgeOldestParked();
  QelTcpTransportExpireConnections(&tcp_, false);
  EXPECT_EQ(Parked(), 0);
  EXPECT_TRUE(warnings.Has("failed. Send blocked."));
  QelSocketDestruct(&peer);
  QelSocketDestruct(&listening);
}

// As at the transport's destruction: every parked connection, however young.
TEST_F(TcpTransportTest, AForcedExpiryClosesEveryParkedConnection) {
  const Link link = Connected("[::1]:0", &server_, &client_);
  ASSERT_NE(link.incoming, nullptr);
  Forget(link.client, link.outgoing);
  ASSERT_EQ(Parked(), 1);
  QelTcpTransportExpireConnections(&tcp_, true);
  EXPECT_EQ(Parked(), 0);
}

TEST_F(TcpTransportTest, AnAcceptedConnectionDestroyedInsideNewConnectionIsClosedCleanly) {
  server_.onNew = [](QelTransportSocketBase* socket, QelTransportConnection* connection) {
    QelTransportSocketDestroyConnection(socket, connection);
  };
  server_.refuse = true;  // what it returns no longer matters
  QelTransportSocketBase* listening = Open("127.0.0.1:0");
  ASSERT_TRUE(QelTransportSocketStart(listening, &server_.base, nullptr));
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection = Connect(Client(&client_), LocalOf(listening), &state, &status);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(client_.Wait([&] { return client_.closes == 1; }));
  EXPECT_EQ(client_.closeStatus, 0);
  // Our close lets the accepted side finish.
  Forget(sockets_.back(), connection);
  EXPECT_TRUE(Eventually([&] { return Parked() == 0; }));
  EXPECT_EQ(server_.closes, 0);
}

TEST_F(TcpTransportTest, AConnectionDestroyedFromAnotherThreadWaitsForItsRunningCallback) {
  const Link link = Connected("127.0.0.1:0", &server_, &client_);
  ASSERT_NE(link.incoming, nullptr);
  std::atomic<bool> inside{false};
  std::atomic<bool> returned{false};
  server_.onData = [&](QelTransportConnection*) {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    returned = true;
  };
  ASSERT_TRUE(QelTransportConnectionSend(link.outgoing, "x", 1));
  ASSERT_TRUE(Eventually([&] { return inside.load(); }));
  Forget(link.server, link.incoming);
  EXPECT_TRUE(returned);
}

// As a library stops: the transport goes while the network thread still
// runs and a destroyed connection's last events arrive. Each transport lives
// on the heap so that any touch of it after its destruction is caught.
class TcpTransportTeardown : public TcpTransportTest {
 protected:
  struct Owned {
    QelTcpTransport* tcp = nullptr;
    QelTransportSocketBase* socket = nullptr;
    QelTransportConnection* connection = nullptr;
    QelSocket peer;  // a plain socket: only the test reads, writes and closes it
  };
  void SetUp() override {
    TcpTransportTest::SetUp();
    const QelSocketAddress any = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv4);
    ASSERT_NE(QelSocketConstructTcpListening(&listening_, &any, false), nullptr);
  }
  void TearDown() override {
    QelSocketDestruct(&listening_);
    TcpTransportTest::TearDown();
  }
  // A connected client connection of a transport of its own.
  bool Open(Owned* owned) {
    owned->tcp = new QelTcpTransport;
    QelTcpTransportConstructSingle(owned->tcp, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault());
    QelTransport* transport = QelTcpTransportGetBase(owned->tcp);
    QelTransportAddress address;
    QelTransportAddressConstruct(&address, transport);
    QelInt status = 0;
    owned->socket = QelTransportCreateSocket(transport, &address, &status);
    QelTransportAddressDestruct(&address);
    if (owned->socket == nullptr || !QelTransportSocketStart(owned->socket, &client_.base, nullptr)) return false;
    const QelSocketAddress target = qel::test::LocalAddressOf(&listening_);
    QelTransportAddressConstructFromSocketAddress(&address, transport, &target);
    QelInt state = 0;
    const int completes = client_.connectCompletes;
    owned->connection = QelTransportSocketCreateConnection(owned->socket, &address, this, &state, &status);
    QelTransportAddressDestruct(&address);
    QelSocketAddress peerAddress;
    return owned->connection != nullptr && client_.Wait([&] { return client_.connectCompletes == completes + 1; }) &&
           client_.connected && QelSocketConstructAccept(&owned->peer, &listening_, &peerAddress, &status) != nullptr;
  }
  static bool PeerSends(Owned* owned, const char* text) {
    QelSizeT sent = 0;
    return QelSocketSend(&owned->peer, text, std::strlen(text), 0, &sent) == QEL_SOCKETSTATUS_Ok;
  }
  static void DestroyTransport(Owned* owned) {
    QelTransportDestroySocket(QelTcpTransportGetBase(owned->tcp), owned->socket);
    QelTcpTransportDestruct(owned->tcp);
    delete owned->tcp;
  }

  QelSocket listening_;
};

// The peer's close, racing the destruction, lets the network thread free the
// parked connection.
TEST_F(TcpTransportTeardown, APeerClosingAsTheTransportGoesFreesItsParkedConnectionFirst) {
  for (int round = 0; round < 1000; ++round) {
    Owned owned;
    ASSERT_TRUE(Open(&owned));
    ASSERT_TRUE(PeerSends(&owned, "bye"));
    QelTransportSocketDestroyConnection(owned.socket, owned.connection);  // parked: the peer is still open
    QelSocketDestruct(&owned.peer);
    DestroyTransport(&owned);
  }
}

// Destroyed from inside its data callback while the transport goes: the
// callback's return, not the peer, ends the connection.
TEST_F(TcpTransportTeardown, AConnectionDestroyedInItsOwnCallbackAsTheTransportGoesIsFreedWhenItReturns) {
  Owned owned;
  ASSERT_TRUE(Open(&owned));
  std::atomic<bool> destroyed{false};
  client_.onData = [&](QelTransportConnection* connection) {
    QelTransportSocketDestroyConnection(owned.socket, connection);
    destroyed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the transport's destruction overtakes
  };
  ASSERT_TRUE(PeerSends(&owned, "x"));
  ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));
  DestroyTransport(&owned);
  QelSocketDestruct(&owned.peer);
}

// A Python socket connects, sends a line and answers with it reversed.
class TcpPythonInterop : public TcpTransportTest {};

TEST_F(TcpPythonInterop, PythonSocketConnectsAndAnswers) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "python3 missing";
    GTEST_SKIP() << "python3 missing";
  }
  // Python listens; we connect, send, and read its echo.
  const char* script =
      "/usr/bin/python3 -c \"import socket\n"
      "s=socket.socket(socket.AF_INET6,socket.SOCK_STREAM)\n"
      "s.bind(('::1',0)); s.listen(1); s.settimeout(10)\n"
      "print(s.getsockname()[1], flush=True)\n"
      "c,a=s.accept(); c.settimeout(10); d=b''\n"
      "while not d.endswith(b'!'): d+=c.recv(100)\n"
      "c.sendall(d[::-1]); c.shutdown(socket.SHUT_WR)\n"
      "while c.recv(100): pass\"";
  FILE* peer = popen(script, "r");
  ASSERT_NE(peer, nullptr);
  unsigned port = 0;
  ASSERT_EQ(std::fscanf(peer, "%u", &port), 1);
  TcpTransportReceiver& client = client_;
  QelTransportSocketBase* socket = Client(&client);
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection =
      Connect(socket, qel::test::Loopback(QEL_ADDRESSFAMILY_IPv6, static_cast<QelUint16>(port)), &state, &status);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "abc!", 4));
  ASSERT_TRUE(client.Wait([&] { return client.closes == 1; }));
  EXPECT_EQ(client.data, "!cba");
  QelTransportConnectionShutDown(connection);
  EXPECT_EQ(pclose(peer), 0);
}

}  // namespace

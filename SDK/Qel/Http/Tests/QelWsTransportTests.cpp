// The WebSocket transport over an in-memory base transport: addresses,
// connection set-up and its failures, messages both ways and destruction
// from inside a callback.
#include "Http/QelWebsocketFrame.h"
#include "Http/QelWsTransport.h"
#include "Http/Tests/QelWebsocketTestTransport.h"
#include "Net/QelNetModule.h"
#include "Net/QelTransportCalls.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::ParseClientFrames;
using qel::test::ServerFrame;

class WsTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelTransportInitialize());
    ASSERT_NE(QelWsTransportConstruct(&ws_, memory_.get(), nullptr, "xmpp", true, allocator_), nullptr);
    receiver_.record.table = &kReceiverTable;
    receiver_.self = this;
  }
  void TearDown() override {
    if (connection_ != nullptr) QelTransportSocketDestroyConnection(socket_, connection_);
    if (socket_ != nullptr) QelTransportDestroySocket(&ws_.base, socket_);
    QelWsTransportDestruct(&ws_);
    allocator_.ExpectNoLeaks();
    QelTransportUninitialize();
  }

  QelTransportAddress Address(const std::string& uri) {
    QelTransportAddress address;
    EXPECT_NE(QelTransportAddressConstructFromString(&address, &ws_.base, uri.data(), uri.size()), nullptr);
    return address;
  }
  QelWsTransportAddressData* DataOf(QelTransportAddress* address) {
    return static_cast<QelWsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
  }
  // The socket on a local address of the transport, optionally without a
  // subprotocol, and a connection to `uri`.
  QelInt Connect(const std::string& uri, bool clearSubprotocol = false) {
    QelTransportAddress local;
    EXPECT_NE(QelTransportAddressConstruct(&local, &ws_.base), nullptr);
    if (clearSubprotocol) QelWsTransportAddressSetSubprotocol(DataOf(&local), nullptr);
    QelInt status = 0;
    socket_ = QelTransportCreateSocket(&ws_.base, &local, &status);
    QelTransportAddressDestruct(&local);
    EXPECT_NE(socket_, nullptr);
    EXPECT_TRUE(QelTransportSocketStart(socket_, &receiver_.record, nullptr));
    QelTransportAddress remote = Address(uri);
    QelInt state = -1;
    connection_ = QelTransportSocketCreateConnection(socket_, &remote, this, &state, nullptr);
    QelTransportAddressDestruct(&remote);
    return state;
  }
  std::string Key() {
    const std::string marker = "Sec-Websocket-Key: ";
    return memory_.sent.substr(memory_.sent.find(marker) + marker.size(), 24);
  }
  void Open() {
    ASSERT_EQ(Connect("ws://chat.test:5280/xmpp-websocket"), 2);
    memory_.ConnectComplete(true);
    char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
    const std::string key = Key();
    QelWebsocketComputeAccept(key.data(), key.size(), accept);
    memory_.Receive(std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n") +
                    "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    ASSERT_EQ(connects.size(), 1u);
    ASSERT_EQ(connects[0], 0);
    memory_.sent.clear();
  }

  struct ReceiverRecord {
    QelTransportReceiver record;
    WsTransport* self;
  };
  static WsTransport* Of(QelTransportReceiver* r) { return reinterpret_cast<ReceiverRecord*>(r)->self; }
  static void OnConnectComplete(QelTransportReceiver* r, QelTransportConnection*, void* user, QelUint8 success,
                                QelInt status) {
    EXPECT_EQ(user, Of(r));
    Of(r)->connects.push_back(success ? 0 : status);
  }
  static void OnClosed(QelTransportReceiver* r, QelTransportConnection*, void*, QelInt status) {
    Of(r)->closes.push_back(status);
  }
  static void OnData(QelTransportReceiver* r, QelTransportConnection* connection, void*, const void* data,
                     QelSizeT size, QelUint8 complete, const QelSocketPacketInfo*) {
    WsTransport* self = Of(r);
    self->received.emplace_back(static_cast<const char*>(data), size);
    self->completes.push_back(complete);
    if (self->destroyInCallback) {
      QelTransportSocketDestroyConnection(self->socket_, connection);
      self->connection_ = nullptr;
      // Shut down at once: the close frame is already out.
      self->sentInsideCallback = self->memory_.sent;
    }
  }
  static constexpr QelTransportReceiverPlugIn kReceiverTable = {
      nullptr, nullptr, nullptr, OnConnectComplete, OnClosed, OnData, nullptr,
  };

  qel::test::CountingAllocator allocator_;
  qel::test::MemoryTransport memory_;
  QelWsTransport ws_;
  ReceiverRecord receiver_;
  QelTransportSocketBase* socket_ = nullptr;
  QelTransportConnection* connection_ = nullptr;
  std::vector<int> connects;
  std::vector<int> closes;
  std::vector<std::string> received;
  std::vector<int> completes;
  bool destroyInCallback = false;
  std::string sentInsideCallback;
};

TEST_F(WsTransport, TransportNamesAndFlags) {
  EXPECT_STREQ(QelTransportGetAddressType(&ws_.base), "WS");
  EXPECT_STREQ(QelTransportGetPlugInName(&ws_.base), "WS/MEMORY");
  EXPECT_TRUE(QelTransportIsReliable(&ws_.base));
  EXPECT_FALSE(QelTransportIsDatagram(&ws_.base));
  EXPECT_TRUE(QelTransportIsMessageOriented(&ws_.base));
  EXPECT_FALSE(QelTransportIsRelayed(&ws_.base));
}

TEST_F(WsTransport, AddressTextIsTheResourceUriAndSurvivesACopy) {
  QelTransportAddress address = Address("wss://chat.test/xmpp-websocket");
  QelWsTransportAddressSetSubprotocol(DataOf(&address), "other");
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstructCopy(&copy, &address), nullptr);
  char text[16];
  QelTransportAddressGetAddressAsStr(&copy, text, sizeof text);
  EXPECT_STREQ(text, "wss://chat.test");  // bounded and terminated
  EXPECT_STREQ(QelStringCStr(&DataOf(&copy)->subprotocol), "other");
  EXPECT_TRUE(DataOf(&copy)->subprotocolSet);
  QelTransportAddressDestruct(&copy);
  QelTransportAddressDestruct(&address);
}

TEST_F(WsTransport, OnlyWebsocketSchemesConnect) {
  EXPECT_EQ(Connect("https://chat.test/xmpp-websocket"), 0);
  EXPECT_EQ(connection_, nullptr);
}

TEST_F(WsTransport, ASubprotocolIsRequired) {
  EXPECT_EQ(Connect("ws://chat.test/xmpp-websocket", true), 0);
  EXPECT_EQ(connection_, nullptr);
  EXPECT_FALSE(memory_.connectionOpen);
}

TEST_F(WsTransport, TheUpgradeNamesTheSubprotocol) {
  ASSERT_EQ(Connect("ws://chat.test:5280/xmpp-websocket"), 2);
  memory_.ConnectComplete(true);
  EXPECT_EQ(
      memory_.sent.rfind("GET /xmpp-websocket HTTP/1.1\r\nHost: chat.test\r\nSec-WebSocket-Protocol: xmpp\r\n", 0), 0u)
      << memory_.sent;
  EXPECT_EQ(memory_.lastRemote, "chat.test:5280");
}

TEST_F(WsTransport, RefusalAndTransportFailureStatuses) {
  ASSERT_EQ(Connect("ws://chat.test/xmpp-websocket"), 2);
  memory_.ConnectComplete(true);
  memory_.Receive("HTTP/1.1 403 Forbidden\r\n\r\n");
  QelTransportSocketDestroyConnection(socket_, connection_);
  connection_ = nullptr;
  QelTransportAddress remote = Address("ws://chat.test/xmpp-websocket");
  QelInt state = 0;
  connection_ = QelTransportSocketCreateConnection(socket_, &remote, this, &state, nullptr);
  QelTransportAddressDestruct(&remote);
  memory_.ConnectComplete(false);
  EXPECT_EQ(connects, (std::vector<int>{403, 500}));
}

TEST_F(WsTransport, MessagesBothWays) {
  Open();
  const QelTransportBuffer buffers[] = {{"<a", 2}, {"b", 1}, {"/>", 2}};
  ASSERT_TRUE(QelTransportConnectionSendMsg(connection_, buffers, 3));
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "<c/>", 4));
  const auto sent = ParseClientFrames(memory_.sent);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].opcode, 1);
  EXPECT_FALSE(sent[0].fin);
  EXPECT_EQ(sent[1].opcode, 0);
  EXPECT_FALSE(sent[1].fin);
  EXPECT_EQ(sent[2].opcode, 0);
  EXPECT_TRUE(sent[2].fin);
  EXPECT_EQ(sent[3].opcode, 1);
  EXPECT_EQ(sent[3].payload, "<c/>");
  memory_.Receive(ServerFrame(1, "<x", false) + ServerFrame(0, "/>"));
  EXPECT_EQ(received, (std::vector<std::string>{"<x", "/>"}));
  EXPECT_EQ(completes, (std::vector<int>{0, 1}));
  EXPECT_EQ(QelTransportConnectionGetState(connection_), 1);
  QelUint8 secure = 1;
  EXPECT_TRUE(QelTransportConnectionGetSecure(connection_, &secure));
  EXPECT_EQ(secure, 0);
}

// Options on the remote address override the socket's: binary messages and
// another subprotocol; a local-address option cleared with null falls back
// to the transport's base local address.
TEST_F(WsTransport, AddressOptionsOverrideTheDefaults) {
  QelTransportAddress local;
  ASSERT_NE(QelTransportAddressConstruct(&local, &ws_.base), nullptr);
  QelWsTransportAddressSetLocalAddress(DataOf(&local), nullptr);
  socket_ = QelTransportCreateSocket(&ws_.base, &local, nullptr);
  QelTransportAddressDestruct(&local);
  ASSERT_NE(socket_, nullptr);
  ASSERT_TRUE(QelTransportSocketStart(socket_, &receiver_.record, nullptr));
  QelTransportAddress remote = Address("ws://chat.test/other");
  QelWsTransportAddressSetText(DataOf(&remote), false);
  QelWsTransportAddressSetSubprotocol(DataOf(&remote), "other");
  QelInt state = 0;
  connection_ = QelTransportSocketCreateConnection(socket_, &remote, this, &state, nullptr);
  QelTransportAddressDestruct(&remote);
  ASSERT_EQ(state, 2);
  memory_.ConnectComplete(true);
  EXPECT_NE(memory_.sent.find("Sec-WebSocket-Protocol: other\r\n"), std::string::npos) << memory_.sent;
  char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  const std::string key = Key();
  QelWebsocketComputeAccept(key.data(), key.size(), accept);
  memory_.Receive(std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n") +
                  "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
  memory_.sent.clear();
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "\x01\x02", 2));
  const auto sent = ParseClientFrames(memory_.sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opcode, 2);
}

TEST_F(WsTransport, PeerCloseReachesTheReceiver) {
  Open();
  memory_.Receive(ServerFrame(8, "\x03\xe8"));
  EXPECT_EQ(closes, std::vector<int>{0});
}

TEST_F(WsTransport, DestroyFromInsideProcessDataClosesAtOnceAndFreesAfter) {
  Open();
  destroyInCallback = true;
  memory_.Receive(ServerFrame(1, "bye"));
  const auto sent = ParseClientFrames(sentInsideCallback);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opcode, 8);
  EXPECT_EQ(sent[0].payload, "\x03\xe8");
  EXPECT_FALSE(memory_.connectionOpen);
  memory_.sent.clear();
}

}  // namespace

// Our WebSocket client and transport against real peers on loopback:
// python3-websockets over TLS, a raw Python stub that sends malformed
// frames, and prosody's WebSocket module as an XMPP "wss" endpoint.
#include "Http/QelWebsocketClient.h"
#include "Http/QelWsTransport.h"
#include "Http/Tests/QelHttpPeerFiles.h"
#include "Http/Tests/QelHttpTestNetwork.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Support/QelProsodyFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qel::test::MakeWorkFolder;
using qel::test::PeerProcess;
using qel::test::ReadFile;
using qel::test::Waiter;

constexpr const char* kPython = "/usr/bin/python3";

// A peer that prints its port as its first line.
unsigned WaitForPrintedPort(const std::string& log) {
  unsigned port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port = static_cast<unsigned>(std::atoi(ReadFile(log).c_str()));
  }
  return port;
}

// One WebSocket connection on a client of its own, recording what it hears.
class RecordingWebsocket {
 public:
  struct Message {
    std::string data;
    bool text;
    int pieces;
  };

  explicit RecordingWebsocket(QelTransport* transport) {
    constructed_ = QelWebsocketClientConstruct(&client_, transport, nullptr, QelAllocatorGetDefault()) != nullptr;
  }
  ~RecordingWebsocket() {
    if (connected_) {
      QelWebsocketConnectionShutDown(&handle_, QEL_WEBSOCKET_CLOSE_Normal, nullptr);
      QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
    }
    if (constructed_) QelWebsocketClientDestruct(&client_);
  }
  RecordingWebsocket(const RecordingWebsocket&) = delete;
  RecordingWebsocket& operator=(const RecordingWebsocket&) = delete;

  // Connects and waits for the handshake's outcome.
  bool Open(const std::string& uri, const char* subprotocol = "xmpp") {
    if (!constructed_) return false;
    QelHttpRequest request;
    if (QelHttpRequestConstruct(&request, uri.c_str(), "GET", QelAllocatorGetDefault()) == nullptr) return false;
    QelHttpRequestAddHeader(&request, "Sec-WebSocket-Protocol", subprotocol);
    connected_ = QelWebsocketClientConnect(&handle_, &client_, &request, OnConnect, OnData, OnClose, this) != nullptr;
    QelHttpRequestDestruct(&request);
    return connected_ && waiter_.Wait([&] { return opened_.has_value(); }) && *opened_;
  }
  bool Send(const std::string& data, bool text = true, bool final = true) {
    return QelWebsocketConnectionSend(&handle_, data.data(), data.size(), text, final);
  }
  bool Close(QelUint16 status, const char* reason) {
    return QelWebsocketConnectionClose(handle_.object, status, reason);
  }
  bool WaitForMessages(size_t count) {
    return waiter_.Wait([&] { return messages_.size() >= count; });
  }
  bool WaitForClose() {
    return waiter_.Wait([&] { return closeStatus_.has_value(); });
  }
  bool WaitForState(QelInt state) {
    return qel::test::WaitUntil([&] { return QelWebsocketConnectionGetState(handle_.object) == state; },
                                std::chrono::seconds(10));
  }
  Message message(size_t index) {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return messages_.at(index);
  }
  int closeStatus() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return *closeStatus_;
  }
  std::string closeReason() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return closeReason_;
  }

 private:
  static void OnConnect(QelWebsocketConnection*, QelBool success, QelHttpResponse*, void* user) {
    auto* self = static_cast<RecordingWebsocket*>(user);
    self->waiter_.Update([&] { self->opened_ = success != 0; });
  }
  static void OnData(QelWebsocketConnection*, const QelUint8* data, QelSizeT size, QelBool text, QelBool complete,
                     void* user) {
    auto* self = static_cast<RecordingWebsocket*>(user);
    self->waiter_.Update([&] {
      self->partial_.data.append(reinterpret_cast<const char*>(data), size);
      self->partial_.text = text;
      ++self->partial_.pieces;
      if (!complete) return;
      self->messages_.push_back(self->partial_);
      self->partial_ = Message{"", false, 0};
    });
  }
  static void OnClose(QelWebsocketConnection*, QelUint16 status, const QelString* reason, void* user) {
    auto* self = static_cast<RecordingWebsocket*>(user);
    self->waiter_.Update([&] {
      self->closeStatus_ = status;
      self->closeReason_ = reason != nullptr ? QelStringCStr(reason) : "";
    });
  }

  QelWebsocketClient client_;
  bool constructed_ = false;
  QelSharedPtr_QelWebsocketConnection handle_{};
  bool connected_ = false;
  Waiter waiter_;
  std::optional<bool> opened_;
  Message partial_{"", false, 0};
  std::vector<Message> messages_;
  std::optional<int> closeStatus_;
  std::string closeReason_;
};

// A Python peer printing its port, in a work folder of its own; with `tls`,
// the TLS transport over TCP and a certificate for the peer.
class WebsocketPeerTest : public qel::test::HttpNetworkTest {
 protected:
  void StartPeer(const char* script, bool tls) {
    QEL_HTTP_REQUIRE_PEER(kPython);
    HttpNetworkTest::SetUp();
    started_ = true;
    folder_ = MakeWorkFolder("websocket");
    ASSERT_FALSE(folder_.empty());
    std::vector<std::string> arguments{kPython, std::string(QEL_HTTP_TEST_DIR) + "/" + script};
    if (tls) {
      ASSERT_TRUE(qel::test::MakeLocalhostCertificate(folder_)) << "openssl could not make the test certificate";
      arguments.push_back(folder_ + "/certificate.pem");
      arguments.push_back(folder_ + "/key.pem");
      ASSERT_TRUE(QelCsTlsInitialize());
      ASSERT_NE(QelCsTlsTransportConstruct(&tls_, nullptr, transport_, nullptr, QelAllocatorGetDefault()), nullptr);
      secure_ = QelCsTlsTransportGetBase(&tls_);
    }
    peer_ = std::make_unique<PeerProcess>(arguments, folder_ + "/peer.log");
    port_ = WaitForPrintedPort(folder_ + "/peer.log");
    ASSERT_NE(port_, 0u) << ReadFile(folder_ + "/peer.log");
  }
  void TearDown() override {
    peer_.reset();
    if (secure_ != nullptr) {
      QelCsTlsTransportDestruct(&tls_);
      QelCsTlsUninitialize();
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (started_) HttpNetworkTest::TearDown();
  }
  // Waits for a line of the peer's log.
  bool PeerSays(const std::string& line) {
    return qel::test::WaitUntil([&] { return ReadFile(folder_ + "/peer.log").find(line + "\n") != std::string::npos; },
                                std::chrono::seconds(10));
  }
  std::string Uri(const char* scheme, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  bool started_ = false;
  std::string folder_;
  std::unique_ptr<PeerProcess> peer_;
  unsigned port_ = 0;
  QelCsTlsTransport tls_{};
  QelTransport* secure_ = nullptr;
};

class WebsocketTlsInterop : public WebsocketPeerTest {
 protected:
  void SetUp() override { StartPeer("QelWebsocketPeer.py", true); }
};

TEST_F(WebsocketTlsInterop, SubprotocolEchoFragmentsAndOurClose) {
  RecordingWebsocket socket(secure_);
  ASSERT_TRUE(socket.Open(Uri("wss", "/echo")));
  ASSERT_TRUE(socket.WaitForMessages(1));
  EXPECT_EQ(socket.message(0).data, "xmpp");
  ASSERT_TRUE(socket.Send("<message>whole</message>"));
  ASSERT_TRUE(socket.Send("<message>", true, false));
  ASSERT_TRUE(socket.Send("in pieces", true, false));
  ASSERT_TRUE(socket.Send("</message>", true, true));
  const std::string binary("\x00\x01\x02\xff", 4);
  ASSERT_TRUE(socket.Send(binary, false));
  const std::string large(200000, 'L');
  ASSERT_TRUE(socket.Send(large));
  ASSERT_TRUE(socket.WaitForMessages(5));
  EXPECT_EQ(socket.message(1).data, "<message>whole</message>");
  EXPECT_EQ(socket.message(2).data, "<message>in pieces</message>");
  EXPECT_TRUE(socket.message(2).text);
  EXPECT_EQ(socket.message(3).data, binary);
  EXPECT_FALSE(socket.message(3).text);
  EXPECT_EQ(socket.message(4).data, large);
  ASSERT_TRUE(socket.Close(1000, "bye"));
  EXPECT_TRUE(PeerSays("closed 1000 bye"));
  EXPECT_TRUE(socket.WaitForState(QEL_WEBSOCKET_STATE_Closed));
}

TEST_F(WebsocketTlsInterop, AnUnofferedSubprotocolIsNotChosen) {
  RecordingWebsocket socket(secure_);
  ASSERT_TRUE(socket.Open(Uri("wss", "/echo"), "other"));
  ASSERT_TRUE(socket.WaitForMessages(1));
  EXPECT_EQ(socket.message(0).data, "none");
}

TEST_F(WebsocketTlsInterop, FragmentedMessagesFromTheServer) {
  RecordingWebsocket socket(secure_);
  ASSERT_TRUE(socket.Open(Uri("wss", "/fragments")));
  ASSERT_TRUE(socket.WaitForMessages(2));
  EXPECT_EQ(socket.message(0).data, "<a b='1'/>");
  EXPECT_TRUE(socket.message(0).text);
  EXPECT_GE(socket.message(0).pieces, 3);
  EXPECT_EQ(socket.message(1).data, std::string("\x00\x01\x02", 3));
  EXPECT_FALSE(socket.message(1).text);
}

TEST_F(WebsocketTlsInterop, ThePingIsAnswered) {
  RecordingWebsocket socket(secure_);
  ASSERT_TRUE(socket.Open(Uri("wss", "/ping")));
  ASSERT_TRUE(socket.WaitForMessages(1));
  EXPECT_EQ(socket.message(0).data, "pong received");
}

// The server closes; we report its status and reason and echo its close.
TEST_F(WebsocketTlsInterop, ServerCloseCodesAreReportedAndEchoed) {
  for (int code : {1000, 1001, 1008, 1011, 4000}) {
    SCOPED_TRACE(code);
    RecordingWebsocket socket(secure_);
    ASSERT_TRUE(socket.Open(Uri("wss", "/close/" + std::to_string(code))));
    ASSERT_TRUE(socket.WaitForClose());
    EXPECT_EQ(socket.closeStatus(), code);
    EXPECT_EQ(socket.closeReason(), "server says bye");
    EXPECT_TRUE(PeerSays("closed " + std::to_string(code) + " server says bye"));
    EXPECT_TRUE(socket.WaitForState(QEL_WEBSOCKET_STATE_Closed));
  }
}

TEST_F(WebsocketTlsInterop, ADroppedTransportReportsStatusZero) {
  RecordingWebsocket socket(secure_);
  ASSERT_TRUE(socket.Open(Uri("wss", "/abort")));
  ASSERT_TRUE(socket.WaitForClose());
  EXPECT_EQ(socket.closeStatus(), 0);
}

class WebsocketStubInterop : public WebsocketPeerTest {
 protected:
  void SetUp() override { StartPeer("QelWebsocketStub.py", false); }
};

TEST_F(WebsocketStubInterop, MalformedFramesFailTheConnectionWith1002) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"/oversized-ping", "Control frame longer than 125 bytes"},
      {"/fragmented-ping", "Fragmented control frame"},
      {"/huge-length", "Payload length with the most significant bit set"},
      {"/overlong", "Value < 126 encoded in 2 bytes"},
      {"/unknown-opcode", "Unknown opcode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingWebsocket socket(transport_);
    ASSERT_TRUE(socket.Open(Uri("ws", c.path)));
    ASSERT_TRUE(socket.WaitForClose());
    EXPECT_EQ(socket.closeStatus(), 1002);
    EXPECT_EQ(socket.closeReason(), c.reason);
    EXPECT_TRUE(PeerSays(std::string("close 1002 ") + c.reason));
    EXPECT_TRUE(socket.WaitForState(QEL_WEBSOCKET_STATE_Closed));
  }
}

// Reserved bits, a masked server frame and bytes that are not UTF-8 are
// passed on as they are; the XML layer above judges the text.
TEST_F(WebsocketStubInterop, LenientFramesAreDelivered) {
  RecordingWebsocket socket(transport_);
  ASSERT_TRUE(socket.Open(Uri("ws", "/lenient")));
  ASSERT_TRUE(socket.WaitForClose());
  ASSERT_TRUE(socket.WaitForMessages(3));
  EXPECT_EQ(socket.message(0).data, "rsv");
  EXPECT_EQ(socket.message(1).data, "masked");
  EXPECT_EQ(socket.message(2).data, "\xff\xfe");
  EXPECT_EQ(socket.closeStatus(), 1000);
  EXPECT_EQ(socket.closeReason(), "done");
  EXPECT_TRUE(PeerSays("close 1000 done"));
}

// prosody with mod_websocket on loopback, from the shared fixture.
class WebsocketProsodyInterop : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override {
    QEL_HTTP_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    HttpNetworkTest::SetUp();
    started_ = true;
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_HTTP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.websocket = true;
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    port_ = prosody_->httpsPort();
    ASSERT_TRUE(QelCsTlsInitialize());
    ASSERT_NE(QelCsTlsTransportConstruct(&tls_, nullptr, transport_, nullptr, QelAllocatorGetDefault()), nullptr);
    secure_ = QelCsTlsTransportGetBase(&tls_);
    ASSERT_NE(QelWsTransportConstruct(&ws_, secure_, nullptr, "xmpp", true, QelAllocatorGetDefault()), nullptr);
    wsMade_ = true;
  }
  void TearDown() override {
    if (wsMade_) QelWsTransportDestruct(&ws_);
    if (secure_ != nullptr) {
      QelCsTlsTransportDestruct(&tls_);
      QelCsTlsUninitialize();
    }
    prosody_.reset();
    if (started_) HttpNetworkTest::TearDown();
  }

  // What the transport's receiver hears.
  struct Receiver {
    QelTransportReceiver record;
    Waiter waiter;
    std::optional<int> connected;
    std::string stream;  // every message, one after another
    int messages = 0;
    QelTransportConnection* connection = nullptr;
  };
  static Receiver* Of(QelTransportReceiver* r) { return reinterpret_cast<Receiver*>(r); }
  static void OnConnectComplete(QelTransportReceiver* r, QelTransportConnection* connection, void*, QelUint8 success,
                                QelInt status) {
    Receiver* self = Of(r);
    // The stream opens as soon as the WebSocket does.
    static const char kOpen[] =
        "<open xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\" to=\"localhost\" version=\"1.0\"/>";
    if (success) QelTransportConnectionSend(connection, kOpen, sizeof kOpen - 1);
    self->waiter.Update([&] { self->connected = success ? 0 : status; });
  }
  static void OnClosed(QelTransportReceiver*, QelTransportConnection*, void*, QelInt) {}
  static void OnData(QelTransportReceiver* r, QelTransportConnection*, void*, const void* data, QelSizeT size,
                     QelUint8 complete, const QelSocketPacketInfo*) {
    Receiver* self = Of(r);
    self->waiter.Update([&] {
      self->stream.append(static_cast<const char*>(data), size);
      self->messages += complete != 0;
    });
  }
  static constexpr QelTransportReceiverPlugIn kReceiverTable = {
      nullptr, nullptr, nullptr, OnConnectComplete, OnClosed, OnData, nullptr,
  };

  bool started_ = false;
  bool wsMade_ = false;
  unsigned port_ = 0;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  QelCsTlsTransport tls_{};
  QelTransport* secure_ = nullptr;
  QelWsTransport ws_{};
};

TEST_F(WebsocketProsodyInterop, OpensAnXmppStreamAndReadsItsFeatures) {
  Receiver receiver;
  receiver.record.table = &kReceiverTable;
  QelTransportAddress local;
  ASSERT_NE(QelTransportAddressConstruct(&local, &ws_.base), nullptr);
  QelTransportSocketBase* socket = QelTransportCreateSocket(&ws_.base, &local, nullptr);
  QelTransportAddressDestruct(&local);
  ASSERT_NE(socket, nullptr);
  ASSERT_TRUE(QelTransportSocketStart(socket, &receiver.record, nullptr));
  // By name: the server name sent in the TLS handshake must be the host's.
  const std::string uri = "wss://localhost:" + std::to_string(port_) + "/xmpp-websocket";
  QelTransportAddress remote;
  ASSERT_NE(QelTransportAddressConstructFromString(&remote, &ws_.base, uri.data(), uri.size()), nullptr);
  QelInt state = 0;
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, nullptr);
  QelTransportAddressDestruct(&remote);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(state, 2);
  ASSERT_TRUE(receiver.waiter.Wait([&] { return receiver.connected.has_value(); }));
  EXPECT_EQ(*receiver.connected, 0) << prosody_->Log();
  EXPECT_TRUE(receiver.waiter.Wait([&] { return receiver.messages >= 2; })) << receiver.stream;
  {
    std::lock_guard<std::mutex> lock(receiver.waiter.mutex());
    EXPECT_NE(receiver.stream.find("<open "), std::string::npos) << receiver.stream;
    EXPECT_NE(receiver.stream.find("urn:ietf:params:xml:ns:xmpp-framing"), std::string::npos) << receiver.stream;
    EXPECT_NE(receiver.stream.find("<stream:features"), std::string::npos) << receiver.stream;
    EXPECT_NE(receiver.stream.find("urn:ietf:params:xml:ns:xmpp-sasl"), std::string::npos) << receiver.stream;
  }
  QelUint8 secure = 0;
  EXPECT_TRUE(QelTransportConnectionGetSecure(connection, &secure));
  EXPECT_EQ(secure, 1);
  QelTransportSocketDestroyConnection(socket, connection);
  QelTransportDestroySocket(&ws_.base, socket);
}

}  // namespace

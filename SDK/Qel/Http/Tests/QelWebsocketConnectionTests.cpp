// The WebSocket client over an in-memory transport: the opening handshake,
// frames in both directions, control frames, closing and failing.
#include "Http/QelWebsocketClient.h"
#include "Http/QelWebsocketFrame.h"
#include "Http/Tests/QelWebsocketTestTransport.h"
#include "Net/QelNetModule.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::ClientFrame;
using qel::test::ParseClientFrames;
using qel::test::ServerFrame;

struct Piece {
  std::string data;
  bool text;
  bool complete;
};

class WebsocketConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelTransportInitialize());
    ASSERT_NE(QelWebsocketClientConstruct(&client_, memory_.get(), nullptr, allocator_), nullptr);
  }
  void TearDown() override {
    if (connected_) QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
    QelWebsocketClientDestruct(&client_);
    allocator_.ExpectNoLeaks();
    QelTransportUninitialize();
  }

  bool Connect(const char* uri = "ws://chat.test/socket?room=1") {
    QelHttpRequest request;
    if (QelHttpRequestConstruct(&request, uri, "GET", allocator_) == nullptr) return false;
    QelHttpRequestAddHeader(&request, "Sec-WebSocket-Protocol", "xmpp");
    connected_ = QelWebsocketClientConnect(&handle_, &client_, &request, OnConnect, OnData, OnClose, this) != nullptr;
    QelHttpRequestDestruct(&request);
    return connected_;
  }
  QelWebsocketConnection* connection() { return handle_.object; }
  QelInt state() { return QelWebsocketConnectionGetState(connection()); }

  // The key of the upgrade request sent.
  std::string SentKey() {
    const std::string marker = "Sec-Websocket-Key: ";
    const size_t at = memory_.sent.find(marker);
    return at == std::string::npos ? "" : memory_.sent.substr(at + marker.size(), 24);
  }
  std::string Accept(const std::string& key) {
    char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
    QelWebsocketComputeAccept(key.data(), key.size(), accept);
    return accept;
  }
  std::string Response(const std::string& accept) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           accept + "\r\nSec-WebSocket-Protocol: xmpp\r\n\r\n";
  }
  // Connected, upgraded and open, with nothing recorded as sent.
  void Open() {
    ASSERT_TRUE(Connect());
    memory_.ConnectComplete(true);
    memory_.Receive(Response(Accept(SentKey())));
    ASSERT_EQ(state(), QEL_WEBSOCKET_STATE_Open);
    memory_.sent.clear();
  }
  std::vector<ClientFrame> Sent() { return ParseClientFrames(memory_.sent); }

  static void OnConnect(QelWebsocketConnection*, QelBool success, QelHttpResponse* response, void* user) {
    auto* self = static_cast<WebsocketConnection*>(user);
    self->connects.push_back(success);
    self->responseStatus = response != nullptr ? QelHttpResponseGetStatusCode(response) : -1;
  }
  static void OnData(QelWebsocketConnection*, const QelUint8* data, QelSizeT size, QelBool text, QelBool complete,
                     void* user) {
    static_cast<WebsocketConnection*>(user)->pieces.push_back(
        {std::string(reinterpret_cast<const char*>(data), size), text != 0, complete != 0});
  }
  static void OnClose(QelWebsocketConnection* connection, QelUint16 status, const QelString* reason, void* user) {
    auto* self = static_cast<WebsocketConnection*>(user);
    self->closeStatus.push_back(status);
    self->closeReason = reason != nullptr ? QelStringCStr(reason) : "(none)";
    if (self->closeFromCallback) QelWebsocketConnectionClose(connection, 1000, nullptr);
  }

  qel::test::CountingAllocator allocator_;
  qel::test::MemoryTransport memory_;
  QelWebsocketClient client_;
  QelSharedPtr_QelWebsocketConnection handle_{};
  bool connected_ = false;
  std::vector<bool> connects;
  int responseStatus = 0;
  std::vector<Piece> pieces;
  std::vector<int> closeStatus;
  std::string closeReason;
  bool closeFromCallback = false;
};

TEST_F(WebsocketConnection, UpgradeRequestOnConnectAndOpenOn101) {
  ASSERT_TRUE(Connect());
  EXPECT_EQ(memory_.lastRemote, "chat.test:80");
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_TransportConnecting);
  EXPECT_TRUE(memory_.sent.empty());
  memory_.ConnectComplete(true);
  const std::string key = SentKey();
  EXPECT_EQ(key.size(), 24u);
  EXPECT_EQ(memory_.sent,
            "GET /socket?room=1 HTTP/1.1\r\nHost: chat.test\r\nSec-WebSocket-Protocol: xmpp\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-Websocket-Key: " +
                key + "\r\nSec-Websocket-Version: 13\r\n\r\n");
  memory_.Receive(Response(Accept(key)));
  EXPECT_EQ(connects, std::vector<bool>{true});
  EXPECT_EQ(responseStatus, 101);
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Open);
}

TEST_F(WebsocketConnection, SchemeAndDefaultPorts) {
  EXPECT_FALSE(Connect("https://chat.test/socket"));
  ASSERT_TRUE(Connect("WSS://chat.test/socket"));
  EXPECT_EQ(memory_.lastRemote, "chat.test:443");
}

TEST_F(WebsocketConnection, RefusedUpgradesReportTheResponse) {
  ASSERT_TRUE(Connect());
  memory_.ConnectComplete(true);
  std::string wrongCase = Accept(SentKey());
  for (char& c : wrongCase) {
    if (std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
  }
  memory_.Receive(Response(wrongCase));
  EXPECT_EQ(connects, std::vector<bool>{false});
  EXPECT_EQ(responseStatus, 101);
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_UpgradeFailed);
  EXPECT_TRUE(memory_.connectionOpen);  // the transport connection stays up
}

TEST_F(WebsocketConnection, ForbiddenWithABodyInTwoArrivals) {
  ASSERT_TRUE(Connect());
  memory_.ConnectComplete(true);
  memory_.Receive("HTTP/1.1 403 Forbidden\r\nContent-Length: 4\r\n\r\nno");
  EXPECT_TRUE(connects.empty());
  memory_.Receive("pe");
  EXPECT_EQ(connects, std::vector<bool>{false});
  EXPECT_EQ(responseStatus, 403);
}

// An answer is held until whole, but never beyond what an HTTP connection
// assembles: an endless head, or a body announced past it, is refused.
TEST_F(WebsocketConnection, OversizedAnswersAreRefused) {
  const std::string endlessHead = "HTTP/1.1 101 Switching Protocols\r\nX-Filler: " + std::string(1024000, 'f');
  const std::string hugeBody = "HTTP/1.1 403 Forbidden\r\nContent-Length: 2000000\r\n\r\n";
  for (const std::string& answer : {endlessHead, hugeBody}) {
    ASSERT_TRUE(Connect());
    memory_.ConnectComplete(true);
    connects.clear();
    memory_.Receive(answer);
    EXPECT_EQ(connects, std::vector<bool>{false});
    EXPECT_EQ(responseStatus, -1);
    EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
    EXPECT_FALSE(memory_.connectionOpen);
    QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
    connected_ = false;
  }
}

TEST_F(WebsocketConnection, TransportFailuresReportWithoutResponse) {
  ASSERT_TRUE(Connect());
  memory_.ConnectComplete(false);
  EXPECT_EQ(connects, std::vector<bool>{false});
  EXPECT_EQ(responseStatus, -1);
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
  EXPECT_FALSE(memory_.connectionOpen);
}

// A completion that comes after the user closed the connection (it was
// already on its way) changes nothing.
TEST_F(WebsocketConnection, LateConnectCompletionAfterCloseIsIgnored) {
  ASSERT_TRUE(Connect());
  QelSharedPtr_QelWebsocketConnection late;
  QelSharedPtr_QelWebsocketConnectionConstructCopy(&late, &handle_);
  ASSERT_TRUE(QelWebsocketConnectionClose(connection(), 1000, nullptr));
  EXPECT_FALSE(memory_.connectionOpen);
  memory_.ConnectComplete(true);
  EXPECT_TRUE(memory_.sent.empty());
  EXPECT_TRUE(connects.empty());
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
  QelSharedPtr_QelWebsocketConnectionDestruct(&late);
}

TEST_F(WebsocketConnection, SecureUriNeedsASecureTransport) {
  ASSERT_TRUE(Connect("wss://chat.test/socket"));
  memory_.ConnectComplete(true);
  EXPECT_EQ(connects, std::vector<bool>{false});
  EXPECT_TRUE(memory_.sent.empty());
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_UpgradeFailed);
}

TEST_F(WebsocketConnection, MaskedFrameInTwoArrivalsIsTwoPieces) {
  Open();
  const uint8_t key[4] = {1, 2, 3, 4};
  std::string payload(200, 'x');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  const std::string frame = ServerFrame(1, payload, true, key);
  memory_.Receive(frame.substr(0, 101));
  memory_.Receive(frame.substr(101));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FALSE(pieces[0].complete);
  EXPECT_TRUE(pieces[1].complete);
  EXPECT_TRUE(pieces[1].text);
  EXPECT_EQ(pieces[0].data + pieces[1].data, payload);
}

TEST_F(WebsocketConnection, FramesThatCameWithTheResponseAreRead) {
  ASSERT_TRUE(Connect());
  memory_.ConnectComplete(true);
  memory_.Receive(Response(Accept(SentKey())) + ServerFrame(1, "<open/>"));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].data, "<open/>");
}

TEST_F(WebsocketConnection, FragmentsKeepTheirMessageKind) {
  Open();
  memory_.Receive(ServerFrame(2, "ab", false) + ServerFrame(9, "p") + ServerFrame(0, "cd", false) +
                  ServerFrame(0, "", true) + ServerFrame(1, "t"));
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_FALSE(pieces[0].text);
  EXPECT_FALSE(pieces[1].text);
  EXPECT_FALSE(pieces[1].complete);
  EXPECT_TRUE(pieces[2].complete);
  EXPECT_EQ(pieces[2].data, "");
  EXPECT_TRUE(pieces[3].text);
}

TEST_F(WebsocketConnection, PingIsAnsweredWithAMaskedPong) {
  Open();
  memory_.Receive(ServerFrame(9, "are you there"));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opcode, 10);
  EXPECT_TRUE(sent[0].masked);
  EXPECT_EQ(sent[0].payload, "are you there");
  memory_.Receive(ServerFrame(10, "unasked"));
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(WebsocketConnection, SendingWholeAndFragmentedMessages) {
  Open();
  ASSERT_TRUE(QelWebsocketConnectionSend(&handle_, "whole", 5, true, true));
  ASSERT_TRUE(QelWebsocketConnectionSend(&handle_, "a", 1, false, false));
  ASSERT_TRUE(QelWebsocketConnectionSend(&handle_, "b", 1, true, false));
  ASSERT_TRUE(QelWebsocketConnectionSend(&handle_, std::string(70000, 'c').data(), 70000, true, true));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  const int opcodes[] = {1, 2, 0, 0};
  const bool fins[] = {true, false, false, true};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].opcode, opcodes[i]) << i;
    EXPECT_EQ(sent[i].fin, fins[i]) << i;
    EXPECT_TRUE(sent[i].masked) << i;
  }
  EXPECT_EQ(sent[3].payload, std::string(70000, 'c'));
}

TEST_F(WebsocketConnection, SendingBeforeOpenSendsNothing) {
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(QelWebsocketConnectionSend(&handle_, "x", 1, true, true));
  EXPECT_TRUE(memory_.sent.empty());
}

TEST_F(WebsocketConnection, PeerCloseIsReportedAndEchoed) {
  Open();
  memory_.Receive(ServerFrame(8, std::string("\x03\xe8going", 7)));
  EXPECT_EQ(closeStatus, std::vector<int>{1000});
  EXPECT_EQ(closeReason, "going");
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, std::string("\x03\xe8going", 7));
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
  EXPECT_FALSE(memory_.connectionOpen);
}

TEST_F(WebsocketConnection, OneByteCloseHasNoStatusAndIsEchoedAsItCame) {
  Open();
  memory_.Receive(ServerFrame(8, "z"));
  EXPECT_EQ(closeStatus, std::vector<int>{0});
  EXPECT_EQ(closeReason, "(none)");
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].payload, "z");
}

TEST_F(WebsocketConnection, CloseFromTheCloseCallbackIsNotEchoed) {
  Open();
  closeFromCallback = true;
  memory_.Receive(ServerFrame(8, "\x03\xe8"));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(WebsocketConnection, OurCloseWaitsForThePeers) {
  Open();
  ASSERT_TRUE(QelWebsocketConnectionClose(connection(), 1000, "bye"));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].payload, std::string("\x03\xe8") + "bye");
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_CloseSent);
  memory_.Receive(ServerFrame(1, "late"));
  EXPECT_TRUE(pieces.empty());
  memory_.Receive(ServerFrame(8, "\x03\xe8"));
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
  EXPECT_TRUE(closeStatus.empty());
  EXPECT_FALSE(memory_.connectionOpen);
}

TEST_F(WebsocketConnection, TransportCloseWhileOpenReportsStatusZero) {
  Open();
  memory_.Closed();
  EXPECT_EQ(closeStatus, std::vector<int>{0});
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
}

TEST_F(WebsocketConnection, ShutDownDetachesAtOnce) {
  Open();
  ASSERT_TRUE(QelWebsocketConnectionShutDown(&handle_, 1000, nullptr));
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
  EXPECT_FALSE(memory_.connectionOpen);
}

// Each bad frame fails the connection with 1002: a close frame carrying the
// reason goes out and the user hears of it once.
TEST_F(WebsocketConnection, ProtocolErrorsFailWith1002) {
  const struct {
    std::string frame;
    const char* reason;
  } cases[] = {
      {std::string("\x82\x7e\x00\x64", 4) + std::string(100, 'x'), "Value < 126 encoded in 2 bytes"},
      {std::string("\x82\x7f\x00\x00\x00\x00\x00\x00\x00\x05", 10) + "12345", "Value <= 0xfff encoded in 8 bytes"},
      {ServerFrame(3, "?"), "Unknown opcode"},
      {ServerFrame(9, std::string(126, 'p')), "Control frame longer than 125 bytes"},
      {ServerFrame(9, "p", false), "Fragmented control frame"},
      {std::string("\x82\x7f\xff\xff\xff\xff\xff\xff\xff\xff", 10), "Payload length with the most significant bit set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Open();
    closeStatus.clear();
    memory_.Receive(c.frame);
    EXPECT_EQ(closeStatus, std::vector<int>{1002});
    EXPECT_EQ(closeReason, c.reason);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 8);
    EXPECT_EQ(sent[0].payload, std::string("\x03\xea") + c.reason);
    EXPECT_TRUE(pieces.empty());
    QelWebsocketConnectionShutDown(&handle_, 1000, nullptr);
    QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
    connected_ = false;
  }
}

// A header the reader cannot trust ends reading: even a valid close frame
// after it is not taken.
TEST_F(WebsocketConnection, InputAfterAnUntrustedHeaderIsDropped) {
  Open();
  memory_.Receive(ServerFrame(9, std::string(126, 'p')));
  memory_.Receive(ServerFrame(8, "\x03\xe8"));
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_CloseSent);
  memory_.Closed();
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
}

TEST_F(WebsocketConnection, ReservedBitsMaskedServerFramesAndAnyTextBytesAreTaken) {
  Open();
  const uint8_t key[4] = {9, 8, 7, 6};
  std::string reserved = ServerFrame(2, "rsv");
  reserved[0] = static_cast<char>(reserved[0] | 0x70);
  memory_.Receive(reserved + ServerFrame(1, "masked", true, key) + ServerFrame(1, "\xff\xfe"));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].data, "rsv");
  EXPECT_EQ(pieces[1].data, "masked");
  EXPECT_EQ(pieces[2].data, "\xff\xfe");
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Open);
}

TEST_F(WebsocketConnection, ByteByByteArrivalsGiveTheSameMessages) {
  Open();
  const std::string stream = ServerFrame(1, "first", false) + ServerFrame(9, "ping") + ServerFrame(0, "second") +
                             ServerFrame(2, std::string(300, 'b'));
  for (char c : stream) memory_.Receive(std::string(1, c));
  std::string text, binary;
  int completes = 0;
  for (const Piece& piece : pieces) {
    (piece.text ? text : binary) += piece.data;
    completes += piece.complete;
  }
  EXPECT_EQ(text, "firstsecond");
  EXPECT_EQ(binary, std::string(300, 'b'));
  EXPECT_EQ(completes, 2);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].payload, "ping");
}

TEST_F(WebsocketConnection, DestroyingTheClientDetachesItsConnections) {
  Open();
  QelWebsocketClientDestruct(&client_);
  ASSERT_NE(QelWebsocketClientConstruct(&client_, memory_.get(), nullptr, allocator_), nullptr);
  EXPECT_FALSE(memory_.connectionOpen);
  EXPECT_EQ(state(), QEL_WEBSOCKET_STATE_Closed);
}

}  // namespace

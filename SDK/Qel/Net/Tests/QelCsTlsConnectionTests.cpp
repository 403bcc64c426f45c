// Our client against our server, the two joined in memory.
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelTransportCalls.h"

#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace qel::test {
namespace {

std::string Pattern(size_t size, unsigned seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 31 + seed) & 0xff);
  return text;
}

class CsTlsPair : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pki_.MakeAuthority("pair-root", nullptr);
    serverLeaf_ = pki_.MakeLeaf("pair-server", root_, {{"DNS:server.test"}, {}, false});
    clientLeaf_ = pki_.MakeLeaf("pair-client", root_, {{"DNS:client.test"}, {}, false});
    serverSettings_.certificate = serverLeaf_.certificatePath;
    serverSettings_.privateKey = serverLeaf_.keyPath;
    clientSettings_.verifyServerCertificate = true;
    clientSettings_.checkHostName = true;
    clientSettings_.authorityString = root_.pem;
    remote_.hostName = "server.test";
  }

  // Server waiting, client connecting; false when a socket cannot be made.
  void Start() {
    int status = 0;
    ASSERT_TRUE(server_.CreateSocket(serverSettings_, &status)) << std::hex << status;
    ASSERT_TRUE(client_.CreateSocket(clientSettings_, &status)) << std::hex << status;
    ASSERT_TRUE(server_.Accept(-1, &client_));
    ASSERT_TRUE(client_.Connect(-1, remote_, &server_));
  }

  bool Handshake() {
    return TlsEndpoint::PumpPair(
        client_, server_, [&] { return client_.connectCompleted && (server_.accepted || !server_.connectionAlive()); });
  }

  TestPki pki_;
  TestCredential root_, serverLeaf_, clientLeaf_;
  TlsSettings serverSettings_, clientSettings_, remote_;
  CountingAllocator allocator_;
  TlsEndpoint server_{allocator_};
  TlsEndpoint client_{allocator_};
};

TEST_F(CsTlsPair, ABaseThatConnectsAtOnceAndStillReportsItKeepsTheHandshakeGoing) {
  client_.baseConnectsAtOnce = true;
  Start();  // the client's late connect report arrives here
  ASSERT_TRUE(Handshake());
  EXPECT_TRUE(client_.connected) << std::hex << client_.connectStatus;
  EXPECT_TRUE(server_.accepted);
}

TEST_F(CsTlsPair, HandshakeVerifiesBothSidesAndCarriesDataBothWaysInChunksOf2048) {
  serverSettings_.requireClientCertificate = true;
  serverSettings_.authorityList = root_.certificatePath;
  clientSettings_.certificate = clientLeaf_.certificatePath;
  clientSettings_.privateKey = clientLeaf_.keyPath;
  Start();
  ASSERT_TRUE(Handshake());
  ASSERT_TRUE(client_.connected) << std::hex << client_.connectStatus;
  ASSERT_TRUE(server_.accepted);
  EXPECT_EQ(QelCsTlsTransportConnectionGetState(client_.connection()), 1);
  EXPECT_EQ(QelCsTlsTransportConnectionGetState(server_.connection()), 1);

  const std::string up = Pattern(300000, 1);
  const std::string down = Pattern(200000, 2);
  ASSERT_TRUE(client_.Send(up));
  ASSERT_TRUE(server_.Send(down));
  ASSERT_TRUE(TlsEndpoint::PumpPair(client_, server_, [&] {
    return server_.received.size() == up.size() && client_.received.size() == down.size();
  }));
  EXPECT_TRUE(server_.received == up);
  EXPECT_TRUE(client_.received == down);
  EXPECT_EQ(server_.largestChunk, QEL_CSTLS_READ_CHUNK);
  EXPECT_EQ(client_.largestChunk, QEL_CSTLS_READ_CHUNK);
}

TEST_F(CsTlsPair, MessagesSentBeforeOpenGoOutInOrderAfterTheHandshake) {
  Start();
  EXPECT_EQ(QelCsTlsTransportConnectionGetState(client_.connection()), 2);
  ASSERT_TRUE(client_.Send("first,"));
  ASSERT_TRUE(client_.Send("second,"));
  ASSERT_TRUE(Handshake());
  ASSERT_TRUE(client_.Send("third"));
  ASSERT_TRUE(TlsEndpoint::PumpPair(client_, server_, [&] { return server_.received.size() == 18; }));
  EXPECT_EQ(server_.received, "first,second,third");
}

TEST_F(CsTlsPair, ServerWithoutTheClientsNameIsRefusedAfterTheHandshake) {
  remote_.hostName = "elsewhere.test";
  Start();
  ASSERT_TRUE(Handshake());
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HostNameMismatch);
  EXPECT_FALSE(client_.Send("late"));
}

TEST_F(CsTlsPair, PreSharedKeyOnBothSides) {
  for (TlsSettings* settings : {&serverSettings_, &clientSettings_}) {
    *settings = TlsSettings{};
    settings->preSharedKey = "a shared 32-byte secret, not one";
    settings->pskIdentity = "endpoint-7";
    settings->pskHint = "conference";
  }
  Start();
  ASSERT_TRUE(Handshake());
  ASSERT_TRUE(client_.connected) << std::hex << client_.connectStatus;
  EXPECT_EQ(SSL_version(client_.connection()->ssl), TLS1_2_VERSION);
}

TEST_F(CsTlsPair, PeerClosingMidRecordDeliversNothingOfItAndReportsOneClose) {
  Start();
  ASSERT_TRUE(Handshake());
  ASSERT_TRUE(client_.connected);
  server_.truncateNextSendTo = 2500;
  ASSERT_TRUE(server_.Send(Pattern(5000, 3)));
  TlsEndpoint::PumpPair(
      client_, server_, [&] { return client_.closedCount > 0; }, 100);
  client_.Pump(0);
  EXPECT_EQ(client_.received, "");
  EXPECT_EQ(client_.closedCount, 1);
  EXPECT_EQ(client_.closedStatus, kBaseClosedStatus);
}

TEST_F(CsTlsPair, OrderlyCloseFromThePeerIsReportedOnce) {
  Start();
  ASSERT_TRUE(Handshake());
  SSL_shutdown(server_.connection()->ssl);
  QelSizeT sent = 0;
  ASSERT_TRUE(QelCsTlsTransportOpenSslFlushOutputBuf(server_.connection(), &sent));
  TlsEndpoint::PumpPair(
      client_, server_, [&] { return client_.closedCount > 0; }, 100);
  EXPECT_EQ(client_.closedCount, 1);
  EXPECT_EQ(client_.closedStatus, QEL_CSTLS_STATUS_ClosedByPeer);
  QelCsTlsReceiverConnectionClosed(client_.connection(), kBaseClosedStatus);
  EXPECT_EQ(client_.closedCount, 1);
}

TEST_F(CsTlsPair, RefusedIncomingConnectionIsDestroyedWithItsBase) {
  server_.acceptNewConnections = false;
  Start();
  ASSERT_TRUE(Handshake());
  EXPECT_TRUE(server_.accepted);
  EXPECT_FALSE(server_.connectionAlive());
}

TEST_F(CsTlsPair, UserMayDestroyTheConnectionWhileMoreDataWaits) {
  Start();
  ASSERT_TRUE(Handshake());
  server_.onData = [](TlsEndpoint& endpoint) { QelCsTlsTransportConnectionDestroy(endpoint.connection()); };
  ASSERT_TRUE(client_.Send(Pattern(10000, 4)));
  TlsEndpoint::PumpPair(
      client_, server_, [&] { return !server_.connectionAlive(); }, 100);
  EXPECT_EQ(server_.received.size(), QEL_CSTLS_READ_CHUNK);
  EXPECT_FALSE(server_.connectionAlive());
}

TEST_F(CsTlsPair, ClientHandshakeFailureIsReportedThroughConnectComplete) {
  serverSettings_.tls12Only = true;
  serverSettings_.cipherList = "ECDHE-ECDSA-AES128-GCM-SHA256";
  clientSettings_.cipherList = "ECDHE-ECDSA-AES256-GCM-SHA384";
  clientSettings_.tls12Only = true;
  Start();
  ASSERT_TRUE(Handshake());
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HandshakeFailed);
  EXPECT_FALSE(server_.accepted);
  EXPECT_FALSE(server_.connectionAlive());
}

TEST_F(CsTlsPair, OverLoopbackTcp) {
  LoopbackListener listener;
  int status = 0;
  ASSERT_TRUE(server_.CreateSocket(serverSettings_, &status));
  ASSERT_TRUE(client_.CreateSocket(clientSettings_, &status));
  const int clientFd = ConnectLoopback(listener.port());
  ASSERT_GE(clientFd, 0);
  const int serverFd = listener.Accept();
  ASSERT_GE(serverFd, 0);
  ASSERT_TRUE(server_.Accept(serverFd));
  ASSERT_TRUE(client_.Connect(clientFd, remote_));
  const std::string up = Pattern(100000, 5);
  ASSERT_TRUE(client_.Send(up));
  for (int round = 0; round < 20000 && server_.received.size() < up.size(); ++round) {
    client_.Pump(1);
    server_.Pump(1);
  }
  EXPECT_TRUE(client_.connected);
  EXPECT_TRUE(server_.accepted);
  EXPECT_TRUE(server_.received == up);
  QelCsTlsTransportConnectionDestroy(client_.connection());
  for (int round = 0; round < 2000 && server_.closedCount == 0; ++round) server_.Pump(1);
  EXPECT_EQ(server_.closedCount, 1);
  EXPECT_EQ(server_.closedStatus, kBaseClosedStatus);
}

class CsTlsOutgoing : public CsTlsPair {
 protected:
  void SetUp() override {
    CsTlsPair::SetUp();
    int status = 0;
    ASSERT_TRUE(client_.CreateSocket(clientSettings_, &status));
    connection_ = QelCsTlsTransportConnectionCreate(client_.socket(), nullptr, &client_, &status);
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override { QelCsTlsTransportConnectionDestroy(connection_); }
  QelCsTlsTransportConnection* connection_ = nullptr;
};

TEST_F(CsTlsOutgoing, BytesWhileOpeningAreDroppedAndAFailedBaseConnectIsReported) {
  EXPECT_EQ(connection_->state, QEL_CSTLSCONNECTIONSTATE_Opening);
  QelCsTlsReceiverProcessData(connection_, reinterpret_cast<const QelUint8*>("\x16\x03\x01"), 3);
  EXPECT_EQ(BIO_ctrl_pending(connection_->inputBuffer), 0u);
  QelCsTlsReceiverConnectComplete(connection_, false, 14);
  EXPECT_TRUE(client_.connectCompleted);
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, 14);
  EXPECT_EQ(QelCsTlsTransportConnectionGetState(connection_), 0);
}

TEST_F(CsTlsOutgoing, CloseBeforeTheHandshakeEndsIsAFailedConnect) {
  QelCsTlsReceiverConnectionClosed(connection_, 19);
  EXPECT_TRUE(client_.connectCompleted);
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, 19);
  // A late connect completion finds the connection closed and says nothing.
  client_.connectCompleted = false;
  QelCsTlsReceiverConnectComplete(connection_, true, 0);
  EXPECT_FALSE(client_.connectCompleted);
}

// A connection asked to start plain, as STARTTLS needs: the server's end is
// a raw socket until the test hands it to our server endpoint.
class CsTlsStartPlain : public CsTlsPair {
 protected:
  void SetUp() override {
    CsTlsPair::SetUp();
    remote_.startPlain = true;
    int status = 0;
    ASSERT_TRUE(server_.CreateSocket(serverSettings_, &status));
    ASSERT_TRUE(client_.CreateSocket(clientSettings_, &status));
    const int clientFd = ConnectLoopback(listener_.port());
    ASSERT_GE(clientFd, 0);
    rawFd_ = listener_.Accept();
    ASSERT_GE(rawFd_, 0);
    clientFd_ = clientFd;
  }
  void ConnectClient() {
    ASSERT_TRUE(client_.Connect(clientFd_, remote_));
    ASSERT_TRUE(client_.connected);
  }
  void TearDown() override {
    if (rawFd_ >= 0) close(rawFd_);
  }

  QelTransportConnection* Client() { return &client_.connection()->base; }
  void WriteRaw(const std::string& text) {
    ASSERT_EQ(write(rawFd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string ReadRaw(size_t size) {
    std::string text;
    char buffer[256];
    for (int round = 0; round < 2000 && text.size() < size; ++round) {
      pollfd ready{rawFd_, POLLIN, 0};
      if (poll(&ready, 1, 5) <= 0) continue;
      const ssize_t n = read(rawFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }
  // The server takes over the socket; the client then starts TLS.
  void SecureBothEnds() {
    client_.connectCompleted = false;
    client_.connected = false;
    ASSERT_TRUE(server_.Accept(rawFd_));
    rawFd_ = -1;
    ASSERT_TRUE(Client()->table->SetSecure(Client(), 1));
    for (int round = 0; round < 20000 && !client_.connectCompleted; ++round) {
      client_.Pump(1);
      server_.Pump(1);
    }
  }

  LoopbackListener listener_;
  int rawFd_ = -1;
  int clientFd_ = -1;
};

TEST_F(CsTlsStartPlain, ClearBytesPassBothWaysUntilSetSecureStartsTheHandshake) {
  ConnectClient();
  QelUint8 secure = 1;
  ASSERT_TRUE(QelTransportConnectionGetSecure(Client(), &secure));
  EXPECT_EQ(secure, 0);
  EXPECT_FALSE(Client()->table->SetSecure(Client(), 0));

  ASSERT_TRUE(client_.Send("<starttls/>"));
  EXPECT_EQ(ReadRaw(11), "<starttls/>");
  // What arrives with the server's answer went to the user in clear and is
  // never handed to TLS.
  WriteRaw("<proceed/>\x16\x03\x01stale");
  ASSERT_TRUE(client_.PumpUntil([&] { return client_.received.size() == 18; }));
  EXPECT_EQ(client_.received, "<proceed/>\x16\x03\x01stale");

  SecureBothEnds();
  ASSERT_TRUE(client_.connected) << std::hex << client_.connectStatus;
  ASSERT_TRUE(QelTransportConnectionGetSecure(Client(), &secure));
  EXPECT_EQ(secure, 1);
  EXPECT_TRUE(Client()->table->SetSecure(Client(), 1));  // already secure
  ASSERT_TRUE(client_.Send("secret"));
  ASSERT_TRUE(server_.Send("reply"));
  for (int round = 0; round < 20000 && (server_.received.size() < 6 || client_.received.size() < 23); ++round) {
    client_.Pump(1);
    server_.Pump(1);
  }
  EXPECT_TRUE(server_.accepted);
  EXPECT_EQ(server_.received, "secret");
  EXPECT_EQ(client_.received, "<proceed/>\x16\x03\x01stalereply");
}

TEST_F(CsTlsStartPlain, AServerThatIsNotTheNamedOneFailsTheUpgrade) {
  remote_.hostName = "elsewhere.test";
  ConnectClient();
  SecureBothEnds();
  EXPECT_TRUE(client_.connectCompleted);
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HostNameMismatch);
  EXPECT_FALSE(client_.Send("secret"));
}

TEST_F(CsTlsStartPlain, ClearTextInsteadOfAHandshakeFailsTheUpgrade) {
  ConnectClient();
  client_.connectCompleted = false;
  ASSERT_TRUE(Client()->table->SetSecure(Client(), 1));
  WriteRaw("<stream:error>not tls at all, but long enough for a record header</stream:error>");
  ASSERT_TRUE(client_.PumpUntil([&] { return client_.connectCompleted && !client_.connected; }));
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HandshakeFailed);
  EXPECT_EQ(client_.received, "");
}

TEST(CsTlsConnectionAllocation, EveryRefusedAllocationFailsCleanly) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    TlsEndpoint endpoint(allocator);
    int status = 0;
    if (!endpoint.CreateSocket({}, &status)) return;
    QelCsTlsTransportConnection* connection =
        QelCsTlsTransportConnectionCreate(endpoint.socket(), nullptr, nullptr, &status);
    if (connection == nullptr) {
      EXPECT_TRUE(status == QEL_CSTLS_STATUS_AllocationFailed || status == QEL_CSTLS_STATUS_StringOperationFailed);
      return;
    }
    // Queued messages are freed with the connection.
    QelCsTlsTransportConnectionSend(connection, reinterpret_cast<const QelUint8*>("queued"), 6);
    QelCsTlsTransportConnectionDestroy(connection);
  });
}

}  // namespace
}  // namespace qel::test

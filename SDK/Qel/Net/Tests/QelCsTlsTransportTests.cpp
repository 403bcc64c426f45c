// The TLS transport over TCP, found through the transport manager: its
// names and addresses, and our client against our server on loopback
// (data both ways, data queued before the handshake, the server's name
// checked, and every way a connection closes).
#include "Net/QelTransportManager.h"
#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Net/Tests/QelCsTlsTransportTestSupport.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace qel::test {
namespace {

std::string AddressText(const QelTransportAddress* address) {
  char text[128];
  QelTransportAddressGetAddressAsStr(address, text, sizeof text);
  return text;
}

const QelCsTlsTransportAddressData* Settings(const QelTransportAddress* address) {
  return static_cast<const QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
}

// A QelString that frees itself.
struct Text {
  explicit Text(const char* value) { QelStringConstructCStr(&string, value, QelAllocatorGetDefault()); }
  ~Text() { QelStringDestruct(&string); }
  QelString string;
};

class CsTlsTransport : public TlsTransportTest {
 protected:
  void SetUp() override {
    TlsTransportTest::SetUp();
    root_ = pki_.MakeAuthority("root", nullptr);
    serverLeaf_ = pki_.MakeLeaf("server", root_, {{"IP:127.0.0.1", "DNS:server.test"}, {}, false});
  }

  // A verified connection with the name checked; the server's side in
  // *accepted.
  QelTransportConnection* Open(QelTransportConnection** accepted) {
    int port = 0;
    QelTransportSocketBase* server = StartServer(serverLeaf_.certificatePath, serverLeaf_.keyPath, &port);
    QelTransportSocketBase* client = StartClient(root_.certificatePath, true);
    if (server == nullptr || client == nullptr) return nullptr;
    clientSocket_ = client;
    QelTransportConnection* connection = Connect(client, port);
    EXPECT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; }));
    EXPECT_TRUE(client_.connected) << std::hex << client_.connectStatus;
    EXPECT_TRUE(server_.Wait([&] { return server_.accepted.size() == 1; }));
    std::lock_guard<std::mutex> lock(server_.mutex);
    *accepted = server_.accepted.empty() ? nullptr : server_.accepted.front().connection;
    return connection;
  }

  TestPki pki_;
  TestCredential root_, serverLeaf_;
  QelTransportSocketBase* clientSocket_ = nullptr;
};

TEST_F(CsTlsTransport, IsRegisteredAsTlsAndNamedAfterItsBase) {
  EXPECT_STREQ(QelTransportGetAddressType(tls_), "TLS");
  EXPECT_STREQ(QelTransportGetPlugInName(tls_), "QelCsTls/TCP");
  EXPECT_TRUE(QelTransportIsReliable(tls_));
  EXPECT_FALSE(QelTransportIsDatagram(tls_));
  EXPECT_FALSE(QelTransportIsMessageOriented(tls_));
  EXPECT_FALSE(QelTransportIsRelayed(tls_));
}

TEST_F(CsTlsTransport, ConstructionNeedsItsPartsAndMayTakeAnotherAddressType) {
  QelTransport* tcp = QelTransportManagerGetTransport(QelTransportManagerGetDefault(), "TCP");
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelCsTlsTransport other;
  EXPECT_EQ(QelCsTlsTransportConstruct(nullptr, nullptr, tcp, nullptr, allocator), nullptr);
  EXPECT_EQ(QelCsTlsTransportConstruct(&other, nullptr, nullptr, nullptr, allocator), nullptr);
  EXPECT_EQ(QelCsTlsTransportConstruct(&other, nullptr, tcp, nullptr, nullptr), nullptr);
  ASSERT_NE(QelCsTlsTransportConstruct(&other, "TLS-PROXY", tcp, nullptr, allocator), nullptr);
  EXPECT_STREQ(QelTransportGetAddressType(QelCsTlsTransportGetBase(&other)), "TLS-PROXY");
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstruct(&address, QelCsTlsTransportGetBase(&other)), nullptr);
  Text ciphers("DEFAULT"), psk("AAECAw=="), identity("id");
  // The settings are a TLS transport's; the key only goes with the "TLS" type.
  EXPECT_TRUE(QelCsTlsTransportAddressSetTlsCipherList(&address, &ciphers.string));
  EXPECT_FALSE(QelCsTlsTransportAddressSetTlsPreSharedKey(&address, &psk.string, &identity.string, nullptr));
  QelTransportAddressDestruct(&address);
  QelCsTlsTransportDestruct(&other);
}

TEST_F(CsTlsTransport, AnAddressFromTextWrapsTheBaseAddressAndKeepsTheHostName) {
  QelTransportAddress address;
  ASSERT_TRUE(MakeAddress(&address, "127.0.0.1:4433"));
  const QelCsTlsTransportAddressData* settings = Settings(&address);
  ASSERT_NE(settings, nullptr);
  EXPECT_STREQ(QelStringCStr(&settings->hostName), "127.0.0.1");
  EXPECT_FALSE(settings->checkHostName);
  EXPECT_STREQ(QelTransportGetAddressType(settings->baseAddress.plugIn), "TCP");
  EXPECT_EQ(AddressText(&address), "127.0.0.1:4433");

  Text ciphers("ECDHE-ECDSA-AES128-GCM-SHA256");
  ASSERT_TRUE(QelCsTlsTransportAddressSetTlsCipherList(&address, &ciphers.string));
  QelCsTlsTransportAddressEnableHostNameCheck(&address);
  QelCsTlsTransportAddressSetTls12Only(&address, 1);
  QelTransportAddress copy;
  ASSERT_NE(QelTransportAddressConstructCopy(&copy, &address), nullptr);
  QelTransportAddressDestruct(&address);
  const QelCsTlsTransportAddressData* copied = Settings(&copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(QelStringCStr(&copied->cipherList), "ECDHE-ECDSA-AES128-GCM-SHA256");
  EXPECT_STREQ(QelStringCStr(&copied->hostName), "127.0.0.1");
  EXPECT_TRUE(copied->checkHostName);
  EXPECT_TRUE(copied->tls12Only);
  EXPECT_EQ(AddressText(&copy), "127.0.0.1:4433");
  QelTransportAddressDestruct(&copy);
}

TEST_F(CsTlsTransport, TheSettersRefuseAddressesOfOtherTransports) {
  QelTransport* tcp = QelTransportManagerGetTransport(QelTransportManagerGetDefault(), "TCP");
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstructFromString(&address, tcp, "127.0.0.1:1", 11), nullptr);
  Text certificate("cert.pem"), key("key.pem"), ciphers("DEFAULT"), psk("AAECAw=="), identity("id");
  EXPECT_FALSE(
      QelCsTlsTransportAddressSetTlsInfo(&address, &certificate.string, &key.string, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(QelCsTlsTransportAddressSetTlsCipherList(&address, &ciphers.string));
  EXPECT_FALSE(QelCsTlsTransportAddressSetTlsPreSharedKey(&address, &psk.string, &identity.string, nullptr));
  QelCsTlsTransportAddressEnableHostNameCheck(&address);  // left alone
  QelInt status = 0;
  EXPECT_EQ(QelTransportCreateSocket(tls_, &address, &status), nullptr);
  EXPECT_EQ(status, QEL_CSTLS_STATUS_ForeignAddress);
  QelTransportAddressDestruct(&address);
  EXPECT_FALSE(QelCsTlsTransportAddressSetTlsCipherList(nullptr, &ciphers.string));
}

TEST_F(CsTlsTransport, ThePreSharedKeyIsTakenAsBase64) {
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstruct(&address, tls_), nullptr);
  Text psk("AAECAw=="), identity("endpoint"), hint("conference");
  ASSERT_TRUE(QelCsTlsTransportAddressSetTlsPreSharedKey(&address, &psk.string, &identity.string, &hint.string));
  const QelCsTlsTransportAddressData* settings = Settings(&address);
  ASSERT_EQ(settings->preSharedKey.length, 4u);
  EXPECT_EQ(std::memcmp(settings->preSharedKey.data, "\x00\x01\x02\x03", 4), 0);
  EXPECT_STREQ(QelStringCStr(&settings->pskIdentity), "endpoint");
  EXPECT_STREQ(QelStringCStr(&settings->pskHint), "conference");
  ASSERT_TRUE(QelCsTlsTransportAddressSetTlsPreSharedKey(&address, nullptr, nullptr, nullptr));
  EXPECT_EQ(settings->preSharedKey.length, 0u);
  EXPECT_TRUE(QelStringIsEmpty(&settings->pskIdentity));
  QelTransportAddressDestruct(&address);
}

TEST_F(CsTlsTransport, ClientAndServerExchangeDataBothWays) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 1);
  QelUint8 secure = 0;
  EXPECT_TRUE(QelTransportConnectionGetSecure(connection, &secure));
  EXPECT_EQ(secure, 1);
  EXPECT_FALSE(connection->table->SetSecure(connection, 0));
  long verifyResult = -1;
  X509* certificate = QelCsTlsTransportConnectionGetPeerCertificate(connection, &verifyResult);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(X509_cmp(certificate, serverLeaf_.certificate.get()), 0);
  EXPECT_EQ(verifyResult, X509_V_OK);
  QelCsTlsTransportCertificateRelease(certificate);

  const std::string request(5000, 'q');  // more than one read chunk
  ASSERT_TRUE(QelTransportConnectionSend(connection, request.data(), request.size()));
  EXPECT_TRUE(server_.Wait([&] { return server_.data.size() == request.size(); }));
  EXPECT_EQ(server_.data, request);
  const QelTransportBuffer reply[] = {{"an ", 3}, {"answer", 6}};
  ASSERT_TRUE(QelTransportConnectionSendMsg(accepted, reply, 2));
  EXPECT_TRUE(client_.Wait([&] { return client_.data == "an answer"; }));

  QelTransportAddress remote;
  ASSERT_TRUE(QelTransportConnectionGetRemoteAddress(connection, &remote));
  EXPECT_EQ(remote.plugIn, tls_);
  EXPECT_NE(AddressText(&remote).find("127.0.0.1:"), std::string::npos);
  QelTransportAddressDestruct(&remote);
  char text[64];
  QelTransportConnectionGetRemoteAddressStr(accepted, text, sizeof text);
  EXPECT_EQ(std::strncmp(text, "127.0.0.1:", 10), 0) << text;
}

TEST_F(CsTlsTransport, DataSentBeforeTheHandshakeFollowsItInOrder) {
  int port = 0;
  ASSERT_NE(StartServer(serverLeaf_.certificatePath, serverLeaf_.keyPath, &port), nullptr);
  QelTransportSocketBase* client = StartClient(root_.certificatePath);
  ASSERT_NE(client, nullptr);
  QelTransportConnection* connection = Connect(client, port);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(QelTransportConnectionSend(connection, "first ", 6));
  ASSERT_TRUE(QelTransportConnectionSend(connection, "second", 6));
  EXPECT_TRUE(server_.Wait([&] { return server_.data.size() == 12; }));
  EXPECT_EQ(server_.data, "first second");
}

TEST_F(CsTlsTransport, WhileTheHandshakeWaitsTheConnectionIsConnectingAndQueues) {
  LoopbackListener silent;  // takes the TCP connection, never answers the hello
  QelTransportSocketBase* client = StartClient("");
  ASSERT_NE(client, nullptr);
  QelTransportConnection* connection = Connect(client, silent.port());
  ASSERT_NE(connection, nullptr);
  const int accepted = silent.Accept();
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 2);
  char text[3];
  EXPECT_EQ(QelTransportConnectionGetRemoteAddressStr(connection, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "N/");  // "N/A" cut to the buffer
  QelTransportAddress address;
  EXPECT_FALSE(QelTransportConnectionGetRemoteAddress(connection, &address));
  QelInt size = 0;
  EXPECT_TRUE(QelTransportConnectionGetSendBufferSize(connection, &size));  // the base's, while not closed
  EXPECT_TRUE(QelTransportConnectionSend(connection, "queued", 6));
  close(accepted);
  EXPECT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; }));
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(QelTransportConnectionGetState(connection), 0);
  EXPECT_FALSE(QelTransportConnectionSend(connection, "late", 4));
  EXPECT_FALSE(QelTransportConnectionGetSendBufferSize(connection, &size));
}

TEST_F(CsTlsTransport, AServerNamedOtherwiseFailsTheConnectWithTheMismatchCode) {
  const TestCredential other = pki_.MakeLeaf("other", root_, {{"DNS:other.test"}, {}, false});
  int port = 0;
  ASSERT_NE(StartServer(other.certificatePath, other.keyPath, &port), nullptr);
  QelTransportSocketBase* client = StartClient(root_.certificatePath, true);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(Connect(client, port), nullptr);
  EXPECT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; }));
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HostNameMismatch);
}

TEST_F(CsTlsTransport, DestroyingTheClientClosesTheServerSide) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  Forget(connection);
  QelTransportSocketDestroyConnection(clientSocket_, connection);
  EXPECT_TRUE(server_.Wait([&] { return server_.closes == 1; }));
  EXPECT_EQ(QelTransportConnectionGetState(accepted), 0);
  EXPECT_FALSE(QelTransportConnectionSend(accepted, "late", 4));
}

TEST_F(CsTlsTransport, AServerShutDownClosesTheClientSide) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  QelTransportConnectionShutDown(accepted);
  EXPECT_TRUE(client_.Wait([&] { return client_.closes == 1; }));
  EXPECT_EQ(QelTransportConnectionGetState(connection), 0);
}

TEST_F(CsTlsTransport, AConnectionMayBeDestroyedFromInsideItsDataCallback) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  server_.onData = [&](QelTransportConnection* which) {
    std::lock_guard<std::mutex> lock(server_.mutex);
    for (auto entry = server_.accepted.begin(); entry != server_.accepted.end(); ++entry) {
      if (entry->connection != which) continue;
      QelTransportSocketDestroyConnection(entry->socket, which);
      server_.accepted.erase(entry);
      return;
    }
  };
  const std::string burst(10000, 'b');  // several chunks: more may follow the first
  ASSERT_TRUE(QelTransportConnectionSend(connection, burst.data(), burst.size()));
  EXPECT_TRUE(client_.Wait([&] { return client_.closes == 1; }));
  std::lock_guard<std::mutex> lock(server_.mutex);
  EXPECT_TRUE(server_.accepted.empty());
  EXPECT_LE(server_.data.size(), QEL_CSTLS_READ_CHUNK);
}

// The network thread reads the socket's receiver for each event while the
// user may stop the socket: here the stop comes while a delivery is inside
// the receiver. The two threads meet only through relaxed flags, so nothing
// but the receiver slot itself orders the stop against that read.
TEST_F(CsTlsTransport, AServerStoppedWhileItDeliversConcurrency) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  QelTransportSocketBase* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(server_.mutex);
    ASSERT_EQ(server_.accepted.size(), 1u);
    server = server_.accepted.front().socket;
  }
  std::atomic<bool> delivering{false}, stopped{false};
  server_.onData = [&](QelTransportConnection*) {
    delivering.store(true, std::memory_order_relaxed);
    while (!stopped.load(std::memory_order_relaxed)) std::this_thread::yield();
  };
  ASSERT_TRUE(QelTransportConnectionSend(connection, "x", 1));
  while (!delivering.load(std::memory_order_relaxed)) std::this_thread::yield();
  EXPECT_TRUE(QelTransportSocketStop(server));
  stopped.store(true, std::memory_order_relaxed);
  EXPECT_TRUE(server_.Wait([&] { return server_.data == "x"; }));
}

// A connection destroyed from another thread while a delivery with more data
// behind it is inside the receiver: the delivering thread learns it through
// its guard flag, which the destroy sets, and stops there.
TEST_F(CsTlsTransport, AConnectionDestroyedElsewhereWhileItDeliversConcurrency) {
  QelTransportConnection* accepted = nullptr;
  QelTransportConnection* connection = Open(&accepted);
  ASSERT_NE(connection, nullptr);
  QelTransportSocketBase* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(server_.mutex);
    ASSERT_EQ(server_.accepted.size(), 1u);
    server = server_.accepted.front().socket;
    server_.accepted.clear();  // destroyed here
  }
  std::atomic<int> deliveries{0};
  std::atomic<bool> resume{false};
  server_.onData = [&](QelTransportConnection*) {
    if (deliveries.fetch_add(1, std::memory_order_relaxed) != 0) return;
    while (!resume.load(std::memory_order_relaxed)) std::this_thread::yield();
  };
  const std::string burst(10000, 'b');  // several chunks: more follow the first
  ASSERT_TRUE(QelTransportConnectionSend(connection, burst.data(), burst.size()));
  while (deliveries.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  // The destroy sets the guard, then closes the TCP connection below and
  // waits there for the delivery to leave the receiver. Its closed state says
  // the guard is set; the TLS connection is not read here, since the destroy
  // frees it without taking its lock again.
  QelTransportConnection* base = reinterpret_cast<QelCsTlsTransportConnection*>(accepted)->baseConnection;
  std::thread destroyer([&] { QelTransportSocketDestroyConnection(server, accepted); });
  while (QelTransportConnectionGetState(base) != 0) std::this_thread::yield();
  resume.store(true, std::memory_order_relaxed);
  destroyer.join();
  EXPECT_TRUE(client_.Wait([&] { return client_.closes == 1; }));
  EXPECT_EQ(deliveries.load(), 1);
}

TEST_F(CsTlsTransport, ARefusedIncomingConnectionIsClosed) {
  server_.refuse = true;
  int port = 0;
  ASSERT_NE(StartServer(serverLeaf_.certificatePath, serverLeaf_.keyPath, &port), nullptr);
  QelTransportSocketBase* client = StartClient(root_.certificatePath);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(Connect(client, port), nullptr);
  EXPECT_TRUE(
      client_.Wait([&] { return client_.closes == 1 || (client_.connectCompletes == 1 && !client_.connected); }));
}

}  // namespace
}  // namespace qel::test

// Contexts, sessions and callbacks of the OpenSSL engine, without a peer.
#include "Net/QelCsTlsTransportOpenSsl.h"

#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Support/QelTestAllocators.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

class CsTlsEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pki_.MakeAuthority("engine-root", nullptr);
    leaf_ = pki_.MakeLeaf("engine-leaf", root_, {{"DNS:server.test"}, {}, false});
  }

  // Socket creation's status, 0 when it succeeded.
  int CreateStatus(const TlsSettings& settings) {
    TlsEndpoint endpoint(allocator_);
    int status = 0;
    return endpoint.CreateSocket(settings, &status) ? 0 : status;
  }

  TestPki pki_;
  TestCredential root_, leaf_;
  CountingAllocator allocator_;
};

TEST_F(CsTlsEngine, SocketCreationReportsEachSettingThatFails) {
  TlsSettings verifying;
  verifying.verifyServerCertificate = true;
  EXPECT_EQ(CreateStatus(verifying), 0x4000012);
  TlsSettings requiring;
  requiring.requireClientCertificate = true;
  EXPECT_EQ(CreateStatus(requiring), 0x4000012);
  TlsSettings missingList;
  missingList.authorityList = pki_.directory() + "/absent.pem";
  EXPECT_EQ(CreateStatus(missingList), 0x4000011);
  TlsSettings badString;
  badString.authorityString = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  EXPECT_EQ(CreateStatus(badString), 0x4000011);
  TlsSettings missingCertificate;
  missingCertificate.certificate = pki_.directory() + "/absent.crt";
  missingCertificate.privateKey = leaf_.keyPath;
  EXPECT_EQ(CreateStatus(missingCertificate), 0x4000013);
  TlsSettings wrongKey;
  wrongKey.certificate = leaf_.certificatePath;
  wrongKey.privateKey = root_.keyPath;
  EXPECT_EQ(CreateStatus(wrongKey), 0x4000014);
  TlsSettings good;
  good.certificate = leaf_.certificatePath;
  good.privateKey = leaf_.keyPath;
  good.verifyServerCertificate = true;
  good.authorityString = root_.pem;
  EXPECT_EQ(CreateStatus(good), 0);
}

TEST_F(CsTlsEngine, EncryptedKeyNeedsItsPassword) {
  TlsSettings settings;
  settings.certificate = leaf_.certificatePath;
  settings.privateKey = pki_.WriteEncryptedKey(leaf_, "correct horse");
  settings.password = "correct horse";
  EXPECT_EQ(CreateStatus(settings), 0);
  settings.password = "wrong horse";
  EXPECT_EQ(CreateStatus(settings), 0x4000014);
  settings.password = "";
  EXPECT_EQ(CreateStatus(settings), 0x4000014);
}

int StoreSize(SSL_CTX* context) { return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context))); }

TEST_F(CsTlsEngine, AuthorityTextIsCutAfterEachEndMarkerLine) {
  const TestCredential second = pki_.MakeAuthority("engine-second", nullptr);
  struct Case {
    std::string text;
    bool parsed;
    int added;
  } cases[] = {
      {root_.pem + second.pem, true, 2},
      {root_.pem + "trailing text without a marker", true, 1},
      {root_.pem + "garbage\n-----END CERTIFICATE-----\n" + second.pem, false, 2},
      {"", true, 0},
  };
  std::string crlf;
  for (char c : root_.pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const Case& c : cases) {
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    QelString text;
    ASSERT_NE(QelStringConstructCStrLen(&text, c.text.data(), c.text.size(), allocator_), nullptr);
    EXPECT_EQ(QelCsTlsTransportAddCertificateStringToCtx(&text, context), c.parsed);
    EXPECT_EQ(StoreSize(context), c.added);
    QelStringDestruct(&text);
    SSL_CTX_free(context);
  }
  // Without a bare line feed after the marker nothing is cut: success, nothing added.
  SSL_CTX* context = SSL_CTX_new(TLS_method());
  QelString text;
  ASSERT_NE(QelStringConstructCStrLen(&text, crlf.data(), crlf.size(), allocator_), nullptr);
  EXPECT_TRUE(QelCsTlsTransportAddCertificateStringToCtx(&text, context));
  EXPECT_EQ(StoreSize(context), 0);
  QelStringDestruct(&text);
  SSL_CTX_free(context);
}

std::string CipherListOf(QelCsTlsTransportConnection* connection) {
  std::string list;
  for (int i = 0; const char* name = SSL_get_cipher_list(connection->ssl, i); ++i) list += std::string(name) + ":";
  return list;
}

TEST_F(CsTlsEngine, CipherListChoice) {
  struct Case {
    const char* configured;
    bool preSharedKey;
    const char* contains;
    const char* excludes;
  } cases[] = {
      {"", false, "ECDHE-ECDSA-AES256-GCM-SHA384", "AES128"},
      {"", true, "PSK-AES128-CBC-SHA", "ECDSA"},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", true, "ECDHE-ECDSA-AES128-GCM-SHA256", "PSK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    TlsEndpoint endpoint(allocator_);
    TlsSettings settings;
    settings.cipherList = c.configured;
    if (c.preSharedKey) settings.preSharedKey = "0123456789abcdef";
    int status = 0;
    ASSERT_TRUE(endpoint.CreateSocket(settings, &status));
    QelCsTlsTransportConnection* connection =
        QelCsTlsTransportConnectionCreate(endpoint.socket(), nullptr, nullptr, &status);
    ASSERT_NE(connection, nullptr);
    const std::string list = CipherListOf(connection);
    EXPECT_NE(list.find(c.contains), std::string::npos) << list;
    // TLS 1.3 suites are separate and always offered without a key.
    const std::string tls12 = list.substr(list.find("TLS_AES_128_GCM_SHA256:") + 23);
    EXPECT_EQ(tls12.find(c.excludes), std::string::npos) << list;
    QelCsTlsTransportConnectionDestroy(connection);
  }
}

TEST_F(CsTlsEngine, CipherListWithoutCipherFailsTheSession) {
  TlsEndpoint endpoint(allocator_);
  TlsSettings settings;
  settings.cipherList = "NO-SUCH-CIPHER";
  int status = 0;
  ASSERT_TRUE(endpoint.CreateSocket(settings, &status));
  EXPECT_EQ(QelCsTlsTransportConnectionCreate(endpoint.socket(), nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, 0x400000f);
}

TEST_F(CsTlsEngine, DiffieHellmanParametersAre4096Bits) {
  EVP_PKEY* parameters = QelCsTlsTransportOpenSslDhCreate();
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(parameters), 4096);
  EVP_PKEY_free(parameters);
}

TEST_F(CsTlsEngine, EveryRefusedAllocationFailsCleanly) {
  TlsSettings settings;
  settings.certificate = leaf_.certificatePath;
  settings.privateKey = leaf_.keyPath;
  settings.cipherList = "HIGH";
  settings.preSharedKey = "0123456789abcdef";
  settings.pskIdentity = "id";
  settings.pskHint = "hint";
  const size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    TlsEndpoint endpoint(allocator);
    int status = 0;
    if (!endpoint.CreateSocket(settings, &status)) {
      EXPECT_EQ(status, 0x4000001);
      return;
    }
    QelCsTlsTransportConnection* connection =
        QelCsTlsTransportConnectionCreate(endpoint.socket(), nullptr, nullptr, &status);
    if (connection == nullptr) {
      EXPECT_TRUE(status == 0x4000002 || status == 0x4000001) << status;
      return;
    }
    QelCsTlsTransportConnectionDestroy(connection);
  });
  EXPECT_GE(refusals, 5u);
}

class CsTlsPskCallbacks : public CsTlsEngine {
 protected:
  QelCsTlsTransportConnection* Make(const std::string& key, const std::string& identity, const std::string& hint,
                                    bool incoming) {
    TlsSettings settings;
    settings.preSharedKey = key;
    settings.pskIdentity = identity;
    settings.pskHint = hint;
    int status = 0;
    EXPECT_TRUE(endpoint_.CreateSocket(settings, &status));
    QelCsTlsTransportConnection* connection = QelCsTlsTransportConnectionCreate(
        endpoint_.socket(), incoming ? endpoint_.baseConnection() : nullptr, nullptr, &status);
    if (connection != nullptr) connection->baseConnection = nullptr;
    return connection;
  }
  TlsEndpoint endpoint_{allocator_};
};

TEST_F(CsTlsPskCallbacks, ClientChecksHintIdentityRoomAndKeyRoom) {
  QelCsTlsTransportConnection* connection = Make("0123456789abcdef", "endpoint-7", "conference", false);
  ASSERT_NE(connection, nullptr);
  char identity[129];
  unsigned char key[64];
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, "conference", identity, 128, key, 64), 16u);
  EXPECT_STREQ(identity, "endpoint-7");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 16), "0123456789abcdef");
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, nullptr, identity, 128, key, 64), 16u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, "other", identity, 128, key, 64), 0u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, "conference", identity, 10, key, 64), 0u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, "conference", identity, 11, key, 64), 16u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(connection->ssl, "conference", identity, 128, key, 15), 0u);
  SSL* bare = SSL_new(connection->socket->sslContext);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskClientCallback(bare, "conference", identity, 128, key, 64), 0u);
  SSL_free(bare);
  QelCsTlsTransportConnectionDestroy(connection);
}

TEST_F(CsTlsPskCallbacks, ServerChecksIdentityAndKeyRoom) {
  QelCsTlsTransportConnection* connection = Make("0123456789abcdef", "endpoint-7", "", true);
  ASSERT_NE(connection, nullptr);
  unsigned char key[64];
  EXPECT_EQ(QelCsTlsTransportOpenSslPskServerCallback(connection->ssl, "endpoint-7", key, 64), 16u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskServerCallback(connection->ssl, "intruder", key, 64), 0u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskServerCallback(connection->ssl, nullptr, key, 64), 0u);
  EXPECT_EQ(QelCsTlsTransportOpenSslPskServerCallback(connection->ssl, "endpoint-7", key, 8), 0u);
  QelCsTlsTransportConnectionDestroy(connection);
}

TEST_F(CsTlsEngine, FlushIsRefusedOnceARenegotiationWasSeen) {
  TlsEndpoint endpoint(allocator_);
  int status = 0;
  ASSERT_TRUE(endpoint.CreateSocket({}, &status));
  QelCsTlsTransportConnection* connection =
      QelCsTlsTransportConnectionCreate(endpoint.socket(), nullptr, nullptr, &status);
  ASSERT_NE(connection, nullptr);
  connection->renegotiationRefused = 1;
  QelSizeT sent = 1;
  EXPECT_FALSE(QelCsTlsTransportOpenSslFlushOutputBuf(connection, &sent));
  EXPECT_EQ(sent, 0u);
  EXPECT_FALSE(QelCsTlsTransportOpenSslProcessData(connection, reinterpret_cast<const QelUint8*>("x"), 1, &status));
  EXPECT_EQ(status, 0x4000015);
  QelCsTlsTransportConnectionDestroy(connection);
}

}  // namespace
}  // namespace qel::test

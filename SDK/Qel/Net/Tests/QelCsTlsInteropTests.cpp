// Our TLS connections against `openssl s_server` and `openssl s_client`,
// and against gnutls-serv and gnutls-cli, over loopback TCP sockets the tests
// open themselves.
#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelTestAllocators.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

constexpr char kPskHex[] = "00112233445566778899aabbccddeeff";

std::string PskBytes() {
  std::string bytes;
  for (size_t i = 0; i + 1 < sizeof kPskHex; i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(kPskHex + i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string Pattern(size_t size, unsigned seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed + i / 251) % 26);
  return text;
}

class CsTlsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_OPENSSL_PROGRAM();
    root_ = pki_.MakeAuthority("root", nullptr);
    intermediate_ = pki_.MakeAuthority("intermediate", &root_);
    server_ = pki_.MakeLeaf("server", intermediate_, {{"DNS:server.test", "IP:127.0.0.1"}, {}, false});
    client_ = pki_.MakeLeaf("client", root_, {{"DNS:client.test"}, {}, false});
  }

  // An s_server on a free loopback port; null (with a failure) when it
  // does not come up.
  std::unique_ptr<OpensslProcess> StartServer(const std::vector<std::string>& options, int* port) {
    std::vector<std::string> arguments = {"s_server", "-accept", "127.0.0.1:0", "-naccept", "1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto process = std::make_unique<OpensslProcess>(arguments);
    *port = process->WaitForAcceptPort();
    EXPECT_GT(*port, 0) << process->output();
    return process;
  }

  std::vector<std::string> ServerCertificateOptions(const TestCredential& leaf, const TestCredential* chain) {
    std::vector<std::string> options = {"-cert", leaf.certificatePath, "-key", leaf.keyPath};
    if (chain != nullptr) options.insert(options.end(), {"-cert_chain", chain->certificatePath});
    return options;
  }

  // Our client over a connection to `port`, pumped until the handshake ends.
  void ConnectClient(TlsEndpoint& client, const TlsSettings& local, const TlsSettings& remote, int port,
                     OpensslProcess* server) {
    int status = 0;
    ASSERT_TRUE(client.CreateSocket(local, &status)) << std::hex << status;
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(client.Connect(fd, remote));
    ASSERT_TRUE(client.PumpUntil([&] { return client.connectCompleted; }, server)) << server->output();
  }

  TlsSettings VerifyingClient() {
    TlsSettings settings;
    settings.verifyServerCertificate = true;
    settings.authorityList = root_.certificatePath;
    return settings;
  }

  TlsSettings ServerSettings() {
    TlsSettings settings;
    settings.certificate = pki_.WriteBundle("server-chain.pem", {&server_, &intermediate_});
    settings.privateKey = server_.keyPath;
    return settings;
  }

  TestPki pki_;
  TestCredential root_, intermediate_, server_, client_;
  CountingAllocator allocator_;
};

TEST_F(CsTlsInterop, ServerNameIsSentAndSeenAndTheCertificateMatchesIt) {
  const TestCredential other = pki_.MakeLeaf("other", root_, {{"DNS:other.test"}, {}, false});
  const TestCredential named = pki_.MakeLeaf("named", root_, {{"DNS:named.test"}, {}, false});
  int port = 0;
  auto server = StartServer({"-cert", other.certificatePath, "-key", other.keyPath, "-servername", "named.test",
                             "-cert2", named.certificatePath, "-key2", named.keyPath},
                            &port);
  ASSERT_GT(port, 0);
  TlsEndpoint client(allocator_);
  TlsSettings local = VerifyingClient();
  local.checkHostName = true;
  TlsSettings remote;
  remote.hostName = "named.test";
  ConnectClient(client, local, remote, port, server.get());
  EXPECT_TRUE(client.connected) << std::hex << client.connectStatus;

  long verifyResult = -1;
  X509* certificate = QelCsTlsTransportConnectionGetPeerCertificate(&client.connection()->base, &verifyResult);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(verifyResult, X509_V_OK);
  EXPECT_EQ(X509_cmp(certificate, named.certificate.get()), 0);
  QelCsTlsTransportCertificateRelease(certificate);

  ASSERT_TRUE(client.Send("over the named context\n"));
  EXPECT_TRUE(client.PumpUntil([&] { return server->output().find("over the named context") != std::string::npos; },
                               server.get()));
  QelCsTlsTransportConnectionDestroy(client.connection());
  server->WaitForExit();
  EXPECT_NE(server->output().find("Hostname in TLS extension: \"named.test\""), std::string::npos) << server->output();
}

TEST_F(CsTlsInterop, AnAddressLiteralIsNotSentAsServerName) {
  const TestCredential named = pki_.MakeLeaf("named", root_, {{"DNS:named.test"}, {}, false});
  for (const char* literal : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(literal);
    int port = 0;
    // A second context makes the server report every name it is sent.
    auto server = StartServer({"-cert", server_.certificatePath, "-key", server_.keyPath, "-servername", "named.test",
                               "-cert2", named.certificatePath, "-key2", named.keyPath},
                              &port);
    ASSERT_GT(port, 0);
    TlsEndpoint client(allocator_);
    TlsSettings remote;
    remote.hostName = literal;
    ConnectClient(client, TlsSettings(), remote, port, server.get());
    EXPECT_TRUE(client.connected) << std::hex << client.connectStatus;
    ASSERT_TRUE(client.Send("no name\n"));
    EXPECT_TRUE(client.PumpUntil([&] { return server->output().find("no name") != std::string::npos; }, server.get()));
    QelCsTlsTransportConnectionDestroy(client.connection());
    server->WaitForExit();
    EXPECT_EQ(server->output().find("Hostname in TLS extension"), std::string::npos) << server->output();
  }
}

struct VerificationCase {
  const char* name;
  const char* serverLeaf;  // "good", "unknown", "expired"
  bool verify;
  bool checkHostName;
  const char* hostName;
  int expectedStatus;  // 0: connected
};

class CsTlsVerification : public CsTlsInterop, public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(CsTlsVerification, ClientVerdictOnTheServerChain) {
  const VerificationCase& c = GetParam();
  const TestCredential rogue = pki_.MakeAuthority("rogue", nullptr);
  const TestCredential unknown = pki_.MakeLeaf("unknown", rogue, {{"DNS:server.test"}, {}, false});
  const TestCredential expired = pki_.MakeLeaf("expired", intermediate_, {{"DNS:server.test"}, {}, true});
  const std::string leaf = c.serverLeaf;
  const TestCredential& served = leaf == "unknown" ? unknown : leaf == "expired" ? expired : server_;
  int port = 0;
  auto server = StartServer(ServerCertificateOptions(served, leaf == "unknown" ? nullptr : &intermediate_), &port);
  ASSERT_GT(port, 0);
  TlsEndpoint client(allocator_);
  TlsSettings local = c.verify ? VerifyingClient() : TlsSettings{};
  local.checkHostName = c.checkHostName;
  TlsSettings remote;
  remote.hostName = c.hostName;
  ConnectClient(client, local, remote, port, server.get());
  if (c.expectedStatus == 0) {
    EXPECT_TRUE(client.connected) << std::hex << client.connectStatus;
  } else {
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(client.connectStatus, c.expectedStatus);
    EXPECT_EQ(QelCsTlsTransportConnectionGetState(client.connection()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, CsTlsVerification,
    ::testing::Values(VerificationCase{"Verified", "good", true, true, "server.test", 0},
                      VerificationCase{"VerifiedByAddress", "good", true, true, "127.0.0.1", 0},
                      VerificationCase{"UnknownAuthority", "unknown", true, false, "server.test", 0x4000007},
                      VerificationCase{"Expired", "expired", true, false, "server.test", 0x4000007},
                      VerificationCase{"HostNameMismatch", "good", true, true, "wrong.test", 0x4000009},
                      VerificationCase{"MismatchWithoutVerification", "unknown", false, true, "wrong.test", 0x4000009},
                      VerificationCase{"UncheckedUnknownAuthority", "unknown", false, false, "server.test", 0}),
    [](const ::testing::TestParamInfo<VerificationCase>& info) { return std::string(info.param.name); });

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CsTlsInterop, TlsTwelveOnlyClientTalksTlsTwelveAndRefusesThirteenOnlyServers) {
  TlsSettings local;
  local.tls12Only = true;
  {
    int port = 0;
    auto server = StartServer(ServerCertificateOptions(server_, &intermediate_), &port);
    ASSERT_GT(port, 0);
    TlsEndpoint client(allocator_);
    ConnectClient(client, local, {}, port, server.get());
    ASSERT_TRUE(client.connected) << std::hex << client.connectStatus;
    EXPECT_EQ(SSL_version(client.connection()->ssl), TLS1_2_VERSION);
  }
  {
    int port = 0;
    auto server = StartServer(Join(ServerCertificateOptions(server_, &intermediate_), {"-tls1_3"}), &port);
    ASSERT_GT(port, 0);
    TlsEndpoint client(allocator_);
    ConnectClient(client, local, {}, port, server.get());
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(client.connectStatus, 0x4000007);
  }
}

TEST_F(CsTlsInterop, WithoutTheRestrictionTlsThirteenIsUsed) {
  int port = 0;
  auto server = StartServer(ServerCertificateOptions(server_, &intermediate_), &port);
  ASSERT_GT(port, 0);
  TlsEndpoint client(allocator_);
  ConnectClient(client, {}, {}, port, server.get());
  ASSERT_TRUE(client.connected);
  EXPECT_EQ(SSL_version(client.connection()->ssl), TLS1_3_VERSION);
}

// Our server, accepting one connection from `openssl s_client`.
class CsTlsInteropServer : public CsTlsInterop {
 protected:
  std::unique_ptr<OpensslProcess> StartClient(const std::vector<std::string>& options,
                                              const std::string& inputFile = "") {
    std::vector<std::string> arguments = {"s_client", "-connect", "127.0.0.1:" + std::to_string(listener_.port())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return std::make_unique<OpensslProcess>(arguments, inputFile);
  }

  // Accepts the TCP connection and runs our side until the handshake ended
  // one way or the other.
  void AcceptAndHandshake(TlsEndpoint& server, const TlsSettings& local, OpensslProcess* client) {
    int status = 0;
    ASSERT_TRUE(server.CreateSocket(local, &status)) << std::hex << status;
    const int fd = listener_.Accept();
    ASSERT_GE(fd, 0) << client->output();
    ASSERT_TRUE(server.Accept(fd));
    server.PumpUntil([&] { return server.accepted || !server.connectionAlive(); }, client);
  }

  LoopbackListener listener_;
};

TEST_F(CsTlsInteropServer, TlsTwelveOnlyServerRefusesTlsThirteenClients) {
  TlsSettings local = ServerSettings();
  local.tls12Only = true;
  auto client = StartClient({"-tls1_3"});
  TlsEndpoint server(allocator_);
  AcceptAndHandshake(server, local, client.get());
  EXPECT_FALSE(server.accepted);
  EXPECT_FALSE(server.connectionAlive());
  EXPECT_NE(client->WaitForExit(), 0);
}

TEST_F(CsTlsInteropServer, ClientCertificateIsRequired) {
  TlsSettings local = ServerSettings();
  local.requireClientCertificate = true;
  local.authorityList = root_.certificatePath;
  {
    auto client = StartClient({});
    TlsEndpoint server(allocator_);
    AcceptAndHandshake(server, local, client.get());
    EXPECT_FALSE(server.accepted);
    EXPECT_FALSE(server.connectionAlive());
  }
  {
    auto client = StartClient({"-cert", client_.certificatePath, "-key", client_.keyPath});
    TlsEndpoint server(allocator_);
    AcceptAndHandshake(server, local, client.get());
    ASSERT_TRUE(server.accepted);
    long verifyResult = -1;
    X509* certificate = QelCsTlsTransportConnectionGetPeerCertificate(&server.connection()->base, &verifyResult);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(verifyResult, X509_V_OK);
    EXPECT_EQ(X509_cmp(certificate, client_.certificate.get()), 0);
    QelCsTlsTransportCertificateRelease(certificate);
  }
}

TEST_F(CsTlsInterop, PreSharedKeyClientChecksTheIdentityHint) {
  for (const char* hint : {"conference", "another"}) {
    SCOPED_TRACE(hint);
    int port = 0;
    auto server = StartServer(
        {"-nocert", "-psk", kPskHex, "-psk_identity", "endpoint-7", "-psk_hint", "conference", "-tls1_2"}, &port);
    ASSERT_GT(port, 0);
    TlsSettings local;
    local.preSharedKey = PskBytes();
    local.pskIdentity = "endpoint-7";
    local.pskHint = hint;
    TlsEndpoint client(allocator_);
    ConnectClient(client, local, {}, port, server.get());
    const bool matching = std::string(hint) == "conference";
    EXPECT_EQ(client.connected, matching) << server->output();
    if (!matching) {
      EXPECT_EQ(client.connectStatus, 0x4000007);
      continue;
    }
    EXPECT_NE(std::string(SSL_get_cipher_name(client.connection()->ssl)).find("PSK"), std::string::npos);
    ASSERT_TRUE(client.Send("keyed hello\n"));
    EXPECT_TRUE(
        client.PumpUntil([&] { return server->output().find("keyed hello") != std::string::npos; }, server.get()));
  }
}

TEST_F(CsTlsInteropServer, PreSharedKeyServerSendsItsHintAndChecksTheIdentity) {
  TlsSettings local;
  local.preSharedKey = PskBytes();
  local.pskIdentity = "endpoint-7";
  local.pskHint = "conference";
  for (const char* identity : {"endpoint-7", "intruder"}) {
    SCOPED_TRACE(identity);
    auto client = StartClient({"-psk", kPskHex, "-psk_identity", identity, "-tls1_2", "-msg"});
    TlsEndpoint server(allocator_);
    AcceptAndHandshake(server, local, client.get());
    const bool matching = std::string(identity) == "endpoint-7";
    EXPECT_EQ(server.accepted, matching);
    if (matching) {
      QelCsTlsTransportConnectionDestroy(server.connection());
      client->WaitForExit();
      // The hint travels in the ServerKeyExchange: 2-byte length, "conference".
      EXPECT_NE(client->output().find("00 0a 63 6f 6e 66 65 72 65 6e 63 65"), std::string::npos) << client->output();
    }
  }
}

// The refusal reaches the client as an alert: it ends at once, while our
// side still holds the connection open, instead of waiting for an answer.
TEST_F(CsTlsInteropServer, ClientInitiatedRenegotiationClosesTheConnection) {
  auto client = StartClient({"-tls1_2"});
  TlsEndpoint server(allocator_);
  AcceptAndHandshake(server, ServerSettings(), client.get());
  ASSERT_TRUE(server.accepted);
  ASSERT_TRUE(server.Send("before\n"));
  ASSERT_TRUE(server.PumpUntil([&] { return client->output().find("before") != std::string::npos; }, client.get()));
  client->Write("R\n");
  ASSERT_TRUE(server.PumpUntil([&] { return server.closedCount > 0; }, client.get())) << client->output();
  EXPECT_EQ(server.closedCount, 1);
  EXPECT_EQ(server.closedStatus, 0x4000005);
  EXPECT_NE(client->WaitForExit(), -1) << client->output();
  EXPECT_TRUE(server.connectionAlive());
  EXPECT_NE(client->output().find("RENEGOTIATING"), std::string::npos);
  EXPECT_NE(client->output().find("no renegotiation"), std::string::npos) << client->output();
  // Bytes offered afterwards are refused and reported nowhere.
  QelCsTlsReceiverProcessData(server.connection(), reinterpret_cast<const QelUint8*>("x"), 1);
  EXPECT_EQ(server.closedCount, 1);
}

constexpr char kGnutlsCli[] = "/usr/bin/gnutls-cli";
constexpr char kGnutlsServ[] = "/usr/bin/gnutls-serv";

// Skips the test without the program, or fails it when CI=true.
#define QEL_REQUIRE_GNUTLS_PROGRAM(path)                                 \
  do {                                                                   \
    if (access((path), X_OK) != 0) {                                     \
      if (::qel::test::RunningInCi()) FAIL() << (path) << " is missing"; \
      GTEST_SKIP() << (path) << " is missing";                           \
    }                                                                    \
  } while (0)

struct GroupCase {
  const char* name;
  const char* priority;  // what gnutls offers
  bool clientCertificate;
  int version;
  int group;  // OpenSSL's NID of the group agreed on
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

// gnutls-cli against our server, offering one group or version each: our
// server prefers P-384 and still takes the groups other clients offer.
class CsTlsGnutlsClient : public CsTlsInteropServer, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CsTlsGnutlsClient, HandshakeCompletesOnTheOfferedGroup) {
  QEL_REQUIRE_GNUTLS_PROGRAM(kGnutlsCli);
  const GroupCase& c = GetParam();
  TlsSettings local = ServerSettings();
  std::vector<std::string> arguments = {kGnutlsCli,
                                        "--priority",
                                        c.priority,
                                        "--x509cafile",
                                        root_.certificatePath,
                                        "-p",
                                        std::to_string(listener_.port()),
                                        "127.0.0.1"};
  if (c.clientCertificate) {
    local.requireClientCertificate = true;
    local.authorityList = root_.certificatePath;
    arguments.insert(arguments.end() - 1,
                     {"--x509certfile", client_.certificatePath, "--x509keyfile", client_.keyPath});
  }
  PeerProcess client(arguments, pki_.directory() + "/gnutls-cli.log");
  ASSERT_TRUE(client.started());
  TlsEndpoint server(allocator_);
  int status = 0;
  ASSERT_TRUE(server.CreateSocket(local, &status)) << std::hex << status;
  const int fd = listener_.Accept();
  ASSERT_GE(fd, 0) << client.Log();
  ASSERT_TRUE(server.Accept(fd));
  server.PumpUntil([&] { return server.accepted || !server.connectionAlive(); });
  ASSERT_TRUE(server.accepted) << client.Log();
  EXPECT_EQ(SSL_version(server.connection()->ssl), c.version);
  EXPECT_EQ(SSL_get_negotiated_group(server.connection()->ssl), c.group);
  // With nothing to send, gnutls-cli says goodbye; it ends well once we close.
  ASSERT_TRUE(server.PumpUntil([&] { return server.closedCount > 0; })) << client.Log();
  QelCsTlsTransportConnectionDestroy(server.connection());
  EXPECT_EQ(client.Wait(std::chrono::seconds(10)), 0) << client.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CsTlsGnutlsClient,
    ::testing::Values(
        GroupCase{"Tls13OnlyX25519", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-X25519", false, TLS1_3_VERSION,
                  NID_X25519},
        GroupCase{"Tls13OnlyP256", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP256R1", false, TLS1_3_VERSION,
                  NID_X9_62_prime256v1},
        GroupCase{"Tls13PrefersP384", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP384R1:+GROUP-SECP256R1",
                  false, TLS1_3_VERSION, NID_secp384r1},
        GroupCase{"Tls12EcdheWithoutP384",
                  "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:-GROUP-ALL:+GROUP-SECP256R1:"
                  "+GROUP-X25519",
                  false, TLS1_2_VERSION, NID_X9_62_prime256v1},
        GroupCase{"Tls12ClientCertificateOnP256", "NORMAL:-VERS-ALL:+VERS-TLS1.2", true, TLS1_2_VERSION,
                  NID_secp384r1}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// gnutls-cli asks for a renegotiation right after its handshake: it hears the
// refusal and ends, while our side still holds the connection open.
TEST_F(CsTlsInteropServer, GnutlsRenegotiationIsRefusedAndTheClientEnds) {
  QEL_REQUIRE_GNUTLS_PROGRAM(kGnutlsCli);
  PeerProcess client({kGnutlsCli, "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.2", "--insecure", "--rehandshake", "-p",
                      std::to_string(listener_.port()), "127.0.0.1"},
                     pki_.directory() + "/gnutls-cli.log");
  ASSERT_TRUE(client.started());
  TlsEndpoint server(allocator_);
  int status = 0;
  ASSERT_TRUE(server.CreateSocket(ServerSettings(), &status)) << std::hex << status;
  const int fd = listener_.Accept();
  ASSERT_GE(fd, 0) << client.Log();
  ASSERT_TRUE(server.Accept(fd));
  ASSERT_TRUE(server.PumpUntil([&] { return server.closedCount > 0; })) << client.Log();
  EXPECT_EQ(server.closedStatus, 0x4000005);
  EXPECT_TRUE(server.connectionAlive());
  EXPECT_NE(client.Wait(std::chrono::seconds(10)), -1) << client.Log();
}

// Our client against gnutls-serv, which offers one group, or asks for our
// P-256 client certificate over TLS 1.2; it echoes what we send.
class CsTlsGnutlsServer : public CsTlsInterop, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CsTlsGnutlsServer, OurClientTalksOnTheGroupTheServerOffers) {
  QEL_REQUIRE_GNUTLS_PROGRAM(kGnutlsServ);
  const GroupCase& c = GetParam();
  int port = 0;
  {
    LoopbackListener probe;  // a free port, given back at once
    port = probe.port();
  }
  const std::string chain = pki_.WriteBundle("gnutls-chain.pem", {&server_, &intermediate_});
  std::vector<std::string> arguments = {
      kGnutlsServ, "--echo",        "--priority",    c.priority, "--x509certfile",
      chain,       "--x509keyfile", server_.keyPath, "-p",       std::to_string(port)};
  TlsSettings local = VerifyingClient();
  if (c.clientCertificate) {
    arguments.insert(arguments.end(), {"--require-client-cert", "--x509cafile", root_.certificatePath});
    local.certificate = client_.certificatePath;
    local.privateKey = client_.keyPath;
  }
  PeerProcess server(arguments, pki_.directory() + "/gnutls-serv.log");
  ASSERT_TRUE(server.started());
  int fd = -1;
  ASSERT_TRUE(WaitUntil([&] { return (fd = ConnectLoopback(port)) >= 0; }, std::chrono::seconds(5))) << server.Log();
  TlsEndpoint client(allocator_);
  int status = 0;
  ASSERT_TRUE(client.CreateSocket(local, &status)) << std::hex << status;
  ASSERT_TRUE(client.Connect(fd, {}));
  ASSERT_TRUE(client.PumpUntil([&] { return client.connectCompleted; })) << server.Log();
  ASSERT_TRUE(client.connected) << std::hex << client.connectStatus << server.Log();
  EXPECT_EQ(SSL_version(client.connection()->ssl), c.version);
  EXPECT_EQ(SSL_get_negotiated_group(client.connection()->ssl), c.group);
  ASSERT_TRUE(client.Send("echo me\n"));
  EXPECT_TRUE(client.PumpUntil([&] { return client.received == "echo me\n"; })) << client.received << server.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CsTlsGnutlsServer,
    ::testing::Values(GroupCase{"Tls13OnlyX25519", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-X25519", false,
                                TLS1_3_VERSION, NID_X25519},
                      GroupCase{"Tls13OnlyP256", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP256R1", false,
                                TLS1_3_VERSION, NID_X9_62_prime256v1},
                      GroupCase{"Tls12P256WithOurClientCertificate",
                                "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-ECDSA:-GROUP-ALL:+GROUP-SECP256R1", true,
                                TLS1_2_VERSION, NID_X9_62_prime256v1}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

struct ChainCase {
  int intermediates;
  bool verified;
};

class CsTlsChainDepth : public CsTlsInterop, public ::testing::WithParamInterface<ChainCase> {};

// The server's certificate is depth 0 and the trusted root sits at depth
// intermediates + 1: depth 9 is the deepest that verifies.
TEST_P(CsTlsChainDepth, RootDepthDecides) {
  std::vector<TestCredential> authorities;
  authorities.push_back(pki_.MakeAuthority("depth-root", nullptr));
  for (int i = 0; i < GetParam().intermediates; ++i) {
    authorities.push_back(pki_.MakeAuthority("depth-ca-" + std::to_string(i), &authorities.back()));
  }
  const TestCredential leaf = pki_.MakeLeaf("depth-leaf", authorities.back(), {{"DNS:server.test"}, {}, false});
  std::vector<const TestCredential*> chain;
  for (size_t i = authorities.size(); i-- > 1;) chain.push_back(&authorities[i]);
  const std::string chainFile = pki_.WriteBundle("depth-chain.pem", chain);
  int port = 0;
  auto server = StartServer({"-cert", leaf.certificatePath, "-key", leaf.keyPath, "-cert_chain", chainFile}, &port);
  ASSERT_GT(port, 0);
  TlsSettings local;
  local.verifyServerCertificate = true;
  local.authorityList = authorities.front().certificatePath;
  TlsEndpoint client(allocator_);
  ConnectClient(client, local, {}, port, server.get());
  EXPECT_EQ(client.connected, GetParam().verified) << std::hex << client.connectStatus;
  if (!GetParam().verified) {
    EXPECT_EQ(client.connectStatus, 0x4000007);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, CsTlsChainDepth, ::testing::Values(ChainCase{8, true}, ChainCase{9, false}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                           return "Intermediates" + std::to_string(info.param.intermediates);
                         });

TEST_F(CsTlsInteropServer, LargeTransfersBothWaysArriveWholeInChunksOf2048) {
  const std::string upstream = Pattern(1 << 20, 3);
  const std::string downstream = Pattern(1 << 20, 11);
  const std::string input = pki_.WriteText("upstream.bin", upstream);
  auto client = StartClient({"-quiet"}, input);
  TlsEndpoint server(allocator_);
  AcceptAndHandshake(server, ServerSettings(), client.get());
  ASSERT_TRUE(server.accepted);
  for (size_t offset = 0; offset < downstream.size(); offset += 40000) {
    ASSERT_TRUE(server.Send(downstream.substr(offset, 40000)));
  }
  ASSERT_TRUE(server.PumpUntil(
      [&] {
        // The pattern repeats every 256 bytes: wait for all of it, not for its tail.
        return server.received.size() >= upstream.size() && client->output().size() >= downstream.size();
      },
      client.get(), 60000));
  EXPECT_TRUE(server.received == upstream);
  EXPECT_LE(server.largestChunk, QEL_CSTLS_READ_CHUNK);
  EXPECT_EQ(server.largestChunk, QEL_CSTLS_READ_CHUNK);
  EXPECT_NE(client->output().find(downstream), std::string::npos);
}

TEST_F(CsTlsInterop, ServerClosingTheStreamIsReportedOnce) {
  int port = 0;
  auto server = StartServer(ServerCertificateOptions(server_, &intermediate_), &port);
  ASSERT_GT(port, 0);
  TlsEndpoint client(allocator_);
  ConnectClient(client, {}, {}, port, server.get());
  ASSERT_TRUE(client.connected);
  server->Write("Q\n");
  ASSERT_TRUE(client.PumpUntil([&] { return client.closedCount > 0; }, server.get()));
  client.Pump(50, server.get());
  EXPECT_EQ(client.closedCount, 1);
  EXPECT_TRUE(client.closedStatus == 0x4000006 || client.closedStatus == kBaseClosedStatus)
      << std::hex << client.closedStatus;
}

TEST_F(CsTlsInterop, ServerGoneMidRecordDeliversNothingOfIt) {
  int port = 0;
  auto server = StartServer(ServerCertificateOptions(server_, &intermediate_), &port);
  ASSERT_GT(port, 0);
  TlsEndpoint client(allocator_);
  ConnectClient(client, {}, {}, port, server.get());
  ASSERT_TRUE(client.connected);
  ASSERT_TRUE(client.Send("ping\n"));
  ASSERT_TRUE(client.PumpUntil([&] { return server->output().find("ping") != std::string::npos; }, server.get()));
  // The next record (header, 48 bytes of text, tag) arrives only in part.
  client.deliverOnly = 20;
  server->Write(std::string(47, 'x') + "\n");
  ASSERT_TRUE(client.PumpUntil([&] { return client.closedCount > 0; }, server.get()));
  EXPECT_EQ(client.received, "");
  EXPECT_EQ(client.closedCount, 1);
  EXPECT_EQ(client.closedStatus, kBaseClosedStatus);
}

}  // namespace
}  // namespace qel::test

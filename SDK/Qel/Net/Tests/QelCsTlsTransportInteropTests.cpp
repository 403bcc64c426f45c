// The TLS transport over TCP, through the transport manager, against
// `openssl s_server` (our client) and `openssl s_client` (our server).
#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Net/Tests/QelCsTlsTransportTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class CsTlsTransportInterop : public TlsTransportTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_OPENSSL_PROGRAM();
    TlsTransportTest::SetUp();
    root_ = pki_.MakeAuthority("root", nullptr);
    intermediate_ = pki_.MakeAuthority("intermediate", &root_);
    serverLeaf_ = pki_.MakeLeaf("server", intermediate_, {{"IP:127.0.0.1"}, {}, false});
    chain_ = pki_.WriteBundle("server-chain.pem", {&serverLeaf_, &intermediate_});
  }

  // An s_server for one connection on a free loopback port.
  std::unique_ptr<OpensslProcess> StartOpensslServer(const TestCredential& leaf, int* port) {
    auto process = std::make_unique<OpensslProcess>(
        std::vector<std::string>{"s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-cert", leaf.certificatePath,
                                 "-key", leaf.keyPath, "-cert_chain", intermediate_.certificatePath});
    *port = process->WaitForAcceptPort();
    EXPECT_GT(*port, 0) << process->output();
    return process;
  }

  TestPki pki_;
  TestCredential root_, intermediate_, serverLeaf_;
  std::string chain_;
};

TEST_F(CsTlsTransportInterop, OurClientTalksToOpensslServer) {
  int port = 0;
  auto server = StartOpensslServer(serverLeaf_, &port);
  ASSERT_GT(port, 0);
  QelTransportSocketBase* client = StartClient(root_.certificatePath, true);
  ASSERT_NE(client, nullptr);
  QelTransportConnection* connection = Connect(client, port);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; })) << server->output();
  ASSERT_TRUE(client_.connected) << std::hex << client_.connectStatus << server->output();

  const std::string greeting = "hello from the transport\n";
  ASSERT_TRUE(QelTransportConnectionSend(connection, greeting.data(), greeting.size()));
  EXPECT_TRUE(server->WaitForOutput("hello from the transport")) << server->output();
  server->Write("hello from s_server\n");
  EXPECT_TRUE(client_.Wait([&] { return client_.data == "hello from s_server\n"; })) << client_.data;

  // s_server ends its only connection on "Q": our side hears the close.
  server->Write("Q\n");
  EXPECT_TRUE(client_.Wait([&] { return client_.closes == 1; }));
  EXPECT_EQ(QelTransportConnectionGetState(connection), 0);
  EXPECT_EQ(server->WaitForExit(), 0) << server->output();
}

TEST_F(CsTlsTransportInterop, OurClientReportsAnOpensslServerNamedOtherwise) {
  const TestCredential other = pki_.MakeLeaf("other", intermediate_, {{"DNS:other.test"}, {}, false});
  int port = 0;
  auto server = StartOpensslServer(other, &port);
  ASSERT_GT(port, 0);
  QelTransportSocketBase* client = StartClient(root_.certificatePath, true);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(Connect(client, port), nullptr);
  ASSERT_TRUE(client_.Wait([&] { return client_.connectCompletes == 1; })) << server->output();
  EXPECT_FALSE(client_.connected);
  EXPECT_EQ(client_.connectStatus, QEL_CSTLS_STATUS_HostNameMismatch);
}

TEST_F(CsTlsTransportInterop, OpensslClientTalksToOurServer) {
  int port = 0;
  ASSERT_NE(StartServer(chain_, serverLeaf_.keyPath, &port), nullptr);
  ASSERT_GT(port, 0);
  OpensslProcess client({"s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile", root_.certificatePath,
                         "-verify_return_error", "-verify_ip", "127.0.0.1"});
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(server_.Wait([&] { return server_.accepted.size() == 1; })) << client.output();
  EXPECT_TRUE(client.WaitForOutput("Verify return code: 0 (ok)")) << client.output();

  client.Write("hello from s_client\n");
  EXPECT_TRUE(server_.Wait([&] { return server_.data == "hello from s_client\n"; })) << server_.data;
  QelTransportConnection* accepted = nullptr;
  {
    std::lock_guard<std::mutex> lock(server_.mutex);
    accepted = server_.accepted.front().connection;
  }
  const std::string reply = "hello from our server\n";
  ASSERT_TRUE(QelTransportConnectionSend(accepted, reply.data(), reply.size()));
  EXPECT_TRUE(client.WaitForOutput("hello from our server")) << client.output();

  // The end of s_client's input ends its connection: our side hears it.
  client.CloseInput();
  EXPECT_TRUE(server_.Wait([&] { return server_.closes == 1; }));
  EXPECT_EQ(client.WaitForExit(), 0) << client.output();
}

}  // namespace
}  // namespace qel::test

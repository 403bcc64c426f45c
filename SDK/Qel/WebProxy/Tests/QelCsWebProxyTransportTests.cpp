// The web-proxy transport over TCP against a scripted CONNECT proxy (Python):
// a plain tunnel, Basic and NTLM rounds, refusals, and an answer that never
// ends.
#include "Support/QelPeerProcess.h"
#include "WebProxy/Tests/QelScriptedProxyStub.h"
#include "WebProxy/Tests/QelWebProxyTransportFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The scripted CONNECT proxy; its log has one request a line.
class ProxyStub : public qel::test::ScriptedProxyStub {
 public:
  explicit ProxyStub(const char* mode, bool tls = false)
      : ScriptedProxyStub("connect_proxy_stub.py", mode, tls, "requests") {}

  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      std::string text;
      for (std::size_t i = 1; i + 1 < line.size(); ++i) {  // a JSON string: \r and \n escaped
        if (line[i] == '\\' && i + 2 < line.size()) {
          ++i;
          text += line[i] == 'r' ? '\r' : line[i] == 'n' ? '\n' : line[i];
        } else {
          text += line[i];
        }
      }
      requests.push_back(text);
    }
    return requests;
  }
};

class WebProxyPythonInterop : public qel::test::WebProxyTransportTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/python3", X_OK) != 0) {
      if (qel::test::RunningInCi()) FAIL() << "python3 missing";
      GTEST_SKIP() << "python3 missing";
    }
    WebProxyTransportTest::SetUp();
  }

  // Connects to portal.example.com:443 through the stub with the given
  // authorization info.
  void Connect(const ProxyStub& stub, const char* authInfo, const char* caList = nullptr) {
    Open(stub.port(), authInfo, "portal.example.com:443", caList);
  }
};

const std::string kConnect = "CONNECT portal.example.com:443 HTTP/1.0\r\nProxy-Connection: keep-alive";

TEST_F(WebProxyPythonInterop, ATunnelDeliversQueuedMessagesAndTheBytesBehindTheAnswer) {
  ProxyStub stub("open");
  Connect(stub, nullptr);
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "early ", 6));  // queued until the tunnel opens
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_TRUE(receiver_.connected);
  EXPECT_EQ(receiver_.dataAtConnect, "");  // the tunnel's first bytes come after the completion
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "late", 4));
  EXPECT_TRUE(receiver_.Wait([&] { return receiver_.data == "helloearly late"; })) << receiver_.data;
  EXPECT_EQ(QelTransportConnectionGetState(connection_), 1);
  EXPECT_EQ(stub.Requests(), std::vector<std::string>{kConnect});
}

TEST_F(WebProxyPythonInterop, AProxyReachedOverTlsIsVerifiedAgainstItsAuthority) {
  ProxyStub stub("open", true);
  const std::string authority = stub.certificate();
  Connect(stub, nullptr, authority.c_str());
  EXPECT_EQ(std::string(QelTransportGetPlugInName(&proxy_.base)), "QelCsWebProxy/QelCsTls/TCP");
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_TRUE(receiver_.connected) << std::hex << receiver_.connectStatus;
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "x", 1));
  EXPECT_TRUE(receiver_.Wait([&] { return receiver_.data == "hellox"; })) << receiver_.data;
  EXPECT_EQ(stub.Requests(), std::vector<std::string>{kConnect});
}

TEST_F(WebProxyPythonInterop, BasicCredentialsAnswerA407AndAreSentFirstNextTime) {
  ProxyStub stub("basic");
  Connect(stub, "ann:s3cret");
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_TRUE(receiver_.connected) << std::hex << receiver_.connectStatus;
  const std::string basic = kConnect + "\r\nProxy-Authorization: Basic YW5uOnMzY3JldA==";
  EXPECT_EQ(stub.Requests(), (std::vector<std::string>{kConnect, basic}));
  Reconnect();
  Connect(stub, nullptr);
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_TRUE(receiver_.connected);
  EXPECT_EQ(stub.Requests().size(), 3u);
  EXPECT_EQ(stub.Requests().back(), basic);
}

TEST_F(WebProxyPythonInterop, BasicRefusals) {
  const struct {
    const char* authInfo;
    QelInt status;
  } cases[] = {{nullptr, QEL_CSWEBPROXY_STATUS_AuthorizationRequired},
               {"ann:wrong", QEL_CSWEBPROXY_STATUS_AuthenticationRefused}};
  for (const auto& c : cases) {
    ProxyStub stub("basic");
    DestroyTransport();
    Connect(stub, c.authInfo);
    ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
    EXPECT_FALSE(receiver_.connected);
    EXPECT_EQ(receiver_.connectStatus, c.status) << (c.authInfo ? c.authInfo : "none");
  }
}

TEST_F(WebProxyPythonInterop, NtlmAnswersTheChallengeOnTheSameConnectionPastTheBody) {
  ProxyStub stub("ntlm");
  Connect(stub, "DOMAIN\\ann:pw");
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_TRUE(receiver_.connected) << std::hex << receiver_.connectStatus;
  const std::vector<std::string> requests = stub.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], kConnect);
  EXPECT_EQ(requests[1], kConnect + "\r\nProxy-Authorization: NTLM TlRMTVNTUAABAAAAB4IIAAAAAAAgAAAAAAAAACAAAAA=");
  EXPECT_EQ(requests[2].rfind(kConnect + "\r\nProxy-Authorization: NTLM TlRMTVNTUAADAAAA", 0), 0u);
  ASSERT_TRUE(QelTransportConnectionSend(connection_, "ping", 4));
  EXPECT_TRUE(receiver_.Wait([&] { return receiver_.data == "ping"; }));
}

TEST_F(WebProxyPythonInterop, AnAnswerThatNeverEndsFailsTheConnection) {
  ProxyStub stub("garbage");
  Connect(stub, nullptr);
  ASSERT_TRUE(receiver_.Wait([&] { return receiver_.connectCompletes == 1; }));
  EXPECT_FALSE(receiver_.connected);
  EXPECT_EQ(receiver_.connectStatus, QEL_CSWEBPROXY_STATUS_ResponseNotReceived);
}

}  // namespace

// The web-proxy transport against real proxies on loopback: tinyproxy (open
// and with Basic) and squid (Basic through its ncsa helper, NTLM through its
// fake helper), each tunnel reaching an echo server of the test.
#include "Support/QelPeerProcess.h"
#include "WebProxy/Tests/QelWebProxyLoopbackPeers.h"
#include "WebProxy/Tests/QelWebProxyTransportFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::EchoServer;
using qel::test::ProxyDaemon;
using qel::test::ScratchFolder;

constexpr char kTinyproxy[] = "/usr/bin/tinyproxy";
constexpr char kSquid[] = "/usr/sbin/squid";
constexpr char kNcsaHelper[] = "/usr/lib/squid/basic_ncsa_auth";
constexpr char kNtlmHelper[] = "/usr/lib/squid/ntlm_fake_auth";

// Skips (locally) or fails (in CI) when one of `programs` is missing.
#define REQUIRE_PROGRAMS(...)                                      \
  for (const char* program : {__VA_ARGS__}) {                      \
    if (access(program, X_OK) == 0) continue;                      \
    if (qel::test::RunningInCi()) FAIL() << program << " missing"; \
    GTEST_SKIP() << program << " missing";                         \
  }

// A refused tunnel and the status our transport reports for it.
struct Refusal {
  const char* authInfo;
  QelInt status;
};
const Refusal kBasicRefusals[] = {{nullptr, QEL_CSWEBPROXY_STATUS_AuthorizationRequired},
                                  {"ann:wrong", QEL_CSWEBPROXY_STATUS_AuthenticationRefused}};

class RealProxyTest : public qel::test::WebProxyTransportTest {
 protected:
  std::string EchoTarget() const { return "127.0.0.1:" + std::to_string(echo_.port()); }

  // Opens a tunnel to the echo server and checks bytes go through it both
  // ways, a message larger than one TCP read included.
  void ExpectEchoingTunnel(const char* authInfo) {
    ASSERT_NE(daemon_, nullptr);
    Open(daemon_->port(), authInfo, EchoTarget());
    ASSERT_TRUE(WaitForCompletion());
    ASSERT_TRUE(receiver_.connected) << std::hex << receiver_.connectStatus << "\n" << daemon_->Log();
    std::string message = "ping";
    for (int i = 0; message.size() < 40000; ++i) message += std::to_string(i);
    ASSERT_TRUE(QelTransportConnectionSend(connection_, message.data(), message.size()));
    EXPECT_TRUE(receiver_.Wait([&] { return receiver_.data.size() >= message.size(); }));
    EXPECT_EQ(receiver_.data, message);
  }

  void ExpectRefused(const Refusal& refusal) {
    ASSERT_NE(daemon_, nullptr);
    DestroyTransport();
    Open(daemon_->port(), refusal.authInfo, EchoTarget());
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_FALSE(receiver_.connected);
    EXPECT_EQ(receiver_.connectStatus, refusal.status) << (refusal.authInfo ? refusal.authInfo : "no credentials");
  }

  void StartDaemon(const std::vector<std::string>& arguments, int port) {
    daemon_ = std::make_unique<ProxyDaemon>(arguments, folder_ / "daemon.log", port);
    ASSERT_TRUE(daemon_->ready()) << daemon_->Log();
  }

  static void WriteLines(const std::string& path, std::initializer_list<std::string> lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
  }

  EchoServer echo_;
  ScratchFolder folder_;
  std::unique_ptr<ProxyDaemon> daemon_;
};

class WebProxyTinyproxyInterop : public RealProxyTest {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(kTinyproxy);
    RealProxyTest::SetUp();
  }
  void Start(const std::string& extraSettings) {
    const int port = qel::test::FreeLoopbackPort();
    const std::string configuration = folder_ / "tinyproxy.conf";
    WriteLines(configuration, {
                                  "Port " + std::to_string(port),
                                  "Listen 127.0.0.1",
                                  "Timeout 10",
                                  "MaxClients 8",
                                  "ConnectPort " + std::to_string(echo_.port()),
                                  extraSettings,
                              });
    StartDaemon({kTinyproxy, "-d", "-c", configuration}, port);
  }
};

TEST_F(WebProxyTinyproxyInterop, AnOpenProxyTunnelsToTheEchoServer) {
  Start("");
  ExpectEchoingTunnel(nullptr);
}

TEST_F(WebProxyTinyproxyInterop, BasicCredentialsOpenTheTunnel) {
  Start("BasicAuth ann s3cret");
  ExpectEchoingTunnel("ann:s3cret");
}

TEST_F(WebProxyTinyproxyInterop, BasicRefusals) {
  Start("BasicAuth ann s3cret");
  for (const Refusal& refusal : kBasicRefusals) ExpectRefused(refusal);
}

class WebProxySquidInterop : public RealProxyTest {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(kSquid, kNcsaHelper, kNtlmHelper);
    RealProxyTest::SetUp();
  }
  // Squid allowing CONNECT to the echo server only, to users `authParams`
  // (its auth_param lines) let in.
  void Start(const std::string& authParams) {
    const int port = qel::test::FreeLoopbackPort();
    const std::string configuration = folder_ / "squid.conf";
    const std::string echoPort = std::to_string(echo_.port());
    WriteLines(configuration, {
                                  "http_port 127.0.0.1:" + std::to_string(port),
                                  "pid_filename " + folder_ / "squid.pid",
                                  "cache_log " + folder_ / "cache.log",
                                  "coredump_dir " + folder_ / "",
                                  "logformat answers %>p %>Hs %un",
                                  "access_log " + folder_ / "access.log" + " answers",
                                  "cache deny all",
                                  "cache_mem 8 MB",
                                  "shutdown_lifetime 0 seconds",
                                  authParams,
                                  "acl echo_port port " + std::to_string(echo_.port()),
                                  "acl CONNECT method CONNECT",
                                  "acl users proxy_auth REQUIRED",
                                  "http_access deny !CONNECT",
                                  "http_access deny !echo_port",
                                  "http_access allow users",
                                  "http_access deny all",
                              });
    StartDaemon({kSquid, "-N", "-f", configuration}, port);
  }

  // Squid's answers to the requests it saw, as "<client port> <status>
  // <user>", once it has stopped (its log is then complete). The readiness
  // probe's connection, which sent nothing, is left out.
  std::vector<std::string> StopAndReadAnswers() {
    daemon_.reset();
    std::vector<std::string> answers;
    std::ifstream in(folder_ / "access.log");
    for (std::string line; std::getline(in, line);)
      if (line.find(" 0 ") == std::string::npos) answers.push_back(line);
    return answers;
  }
  static std::string ClientPort(const std::string& answer) { return answer.substr(0, answer.find(' ')); }
  static std::string Outcome(const std::string& answer) { return answer.substr(answer.find(' ') + 1); }
  // Basic through the ncsa helper, checking "ann" with password "s3cret"
  // against an Apache MD5 hash.
  void StartWithBasic() {
    const std::string passwords = folder_ / "passwords";
    FILE* hash = popen("openssl passwd -apr1 s3cret", "r");
    ASSERT_NE(hash, nullptr);
    char line[256] = {};
    const bool read = fgets(line, sizeof line, hash) != nullptr;
    ASSERT_EQ(pclose(hash), 0);
    ASSERT_TRUE(read);
    WriteLines(passwords, {std::string("ann:") + line});
    Start(std::string("auth_param basic program ") + kNcsaHelper + " " + passwords +
          "\nauth_param basic realm qel\nauth_param basic children 1");
  }
};

// The first request goes without credentials; the 407 names Basic and the
// credentials follow on a new connection.
TEST_F(WebProxySquidInterop, BasicCredentialsOpenTheTunnel) {
  StartWithBasic();
  ExpectEchoingTunnel("ann:s3cret");
  const std::vector<std::string> answers = StopAndReadAnswers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(Outcome(answers[0]), "407 -");
  EXPECT_EQ(Outcome(answers[1]), "200 ann");
}

TEST_F(WebProxySquidInterop, BasicRefusals) {
  StartWithBasic();
  for (const Refusal& refusal : kBasicRefusals) ExpectRefused(refusal);
}

// The challenge comes in a 407 with an HTML body of announced length: the
// answer to it goes on the same connection, so the body must have been
// skipped exactly.
TEST_F(WebProxySquidInterop, NtlmAnswersTheChallengePastTheHtmlBody) {
  Start(std::string("auth_param ntlm program ") + kNtlmHelper + "\nauth_param ntlm children 1");
  ExpectEchoingTunnel("DOMAIN\\ann:pw");
  const std::vector<std::string> answers = StopAndReadAnswers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(Outcome(answers[0]), "407 -");
  EXPECT_EQ(Outcome(answers[1]), "407 -");
  EXPECT_EQ(Outcome(answers[2]), "200 DOMAIN\\ann");
  EXPECT_NE(ClientPort(answers[0]), ClientPort(answers[1]));
  EXPECT_EQ(ClientPort(answers[1]), ClientPort(answers[2]));
}

}  // namespace

// A server address reached through its host-meta document: the look-up of
// the WebSocket endpoint in the document, the log-in's discovery against a
// scripted HTTP server, and a log-in through nginx's document to prosody's
// WebSocket endpoint.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Xmpp/Private/QelXmppHostMetaDiscovery.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kHostMetaNginx = "/usr/sbin/nginx";

std::string HostMetaDocument(const std::string& links) {
  return "<?xml version='1.0' encoding='utf-8'?>\n<XRD xmlns='http://docs.oasis-open.org/ns/xri/xrd-1.0'>" + links +
         "</XRD>";
}

std::string HostMetaLink(const std::string& rel, const std::string& href) {
  return "<Link rel='" + rel + "' href='" + href + "'/>";
}

// The module's start-up, which the XML bindings need.
class QelXmppHostMetaDocumentTest : public qel::test::XmppLoopbackStackTest {};

TEST_F(QelXmppHostMetaDocumentTest, TakesTheFirstLinkOfTheWebSocketMethod) {
  const std::string ws = "urn:xmpp:alt-connections:websocket";
  struct Case {
    const char* name;
    std::string text;
    const char* href;  // null: none found
  };
  const Case cases[] = {
      {"one link", HostMetaDocument(HostMetaLink(ws, "wss://x.example/ws")), "wss://x.example/ws"},
      {"first of two",
       HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:xbosh", "https://x.example/bosh") +
                        HostMetaLink(ws, "wss://a.example/ws") + HostMetaLink(ws, "wss://b.example/ws")),
       "wss://a.example/ws"},
      {"other methods only", HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:xbosh", "https://x/bosh")),
       nullptr},
      {"rel differs in case", HostMetaDocument(HostMetaLink("URN:XMPP:ALT-CONNECTIONS:WEBSOCKET", "wss://x/ws")),
       nullptr},
      {"empty href", HostMetaDocument(HostMetaLink(ws, "")), nullptr},
      {"no links", HostMetaDocument(""), nullptr},
      {"JSON form", R"({"links":[{"rel":"urn:xmpp:alt-connections:websocket","href":"wss://x/ws"}]})", nullptr},
      {"cut short", HostMetaDocument(HostMetaLink(ws, "wss://x/ws")).substr(0, 90), nullptr},
  };
  QelAllocator* allocator = QelAllocatorGetDefault();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelString href;
    QelStringConstructDefault(&href, allocator);
    const bool found = QelXmppHostMetaFindWebSocket(c.text.data(), c.text.size(), &href, allocator);
    EXPECT_EQ(found, c.href != nullptr);
    if (found && c.href != nullptr) EXPECT_STREQ(QelStringCStr(&href), c.href);
    QelStringDestruct(&href);
  }
}

// The entity of a discovered endpoint, as the service gives it: here always
// the scripted stream server, or none when told.
struct HostMetaEndpoints {
  std::mutex lock;
  std::vector<std::string> asked;
  QelXmppSignalingStack* stack = nullptr;
  QelTransport* transport = nullptr;
  QelUint16 port = 0;
  bool refuse = false;

  static QelRemoteEntity* GetRemote(void* data, const QelUri* endpoint) {
    auto* self = static_cast<HostMetaEndpoints*>(data);
    {
      std::lock_guard<std::mutex> hold(self->lock);
      self->asked.push_back(QelUriGetCStr(endpoint));
    }
    if (self->refuse) return nullptr;
    const std::string text = "127.0.0.1:" + std::to_string(self->port);
    QelTransportAddress address;
    if (QelTransportAddressConstructFromString(&address, self->transport, text.c_str(), text.size()) == nullptr) {
      return nullptr;
    }
    QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(self->stack, self->transport, &address);
    QelTransportAddressDestruct(&address);
    return entity;
  }
  static constexpr QelXmppEndpointOps kOps = {&GetRemote};
};

struct HostMetaHeard : qel::test::XmppLockedLines {
  static HostMetaHeard* Of(void* data) { return static_cast<HostMetaHeard*>(data); }
  static void Login(void* l, QelXmppSignalingConnection*, QelInt result) {
    Of(l)->Note("login:" + std::to_string(result));
  }
  static void Logout(void* l, QelXmppSignalingConnection*, QelInt reason) {
    Of(l)->Note("logout:" + std::to_string(reason));
  }
  static void Token(void*, QelXmppSignalingConnection*, const QelLoginCredentials*) {}
  static void Watchdog(void*, QelXmppSignalingConnection*) {}
  static constexpr QelXmppSignalingConnectionListenerOps kOps = {&Login, &Logout, &Token, &Watchdog};
};

// The connection of a guest of example.org whose server address is
// "https://127.0.0.1:<web port>": the scripted web server answers the
// document, the scripted XMPP server stands for the endpoint.
class QelXmppHostMetaLogInTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    web_ = std::make_unique<qel::test::XmppScriptedServer>();
    ASSERT_NE(QelXmppSignalingStackConstruct(&signaling_, &connection_, &timers_, allocator_), nullptr);
    signalingBuilt_ = true;
    QelTransport* tcp = StreamTransport();
    QelTransportAddress local;
    ASSERT_NE(QelTransportAddressConstructFromString(&local, tcp, "127.0.0.1:0", 11), nullptr);
    const bool listening = QelXmppSignalingStackAddListener(&signaling_, "xmpp:dummy", tcp, &local);
    ASSERT_TRUE(listening);
    ASSERT_TRUE(QelXmppSignalingStackStart(&signaling_));
    connectionBuilt_ =
        QelXmppSignalingConnectionConstruct(&connection_, nullptr, nullptr, &signaling_.factory, nullptr, "example.org",
                                            false, nullptr, &timers_, allocator_) != nullptr;
    ASSERT_TRUE(connectionBuilt_);
    QelXmppSignalingConnectionSetListener(&connection_, &HostMetaHeard::kOps, &heard_);
    endpoints_.stack = &signaling_;
    endpoints_.transport = tcp;
    endpoints_.port = server_.port();
    QelUri uri;
    const std::string text = WebUri();
    ASSERT_NE(QelUriConstructCStr(&uri, text.c_str(), allocator_), nullptr);
    const bool discovering =
        QelXmppSignalingConnectionSetDiscovery(&connection_, &uri, tcp, &local, &HostMetaEndpoints::kOps, &endpoints_);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&local);
    ASSERT_TRUE(discovering);
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    XmppLoopbackStackTest::TearDown();
  }

  virtual std::string WebUri() { return "https://127.0.0.1:" + std::to_string(web_->port()); }

  // The web server's side of one request: the request read, `answer` written.
  std::string Serve(const std::string& answer) {
    if (!web_->Accept()) return "";
    const std::string request = web_->Next("\r\n\r\n");
    if (!answer.empty()) web_->Write(answer);
    web_->Close();
    return request;
  }
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/xrd+xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
  QelInt State() {
    QelMutexLock(&connection_.stateLock);
    const QelInt state = connection_.state;
    QelMutexUnlock(&connection_.stateLock);
    return state;
  }

  std::unique_ptr<qel::test::XmppScriptedServer> web_;
  HostMetaEndpoints endpoints_;
  HostMetaHeard heard_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
};

TEST_F(QelXmppHostMetaLogInTest, TheDocumentsEndpointCarriesTheFramedStream) {
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  EXPECT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Busy);
  EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_NothingToClose);
  EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Discovering);
  EXPECT_FALSE(QelXmppSignalingConnectionIsSecure(&connection_));
  const std::string request = Serve(Ok(
      HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:xbosh", "https://example.org/bosh") +
                       HostMetaLink("urn:xmpp:alt-connections:websocket", "wss://example.org:5281/xmpp-websocket"))));
  EXPECT_EQ(request.rfind("GET /.well-known/host-meta HTTP/1.1\r\n", 0), 0U) << request;

  ASSERT_TRUE(server_.Accept());
  const std::string open = server_.Next("/>");
  EXPECT_NE(open.find("<open xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\""), std::string::npos) << open;
  EXPECT_NE(open.find("to=\"example.org\""), std::string::npos) << open;
  EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Negotiating);
  EXPECT_EQ(endpoints_.asked, (std::vector<std::string>{"wss://example.org:5281/xmpp-websocket"}));
  EXPECT_TRUE(heard_.Seen().empty());

  // The stream ends; the next log-in goes straight to the endpoint found.
  server_.Close();
  ASSERT_TRUE(qel::test::WaitFor([&] { return !heard_.Seen().empty(); }));
  EXPECT_EQ(heard_.Seen(), (std::vector<std::string>{"login:2"}));
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Negotiating);
  EXPECT_EQ(endpoints_.asked.size(), 1U);
}

// Every way the look-up fails ends the log-in, which may start again.
TEST_F(QelXmppHostMetaLogInTest, AFailedLookUpEndsTheLogIn) {
  struct Case {
    const char* name;
    std::string answer;  // empty: the server closes without one
    bool refuseEntity;
    const char* result;
  };
  const std::string found =
      HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:websocket", "wss://example.org/ws"));
  const Case cases[] = {
      {"no WebSocket link", Ok(HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:xbosh", "https://e/b"))), false,
       "login:10"},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, "login:10"},
      {"found but empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, "login:10"},
      {"no document", Ok("<html><body>hello</body></html>"), false, "login:10"},
      {"endpoint unreachable", Ok(found), true, "login:10"},
      {"server gone", "", false, "login:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_.seen.clear();
    endpoints_.refuse = c.refuseEntity;
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    EXPECT_NE(Serve(c.answer), "");
    ASSERT_TRUE(qel::test::WaitFor([&] { return !heard_.Seen().empty(); }));
    EXPECT_EQ(heard_.Seen(), (std::vector<std::string>{c.result}));
    EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Idle);
  }
  EXPECT_EQ(endpoints_.asked, (std::vector<std::string>{"wss://example.org/ws"}));
}

// An owner going away stops the connection first: the document that comes
// later is not followed and nothing is reported.
TEST_F(QelXmppHostMetaLogInTest, ADocumentAfterTheStopIsDropped) {
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  QelXmppSignalingConnectionStopTimers(&connection_);
  EXPECT_NE(Serve(Ok(HostMetaDocument(HostMetaLink("urn:xmpp:alt-connections:websocket", "wss://example.org/ws")))),
            "");
  ASSERT_TRUE(qel::test::WaitFor([&] { return connection_.discovery->reported.load(); }));
  EXPECT_TRUE(heard_.Seen().empty());
  EXPECT_TRUE(endpoints_.asked.empty());
  EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Discovering);
}

// No web server: the refused connection, which may be found while the
// request is sent or after, ends the log-in as a lost connection, once.
TEST_F(QelXmppHostMetaLogInTest, ARefusedConnectionEndsTheLogInOnce) {
  web_.reset();
  for (int round = 0; round < 3; ++round) {
    heard_.seen.clear();
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(qel::test::WaitFor([&] { return !heard_.Seen().empty(); }));
    EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Idle);
    EXPECT_EQ(heard_.Seen(), (std::vector<std::string>{"login:2"}));
  }
}

// A server address with a path names the document itself; one without (or
// with "/" alone) asks for the well-known one.
class QelXmppHostMetaPathTest : public QelXmppHostMetaLogInTest,
                                public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
 protected:
  std::string WebUri() override { return "https://127.0.0.1:" + std::to_string(web_->port()) + GetParam().first; }
};

TEST_P(QelXmppHostMetaPathTest, RequestsTheDocumentsPath) {
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  const std::string request = Serve("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(request.rfind(std::string("GET ") + GetParam().second + " HTTP/1.1\r\n", 0), 0U) << request;
  ASSERT_TRUE(qel::test::WaitFor([&] { return !heard_.Seen().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Paths, QelXmppHostMetaPathTest,
                         ::testing::Values(std::make_pair("", "/.well-known/host-meta"),
                                           std::make_pair("/", "/.well-known/host-meta"),
                                           std::make_pair("/xmpp/meta.xml", "/xmpp/meta.xml")));

// A server name that does not resolve: the request cannot go out, and the
// connection stays idle for another try.
class QelXmppHostMetaUnknownHostTest : public QelXmppHostMetaLogInTest {
 protected:
  std::string WebUri() override { return "https://web.invalid"; }
};

TEST_F(QelXmppHostMetaUnknownHostTest, ALookUpThatCannotStartReturnsFourAndStaysIdle) {
  EXPECT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_DiscoveryNotStarted);
  EXPECT_EQ(State(), QEL_XMPPCONNECTIONSTATE_Idle);
  EXPECT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_DiscoveryNotStarted);
  EXPECT_TRUE(heard_.Seen().empty());
  EXPECT_TRUE(endpoints_.asked.empty());
}

// nginx serves prosody's host-meta document over HTTPS; the service finds
// the WebSocket endpoint there and logs in over it.
class XmppHostMetaProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER(kHostMetaNginx);
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.websocket = true;
    options.settings = {"c2s_require_encryption = true"};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    const std::string folder = prosody_->folder();
    webPort_ = qel::test::FreePort();
    std::filesystem::create_directories(folder + "/www/.well-known");
    std::ofstream(folder + "/www/.well-known/host-meta") << HostMetaDocument(
        HostMetaLink("urn:xmpp:alt-connections:websocket",
                     "wss://localhost:" + std::to_string(prosody_->httpsPort()) + "/xmpp-websocket"));
    std::ofstream(folder + "/nginx.conf")
        << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\nerror_log " << folder
        << "/nginx-error.log;\nevents {}\nhttp {\n  access_log off;\n  server {\n    listen 127.0.0.1:" << webPort_
        << " ssl;\n    root " << folder << "/www;\n    ssl_certificate " << folder
        << "/certificate.pem;\n    ssl_certificate_key " << folder << "/key.pem;\n  }\n}\n";
    nginx_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{kHostMetaNginx, "-p", folder, "-c", folder + "/nginx.conf"}, folder + "/nginx.log");
    ASSERT_TRUE(qel::test::WaitForPort(webPort_));
    const std::string authority = folder + "/certificate.pem";
    UseWebSocket(authority, "wss://localhost:" + std::to_string(prosody_->httpsPort()) + "/xmpp-websocket");
  }
  void TearDown() override {
    if (service_ != nullptr) {
      QelXmppServiceStop(service_);
      QelXmppServiceRelease(service_);
    }
    XmppLoopbackStackTest::TearDown();
    nginx_.reset();
  }

  // A service of alice whose server address is nginx's HTTPS URI with `host`.
  void CreateService(const std::string& password, const std::string& host) {
    QelTransportAddress local;
    QelTransportAddress unused;
    MakeAddresses(&local, &unused, 0);
    QelTransportAddressDestruct(&unused);
    QelTransportAddress web;
    MakeVerifyingTlsAddress(&web);
    QelVector_QelTransportAddress locals;
    QelVector_QelTransportAddressConstructDefault(&locals, allocator_);
    QelVector_QelTransportAddressPushBack(&locals, &local);
    QelTransportAddressDestruct(&local);
    QelUri uri;
    const std::string text = "https://" + host + ":" + std::to_string(webPort_);
    QelUriConstructCStr(&uri, text.c_str(), allocator_);
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, "alice@localhost", password.c_str(), QEL_LOGINCREDENTIALSTYPE_Password,
                                 "", allocator_);
    service_ = QelXmppServiceCreate(&uri, &web, &credentials, &locals, "Qel", QEL_XMPPSERVICEROLE_Client, &timers_,
                                    allocator_);
    QelLoginCredentialsDestruct(&credentials);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&web);
    QelVector_QelTransportAddressDestruct(&locals);
    ASSERT_NE(service_, nullptr);
    ASSERT_TRUE(QelXmppServiceStart(service_));
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::test::PeerProcess> nginx_;
  unsigned webPort_ = 0;
  QelXmppService* service_ = nullptr;
};

// The document is taken only from a server whose certificate names the
// host asked for: nginx's names "localhost", not "127.0.0.1".
TEST_F(XmppHostMetaProsody, LogsInThroughTheDocumentsWebSocketEndpoint) {
  struct Case {
    const char* password;
    const char* host;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"secret", "localhost", {"login:0", "logout:0"}},
      {"wrong", "localhost", {"login:7"}},
      {"secret", "127.0.0.1", {"login:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    if (service_ != nullptr) {
      QelXmppServiceStop(service_);
      QelXmppServiceRelease(service_);
      service_ = nullptr;
    }
    CreateService(c.password, c.host);
    QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service_);
    QelUserLoginInterface* login = user->functions->getLoginInterface(user);
    qel::test::XmppLoginHeard heard;
    login->functions->setListener(login, &heard.listener);
    ASSERT_EQ(login->functions->startLogin(login), 0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return !heard.lines.Seen().empty(); })) << prosody_->Log();
    if (heard.lines.Seen().front() == "login:0") {
      const char* own = login->functions->getOwnAddress(login);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(std::string(own).rfind("alice@localhost/", 0), 0U) << own;
      EXPECT_TRUE(login->functions->isConnectionSecure(login));
      EXPECT_EQ(login->functions->startLogout(login), 0);
      ASSERT_TRUE(qel::test::WaitFor([&] { return heard.lines.Seen().size() == 2; }));
    }
    EXPECT_EQ(heard.lines.Seen(), c.seen) << prosody_->Log();
    login->functions->setListener(login, nullptr);
  }
}

}  // namespace

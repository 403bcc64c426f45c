// The client user's log-in sub-interface over the signalling connection,
// against a scripted server and against prosody.
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Xmpp/QelXmppServiceLogin.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The client user's log-in listener, recording each slot and the interface
// it was raised with.
struct ServiceLoginRecorder {
  QelUserLoginListener listener{&kFunctions};
  std::mutex lock;
  std::vector<std::string> seen;
  QelUserLoginInterface* from = nullptr;

  static ServiceLoginRecorder* Of(QelUserLoginListener* l) { return reinterpret_cast<ServiceLoginRecorder*>(l); }
  void Note(QelUserLoginInterface* login, const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    from = login;
    seen.push_back(what);
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  static void Login(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt result) {
    Of(l)->Note(login, "login:" + std::to_string(result));
  }
  static void Logout(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt reason) {
    Of(l)->Note(login, "logout:" + std::to_string(reason));
  }
  static void Token(QelUserLoginListener* l, QelUserLoginInterface* login, const char* token) {
    Of(l)->Note(login, std::string("token:") + token);
  }
  static void Watchdog(QelUserLoginListener* l, QelUserLoginInterface* login) { Of(l)->Note(login, "watchdog"); }
  static void Status(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt status) {
    Of(l)->Note(login, "status:" + std::to_string(status));
  }
  static constexpr QelUserLoginListenerFunctions kFunctions = {&Login, &Logout, &Token, &Watchdog, &Status};
};
static_assert(offsetof(ServiceLoginRecorder, listener) == 0);

void ServiceLoginIgnoreStanza(void*) {}
void ServiceLoginIgnorePresence(void*, const QelXmppPresence*) {}
void ServiceLoginIgnoreMessage(void*, const QelXmppMessage*) {}
void ServiceLoginIgnoreRequest(void*, const QelXmppIq*, QelXmppIq*) {}
constexpr QelXmppStanzaHandlerOps kServiceLoginHandlerOps = {&ServiceLoginIgnoreStanza, &ServiceLoginIgnorePresence,
                                                             &ServiceLoginIgnoreMessage, &ServiceLoginIgnoreRequest};

class QelXmppServiceLoginTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void TearDown() override {
    if (loginBuilt_) QelXmppServiceLoginDestruct(&service_);
    StopSignaling(&signaling_, &connection_);
    XmppLoopbackStackTest::TearDown();
  }
  void Connect(QelUint16 port, const char* host, const QelLoginCredentials* credentials) {
    StartSignaling(&signaling_, &connection_, &kServiceLoginHandlerOps, nullptr, port, host, credentials);
    ASSERT_TRUE(connectionBuilt_);
    ASSERT_EQ(QelXmppServiceLoginConstruct(&service_, &connection_, allocator_), &service_);
    loginBuilt_ = true;
    login_ = QelXmppServiceLoginGetInterface(&service_);
  }

  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  QelXmppServiceLogin service_{};
  bool loginBuilt_ = false;
  QelUserLoginInterface* login_ = nullptr;
  ServiceLoginRecorder recorder_;
};

// The server goes away during the log-in: the ending reaches the listener
// that is set, and none once the listener was cleared.
TEST_F(QelXmppServiceLoginTest, EndingsReachOnlyASetListener) {
  QelLoginCredentials guest;
  QelLoginCredentialsConstructDefault(&guest, allocator_);
  Connect(server_.port(), "example.org", &guest);
  QelLoginCredentialsDestruct(&guest);
  login_->functions->setListener(login_, &recorder_.listener);
  EXPECT_EQ(login_->functions->getOwnAddress(login_), nullptr);
  EXPECT_EQ(login_->functions->startLogout(login_), 2) << "nothing to end before a log-in";
  ASSERT_EQ(login_->functions->startLogin(login_), 0);
  EXPECT_EQ(login_->functions->startLogin(login_), 1) << "already active";
  ASSERT_TRUE(server_.Accept());
  server_.Next(">");
  server_.Close();
  ASSERT_TRUE(qel::test::WaitFor([&] { return !recorder_.Seen().empty(); }));
  EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{"login:2"});
  EXPECT_EQ(recorder_.from, login_);

  // A second attempt with the listener cleared ends unheard.
  login_->functions->setListener(login_, nullptr);
  ASSERT_EQ(login_->functions->startLogin(login_), 0);
  ASSERT_TRUE(server_.Accept());
  server_.Next(">");
  server_.Close();
  ASSERT_TRUE(qel::test::WaitFor([&] {
    QelMutexLock(&connection_.stateLock);
    const bool idle = connection_.state == QEL_XMPPCONNECTIONSTATE_Idle;
    QelMutexUnlock(&connection_.stateLock);
    return idle;
  }));
  EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{"login:2"});
}

class XmppServiceLoginProsody : public QelXmppServiceLoginTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QelXmppServiceLoginTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = true"};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    // STARTTLS with the server's own certificate as the one authority.
    UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
};

TEST_F(XmppServiceLoginProsody, LogsInWithTheOwnAddressAndLogsOut) {
  struct Case {
    const char* secret;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"secret", {"login:0", "logout:0"}},
      {"wrong", {"login:7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret);
    if (loginBuilt_) QelXmppServiceLoginDestruct(&service_);
    loginBuilt_ = false;
    StopSignaling(&signaling_, &connection_);
    recorder_.seen.clear();
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "alice@localhost", c.secret, QEL_LOGINCREDENTIALSTYPE_Password,
                                           "", allocator_),
              nullptr);
    Connect(QelUint16(prosody_->clientPort()), "localhost", &credentials);
    QelLoginCredentialsDestruct(&credentials);
    login_->functions->setListener(login_, &recorder_.listener);
    ASSERT_EQ(login_->functions->startLogin(login_), 0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return !recorder_.Seen().empty(); })) << prosody_->Log();
    if (recorder_.Seen().front() != "login:0") {
      EXPECT_EQ(recorder_.Seen(), c.seen);
      continue;
    }
    const char* own = login_->functions->getOwnAddress(login_);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(own).rfind("alice@localhost/", 0), 0U) << own;
    EXPECT_TRUE(login_->functions->isConnectionSecure(login_));
    EXPECT_EQ(login_->functions->startLogout(login_), 0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Seen().size() == 2; }));
    EXPECT_EQ(recorder_.Seen(), c.seen);
    EXPECT_EQ(login_->functions->getOwnAddress(login_), nullptr);
  }
}

}  // namespace

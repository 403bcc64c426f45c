// The XMPP service beside a product services component (slixmpp on
// prosody's component port): as a client user, discovery finds it and its
// hello, component request, notify and update-disco are taken and answered,
// and ours reach it; as a conference or services component on the same
// port, discovery asks it to update and (a conference) who it is, and its
// identify and questions get the role's answers.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppComponentExchange.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kProductComponentSecret = "services";
constexpr const char* kProductOwnSecret = "ours";

// What the service's listeners heard, on whichever thread raised them.
struct ProductProsodyHeard {
  QelXmppHelloListener hello{&kHelloOps};
  QelXmppComponentExchangeListener exchange{&kExchangeOps};
  QelUserLoginListener login{&kLoginFunctions};
  std::mutex lock;
  std::vector<std::string> seen;
  int lasts = 0;

  void Note(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(what);
  }
  bool Saw(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& s : seen) {
      if (s == what) return true;
    }
    return false;
  }
  std::string All() {
    std::lock_guard<std::mutex> hold(lock);
    std::string all;
    for (const std::string& s : seen) all += s + "\n";
    return all;
  }
  static ProductProsodyHeard* Of(void* member, std::size_t offset) {
    return reinterpret_cast<ProductProsodyHeard*>(static_cast<char*>(member) - offset);
  }
  static void Hello(QelXmppHelloListener* l, const char* sender, const QelXmppHelloHello*) {
    Of(l, offsetof(ProductProsodyHeard, hello))->Note(std::string("hello:") + sender);
  }
  static QelBool Request(QelXmppComponentExchangeListener* l, const QelString* from, const QelString* topic,
                         const QelString* message, QelString* reply) {
    Of(l, offsetof(ProductProsodyHeard, exchange))
        ->Note(std::string("request:") + QelStringCStr(from) + ":" + QelStringCStr(topic) + ":" +
               QelStringCStr(message));
    QelStringAssignCStr(reply, "fine");
    return true;
  }
  static QelBool Notify(QelXmppComponentExchangeListener* l, const QelString* from, const QelString* topic,
                        const QelString*) {
    Of(l, offsetof(ProductProsodyHeard, exchange))
        ->Note(std::string("notify:") + QelStringCStr(from) + ":" + QelStringCStr(topic));
    return true;
  }
  static void Reply(QelXmppComponentExchangeListener* l, const QelString* component, const QelString* topic, QelBool ok,
                    const QelString* message, void*) {
    Of(l, offsetof(ProductProsodyHeard, exchange))
        ->Note(std::string("reply:") + QelStringCStr(component) + ":" + QelStringCStr(topic) + ":" +
               (ok && message != nullptr ? QelStringCStr(message) : "failed"));
  }
  static void Ack(QelXmppComponentExchangeListener* l, const QelString* component, const QelString* topic, QelBool ok,
                  void*) {
    Of(l, offsetof(ProductProsodyHeard, exchange))
        ->Note(std::string("ack:") + QelStringCStr(component) + ":" + QelStringCStr(topic) + (ok ? "" : ":failed"));
  }
  static void Services(QelUserSignalingInterface*, const QelVector_QelDiscoveredService*,
                       const QelVector_QelDiscoveredService*, QelBool more, void* data) {
    if (more) return;
    auto* self = static_cast<ProductProsodyHeard*>(data);
    std::lock_guard<std::mutex> hold(self->lock);
    ++self->lasts;
  }
  int Lasts() {
    std::lock_guard<std::mutex> hold(lock);
    return lasts;
  }
  static void Login(QelUserLoginListener* l, QelUserLoginInterface*, QelInt result) {
    Of(l, offsetof(ProductProsodyHeard, login))->Note("login:" + std::to_string(result));
  }
  static void Logout(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  static void Token(QelUserLoginListener*, QelUserLoginInterface*, const char*) {}
  static void Watchdog(QelUserLoginListener*, QelUserLoginInterface*) {}
  static void Status(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}

  static constexpr QelXmppHelloListenerOps kHelloOps = {&Hello};
  static constexpr QelXmppComponentExchangeListenerOps kExchangeOps = {&Request, &Notify, &Reply, &Ack};
  static constexpr QelUserLoginListenerFunctions kLoginFunctions = {&Login, &Logout, &Token, &Watchdog, &Status};
};

// Prosody with the services component on its component port and room for a
// conference component of ours.
class XmppServiceProductProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER("/usr/bin/python3");
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    componentPort_ = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = false",
                        "component_ports = { " + std::to_string(componentPort_) + " }",
                        "component_interfaces = { \"127.0.0.1\" }",
                        "Component \"svcs.localhost\"",
                        std::string("  component_secret = \"") + kProductComponentSecret + "\"",
                        "Component \"ours.localhost\"",
                        std::string("  component_secret = \"") + kProductOwnSecret + "\""};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitForPort(componentPort_)) << prosody_->Log();
    component_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppProductComponent.py",
                                 "svcs.localhost", kProductComponentSecret, std::to_string(componentPort_)},
        prosody_->folder() + "/services.out");
    ASSERT_TRUE(component_->started());
    ASSERT_TRUE(ComponentSaid("ready")) << component_->Log() << prosody_->Log();
  }
  void TearDown() override {
    if (service_ != nullptr) {
      QelXmppServiceStop(service_);
      QelXmppServiceRelease(service_);
    }
    component_.reset();
    XmppLoopbackStackTest::TearDown();
  }

  // `user` logs in with `password` to `port` as `role`; the service's
  // listeners are the test's.
  void StartService(const char* user, const char* password, unsigned port, QelXmppServiceRole role) {
    QelVector_QelTransportAddress locals;
    QelVector_QelTransportAddressConstructDefault(&locals, allocator_);
    QelTransportAddress local;
    QelTransportAddress agent;
    MakeAddresses(&local, &agent, QelUint16(port));
    QelVector_QelTransportAddressPushBack(&locals, &local);
    QelTransportAddressDestruct(&local);
    QelUri uri;
    QelUriConstructCStr(&uri, "xmpp://localhost", allocator_);
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, user, password, QEL_LOGINCREDENTIALSTYPE_Password, "", allocator_);
    service_ = QelXmppServiceCreate(&uri, &agent, &credentials, &locals, "Qel", role, &timers_, allocator_);
    QelLoginCredentialsDestruct(&credentials);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&agent);
    QelVector_QelTransportAddressDestruct(&locals);
    ASSERT_NE(service_, nullptr);
    QelXmppServiceSetHelloListener(service_, &heard_.hello);
    QelXmppServiceSetComponentExchangeListener(service_, &heard_.exchange);
    QelXmppServiceAddServicesChangedCallback(service_, &ProductProsodyHeard::Services, &heard_);
    ASSERT_TRUE(QelXmppServiceStart(service_));
    QelUserSignalingInterface* signaling = QelXmppServiceGetUserSignalingInterface(service_);
    login_ = signaling->functions->getLoginInterface(signaling);
    login_->functions->setListener(login_, &heard_.login);
    ASSERT_EQ(login_->functions->startLogin(login_), 0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return heard_.Saw("login:0"); })) << heard_.All() << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitFor([&] { return heard_.Lasts() >= 1; })) << heard_.All() << prosody_->Log();
  }
  void StopService() {
    login_->functions->setListener(login_, nullptr);
    QelXmppServiceRemoveServicesChangedCallback(service_, &ProductProsodyHeard::Services, &heard_);
    QelXmppServiceSetHelloListener(service_, nullptr);
    QelXmppServiceSetComponentExchangeListener(service_, nullptr);
  }

  bool ComponentSaid(const std::string& line) {
    return qel::test::WaitFor([&] { return component_->Log().find(line + "\n") != std::string::npos; });
  }
  std::vector<std::string> Discovered(QelSizeT kind) { return qel::test::XmppDiscoveredOf(service_, kind, allocator_); }

  // Our service as a component of `role` on the component port: discovery
  // reaches the services component through the server's items, asks it to
  // update its discovery, takes its hello and answers its identify and its
  // question for our information as the role does; the component printed
  // `lines`.
  void ExpectComponentRole(QelXmppServiceRole role, const std::vector<std::string>& lines) {
    StartService("ours.localhost", kProductOwnSecret, componentPort_, role);
    EXPECT_EQ(Discovered(QEL_SERVICEKIND_ServicesComponent), std::vector<std::string>{"svcs.localhost"});
    EXPECT_TRUE(ComponentSaid("updatedisco from ours.localhost")) << component_->Log();
    EXPECT_TRUE(ComponentSaid("identify to visitor result")) << component_->Log();
    for (const std::string& line : lines) EXPECT_TRUE(ComponentSaid(line)) << line << "\n" << component_->Log();
    EXPECT_TRUE(qel::test::WaitFor([&] { return heard_.Saw("hello:svcs.localhost"); })) << heard_.All();
    StopService();
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::test::PeerProcess> component_;
  unsigned componentPort_ = 0;
  QelXmppService* service_ = nullptr;
  QelUserLoginInterface* login_ = nullptr;
  ProductProsodyHeard heard_;
};

// Alice's discovery finds the services component; its hello, request,
// notify and update-disco are taken (the request answered by our listener,
// the update asking its information again), and ours get its reply and result.
TEST_F(XmppServiceProductProsody, AClientTakesAndSendsTheComponentsExchanges) {
  // The client's log-in wants TLS; the component port has none.
  UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
  StartService("alice@localhost", "secret", prosody_->clientPort(), QEL_XMPPSERVICEROLE_Client);
  EXPECT_EQ(Discovered(QEL_SERVICEKIND_ServicesComponent), std::vector<std::string>{"svcs.localhost"});
  for (const char* line : {"hello to visitor result", "request to visitor reply fine", "notify to visitor result",
                           "updatedisco to visitor result"}) {
    EXPECT_TRUE(ComponentSaid(line)) << line << "\n" << component_->Log();
  }
  EXPECT_TRUE(heard_.Saw("hello:svcs.localhost")) << heard_.All();
  EXPECT_TRUE(heard_.Saw("request:svcs.localhost:status:ask")) << heard_.All();
  EXPECT_TRUE(heard_.Saw("notify:svcs.localhost:note")) << heard_.All();
  // The update asked the component's information a second time.
  EXPECT_TRUE(qel::test::WaitFor([&] {
    const std::string log = component_->Log();
    const std::size_t first = log.find("info from alice@localhost");
    return first != std::string::npos && log.find("info from alice@localhost", first + 1) != std::string::npos;
  })) << component_->Log();

  char userData[] = "u";
  ASSERT_TRUE(QelXmppServiceSendComponentRequest(service_, "svcs.localhost", "load", "how & when", userData));
  ASSERT_TRUE(QelXmppServiceSendComponentNotify(service_, "svcs.localhost", "bye", "now", userData));
  EXPECT_TRUE(qel::test::WaitFor([&] {
    return heard_.Saw("ack:svcs.localhost:bye") && heard_.Saw("reply:svcs.localhost:load:pong how & when");
  })) << heard_.All();
  EXPECT_NE(component_->Log().find(" load how & when\n"), std::string::npos) << component_->Log();
  StopService();
}

// A conference asks the services component who it is (its hello answers);
// an identify to it asks nothing back.
TEST_F(XmppServiceProductProsody, AConferenceComponentIdentifiesAndAnswers) {
  ExpectComponentRole(QEL_XMPPSERVICEROLE_Muc,
                      {"identify from ours.localhost",
                       "info of visitor component/generic conference/multimedia conference/text directory/chatroom "
                       "directory/message zoket/muc"});
  EXPECT_EQ(component_->Log().find("hello from ours.localhost"), std::string::npos) << component_->Log();
}

// A services component answers an identify with a hello of its own.
TEST_F(XmppServiceProductProsody, AServicesComponentAnswersIdentifyWithHello) {
  ExpectComponentRole(QEL_XMPPSERVICEROLE_Svcs,
                      {"hello from ours.localhost svcs", "info of visitor component/generic zoket/svcs"});
  EXPECT_EQ(component_->Log().find("identify from ours.localhost"), std::string::npos) << component_->Log();
}

}  // namespace

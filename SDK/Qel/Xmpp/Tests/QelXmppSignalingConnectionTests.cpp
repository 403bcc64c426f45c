// The signalling connection over the stack, against a scripted server.
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppSasl.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What reached the listener and the stanza handler, in order.
struct ConnectionRecorder : qel::test::XmppLockedLines {
  bool refuse = true;

  bool Has(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& s : seen) {
      if (s == what) return true;
    }
    return false;
  }
  static ConnectionRecorder* Of(void* data) { return static_cast<ConnectionRecorder*>(data); }
  static void Login(void* listener, QelXmppSignalingConnection*, QelInt result) {
    Of(listener)->Note("login:" + std::to_string(result));
  }
  static void Logout(void* listener, QelXmppSignalingConnection*, QelInt reason) {
    Of(listener)->Note("logout:" + std::to_string(reason));
  }
  static void Token(void* listener, QelXmppSignalingConnection*, const QelLoginCredentials* token) {
    Of(listener)->Note("token:" + std::to_string(token->type) + ":" + QelStringCStr(&token->userName) + ":" +
                       QelStringCStr(&token->secret));
  }
  static void Watchdog(void* listener, QelXmppSignalingConnection*) { Of(listener)->Note("watchdog"); }
  static void Established(void* handler) { Of(handler)->Note("established"); }
  static void Presence(void* handler, const QelXmppPresence*) { Of(handler)->Note("presence"); }
  static void Message(void* handler, const QelXmppMessage*) { Of(handler)->Note("message"); }
  static constexpr QelXmppSignalingConnectionListenerOps kListenerOps = {&Login, &Logout, &Token, &Watchdog};
  // Refuses every request with a stanza error, unless told to answer.
  static void Request(void* handler, const QelXmppIq*, QelXmppIq* response) {
    Of(handler)->Note("request");
    if (Of(handler)->refuse) QelXmppIqSetErrorCondition(response, 3, 1, QelXmppIqGetAllocator(response));
  }
  static constexpr QelXmppStanzaHandlerOps kHandlerOps = {&Established, &Presence, &Message, &Request};

  static void Outcome(void* data, QelBool answered, QelBool isError) {
    Of(data)->Note(std::string("ping:") + (answered ? "answered" : "unanswered") + (isError ? ",error" : ""));
  }
};

const std::string kServerHeader =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
    "from='example.org' version='1.0'>";

std::string IdIn(const std::string& text) {
  const size_t at = text.find("id=\"");
  return at == std::string::npos ? "" : text.substr(at + 4, text.find('"', at + 4) - at - 4);
}

class QelXmppSignalingConnectionTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    QelLoginCredentials guest;
    QelLoginCredentialsConstructDefault(&guest, allocator_);
    Connect(&guest, false);
    QelLoginCredentialsDestruct(&guest);
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    XmppLoopbackStackTest::TearDown();
  }

  void Connect(const QelLoginCredentials* credentials, bool framed) {
    StartSignaling(&signaling_, &connection_, &ConnectionRecorder::kHandlerOps, &recorder_, server_.port(),
                   "example.org", credentials, framed);
    ASSERT_TRUE(connectionBuilt_);
    QelXmppSignalingConnectionSetListener(&connection_, &ConnectionRecorder::kListenerOps, &recorder_);
  }
  // Starts over with a new server and connection.
  void Restart(const QelLoginCredentials* credentials, bool framed) {
    TearDown();
    recorder_.seen.clear();
    server_.~XmppScriptedServer();
    new (&server_) qel::test::XmppScriptedServer();
    connection_ = QelXmppSignalingConnection{};
    signaling_ = QelXmppSignalingStack{};
    XmppLoopbackStackTest::SetUp();
    Connect(credentials, framed);
  }

  // A guest log-in through to the bound resource.
  void LogIn() {
    ScriptGuestLogIn(&connection_);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }));
  }

  ConnectionRecorder recorder_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
};

TEST_F(QelXmppSignalingConnectionTest, GuestLogsInPingsAndLogsOut) {
  LogIn();
  QelString user;
  QelStringConstructDefault(&user, allocator_);
  ASSERT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &user));
  EXPECT_STREQ(QelStringCStr(&user), "x1@example.org/r1");
  QelStringDestruct(&user);

  QelXmppMessage* message =
      QelXmppClientMessageCreateFromXmlString("<message xmlns='jabber:client' to='bo@example.org'/>", allocator_);
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(QelXmppSignalingConnectionSendMessage(&connection_, message));
  QelXmppClientMessageDelete(message);
  const std::string sent = server_.Next("message>");
  EXPECT_NE(sent.find("from=\"x1@example.org/r1\""), std::string::npos) << sent;

  Advance(QEL_XMPP_PING_PERIOD);
  const std::string ping = server_.Next("</iq>");
  EXPECT_NE(ping.find("urn:xmpp:ping"), std::string::npos) << ping;
  EXPECT_NE(ping.find("to=\"example.org\""), std::string::npos) << ping;
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + IdIn(ping) + "' from='example.org'/>"));

  EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_Started);
  EXPECT_EQ(server_.Next("</stream:stream>"), "</stream:stream>");
  ASSERT_TRUE(server_.Write("</stream:stream>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("logout:0"); }));
  EXPECT_EQ(recorder_.Seen(), (std::vector<std::string>{"login:0", "established", "logout:0"}));
  EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_NothingToClose);
}

TEST_F(QelXmppSignalingConnectionTest, RequestsFromPeersAreAnsweredWithTheHandlersError) {
  LogIn();
  ASSERT_TRUE(
      server_.Write("<iq type='get' id='q7' from='bo@example.org/phone' to='x1@example.org/r1'>"
                    "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  const std::string answer = server_.Next("</iq>");
  EXPECT_NE(answer.find("type=\"error\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("id=\"q7\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("to=\"bo@example.org/phone\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("from=\"x1@example.org/r1\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("disco#info"), std::string::npos) << "the request's payload comes back: " << answer;
  EXPECT_NE(answer.find("feature-not-implemented"), std::string::npos) << answer;
}

class QelXmppSignalingHelpersTest : public qel::test::OsRuntimeTest {};

TEST_F(QelXmppSignalingHelpersTest, OwnVCardPathComesFromTheEnvironmentAgainstTheCurrentFolder) {
  char folder[4096];
  ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
  QelString path;
  QelStringConstructDefault(&path, QelAllocatorGetDefault());
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, ""},
      {"/etc/me.xml", "/etc/me.xml"},
      {"cards/me.xml", std::string(folder) + "/cards/me.xml"},
  };
  for (const auto& [value, expected] : cases) {
    if (value != nullptr) {
      setenv("QEL_XMPP_MYVCARD", value, 1);
    } else {
      unsetenv("QEL_XMPP_MYVCARD");
    }
    ASSERT_TRUE(QelXmppReadOwnVCardPath(&path));
    EXPECT_EQ(std::string(QelStringCStr(&path)), expected);
  }
  unsetenv("QEL_XMPP_MYVCARD");
  QelStringDestruct(&path);
}

TEST_F(QelXmppSignalingHelpersTest, ErrorConditionsByIndexAndTheTwoThatNeedAnAddress) {
  ASSERT_TRUE(QelXmppInitialize());
  struct Case {
    QelInt condition;
    QelInt type;
    const char* written;  // null: refused
  };
  const Case cases[] = {
      {1, 3, "<error type=\"modify\"><bad-request"},
      {23, 4, "<error type=\"wait\"><unexpected-request"},
      {20, 1, "<error type=\"cancel\"><service-unavailable"},
      {5, 1, nullptr},
      {15, 1, nullptr},
      {0, 1, nullptr},
      {24, 1, nullptr},
      {1, 5, nullptr},
  };
  for (const Case& c : cases) {
    QelXmppIq iq;
    ASSERT_NE(QelXmppIqConstructWithIdTypeCStr(&iq, "q", QEL_XMPPIQATTRSTYPE_error, QelAllocatorGetDefault()), nullptr);
    EXPECT_EQ(QelXmppIqSetErrorCondition(&iq, c.condition, c.type, QelAllocatorGetDefault()), c.written != nullptr)
        << c.condition << "/" << c.type;
    QelString text;
    QelStringConstructDefault(&text, QelAllocatorGetDefault());
    ASSERT_TRUE(QelXmppClientIqSerializeElement(&iq, 0, &text));
    const std::string written = QelStringCStr(&text);
    if (c.written != nullptr) {
      EXPECT_NE(written.find(c.written), std::string::npos) << written;
    } else {
      EXPECT_EQ(written.find("<error"), std::string::npos) << written;
    }
    QelStringDestruct(&text);
    QelXmppIqDestruct(&iq);
  }
  QelXmppUninitialize();
}

TEST_F(QelXmppSignalingHelpersTest, SixteenLowerCaseHexDigitsThatDiffer) {
  QelString first, second;
  QelStringConstructDefault(&first, QelAllocatorGetDefault());
  QelStringConstructDefault(&second, QelAllocatorGetDefault());
  ASSERT_TRUE(QelXmppMakeRandomId(&first));
  ASSERT_TRUE(QelXmppMakeRandomId(&second));
  const std::string text = QelStringCStr(&first);
  EXPECT_EQ(text.size(), 16u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  EXPECT_NE(text, QelStringCStr(&second));
  QelStringDestruct(&second);
  QelStringDestruct(&first);
}

// A blank between stanzas keeps a plain stream's path open; on a framed
// stream it would be a WebSocket message that is no XML, which servers
// answer by closing: there the ping alone keeps the session.
TEST_F(QelXmppSignalingConnectionTest, KeepAliveBlanksOnlyOnPlainStreams) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "plain");
    if (framed) {
      QelLoginCredentials guest;
      QelLoginCredentialsConstructDefault(&guest, allocator_);
      Restart(&guest, true);
      QelLoginCredentialsDestruct(&guest);
    }
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(server_.Accept());
    const std::string opening = server_.Next(framed ? "/>" : "version=\"1.0\">");
    EXPECT_EQ(opening.rfind(framed ? "<open " : "<stream:stream ", 0), 0u) << opening;
    const std::string header =
        framed ? "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' id='s1' from='example.org' version='1.0'/>"
               : kServerHeader;
    ASSERT_TRUE(server_.Write(header + "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
                                       "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                                       "<mechanism>ANONYMOUS</mechanism></mechanisms></stream:features>"));
    const std::string auth = server_.Next("</auth>");
    ASSERT_NE(auth, "") << server_.ReadUntil("</auth>");
    ASSERT_TRUE(server_.Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    server_.Next(framed ? "/>" : "version=\"1.0\">");
    ASSERT_TRUE(server_.Write(header + "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
                                       "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"));
    const std::string bind = server_.Next("</iq>");
    // Framed stanzas name their namespace themselves (RFC 7395 3.3.1).
    ASSERT_TRUE(server_.Write("<iq xmlns='jabber:client' type='result' id='" + IdIn(bind) +
                              "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>x1@example.org/r1</jid></bind>"
                              "</iq>"));
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }));
    // Past the keep-alive period; every ping is answered.
    std::string pings;
    for (QelTime waited = 0; waited <= QEL_XMPP_KEEPALIVE_PERIOD; waited += QEL_XMPP_PING_PERIOD) {
      Advance(QEL_XMPP_PING_PERIOD);
      const std::string ping = server_.Next("</iq>");
      pings += ping;
      ASSERT_TRUE(
          server_.Write("<iq xmlns='jabber:client' type='result' id='" + IdIn(ping) + "' from='example.org'/>"));
    }
    const bool blank = pings.find("</iq> <iq") != std::string::npos;
    EXPECT_EQ(blank, !framed) << pings;
    EXPECT_FALSE(recorder_.Has("watchdog"));
    EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_Started);
    const std::string closing = server_.Next(framed ? "/>" : "</stream:stream>");
    EXPECT_NE(closing.find(framed ? "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>" : "</stream:stream>"),
              std::string::npos)
        << closing;
  }
}

TEST_F(QelXmppSignalingConnectionTest, TokensReachTheListenerButNotTheLog) {
  // A guest that names its account: ANONYMOUS, yet an address to ask.
  QelLoginCredentials guest;
  ASSERT_NE(
      QelLoginCredentialsConstruct(&guest, "al@example.org/desk", "", QEL_LOGINCREDENTIALSTYPE_None, "", allocator_),
      nullptr);
  Restart(&guest, false);
  QelLoginCredentialsDestruct(&guest);
  // The connection's own log, received text among it.
  qel::test::RecordingConsumer log("all@QelSignaling");
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  ASSERT_TRUE(server_.Accept());
  EXPECT_NE(server_.Next(">").find("from=\"al@example.org\""), std::string::npos);
  ASSERT_TRUE(server_.Write(kServerHeader + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                                            "<mechanism>ANONYMOUS</mechanism></mechanisms></stream:features>"));
  server_.Next("</auth>");
  ASSERT_TRUE(server_.Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
  server_.Next("version=\"1.0\">");
  ASSERT_TRUE(server_.Write(kServerHeader +
                            "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"));
  const std::string bind = server_.Next("</iq>");
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + IdIn(bind) +
                            "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>al@example.org/r1</jid></bind>"
                            "</iq>"));
  const std::string query = server_.Next("</iq>");
  EXPECT_NE(query.find("to=\"al@example.org\""), std::string::npos) << query;
  EXPECT_NE(query.find("token-auth"), std::string::npos) << query;
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + IdIn(query) +
                            "' from='al@example.org'><items xmlns='http://www.zoket.com/ns/token-auth'>"
                            "<access_token>AT-8f3k</access_token><refresh_token>RT-2m9q</refresh_token></items></iq>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("token:2:al@example.org:RT-2m9q"); }))
      << ::testing::PrintToString(recorder_.Seen());
  EXPECT_TRUE(recorder_.Has("token:3:al@example.org:AT-8f3k"));
  bool answerLogged = false;
  for (const std::string& message : log.messages()) {
    EXPECT_EQ(message.find("AT-8f3k"), std::string::npos) << message;
    EXPECT_EQ(message.find("RT-2m9q"), std::string::npos) << message;
    answerLogged = answerLogged || message.find("<access_token>...</access_token>") != std::string::npos;
  }
  EXPECT_TRUE(answerLogged);
}

TEST_F(QelXmppSignalingConnectionTest, OwnVCardIsPublishedAfterBindingWithoutPhotoBlanks) {
  const std::string folder = std::string(QEL_XMPP_WORK_DIR) + "/vcard-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/me.xml") << "<vCard xmlns='vcard-temp'><FN>Al Example</FN><PHOTO><TYPE>image/png</TYPE>"
                                       "<BINVAL>iVBO\n Rw0K\r\n\tGgo=</BINVAL></PHOTO></vCard>";
  ASSERT_TRUE(QelXmppSignalingConnectionSetOwnVCard(&connection_, (folder + "/me.xml").c_str()));
  LogIn();
  const std::string published = server_.Next("</iq>");
  std::filesystem::remove_all(folder);
  EXPECT_NE(published.find("type=\"set\""), std::string::npos) << published;
  EXPECT_NE(published.find("vcard-temp"), std::string::npos) << published;
  EXPECT_NE(published.find("<BINVAL>iVBORw0KGgo=</BINVAL>"), std::string::npos) << published;
}

TEST_F(QelXmppSignalingConnectionTest, UnreadableOwnVCardIsSkipped) {
  ASSERT_TRUE(QelXmppSignalingConnectionSetOwnVCard(&connection_, "/nonexistent/me.xml"));
  LogIn();
  Advance(QEL_XMPP_PING_PERIOD);
  const std::string next = server_.Next("</iq>");
  EXPECT_NE(next.find("urn:xmpp:ping"), std::string::npos) << "the ping comes first: " << next;
}

TEST_F(QelXmppSignalingConnectionTest, WatchdogReportsEverySixtySecondsWithoutPingAnswers) {
  LogIn();
  // Second by second: the first ping tick (14 s) finds the log-in's answer
  // and moves the watchdog to 74 s; no ping is answered afterwards.
  const auto reportsAfter = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) Advance(kSecond);
    int reports = 0;
    for (const std::string& s : recorder_.Seen()) reports += s == "watchdog";
    return reports;
  };
  EXPECT_EQ(reportsAfter(73), 0);
  EXPECT_EQ(reportsAfter(2), 1);
  EXPECT_EQ(reportsAfter(58), 1);
  EXPECT_EQ(reportsAfter(2), 2);
}

TEST_F(QelXmppSignalingConnectionTest, MonitorPingsAreAnsweredOnlyByTheirTarget) {
  LogIn();
  QelXmppPingChannel channel = QelXmppSignalingConnectionGetPingChannel(&connection_);
  QelString target;
  QelStringConstructCStr(&target, "conf.example.org", allocator_);
  ASSERT_TRUE(channel.ops->sendPing(channel.channel, &target, &ConnectionRecorder::Outcome, &recorder_));
  QelStringDestruct(&target);
  const std::string ping = server_.Next("</iq>");
  EXPECT_NE(ping.find("to=\"conf.example.org\""), std::string::npos) << ping;
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + IdIn(ping) + "' from='example.org'/>" + "<iq type='error' id='" +
                            IdIn(ping) +
                            "' from='conf.example.org'>"
                            "<error type='cancel'><service-unavailable "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("ping:answered,error"); }));
  QelString bound, domain;
  QelStringConstructDefault(&bound, allocator_);
  QelStringConstructDefault(&domain, allocator_);
  channel.ops->getAddresses(channel.channel, &bound, &domain);
  EXPECT_STREQ(QelStringCStr(&bound), "x1@example.org/r1");
  EXPECT_STREQ(QelStringCStr(&domain), "example.org");
  QelStringDestruct(&domain);
  QelStringDestruct(&bound);
}

TEST_F(QelXmppSignalingConnectionTest, LogInEndingsReportTheirResults) {
  struct Case {
    const char* name;
    std::string server;  // after our stream header; empty: the server goes away
    bool cancel;
    const char* result;
  };
  const Case cases[] = {
      {"server closes", kServerHeader + "</stream:stream>", false, "login:5"},
      {"server goes away", "", false, "login:2"},
      {"cancelled", kServerHeader + "</stream:stream>", true, "login:9"},
      // Unreadable: our stream error goes out, then the transport closes.
      {"not well-formed", kServerHeader + "<message><body>x</message>", false, "login:2"},
      {"stanza too large", kServerHeader + "<message><body>" + std::string(QEL_XMPP_MAX_STANZA_BYTES, 'x'), false,
       "login:2"},
      {"refused",
       kServerHeader + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                       "<mechanism>ANONYMOUS</mechanism></mechanisms></stream:features>"
                       "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>",
       false, "login:7"},
  };
  bool first = true;
  for (const Case& c : cases) {
    if (!first) {
      QelLoginCredentials guest;
      QelLoginCredentialsConstructDefault(&guest, allocator_);
      Restart(&guest, false);
      QelLoginCredentialsDestruct(&guest);
    }
    first = false;
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started) << c.name;
    ASSERT_TRUE(server_.Accept()) << c.name;
    server_.Next(">");
    if (c.cancel) EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_Busy);
    if (c.server.empty()) {
      server_.Close();
    } else {
      ASSERT_TRUE(server_.Write(c.server)) << c.name;
    }
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has(c.result); })) << c.name;
    EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{c.result}) << c.name;
    if (std::string(c.name) == "not well-formed" || std::string(c.name) == "stanza too large") {
      const std::string error = server_.Next("</stream:error>");
      EXPECT_NE(error.find(c.name[0] == 'n' ? "<not-well-formed" : "<policy-violation"), std::string::npos) << error;
    }
  }
}

}  // namespace

namespace {

// Log-ins against prosody on loopback, which requires encryption: STARTTLS
// with its certificate as our only authority, then SCRAM-SHA-1 for an
// account and ANONYMOUS on a guest host; each binds, pings the server and
// logs out.
class XmppConnectionProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    const std::string folder = prosody_->folder();
    options.settings = {
        "c2s_require_encryption = true", "VirtualHost \"guest.localhost\"", "  authentication = \"anonymous\"",
        "  ssl = { certificate = \"" + folder + "/certificate.pem\", key = \"" + folder + "/key.pem\" }",
        // PLAIN alone, which prosody allows once the stream is secured.
        "VirtualHost \"plain.localhost\"",
        "  disable_sasl_mechanisms = { \"SCRAM-SHA-1\", \"SCRAM-SHA-1-PLUS\", \"DIGEST-MD5\" }",
        "  ssl = { certificate = \"" + folder + "/certificate.pem\", key = \"" + folder + "/key.pem\" }",
        // The tests' own mechanisms: DIGEST-MD5 with rspauth as a challenge,
        // X-OAUTH2, and the token query answered.
        "VirtualHost \"sasl.localhost\"", "  authentication = \"qel_test_sasl\"", "  disable_sasl_mechanisms = { }",
        "  qel_test_sasl_passwords = { dave = \"secret\" }",
        // fay's social-network token holds what would make another field.
        "  qel_test_sasl_tokens = { dave = \"AT-dave\", fay = \"FB&access_token=AT-dave\" }",
        "  qel_test_sasl_api_key = \"APP-1\"",
        "  qel_test_tokenauth_tokens = { dave = { access = \"AT-next\", refresh = \"RT-next\" } }",
        "  ssl = { certificate = \"" + folder + "/certificate.pem\", key = \"" + folder + "/key.pem\" }",
        // DIGEST-MD5 with rspauth inside success, and X-OAUTH where X-OAUTH2
        // is not offered.
        "VirtualHost \"sasl-alt.localhost\"", "  authentication = \"qel_test_sasl\"",
        "  disable_sasl_mechanisms = { \"X-OAUTH2\" }", "  qel_test_sasl_rspauth_in_success = true",
        "  qel_test_sasl_passwords = { erin = \"secret\" }", "  qel_test_sasl_tokens = { erin = \"QVQtZXJpbg==\" }",
        "  ssl = { certificate = \"" + folder + "/certificate.pem\", key = \"" + folder + "/key.pem\" }"};
    options.settings.insert(options.settings.end(),
                            {"Component \"conf.localhost\"", "  component_secret = \"s3cret\""});
    options.componentPort = true;
    options.websocket = true;
    options.modules = {"ping", "qel_test_tokenauth"};
    options.pluginFolder = QEL_PROSODY_TEST_MODULES;
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log() << ControlOutput();
    ASSERT_TRUE(prosody_->Register("carol", "secret", "plain.localhost")) << ControlOutput();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    authority_ = prosody_->folder() + "/certificate.pem";
    UseStartTls(authority_, "localhost");
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    XmppLoopbackStackTest::TearDown();
  }

  std::string ControlOutput() const {
    std::ifstream in(prosody_->folder() + "/prosodyctl.out");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Connect(const char* host, const QelLoginCredentials* credentials, unsigned port = 0, bool framed = false) {
    StartSignaling(&signaling_, &connection_, &ConnectionRecorder::kHandlerOps, &recorder_,
                   QelUint16(port != 0 ? port : prosody_->clientPort()), host, credentials, framed);
    ASSERT_TRUE(connectionBuilt_);
    QelXmppSignalingConnectionSetListener(&connection_, &ConnectionRecorder::kListenerOps, &recorder_);
  }

  // Starts over with a new connection for `user` and starts its log-in.
  void StartLogIn(const char* user, const char* secret, QelInt kind, const char* host, unsigned port = 0,
                  bool framed = false, const char* key = "") {
    StopSignaling(&signaling_, &connection_);
    recorder_.seen.clear();
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, user, secret, static_cast<QelLoginCredentialsType>(kind), key,
                                           allocator_),
              nullptr);
    Connect(host, &credentials, port, framed);
    QelLoginCredentialsDestruct(&credentials);
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  }
  // A ping to `target` through the connection's ping channel, answered.
  void PingIsAnswered(const char* target) {
    QelXmppPingChannel channel = QelXmppSignalingConnectionGetPingChannel(&connection_);
    QelString text;
    QelStringConstructCStr(&text, target, allocator_);
    ASSERT_TRUE(channel.ops->sendPing(channel.channel, &text, &ConnectionRecorder::Outcome, &recorder_));
    QelStringDestruct(&text);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("ping:answered"); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
  }
  void LogOut() {
    EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("logout:0"); }))
        << ::testing::PrintToString(recorder_.Seen());
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::string authority_;  // prosody's self-signed certificate file
  ConnectionRecorder recorder_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
};

TEST_F(XmppConnectionProsody, LogInBindPingAndLogOut) {
  struct Case {
    const char* name;
    const char* user;
    const char* secret;
    QelInt kind;
    const char* host;
    const char* boundSuffix;
    const char* token;  // what the token query brings, if anything
  };
  const Case cases[] = {
      {"SCRAM-SHA-1", "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "localhost", "@localhost/", ""},
      {"ANONYMOUS", "", "", QEL_LOGINCREDENTIALSTYPE_None, "guest.localhost", "@guest.localhost/", ""},
      {"PLAIN", "carol@plain.localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "plain.localhost",
       "@plain.localhost/", ""},
      {"DIGEST-MD5 rspauth challenge", "dave@sasl.localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
       "sasl.localhost", "dave@sasl.localhost/", "token:2:dave@sasl.localhost:RT-next"},
      {"X-OAUTH2", "dave@sasl.localhost", "AT-dave", QEL_LOGINCREDENTIALSTYPE_AccessToken, "sasl.localhost",
       "dave@sasl.localhost/", "token:3:dave@sasl.localhost:AT-next"},
      {"DIGEST-MD5 rspauth in success", "erin@sasl-alt.localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
       "sasl-alt.localhost", "erin@sasl-alt.localhost/", ""},
      {"X-OAUTH", "erin@sasl-alt.localhost", "QVQtZXJpbg==", QEL_LOGINCREDENTIALSTYPE_AccessToken, "sasl-alt.localhost",
       "erin@sasl-alt.localhost/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLogIn(c.user, c.secret, c.kind, c.host);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
    QelString user;
    QelStringConstructDefault(&user, allocator_);
    ASSERT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &user));
    EXPECT_NE(std::string(QelStringCStr(&user)).find(c.boundSuffix), std::string::npos) << QelStringCStr(&user);
    QelStringDestruct(&user);

    PingIsAnswered(c.host);
    if (*c.token != '\0') {
      EXPECT_TRUE(qel::test::WaitFor([&] { return recorder_.Has(c.token); }))
          << ::testing::PrintToString(recorder_.Seen());
    }

    LogOut();
  }
}

// slixmpp as a second user pings our full address and asks it for its
// discovery information: both reach the stanza handler and are answered.
TEST_F(XmppConnectionProsody, SecondUserPingsAndAsksOurFullAddress) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  ASSERT_TRUE(prosody_->Register("bob", "hunter2")) << ControlOutput();
  recorder_.refuse = false;
  QelLoginCredentials credentials;
  ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
                                         "", allocator_),
            nullptr);
  Connect("localhost", &credentials);
  QelLoginCredentialsDestruct(&credentials);
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }));
  QelString user;
  QelStringConstructDefault(&user, allocator_);
  ASSERT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &user));
  const std::string full = QelStringCStr(&user);
  QelStringDestruct(&user);
  qel::test::PeerProcess peer({"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppPinger.py", "bob@localhost",
                               "hunter2", full, std::to_string(prosody_->clientPort()), authority_},
                              prosody_->folder() + "/slixmpp.out");
  ASSERT_TRUE(peer.started());
  EXPECT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Log();
  // slixmpp may print a notice of its own first.
  EXPECT_NE(peer.Log().find("ping ok\ninfo result\n"), std::string::npos) << peer.Log();
  int requests = 0;
  for (const std::string& s : recorder_.Seen()) requests += s == "request";
  EXPECT_EQ(requests, 2);
}

TEST_F(XmppConnectionProsody, WrongSecretsAreReportedAndTheStreamClosed) {
  struct Case {
    const char* name;
    const char* user;
    const char* secret;
    QelInt kind;
    const char* host;
  };
  const Case cases[] = {
      {"SCRAM-SHA-1", "alice@localhost", "wrong", QEL_LOGINCREDENTIALSTYPE_Password, "localhost"},
      {"DIGEST-MD5", "dave@sasl.localhost", "wrong", QEL_LOGINCREDENTIALSTYPE_Password, "sasl.localhost"},
      {"X-OAUTH2 with an unknown token", "dave@sasl.localhost", "QVQtZXJpbg==", QEL_LOGINCREDENTIALSTYPE_AccessToken,
       "sasl.localhost"},
      {"X-OAUTH", "erin@sasl-alt.localhost", "V1JPTkc=", QEL_LOGINCREDENTIALSTYPE_AccessToken, "sasl-alt.localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLogIn(c.user, c.secret, c.kind, c.host);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("login:7"); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
    EXPECT_FALSE(recorder_.Has("established"));
  }
}

// A social-network token with its application's key: the right pair logs
// in as the token's owner, a token holding "&" and "=" as its own, and a
// wrong key is refused.
TEST_F(XmppConnectionProsody, SocialNetworkTokenLogsInWithTheApplicationKey) {
  struct Case {
    const char* user;
    const char* token;
    const char* key;
    const char* outcome;  // the bound address's start, or the log-in result
  };
  const Case cases[] = {
      {"dave@sasl.localhost", "AT-dave", "APP-1", "dave@sasl.localhost/"},
      {"fay@sasl.localhost", "FB&access_token=AT-dave", "APP-1", "fay@sasl.localhost/"},
      {"dave@sasl.localhost", "AT-dave", "APP-2", "login:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.token) + " " + c.key);
    StartLogIn(c.user, c.token, QEL_XMPPSASLCREDENTIALS_SocialToken, "sasl.localhost", 0, false, c.key);
    ASSERT_TRUE(qel::test::WaitFor([&] { return !recorder_.Seen().empty(); })) << prosody_->Log();
    if (std::string(c.outcome).rfind("login:", 0) == 0) {
      EXPECT_EQ(recorder_.Seen(), (std::vector<std::string>{c.outcome}));
      continue;
    }
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
    QelString user;
    QelStringConstructDefault(&user, allocator_);
    ASSERT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &user));
    EXPECT_EQ(std::string(QelStringCStr(&user)).rfind(c.outcome, 0), 0U) << QelStringCStr(&user);
    QelStringDestruct(&user);
    LogOut();
  }
}

// XMPP over WebSocket on prosody's HTTPS port: the framed stream logs in
// with a password and with a token, binds, pings the host and logs out.
TEST_F(XmppConnectionProsody, LogsInOverSecureWebSocket) {
  UseWebSocket(authority_, "wss://localhost:" + std::to_string(prosody_->httpsPort()) + "/xmpp-websocket");
  struct Case {
    const char* user;
    const char* secret;
    QelInt kind;
    const char* host;
  };
  const Case cases[] = {
      {"alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "localhost"},
      {"carol@plain.localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "plain.localhost"},
      {"dave@sasl.localhost", "AT-dave", QEL_LOGINCREDENTIALSTYPE_AccessToken, "sasl.localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    StartLogIn(c.user, c.secret, c.kind, c.host, prosody_->httpsPort(), true);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
    PingIsAnswered(c.host);
    LogOut();
  }
}

// XMPP over WebSocket on prosody's plain HTTP port, which prosody is told to
// count as secure: we do not, so PLAIN's password never goes out while the
// mechanisms that hide it log in.
TEST_F(XmppConnectionProsody, LogsInOverPlainWebSocketWithoutClearTextSecrets) {
  UseWebSocket("", "ws://127.0.0.1:" + std::to_string(prosody_->httpPort()) + "/xmpp-websocket");
  struct Case {
    const char* user;
    const char* host;
    const char* result;
  };
  const Case cases[] = {
      {"alice@localhost", "localhost", "login:0"},
      {"dave@sasl.localhost", "sasl.localhost", "login:0"},
      {"carol@plain.localhost", "plain.localhost", "login:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    StartLogIn(c.user, "secret", QEL_LOGINCREDENTIALSTYPE_Password, c.host, prosody_->httpPort(), true);
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has(c.result); }))
        << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
    if (std::string(c.result) != "login:0") continue;
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }));
    LogOut();
  }
  EXPECT_EQ(prosody_->Log().find("Authenticated as carol"), std::string::npos);
}

// An external component on prosody's component port: the right secret
// establishes the stream, which pings the host and logs out; a wrong one is
// refused with the stream closed.
TEST_F(XmppConnectionProsody, ComponentHandshakeAcceptsOnlyTheRightSecret) {
  struct Case {
    const char* secret;
    bool accepted;
  };
  for (const Case& c : {Case{"s3cret", true}, Case{"wrong", false}}) {
    SCOPED_TRACE(c.secret);
    StartLogIn("conf.localhost", c.secret, QEL_LOGINCREDENTIALSTYPE_Password, "localhost", prosody_->componentPort());
    ASSERT_TRUE(qel::test::WaitFor([&] {
      for (const std::string& seen : recorder_.Seen()) {
        if (seen.rfind("login:", 0) == 0) return true;
      }
      return false;
    })) << ::testing::PrintToString(recorder_.Seen())
        << prosody_->Log();
    if (!c.accepted) {
      EXPECT_FALSE(recorder_.Has("login:0")) << ::testing::PrintToString(recorder_.Seen());
      EXPECT_FALSE(recorder_.Has("established"));
      continue;
    }
    ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }))
        << ::testing::PrintToString(recorder_.Seen());
    PingIsAnswered("localhost");
    LogOut();
  }
}

// A server that keeps the connection yet answers nothing: the pings go
// unanswered and the watchdog reports once its sixty seconds pass on the
// test's clock.
TEST_F(XmppConnectionProsody, WatchdogExpiresWhileTheServerIsFrozen) {
  StartLogIn("alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "localhost");
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Has("established"); }))
      << ::testing::PrintToString(recorder_.Seen()) << prosody_->Log();
  // The timers start on the network thread after "established" is heard;
  // the clock moves only once they run from its present.
  ASSERT_TRUE(qel::test::WaitFor([&] { return QelTimerIsPending(&connection_.watchdogTimer); }));
  prosody_->Freeze(true);
  // The first ping tick (14 s) still finds the log-in's answer: the watchdog
  // runs to 74 s.
  for (int i = 0; i < 73; ++i) Advance(kSecond);
  EXPECT_FALSE(recorder_.Has("watchdog"));
  for (int i = 0; i < 2; ++i) Advance(kSecond);
  EXPECT_TRUE(recorder_.Has("watchdog")) << ::testing::PrintToString(recorder_.Seen());
  prosody_->Freeze(false);
}

// A server whose certificate does not carry the name we expect is refused
// once TLS starts: the log-in fails and nothing goes on in clear.
TEST_F(XmppConnectionProsody, ServerWithAnotherNameIsRefusedAfterStartTls) {
  QelLoginCredentials credentials;
  ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
                                         "", allocator_),
            nullptr);
  UseStartTls(authority_, "elsewhere.test");
  Connect("localhost", &credentials);
  QelLoginCredentialsDestruct(&credentials);
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  ASSERT_TRUE(qel::test::WaitFor([&] {
    for (const std::string& seen : recorder_.Seen()) {
      if (seen.rfind("login:", 0) == 0) return true;
    }
    return false;
  })) << ::testing::PrintToString(recorder_.Seen());
  EXPECT_FALSE(recorder_.Has("established"));
}

}  // namespace

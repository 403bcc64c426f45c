#include "Client/Model/QelLoginCredentials.h"
#include "Crypto/QelSha1.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/Private/QelXmppNegotiation.h"
#include "Xmpp/Private/QelXmppStreamReader.h"
#include "Xmpp/QelXmppModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// The server's side of the exchange as the stream reader hands it on, and
// what the negotiation answers: each sent element as its name (with the
// mechanism of an "auth"), and the outcome.
struct NegotiationHarness {
  QelXmppNegotiation negotiation;
  QelXmppStreamReader reader;
  bool secure = false;
  bool canStartTls = true;
  std::vector<std::string> seen;
  std::vector<std::string> sentTexts;  // whole, as they went out
  std::vector<std::string> logged;     // as a log would show them

  static NegotiationHarness* Of(void* sink) { return static_cast<NegotiationHarness*>(sink); }
  static std::string Summary(const std::string& text) {
    std::smatch match;
    std::string summary = std::regex_search(text, match, std::regex("^<(/?[a-z:]+)")) ? match[1].str() : text;
    if (std::regex_search(text, match, std::regex("mechanism=\"([A-Z0-9-]+)\""))) summary += ":" + match[1].str();
    return summary;
  }
  static QelBool Send(void* sink, const QelString* text) {
    Of(sink)->sentTexts.push_back(QelStringCStr(text));
    Of(sink)->logged.push_back(QelStringCStr(text));
    Of(sink)->seen.push_back(Summary(QelStringCStr(text)));
    return true;
  }
  static QelBool SendSecret(void* sink, const QelString* text, QelSizeT at, QelSizeT length) {
    const std::string whole = QelStringCStr(text);
    Of(sink)->sentTexts.push_back(whole);
    Of(sink)->logged.push_back(whole.substr(0, at) + "..." + whole.substr(at + length));
    Of(sink)->seen.push_back(Summary(whole));
    return true;
  }
  static QelBool IsSecure(void* sink) { return Of(sink)->secure; }
  static QelBool CanStartTls(void* sink) { return Of(sink)->canStartTls; }
  static void Bind(void* sink, QelBool session) { Of(sink)->seen.push_back(session ? "bind+session" : "bind"); }
  static void Accepted(void* sink) { Of(sink)->seen.push_back("handshake-accepted"); }
  static void Failed(void* sink, QelInt result) { Of(sink)->seen.push_back("failed:" + std::to_string(result)); }
  static constexpr QelXmppNegotiationSinkOps kOps = {&Send, &SendSecret, &IsSecure, &CanStartTls,
                                                     &Bind, &Accepted,   &Failed};

  // The protocol's part: TLS goes on before the negotiation hears of proceed.
  static void Event(void* owner, QelInt event, void* value) {
    auto* self = static_cast<NegotiationHarness*>(owner);
    if (event == QEL_XMPPSTREAMEVENT_Proceed) self->secure = true;
    QelXmppNegotiationOnEvent(&self->negotiation, event, value);
  }
  static void Fault(void* owner, QelInt) { static_cast<NegotiationHarness*>(owner)->seen.push_back("fault"); }
  static constexpr QelXmppStreamReaderOps kReaderOps = {&Event, &Fault};
};

const std::string kNegotiationHeader =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='abc' version='1.0'>";

std::string Features(const std::string& inner) { return "<stream:features>" + inner + "</stream:features>"; }
std::string Mechanisms(const std::vector<std::string>& names) {
  std::string text = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
  for (const std::string& name : names) text += "<mechanism>" + name + "</mechanism>";
  return text + "</mechanisms>";
}
std::string Sasl(const std::string& name, const std::string& inner = "") {
  return "<" + name + " xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + inner + "</" + name + ">";
}
const std::string kNegotiationStartTls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
const std::string kNegotiationBind = "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>";

class QelXmppNegotiationTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
  }
  void TearDown() override {
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  // Runs the negotiation against the server's texts, one read each.
  void Run(NegotiationHarness* harness, QelInt kind, const char* identity, bool component, bool framed,
           const std::vector<std::string>& server) {
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, identity, "s3cr3t-pass",
                                           static_cast<QelLoginCredentialsType>(kind), "", allocator_),
              nullptr);
    QelXmppNegotiationConstruct(&harness->negotiation, &NegotiationHarness::kOps, harness, &credentials,
                                component ? "conf.example.org" : "al@example.org", "example.org", component, framed,
                                allocator_);
    ASSERT_NE(QelXmppStreamReaderConstruct(&harness->reader, &NegotiationHarness::kReaderOps, harness, allocator_),
              nullptr);
    QelXmppNegotiationSendStreamOpen(&harness->negotiation);
    for (const std::string& text : server) QelXmppStreamReaderProcessData(&harness->reader, text.data(), text.size());
    QelXmppStreamReaderDestruct(&harness->reader);
    QelXmppNegotiationDestruct(&harness->negotiation);
    QelLoginCredentialsDestruct(&credentials);
  }

  qel::test::CountingAllocator allocator_;
};

TEST_F(QelXmppNegotiationTest, ServerAnswersAgainstOutcomes) {
  struct Case {
    const char* name;
    QelInt kind;
    std::vector<std::string> server;
    std::vector<std::string> seen;
    bool canStartTls = true;
  };
  const std::string secured = kNegotiationHeader + Features(kNegotiationStartTls + Mechanisms({"PLAIN"}));
  const std::string proceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
  const Case cases[] = {
      {"starttls, PLAIN, bind",
       1,
       {secured, proceed, kNegotiationHeader + Features(Mechanisms({"PLAIN"})), Sasl("success"),
        kNegotiationHeader + Features(kNegotiationBind + "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>")},
       {"stream:stream", "starttls", "stream:stream", "auth:PLAIN", "stream:stream", "bind+session"}},
      {"clear text refused without TLS",
       1,
       {kNegotiationHeader + Features(Mechanisms({"PLAIN"}))},
       {"stream:stream", "/stream:stream", "failed:8"}},
      {"TLS offered but the transport cannot start it",
       1,
       {secured},
       {"stream:stream", "/stream:stream", "failed:10"},
       false},
      {"TLS refused",
       1,
       {secured, "<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"},
       {"stream:stream", "starttls", "/stream:stream", "failed:10"}},
      {"not-authorized",
       1,
       {secured, proceed, kNegotiationHeader + Features(Mechanisms({"SCRAM-SHA-1", "PLAIN"})),
        Sasl("failure", "<not-authorized/>")},
       {"stream:stream", "starttls", "stream:stream", "auth:SCRAM-SHA-1", "/stream:stream", "failed:7"}},
      {"account-disabled",
       1,
       {kNegotiationHeader + Features(Mechanisms({"SCRAM-SHA-1"})), Sasl("failure", "<account-disabled/>")},
       {"stream:stream", "auth:SCRAM-SHA-1", "/stream:stream", "failed:6"}},
      {"failure without condition",
       1,
       {kNegotiationHeader + Features(Mechanisms({"SCRAM-SHA-1"})), Sasl("failure")},
       {"stream:stream", "auth:SCRAM-SHA-1", "/stream:stream", "failed:8"}},
      {"bad Base64 challenge",
       1,
       {kNegotiationHeader + Features(Mechanisms({"SCRAM-SHA-1"})), Sasl("challenge", "!!notbase64")},
       {"stream:stream", "auth:SCRAM-SHA-1", "/stream:stream", "failed:8"}},
      {"early success",
       1,
       {kNegotiationHeader + Features(Mechanisms({"SCRAM-SHA-1"})), Sasl("success")},
       {"stream:stream", "auth:SCRAM-SHA-1", "/stream:stream", "failed:8"}},
      {"no common mechanism",
       1,
       {kNegotiationHeader + Features(Mechanisms({"X-OAUTH2"}))},
       {"stream:stream", "/stream:stream", "failed:8"}},
      {"nothing after the end",
       1,
       {kNegotiationHeader + Features(Mechanisms({"X-OAUTH2"})), Sasl("success"), Sasl("challenge", "eA==")},
       {"stream:stream", "/stream:stream", "failed:8"}},
      {"anonymous",
       0,
       {kNegotiationHeader + Features(Mechanisms({"ANONYMOUS"})), Sasl("success"),
        kNegotiationHeader + Features(kNegotiationBind)},
       {"stream:stream", "auth:ANONYMOUS", "stream:stream", "bind"}},
      {"DIGEST-MD5 waits for the challenge",
       1,
       {kNegotiationHeader + Features(Mechanisms({"DIGEST-MD5"}))},
       {"stream:stream", "auth:DIGEST-MD5"}},
  };
  for (const Case& c : cases) {
    NegotiationHarness harness;
    harness.canStartTls = c.canStartTls;
    Run(&harness, c.kind, "al@example.org/desk", false, false, c.server);
    EXPECT_EQ(harness.seen, c.seen) << c.name;
    for (const std::string& line : harness.logged) {
      EXPECT_EQ(line.find("czNjcjN0"), std::string::npos) << c.name << ": " << line;  // Base64 of the password
    }
  }
}

TEST_F(QelXmppNegotiationTest, AuthTextsGoOutWholeAndAreLoggedWithoutThem) {
  NegotiationHarness harness;
  harness.secure = true;
  Run(&harness, 1, "al@example.org", false, false, {kNegotiationHeader + Features(Mechanisms({"PLAIN"}))});
  ASSERT_EQ(harness.sentTexts.size(), 2u);
  // PLAIN authenticates the localpart: "\0al\0s3cr3t-pass".
  EXPECT_EQ(harness.sentTexts[1],
            "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\">AGFsAHMzY3IzdC1wYXNz</auth>");
  EXPECT_EQ(harness.logged[1], "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\">...</auth>");
}

TEST_F(QelXmppNegotiationTest, StreamOpeningsForClientsComponentsAndFraming) {
  struct Case {
    bool component;
    bool framed;
    const char* opening;
    const char* closing;
  };
  const Case cases[] = {
      {false, false,
       "<stream:stream xmlns:stream=\"http://etherx.jabber.org/streams\" xmlns=\"jabber:client\" "
       "from=\"al@example.org\" to=\"example.org\" version=\"1.0\">",
       "</stream:stream>"},
      {true, false,
       "<stream:stream xmlns:stream=\"http://etherx.jabber.org/streams\" xmlns=\"jabber:component:accept\" "
       "to=\"conf.example.org\" version=\"1.0\">",
       "</stream:stream>"},
      {false, true,
       "<open xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\" from=\"al@example.org\" to=\"example.org\" "
       "version=\"1.0\"/>",
       "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>"},
  };
  for (const Case& c : cases) {
    NegotiationHarness harness;
    Run(&harness, 1, "al@example.org", c.component, c.framed, {Sasl("failure", "<aborted/>")});
    ASSERT_EQ(harness.sentTexts.size(), 2u);
    EXPECT_EQ(harness.sentTexts[0], c.opening);
    EXPECT_EQ(harness.sentTexts[1], c.closing);
  }
}

TEST_F(QelXmppNegotiationTest, ComponentsShakeHandsOverTheStreamId) {
  NegotiationHarness harness;
  Run(&harness, 1, "conf.example.org", true, false,
      {"<stream:stream xmlns='jabber:component:accept' xmlns:stream='http://etherx.jabber.org/streams' id='3BF96D32' "
       "from='conf.example.org'>",
       "<handshake/>"});
  const std::string input = std::string("3BF96D32") + "s3cr3t-pass";
  QelUint8 digest[20];
  ASSERT_TRUE(QelSha1Compute(input.data(), input.size(), digest));
  std::string hex;
  for (QelUint8 byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  ASSERT_EQ(harness.sentTexts.size(), 2u);
  EXPECT_EQ(harness.sentTexts[1], "<handshake xmlns=\"jabber:component:accept\">" + hex + "</handshake>");
  EXPECT_EQ(harness.seen.back(), "handshake-accepted");
}

}  // namespace

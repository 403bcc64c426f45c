#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The signalling connection's side and the transport connection below, as
// notes of what reached them.
struct ProtocolRecorder {
  QelTransportConnection transport;
  QelTransportConnectionPlugIn table{};
  std::vector<std::string> seen;
  std::string sent;
  bool secureRefused = false;

  static ProtocolRecorder* Of(QelTransportConnection* connection) {
    return reinterpret_cast<ProtocolRecorder*>(reinterpret_cast<char*>(connection) -
                                               offsetof(ProtocolRecorder, transport));
  }
  static QelBool Send(QelTransportConnection* connection, const void* data, QelSizeT length) {
    Of(connection)->sent.append(static_cast<const char*>(data), length);
    return true;
  }
  static QelBool SetSecure(QelTransportConnection* connection, QelUint8 value) {
    Of(connection)->seen.push_back("secure");
    return value != 0 && !Of(connection)->secureRefused;
  }
  static void Event(void* handler, QelXmppProtocol*, QelInt event, void*) {
    static_cast<ProtocolRecorder*>(handler)->seen.push_back("event:" + std::to_string(event));
  }
  static void Fault(void* handler, QelXmppProtocol*, QelInt fault) {
    static_cast<ProtocolRecorder*>(handler)->seen.push_back("fault:" + std::to_string(fault));
  }
  static void Lost(void* handler, QelXmppProtocol*) { static_cast<ProtocolRecorder*>(handler)->seen.push_back("lost"); }
  static constexpr QelXmppProtocolHandlerOps kOps = {&Event, &Fault, &Lost};

  ProtocolRecorder() {
    table.Send = &Send;
    table.SetSecure = &SetSecure;
    transport.table = &table;
  }
};

class QelXmppProtocolTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
    ASSERT_NE(QelXmppProtocolFactoryConstruct(&factory_, &ProtocolRecorder::kOps, &recorder_, false, allocator_),
              nullptr);
    connection_ = QelStackConnection{};
    connection_.connection = &recorder_.transport;
    // Never reached by what these tests send: no iq stanzas.
    connection_.entity = reinterpret_cast<QelRemoteEntity*>(&entityStandIn_);
    connection_.stream = factory_.base.ops->createStream(&factory_.base, &connection_, connection_.entity);
    ASSERT_NE(connection_.stream, nullptr);
  }
  void TearDown() override {
    if (connection_.stream != nullptr) connection_.stream->ops->destroy(connection_.stream);
    QelXmppProtocolFactoryDestruct(&factory_);
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  bool Feed(const std::string& bytes) {
    return QelStackConnectionProcessData(&connection_, bytes.data(), bytes.size());
  }

  qel::test::CountingAllocator allocator_;
  ProtocolRecorder recorder_;
  QelXmppProtocolFactory factory_;
  QelStackConnection connection_;
  long entityStandIn_ = 0;
};

const char kProtocolHeader[] =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s' version='1.0'>";
const char kProtocolOpen[] = "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' id='s' version='1.0'/>";

TEST_F(QelXmppProtocolTest, AcceptedConnectionsGetNoStream) {
  QelStackConnection accepted{};
  EXPECT_EQ(factory_.base.ops->createStream(&factory_.base, &accepted, nullptr), nullptr);
}

TEST_F(QelXmppProtocolTest, StreamElementsReachTheConnectionAndDestructionReportsTheLoss) {
  ASSERT_TRUE(Feed(std::string(kProtocolHeader) + "<stream:features/><message from='b@x/r'><body>hi</body></message>"));
  connection_.stream->ops->destroy(connection_.stream);
  connection_.stream = nullptr;
  const std::vector<std::string> expected = {"event:0", "event:4", "event:14", "lost"};
  EXPECT_EQ(recorder_.seen, expected);
  EXPECT_EQ(recorder_.sent, "");
}

TEST_F(QelXmppProtocolTest, UnreadableStreamsCloseWithTheStreamErrorThatSaysWhy) {
  struct Case {
    std::string opening;
    std::string trouble;
    const char* condition;
    const char* closing;
  };
  const std::string oversized = "<message><body>" + std::string(QEL_XMPP_MAX_STANZA_BYTES, 'a') + "</body></message>";
  const Case cases[] = {
      {kProtocolHeader, "<message><body>hi</message>", "not-well-formed", "</stream:stream>"},
      {kProtocolOpen, "<message><body>hi</message>", "not-well-formed",
       "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>"},
      {kProtocolHeader, oversized, "policy-violation", "</stream:stream>"},
  };
  for (const Case& c : cases) {
    TearDown();
    recorder_.seen.clear();
    recorder_.sent.clear();
    SetUp();
    ASSERT_TRUE(Feed(c.opening));
    EXPECT_FALSE(Feed(c.trouble));
    EXPECT_EQ(recorder_.sent, std::string("<stream:error xmlns:stream=\"http://etherx.jabber.org/streams\"><") +
                                  c.condition + " xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/></stream:error>" +
                                  c.closing);
    ASSERT_FALSE(recorder_.seen.empty());
    EXPECT_EQ(recorder_.seen.back(), "fault:" + std::to_string(std::string(c.condition) == "not-well-formed" ? 0 : 1));
    EXPECT_FALSE(Feed(kProtocolHeader)) << "reading stays over";
  }
}

TEST_F(QelXmppProtocolTest, ProceedSecuresTheTransportBeforeTheConnectionHearsOfIt) {
  ASSERT_TRUE(Feed(std::string(kProtocolHeader) + "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
  const std::vector<std::string> expected = {"event:0", "secure", "event:6"};
  EXPECT_EQ(recorder_.seen, expected);
  recorder_.seen.clear();
  recorder_.secureRefused = true;
  ASSERT_TRUE(QelXmppProtocolStreamReset(reinterpret_cast<QelXmppProtocol*>(connection_.stream)));
  ASSERT_TRUE(Feed(std::string(kProtocolHeader) + "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
  const std::vector<std::string> refused = {"event:0", "secure", "event:7"};
  EXPECT_EQ(recorder_.seen, refused);
}

TEST_F(QelXmppProtocolTest, SecretsGoOutWholeButNeverIntoTheLog) {
  QelString text;
  QelStringConstructCStr(&text, "<auth mechanism=\"PLAIN\">AGFsAHNlY3JldA==</auth>", allocator_);
  auto* protocol = reinterpret_cast<QelXmppProtocol*>(connection_.stream);
  qel::test::RecordingConsumer log("all");
  EXPECT_FALSE(QelXmppProtocolSendSecret(protocol, &text, 24, 100));
  ASSERT_TRUE(QelXmppProtocolSendSecret(protocol, &text, 24, 16));
  EXPECT_EQ(recorder_.sent, QelStringCStr(&text));
  const std::vector<std::string> logged = {"<auth mechanism=\"PLAIN\">(16 bytes left out)</auth>"};
  EXPECT_EQ(log.messages(), logged);
  QelStringDestruct(&text);
}

}  // namespace

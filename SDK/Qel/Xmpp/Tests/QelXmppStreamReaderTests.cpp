#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/Private/QelXmppStreamReader.h"
#include "Xmpp/QelXmppModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes every event and fault as a short text.
struct StreamReaderRecorder {
  static void Event(void* owner, QelInt event, void* value) {
    static const char* const kNames[] = {"header",  "end",       "open",        "close",     "features",
                                         "error",   "proceed",   "tls-failure", "challenge", "success",
                                         "failure", "handshake", "iq",          "presence",  "message"};
    std::string seen = kNames[event];
    if (event == QEL_XMPPSTREAMEVENT_Challenge || event == QEL_XMPPSTREAMEVENT_Success) {
      seen += ":" + std::string(QelStringCStr(static_cast<const QelString*>(value)));
    }
    static_cast<StreamReaderRecorder*>(owner)->seen.push_back(seen);
  }
  static void Fault(void* owner, QelInt fault) {
    static_cast<StreamReaderRecorder*>(owner)->seen.push_back(
        fault == QEL_XMPPSTREAMFAULT_NotWellFormed ? "fault:not-well-formed" : "fault:policy-violation");
  }
  static constexpr QelXmppStreamReaderOps kOps = {&Event, &Fault};
  std::vector<std::string> seen;
};

class QelXmppStreamReaderTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
  }
  void TearDown() override {
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  // Feeds the pieces between the cuts to a fresh reader; returns what it saw.
  std::vector<std::string> Read(const std::vector<std::string>& reads) {
    StreamReaderRecorder recorder;
    QelXmppStreamReader reader;
    EXPECT_NE(QelXmppStreamReaderConstruct(&reader, &StreamReaderRecorder::kOps, &recorder, allocator_), nullptr);
    for (const std::string& bytes : reads) {
      if (!QelXmppStreamReaderProcessData(&reader, bytes.data(), bytes.size())) recorder.seen.push_back("refused");
    }
    QelXmppStreamReaderDestruct(&reader);
    return recorder.seen;
  }

  qel::test::CountingAllocator allocator_;
};

const std::string kStreamHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
    "id='a1' from='localhost' version='1.0'>";
const std::string kFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>SCRAM-SHA-1</mechanism>"
    "</mechanisms></stream:features>";
const std::string kSession = kStreamHeader + kFeatures +
                             "<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1hYmM=</challenge>"
                             "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj14</success>" +
                             kStreamHeader + "<stream:features/>" +
                             "<iq type='result' id='7'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                             "<jid>al@localhost/r\xC3\xA9</jid></bind></iq>"
                             "<presence from='b@localhost/x' bogus='1'/>"
                             "<message from='b@localhost/x'><body>h\xC3\xA9llo</body></message>"
                             "<stream:error><not-well-formed xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                             "</stream:error></stream:stream>";
const std::vector<std::string> kSessionSeen = {"header",   "features", "challenge:cj1hYmM=", "success:dj14", "header",
                                               "features", "iq",       "presence",           "message",      "error",
                                               "end"};

TEST_F(QelXmppStreamReaderTest, ASessionReadsTheSameWholeAndCutAtEveryByte) {
  EXPECT_EQ(Read({kSession}), kSessionSeen);
  for (std::size_t cut = 1; cut < kSession.size(); ++cut) {
    ASSERT_EQ(Read({kSession.substr(0, cut), kSession.substr(cut)}), kSessionSeen) << cut;
  }
  std::vector<std::string> bytes;
  for (char c : kSession) bytes.emplace_back(1, c);
  EXPECT_EQ(Read(bytes), kSessionSeen);
}

TEST_F(QelXmppStreamReaderTest, BrokenXmlEndsReadingWithNotWellFormed) {
  const std::vector<std::string> broken = {"<iq type='get' id='1'></message>", "<iq <", "</root>",
                                           "<iq type='get' id='2'><b></iq>"};
  for (const std::string& text : broken) {
    EXPECT_EQ(Read({kStreamHeader, text, "<presence/>"}),
              (std::vector<std::string>{"header", "fault:not-well-formed", "refused", "refused"}))
        << text;
  }
}

TEST_F(QelXmppStreamReaderTest, AStanzaAbove256KilobytesIsAPolicyViolation) {
  const auto message = [](std::size_t bodyBytes) {
    return "<message from='b@localhost/x'><body>" + std::string(bodyBytes, 'a') + "</body></message>";
  };
  EXPECT_EQ(Read({kStreamHeader, message(200 * 1024), message(10)}),
            (std::vector<std::string>{"header", "message", "message"}));
  EXPECT_EQ(Read({kStreamHeader, message(QEL_XMPP_MAX_STANZA_BYTES), "<presence/>"}),
            (std::vector<std::string>{"header", "fault:policy-violation", "refused", "refused"}));
  // Cut into small reads the limit holds as well.
  const std::string big = message(300 * 1024);
  std::vector<std::string> reads = {kStreamHeader};
  for (std::size_t at = 0; at < big.size(); at += 1000) reads.push_back(big.substr(at, 1000));
  const std::vector<std::string> seen = Read(reads);
  EXPECT_EQ(seen[1], "fault:policy-violation");
}

TEST_F(QelXmppStreamReaderTest, BytesAfterProceedInTheSameReadAreDropped) {
  const std::string proceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
  const std::string injected = "<iq type='result' id='1'/>";
  EXPECT_EQ(Read({kStreamHeader + "<stream:features/>" + proceed + injected, kStreamHeader + kFeatures}),
            (std::vector<std::string>{"header", "features", "proceed", "header", "features"}));
  // After a success the same read goes on with the new stream.
  EXPECT_EQ(Read({kStreamHeader + "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>" + kStreamHeader + kFeatures}),
            (std::vector<std::string>{"header", "success:", "header", "features"}));
}

// An element the stream does not know (an extension of the stream) is
// skipped alone: the stream and the stanzas after it go on.
TEST_F(QelXmppStreamReaderTest, AnUnknownTopLevelElementCostsOnlyItself) {
  EXPECT_EQ(Read({kStreamHeader, "<stream:features/>", "<unknown/>", "<r xmlns='urn:xmpp:sm:3'/>", "<presence/>"}),
            (std::vector<std::string>{"header", "features", "presence"}));
}

TEST_F(QelXmppStreamReaderTest, FramedElementsOfAWebSocketSession) {
  const std::string open = "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' from='localhost' id='w1' version='1.0'/>";
  EXPECT_EQ(Read({open, "<stream:features xmlns:stream='http://etherx.jabber.org/streams'/>",
                  "<iq xmlns='jabber:client' type='get' id='p'><ping xmlns='urn:xmpp:ping'/></iq>",
                  "<close xmlns='urn:ietf:params:xml:ns:xmpp-framing'/>"}),
            (std::vector<std::string>{"open", "features", "iq", "close"}));
}

}  // namespace

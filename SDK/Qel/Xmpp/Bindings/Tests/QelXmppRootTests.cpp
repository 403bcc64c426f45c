// The stream root as the client's streaming reader uses it: primed with the
// start tag of an empty root, then fed what a server sends over TCP or
// WebSocket in pieces of any size; each completed element reaches the
// element callbacks in order, the reader is primed again after the resets
// that the TLS proceed and the SASL success cause, and a stanza that fails
// its schema or nests too deep, or an element of the stream this reader
// does not know, costs only itself. Sessions recorded from prosody (in the
// clear, after STARTTLS, over WebSocket) are read alike.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppRoot.h"
#include "Xmpp/Bindings/QelXmppRootBuild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kRootNs[] = "http://www.zoket.com/ns/QelXmppRoot.xsd";

// The start tag of an empty root: its writing cut at the last "<".
std::string Priming(QelAllocator* allocator) {
  QelXmppRoot root;
  QelXmppRootConstruct(&root, allocator);
  const std::string empty = Written([&](QelString* o) { return QelXmppRootSerializeElement(&root, 0, o); }, allocator);
  QelXmppRootDestruct(&root);
  return empty.substr(0, empty.rfind('<'));
}

// A streaming reader over the root that notes every element handed to it,
// and is reset and primed again after the elements that restart a stream.
class RootReader {
 public:
  explicit RootReader(QelAllocator* allocator) : allocator_(allocator), priming_(Priming(allocator)) {
    built_ = QelXsdParserConstruct(&parser_, &QelXsdRoot_QelXmppRoot_root, 0, allocator) != nullptr;
    if (!built_) return;
    QelXsdParserSetUserData(&parser_, this);
    const char* const elements[][2] = {
        {"features", "http://etherx.jabber.org/streams"},
        {"error", "http://etherx.jabber.org/streams"},
        {"proceed", "urn:ietf:params:xml:ns:xmpp-tls"},
        {"mechanisms", "urn:ietf:params:xml:ns:xmpp-sasl"},
        {"success", "urn:ietf:params:xml:ns:xmpp-sasl"},
        {"failure", "urn:ietf:params:xml:ns:xmpp-sasl"},
        {"message", "jabber:client"},
        {"presence", "jabber:client"},
        {"iq", "jabber:client"},
        {"open", "urn:ietf:params:xml:ns:xmpp-framing"},
        {"close", "urn:ietf:params:xml:ns:xmpp-framing"},
    };
    for (const auto& element : elements) {
      built_ = built_ && QelXsdParserSetElementCallback(&parser_, element[0], element[1], OnElement);
    }
    built_ = built_ && Feed(priming_);
  }
  ~RootReader() {
    if (built_) QelXsdParserDestruct(&parser_);
  }
  RootReader(const RootReader&) = delete;
  RootReader& operator=(const RootReader&) = delete;

  bool built() const { return built_; }
  const std::vector<std::string>& seen() const { return seen_; }

  // One flight of the server (what it sends until the client must answer).
  bool FeedFlight(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
      if (!Feed(bytes.substr(at, cut - at))) return false;
      at = cut;
    }
    if (!Feed(bytes.substr(at))) return false;
    // A restarted stream begins with the primed root again.
    if (restart_) {
      restart_ = false;
      return Feed(priming_);
    }
    return true;
  }

 private:
  bool Feed(const std::string& bytes) {
    QelXmlParserInput input;
    QelXmlParserInputConstructBuffer(&input, bytes.data(), bytes.size(), false);
    return QelXsdParserParseStream(&parser_, &input);
  }

  static void OnElement(QelXsdParser* parser, const char* element, const char*, const char*, void* value, QelBool* keep,
                        void* user) {
    auto* self = static_cast<RootReader*>(user);
    self->seen_.push_back(element);
    // A long sender is noted with its length, which must be whole.
    if (std::string(element) == "presence") {
      const QelString* from = QelXmppPresenceGetFrom(static_cast<const QelXmppPresence*>(value));
      if (from != nullptr && from->length > 64) self->seen_.back() += " from " + std::to_string(from->length);
    }
    *keep = false;
    if (std::string(element) == "success" || std::string(element) == "proceed") {
      self->restart_ = true;
      QelXsdParserReset(parser);
    }
  }

  QelAllocator* allocator_;
  std::string priming_;
  QelXsdParser parser_;
  bool built_ = false;
  bool restart_ = false;
  std::vector<std::string> seen_;
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The server's side of a client session over TCP in the clear, as prosody
// sends it, one flight per entry.
const std::vector<std::string>& TcpSession() {
  static const std::vector<std::string> flights = {
      "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
      "id='a1b2' from='localhost' version='1.0' xml:lang='en'><stream:features>"
      "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
      "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>",
      "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>",
      "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
      "id='c3d4' from='localhost' version='1.0' xml:lang='en'><stream:features>"
      "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind>"
      "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session></stream:features>",
      "<a xmlns='urn:xmpp:sm:3' h='0'/>"
      "<iq type='result' id='bind-1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
      "<jid>alice@localhost/desk</jid></bind></iq>"
      "<message xml:lang='en' id='m1' from='bob@localhost/phone' to='alice@localhost' type='chat'>"
      "<body>Hello &amp; welcome</body><request xmlns='urn:xmpp:receipts'/></message>"
      // A presence that fails its schema (an attribute it does not admit)
      // costs itself only.
      "<presence from='bob@localhost/phone' bogus='1'><show>dnd</show></presence>"
      // So do a stanza nested deeper than the tokenizer keeps names for, and
      // one whose element name is longer than it keeps.
      "<message from='bob@localhost/phone' id='deep'><x xmlns='urn:example:deep'>" +
          Repeated("<a>", 140) + Repeated("</a>", 140) +
          "</x></message>"
          "<presence from='bob@localhost/phone'><show><" +
          std::string(80, 's') +
          "/></show></presence>"
          "<presence from='bob@localhost/phone'><show>dnd</show><status>In a call</status></presence>"
          // Extensions of the stream this reader does not know cost
          // themselves only, with their content.
          "<r xmlns='urn:xmpp:sm:3'/><x:ext xmlns:x='urn:example:ext' a='1'><x:inner><iq/></x:inner></x:ext>"
          // A stanza's name in another namespace, after stanzas of that
          // name were read, is no stanza either.
          "<message xmlns='urn:example:other' id='o1'><body>x</body></message>"
          "<iq type='get' id='p1' from='localhost'><ping xmlns='urn:xmpp:ping'/></iq>",
      // A presence from the longest full JID there is arrives whole.
      "<presence from='" + std::string(1023, 'u') + "@" + std::string(1023, 'd') + "/" + std::string(1023, 'r') + "'/>",
  };
  return flights;
}

const std::vector<std::string> kTcpSeen = {"features", "success",  "features", "iq",
                                           "message",  "presence", "iq",       "presence from 3071"};

// The same over WebSocket: every frame a whole element.
const std::vector<std::string>& WebSocketSession() {
  static const std::vector<std::string> flights = {
      "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' from='localhost' id='w1' version='1.0' xml:lang='en'/>"
      "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
      "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
      "</stream:features>",
      "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>",
      "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' from='localhost' id='w2' version='1.0' xml:lang='en'/>"
      "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
      "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind></stream:features>",
      "<iq xmlns='jabber:client' type='result' id='bind-1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
      "<jid>alice@localhost/desk</jid></bind></iq>"
      "<r xmlns='urn:xmpp:sm:3'/>"
      "<message xmlns='jabber:client' from='bob@localhost/phone' type='chat'><body>hi</body></message>"
      "<enabled xmlns='urn:xmpp:sm:3' id='s1' resume='true'/>"
      "<close xmlns='urn:ietf:params:xml:ns:xmpp-framing'/>",
  };
  return flights;
}

// The flights of a session recorded from prosody, from files "<name>-1.xml"
// on, as QelXmppSessionRecorder.py writes them.
std::vector<std::string> RecordedSession(const std::string& name, int flights) {
  std::vector<std::string> read;
  for (int i = 1; i <= flights; ++i) {
    std::ifstream in(std::string(QEL_XMPP_RECORDINGS_DIR) + "/" + name + "-" + std::to_string(i) + ".xml");
    read.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return read;
}

// Sessions recorded from prosody: over TCP in the clear (header and
// features, authentication, the restarted stream, the bound resource, its
// own presence, a ping and a chat to itself); the same after STARTTLS, as
// decrypted; and over WebSocket, frame by frame.
const std::vector<std::string>& ProsodySession() {
  static const std::vector<std::string> flights = RecordedSession("prosody-session-tcp", 4);
  return flights;
}
const std::vector<std::string>& ProsodyTlsSession() {
  static const std::vector<std::string> flights = RecordedSession("prosody-session-tls", 7);
  return flights;
}
const std::vector<std::string>& ProsodyWebSocketSession() {
  static const std::vector<std::string> flights = RecordedSession("prosody-session-websocket", 5);
  return flights;
}

const std::vector<std::string> kProsodySeen = {"features", "success", "features", "iq", "presence", "iq", "message"};
const std::vector<std::string> kProsodyTlsSeen = {"features", "proceed",  "features", "success", "features",
                                                  "iq",       "presence", "iq",       "message"};
const std::vector<std::string> kProsodyWebSocketSeen = {"open", "features", "success", "open",   "features",
                                                        "iq",   "presence", "iq",      "message"};

const std::vector<std::string> kWebSocketSeen = {"open",     "features", "success", "open",
                                                 "features", "iq",       "message", "close"};

class QelXmppRootReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
};

TEST_F(QelXmppRootReading, PrimingIsTheStartTagOfAnEmptyRoot) {
  CountingAllocator allocator;
  EXPECT_EQ(Priming(allocator), std::string("<root xmlns=\"") + kRootNs + "\">");
}

// Every flight whole, then cut once at every byte.
TEST_F(QelXmppRootReading, SessionsAreReadTheSameWhereverTheyAreCut) {
  struct Case {
    const char* name;
    const std::vector<std::string>* flights;
    const std::vector<std::string>* seen;
  };
  for (const Case& c : {Case{"tcp", &TcpSession(), &kTcpSeen}, Case{"websocket", &WebSocketSession(), &kWebSocketSeen},
                        Case{"prosody", &ProsodySession(), &kProsodySeen},
                        Case{"prosody over tls", &ProsodyTlsSession(), &kProsodyTlsSeen},
                        Case{"prosody over websocket", &ProsodyWebSocketSession(), &kProsodyWebSocketSeen}}) {
    SCOPED_TRACE(c.name);
    std::size_t longest = 0;
    for (const std::string& flight : *c.flights) longest = std::max(longest, flight.size());
    for (std::size_t cut = 0; cut <= longest; ++cut) {
      CountingAllocator allocator;
      RootReader reader(allocator);
      ASSERT_TRUE(reader.built());
      for (const std::string& flight : *c.flights) {
        std::vector<std::size_t> cuts;
        if (cut > 0 && cut < flight.size()) cuts.push_back(cut);
        std::string seen;
        for (const std::string& e : reader.seen()) seen += e + " ";
        ASSERT_TRUE(reader.FeedFlight(flight, cuts)) << "cut at " << cut << " after " << seen;
      }
      ASSERT_EQ(reader.seen(), *c.seen) << "cut at " << cut;
    }
  }
}

// Pieces of 1 to 64 bytes, drawn at random.
TEST_F(QelXmppRootReading, SessionsAreReadTheSameInRandomPieces) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    CountingAllocator allocator;
    RootReader reader(allocator);
    ASSERT_TRUE(reader.built());
    const std::pair<const std::vector<std::string>*, const std::vector<std::string>*> sessions[] = {
        {&TcpSession(), &kTcpSeen},
        {&WebSocketSession(), &kWebSocketSeen},
        {&ProsodyTlsSession(), &kProsodyTlsSeen},
        {&ProsodyWebSocketSession(), &kProsodyWebSocketSeen}};
    const auto& [flights, seen] = sessions[round % 4];
    for (const std::string& flight : *flights) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = 1 + random() % 64; at < flight.size(); at += 1 + random() % 64) cuts.push_back(at);
      ASSERT_TRUE(reader.FeedFlight(flight, cuts));
    }
    ASSERT_EQ(reader.seen(), *seen) << "round " << round;
  }
}

// A framed root is made from open and close; what is set through the root
// or its content lands between them in the sequence's order, whatever the
// order of the calls, and a root holding the stream takes none of it.
TEST_F(QelXmppRootReading, AFramedRootIsBuiltFromOpenAndCloseAndFilledThroughTheRoot) {
  CountingAllocator allocator;
  QelXmppFramingOpen open;
  QelXmppFramingClose close;
  ASSERT_NE(QelXmppFramingOpenConstruct(&open, allocator), nullptr);
  ASSERT_NE(QelXmppFramingCloseConstruct(&close, allocator), nullptr);
  QelXmppRoot root;
  ASSERT_NE(QelXmppRootConstructS0(&root, &open, &close, allocator), nullptr);
  const auto written = [&](const QelXmppRoot* r) {
    return Written([&](QelString* o) { return QelXmppRootSerializeElement(r, 0, o); }, allocator);
  };
  const std::string framing = " xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"";
  const std::string start = std::string("<root xmlns=\"") + kRootNs + "\"><open" + framing + "></open>";
  const std::string end = "<close" + framing + "></close></root>";
  EXPECT_EQ(written(&root), start + end);
  ASSERT_NE(QelXmppRootSetHandshakeCStr(&root, "abc"), nullptr);
  QelXmppStreamsFeatures features;
  ASSERT_NE(QelXmppStreamsFeaturesConstruct(&features, allocator), nullptr);
  ASSERT_NE(QelXmppRootSetFeatures(&root, &features), nullptr);
  QelXmppStreamsFeaturesDestruct(&features);
  const std::string filled = written(&root);
  EXPECT_LT(filled.find("<features"), filled.find("<handshake"));
  EXPECT_LT(filled.find("<handshake"), filled.find("<close"));
  // A body made apart writes as the root built in place.
  QelXsdRecord_QelXmppRoot* body = QelXmppRootBodyCreateS0(&open, &close, allocator);
  ASSERT_NE(body, nullptr);
  QelXmppRoot fromBody;
  ASSERT_NE(QelXmppRootConstructFromRecord(&fromBody, body, allocator), nullptr);
  EXPECT_EQ(written(&fromBody), start + end);
  QelXmppRootDestruct(&fromBody);
  // The stream alternative has no framed members to set.
  QelXmppStreamsMessage stream;
  ASSERT_NE(QelXmppStreamsMessageConstruct(&stream, allocator), nullptr);
  QelXmppRoot streamed;
  ASSERT_NE(QelXmppRootConstructStream(&streamed, &stream, allocator), nullptr);
  const std::string before = written(&streamed);
  EXPECT_EQ(QelXmppRootSetOpen(&streamed, &open), nullptr);
  EXPECT_EQ(QelXmppRootSetHandshakeCStr(&streamed, "abc"), nullptr);
  EXPECT_EQ(written(&streamed), before);
  body = QelXmppRootBodyCreateStream(&stream, allocator);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(QelXmppRootConstructFromRecord(&fromBody, body, allocator), nullptr);
  EXPECT_EQ(written(&fromBody), before);
  QelXmppRootDestruct(&fromBody);
  QelXmppRootDestruct(&streamed);
  QelXmppStreamsMessageDestruct(&stream);
  QelXmppRootDestruct(&root);
  QelXmppFramingCloseDestruct(&close);
  QelXmppFramingOpenDestruct(&open);
}

}  // namespace

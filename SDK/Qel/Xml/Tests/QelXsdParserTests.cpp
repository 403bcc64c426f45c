#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xml/QelXml.h"
#include "Xml/Tests/QelXsdTestBinding.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RecordingConsumer;
using qel::test::RefusingAllocator;
using qel::test::RenderTestValue;

class QelXsdParserTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmlInitialize());
  }
  void TearDown() override {
    qel::test::SetTestBindingTrace(nullptr);
    qel::test::SetTestBindingRefusal(nullptr);
    QelXmlUninitialize();
    OsRuntimeTest::TearDown();
  }
};

// The rendering of the document's value, or "null".
std::string Read(const QelXsdParticle* const* root, const std::string& xml, QelUint flags = 0,
                 QelAllocator* allocator = nullptr, bool nonStrict = false) {
  CountingAllocator counting;
  if (allocator == nullptr) allocator = counting;
  QelXsdParser parser;
  if (QelXsdParserConstruct(&parser, root, flags, allocator) == nullptr) return "unbuilt";
  QelXsdParserSetNonStrict(&parser, nonStrict);
  void* value = QelXsdParserParse(&parser, xml.data(), xml.size());
  QelXsdParserDestruct(&parser);
  if (value == nullptr) return "null";
  std::string text = RenderTestValue(value);
  (*root)->destroy(value, allocator);
  return text;
}

bool Logged(const RecordingConsumer& log, const std::string& message) {
  for (const std::string& m : log.messages()) {
    if (m == message) return true;
  }
  return false;
}

using qel::test::kTestAllRoot;
using qel::test::kTestDerivedRoot;
using qel::test::kTestDocRoot;
using qel::test::kTestKeptRoot;
using qel::test::kTestLenientRoot;
using qel::test::kTestMultiRoot;
using qel::test::kTestNestedRoot;
using qel::test::kTestPairRoot;
using qel::test::kTestRawRoot;
using qel::test::kTestSeqOptRoot;
using qel::test::kTestStreamRoot;
using qel::test::kTestValuesRoot;

TEST_F(QelXsdParserTest, DocumentsBecomeValuesThroughTheBindingsCallbacks) {
  struct Case {
    const QelXsdParticle* const* root;
    const char* xml;
    const char* value;
  } cases[] = {
      {&kTestDocRoot, "<doc id='7' n='-3' flag='TRUE'><title>Hello</title></doc>",
       "doc([id=7 n=-3 flag=true] title=Hello)"},
      {&kTestDocRoot,
       "<?xml version='1.0'?>\n<doc>\n <title>T</title>\n <item key='k'>x<a>5</a>y</item><item><b>&lt;</b></item>"
       "<note>n</note><zz q='1'>in<zz/></zz></doc>",
       "doc(title=T item([key=k] a=5 \"xy\") item(b=<) note=n any:<zz q=\"1\">in<zz></zz></zz>)"},
      {&kTestDocRoot, "<doc><title/></doc>", "doc(title=)"},
      {&kTestDocRoot, "<doc><item/></doc>", "null"},  // title is required
      {&kTestDocRoot, "<other/>", "null"},
      {&kTestPairRoot, "<pair><a>1</a><b>x</b></pair>", "pair(a=1 b=x)"},
      {&kTestPairRoot, "<pair><b>x</b><a>1</a></pair>", "null"},
      {&kTestSeqOptRoot, "<seqopt><b>x</b></seqopt>", "seqopt(b=x)"},
      {&kTestSeqOptRoot, "<seqopt><b>x</b><a>1</a></seqopt>", "null"},
      {&kTestMultiRoot, "<multi><p>1</p><p>2</p><p>3</p><q/></multi>", "multi(p=1 p=2 p=3 q=)"},
      {&kTestMultiRoot, "<multi><p>1</p></multi>", "null"},
      {&kTestMultiRoot, "<multi><p>1</p><q/></multi>", "null"},
      {&kTestAllRoot, "<all><b>x</b><a>1</a></all>", "all(b=x a=1)"},
      {&kTestAllRoot, "<all><b>x</b></all>", "null"},
      // A member met again beyond its count is refused, not overwritten.
      {&kTestAllRoot, "<all><a>1</a><b>x</b><a>2</a></all>", "null"},
      {&kTestAllRoot, "<all><b>x</b><a>1</a><b>y</b></all>", "null"},
      {&kTestLenientRoot, "<lenient><b>x</b></lenient>", "lenient(b=x)"},
      {&kTestKeptRoot, "<kept><x a='&lt;' b=\"'\">1 &amp; 2<![CDATA[<>]]></x><y/></kept>",
       "kept(any:<x a=\"&lt;\" b=\"&apos;\">1 &amp; 2&lt;></x> any:<y></y>)"},
      {&kTestKeptRoot, "<kept><p:x xmlns:p='urn:p' xmlns='urn:d'><x><y/></x></p:x></kept>",
       "kept(any:<p:x xmlns=\"urn:d\" xmlns:p=\"urn:p\"><x><y></y></x></p:x>)"},
      // Prefix declarations are kept in prefix order, however many there are.
      {&kTestKeptRoot, "<kept><x xmlns:c='3' xmlns:a='1' xmlns:e='5' xmlns:b='2' xmlns:d='4'/></kept>",
       "kept(any:<x xmlns:a=\"1\" xmlns:b=\"2\" xmlns:c=\"3\" xmlns:d=\"4\" xmlns:e=\"5\"></x>)"},
      // Records reused from one start tag to the next keep no attribute of the last one.
      {&kTestKeptRoot, "<kept><x a='1' b='2' c='3'/><y d='4'/><z/><w e='5' f='6' g='7' h='8' i='9'/><v j=''/></kept>",
       "kept(any:<x a=\"1\" b=\"2\" c=\"3\"></x> any:<y d=\"4\"></y> any:<z></z> "
       "any:<w e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\"></w> any:<v j=\"\"></v>)"},
      {&kTestRawRoot, "<raw>a<b c='d'>&amp;</b></raw>", "raw=a<b c=\"d\">&amp;</b>"},
      // A base type's attributes are not read from the derived element.
      {&kTestDerivedRoot, "<derived base='B'><x>1</x><y>2</y></derived>", "derived(base(x=1) y=2)"},
      {&kTestDerivedRoot, "<derived><y>2</y></derived>", "null"},
      {&kTestValuesRoot,
       "<values i='12' u8='300'><i>-4</i><u>-1</u><b>false</b><f>2.5</f><bin>Zm9v\nYg==</bin></values>",
       "values([i=12 u8=44] i=-4 u=4294967295 b=false f=2.5 bin=0x666f6f62)"},
      {&kTestNestedRoot, "<nested><nested><nested/></nested></nested>", "nested(nested(nested()))"},
      {&kTestDocRoot, "&lt;doc&gt;&lt;title&gt;x&lt;/title&gt;&lt;/doc&gt;", "null"},  // "&gt;" stays
      {&kTestDocRoot, "&lt;doc>&lt;title>&quot;&amp;amp;&lt;/title>&lt;/doc>", "doc(title=\"&)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.root, c.xml), c.value) << c.xml;
}

TEST_F(QelXsdParserTest, SequencesMayBeReadAsAllGroups) {
  EXPECT_EQ(Read(&kTestPairRoot, "<pair><b>x</b><a>1</a></pair>", QEL_XSDPARSER_SequenceAsAll), "pair(b=x a=1)");
}

TEST_F(QelXsdParserTest, RefusalsAreLoggedWithTheirPlace) {
  RecordingConsumer log("warning@QelXsdParser");
  EXPECT_EQ(Read(&kTestPairRoot, "<pair><b>x</b></pair>"), "null");
  EXPECT_TRUE(Logged(log, "Error processing b."));
  EXPECT_TRUE(Logged(log, "Parsing failed on <b> at line 1 column 10"));
  EXPECT_TRUE(Logged(log, "Stack Dump\n\t<pair.1>\n"));
  EXPECT_TRUE(Logged(log, "Cannot recover parser from error"));
  log.clear();
  EXPECT_EQ(Read(&kTestMultiRoot, "<multi><p>1</p></multi>"), "null");
  EXPECT_TRUE(Logged(log, "Count mismatch."));
  EXPECT_TRUE(Logged(log, "Parsing failed on </multi> at line 1 column 24"));
  log.clear();
  EXPECT_EQ(Read(&kTestAllRoot, "<all><b>x</b></all>"), "null");
  EXPECT_TRUE(Logged(log, "In <all>, missing element"));
  log.clear();
  EXPECT_EQ(Read(&kTestDocRoot, "<nodoc/>"), "null");
  EXPECT_TRUE(Logged(log, "Parsing failed on <nodoc> at line 1 column 8"));
}

TEST_F(QelXsdParserTest, UndeclaredAttributesFailOrWarnByStrictness) {
  RecordingConsumer log("warning@QelXsdParser");
  EXPECT_EQ(Read(&kTestPairRoot, "<pair x='1'><a>1</a><b/></pair>"), "pair(a=1 b=)");  // no attribute particle
  EXPECT_EQ(Read(&kTestDocRoot, "<doc zz='1'><title/></doc>"), "null");
  EXPECT_TRUE(Logged(log, "Attribute [zz=1] not found."));
  log.clear();
  EXPECT_EQ(Read(&kTestDocRoot, "<doc zz='1'><title/></doc>", 0, nullptr, true), "doc(title=)");
  EXPECT_TRUE(Logged(log, "Attribute [zz=1] not found. Proceeding since the parsing is not strict."));
  // Namespace declarations are no attributes, whatever their letter case.
  EXPECT_EQ(Read(&kTestDocRoot, "<doc XMLNS:p='u' xmlnsfoo='v' xmlns='w'><title/></doc>"), "doc(title=)");
}

TEST_F(QelXsdParserTest, ValidationIsLoggedOrFatalByFlags) {
  RecordingConsumer log("warning@QelXsdParser");
  const char* xml = "<values u8='300'><i>12 </i></values>";
  EXPECT_EQ(Read(&kTestValuesRoot, xml), "values([u8=44] i=12)");
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(Read(&kTestValuesRoot, xml, QEL_XSDPARSER_Validate), "values([u8=44] i=12)");
  EXPECT_TRUE(Logged(log, "Data validation failed for attribute <u8=300> at line 1 column 18"));
  EXPECT_TRUE(Logged(log, "Data validation failed for simpletype <i=12 > at line 1 column 28"));
  EXPECT_EQ(Read(&kTestValuesRoot, xml, QEL_XSDPARSER_Validate | QEL_XSDPARSER_ValidationFatal), "null");
  EXPECT_EQ(
      Read(&kTestValuesRoot, "<values><i>12 </i></values>", QEL_XSDPARSER_Validate | QEL_XSDPARSER_ValidationFatal),
      "null");
}

TEST_F(QelXsdParserTest, EveryValueIsCreatedSetAndDestroyedInOrder) {
  std::vector<std::string> trace;
  qel::test::SetTestBindingTrace(&trace);
  EXPECT_EQ(Read(&kTestMultiRoot, "<multi><p>1</p><p>2</p><p>3</p></multi>"), "multi(p=1 p=2 p=3)");
  qel::test::SetTestBindingTrace(nullptr);
  const std::vector<std::string> expected = {
      "create P:multi",
      "create T:Multi",
      "create P:group",
      "create G:sequence",
      "create P:p",
      "set P:p <- simple",
      "set P:p <- simple",
      "set P:p <- simple",
      "set G:sequence <- P:p",
      "destroy P:p",
      "set P:group <- G:sequence",
      "destroy G:sequence",
      "set T:Multi <- P:group",
      "destroy P:group",
      "set P:multi <- T:Multi",
      "destroy T:Multi",
      "destroy P:multi",
  };
  EXPECT_EQ(trace, expected);
}

TEST_F(QelXsdParserTest, AFailedHandOverFailsTheDocument) {
  RecordingConsumer log("warning@QelXsdParser");
  qel::test::SetTestBindingRefusal("G:sequence");
  EXPECT_EQ(Read(&kTestPairRoot, "<pair><a>1</a><b>x</b></pair>"), "null");
  EXPECT_TRUE(Logged(log, "Parsing failed on </a> at line 1 column 15"));
}

TEST_F(QelXsdParserTest, NamespacesOfQualifiedElementsMustMatch) {
  RecordingConsumer log("warning@QelXsdParser");
  struct Case {
    const char* xml;
    bool read;
  } cases[] = {
      {"<s:stream xmlns:s='urn:test:streams' xmlns='jabber:client'><iq/></s:stream>", true},
      {"<s:stream xmlns:s='urn:test:streams' xmlns:c='jabber:client'><c:iq/></s:stream>", true},
      {"<stream xmlns='urn:test:streams'><iq xmlns='jabber:client'/></stream>", true},
      {"<stream xmlns='urn:other'/>", false},
      // An iq in the stream's namespace or another is not a stanza: the
      // stream skips it as an element it does not know.
      {"<stream xmlns='urn:test:streams'><iq/></stream>", true},
      {"<stream xmlns='urn:test:streams'><c:iq xmlns:c='urn:x'/></stream>", true},
      {"<stream><iq/></stream>", true},  // nothing declared: matched on names alone
  };
  for (const auto& c : cases) EXPECT_EQ(Read(&kTestStreamRoot, c.xml) != "null", c.read) << c.xml;
  EXPECT_TRUE(Logged(log, "Can't resolve the default NS for stream from the parser"));
}

// A reader fed a stream piece by piece, recording what its callbacks see.
struct Stream {
  QelXsdParser parser;
  std::vector<std::string> seen;
  bool keep = false;
  bool resetOnIq = false;

  bool built = false;

  explicit Stream(QelAllocator* allocator) {
    if (QelXsdParserConstruct(&parser, &kTestStreamRoot, 0, allocator) == nullptr) return;
    built = true;
    QelXsdParserSetUserData(&parser, this);
    QelXsdParserSetCompletionCallback(&parser, OnCompletion, nullptr);
  }
  // False when memory runs out.
  bool Register() {
    return QelXsdParserSetStartCallback(&parser, "stream", OnStart) &&
           QelXsdParserSetElementCallback(&parser, "iq", "jabber:client", OnElement) &&
           QelXsdParserSetElementCallback(&parser, "message", "jabber:client", OnElement);
  }
  ~Stream() {
    if (built) QelXsdParserDestruct(&parser);
  }

  static void OnStart(QelXsdParser*, const char* element, const char* type, void* value, void* user) {
    static_cast<Stream*>(user)->seen.push_back(std::string("start ") + element + " " + type + " " +
                                               RenderTestValue(value));
  }
  static void OnElement(QelXsdParser* parser, const char* element, const char* ns, const char* type, void* value,
                        QelBool* keep, void* user) {
    auto* self = static_cast<Stream*>(user);
    self->seen.push_back(std::string(ns) + "#" + element + " " + type + " " + RenderTestValue(value));
    *keep = self->keep;
    if (self->resetOnIq && std::string(element) == "iq") QelXsdParserReset(parser);
  }
  static void OnCompletion(QelXsdParser*, void* value, void* user) {
    static_cast<Stream*>(user)->seen.push_back("done " + RenderTestValue(value));
  }

  bool Feed(const std::string& bytes) {
    QelXmlParserInput input;
    QelXmlParserInputConstructBuffer(&input, bytes.data(), bytes.size(), false);
    return QelXsdParserParseStream(&parser, &input);
  }
};

TEST_F(QelXsdParserTest, StreamsReportTheirStartAndEachStanzaAsItEnds) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  EXPECT_TRUE(stream.Feed("<stream:stream xmlns:stream='urn:test:streams' xmlns='jabber:client' to='x' "));
  EXPECT_TRUE(stream.seen.empty());
  EXPECT_TRUE(stream.Feed("version='1.0'>"));
  EXPECT_EQ(stream.seen, std::vector<std::string>{"start stream Stream [to=x version=1.0]"});
  EXPECT_TRUE(stream.Feed("<iq type='get' id='1'><query><x/></query></i"));
  EXPECT_EQ(stream.seen.size(), 1u);
  EXPECT_TRUE(stream.Feed("q><message type='chat'><body>hi</body></message>"));
  const std::vector<std::string> expected = {"start stream Stream [to=x version=1.0]",
                                             "jabber:client#iq Iq [type=get id=1] query(any:<x></x>)",
                                             "jabber:client#message Message [type=chat] body=hi"};
  EXPECT_EQ(stream.seen, expected);
  stream.keep = true;
  EXPECT_TRUE(stream.Feed("<iq type='set'/></stream:stream>"));
  ASSERT_EQ(stream.seen.size(), 5u);
  // The streamed group keeps nothing in the stream's value.
  EXPECT_EQ(stream.seen[4], "done stream([to=x version=1.0])");
}

// The reader remembers which callback each element has: registering or
// replacing one between stanzas must still reach the next stanza.
TEST_F(QelXsdParserTest, CallbacksRegisteredMidStreamTakeEffectAtTheNextStanza) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && QelXsdParserSetStartCallback(&stream.parser, "stream", Stream::OnStart));
  EXPECT_TRUE(
      stream.Feed("<stream:stream xmlns:stream='urn:test:streams' xmlns='jabber:client' to='x'>"
                  "<iq type='get' id='1'/>"));
  EXPECT_EQ(stream.seen, std::vector<std::string>{"start stream Stream [to=x]"});
  ASSERT_TRUE(QelXsdParserSetElementCallback(&stream.parser, "iq", "jabber:client", Stream::OnElement));
  EXPECT_TRUE(stream.Feed("<iq type='get' id='2'/>"));
  ASSERT_EQ(stream.seen.size(), 2u);
  EXPECT_EQ(stream.seen[1], "jabber:client#iq Iq [type=get id=2]");
  constexpr QelXsdParserElementCallback kReplaced = [](QelXsdParser*, const char* element, const char*, const char*,
                                                       void*, QelBool*, void* user) {
    static_cast<Stream*>(user)->seen.push_back(std::string("replaced ") + element);
  };
  ASSERT_TRUE(QelXsdParserSetElementCallback(&stream.parser, "iq", "jabber:client", kReplaced));
  ASSERT_TRUE(QelXsdParserSetStartCallback(&stream.parser, "stream", nullptr));
  EXPECT_TRUE(
      stream.Feed("<iq type='get' id='3'/></stream:stream>"
                  "<stream:stream xmlns:stream='urn:test:streams' xmlns='jabber:client' to='y'>"));
  ASSERT_EQ(stream.seen.size(), 4u);
  EXPECT_EQ(stream.seen[2], "replaced iq");
  EXPECT_EQ(stream.seen[3].rfind("done ", 0), 0u);
}

TEST_F(QelXsdParserTest, AFailedStanzaIsDroppedAndTheStreamGoesOn) {
  RecordingConsumer log("warning@QelXsdParser");
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'>"));
  // Unknown child, undeclared attribute, a nested element of the stanza's
  // own name, and a failing end tag: each stanza is dropped alone.
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client'><bogus><iq/></bogus></iq>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' what='x'><query/></iq>"));
  EXPECT_TRUE(stream.Feed("<message xmlns='jabber:client'><body>1</body><body>2</body></message>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='ok'/>"));
  ASSERT_FALSE(stream.seen.empty());
  EXPECT_EQ(stream.seen.back(), "jabber:client#iq Iq [id=ok]");
  int recoveries = 0;
  for (const std::string& m : log.messages()) recoveries += m == "Recovery complete, ready to parse elements";
  EXPECT_EQ(recoveries, 3);
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Ok);
}

// An element the stream does not name (an extension of the stream, before
// the first stanza or between two) is reported and skipped with its
// content, however it nests; the stream reads on.
TEST_F(QelXsdParserTest, AnElementTheStreamDoesNotKnowCostsOnlyItself) {
  RecordingConsumer log("warning@QelXsdParser");
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'><r xmlns='urn:xmpp:sm:3'/>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='a'/>"));
  EXPECT_TRUE(stream.Feed("<x:ext xmlns:x='urn:example'><iq xmlns='jabber:client' id='in'/></x:ext>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='b'/>"));
  EXPECT_EQ(stream.seen, (std::vector<std::string>{"start stream Stream ", "jabber:client#iq Iq [id=a]",
                                                   "jabber:client#iq Iq [id=b]"}));
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Ok);
  EXPECT_TRUE(Logged(log, "Unknown element <r> in the stream at line 1 column 59"));
  EXPECT_TRUE(Logged(log, "Unknown element <x:ext> in the stream at line 1 column 123"));
}

// Nesting beyond what the tokenizer keeps costs the stanza holding it, not
// the stream; a document with nothing streamed to recover at fails whole.
TEST_F(QelXsdParserTest, AStanzaNestedTooDeepIsDroppedAndTheStreamGoesOn) {
  RecordingConsumer log("warning@QelXsdParser");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<k>";
  for (int i = 0; i < 300; ++i) deep += "</k>";
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'><iq xmlns='jabber:client' id='deep'><query>" + deep +
                          "</query></iq>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='ok'/>"));
  EXPECT_EQ(stream.seen, (std::vector<std::string>{"start stream Stream ", "jabber:client#iq Iq [id=ok]"}));
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Ok);
  EXPECT_TRUE(Logged(log, "Elements nest deeper than the tokenizer keeps at <k>"));
  EXPECT_EQ(Read(&kTestKeptRoot, "<kept>" + deep + "</kept>"), "null");
}

// Names and attribute values the tokenizer may have cut are not taken as
// they came: the stanza holding one is dropped, the next arrives, even when
// the dropped one is the stream's first.
TEST_F(QelXsdParserTest, NamesAndValuesAtTheTokenizersLimitsFailTheirStanza) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  const std::string longName(QEL_XMLPARSER_NAME_LIMIT, 'n');
  const std::string longValue(QEL_XMLPARSER_VALUE_LIMIT, 'v');
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'>"));
  for (const std::string& stanza :
       {"<iq xmlns='jabber:client' id='" + longValue + "'/>", "<iq xmlns='jabber:client' " + longName + "='1'/>",
        "<iq xmlns='jabber:client'><query><" + longName + "/></query></iq>",
        "<iq xmlns='jabber:client'><query><k a='" + longValue + "x'/></query></iq>"}) {
    SCOPED_TRACE(stanza.substr(0, 40));
    const std::size_t seen = stream.seen.size();
    EXPECT_TRUE(stream.Feed(stanza));
    EXPECT_EQ(stream.seen.size(), seen);
    EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='ok'/>"));
    EXPECT_EQ(stream.seen.back(), "jabber:client#iq Iq [id=ok]");
  }
  // One byte less is kept whole.
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client' id='" + longValue.substr(1) + "'/>"));
  EXPECT_EQ(stream.seen.back(), "jabber:client#iq Iq [id=" + longValue.substr(1) + "]");
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Ok);
}

TEST_F(QelXsdParserTest, ResetsFromCallbacksTakeEffectAtTheNextEvent) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  stream.resetOnIq = true;
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'><iq xmlns='jabber:client'/>"));
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_ResetPending);
  // The stream starts again from its first element.
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams' to='again'>"));
  EXPECT_EQ(stream.seen.back(), "start stream Stream [to=again]");
}

TEST_F(QelXsdParserTest, TokenizerErrorsPutTheReaderInError) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  EXPECT_FALSE(stream.Feed("<stream><a></b>"));
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Error);
  EXPECT_FALSE(stream.Feed("<stream/>"));
  QelXsdParserReset(&stream.parser);
  EXPECT_TRUE(stream.Feed("<stream to='1'>"));
  EXPECT_EQ(stream.seen.back(), "start stream Stream [to=1]");
}

TEST_F(QelXsdParserTest, TextBeyondTheCapFailsTheElement) {
  CountingAllocator allocator;
  Stream stream(allocator);
  ASSERT_TRUE(stream.built && stream.Register());
  QelXsdParserSetMaxTextLength(&stream.parser, 100);
  EXPECT_EQ(QelXsdParserGetMaxTextLength(&stream.parser), 100u);
  const std::string message = "<message xmlns='jabber:client'";
  EXPECT_TRUE(stream.Feed("<stream xmlns='urn:test:streams'>" + message + "><body>" + std::string(101, 'x') +
                          "</body></message>"));
  EXPECT_TRUE(stream.Feed(message + "><body>" + std::string(100, 'y') + "</body></message>"));
  ASSERT_EQ(stream.seen.size(), 2u);
  EXPECT_EQ(stream.seen[1], "jabber:client#message Message body=" + std::string(100, 'y'));
  // So are start tags, and kept markup.
  EXPECT_TRUE(stream.Feed(message + " type='" + std::string(100, 't') + "'/>"));
  EXPECT_TRUE(stream.Feed("<iq xmlns='jabber:client'><query><k>" + std::string(100, 'k') + "</k></query></iq>"));
  EXPECT_EQ(stream.seen.size(), 2u);
  EXPECT_EQ(stream.parser.state, QEL_XSDPARSERSTATE_Ok);
}

TEST_F(QelXsdParserTest, DeepNestingStopsAtTheFrameLimit) {
  RecordingConsumer log("warning@QelXsdParser");
  std::string xml;
  for (int i = 0; i < 100; ++i) xml += "<nested>";
  for (int i = 0; i < 100; ++i) xml += "</nested>";
  EXPECT_EQ(Read(&kTestNestedRoot, xml), "null");
  EXPECT_TRUE(Logged(log, "The content model nests deeper than 200 frames"));
}

TEST_F(QelXsdParserTest, AccessorsAndCallbackRegistrations) {
  CountingAllocator allocator;
  QelXsdParser parser;
  ASSERT_NE(QelXsdParserConstruct(&parser, &kTestDocRoot, QEL_XSDPARSER_Validate, allocator), nullptr);
  EXPECT_EQ(QelXsdParserGetAllocator(&parser), allocator.get());
  EXPECT_FALSE(QelXsdParserGetNonStrict(&parser));
  EXPECT_EQ(QelXsdParserGetPendingElement(&parser), nullptr);
  QelXsdParserCompletionCallback callback = nullptr;
  void* data = &parser;
  QelXsdParserGetCompletionCallback(&parser, &callback, &data);
  EXPECT_EQ(callback, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(QelXsdParserGetDefaultNamespace(&parser), nullptr);
  EXPECT_EQ(QelXsdParserGetNsPrefixMapping(&parser, "p"), nullptr);
  QelXsdParserLock(&parser);
  QelXsdParserUnlock(&parser);
  EXPECT_TRUE(QelXsdParserSetElementCallback(&parser, "a", nullptr, nullptr));
  EXPECT_TRUE(QelXsdParserSetElementCallback(&parser, "a", nullptr, nullptr));  // replaced
  EXPECT_EQ(QelUnordered_QelString__QelVoidPtrSize(&parser.elementCallbacks), 1u);
  QelXsdParserDestruct(&parser);
  void* value = QelXsdParseString("<doc><title>t</title></doc>", &kTestDocRoot, allocator);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(RenderTestValue(value), "doc(title=t)");
  kTestDocRoot->destroy(value, allocator);
}

TEST_F(QelXsdParserTest, MemoryRunningOutFailsInAnOrderlyWay) {
  const std::string xml =
      "<doc id='7' n='1' xmlns:p='urn:p'><title>Hello</title><item key='k'>x<a>5</a></item>"
      "<p:zz q='&amp;'><y/>text</p:zz></doc>";
  const std::size_t runs = ForEachRefusal([&](RefusingAllocator& allocator) {
    // Under refusals a string conversion may lose its text (and log that);
    // only a run without refusal must give the whole value. The kept element
    // takes along the declaration of the prefix its ancestor made.
    const std::string value = Read(&kTestDocRoot, xml, 0, allocator);
    if (allocator.refused() == 0) {
      EXPECT_EQ(value,
                "doc([id=7 n=1] title=Hello item([key=k] a=5 \"x\") any:<p:zz q=\"&amp;\" xmlns:p=\"urn:p\"><y></y>"
                "text</p:zz>)");
    }
  });
  EXPECT_GT(runs, 30u);
  ForEachRefusal([&](RefusingAllocator& allocator) {
    Stream stream(allocator);
    if (!stream.built || !stream.Register()) return;
    stream.Feed("<stream to='a'><iq id='1'><query><k/></query></iq><message><body>b</body></message>");
  });
}

// The messages of every failure path the tests above take, each recorded
// with the name of the reader function that logs it.
TEST_F(QelXsdParserTest, EveryRecordNamesTheReaderFunctionThatLogsIt) {
  RecordingConsumer log("debug@QelXsdParser");
  Read(&kTestPairRoot, "<pair><b>x</b></pair>");
  Read(&kTestMultiRoot, "<multi><p>1</p></multi>");
  Read(&kTestAllRoot, "<all><b>x</b></all>");
  Read(&kTestDocRoot, "<doc zz='1'><title/></doc>");
  Read(&kTestDocRoot, "<doc zz='1'><title/></doc>", 0, nullptr, true);
  Read(&kTestValuesRoot, "<values u8='300'><i>12 </i></values>", QEL_XSDPARSER_Validate);
  Read(&kTestStreamRoot, "<stream xmlns='urn:test:streams'><c:iq xmlns:c='urn:x'/></stream>");
  Read(&kTestStreamRoot, "<s:stream xmlns:s='urn:test:streams'><p:iq/></s:stream>");
  Read(&kTestStreamRoot, "<stream><iq/></stream>");
  Read(&kTestPairRoot, "<pair><a>1</b></pair>");  // the tokenizer fails
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "<nested>";
  Read(&kTestNestedRoot, nested);
  {
    CountingAllocator allocator;
    Stream stream(allocator);
    ASSERT_TRUE(stream.built && stream.Register());
    QelXsdParserSetMaxTextLength(&stream.parser, 100);
    stream.Feed("<stream xmlns='urn:test:streams'><iq xmlns='jabber:client'><bogus/></iq>");
    stream.Feed("<message xmlns='jabber:client'><body>" + std::string(101, 'x') + "</body></message>");
    stream.Feed("<message xmlns='jabber:client' type='" + std::string(100, 't') + "'/>");
    stream.Feed("<iq xmlns='jabber:client'><query><k a='" + std::string(96, 'k') + "'/></query></iq>");
    QelXsdParserSetMaxTextLength(&stream.parser, QEL_XSDPARSER_DEFAULT_MAX_TEXT);
    stream.Feed("<iq xmlns='jabber:client'><query>" + nested + nested + "</query></iq>");
  }
  const std::set<std::string> readerFunctions = {
      "StartElemHdlr",
      "AttrHdlr",
      "CharHdlr",
      "EndOfStartElemHdlr",
      "EndElementNs",
      "StartElementNs",
      "StackFrameStartElementNs",
      "StackFrameEndElementNs",
      "StackFrameProcessValue",
      "StackFrameDestroy",
      "StackDump_",
      "ComplexTypeStartElementNs",
      "ComplexTypeMatchElement",
      "RegularElementMatchElement",
      "SimpleTypeEndElementNs",
      "SimpleTypeProcessAttribute",
      "AttrSetProcessAttribute",
      "AllStackFrameCheckChildCount",
      "AllStackFrameUpdateChildCount",
      "QelXsdParserGetNsPrefixMapping",
  };
  std::multimap<std::string, std::string> functionsOf;
  for (const auto& record : log.records()) {
    EXPECT_EQ(readerFunctions.count(record.function), 1u) << record.function << ": " << record.message;
    EXPECT_NE(record.message.rfind("XML: ", 0), 0u) << record.message;  // the tokenizer's text is its own
    functionsOf.emplace(record.message, record.function);
  }
  const std::pair<std::string, std::string> expected[] = {
      {"Parsing failed on <b> at line 1 column 10", "StartElementNs"},
      {"Parsing failed on </multi> at line 1 column 24", "EndElementNs"},
      {"Can't resolve the default NS for stream from the parser", "RegularElementMatchElement"},
      {"Can't resolve the prefix p from the parser", "RegularElementMatchElement"},
      {"Not able to find a mapping for the namespace prefix p", "QelXsdParserGetNsPrefixMapping"},
      {"The content model nests deeper than 200 frames", "StackFrameStartElementNs"},
      {"Text exceeds 100 bytes or memory at line 1 column 212", "CharHdlr"},
      {"The start tag of <message> exceeds 100 bytes or memory", "EndOfStartElemHdlr"},
      {"Kept text of <k> exceeds 100 bytes or memory", "StackFrameStartElementNs"},
      {"Recovery complete, ready to parse elements", "EndElementNs"},
      {"Elements nest deeper than the tokenizer keeps at <nested>", "StartElemHdlr"},
  };
  for (const auto& [message, function] : expected) {
    const auto [first, last] = functionsOf.equal_range(message);
    ASSERT_NE(first, last) << message;
    for (auto it = first; it != last; ++it) EXPECT_EQ(it->second, function) << message;
  }
}

}  // namespace

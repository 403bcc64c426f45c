#include "Support/QelTestAllocators.h"
#include "Xml/QelXmlParser.h"
#include "Xml/Tests/QelXmlTokenizerTrace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Feeding;
using qel::test::ForEachRefusal;
using qel::test::Joined;
using qel::test::RefusingAllocator;
using qel::test::Tokenize;
using qel::test::TokenizerRun;

// Every way of feeding the bytes must give the same run.
std::vector<Feeding> Feedings() {
  return {{Feeding::kWhole, {}},
          {Feeding::kBytes, {}},
          {Feeding::kChunks, {1}},
          {Feeding::kChunks, {3, 0, 7, 1}},
          {Feeding::kChunks, {1000, 1, 29}}};
}

struct Case {
  const char* input;
  const char* events;  // joined with '|'
  const char* error;   // "" when the parse succeeds
};

const Case kCases[] = {
    {"<a/>", "T:|S:a|>:a|E:a", ""},
    {"<a></a>", "T:|S:a|>:a|T:|E:a", ""},
    {"< a ></ a >", "T:|S:a|>:a|T:|E:a", ""},
    {"<a>&amp;lt;</a>", "T:|S:a|>:a|T:|T:&lt;|E:a", ""},
    {"<a>&#65;&#x42;</a>", "T:|S:a|>:a|T:|T:A|T:B|E:a", ""},
    {"<a>&#x1F600;</a>", "T:|S:a|>:a|T:|T:\xF0\x9F\x98\x80|E:a", ""},
    {"<a>&#0;&#;&#x;x</a>", "T:|S:a|>:a|T:|T:|T:|T:x|E:a", ""},
    {"<a>&#X42;</a>", "T:|S:a|>:a|T:", "XML: Invalid Character Reference"},
    {"<a>&#x4G;</a>", "T:|S:a|>:a|T:", "XML: Invalid Character Reference"},
    {"<a>&#1114112;</a>", "T:|S:a|>:a|T:", "XML: Invalid Character Reference"},
    {"<a>&#12a;</a>", "T:|S:a|>:a|T:", "XML: Invalid Character Reference"},
    {"<a>&#99999999999999999999999;</a>", "T:|S:a|>:a|T:", "XML: Invalid Character Reference"},
    {"<a x='1'y='2'>", "T:|S:a|A:x=1|A:y=2|>:a", "XML: Missing end-tag(s)"},
    {"<a x='say \"hi\"' y=\"it's\"/>", "T:|S:a|A:x=say \"hi\"|A:y=it's|>:a|E:a", ""},
    {"<a x='&lt;&#65;&quot;<'/>", "T:|S:a|A:x=<A\"<|>:a|E:a", ""},
    {"<a b='1' b='2'/>", "T:|S:a|A:b=1", "XML: Duplicate attribute"},
    {"<a bb='1' c='2' bb='3'>", "T:|S:a|A:bb=1|A:c=2", "XML: Duplicate attribute"},
    {"<a b='1' bb='2' xb='3' x:b='4'/><c b='5'/>", "T:|S:a|A:b=1|A:bb=2|A:xb=3|A:x:b=4|>:a|E:a|T:|S:c|A:b=5|>:c|E:c",
     ""},
    {"<a x=1>", "T:|S:a", "XML: Syntax error"},
    {"<a x>", "T:|S:a", "XML: Syntax error"},
    {"</a>", "T:", "XML: No End-Tag expected, but found End-Tag a"},
    {"<a></b>", "T:|S:a|>:a|T:", "XML: Expecting End-Tag a, but found End-Tag b"},
    {"<!DOCTYPE x>", "T:", "XML: Syntax error"},
    {"<a><![CDATA[x<&]]></a>", "T:|S:a|>:a|T:|T:x<&|T:|E:a", ""},
    {"<a><![CDATA[a]]]></a>", "T:|S:a|>:a|T:|T:a]|T:|E:a", ""},
    {"<a><![CDATA[a]b]]c]]></a>", "T:|S:a|>:a|T:|T:a]b]]c|T:|E:a", ""},
    {"<![FOO[x]]>", "T:", "XML: Syntax Error"},
    {"<?xml version='1.0'?><a/>", "T:|T:|S:a|>:a|E:a", ""},
    {"<?pi?>", "T:", "XML: Invalid Processing Instruction"},
    {"<?pi a?b?"
     "?>",
     "T:|P:pi|a?b?", ""},
    {"<!-- a - b -- c --->", "T:|C: a - b -- c -", ""},
    {"<a>&nbsp;</a>", "T:|S:a|>:a|T:|R:nbsp", "XML: Unknown entity reference nbsp"},
    {"<a", "T:", ""},
    {"<a>", "T:|S:a|>:a", "XML: Missing end-tag(s)"},
    {"text<a/>tail", "T:text|S:a|>:a|E:a", ""},
    {"<a/><b/>", "T:|S:a|>:a|E:a|T:|S:b|>:b|E:b", ""},
    {"<_x.y-z:w1/>", "T:|S:_x.y-z:w1|>:_x.y-z:w1|E:_x.y-z:w1", ""},
    {"<1a/>", "T:", "XML: Syntax error"},
    {"<a>\x80\xff</a>", "T:|S:a|>:a|T:\x80\xff|E:a", ""},
};

TEST(QelXmlParser, EventsAndErrorsAreTheSameForEveryFeeding) {
  for (const Case& c : kCases) {
    for (const Feeding& feeding : Feedings()) {
      CountingAllocator allocator;
      const TokenizerRun run = Tokenize(c.input, feeding, allocator);
      EXPECT_EQ(Joined(run.events), c.events) << c.input;
      EXPECT_EQ(run.ok, c.error[0] == '\0') << c.input;
      EXPECT_EQ(run.error, c.error) << c.input;
    }
  }
}

TEST(QelXmlParser, TextArrivesInChunksOf1024AtMost) {
  const std::string text(3000, 't');
  for (const Feeding& feeding : Feedings()) {
    CountingAllocator allocator;
    const TokenizerRun run = Tokenize("<a>" + text + "</a>", feeding, allocator);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.events.size(), 7u);
    EXPECT_EQ(run.events[3].size(), 2 + 1024u);
    EXPECT_EQ(run.events[4].size(), 2 + 1024u);
    EXPECT_EQ(run.events[5].size(), 2 + 952u);
  }
}

TEST(QelXmlParser, LongNamesAreCutAt64AndStillMatch) {
  const std::string name(70, 'n');
  CountingAllocator allocator;
  const TokenizerRun run = Tokenize("<" + name + "></" + name + ">", {}, allocator);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(Joined(run.events),
            "T:|S:" + name.substr(0, 64) + "|>:" + name.substr(0, 64) + "|T:|E:" + name.substr(0, 64));
}

// A full JID (up to 3071 bytes) fits whole.
TEST(QelXmlParser, ValuesCommentsAndInstructionsAreCutAt4096) {
  const std::string big(5000, 'v');
  for (const Feeding& feeding : Feedings()) {
    CountingAllocator allocator;
    const TokenizerRun run = Tokenize("<a x='" + big + "'><!--" + big + "--><?p " + big + "?></a>", feeding, allocator);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.events[2], "A:x=" + big.substr(0, 4096));
    EXPECT_EQ(run.events[5], "C:" + big.substr(0, 4096));
    EXPECT_EQ(run.events[7], "P:p|" + big.substr(0, 4094));
  }
}

// The names of one start tag are compared with one another, so their total
// is bounded as a value's length is.
TEST(QelXmlParser, AStartTagHoldsAttributeNamesOf4096BytesAtMost) {
  for (const auto& [count, ok] : {std::pair{500, true}, std::pair{520, false}}) {
    std::string tag = "<a";
    for (int i = 0; i < count; ++i) tag += " n" + std::to_string(100000 + i) + "=''";
    CountingAllocator allocator;
    const TokenizerRun run = Tokenize(tag + "/>", {}, allocator);
    EXPECT_EQ(run.ok, ok) << count;
    EXPECT_EQ(run.error, ok ? "" : "XML: Maximum attribute names length exceeded") << count;
  }
}

TEST(QelXmlParser, ReferenceNamesAreCutAt32) {
  CountingAllocator allocator;
  const TokenizerRun run = Tokenize("<a>&" + std::string(40, 'e') + ";</a>", {}, allocator);
  EXPECT_EQ(run.error, "XML: Unknown entity reference " + std::string(32, 'e'));
}

TEST(QelXmlParser, AtMost128ElementsAreOpen) {
  for (const int depth : {128, 129}) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    CountingAllocator allocator;
    const TokenizerRun run = Tokenize(text, {}, allocator);
    EXPECT_EQ(run.ok, depth == 128);
    EXPECT_EQ(run.error, depth == 128 ? "" : "XML: Maximum stack depth exceeded");
  }
}

// An owner that takes over-deep elements sees none of their events: the
// 129th element and everything in it are skipped, end tags there counted
// only, and events resume at the end tag of the 128th, wherever the bytes
// are cut.
TEST(QelXmlParser, ElementsBeyondTheLimitAreSkippedWholeWhenTheOwnerSaysSo) {
  std::string open;
  std::string close;
  for (int i = 0; i < 127; ++i) open += "<e>";
  for (int i = 0; i < 127; ++i) close += "</e>";
  struct Skip {
    const char* inside;  // the content of the 128th element
    const char* events;  // from the 128th element's start up to its end
    const char* error;
  };
  const Skip kSkips[] = {
      {"<d a='1'>t<f/><!--c--><?p q?><g><h>&amp;</x></y></z>u", "S:l|>:l|T:|D:d|T:u|E:l", ""},
      {"<d/>v", "S:l|>:l|T:|D:d|T:v|E:l", ""},
      {"<d><d/><d/></d><d/>", "S:l|>:l|T:|D:d|T:|D:d|T:|E:l", ""},
      // Syntax is still checked, and the skipped element must end.
      {"<d><f a=1></f></d>", "", "XML: Syntax error"},
      {"<d><f>", "", "XML: Expecting End-Tag l, but found End-Tag e"},
  };
  for (const Skip& skip : kSkips) {
    const std::string text = open + "<l>" + skip.inside + "</l>" + close;
    for (const Feeding& feeding : Feedings()) {
      CountingAllocator allocator;
      const TokenizerRun run = Tokenize(text, feeding, allocator, true);
      EXPECT_EQ(run.error, skip.error) << skip.inside;
      if (*skip.error != '\0') continue;
      // 127 openings (S, >, T each) before, 127 ends (T, E) after.
      ASSERT_GT(run.events.size(), 1u + 3 * 127 + 2 * 127);
      const std::vector<std::string> middle(run.events.begin() + 1 + 3 * 127, run.events.end() - 2 * 127);
      EXPECT_EQ(Joined(middle), skip.events) << skip.inside;
    }
  }
  // A stream cut off inside a skipped element misses its end tags.
  CountingAllocator allocator;
  EXPECT_EQ(Tokenize(open + "<l><d><d>", {}, allocator, true).error, "XML: Missing end-tag(s)");
}

TEST(QelXmlParser, PositionsCountTabsAsFourAndStopAtTheFailingByte) {
  struct Position {
    const char* input;
    QelUint line;
    QelUint column;
  };
  const Position positions[] = {
      {"<a>\n\n\t<1", 3, 7},        // tab at the start of line 3: 1 + 4, then '<' and '1'
      {"<a>\n\n\t$</a>\n<", 4, 2},  // the last '<' starts nothing: end of input inside a tag
      {"<a>\r\r</b>", 1, 10},       // CR is a column
      {"<a x=1", 1, 7},
  };
  for (const Position& p : positions) {
    for (const Feeding& feeding : Feedings()) {
      CountingAllocator allocator;
      const TokenizerRun run = Tokenize(p.input, feeding, allocator);
      EXPECT_EQ(run.line, p.line) << p.input;
      EXPECT_EQ(run.column, p.column) << p.input;
    }
  }
}

// A tokenizer with handlers that answer as told.
struct Answering {
  QelXmlParser parser;
  bool answer = false;
  bool writeReason = false;
  bool resetInHandler = false;
  int calls = 0;

  explicit Answering(QelAllocator* allocator) {
    EXPECT_NE(QelXmlParserConstruct(&parser, 4, this, allocator), nullptr);
  }
  ~Answering() { QelXmlParserDestruct(&parser); }

  static Answering* Of(QelXmlParser* parser) { return static_cast<Answering*>(parser->owner); }
  static QelBool Answer(QelXmlParser* parser) {
    Answering* self = Of(parser);
    ++self->calls;
    if (self->resetInHandler) QelXmlParserReset(parser);
    if (self->writeReason) QelStringAssignCStr(&parser->errorText, "XML: my reason");
    return self->answer;
  }
  bool Parse(const std::string& text) {
    QelXmlParserInput input;
    QelXmlParserInputConstructBuffer(&input, text.data(), text.size(), true);
    return QelXmlParserParse(&parser, &input);
  }
  std::string Error() const { return QelStringCStr(QelXmlParserGetErrorText(&parser)); }
};

TEST(QelXmlParser, EveryHandlerCanStopTheParse) {
  using Install = void (*)(QelXmlParser*);
  const std::pair<Install, const char*> handlers[] = {
      {[](QelXmlParser* p) {
         QelXmlParserSetStartElementHandler(p, [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
       },
       "<a/>"},
      {[](QelXmlParser* p) {
         QelXmlParserSetEndOfStartTagHandler(p, [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
       },
       "<a/>"},
      {[](QelXmlParser* p) {
         QelXmlParserSetEndElementHandler(p, [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
       },
       "<a></a>"},
      {[](QelXmlParser* p) {
         QelXmlParserSetAttributeHandler(
             p, [](QelXmlParser* q, const QelString*, const QelString*) { return Answering::Answer(q); });
       },
       "<a x=''/>"},
      {[](QelXmlParser* p) {
         QelXmlParserSetCharacterDataHandler(p, [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
       },
       "<a/>"},
      {[](QelXmlParser* p) {
         QelXmlParserSetCommentHandler(p, [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
       },
       "<!---->"},
  };
  for (const auto& [install, text] : handlers) {
    CountingAllocator allocator;
    Answering answering(allocator);
    install(&answering.parser);
    EXPECT_FALSE(answering.Parse(text)) << text;
    EXPECT_EQ(answering.Error(), "XML: Semantic error") << text;
    EXPECT_EQ(answering.parser.state, QEL_XMLPARSER_STOPPED);

    // A reason the handler wrote stays; so does an earlier error text.
    answering.writeReason = true;
    EXPECT_FALSE(answering.Parse(text));
    EXPECT_EQ(answering.Error(), "XML: my reason");
    answering.writeReason = false;
    QelStringAssignCStr(&answering.parser.errorText, "XML: earlier");
    EXPECT_FALSE(answering.Parse(text));
    EXPECT_EQ(answering.Error(), "XML: earlier");
  }
}

TEST(QelXmlParser, InstructionAndEntityHandlersDecideTheirMessages) {
  CountingAllocator allocator;
  Answering answering(allocator);
  QelXmlParserSetProcessingInstructionHandler(
      &answering.parser, [](QelXmlParser* q, const QelString*, const QelString*) { return Answering::Answer(q); });
  QelXmlParserSetEntityReferenceHandler(&answering.parser,
                                        [](QelXmlParser* q, const QelString*, void*) { return Answering::Answer(q); });
  EXPECT_FALSE(answering.Parse("<?pi data?>"));
  EXPECT_EQ(answering.Error(), "XML: Invalid Processing Instruction");
  answering.answer = true;
  EXPECT_TRUE(answering.Parse("<?pi data?>"));
  EXPECT_FALSE(answering.Parse("<a>&nbsp;</a>"));
  EXPECT_EQ(answering.Error(), "XML: Entity reference replacement not supported");
}

TEST(QelXmlParser, AHandlerMayResetTheTokenizer) {
  // Each reset forgets the open elements: what follows is a new document,
  // and the element being closed is not popped twice.
  CountingAllocator allocator;
  Answering closing(allocator);
  closing.answer = true;
  closing.resetInHandler = true;
  QelXmlParserSetEndElementHandler(&closing.parser,
                                   [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
  EXPECT_FALSE(closing.Parse("<a></a><b/><c><d/></c>"));
  EXPECT_EQ(closing.calls, 3);  // the reset at </d> leaves nothing for </c> to close
  EXPECT_EQ(closing.Error(), "XML: No End-Tag expected, but found End-Tag c");

  Answering opening(allocator);
  opening.answer = true;
  opening.resetInHandler = true;
  QelXmlParserSetEndOfStartTagHandler(&opening.parser,
                                      [](QelXmlParser* q, const QelString*) { return Answering::Answer(q); });
  EXPECT_TRUE(opening.Parse("<a/><b/>"));
  EXPECT_EQ(opening.calls, 2);
}

TEST(QelXmlParser, SuspendedParsesContinueWhereTheyStopped) {
  CountingAllocator allocator;
  const TokenizerRun run = Tokenize("<a b='1'>x&amp;y<!--c--></a>", {Feeding::kChunks, {0, 1, 0, 2}}, allocator);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(Joined(run.events), "T:|S:a|A:b=1|>:a|T:x|T:&y|C:c|T:|E:a");
}

TEST(QelXmlParser, ResetForgetsEverythingButTheErrorText) {
  CountingAllocator allocator;
  Answering answering(allocator);
  EXPECT_FALSE(answering.Parse("<a>\n</b>"));
  QelXmlParserReset(&answering.parser);
  EXPECT_EQ(answering.parser.line, 1u);
  EXPECT_EQ(answering.parser.column, 1u);
  EXPECT_EQ(answering.parser.state, 0);
  EXPECT_TRUE(QelVector_QelStringIsEmpty(&answering.parser.elementStack));
  EXPECT_EQ(answering.Error(), "XML: Expecting End-Tag a, but found End-Tag b");
  QelString copy;
  QelStringConstructDefault(&copy, allocator);
  EXPECT_TRUE(QelXmlParserCopyErrorText(&answering.parser, &copy));
  EXPECT_STREQ(QelStringCStr(&copy), "XML: Expecting End-Tag a, but found End-Tag b");
  QelStringDestruct(&copy);
  // A stopped tokenizer starts afresh on the next parse.
  EXPECT_TRUE(answering.Parse("<c/>"));
}

TEST(QelXmlParser, SettersReturnTheHandlerTheyReplace) {
  CountingAllocator allocator;
  Answering answering(allocator);
  QelXmlParserCommentHandler first = [](QelXmlParser*, const QelString*) -> QelBool { return true; };
  EXPECT_EQ(QelXmlParserSetCommentHandler(&answering.parser, first), nullptr);
  EXPECT_EQ(QelXmlParserSetCommentHandler(&answering.parser, nullptr), first);
}

TEST(QelXmlParser, ConstructionUndoesWhatItBuiltWhenMemoryRunsOut) {
  const std::size_t runs = ForEachRefusal([](RefusingAllocator& allocator) {
    QelXmlParser parser;
    if (QelXmlParserConstruct(&parser, 4, nullptr, allocator) != nullptr) QelXmlParserDestruct(&parser);
  });
  EXPECT_GT(runs, 5u);
}

TEST(QelXmlParser, ParsesFailInAnOrderlyWayWhenMemoryRunsOut) {
  std::string deep = "<?pi data?><r a='v'>";
  for (int i = 0; i < 40; ++i) deep += "<e" + std::to_string(i) + ">t&amp;";
  for (int i = 39; i >= 0; --i) deep += "</e" + std::to_string(i) + ">";
  deep += "<!--" + std::string(100, 'c') + "-->" + std::string(3000, 'x') + "</r>";
  ForEachRefusal([&](RefusingAllocator& allocator) {
    const TokenizerRun run = Tokenize(deep, {}, allocator);
    if (!run.ok && !run.error.empty()) {
      EXPECT_EQ(run.error.rfind("XML: ", 0), 0u) << run.error;
    }
  });
}

// Long runs of text, values, comments, CDATA and instructions are taken many
// bytes at once; line feeds and tabs anywhere in them, at every offset,
// must leave the position where byte-by-byte reading leaves it.
TEST(QelXmlParser, LongRunsCountLinesAndTabsAsSingleBytesDo) {
  const std::string openings[][2] = {
      {"<a>", "</a>"}, {"<a x='", "'/>"}, {"<!--", "-->"}, {"<a><![CDATA[", "]]></a>"}, {"<?p ", "?>"}};
  for (const auto& opening : openings) {
    for (std::size_t offset = 0; offset < 40; offset += 3) {
      std::string run(offset, 'r');
      for (int i = 0; i < 6; ++i) run += std::string(static_cast<std::size_t>(i * 5), 'w') + (i % 2 ? "\t" : "\n\t\n");
      const std::string text = opening[0] + run + opening[1] + "<1";
      CountingAllocator allocator;
      const TokenizerRun whole = Tokenize(text, {}, allocator);
      const TokenizerRun bytes = Tokenize(text, {Feeding::kBytes, {}}, allocator);
      EXPECT_FALSE(whole.ok) << text;
      EXPECT_EQ(whole.line, bytes.line) << text;
      EXPECT_EQ(whole.column, bytes.column) << text;
      EXPECT_EQ(Joined(whole.events), Joined(bytes.events)) << text;
    }
  }
}

// Random documents built from the grammar's pieces (and some noise) give the
// same events however they are cut.
TEST(QelXmlParser, RandomDocumentsGiveTheSameEventsInAnyChunks) {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"<a>",
                                           "</a>",
                                           "<b x='1' y=\"&lt;\">",
                                           "</b>",
                                           "<c/>",
                                           "text",
                                           "\n\t",
                                           "&amp;",
                                           "&#x41;",
                                           "<![CDATA[]]]>",
                                           "<!--x-->",
                                           "<?p d?>",
                                           "]]>",
                                           "&",
                                           "<",
                                           "'",
                                           "\"",
                                           "=",
                                           std::string(1100, 'z')};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 20);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    CountingAllocator allocator;
    const TokenizerRun whole = Tokenize(text, {}, allocator);
    std::vector<std::size_t> chunks;
    for (int i = 0; i < 5; ++i) chunks.push_back(random() % 9);
    const TokenizerRun cut = Tokenize(text, {Feeding::kChunks, chunks}, allocator);
    const TokenizerRun bytes = Tokenize(text, {Feeding::kBytes, {}}, allocator);
    for (const TokenizerRun* other : {&cut, &bytes}) {
      EXPECT_EQ(Joined(other->events), Joined(whole.events)) << text;
      EXPECT_EQ(other->ok, whole.ok) << text;
      EXPECT_EQ(other->error, whole.error) << text;
      EXPECT_EQ(other->line, whole.line) << text;
      EXPECT_EQ(other->column, whole.column) << text;
    }
  }
}

// A handler run for a buffered byte sees where the bytes after it start,
// and cutting the buffer there leaves them for a later parse.
struct Cutting {
  QelXmlParser parser;
  QelXmlParserInput* input = nullptr;
  const char* text = nullptr;
  std::vector<std::string> ends;  // name@offset just past the byte that ended it

  explicit Cutting(QelAllocator* allocator) {
    EXPECT_NE(QelXmlParserConstruct(&parser, 4, this, allocator), nullptr);
    QelXmlParserSetEndElementHandler(&parser, [](QelXmlParser* p, const QelString* name) -> QelBool {
      auto* self = static_cast<Cutting*>(p->owner);
      self->ends.push_back(std::string(QelStringCStr(name)) + "@" + std::to_string(self->input->next - self->text));
      if (QelStringEqualCStr(name, "b")) self->input->end = self->input->next;
      return true;
    });
  }
  ~Cutting() { QelXmlParserDestruct(&parser); }

  bool Parse(const std::string& bytes, QelSizeT from) {
    QelXmlParserInput source;
    QelXmlParserInputConstructBuffer(&source, bytes.data() + from, bytes.size() - from, false);
    input = &source;
    text = bytes.data();
    const bool parsed = QelXmlParserParse(&parser, &source);
    input = nullptr;
    return parsed;
  }
};

TEST(QelXmlParser, HandlersSeeTheBufferPositionAndMayCutItShort) {
  CountingAllocator allocator;
  {
    Cutting cutting(allocator);
    const std::string bytes = "<a><b/><b></b><c/></a>";
    ASSERT_TRUE(cutting.Parse(bytes, 0));
    EXPECT_EQ(Joined(cutting.ends), "b@6");
    ASSERT_TRUE(cutting.Parse(bytes, 6));
    EXPECT_EQ(Joined(cutting.ends), "b@6|b@14");
    ASSERT_TRUE(cutting.Parse(bytes, 14));
    EXPECT_EQ(Joined(cutting.ends), "b@6|b@14|c@17|a@22");
  }
  allocator.ExpectNoLeaks();
}

}  // namespace

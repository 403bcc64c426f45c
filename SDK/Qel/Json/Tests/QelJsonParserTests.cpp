// The parser: what it accepts and how it reads it back, where it fails and
// the one log line each failure leaves.
#include "Json/Tests/QelJsonTestSupport.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RecordingConsumer;
using qel::test::Reparsed;

class QelJsonParser : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelJsonInitialize());
  }
  void TearDown() override {
    QelJsonUninitialize();
    OsRuntimeTest::TearDown();
  }
};

TEST_F(QelJsonParser, AcceptedTextsAndTheirWrittenForm) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"[ ]", "[]"},
      {"{ \t}", "{}"},
      {" \t\n\r\f[1,2]and more", "[1,2]"},
      {"{\"a\":1}}", R"({"a":1})"},
      {"[1,]", "[1]"},
      {R"({"a":1,})", R"({"a":1})"},
      {"[1.50,-0,1e3]", "[1.50,-0,1e3]"},
      {"[0,-1,1E+2,1e-2,0.5,12345678901234567890123]", "[0,-1,1E+2,1e-2,0.5,12345678901234567890123]"},
      {"[true,false,null]", "[true,false,null]"},
      {"[ true , [ ] , { } ]", "[true,[],{}]"},
      {R"({"a" : { "b" : [ 1 , { "c" : null } ] } })", R"({"a":{"b":[1,{"c":null}]}})"},
      {R"(["\u00e9\u00E9"])", "[\"\xC3\xA9\xC3\xA9\"]"},
      {R"(["\u0041\u07ff\uffff"])", "[\"A\xDF\xBF\xEF\xBF\xBF\"]"},
      {R"(["a\u0000b"])", R"(["ab"])"},
      {R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\\/\b\f\n\r\t"])"},
      {"[\"raw\x01\xC3\xA9\"]", "[\"raw\\u0001\xC3\xA9\"]"},
      {R"({"\u0061":1})", R"({"a":1})"},
      // Surrogate pairs, as serializers escape characters beyond U+FFFF.
      {R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
      {R"(["\uD800\uDC00\uDBFF\uDFFF"])", "[\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"]"},
      {R"({"\ud83d\ude00":"a\ud83d\ude00b"})",
       "{\"\xF0\x9F\x98\x80\":\"a\xF0\x9F\x98\x80"
       "b\"}"},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    EXPECT_EQ(Reparsed(c.text, allocator), c.written) << c.text;
  }
}

TEST_F(QelJsonParser, FailuresLogOneLineFromTheStepThatFoundThem) {
  struct Case {
    const char* text;
    const char* rest;  // what the log line shows after "Parser Failed at "
    const char* step;
  };
  const Case cases[] = {
      {"", "", "QelJsonParserConstructFromString"},
      {"  \t ", "", "QelJsonParserConstructFromString"},
      {"1", "1", "QelJsonParserConstructFromString"},
      {"\"a\"", "\"a\"", "QelJsonParserConstructFromString"},
      {"[,1]", ",1]", "QelJsonParserConstructArray"},
      {"[1 2]", "2]", "QelJsonParserConstructArray"},
      {"[1", "", "QelJsonParserConstructArray"},
      {"[1,,2]", ",2]", "QelJsonParserConstructArray"},
      {"[01]", "1]", "QelJsonParserConstructArray"},
      {"[1.]", ".]", "QelJsonParserConstructArray"},
      {"[1e]", "e]", "QelJsonParserConstructArray"},
      {"[0x10]", "x10]", "QelJsonParserConstructArray"},
      {R"({"a"})", "}", "QelJsonParserConstructObject"},
      {R"({"a":1 "b":2})", R"("b":2})", "QelJsonParserConstructObject"},
      {R"({"a":1)", "", "QelJsonParserConstructObject"},
      {"{,}", ",}", "QelJsonParserConstructObject"},
      {"{:1}", ":1}", "QelJsonParserConstructObject"},
      {"{a:1}", "a:1}", "QelJsonParserConstructObject"},
      {"[tru, true]", "tru, true]", "QelJsonParserConstructValue"},
      {"[nul]", "nul]", "QelJsonParserConstructValue"},
      {"[-]", "-]", "QelJsonParserConstructValue"},
      {"[+1]", "+1]", "QelJsonParserConstructValue"},
      {"[.5]", ".5]", "QelJsonParserConstructValue"},
      {"[Infinity]", "Infinity]", "QelJsonParserConstructValue"},
      {"[NaN]", "NaN]", "QelJsonParserConstructValue"},
      {"[\v1]", "\v1]", "QelJsonParserConstructValue"},
      {R"({"a"::1})", ":1}", "QelJsonParserConstructValue"},
      {R"(["\x"])", "x\"]", "QelJsonParserConstructString"},
      // A half of a surrogate pair alone fails at its digits.
      {R"(["\ude00\ud83d"])", "de00\\ud83d\"]", "QelJsonParserConstructString"},
      {R"(["\ud83dx"])", "d83dx\"]", "QelJsonParserConstructString"},
      {R"(["\ud83d\ud83d"])", "d83d\\ud83d\"]", "QelJsonParserConstructString"},
      {R"(["\ud83d\u0041"])", "d83d\\u0041\"]", "QelJsonParserConstructString"},
      {R"(["\ud83d\ude0"])", "d83d\\ude0\"]", "QelJsonParserConstructString"},
      {R"(["\ud83d)", "d83d", "QelJsonParserConstructString"},
      {R"(["\ud83d\)", "d83d\\", "QelJsonParserConstructString"},
      {R"(["\udc00"])", "dc00\"]", "QelJsonParserConstructString"},
      {R"(["\u12"])", "\"]", "QelJsonParserConstructString"},
      {R"(["\u12)", "", "QelJsonParserConstructString"},
      {R"(["abc)", "", "QelJsonParserConstructString"},
      {R"(["a\)", "", "QelJsonParserConstructString"},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingConsumer log("all");
    QelJson value;
    EXPECT_EQ(QelJsonConstruct(&value, c.text, allocator), nullptr);
    EXPECT_TRUE(QelJsonIsNull(&value));
    QelJsonDestruct(&value);
    ASSERT_EQ(log.records().size(), 1u);
    const qel::test::SeenRecord& record = log.records()[0];
    EXPECT_EQ(record.message, std::string("Parser Failed at ") + c.rest);
    EXPECT_EQ(record.function, c.step);
    EXPECT_EQ(record.category, "QelJson");
    EXPECT_EQ(record.level, QEL_LOGLEVEL_Warning);
    allocator.ExpectNoLeaks();
  }
}

TEST_F(QelJsonParser, AValueMissingAtTheEndFailsWithoutALogLine) {
  CountingAllocator allocator;
  for (const char* text : {R"({"a":)", "[", "[1,", R"({"a": )"}) {
    RecordingConsumer log("all");
    EXPECT_EQ(Reparsed(text, allocator), std::nullopt) << text;
    const bool logged = !log.records().empty();
    // "[" and "[1," end inside the array loop, which logs; a value that is
    // missing after ":" does not.
    EXPECT_EQ(logged, text[0] == '[') << text;
  }
}

TEST_F(QelJsonParser, AbsentTextFailsLikeAnEmptyOne) {
  CountingAllocator allocator;
  RecordingConsumer log("all");
  QelJson value;
  EXPECT_EQ(QelJsonConstruct(&value, nullptr, allocator), nullptr);
  EXPECT_TRUE(QelJsonIsNull(&value));
  QelJsonDestruct(&value);
  ASSERT_EQ(log.messages(), std::vector<std::string>{"Parser Failed at "});
}

TEST_F(QelJsonParser, NestingIsLimited) {
  CountingAllocator allocator;
  auto nested = [](QelSizeT depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(Reparsed(nested(QEL_JSON_MAX_DEPTH).c_str(), allocator), nested(QEL_JSON_MAX_DEPTH));
  RecordingConsumer log("all");
  EXPECT_EQ(Reparsed(nested(QEL_JSON_MAX_DEPTH + 1).c_str(), allocator), std::nullopt);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "Parser Failed at []" + std::string(QEL_JSON_MAX_DEPTH, ']'));
  std::string deepObjects = "[";
  for (QelSizeT i = 1; i <= QEL_JSON_MAX_DEPTH; ++i) deepObjects += "{\"a\":";
  EXPECT_EQ(Reparsed(deepObjects.c_str(), allocator), std::nullopt);
}

// Items wait on a stack of small segments while their array is read; long
// arrays, arrays nested between their items and large objects read back
// whole, and every refused allocation on the way fails cleanly.
std::string LongNestedText(int items) {
  std::string text = "[";
  for (int i = 0; i < items; ++i) {
    if (i != 0) text += ",";
    if (i % 7 == 3) {
      text += "[";
      for (int j = 0; j < 45; ++j) text += (j != 0 ? "," : "") + std::to_string(i * 100 + j);
      text += "]";
    } else if (i % 11 == 5) {
      text += "{";
      for (int j = 0; j < 130; ++j)
        text += (j != 0 ? ",\"k" : "\"k") + std::to_string(j) + "\":[" + std::to_string(j) + "]";
      text += "}";
    } else {
      text += "\"item " + std::to_string(i) + "\"";
    }
  }
  return text + "]";
}

TEST_F(QelJsonParser, LongArraysAndNestedOnesReadBackWhole) {
  CountingAllocator allocator;
  const std::string text = LongNestedText(300);
  QelJson value;
  ASSERT_NE(QelJsonConstruct(&value, text.c_str(), allocator), nullptr);
  ASSERT_EQ(QelJsonArrayGetSize(&value), 300u);
  EXPECT_EQ(QelJsonArrayGetSize(QelJsonArrayGetAt(&value, 3)), 45u);
  EXPECT_EQ(QelJsonGetInt64(QelJsonArrayGetAt(QelJsonArrayGetAt(&value, 290), 44)), 29044);
  EXPECT_EQ(QelJsonGetInt64(QelJsonArrayGetAt(QelJsonObjectGet(QelJsonArrayGetAt(&value, 5), "k129"), 0)), 129);
  EXPECT_STREQ(QelStringCStr(QelJsonGetString(QelJsonArrayGetAt(&value, 299))), "item 299");
  // Appending after the parse grows the storage as appending all along would.
  ASSERT_TRUE(QelJsonArrayAppendString(QelJsonArrayGetAt(&value, 3), "more"));
  EXPECT_EQ(QelJsonArrayGetSize(QelJsonArrayGetAt(&value, 3)), 46u);
  QelJsonDestruct(&value);
  allocator.ExpectNoLeaks();

  const std::string small = LongNestedText(12);
  const std::size_t refusals = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    QelJson parsed;
    if (QelJsonConstruct(&parsed, small.c_str(), refusing) == nullptr) {
      EXPECT_TRUE(QelJsonIsNull(&parsed));
    } else {
      EXPECT_EQ(QelJsonArrayGetSize(&parsed), 12u);
    }
    QelJsonDestruct(&parsed);
  });
  EXPECT_GT(refusals, 100u);
}

// An allocator's largest single block bounds every request the parser makes,
// its own working storage included: the parse fails without asking for more.
TEST_F(QelJsonParser, NoRequestExceedsTheAllocatorsLargestBlock) {
  qel::test::RefusingAllocator allocator(qel::test::RefusingAllocator::kNever, 512, 512);
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += (i != 0 ? ",1" : "1");
  QelJson value;
  EXPECT_EQ(QelJsonConstruct(&value, (text + "]").c_str(), allocator), nullptr);
  EXPECT_TRUE(QelJsonIsNull(&value));
  EXPECT_EQ(allocator.refused(), 0u);
  EXPECT_EQ(Reparsed("[[1,2],{\"a\":\"b\"}]", allocator), "[[1,2],{\"a\":\"b\"}]");
  EXPECT_EQ(allocator.refused(), 0u);
}

TEST_F(QelJsonParser, RepeatedNamesKeepTheLastValue) {
  CountingAllocator allocator;
  QelJson value;
  ASSERT_NE(QelJsonConstruct(&value, R"({"a":1,"a":[2]})", allocator), nullptr);
  const QelJson* a = QelJsonObjectGet(&value, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(QelJsonArrayGetSize(a), 1u);
  QelJsonDestruct(&value);
}

TEST_F(QelJsonParser, EveryAllocationFailureFailsCleanly) {
  const char* text = R"({"name":"v\u00e9","list":[1,"two",{"three":[true,null]}],"esc\naped":-1.5e3,"x":{}})";
  const std::size_t refusals = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelJson value;
    // A refused rebuild of a member map is no failure; any other refusal
    // fails the parse and leaves a null value.
    if (QelJsonConstruct(&value, text, allocator) == nullptr) {
      EXPECT_TRUE(QelJsonIsNull(&value));
    }
    QelJsonDestruct(&value);
  });
  EXPECT_GT(refusals, 10u);
}

}  // namespace

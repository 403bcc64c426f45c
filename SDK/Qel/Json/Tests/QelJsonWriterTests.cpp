// The writer: escapes, numbers that are not JSON numbers, appending, and an
// output that cannot grow.
#include "Json/Tests/QelJsonTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

std::string WrittenString(const std::string& bytes, QelAllocator* allocator) {
  QelString text;
  QelStringConstructCStrLen(&text, bytes.data(), bytes.size(), allocator);
  QelJson value;
  QelJsonConstructString(&value, &text, allocator);
  std::string written = Written(&value);
  QelJsonDestruct(&value);
  QelStringDestruct(&text);
  return written;
}

TEST(QelJsonWriter, StringEscapes) {
  struct Case {
    std::string bytes;
    std::string written;
  };
  const Case cases[] = {
      {"\t/\"\\\x01\xC3\xA9", R"("\t\/\"\\\u0001)"
                              "\xC3\xA9\""},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x1f\x0b\x7f", "\"\\u001f\\u000b\x7f\""},
      {"\xff\xfe plain", "\"\xEF\xBF\xBD\xEF\xBF\xBD plain\""},
      {"", "\"\""},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    EXPECT_EQ(WrittenString(c.bytes, allocator), c.written) << c.written;
    // The same bytes written as a string of a document built without a tree.
    QelString output;
    QelStringConstructCStr(&output, "[", allocator);
    ASSERT_TRUE(QelJsonSerializeString(c.bytes.data(), c.bytes.size(), &output));
    EXPECT_EQ(std::string(QelStringCStr(&output), output.length), "[" + c.written) << c.written;
    QelStringDestruct(&output);
  }
}

// Long strings are scanned eight bytes at a time: every byte value, at every
// place in and across those words, against a plain escaper.
TEST(QelJsonWriter, EveryByteAtEveryPlaceOfALongString) {
  auto escaped = [](const std::string& bytes) {
    std::string text = "\"";
    for (unsigned char c : bytes) {
      const char* shortForm = c == '\b'   ? "\\b"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\f' ? "\\f"
                              : c == '\r' ? "\\r"
                              : c == '"'  ? "\\\""
                              : c == '/'  ? "\\/"
                              : c == '\\' ? "\\\\"
                                          : nullptr;
      if (shortForm != nullptr) {
        text += shortForm;
      } else if (c >= 0x80) {
        text += "\xEF\xBF\xBD";  // alone among ASCII bytes, never well-formed
      } else if (c < 0x20) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        text += code;
      } else {
        text += static_cast<char>(c);
      }
    }
    return text + "\"";
  };
  CountingAllocator allocator;
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t place : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 23u, 30u}) {
      std::string bytes(31, 'a');
      bytes[place] = static_cast<char>(byte);
      ASSERT_EQ(WrittenString(bytes, allocator), escaped(bytes)) << byte << " at " << place;
    }
  }
}

// Bytes that are not UTF-8, in values and in names: each ill-formed sequence
// (its maximal subpart) becomes U+FFFD, as the web decodes UTF-8; the text
// is then UTF-8 JSON that a strict parser accepts, and reads back the same.
TEST(QelJsonWriter, IllFormedUtf8BecomesReplacementCharacters) {
  constexpr const char* kR = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string bytes;
    std::string decoded;  // what the written string holds
  };
  const Case cases[] = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       std::string("a") + kR + "b"},
      {"\xC3", kR},
      {"\xC3"
       "a",
       std::string(kR) + "a"},
      {"\xE2\x82"
       "a",
       std::string(kR) + "a"},
      {"\xF0\x9F\x98", kR},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", std::string(kR) + "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", std::string(kR) + kR},
      {"\xE0\x80\x80", std::string(kR) + kR + kR},
      {"\xED\xA0\x80", std::string(kR) + kR + kR},
      {"\xF4\x90\x80\x80", std::string(kR) + kR + kR + kR},
      {"\xFE\xFF", std::string(kR) + kR},
      {"\xC3\xA9\xC3\xC3\xA9", std::string("\xC3\xA9") + kR + "\xC3\xA9"},
      {std::string(20, 'x') + "\xE2\x82\xAC\xE2\x82" + std::string(20, 'y'),
       std::string(20, 'x') + "\xE2\x82\xAC" + kR + std::string(20, 'y')},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    QelJson object;
    ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
    ASSERT_TRUE(QelJsonObjectSetString(&object, "value", c.bytes.c_str()));
    ASSERT_TRUE(QelJsonObjectSetNull(&object, c.bytes.c_str()));
    const std::string text = Written(&object);
    QelJsonDestruct(&object);

    rapidjson::Document strict;
    strict.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    ASSERT_FALSE(strict.HasParseError()) << text;
    ASSERT_TRUE(strict.IsObject() && strict.HasMember("value") && strict["value"].IsString());
    EXPECT_EQ(std::string(strict["value"].GetString(), strict["value"].GetStringLength()), c.decoded);
    ASSERT_TRUE(strict.HasMember(c.decoded.c_str()));
    EXPECT_TRUE(strict[c.decoded.c_str()].IsNull());
  }
}

TEST(QelJsonWriter, MemberNamesAreEscapedLikeValues) {
  CountingAllocator allocator;
  QelJson object;
  ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
  ASSERT_TRUE(QelJsonObjectSetNull(&object, "a\"b\n\x02"));
  EXPECT_EQ(Written(&object), R"({"a\"b\n\u0002":null})");
  QelJsonDestruct(&object);
}

TEST(QelJsonWriter, NumbersThatAreNotJsonNumbersAreWrittenAsNull) {
  CountingAllocator allocator;
  const char* texts[] = {"inf", "-nan", "1.", "+1", "01", "", "1e", "0x1F", "1 "};
  for (const char* text : texts) {
    QelString string;
    QelStringConstructCStr(&string, text, allocator);
    QelJson number;
    ASSERT_NE(QelJsonConstructNumber(&number, &string, allocator), nullptr);
    EXPECT_EQ(Written(&number), "null") << text;
    QelJsonDestruct(&number);
    QelStringDestruct(&string);
  }
  for (const char* text : {"0", "-0", "10.25", "1E+9", "-3e-7"}) {
    QelString string;
    QelStringConstructCStr(&string, text, allocator);
    QelJson number;
    ASSERT_NE(QelJsonConstructNumber(&number, &string, allocator), nullptr);
    EXPECT_EQ(Written(&number), text);
    QelJsonDestruct(&number);
    QelStringDestruct(&string);
  }
}

TEST(QelJsonWriter, AppendsToWhatTheOutputHolds) {
  CountingAllocator allocator;
  QelJson array;
  ASSERT_NE(QelJsonConstructArray(&array, allocator), nullptr);
  QelString output;
  QelStringConstructCStr(&output, "reply:", allocator);
  ASSERT_TRUE(QelJsonSerialize(&array, &output));
  ASSERT_TRUE(QelJsonArrayAppendString(&array, "x"));
  ASSERT_TRUE(QelJsonSerialize(&array, &output));
  EXPECT_STREQ(QelStringCStr(&output), R"(reply:[]["x"])");
  EXPECT_EQ(output.length, std::strlen(R"(reply:[]["x"])"));
  QelStringDestruct(&output);
  QelJsonDestruct(&array);
}

TEST(QelJsonWriter, AnOutputThatCannotGrowKeepsItsText) {
  CountingAllocator allocator;
  QelJson value;
  ASSERT_NE(QelJsonConstruct(&value, R"({"list":["a long enough text to need more room",1,2,3]})", allocator), nullptr);
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator outputAllocator;
    QelString output;
    QelStringConstructCStr(&output, "kept", outputAllocator);
    outputAllocator.RefuseRequest(n);
    const bool written = QelJsonSerialize(&value, &output);
    if (written) {
      EXPECT_EQ(std::string(QelStringCStr(&output)), "kept" + Written(&value));
    } else {
      EXPECT_STREQ(QelStringCStr(&output), "kept");
      EXPECT_EQ(output.length, 4u);
    }
    QelStringDestruct(&output);
    if (outputAllocator.refused() == 0) break;
  }
  QelJsonDestruct(&value);
}

}  // namespace

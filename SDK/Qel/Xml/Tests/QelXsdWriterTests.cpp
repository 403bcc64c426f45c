#include "Support/QelTestAllocators.h"
#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// Runs a write into a fresh string and returns what it appended.
std::string Written(const std::function<bool(QelString*)>& write, QelAllocator* allocator, bool* ok = nullptr) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  const bool written = write(&output);
  if (ok != nullptr) *ok = written;
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

TEST(QelXsdWriter, TagsDeclareTheirNamespaces) {
  CountingAllocator allocator;
  struct Case {
    const char* name;
    const char* prefix;
    const char* ns;
    const char* start;
    const char* end;
  } cases[] = {
      {"iq", "", "jabber:client", "<iq xmlns=\"jabber:client\">", "</iq>"},
      {"stream", "stream", "http://etherx.jabber.org/streams",
       "<stream:stream xmlns:stream=\"http://etherx.jabber.org/streams\">", "</stream:stream>"},
      {"a", nullptr, nullptr, "<a>", "</a>"},
      {"a", "p", "", "<a>", "</p:a>"},  // a prefix without its namespace is not written in start tags
      {"", "p", "ns", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteStartTag(c.name, c.prefix, c.ns, o); }, allocator),
              c.start);
    std::string open = c.start;
    if (!open.empty()) open.pop_back();
    EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteStartTagOpen(c.name, c.prefix, c.ns, o); }, allocator),
              open);
    EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteEndTag(c.name, c.prefix, o); }, allocator), c.end);
  }
}

TEST(QelXsdWriter, TextEscapesOnlyQuotesAmpersandsAndLessThan) {
  CountingAllocator allocator;
  QelString value;
  QelStringConstructCStr(&value, "a\"b<c>&'d", allocator);
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteString(&value, "x", "", "", "", 0, o); }, allocator),
            "<x>a&quot;b&lt;c>&amp;'d</x>");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteRawString(&value, "", "", "", "", 0, o); }, allocator),
            "a\"b<c>&'d");
  QelStringDestruct(&value);
}

TEST(QelXsdWriter, NumbersAreWrittenInTheCNotation) {
  CountingAllocator allocator;
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const QelFloat64 tenth = 0.1;
  const QelFloat32 quarter = -0.25f;
  const QelFloat64 huge = 1e300;
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteFloat64(&tenth, "", "", "", "", 0, o); }, allocator),
            "0.100000");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteFloat32(&quarter, "f", "", "", "", 0, o); }, allocator),
            "<f>-0.250000</f>");
  char expected[400];
  std::snprintf(expected, sizeof expected, "%f", huge);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteFloat64(&huge, "", "", "", "", 0, o); }, allocator),
            expected);
  const QelInt8 i8 = -128;
  const QelUint16 u16 = 65535;
  const QelInt64 i64 = INT64_MIN;
  const QelUint64 u64 = UINT64_MAX;
  const QelBool yes = true;
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteInt8(&i8, "", "", "", "", 0, o); }, allocator), "-128");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteUint16(&u16, "", "", "", "", 0, o); }, allocator), "65535");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteInt64(&i64, "", "", "", "", 0, o); }, allocator),
            "-9223372036854775808");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteUint64(&u64, "", "", "", "", 0, o); }, allocator),
            "18446744073709551615");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteBool(&yes, "b", "", "u", "", 0, o); }, allocator),
            "<b xmlns=\"u\">true</b>");
}

TEST(QelXsdWriter, VectorsWriteEachElementInItsOwnTags) {
  CountingAllocator allocator;
  QelVector_QelUint values;
  QelVector_QelUintConstructDefault(&values, allocator);
  for (QelUint v : {1u, 2u}) QelVector_QelUintPushBack(&values, &v);
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteUintVector(&values, "", "", "", "", 0, o); }, allocator),
            "12");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteUintVector(&values, "n", "", "", "", 0, o); }, allocator),
            "<n>1</n><n>2</n>");
  QelVector_QelUintDestruct(&values);
  QelVector_QelString texts;
  QelVector_QelStringConstructDefault(&texts, allocator);
  QelVector_QelStringAppendCStr(&texts, "<k/>", false);
  QelVector_QelStringAppendCStr(&texts, "a&b", false);
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteRawStringVector(&texts, "", "", "", "", 0, o); }, allocator),
            "<k/>a&b");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteStringVector(&texts, "s", "", "", "", 0, o); }, allocator),
            "<s>&lt;k/></s><s>a&amp;b</s>");
  QelVector_QelStringDestruct(&texts);
}

TEST(QelXsdWriter, DataBuffersAreWrittenAsBase64) {
  CountingAllocator allocator;
  QelDataBuffer buffer;
  ASSERT_NE(QelDataBufferConstruct(&buffer, 8, allocator), nullptr);
  std::memcpy(buffer.data, "fooba", 5);
  buffer.length = 5;
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteDataBuffer(&buffer, "d", "", "", "", 0, o); }, allocator),
            "<d>Zm9vYmE=</d>");
  QelDataBufferDestruct(&buffer);
  const QelDataBuffer empty{};
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdWriteDataBuffer(&empty, "d", "", "", "", 0, o); }, allocator),
            "<d></d>");
}

TEST(QelXsdWriter, WritesFailWhenTheOutputCannotGrow) {
  const QelUint64 value = 1234567890123ull;
  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelVector_QelUint64 values;
    QelVector_QelUint64ConstructDefault(&values, allocator);
    bool pushed = true;
    for (int i = 0; pushed && i < 20; ++i) pushed = QelVector_QelUint64PushBack(&values, &value);
    if (pushed) {
      bool ok = true;
      const std::string text =
          Written([&](QelString* o) { return QelXsdWriteUint64Vector(&values, "value", "p", "urn:x", "", 0, o); },
                  allocator, &ok);
      if (ok) {
        EXPECT_EQ(text.size(), 20 * std::string("<p:value xmlns:p=\"urn:x\">1234567890123</p:value>").size());
      }
    }
    QelVector_QelUint64Destruct(&values);
  });
}

TEST(QelXsdWriter, NameHelpers) {
  CountingAllocator allocator;
  QelString name, prefix, local;
  QelStringConstructCStr(&name, "stream:features", allocator);
  QelStringConstructDefault(&prefix, allocator);
  QelStringConstructDefault(&local, allocator);
  EXPECT_TRUE(QelXsdSplitQName(&name, &prefix, &local));
  EXPECT_STREQ(QelStringCStr(&prefix), "stream");
  EXPECT_STREQ(QelStringCStr(&local), "features");
  EXPECT_EQ(QelXsdNameHash(&local), QelXsdNameHashCStr("features"));
  EXPECT_EQ(QelXsdStripPrefix(&name), &name);
  EXPECT_STREQ(QelStringCStr(&name), "features");
  EXPECT_FALSE(QelXsdSplitQName(&name, nullptr, &local));
  EXPECT_STREQ(QelStringCStr(&local), "features");
  QelStringDestruct(&local);
  QelStringDestruct(&prefix);
  QelStringDestruct(&name);
}

}  // namespace

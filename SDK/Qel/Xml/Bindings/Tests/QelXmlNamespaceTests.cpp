// What the xml namespace binding does beyond the conformance test: the
// xml:lang enumeration that always writes "en", and the body element.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/Bindings/QelXmlNamespace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://www.zoket.com/ns/xml.xsd";

std::string Body(const std::string& attributes, const std::string& text) {
  return std::string("<body xmlns=\"") + kNs + "\"" + attributes + ">" + text + "</body>";
}

TEST(QelXmlNamespace, LangNamesOnlyItsOneValueButAlwaysWritesIt) {
  CountingAllocator allocator;
  const QelXmlNamespaceLangType en = 0;
  const QelXmlNamespaceLangType other = 1;
  EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(&en), "en");
  EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(&other), "ERROR!");
  for (const QelXmlNamespaceLangType* value : {&en, &other}) {
    EXPECT_EQ(
        Written([&](QelString* o) { return QelXmlNamespaceLangTypeSerialize(value, "", "", "", "", 0, o); }, allocator),
        "en");
    EXPECT_EQ(Written([&](QelString* o) { return QelXmlNamespaceLangTypeSerialize(value, "l", "", "", "", 0, o); },
                      allocator),
              "<l>en</l>");
  }
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_EQ(QelXmlNamespaceLangTypeAppendToString(&other, &output), nullptr);
  EXPECT_EQ(output.length, 0u);
  EXPECT_EQ(QelXmlNamespaceLangTypeAppendToString(&en, &output), &output);
  EXPECT_STREQ(QelStringCStr(&output), "en");
  QelStringDestruct(&output);
}

TEST(QelXmlNamespace, LangIsReadFromExactlyEnAndOtherwiseStaysUnset) {
  CountingAllocator allocator;
  auto* value = static_cast<QelXmlNamespaceLangType*>(QelXmlNamespaceLangTypeCreate(allocator));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(value), "ERROR!");
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"EN", "ERROR!"}, {"en ", "ERROR!"}, {"", "ERROR!"}, {"en", "en"}, {"fr", "en"}};
  for (const Case& c : cases) {
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    EXPECT_TRUE(QelXmlNamespaceLangTypeFromString(value, &text));
    EXPECT_TRUE(QelXmlNamespaceLangTypeValidate(nullptr, &text));
    EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(value), c.name) << c.text;
    QelStringDestruct(&text);
  }
  QelXmlNamespaceLangType copy;
  QelXmlNamespaceLangTypeConstruct(&copy);
  EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(&copy), "ERROR!");
  EXPECT_EQ(*QelXmlNamespaceLangTypeAssign(&copy, value), 0u);
  QelXmlNamespaceLangTypeDestruct(&copy);
  QelXmlNamespaceLangTypeDestroy(value, allocator);
}

TEST(QelXmlNamespace, ABodyGainsLangWhenItIsRead) {
  CountingAllocator allocator;
  QelXmlNamespaceBody body;
  ASSERT_NE(QelXmlNamespaceBodyConstructWithTextCStr(&body, "a<b", allocator), nullptr);
  const std::string built =
      Written([&](QelString* o) { return QelXmlNamespaceBodyEncodeRoot(&body, 0, o); }, allocator);
  EXPECT_EQ(built, Body("", "a&lt;b"));
  QelXmlNamespaceBody* read = QelXmlNamespaceBodyConstructFromXmlString(built.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(QelStringCStr(QelXmlNamespaceBodyGetText(read)), "a<b");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmlNamespaceBodyEncodeRoot(read, 0, o); }, allocator),
            Body(" xml:lang=\"en\"", "a&lt;b"));
  QelXmlNamespaceBodyDelete(read);
  QelXmlNamespaceBodyDestruct(&body);
}

TEST(QelXmlNamespace, AnUnknownLangIsKeptPresentAndWrittenAsEn) {
  CountingAllocator allocator;
  QelXmlNamespaceBody* read = QelXmlNamespaceBodyCreateFromXmlString(Body(" xml:lang=\"fr\"", "t").c_str(), allocator);
  ASSERT_NE(read, nullptr);
  const QelXmlNamespaceLangType* lang = QelXmlNamespaceBodyAttributesGetLang(QelXmlNamespaceBodyGetAttributes(read));
  ASSERT_NE(lang, nullptr);
  EXPECT_STREQ(QelXmlNamespaceLangTypeToCStr(lang), "ERROR!");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmlNamespaceBodySerializeElement(read, kNs, 0, o); }, allocator),
            "<body xml:lang=\"en\">t</body>");
  QelXmlNamespaceBodyDelete(read);
  // lang is the attribute of the XML namespace, always written with its
  // prefix; a bare lang is some other attribute, which the set does not admit.
  EXPECT_EQ(QelXmlNamespaceBodyCreateFromXmlString(Body(" lang=\"en\"", "t").c_str(), allocator), nullptr);
}

TEST(QelXmlNamespace, WithoutANameOnlyTheTextIsWritten) {
  CountingAllocator allocator;
  QelXmlNamespaceBody body;
  ASSERT_NE(QelXmlNamespaceBodyConstruct(&body, allocator), nullptr);
  EXPECT_EQ(QelXmlNamespaceBodyGetText(&body)->length, 0u);
  EXPECT_EQ(QelXmlNamespaceBodyAttributesGetLang(QelXmlNamespaceBodyGetAttributes(&body)), nullptr);
  ASSERT_NE(QelXmlNamespaceBodySetLang(&body, 0), nullptr);
  ASSERT_NE(QelXmlNamespaceBodySetTextCStr(&body, "x&y"), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmlNamespaceBodySerialize(&body, "", "", "", "", 0, o); }, allocator),
            "x&amp;y");
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmlNamespaceBodySerializeText(QelXmlNamespaceBodyGetText(&body), "", "", 0, o);
                },
                allocator),
            "x&amp;y");
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmlNamespaceBodyAttributesSerializeAttributes(QelXmlNamespaceBodyGetAttributes(&body), o);
                },
                allocator),
            " xml:lang=\"en\"");
  QelXmlNamespaceBodyDestruct(&body);
}

TEST(QelXmlNamespace, SettersCopyASharedBodyAndFailCleanly) {
  CountingAllocator allocator;
  QelXmlNamespaceBody a;
  QelString text;
  QelStringConstructCStr(&text, "one", allocator);
  ASSERT_NE(QelXmlNamespaceBodyConstructWithText(&a, &text, allocator), nullptr);
  QelXmlNamespaceBody b;
  QelXmlNamespaceBodyConstructCopy(&b, &a);
  ASSERT_NE(QelXmlNamespaceBodySetLang(&b, 0), nullptr);
  EXPECT_EQ(QelXmlNamespaceBodyAttributesGetLang(QelXmlNamespaceBodyGetAttributes(&a)), nullptr);
  EXPECT_STREQ(QelStringCStr(QelXmlNamespaceBodyGetText(&b)), "one");
  QelXmlNamespaceBodyDestruct(&b);
  QelXmlNamespaceBodyDestruct(&a);
  QelStringDestruct(&text);
  // A setter that cannot copy the shared record changes nothing.
  ForEachRefusal([](RefusingAllocator& refusing) {
    QelXmlNamespaceBody shared;
    if (QelXmlNamespaceBodyConstructWithTextCStr(&shared, "x", refusing) == nullptr) {
      EXPECT_EQ(shared.ref, nullptr);
      return;
    }
    QelXmlNamespaceBody other;
    QelXmlNamespaceBodyConstructCopy(&other, &shared);
    if (QelXmlNamespaceBodySetTextCStr(&other, "changed") == nullptr) {
      EXPECT_STREQ(QelStringCStr(QelXmlNamespaceBodyGetText(&other)), "x");
    }
    EXPECT_STREQ(QelStringCStr(QelXmlNamespaceBodyGetText(&shared)), "x");
    QelXmlNamespaceBodyDestruct(&other);
    QelXmlNamespaceBodyDestruct(&shared);
  });
}

}  // namespace

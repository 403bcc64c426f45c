// What the STARTTLS binding does beyond the conformance test: the marker
// type of its empty elements, the request with and without its required
// child, and the server's two answers.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppTls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-tls";

std::string Declared(const char* name, const std::string& children) {
  return std::string("<") + name + " xmlns=\"" + kNs + "\">" + children + "</" + name + ">";
}

TEST(QelXmppTls, TheMarkerHasOneValueWhoseTextIsEmpty) {
  CountingAllocator allocator;
  QelXmppTlsEmpty value = 7;
  EXPECT_EQ(*QelXmppTlsEmptyConstruct(&value), QEL_XSD_EMPTY);
  const QelXmppTlsEmpty other = 1;
  EXPECT_STREQ(QelXmppTlsEmptyGetName(QEL_XSD_EMPTY), "");
  EXPECT_STREQ(QelXmppTlsEmptyGetName(other), "ERROR!");
  EXPECT_TRUE(QelXmppTlsEmptyIsValid(other));
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_EQ(QelXmppTlsEmptySerializeValue(&value, &output), &output);
  EXPECT_EQ(QelXmppTlsEmptySerializeValue(&other, &output), nullptr);
  EXPECT_EQ(output.length, 0u);
  QelStringDestruct(&output);
  // Whatever the value, an element of the marker type is written empty.
  for (const QelXmppTlsEmpty v : {value, other}) {
    EXPECT_EQ(
        Written([&](QelString* o) { return QelXmppTlsEmptySerialize(&v, "x", "p", "urn:x", "", 0, o); }, allocator),
        "<p:x xmlns:p=\"urn:x\"></p:x>");
  }
}

TEST(QelXmppTls, TheRequestIsWrittenWithOrWithoutItsRequiredChild) {
  CountingAllocator allocator;
  QelXmppTlsStarttls starttls;
  ASSERT_NE(QelXmppTlsStarttlsConstruct(&starttls, allocator), nullptr);
  EXPECT_EQ(QelXmppTlsStarttlsSetRequired(&starttls, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeElement(&starttls, 0, o); }, allocator),
            Declared("starttls", ""));
  // A content that selects nothing writes nothing.
  QelXmppTlsStarttlsContent content;
  ASSERT_NE(QelXmppTlsStarttlsContentConstruct(&content, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsStarttlsContentSerializeMembers(&content, "", kNs, 0, o); },
                    allocator),
            "");
  QelXmppTlsStarttlsSetContent(&starttls, &content);
  QelXmppTlsStarttlsContentDestruct(&content);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeElement(&starttls, 0, o); }, allocator),
            Declared("starttls", ""));
  ASSERT_NE(QelXmppTlsStarttlsSetRequired(&starttls, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeElement(&starttls, 0, o); }, allocator),
            Declared("starttls", "<required></required>"));
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeChildElement(&starttls, "", kNs, 0, o); },
                    allocator),
            "<starttls><required></required></starttls>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeAs(&starttls, "starttls", "", "urn:x", 0, o); },
              allocator),
      "<starttls xmlns=\"urn:x\">" + Declared("required", "") + "</starttls>");
  QelXmppTlsStarttlsDestruct(&starttls);
}

TEST(QelXmppTls, TheRequiredChildIsReadInEitherForm) {
  CountingAllocator allocator;
  const struct {
    const char* text;
    bool required;
  } cases[] = {
      {"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>", true},
      {"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required></required></starttls>", true},
      {"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelXmppTlsStarttls* starttls = QelXmppTlsStarttlsConstructFromXmlString(c.text, 0, allocator);
    ASSERT_NE(starttls, nullptr);
    const QelXmppTlsStarttlsContent* content = QelXmppTlsStarttlsGetContent(starttls);
    ASSERT_EQ(content != nullptr, c.required);
    if (content != nullptr) {
      EXPECT_EQ(QelXmppTlsStarttlsContentGetMemberIndex(content), 1u);
      EXPECT_EQ(*QelXmppTlsStarttlsContentGetRequired(content), QEL_XSD_EMPTY);
    }
    QelXmppTlsStarttlsDelete(starttls);
  }
  EXPECT_STREQ(QelXmppTlsStarttlsContentMemberName(1), "required");
  EXPECT_STREQ(QelXmppTlsStarttlsContentMemberName(2), "Unknown enum");
}

TEST(QelXmppTls, TheAnswersDeclareTheirNamespaceUnlessItIsInScope) {
  CountingAllocator allocator;
  const QelXmppTlsEmpty value = QEL_XSD_EMPTY;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsProceedSerializeElement(&value, 0, o); }, allocator),
            Declared("proceed", ""));
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTlsFailureSerializeElement(&value, 0, o); }, allocator),
            Declared("failure", ""));
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppTlsProceedSerializeChildElement(&value, "", kNs, 0, o); }, allocator),
      "<proceed></proceed>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppTlsFailureSerializeChildElement(&value, "", "jabber:client", 0, o); },
              allocator),
      Declared("failure", ""));
  EXPECT_NE(QelXmppTlsProceedGetRootParticle(), QelXmppTlsFailureGetRootParticle());
}

}  // namespace

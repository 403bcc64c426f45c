// What the stream error conditions binding does beyond the conformance
// test: the 27 conditions by number and name (RFC 6120's not-well-formed
// and unsupported-feature among them), see-other-host with its host, the
// text with xml:lang, the namespace rule of the element writers, and writers
// that report an output cut short.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppStreamErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-streams";

class QelXmppStreamErrors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

struct Condition {
  QelUint index;
  const char* element;
  const char* name;
};

const Condition kConditions[] = {
    {1, "bad-format", "badFormat"},
    {3, "conflict", "conflict"},
    {16, "reset", "reset"},
    {25, "xml-not-well-formed", "xmlNotWellFormed"},
    {26, "not-well-formed", "notWellFormed"},
    {27, "unsupported-feature", "unsupportedFeature"},
};

TEST_F(QelXmppStreamErrors, ConditionsHaveTheirNumbersAndNames) {
  for (const Condition& c : kConditions) {
    SCOPED_TRACE(c.element);
    EXPECT_STREQ(QelXmppStreamErrorsConditionGetMemberName(c.index), c.name);
  }
  EXPECT_STREQ(QelXmppStreamErrorsConditionGetMemberName(0), "Unknown enum");
  EXPECT_STREQ(QelXmppStreamErrorsConditionGetMemberName(28), "Unknown enum");
  QelXmppStreamErrorsCondition condition;
  ASSERT_NE(QelXmppStreamErrorsConditionConstructWithNotWellFormed(&condition, QEL_XSD_EMPTY, allocator_), nullptr);
  EXPECT_EQ(QelXmppStreamErrorsConditionGetMemberIndex(&condition), 26u);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppStreamErrorsConditionSerialize(&condition, "", "", "", kNs, 0, o); },
              allocator_),
      "<not-well-formed></not-well-formed>");
  // Replacing see-other-host gives its host back.
  ASSERT_NE(QelXmppStreamErrorsConditionSetSeeOtherHost(&condition, "[2001:db8::1]:5222"), nullptr);
  EXPECT_EQ(QelXmppStreamErrorsConditionGetMemberIndex(&condition), 19u);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppStreamErrorsConditionSerialize(&condition, "", "", "", "", 0, o); },
              allocator_),
      std::string("<see-other-host xmlns=\"") + kNs + "\">[2001:db8::1]:5222</see-other-host>");
  ASSERT_NE(QelXmppStreamErrorsConditionSetUnsupportedFeature(&condition, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(QelXmppStreamErrorsConditionGetMemberIndex(&condition), 27u);
  QelXmppStreamErrorsConditionDestruct(&condition);
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStreamErrors, ConditionElementsAreReadOnlyInTheirNamespace) {
  struct Case {
    const char* xml;
    const QelXsdParticle* root;
    bool read;
  };
  const Case cases[] = {
      {"<not-well-formed xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>",
       QelXmppStreamErrorsNotWellFormedGetElementDeclaration(), true},
      {"<unsupported-feature xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>",
       QelXmppStreamErrorsUnsupportedFeatureGetElementDeclaration(), true},
      {"<conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'>text inside</conflict>",
       QelXmppStreamErrorsConflictGetElementDeclaration(), true},
      {"<conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>", QelXmppStreamErrorsConflictGetElementDeclaration(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const QelXsdParticle* root = c.root;
    void* value = QelXsdParseString(c.xml, &root, allocator_);
    EXPECT_EQ(value != nullptr, c.read);
    if (value != nullptr) {
      EXPECT_EQ(*static_cast<QelXmppStreamErrorsEmpty*>(value), QEL_XSD_EMPTY);
      root->destroy(value, allocator_);
    }
  }
  const QelXsdParticle* host = QelXmppStreamErrorsSeeOtherHostGetElementDeclaration();
  auto* text = static_cast<QelString*>(QelXsdParseString(
      "<see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>example.org</see-other-host>", &host, allocator_));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(QelStringCStr(text), "example.org");
  host->destroy(text, allocator_);
}

TEST_F(QelXmppStreamErrors, WritersDeclareTheNamespaceOnlyOutsideIt) {
  const QelXmppStreamErrorsEmpty empty = QEL_XSD_EMPTY;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStreamErrorsConflictWrite(&empty, 0, o); }, allocator_),
            std::string("<conflict xmlns=\"") + kNs + "\"></conflict>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppStreamErrorsConflictWriteChild(&empty, "", kNs, 0, o); }, allocator_),
      "<conflict></conflict>");
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppStreamErrorsConflictWriteChild(&empty, "", "http://etherx.jabber.org/streams", 0, o);
                },
                allocator_),
            std::string("<conflict xmlns=\"") + kNs + "\"></conflict>");
}

// The text's language is the XML namespace's xml:lang, read and written so.
TEST_F(QelXmppStreamErrors, TextCarriesXmlLang) {
  QelXmppStreamErrorsText* text = QelXmppStreamErrorsTextParseCStr(
      "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams' xml:lang='en'>Replaced by &lt;new&gt; connection</text>",
      allocator_);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(QelXmppStreamErrorsTextAttrsGetLang(QelXmppStreamErrorsTextGetAttrs(text)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStreamErrorsTextWriteChild(text, "", kNs, 0, o); }, allocator_),
            "<text xml:lang=\"en\">Replaced by &lt;new> connection</text>");
  QelXmppStreamErrorsTextDelete(text);
  QelXmppStreamErrorsText plain;
  ASSERT_NE(QelXmppStreamErrorsTextConstructCStr(&plain, "", allocator_), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStreamErrorsTextWriteChild(&plain, "", kNs, 0, o); }, allocator_),
            "<text></text>");
  QelXmppStreamErrorsTextDestruct(&plain);
}

// A condition or a text cut short by a full output is reported, so that the
// stream error is not sent truncated.
TEST_F(QelXmppStreamErrors, AFailedAppendIsReported) {
  QelXmppStreamErrorsCondition condition;
  ASSERT_NE(QelXmppStreamErrorsConditionConstructWithSeeOtherHostCStr(&condition, "example.org", allocator_), nullptr);
  QelVector_QelXmppStreamErrorsCondition conditions;
  QelVector_QelXmppStreamErrorsConditionConstructDefault(&conditions, allocator_);
  QelVector_QelXmppStreamErrorsConditionPushBack(&conditions, &condition);
  QelXmppStreamErrorsText text;
  ASSERT_NE(QelXmppStreamErrorsTextConstructCStr(&text, "Replaced by new connection", allocator_), nullptr);
  for (std::size_t limit = 1; limit < 60; limit += 5) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppStreamErrorsConditionSerialize(&condition, "", "", "", "", 0, &output));
    QelStringClear(&output);
    EXPECT_FALSE(QelVector_QelXmppStreamErrorsConditionSerialize(&conditions, "", "", "", "", 0, &output));
    QelStringClear(&output);
    EXPECT_FALSE(QelXmppStreamErrorsTextWrite(&text, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppStreamErrorsTextDestruct(&text);
  QelVector_QelXmppStreamErrorsConditionDestruct(&conditions);
  QelXmppStreamErrorsConditionDestruct(&condition);
}

}  // namespace

// What the stanza error conditions binding does beyond the conformance
// test: the 23 conditions by number, name and element, the two that carry
// a URI, the text with xml:lang, and writers that report a cut-short output.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppStanzaError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-stanzas";

typedef QelXmppStanzaErrorCondition* (*EmptyConstructor)(QelXmppStanzaErrorCondition*, QelXmppStanzaErrorEmpty,
                                                         QelAllocator*);
typedef QelXmppStanzaErrorCondition* (*UriConstructor)(QelXmppStanzaErrorCondition*, const char*, QelAllocator*);

struct Condition {
  QelUint index;
  const char* element;
  const char* name;
  EmptyConstructor empty;  // null for the two that carry a URI
  UriConstructor uri;
};

const Condition kConditions[] = {
    {1, "bad-request", "badRequest", QelXmppStanzaErrorConditionConstructBadRequest, nullptr},
    {2, "conflict", "conflict", QelXmppStanzaErrorConditionConstructConflict, nullptr},
    {3, "feature-not-implemented", "featureNotImplemented", QelXmppStanzaErrorConditionConstructFeatureNotImplemented,
     nullptr},
    {4, "forbidden", "forbidden", QelXmppStanzaErrorConditionConstructForbidden, nullptr},
    {5, "gone", "gone", nullptr, QelXmppStanzaErrorConditionConstructGone},
    {6, "internal-server-error", "internalServerError", QelXmppStanzaErrorConditionConstructInternalServerError,
     nullptr},
    {7, "item-not-found", "itemNotFound", QelXmppStanzaErrorConditionConstructItemNotFound, nullptr},
    {8, "jid-malformed", "jidMalformed", QelXmppStanzaErrorConditionConstructJidMalformed, nullptr},
    {9, "not-acceptable", "notAcceptable", QelXmppStanzaErrorConditionConstructNotAcceptable, nullptr},
    {10, "not-authorized", "notAuthorized", QelXmppStanzaErrorConditionConstructNotAuthorized, nullptr},
    {11, "not-allowed", "notAllowed", QelXmppStanzaErrorConditionConstructNotAllowed, nullptr},
    {12, "payment-required", "paymentRequired", QelXmppStanzaErrorConditionConstructPaymentRequired, nullptr},
    {13, "policy-violation", "policyViolation", QelXmppStanzaErrorConditionConstructPolicyViolation, nullptr},
    {14, "recipient-unavailable", "recipientUnavailable", QelXmppStanzaErrorConditionConstructRecipientUnavailable,
     nullptr},
    {15, "redirect", "redirect", nullptr, QelXmppStanzaErrorConditionConstructRedirect},
    {16, "registration-required", "registrationRequired", QelXmppStanzaErrorConditionConstructRegistrationRequired,
     nullptr},
    {17, "remote-server-not-found", "remoteServerNotFound", QelXmppStanzaErrorConditionConstructRemoteServerNotFound,
     nullptr},
    {18, "remote-server-timeout", "remoteServerTimeout", QelXmppStanzaErrorConditionConstructRemoteServerTimeout,
     nullptr},
    {19, "resource-constraint", "resourceConstraint", QelXmppStanzaErrorConditionConstructResourceConstraint, nullptr},
    {20, "service-unavailable", "serviceUnavailable", QelXmppStanzaErrorConditionConstructServiceUnavailable, nullptr},
    {21, "subscription-required", "subscriptionRequired", QelXmppStanzaErrorConditionConstructSubscriptionRequired,
     nullptr},
    {22, "undefined-condition", "undefinedCondition", QelXmppStanzaErrorConditionConstructUndefinedCondition, nullptr},
    {23, "unexpected-request", "unexpectedRequest", QelXmppStanzaErrorConditionConstructUnexpectedRequest, nullptr},
};

std::string Element(const char* name, bool declared, const std::string& text) {
  return std::string("<") + name + (declared ? std::string(" xmlns=\"") + kNs + "\"" : "") + ">" + text + "</" + name +
         ">";
}

TEST(QelXmppStanzaError, EveryConditionHasItsNumberNameAndElement) {
  CountingAllocator allocator;
  for (const Condition& c : kConditions) {
    SCOPED_TRACE(c.element);
    QelXmppStanzaErrorCondition condition;
    const char* uri = "xmpp:room@conference.example.org";
    ASSERT_NE(c.empty != nullptr ? c.empty(&condition, QEL_XSD_EMPTY, allocator) : c.uri(&condition, uri, allocator),
              nullptr);
    EXPECT_EQ(QelXmppStanzaErrorGetCondition(&condition), c.index);
    EXPECT_STREQ(QelXmppStanzaErrorConditionGetName(c.index), c.name);
    const std::string text = c.empty != nullptr ? "" : uri;
    for (const char* inForce : {"jabber:client", kNs}) {
      EXPECT_EQ(
          Written(
              [&](QelString* o) { return QelXmppStanzaErrorConditionSerialize(&condition, "", "", "", inForce, 0, o); },
              allocator),
          Element(c.element, inForce != kNs, text));
    }
    QelXmppStanzaErrorConditionDestruct(&condition);
  }
  for (QelUint outside : {0u, 24u}) EXPECT_STREQ(QelXmppStanzaErrorConditionGetName(outside), "Unknown enum");
  QelXmppStanzaErrorCondition none;
  ASSERT_NE(QelXmppStanzaErrorConditionConstructDefault(&none, allocator), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(&none), 0u);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStanzaErrorConditionSerialize(&none, "", "", "", kNs, 0, o); },
                    allocator),
            "");
  QelXmppStanzaErrorConditionDestruct(&none);
}

TEST(QelXmppStanzaError, AConditionReadAloneKeepsNothingOfItsText) {
  CountingAllocator allocator;
  for (const char* text : {"<not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>",
                           "<not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>why</not-allowed>"}) {
    const QelXsdParticle* root = QelXmppStanzaErrorNotAllowedGetRootParticle();
    auto* value = static_cast<QelXmppStanzaErrorEmpty*>(QelXsdParseString(text, &root, allocator));
    ASSERT_NE(value, nullptr) << text;
    EXPECT_EQ(*value, QEL_XSD_EMPTY);
    QelXmppStanzaErrorEmptyDestroy(value, allocator);
  }
  const QelXsdParticle* root = QelXmppStanzaErrorGoneGetRootParticle();
  auto* gone = static_cast<QelString*>(
      QelXsdParseString("<gone xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>", &root, allocator));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->length, 0u);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStanzaErrorGoneSerializeElement(gone, 0, o); }, allocator),
            Element("gone", true, ""));
  root->destroy(gone, allocator);
}

TEST(QelXmppStanzaError, AUriIsEscapedAndReplacedWithTheCondition) {
  CountingAllocator allocator;
  QelXmppStanzaErrorCondition condition;
  ASSERT_NE(QelXmppStanzaErrorConditionConstructBadRequest(&condition, QEL_XSD_EMPTY, allocator), nullptr);
  QelXmppStanzaErrorCondition copy;
  QelXmppStanzaErrorConditionConstructCopy(&copy, &condition);
  ASSERT_NE(QelXmppStanzaErrorConditionSetRedirect(&condition, "http://a/?b=1&c=<\"d\">"), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(&condition), 15u);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(&copy), 1u);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppStanzaErrorConditionSerialize(&condition, "", "", "", "jabber:client", 0, o);
                },
                allocator),
            Element("redirect", true, "http://a/?b=1&amp;c=&lt;&quot;d&quot;>"));
  // Back to an empty condition: the URI goes (the allocator sees no leak).
  ASSERT_NE(QelXmppStanzaErrorConditionSetBadRequest(&condition, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(&condition), 1u);
  QelXmppStanzaErrorConditionDestruct(&copy);
  QelXmppStanzaErrorConditionDestruct(&condition);
}

TEST(QelXmppStanzaError, TheTextCarriesXmlLang) {
  CountingAllocator allocator;
  QelXmppStanzaErrorText text;
  ASSERT_NE(QelXmppStanzaErrorTextConstructCStr(&text, "no <such> item", allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStanzaErrorTextSerializeElement(&text, 0, o); }, allocator),
            Element("text", true, "no &lt;such> item"));
  ASSERT_NE(QelXmppStanzaErrorTextSetLang(&text, 3), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStanzaErrorTextSerializeChildElement(&text, "", kNs, 0, o); },
                    allocator),
            "<text xml:lang=\"en\">no &lt;such> item</text>");
  QelXmppStanzaErrorTextDestruct(&text);
  // What peers send: the attribute of the XML namespace, whatever its value.
  const struct {
    const char* attribute;
    bool read;
  } cases[] = {{" xml:lang='en'", true}, {" xml:lang='de'", true}, {"", true}, {" lang='en'", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    const std::string xml = std::string("<text xmlns='") + kNs + "'" + c.attribute + ">t</text>";
    QelXmppStanzaErrorText* read = QelXmppStanzaErrorTextCreateFromXmlString(xml.c_str(), allocator);
    ASSERT_EQ(read != nullptr, c.read);
    if (read == nullptr) continue;
    const bool lang = QelXmppStanzaErrorTextAttrsGetLang(QelXmppStanzaErrorTextGetAttrs(read)) != nullptr;
    EXPECT_EQ(lang, *c.attribute != '\0');
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppStanzaErrorTextSerializeElement(read, 0, o); }, allocator),
              std::string("<text xmlns=\"") + kNs + "\"" + (lang ? " xml:lang=\"en\"" : "") + ">t</text>");
    QelXmppStanzaErrorTextDelete(read);
  }
}

// A condition or text cut short by a full output is reported, so that the
// error stanza carrying it is dropped rather than sent truncated.
TEST(QelXmppStanzaError, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelXmppStanzaErrorCondition condition;
  ASSERT_NE(QelXmppStanzaErrorConditionConstructGone(&condition, "xmpp:new@example.org", allocator), nullptr);
  QelXmppStanzaErrorText text;
  ASSERT_NE(QelXmppStanzaErrorTextConstructCStr(&text, "moved", allocator), nullptr);
  QelXmppStanzaErrorTextSetLang(&text, 0);
  for (std::size_t limit = 1; limit < 60; limit += 3) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppStanzaErrorConditionSerialize(&condition, "", "", "", "jabber:client", 0, &output));
    QelStringClear(&output);
    EXPECT_FALSE(QelXmppStanzaErrorTextSerializeElement(&text, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppStanzaErrorTextDestruct(&text);
  QelXmppStanzaErrorConditionDestruct(&condition);
}

}  // namespace

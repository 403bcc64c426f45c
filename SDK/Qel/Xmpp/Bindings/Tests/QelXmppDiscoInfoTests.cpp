// What the service discovery information binding does beyond the
// conformance test: prosody's answers and the examples of XEP-0030 and
// XEP-0128 read and written back, the identity and feature that an answer
// needs, required attributes left out, and identities and features that
// come back after other children.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string DiscoInfoText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

// The identities as category/type/name, the features, and the form types
// of the extensions.
std::vector<std::string> DiscoInfoSummary(const QelXmppDiscoInfoQuery* query) {
  std::vector<std::string> out;
  const QelXmppDiscoInfoQueryContent* content = QelXmppDiscoInfoQueryGetContent(query);
  if (content == nullptr || content->object == nullptr) return out;
  for (const QelXmppDiscoInfoIdentity* identity = QelXmppDiscoInfoQueryGetIdentities(query)->begin;
       identity != QelXmppDiscoInfoQueryGetIdentities(query)->end; ++identity) {
    out.push_back("identity " + DiscoInfoText(QelXmppDiscoInfoIdentityGetCategory(identity)) + "/" +
                  DiscoInfoText(QelXmppDiscoInfoIdentityGetType(identity)) + "/" +
                  DiscoInfoText(QelXmppDiscoInfoIdentityGetName(identity)));
  }
  for (const QelXmppDiscoInfoFeature* feature = QelXmppDiscoInfoQueryGetFeatures(query)->begin;
       feature != QelXmppDiscoInfoQueryGetFeatures(query)->end; ++feature) {
    out.push_back("feature " + DiscoInfoText(QelXmppDiscoInfoFeatureGetVar(feature)));
  }
  if (const QelVector_QelXmppDiscoInfoQueryExtension* extensions = QelXmppDiscoInfoQueryGetExtensions(query)) {
    for (const QelXmppDiscoInfoQueryExtension* extension = extensions->begin; extension != extensions->end;
         ++extension) {
      const QelXmppDataElement* form = QelXmppDiscoInfoQueryExtensionGetX(extension);
      out.push_back(std::string("form ") +
                    (form != nullptr ? QelXmppDataElementAttrsTypeToCStr(QelXmppDataElementGetType(form)) : "(none)"));
    }
  }
  return out;
}

std::string DiscoInfoWritten(const QelXmppDiscoInfoQuery* query, CountingAllocator& allocator) {
  return Written([&](QelString* o) { return QelXmppDiscoInfoQuerySerializeRoot(query, 0, o); }, allocator);
}

TEST(QelXmppDiscoInfo, AnswersAreReadAndWrittenBack) {
  const struct {
    const char* xml;
    std::vector<std::string> summary;
  } cases[] = {
      // prosody's answer for the server (recorded).
      {"<query xmlns='http://jabber.org/protocol/disco#info'><identity name='Prosody' category='server' type='im'/>"
       "<feature var='http://jabber.org/protocol/disco#info'/><feature var='http://jabber.org/protocol/disco#items'/>"
       "<feature var='msgoffline'/><feature var='jabber:iq:roster'/></query>",
       {"identity server/im/Prosody", "feature http://jabber.org/protocol/disco#info",
        "feature http://jabber.org/protocol/disco#items", "feature msgoffline", "feature jabber:iq:roster"}},
      // A room with its information form (XEP-0128), as a room service answers.
      {"<query xmlns='http://jabber.org/protocol/disco#info' node='n'><identity category='conference' "
       "type='text' name='Room'/><feature var='http://jabber.org/protocol/muc'/>"
       "<x xmlns='jabber:x:data' type='result'><field var='FORM_TYPE' type='hidden'>"
       "<value>http://jabber.org/protocol/muc#roominfo</value></field>"
       "<field var='muc#roominfo_occupants' label='Number of occupants'><value>2</value></field></x></query>",
       {"identity conference/text/Room", "feature http://jabber.org/protocol/muc", "form result"}},
      // A request holds nothing.
      {"<query xmlns='http://jabber.org/protocol/disco#info'/>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    CountingAllocator allocator;
    QelXmppDiscoInfoQuery* query = QelXmppDiscoInfoQueryParseString(c.xml, allocator);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(DiscoInfoSummary(query), c.summary);
    const std::string written = DiscoInfoWritten(query, allocator);
    QelXmppDiscoInfoQueryDelete(query);
    QelXmppDiscoInfoQuery* again = QelXmppDiscoInfoQueryParseString(written.c_str(), allocator);
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(DiscoInfoSummary(again), c.summary);
    EXPECT_EQ(DiscoInfoWritten(again, allocator), written);
    QelXmppDiscoInfoQueryDelete(again);
  }
}

// Identities and features that come back after other children keep the
// ones read before.
TEST(QelXmppDiscoInfo, RunsOfIdentitiesAndFeaturesAreAppended) {
  CountingAllocator allocator;
  QelXmppDiscoInfoQuery* query = QelXmppDiscoInfoQueryParseString(
      "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='a' type='1'/><feature var='f1'/>"
      "<identity category='b' type='2'/><x xmlns='jabber:x:data' type='result'/><feature var='f2'/></query>",
      allocator);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(DiscoInfoSummary(query), (std::vector<std::string>{"identity a/1/(none)", "identity b/2/(none)",
                                                               "feature f1", "feature f2", "form result"}));
  EXPECT_EQ(DiscoInfoWritten(query, allocator),
            "<query xmlns=\"http://jabber.org/protocol/disco#info\"><identity category=\"a\" type=\"1\"></identity>"
            "<identity category=\"b\" type=\"2\"></identity><feature var=\"f1\"></feature><feature var=\"f2\">"
            "</feature><x xmlns=\"jabber:x:data\" type=\"result\"></x></query>");
  QelXmppDiscoInfoQueryDelete(query);
}

// An answer with content needs an identity and a feature.
TEST(QelXmppDiscoInfo, AnAnswerWithoutIdentityOrFeatureIsRefused) {
  CountingAllocator allocator;
  const char* const refused[] = {
      "<query xmlns='http://jabber.org/protocol/disco#info'><feature var='f'/></query>",
      "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='a' type='b'/></query>",
  };
  for (const char* xml : refused) {
    SCOPED_TRACE(xml);
    QelXmppDiscoInfoQuery* query = QelXmppDiscoInfoQueryParseString(xml, allocator);
    EXPECT_EQ(query, nullptr);
    if (query != nullptr) QelXmppDiscoInfoQueryDelete(query);
  }
}

// Required attributes a peer leaves out read as empty text and are written
// back, empty.
TEST(QelXmppDiscoInfo, MissingRequiredAttributesReadAsEmpty) {
  CountingAllocator allocator;
  QelXmppDiscoInfoQuery* query = QelXmppDiscoInfoQueryParseString(
      "<query xmlns='http://jabber.org/protocol/disco#info'><identity type='im'/><feature/></query>", allocator);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(DiscoInfoSummary(query), (std::vector<std::string>{"identity /im/(none)", "feature "}));
  EXPECT_EQ(DiscoInfoWritten(query, allocator),
            "<query xmlns=\"http://jabber.org/protocol/disco#info\"><identity category=\"\" type=\"im\"></identity>"
            "<feature var=\"\"></feature></query>");
  QelXmppDiscoInfoQueryDelete(query);
}

TEST(QelXmppDiscoInfo, TheExtensionChoiceNamesItsMember) {
  const struct {
    QelUint index;
    const char* name;
  } cases[] = {{1, "x"}, {0, "Unknown enum"}, {2, "Unknown enum"}};
  for (const auto& c : cases) EXPECT_STREQ(QelXmppDiscoInfoQueryExtensionMemberName(c.index), c.name);
  const QelXmppDiscoInfoEmpty empty = QEL_XSD_EMPTY;
  const QelXmppDiscoInfoEmpty other = 1;
  EXPECT_STREQ(QelXmppDiscoInfoEmptyToCStr(&empty), "");
  EXPECT_STREQ(QelXmppDiscoInfoEmptyToCStr(&other), "ERROR!");
}

}  // namespace

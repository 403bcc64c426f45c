// What the streams binding does beyond the conformance test: the features
// a server offers before and after authentication (prosody marks bind as
// required and session as optional inside them), stream errors by their
// condition (RFC 6120's among them), and the stream header's xml:lang.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

class QelXmppStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

std::vector<QelUint> FeatureIndices(const QelXmppStreamsFeatures* features) {
  return QelXmppChoiceIndices(QelXmppStreamsFeaturesGetFeature(features), QelXmppStreamsFeatureGetMemberIndex);
}

TEST_F(QelXmppStreams, FeaturesAreReadAsProsodyOffersThem) {
  struct Case {
    const char* xml;
    std::vector<QelUint> indices;
  };
  const Case cases[] = {
      {"<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
       "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
       "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
       "</stream:features>",
       {1, 2}},
      // After authentication: bind required, session optional, and features
      // of no binding kept raw.
      {"<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
       "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind>"
       "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session>"
       "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='http://prosody.im' ver='x'/>"
       "</stream:features>",
       {3, 4, 5}},
      {"<features xmlns='http://etherx.jabber.org/streams'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
       "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></features>",
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppStreamsFeatures* features = QelXmppStreamsFeaturesParseCStr(c.xml, allocator_);
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(FeatureIndices(features), c.indices);
    QelXmppStreamsFeaturesDelete(features);
  }
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStreams, StreamErrorsNameTheirCondition) {
  struct Case {
    const char* condition;
    QelUint index;
  };
  const Case cases[] = {
      {"<not-well-formed xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 26},
      {"<unsupported-feature xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 27},
      {"<host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 6},
      {"<policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 14},
      {"<conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 3},
      {"<see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>other.example.org</see-other-host>", 19},
      // A condition of a later RFC is still an error, with no condition.
      {"<some-future-condition xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const std::string xml = std::string("<stream:error xmlns:stream='http://etherx.jabber.org/streams'>") +
                            c.condition +
                            "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams' xml:lang='en'>why</text>"
                            "<escape-your-data xmlns='urn:example:app'/></stream:error>";
    QelXmppStreamsError* error = QelXmppStreamsErrorParseCStr(xml.c_str(), allocator_);
    ASSERT_NE(error, nullptr);
    const QelXmppStreamsErrorContent* content = QelXmppStreamsErrorGetContent(error);
    const QelXmppStreamErrorsCondition* condition = QelXmppStreamsErrorContentGetCondition(content);
    EXPECT_EQ(condition != nullptr ? QelXmppStreamErrorsConditionGetMemberIndex(condition) : 0u, c.index);
    const QelVector_QelString* kept = QelXmppStreamsErrorContentGetUnparsed(content);
    EXPECT_EQ(kept != nullptr ? kept->end - kept->begin : 0, c.index == 0 ? 2 : 1);
    const QelXmppStreamErrorsText* text = QelXmppStreamsErrorContentGetText(content);
    EXPECT_STREQ(text != nullptr ? QelStringCStr(QelXmppStreamErrorsTextGetValue(text)) : "", "why");
    QelXmppStreamsErrorDelete(error);
  }
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStreams, StreamHeaderKeepsXmlLangAndSkipsOtherAttributes) {
  QelXmppStreamsMessage* stream = QelXmppStreamsMessageParseCStr(
      "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' from='localhost' "
      "id='s-1' version='1.0' xml:lang='en' data-extra='1'></stream:stream>",
      allocator_);
  ASSERT_NE(stream, nullptr);
  const QelXmppStreamsMessageAttrs* attrs = QelXmppStreamsMessageGetAttrs(stream);
  EXPECT_STREQ(QelStringCStr(QelXmppStreamsMessageAttrsGetVersion(attrs)), "1.0");
  EXPECT_NE(QelXmppStreamsMessageAttrsGetLang(attrs), nullptr);
  EXPECT_EQ(QelXmppStreamsMessageAttrsGetUnparsed(attrs), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppStreamsMessageWrite(stream, 0, o); }, allocator_),
            "<stream xmlns=\"http://etherx.jabber.org/streams\" from=\"localhost\" id=\"s-1\" version=\"1.0\" "
            "xml:lang=\"en\"></stream>");
  QelXmppStreamsMessageDelete(stream);
}

// A stream header, features or error cut short by a full output is
// reported, so that it is not sent truncated.
TEST_F(QelXmppStreams, AFailedAppendIsReported) {
  QelXmppStreamsError* error = QelXmppStreamsErrorParseCStr(
      "<error xmlns='http://etherx.jabber.org/streams'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
      "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text></error>",
      allocator_);
  ASSERT_NE(error, nullptr);
  QelXmppStreamsFeatures* features = QelXmppStreamsFeaturesParseCStr(
      "<features xmlns='http://etherx.jabber.org/streams'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></features>",
      allocator_);
  ASSERT_NE(features, nullptr);
  for (std::size_t limit = 1; limit < 120; limit += 9) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppStreamsErrorWrite(error, 0, &output));
    QelStringClear(&output);
    if (limit < 90) {
      EXPECT_FALSE(QelXmppStreamsFeaturesWrite(features, 0, &output));
    }
    QelStringDestruct(&output);
  }
  QelXmppStreamsFeaturesDelete(features);
  QelXmppStreamsErrorDelete(error);
}

}  // namespace

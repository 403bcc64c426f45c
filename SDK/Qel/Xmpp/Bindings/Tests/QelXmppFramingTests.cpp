// What the WebSocket framing binding does beyond the conformance test: the
// version helpers, xml:lang on the stream's open read and written as the
// XML namespace's attribute, the namespace rule of the writers, and writers
// that report an output cut short.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppFraming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

class QelXmppFraming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

TEST_F(QelXmppFraming, VersionOneIsTheTextOneOnly) {
  struct Case {
    const char* xml;
    const char* version;  // null: none
    bool one;
  };
  const Case cases[] = {
      {"<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' to='localhost' version='1.0'/>", "1.0", false},
      {"<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' to='localhost' version='1'/>", "1", true},
      {"<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' to='localhost'/>", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppFramingOpen* open = QelXmppFramingOpenParseCStr(c.xml, allocator_);
    ASSERT_NE(open, nullptr);
    if (c.version == nullptr) {
      EXPECT_EQ(QelXmppFramingOpenGetVersion(open), nullptr);
    } else {
      EXPECT_STREQ(QelXmppFramingOpenGetVersion(open), c.version);
    }
    EXPECT_EQ(QelXmppFramingOpenIsVersion1(open), c.one);
    QelXmppFramingOpenDelete(open);
  }
  EXPECT_STREQ(QelXmppFramingOpenGetVersion1(), "1");
  QelXmppFramingClose close;
  ASSERT_NE(QelXmppFramingCloseConstructDefault(&close, allocator_), nullptr);
  EXPECT_EQ(QelXmppFramingCloseGetVersionString(&close), nullptr);
  ASSERT_NE(QelXmppFramingCloseSetVersionCStr(&close, QelXmppFramingCloseGetVersion1()), nullptr);
  EXPECT_TRUE(QelXmppFramingCloseIsVersion1(&close));
  QelXmppFramingCloseDestruct(&close);
}

// A peer's xml:lang on open is read, and ours is written as xml:lang.
TEST_F(QelXmppFraming, OpenCarriesXmlLang) {
  QelXmppFramingOpen* open = QelXmppFramingOpenParseCStr(
      "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' from='localhost' id='s1' version='1' xml:lang='en'/>",
      allocator_);
  ASSERT_NE(open, nullptr);
  EXPECT_NE(QelXmppFramingOpenAttrsGetLang(QelXmppFramingOpenGetAttrs(open)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppFramingOpenWrite(open, 0, o); }, allocator_),
            "<open xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\" from=\"localhost\" id=\"s1\" version=\"1\" "
            "xml:lang=\"en\"></open>");
  QelXmppFramingOpenDelete(open);
}

TEST_F(QelXmppFraming, CloseNamesAnotherEndpoint) {
  QelXmppFramingClose close;
  ASSERT_NE(QelXmppFramingCloseConstructDefault(&close, allocator_), nullptr);
  ASSERT_NE(QelXmppFramingCloseSetSeeOtherUriCStr(&close, "wss://other.example.org/ws?a=1&b=2"), nullptr);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppFramingCloseWriteChild(&close, "", "urn:ietf:params:xml:ns:xmpp-framing", 0, o);
                },
                allocator_),
            "<close see-other-uri=\"wss://other.example.org/ws?a=1&amp;b=2\"></close>");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppFramingCloseWriteChild(&close, "", "jabber:client", 0, o); },
                    allocator_),
            "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\" "
            "see-other-uri=\"wss://other.example.org/ws?a=1&amp;b=2\"></close>");
  QelXmppFramingCloseDestruct(&close);
}

// An open or close cut short by a full output is reported, so that it is
// not sent truncated.
TEST_F(QelXmppFraming, AFailedAppendIsReported) {
  QelXmppFramingOpen open;
  ASSERT_NE(QelXmppFramingOpenConstructDefault(&open, allocator_), nullptr);
  QelXmppFramingOpenSetToCStr(&open, "localhost");
  QelXmppFramingOpenSetVersionCStr(&open, "1");
  for (std::size_t limit = 1; limit < 80; limit += 7) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppFramingOpenWrite(&open, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppFramingOpenDestruct(&open);
}

}  // namespace

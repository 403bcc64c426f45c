// What the hello and identify binding does beyond the conformance test:
// the type always written, the properties in their own namespace, and kept
// children written after the known ones.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppHello.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kHelloPropsNs[] = "http://www.zoket.com/ns/QelProps.xsd";

TEST(QelXmppHello, HellosAreWrittenBackWithTheirKeptChildrenLast) {
  struct Case {
    std::string read;
    std::string written;
  };
  const std::string props =
      std::string("<props xmlns=\"") + kHelloPropsNs + "\"><name>Room 1</name><pool>p</pool></props>";
  const Case cases[] = {
      {"<hello xmlns='http://www.zoket.com/ns/QelXmppHello.xsd' type='endpoint'>" + props + "</hello>",
       "<hello xmlns=\"http://www.zoket.com/ns/QelXmppHello.xsd\" type=\"endpoint\">" + props + "</hello>"},
      {"<hello xmlns='http://www.zoket.com/ns/QelXmppHello.xsd'><kept xmlns='urn:x'/>" + props + "</hello>",
       "(refused)"},
      {"<hello xmlns='http://www.zoket.com/ns/QelXmppHello.xsd'>" + props + "<kept xmlns='urn:x'>k</kept></hello>",
       "<hello xmlns=\"http://www.zoket.com/ns/QelXmppHello.xsd\" type=\"\">" + props +
           "<kept xmlns=\"urn:x\">k</kept></hello>"},
      {"<hello xmlns='http://www.zoket.com/ns/QelXmppHello.xsd' type='x'/>", "(refused)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    QelXmppHelloHello* hello = QelXmppHelloHelloCreateFromXml(c.read.c_str(), allocator);
    std::string written = "(refused)";
    if (hello != nullptr) {
      written = Written([&](QelString* o) { return QelXmppHelloHelloSerialize(hello, 0, o); }, allocator);
      ExpectCutShortWritesFail([&](QelString* o) { return QelXmppHelloHelloSerialize(hello, 0, o); }, written.size(),
                               5);
      QelXmppHelloHelloDelete(hello);
    }
    EXPECT_EQ(written, c.written);
  }
}

TEST(QelXmppHello, IdentifyKeepsItsChildren) {
  CountingAllocator allocator;
  QelXmppHelloIdentify* identify = QelXmppHelloIdentifyCreateFromXml(
      "<identify xmlns='http://www.zoket.com/ns/QelXmppHello.xsd' odd='1'><a xmlns='urn:x'/><b "
      "xmlns='urn:y'>t</b></identify>",
      allocator);
  ASSERT_NE(identify, nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppHelloIdentifySerialize(identify, 0, o); }, allocator),
            "<identify xmlns=\"http://www.zoket.com/ns/QelXmppHello.xsd\"><a xmlns=\"urn:x\"></a><b "
            "xmlns=\"urn:y\">t</b></identify>");
  QelXmppHelloIdentifyDelete(identify);
}

}  // namespace

// What the discovery update binding does beyond the conformance test: its
// children kept raw and written back as they came.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppUpdateDisco.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

TEST(QelXmppUpdateDisco, ChildrenAreWrittenBackAsTheyCame) {
  struct Case {
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"", ""},
      {"<feature xmlns='http://jabber.org/protocol/disco#info' var='urn:xmpp:jingle:1'/>",
       "<feature var=\"urn:xmpp:jingle:1\" xmlns=\"http://jabber.org/protocol/disco#info\"></feature>"},
      {"<a xmlns='urn:x'>1</a><b xmlns='urn:x'><c>&amp;</c></b>",
       "<a xmlns=\"urn:x\">1</a><b xmlns=\"urn:x\"><c>&amp;</c></b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    const std::string text =
        std::string("<UpdateDisco xmlns='http://www.zoket.com/ns/QelXmppUpdateDisco.xsd'>") + c.read + "</UpdateDisco>";
    QelXmppUpdateDiscoUpdateDisco* update = QelXmppUpdateDiscoUpdateDiscoCreateFromXml(text.c_str(), allocator);
    ASSERT_NE(update, nullptr);
    const std::string written =
        Written([&](QelString* o) { return QelXmppUpdateDiscoUpdateDiscoSerialize(update, 0, o); }, allocator);
    EXPECT_EQ(written, std::string("<UpdateDisco xmlns=\"http://www.zoket.com/ns/QelXmppUpdateDisco.xsd\">") +
                           c.written + "</UpdateDisco>");
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppUpdateDiscoUpdateDiscoSerialize(update, 0, o); },
                             written.size(), 5);
    QelXmppUpdateDiscoUpdateDiscoDelete(update);
  }
}

}  // namespace

// What the room join element binding does beyond the conformance test: the
// history request's attributes in schema order, a password before the
// history read with the any-order flag, and text in a history dropped.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppMuc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kMucNs[] = "http://jabber.org/protocol/muc";

TEST(QelXmppMuc, HistoryRequestsAreWrittenInSchemaOrder) {
  struct Case {
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"<history maxstanzas='0'/>", "<history maxstanzas=\"0\"></history>"},
      {"<history since='1970-01-01T00:00:00Z' seconds='-180' maxchars='65000'/>",
       "<history maxchars=\"65000\" seconds=\"-180\" since=\"1970-01-01T00:00:00Z\"></history>"},
      {"<history since='a&amp;b&lt;&quot;>&apos;'>ignored text</history>",
       "<history since=\"a&amp;b&lt;&quot;>'\"></history>"},
      {"<history/><password>cauldron&amp;burn</password>", "<history></history><password>cauldron&amp;burn</password>"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    const std::string text = std::string("<x xmlns='") + kMucNs + "'>" + c.read + "</x>";
    QelXmppMucElement* x = QelXmppMucElementParseCStr(text.c_str(), allocator);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucElementSerializeElement(x, 0, o); }, allocator),
              std::string("<x xmlns=\"") + kMucNs + "\">" + c.written + "</x>");
    QelXmppMucElementDelete(x);
  }
}

// The join element as a client builds it, written inside a presence.
TEST(QelXmppMuc, TheJoinElementDeclaresItsNamespaceOnlyOnX) {
  CountingAllocator allocator;
  QelXmppMucHistory history;
  ASSERT_NE(QelXmppMucHistoryConstruct(&history, allocator), nullptr);
  ASSERT_NE(QelXmppMucHistorySetMaxstanzas(&history, 0), nullptr);
  QelXmppMucElement x;
  ASSERT_NE(QelXmppMucElementConstruct(&x, allocator), nullptr);
  ASSERT_NE(QelXmppMucElementSetHistory(&x, &history), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppMucElementSerializeElementInContext(&x, "", "jabber:client", 0, o); },
              allocator),
      std::string("<x xmlns=\"") + kMucNs + "\"><history maxstanzas=\"0\"></history></x>");
  QelXmppMucElementDestruct(&x);
  QelXmppMucHistoryDestruct(&history);
}

TEST(QelXmppMuc, APasswordBeforeTheHistoryNeedsTheAnyOrderFlag) {
  CountingAllocator allocator;
  const std::string text = std::string("<x xmlns='") + kMucNs + "'><password>p</password><history seconds='1'/></x>";
  EXPECT_EQ(QelXmppMucElementParseCStr(text.c_str(), allocator), nullptr);
  QelXmppMucElement* x = QelXmppMucElementCreateFromXmlCStr(text.c_str(), QEL_XSDPARSER_SequenceAsAll, allocator);
  ASSERT_NE(x, nullptr);
  const QelXmppMucElementSequence* sequence = QelXmppMucElementGetSequence(x);
  ASSERT_NE(QelXmppMucElementSequenceGetHistory(sequence), nullptr);
  ASSERT_NE(QelXmppMucElementSequenceGetPassword(sequence), nullptr);
  EXPECT_STREQ(QelStringCStr(QelXmppMucElementSequenceGetPassword(sequence)), "p");
  QelXmppMucElementDelete(x);
}

}  // namespace

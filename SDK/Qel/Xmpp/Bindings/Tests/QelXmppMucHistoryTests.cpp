// What the room history binding does beyond the conformance test: requests
// by message id and by time with their read defaults, records of the three
// message types (chat when absent) and kept children after the known ones.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppMucHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

TEST(QelXmppMucHistory, QueriesAndRecordsAreWrittenBackAsRead) {
  struct Case {
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"<gethistory before='20'><apexmessageid>1234</apexmessageid></gethistory>",
       "<gethistory before=\"20\" after=\"0\"><apexmessageid>1234</apexmessageid></gethistory>"},
      {"<gethistory after='5' odd='x'><apextimestamp>2026-01-01T10:00:00Z</apextimestamp></gethistory>",
       "<gethistory before=\"0\" after=\"5\"><apextimestamp>2026-01-01T10:00:00Z</apextimestamp></gethistory>"},
      {"<gethistory><apexuuid xmlns='urn:x'>u</apexuuid></gethistory>",
       "<gethistory before=\"0\" after=\"0\"><apexuuid xmlns=\"urn:x\">u</apexuuid></gethistory>"},
      {"<history count='3'>"
       "<item messageid='1' timestamp='t1' from='room@muc/alice' body='hello'/>"
       "<item messageid='2' timestamp='t2' from='room@muc/bob' ofrom='bob@example.com' type='mediastart' body=''/>"
       "<item messageid='3' timestamp='t3' from='room@muc/bob' type='mediastop' body='a&amp;b'/>"
       "<kept xmlns='urn:example'/></history>",
       "<history count=\"3\">"
       "<item messageid=\"1\" timestamp=\"t1\" from=\"room@muc/alice\" type=\"chat\" body=\"hello\"></item>"
       "<item messageid=\"2\" timestamp=\"t2\" from=\"room@muc/bob\" ofrom=\"bob@example.com\" type=\"mediastart\" "
       "body=\"\"></item>"
       "<item messageid=\"3\" timestamp=\"t3\" from=\"room@muc/bob\" type=\"mediastop\" body=\"a&amp;b\"></item>"
       "<kept xmlns=\"urn:example\"></kept></history>"},
      {"<history count='1'><item messageid='9' timestamp='t' from='f' type='video' body='b'/></history>",
       "<history count=\"1\"><item messageid=\"9\" timestamp=\"t\" from=\"f\" type=\"chat\" body=\"b\"></item>"
       "</history>"},
      {"<other xmlns='urn:example'/>", "<other xmlns=\"urn:example\"></other>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    const std::string text =
        std::string("<query xmlns='http://www.zoket.com/ns/QelXmppMucHistory.xsd'>") + c.read + "</query>";
    QelXmppMucHistoryQuery* query = QelXmppMucHistoryQueryParseCStr(text.c_str(), allocator);
    ASSERT_NE(query, nullptr);
    const std::string written =
        Written([&](QelString* o) { return QelXmppMucHistoryQuerySerializeElement(query, 0, o); }, allocator);
    EXPECT_EQ(written,
              std::string("<query xmlns=\"http://www.zoket.com/ns/QelXmppMucHistory.xsd\">") + c.written + "</query>");
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppMucHistoryQuerySerializeElement(query, 0, o); },
                             written.size(), 7);
    QelXmppMucHistoryQueryDelete(query);
  }
}

// A record built by the program has no type until one is set, and is
// written without it.
TEST(QelXmppMucHistory, ABuiltRecordHasNoTypeUntilSet) {
  CountingAllocator allocator;
  QelXmppMucHistoryItemType item;
  ASSERT_NE(QelXmppMucHistoryItemTypeConstructWithMessageidTimestampFromBodyCStr(&item, 7, "t", "f", "b", allocator),
            nullptr);
  EXPECT_EQ(QelXmppMucHistoryItemTypeAttrsGetType(QelXmppMucHistoryItemTypeGetAttrs(&item)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucHistoryItemTypeSerialize(&item, "item", "", "", "", 0, o); },
                    allocator),
            "<item messageid=\"7\" timestamp=\"t\" from=\"f\" body=\"b\"></item>");
  QelXmppMucHistoryItemTypeDestruct(&item);
}

}  // namespace

// What the room message cursor binding does beyond the conformance test:
// unknown children kept raw and written back after the known ones, unknown
// attributes skipped, and an unknown request kept whole.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppMessageCursor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

TEST(QelXmppMessageCursor, QueriesAreWrittenBackWithTheirKeptChildren) {
  struct Case {
    const char* read;
    const char* written;
    QelUint member;
  };
  const Case cases[] = {
      {"<getcursor><participant>alice@example.com</participant><participant>bob@example.com</participant></getcursor>",
       "<getcursor><participant>alice@example.com</participant><participant>bob@example.com</participant></getcursor>",
       1},
      {"<getcursor odd='1'><participant>p</participant><kept xmlns='urn:example' a='1'>t</kept></getcursor>",
       "<getcursor><participant>p</participant><kept a=\"1\" xmlns=\"urn:example\">t</kept></getcursor>", 1},
      // A participant after a kept child is past its place in the sequence:
      // it is kept raw too, in document order.
      {"<getcursor><kept xmlns='urn:example'/><participant>p</participant></getcursor>",
       "<getcursor><kept xmlns=\"urn:example\"></kept><participant>p</participant></getcursor>", 1},
      {"<cursorpos><participantpos participant='alice@example.com' pos='-9223372036854775807' extra='x'/>"
       "<participantpos participant='b' pos='42'/></cursorpos>",
       "<cursorpos><participantpos participant=\"alice@example.com\" pos=\"-9223372036854775807\"></participantpos>"
       "<participantpos participant=\"b\" pos=\"42\"></participantpos></cursorpos>",
       2},
      {"<setcursor xmlns='urn:other'><pos>3</pos></setcursor>",
       "<setcursor xmlns=\"urn:other\"><pos>3</pos></setcursor>", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    const std::string text =
        std::string("<query xmlns='http://www.zoket.com/ns/QelXmppMessageCursor.xsd'>") + c.read + "</query>";
    QelXmppMessageCursorQuery* query = QelXmppMessageCursorQueryParseCStr(text.c_str(), allocator);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(QelXmppMessageCursorQueryChoiceGetMember(QelXmppMessageCursorQueryGetChoice(query)), c.member);
    const std::string written =
        Written([&](QelString* o) { return QelXmppMessageCursorQuerySerializeElement(query, 0, o); }, allocator);
    EXPECT_EQ(written, std::string("<query xmlns=\"http://www.zoket.com/ns/QelXmppMessageCursor.xsd\">") + c.written +
                           "</query>");
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppMessageCursorQuerySerializeElement(query, 0, o); },
                             written.size(), 5);
    QelXmppMessageCursorQueryDelete(query);
  }
}

TEST(QelXmppMessageCursor, ACursorListWithoutPositionsIsRefused) {
  CountingAllocator allocator;
  EXPECT_EQ(QelXmppMessageCursorQueryParseCStr(
                "<query xmlns='http://www.zoket.com/ns/QelXmppMessageCursor.xsd'><cursorpos/></query>", allocator),
            nullptr);
}

}  // namespace

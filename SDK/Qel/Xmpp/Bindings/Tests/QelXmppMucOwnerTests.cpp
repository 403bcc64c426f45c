// What the room ownership binding does beyond the conformance test: the
// configuration form (with the foreign children prosody puts into fields)
// and a room destruction, written back as read.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppMucOwner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kMucOwnerNs[] = "http://jabber.org/protocol/muc#owner";

std::string MucOwnerQuery(const std::string& children) {
  return std::string("<query xmlns=\"") + kMucOwnerNs + "\">" + children + "</query>";
}

TEST(QelXmppMucOwner, FormsAndDestructionsAreWrittenBackAsRead) {
  struct Case {
    const char* children;
    QelUint member;       // 0 none, 1 the form, 2 the destruction
    const char* written;  // null: as read
  };
  const Case cases[] = {
      {"", 0, nullptr},
      {"<instructions>Fill</instructions><instructions>in</instructions>", 0, nullptr},
      {"<x xmlns=\"jabber:x:data\" type=\"submit\"></x>", 1, nullptr},
      {"<x xmlns=\"jabber:x:data\" type=\"form\"><title>Configuration for coven</title>"
       "<field type=\"text-single\" var=\"muc#roomconfig_roomname\" label=\"Title\"><value>A Dark Cave</value></field>"
       "<field type=\"text-single\" var=\"muc#roomconfig_historylength\" label=\"Maximum number of history messages\">"
       "<validate xmlns=\"http://jabber.org/protocol/xdata-validate\" datatype=\"xs:integer\">"
       "<range min=\"0\" max=\"50\"></range></validate><value>20</value></field></x>",
       1,
       // The form's fields in schema order, their foreign children kept last.
       "<x xmlns=\"jabber:x:data\" type=\"form\"><title>Configuration for coven</title>"
       "<field label=\"Title\" type=\"text-single\" var=\"muc#roomconfig_roomname\"><value>A Dark Cave</value></field>"
       "<field label=\"Maximum number of history messages\" type=\"text-single\" var=\"muc#roomconfig_historylength\">"
       "<value>20</value><validate datatype=\"xs:integer\" xmlns=\"http://jabber.org/protocol/xdata-validate\">"
       "<range min=\"0\" max=\"50\"></range></validate></field></x>"},
      {"<destroy jid=\"coven@chat.shakespeare.lit\"><password>cauldronburn</password><reason>Macbeth doth come."
       "</reason></destroy>",
       2, nullptr},
      {"<destroy></destroy>", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    CountingAllocator allocator;
    const std::string text = MucOwnerQuery(c.children);
    QelXmppMucOwnerQuery* query = QelXmppMucOwnerQueryParseCStr(text.c_str(), allocator);
    ASSERT_NE(query, nullptr);
    const QelXmppMucOwnerQuerySequence* sequence = QelXmppMucOwnerQueryGetSequence(query);
    const QelXmppMucOwnerQueryChoice* choice = QelXmppMucOwnerQuerySequenceGetChoice(sequence);
    EXPECT_EQ(choice == nullptr ? 0U : QelXmppMucOwnerQueryChoiceGetMember(choice), c.member);
    const std::string written =
        Written([&](QelString* o) { return QelXmppMucOwnerQuerySerializeElement(query, 0, o); }, allocator);
    EXPECT_EQ(written, c.written == nullptr ? text : MucOwnerQuery(c.written));
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppMucOwnerQuerySerializeElement(query, 0, o); },
                             written.size(), 7);
    QelXmppMucOwnerQueryDelete(query);
  }
}

}  // namespace

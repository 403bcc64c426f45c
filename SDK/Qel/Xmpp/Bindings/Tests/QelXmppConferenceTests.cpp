// What the direct invitation binding does beyond the conformance test:
// XEP-0249's invitations written back as read, an invitation without a room
// address read with an empty one, and the continuation flag's texts.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppConference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

TEST(QelXmppConference, InvitationsAreWrittenBackInSchemaOrder) {
  struct Case {
    const char* attributes;
    const char* written;
  };
  const Case cases[] = {
      {"jid='darkcave@macbeth.shakespeare.lit' password='cauldronburn' reason='Hey Hecate, this is the place for all "
       "good witches!'",
       "jid=\"darkcave@macbeth.shakespeare.lit\" password=\"cauldronburn\" reason=\"Hey Hecate, this is the place "
       "for all good witches!\""},
      {"thread='e0ffe42b28561960c6b12b944a092794b9683a38' continue='true' jid='darkcave@macbeth.shakespeare.lit'",
       "continue=\"true\" jid=\"darkcave@macbeth.shakespeare.lit\" "
       "thread=\"e0ffe42b28561960c6b12b944a092794b9683a38\""},
      {"continue='TRUE' jid='r@m'", "continue=\"true\" jid=\"r@m\""},
      {"continue='no' jid='r@m'", "continue=\"false\" jid=\"r@m\""},
      {"reason='a&amp;b&lt;&quot;'", "jid=\"\" reason=\"a&amp;b&lt;&quot;\""},
      {"", "jid=\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    CountingAllocator allocator;
    const std::string text = std::string("<x xmlns='jabber:x:conference' ") + c.attributes + "/>";
    QelXmppConferenceElement* x = QelXmppConferenceElementParseCStr(text.c_str(), allocator);
    ASSERT_NE(x, nullptr);
    const std::string written =
        Written([&](QelString* o) { return QelXmppConferenceElementSerializeElement(x, 0, o); }, allocator);
    EXPECT_EQ(written, std::string("<x xmlns=\"jabber:x:conference\" ") + c.written + "></x>");
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppConferenceElementSerializeElement(x, 0, o); },
                             written.size(), 3);
    QelXmppConferenceElementDelete(x);
  }
}

}  // namespace

// What the delayed-delivery binding does beyond the conformance test: the
// stamp kept as the sender wrote it, the optional from, and the element in
// and out of its namespace.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppDelay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

TEST(QelXmppDelay, TheStampIsKeptAsTheSenderWroteIt) {
  CountingAllocator allocator;
  const struct {
    const char* xml;
    const char* stamp;
    const char* from;
    const char* text;
  } cases[] = {
      {"<delay xmlns='urn:xmpp:delay' from='capulet.com' stamp='2002-09-10T23:08:25Z'>Offline Storage</delay>",
       "2002-09-10T23:08:25Z", "capulet.com", "Offline Storage"},
      {"<delay xmlns='urn:xmpp:delay' stamp='yesterday, &quot;late&quot;'/>", "yesterday, \"late\"", "(none)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppDelayElement* delay = QelXmppDelayElementCreateFromCStr(c.xml, 0, allocator);
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(Text(QelXmppDelayElementGetStamp(delay)), c.stamp);
    EXPECT_EQ(Text(QelXmppDelayElementGetFrom(delay)), c.from);
    EXPECT_EQ(Text(QelXmppDelayElementGetValue(delay)), c.text);
    const std::string written =
        Written([&](QelString* o) { return QelXmppDelayElementSerializeElement(delay, 0, o); }, allocator);
    QelXmppDelayElementDelete(delay);
    QelXmppDelayElement* again = QelXmppDelayElementParseCStr(written.c_str(), allocator);
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(Text(QelXmppDelayElementGetStamp(again)), c.stamp);
    QelXmppDelayElementDelete(again);
  }
}

TEST(QelXmppDelay, TheRoomsDelayIsWrittenWithItsStampAndFrom) {
  CountingAllocator allocator;
  QelXmppDelayElement delay;
  ASSERT_NE(QelXmppDelayElementConstructWithStampCStr(&delay, "", "2026-12-17T16:20:00Z", allocator), nullptr);
  QelXmppDelayElement copy;
  QelXmppDelayElementConstructCopy(&copy, &delay);
  ASSERT_NE(QelXmppDelayElementSetFromCStr(&delay, "room@conference.example.org"), nullptr);
  EXPECT_EQ(QelXmppDelayElementGetFrom(&copy), nullptr);
  const struct {
    const char* inForce;
    const char* text;
  } cases[] = {
      {"urn:xmpp:delay", "<delay from=\"room@conference.example.org\" stamp=\"2026-12-17T16:20:00Z\"></delay>"},
      {"jabber:client",
       "<delay xmlns=\"urn:xmpp:delay\" from=\"room@conference.example.org\" stamp=\"2026-12-17T16:20:00Z\"></delay>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppDelayElementSerializeInNamespace(&delay, c.inForce, 0, o); },
                      allocator),
              c.text);
  }
  // Without from, and with an empty stamp, the stamp is still written.
  QelXmppDelayElement empty;
  ASSERT_NE(QelXmppDelayElementConstruct(&empty, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppDelayElementSerializeElement(&empty, 0, o); }, allocator),
            "<delay xmlns=\"urn:xmpp:delay\" stamp=\"\"></delay>");
  RefusingAllocator small(RefusingAllocator::kNever, 30);
  QelString output;
  QelStringConstructDefault(&output, small);
  EXPECT_FALSE(QelXmppDelayElementSerializeElement(&delay, 0, &output));
  QelStringDestruct(&output);
  for (QelXmppDelayElement* d : {&delay, &copy, &empty}) QelXmppDelayElementDestruct(d);
}

}  // namespace

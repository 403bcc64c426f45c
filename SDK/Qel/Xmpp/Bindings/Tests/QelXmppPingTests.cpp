// What the ping binding does beyond the conformance test: the empty ping in
// both forms, read whatever it holds.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppPing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelXmppPing, ThePingIsEmptyAndDeclaresItsNamespaceUnlessInForce) {
  CountingAllocator allocator;
  const QelXmppStanzaErrorEmpty value = QEL_XSD_EMPTY;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppPingPingSerializeElement(&value, 0, o); }, allocator),
            "<ping xmlns=\"urn:xmpp:ping\"></ping>");
  const struct {
    const char* inForce;
    const char* text;
  } cases[] = {{"urn:xmpp:ping", "<ping></ping>"}, {"jabber:client", "<ping xmlns=\"urn:xmpp:ping\"></ping>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppPingPingSerializeChildElement(&value, "", c.inForce, 0, o); },
                      allocator),
              c.text);
  }
  for (const char* text : {"<ping xmlns='urn:xmpp:ping'/>", "<ping xmlns='urn:xmpp:ping'>x</ping>"}) {
    const QelXsdParticle* root = QelXmppPingPingGetRootParticle();
    auto* read = static_cast<QelXmppStanzaErrorEmpty*>(QelXsdParseString(text, &root, allocator));
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(*read, QEL_XSD_EMPTY);
    QelXmppStanzaErrorEmptyDestroy(read, allocator);
  }
}

}  // namespace

// What the session binding does beyond the conformance test: the marker
// type's names and values, and the session element in both forms.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-session";

TEST(QelXmppSession, TheMarkerNamesOnlyItsOneValue) {
  CountingAllocator allocator;
  EXPECT_STREQ(QelXmppSessionEmptyGetName(QEL_XSD_EMPTY), "");
  EXPECT_STREQ(QelXmppSessionEmptyGetName(1), "ERROR!");
  const QelXmppSessionEmpty other = 1;
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_EQ(QelXmppSessionEmptySerializeValue(&other, &output), nullptr);
  EXPECT_EQ(output.length, 0u);
  EXPECT_TRUE(QelXmppSessionEmptySerialize(&other, "", "", "", "", 0, &output));
  EXPECT_EQ(output.length, 0u);
  QelStringDestruct(&output);
}

TEST(QelXmppSession, TheSessionElementDeclaresItsNamespaceUnlessInForce) {
  CountingAllocator allocator;
  const QelXmppSessionEmpty value = QEL_XSD_EMPTY;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSessionSessionSerializeElement(&value, 0, o); }, allocator),
            std::string("<session xmlns=\"") + kNs + "\"></session>");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSessionSessionSerializeChildElement(&value, "", kNs, 0, o); },
                    allocator),
            "<session></session>");
}

}  // namespace

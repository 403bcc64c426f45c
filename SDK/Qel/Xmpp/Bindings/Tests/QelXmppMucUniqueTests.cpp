// What the unique room name binding does beyond the conformance test: the
// name escaped in both forms, and read back.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppMucUnique.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://jabber.org/protocol/muc#unique";

TEST(QelXmppMucUnique, TheNameIsEscapedAndReadBack) {
  CountingAllocator allocator;
  QelString name;
  QelStringConstructCStr(&name, "room<1>&co", allocator);
  const std::string declared =
      Written([&](QelString* o) { return QelXmppMucUniqueUniqueSerializeElement(&name, 0, o); }, allocator);
  EXPECT_EQ(declared, std::string("<unique xmlns=\"") + kNs + "\">room&lt;1>&amp;co</unique>");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucUniqueUniqueSerializeChildElement(&name, "", kNs, 0, o); },
                    allocator),
            "<unique>room&lt;1>&amp;co</unique>");
  const QelXsdParticle* root = QelXmppMucUniqueUniqueGetRootParticle();
  auto* read = static_cast<QelString*>(QelXsdParseString(declared.c_str(), &root, allocator));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(QelStringCStr(read), "room<1>&co");
  root->destroy(read, allocator);
  QelStringDestruct(&name);
}

}  // namespace

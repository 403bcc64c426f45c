// The cards of the vCard protocol's own examples read and written back,
// compared by xmllint's canonical form, and the card prosody serves. (No
// schema check: the card's all groups hold a nested choice and repeated
// members, which an XML Schema 1.0 all group cannot state.)
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmllintCanonical.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

const std::filesystem::path kVCardXmllintWork = QEL_XMPP_VCARD_WORK_DIR;

std::string VCardXmllintRead(const std::filesystem::path& file) { return qel::test::XmllintReadFile(file); }

// libxml2's canonicaliser refuses relative namespace names such as
// "vcard-temp", so both sides are given an absolute one first.
std::string VCardXmllintCanonical(const std::string& document, const std::string& name) {
  return qel::test::XmllintCanonical(document, kVCardXmllintWork, name,
                                     "sed 's|xmlns=\"vcard-temp\"|xmlns=\"urn:x-vcard-temp\"|'");
}

class QelXmppVCardXmllint : public testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER("/usr/bin/xmllint");
    std::filesystem::create_directories(kVCardXmllintWork);
  }
};

TEST_F(QelXmppVCardXmllint, TheProtocolExamplesRoundTripCanonically) {
  CountingAllocator allocator;
  for (const char* name : {"xep0054-own-card", "xep0054-update"}) {
    SCOPED_TRACE(name);
    const std::string original =
        VCardXmllintRead(std::filesystem::path(QEL_XMPP_VCARD_CARDS_DIR) / (name + std::string(".xml")));
    QelXmppVCard* card = QelXmppVCardCreateFromXmlString(original.c_str(), allocator);
    ASSERT_NE(card, nullptr);
    const std::string written = Written([&](QelString* o) { return QelXmppVCardSerialize(card, 0, o); }, allocator);
    QelXmppVCardDelete(card);
    const std::string expected = VCardXmllintCanonical(original, name + std::string("-original"));
    EXPECT_EQ(expected.rfind("<vCard", 0), 0u) << expected;
    EXPECT_EQ(VCardXmllintCanonical(written, name + std::string("-written")), expected);
  }
}

// The card prosody serves, converted back from its own storage: its
// telephone and e-mail give their number and address before their flags.
// It is read whole and written in member order, which reads back alike.
TEST(QelXmppVCardRecorded, ProsodysConvertedCardIsRead) {
  CountingAllocator allocator;
  const std::string served =
      VCardXmllintRead(std::filesystem::path(QEL_XMPP_VCARD_CARDS_DIR) / "prosody-vcard-legacy.xml");
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(served.c_str(), allocator);
  ASSERT_NE(card, nullptr) << served;
  const std::string written = Written([&](QelString* o) { return QelXmppVCardSerialize(card, 0, o); }, allocator);
  EXPECT_NE(written.find("<TEL><HOME></HOME><NUMBER>+44 1865 000000</NUMBER></TEL>"), std::string::npos) << written;
  EXPECT_NE(written.find("<EMAIL><INTERNET></INTERNET><USERID>alice@example.org</USERID></EMAIL>"), std::string::npos)
      << written;
  EXPECT_NE(written.find("<PHOTO><TYPE>image/png</TYPE><BINVAL>iVBORw0KGgo"), std::string::npos) << written;
  QelXmppVCardDelete(card);
  QelXmppVCard* again = QelXmppVCardCreateFromXmlString(written.c_str(), allocator);
  ASSERT_NE(again, nullptr) << written;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppVCardSerialize(again, 0, o); }, allocator), written);
  QelXmppVCardDelete(again);
}

}  // namespace

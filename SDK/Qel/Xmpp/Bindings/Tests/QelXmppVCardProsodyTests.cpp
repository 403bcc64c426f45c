// The card against a real server: prosody keeps a published card in its
// personal-eventing storage (converted to the newer card format and an
// avatar) and serves it back converted again. The card we write must be
// stored, and the card it serves (its own order and spelling) must be read.
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppRawClient.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;
using qel::test::XmppElementIn;
using qel::test::XmppRawClient;

// A one-pixel PNG image, as a card carries a photo.
constexpr const char* kVCardProsodyPhoto =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

std::string VCardProsodyText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

// The card's properties as "ELEMENT=value" lines, in document order, with
// the values the server keeps.
std::string VCardProsodySummary(const QelXmppVCard* card) {
  std::string out;
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  if (items == nullptr) return out;
  for (const QelXmppVCardContent* item = items->begin; item != items->end; ++item) {
    out += std::string(QelXmppVCardContentGetChoiceName(item)) + "=";
    if (const QelString* fn = QelXmppVCardContentGetFN(item)) out += VCardProsodyText(fn);
    if (const QelString* nick = QelXmppVCardContentGetNICKNAME(item)) out += VCardProsodyText(nick);
    if (const QelXmppN* n = QelXmppVCardContentGetN(item)) {
      out += VCardProsodyText(QelXmppNContentGetGIVEN(QelXmppNGetContent(n))) + " " +
             VCardProsodyText(QelXmppNContentGetFAMILY(QelXmppNGetContent(n)));
    }
    if (const QelXmppTEL* tel = QelXmppVCardContentGetTEL(item)) {
      out += VCardProsodyText(QelXmppTELContentGetNUMBER(QelXmppTELGetContent(tel)));
    }
    if (const QelXmppEMAIL* email = QelXmppVCardContentGetEMAIL(item)) {
      out += VCardProsodyText(QelXmppEMAILContentGetUSERID(QelXmppEMAILGetContent(email)));
    }
    if (const QelXmppPHOTO* photo = QelXmppVCardContentGetPHOTO(item)) {
      if (const QelXmppPHOTOS0* group = QelXmppPHOTOContentGetS0(QelXmppPHOTOGetContent(photo))) {
        out += VCardProsodyText(QelXmppPHOTOS0GetTYPE(group)) + ";" + VCardProsodyText(QelXmppPHOTOS0GetBINVAL(group));
      }
    }
    out += "\n";
  }
  return out;
}

class QelXmppVCardProsody : public testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = false", "allow_unencrypted_plain_auth = true"};
    options.modules = {"vcard_legacy"};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Register("bob", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
};

TEST_F(QelXmppVCardProsody, APublishedCardIsStoredAndServedBack) {
  CountingAllocator allocator;
  const std::string published = std::string(
                                    "<vCard xmlns='vcard-temp'><FN>Alice Liddell</FN>"
                                    "<N><FAMILY>Liddell</FAMILY><GIVEN>Alice</GIVEN></N><NICKNAME>al</NICKNAME>"
                                    "<PHOTO><BINVAL>") +
                                kVCardProsodyPhoto +
                                "</BINVAL><TYPE>image/png</TYPE></PHOTO>"
                                "<TEL><NUMBER>+44 1865 000000</NUMBER><HOME/><VOICE/></TEL>"
                                "<EMAIL><USERID>alice@example.org</USERID><INTERNET/></EMAIL></vCard>";
  QelXmppVCard* ours = QelXmppVCardCreateFromXmlString(published.c_str(), allocator);
  ASSERT_NE(ours, nullptr);
  const std::string written = Written([&](QelString* o) { return QelXmppVCardSerialize(ours, 0, o); }, allocator);
  const std::string expected = VCardProsodySummary(ours);
  QelXmppVCardDelete(ours);

  XmppRawClient alice(prosody_->clientPort());
  ASSERT_TRUE(alice.LogIn("alice", "secret", "desk")) << prosody_->Log();
  ASSERT_TRUE(alice.Send("<iq type='set' id='v1'>" + written + "</iq>"));
  // The answer's start tag, whatever the order of its attributes.
  std::string stored = alice.Until("id='v1'");
  stored += alice.Until(">");
  ASSERT_NE(stored.find("type='result'"), std::string::npos) << stored << prosody_->Log();

  XmppRawClient bob(prosody_->clientPort());
  ASSERT_TRUE(bob.LogIn("bob", "secret", "phone"));
  ASSERT_TRUE(bob.Send("<iq type='get' id='v2' to='alice@localhost'><vCard xmlns='vcard-temp'/></iq>"));
  const std::string answer = bob.Until("</iq>");
  ASSERT_NE(answer.find("type='result'"), std::string::npos) << answer;
  const std::string served = XmppElementIn(answer, "vCard");
  ASSERT_FALSE(served.empty()) << answer;
  QelXmppVCard* theirs = QelXmppVCardCreateFromXmlString(served.c_str(), allocator);
  ASSERT_NE(theirs, nullptr) << served;
  // The server gives the name first, then what it kept in its own order.
  const std::string summary = VCardProsodySummary(theirs);
  QelXmppVCardDelete(theirs);
  for (const char* line : {"FN=Alice Liddell\n", "N=Alice Liddell\n", "NICKNAME=al\n", "TEL=+44 1865 000000\n",
                           "EMAIL=alice@example.org\n"}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary << served;
  }
  EXPECT_NE(summary.find(std::string("PHOTO=image/png;") + kVCardProsodyPhoto), std::string::npos) << summary << served;
  EXPECT_NE(expected.find("PHOTO=image/png;"), std::string::npos);
}

}  // namespace

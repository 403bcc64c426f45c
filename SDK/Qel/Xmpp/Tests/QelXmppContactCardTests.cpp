// Received cards taken over into contacts.
#include "Os/QelAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelXmppRawClient.h"
#include "Xmpp/QelXmppContactCard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class QelXmppContactCard : public qel::test::OsRuntimeTest {};

std::vector<std::string> ContactCardEntries(const QelVector_QelContactTypedValue* entries) {
  std::vector<std::string> out;
  for (const QelContactTypedValue* e = entries->begin; e != entries->end; ++e) {
    std::string text = QelStringCStr(&e->value);
    for (const QelString* t = e->types.begin; t != e->types.end; ++t) text += std::string(",") + QelStringCStr(t);
    out.push_back(text);
  }
  return out;
}

// What a card text gave a fresh contact.
struct ContactCardRead {
  bool parsed = false;
  bool taken = false;
  std::string name, nickname;
  std::vector<std::string> telephones, emails;
  std::string photo;
};

ContactCardRead ContactCardReadXml(const std::string& xml) {
  ContactCardRead read;
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(xml.c_str(), allocator);
  if (card == nullptr) return read;
  read.parsed = true;
  QelString id;
  QelStringConstructCStr(&id, "bob@example.org", allocator);
  QelContact contact;
  QelContactConstruct(&contact, &id, allocator);
  read.taken = QelXmppContactFromVCard(&contact, card, allocator);
  read.name = QelStringCStr(&contact.name);
  read.nickname = QelStringCStr(&contact.nickname);
  read.telephones = ContactCardEntries(&contact.telephones);
  read.emails = ContactCardEntries(&contact.emails);
  read.photo = QelStringCStr(&contact.photo);
  QelContactDestruct(&contact);
  QelStringDestruct(&id);
  QelXmppVCardDelete(card);
  return read;
}

std::string ContactCardPhotoXml(const std::string& binval) {
  return "<PHOTO><TYPE>image/gif</TYPE><BINVAL>" + binval + "</BINVAL></PHOTO>";
}

TEST_F(QelXmppContactCard, CardsBecomeContacts) {
  const std::string kJfif = "/9j/4AAQSkZJRgABAQ==";
  const struct Case {
    const char* name;
    std::string children;
    bool taken;
    std::string fullName, nickname;
    std::vector<std::string> telephones, emails;
    std::string photo;
  } cases[] = {
      {"telephones keep their flags in order",
       "<TEL><VOICE/><HOME/><NUMBER>123</NUMBER></TEL><TEL><PREF/><WORK/><CELL/><NUMBER>456</NUMBER></TEL>",
       true,
       "",
       "",
       {"123,HOME,VOICE", "456,WORK,CELL,PREF"},
       {},
       ""},
      {"an e-mail without flags",
       "<EMAIL><USERID>a@example.org</USERID></EMAIL>",
       true,
       "",
       "",
       {},
       {"a@example.org"},
       ""},
      {"e-mail flags",
       "<EMAIL><X400/><INTERNET/><USERID>b@example.org</USERID></EMAIL>",
       true,
       "",
       "",
       {},
       {"b@example.org,INTERNET,X400"},
       ""},
      {"a later name overwrites; other properties skipped",
       "<FN>First</FN><ORG><ORGNAME>Org</ORGNAME></ORG><NICKNAME>nick</NICKNAME><FN>Second</FN>",
       true,
       "Second",
       "nick",
       {},
       {},
       ""},
      {"a photo alone takes nothing else",
       ContactCardPhotoXml(kJfif),
       false,
       "",
       "",
       {},
       {},
       "data:image/jpeg;base64," + kJfif},
      {"the data decides the media type, not TYPE",
       "<FN>x</FN>" + ContactCardPhotoXml("iVBORw0KGgoAAAANSUhEUg=="),
       true,
       "x",
       "",
       {},
       {},
       "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg=="},
      {"a GIF is not recognised",
       ContactCardPhotoXml("R0lGODlhAQABAIAAAAAA"),
       false,
       "",
       "",
       {},
       {},
       "data:application/octet-stream;base64,R0lGODlhAQABAIAAAAAA"},
      {"an Exif JPEG is a JPEG",
       ContactCardPhotoXml("/9j/4QAYRXhpZgAA"),
       false,
       "",
       "",
       {},
       {},
       "data:image/jpeg;base64,/9j/4QAYRXhpZgAA"},
      {"folded Base64 becomes one token",
       ContactCardPhotoXml("/9j/\n4AAQ\r\nSkZJ RgAB\tAQ=="),
       false,
       "",
       "",
       {},
       {},
       "data:image/jpeg;base64," + kJfif},
      {"invalid Base64 leaves the photo",
       "<NICKNAME>n</NICKNAME>" + ContactCardPhotoXml("!!!!!!!!!!!!"),
       true,
       "",
       "n",
       {},
       {},
       ""},
      {"an external photo",
       "<PHOTO><EXTVAL>http://example.org/p.png</EXTVAL></PHOTO>",
       false,
       "",
       "",
       {},
       {},
       "http://example.org/p.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContactCardRead read = ContactCardReadXml("<vCard xmlns='vcard-temp'>" + c.children + "</vCard>");
    ASSERT_TRUE(read.parsed);
    EXPECT_EQ(read.taken, c.taken);
    EXPECT_EQ(read.name, c.fullName);
    EXPECT_EQ(read.nickname, c.nickname);
    EXPECT_EQ(read.telephones, c.telephones);
    EXPECT_EQ(read.emails, c.emails);
    EXPECT_EQ(read.photo, c.photo);
  }
}

TEST_F(QelXmppContactCard, MediaTypeFromTheFirstBytes) {
  const struct {
    const char* binval;
    const char* type;  // null: not Base64
  } cases[] = {
      {"/9j/4AAQSkZJRgABAQ==", "image/jpeg"},   {"/9j/", "image/jpeg"},    {"iVBORw0KGgo=", "image/png"},
      {"iVBORw0K", "application/octet-stream"},  // too short for the whole signature
      {"", "application/octet-stream"},         {"*9j/4AAQSkZJ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binval);
    const char* type = QelXmppVCardPhotoMediaType(c.binval);
    EXPECT_EQ(type == nullptr ? std::string("null") : std::string(type),
              c.type == nullptr ? std::string("null") : std::string(c.type));
  }
}

}  // namespace

namespace {

// A card as prosody's vcard_legacy stores and serves it, photo folded into
// lines as publishers write it (the server keeps the folds), read into a
// contact.
class QelXmppContactCardProsody : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    OsRuntimeTest::SetUp();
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

TEST_F(QelXmppContactCardProsody, AServedCardBecomesAContact) {
  qel::test::XmppRawClient bob(prosody_->clientPort());
  ASSERT_TRUE(bob.LogIn("bob", "secret", "phone")) << prosody_->Log();
  ASSERT_TRUE(
      bob.Send("<iq type='set' id='c1'><vCard xmlns='vcard-temp'><FN>Bob Example</FN>"
               "<NICKNAME>bobby</NICKNAME><TEL><HOME/><NUMBER>123</NUMBER></TEL>"
               "<EMAIL><INTERNET/><USERID>bob@example.org</USERID></EMAIL>"
               "<PHOTO><TYPE>image/png</TYPE><BINVAL>iVBORw0K\nGgoAAAAN\nSUhEUg==</BINVAL></PHOTO>"
               "</vCard></iq>"));
  std::string stored = bob.Until("id='c1'");
  stored += bob.Until(">");
  ASSERT_NE(stored.find("type='result'"), std::string::npos) << stored << prosody_->Log();

  qel::test::XmppRawClient alice(prosody_->clientPort());
  ASSERT_TRUE(alice.LogIn("alice", "secret", "desk"));
  ASSERT_TRUE(alice.Send("<iq type='get' id='c2' to='bob@localhost'><vCard xmlns='vcard-temp'/></iq>"));
  const std::string answer = alice.Until("</iq>");
  const std::string served = qel::test::XmppElementIn(answer, "vCard");
  ASSERT_FALSE(served.empty()) << answer;

  const ContactCardRead read = ContactCardReadXml(served);
  ASSERT_TRUE(read.parsed) << served;
  EXPECT_TRUE(read.taken);
  EXPECT_EQ(read.name, "Bob Example");
  EXPECT_EQ(read.nickname, "bobby");
  EXPECT_EQ(read.telephones, std::vector<std::string>{"123,HOME"}) << served;
  EXPECT_EQ(read.emails, std::vector<std::string>{"bob@example.org,INTERNET"}) << served;
  EXPECT_EQ(read.photo, "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==") << served;
}

}  // namespace

// What the extended addressing binding does beyond the conformance test:
// the addresses of XEP-0033 read and written back, and the "ofrom" address
// the room service attaches to history messages.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://jabber.org/protocol/address";

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "-";
}

// Each address as type:jid:node:uri:desc:delivered.
std::vector<std::string> Addresses(const QelXmppAddresses* addresses) {
  std::vector<std::string> out;
  const QelVector_QelXmppAddress* list = QelXmppAddressesGetAddress(addresses);
  for (const QelXmppAddress* a = list->begin; a != list->end; ++a) {
    out.push_back(std::string(QelXmppAddressAttrsTypeToCStr(QelXmppAddressGetType(a))) + ":" +
                  Text(QelXmppAddressGetJid(a)) + ":" + Text(QelXmppAddressGetNode(a)) + ":" +
                  Text(QelXmppAddressGetUri(a)) + ":" + Text(QelXmppAddressGetDesc(a)) + ":" +
                  Text(QelXmppAddressGetDelivered(a)));
  }
  return out;
}

TEST(QelXmppAddress, TheAddressesOfAMessageAreReadAndWrittenBack) {
  CountingAllocator allocator;
  const char* xml =
      "<addresses xmlns='http://jabber.org/protocol/address'>"
      "<address type='to' jid='hildjj@jabber.org/Work' desc='Joe Hildebrand'/>"
      "<address type='cc' jid='jer@jabber.org/Home' desc='Jeremie Miller' delivered='true'/>"
      "<address type='replyroom' jid='jdev@conference.jabber.org' node='n'/>"
      "<address type='bcc' uri='mailto:a@b?x=1&amp;y=2'/></addresses>";
  const std::vector<std::string> expected = {
      "to:hildjj@jabber.org/Work:-:-:Joe Hildebrand:-",
      "cc:jer@jabber.org/Home:-:-:Jeremie Miller:true",
      "replyroom:jdev@conference.jabber.org:n:-:-:-",
      "bcc:-:-:mailto:a@b?x=1&y=2:-:-",
  };
  QelXmppAddresses* addresses = QelXmppAddressesCreateFromCStr(xml, 0, allocator);
  ASSERT_NE(addresses, nullptr);
  EXPECT_EQ(Addresses(addresses), expected);
  const std::string written =
      Written([&](QelString* o) { return QelXmppAddressesSerializeElement(addresses, 0, o); }, allocator);
  QelXmppAddressesDelete(addresses);
  QelXmppAddresses* again = QelXmppAddressesParseCStr(written.c_str(), allocator);
  ASSERT_NE(again, nullptr) << written;
  EXPECT_EQ(Addresses(again), expected);
  QelXmppAddressesDelete(again);
}

TEST(QelXmppAddress, TheOriginalSenderOfAHistoryMessage) {
  CountingAllocator allocator;
  QelXmppAddress ofrom;
  ASSERT_NE(QelXmppAddressConstructWithType(&ofrom, QEL_XSD_EMPTY, QEL_XMPPADDRESSATTRSTYPE_ofrom, allocator), nullptr);
  ASSERT_NE(QelXmppAddressSetJidCStr(&ofrom, "juliet@capulet.lit/balcony"), nullptr);
  QelVector_QelXmppAddress list;
  ASSERT_NE(QelVector_QelXmppAddressConstructN(&list, 1, &ofrom, allocator), nullptr);
  QelXmppAddresses addresses;
  ASSERT_NE(QelXmppAddressesConstructWithAddress(&addresses, &list, allocator), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppAddressesSerializeInNamespace(&addresses, "jabber:client", 0, o); },
              allocator),
      std::string("<addresses xmlns=\"") + kNs +
          "\"><address jid=\"juliet@capulet.lit/balcony\" type=\"ofrom\"></address></addresses>");
  QelXmppAddressesDestruct(&addresses);
  QelVector_QelXmppAddressDestruct(&list);
  QelXmppAddressDestruct(&ofrom);
}

}  // namespace

// The card as an iq payload: a contact's card read from a result, and the
// empty card of a request written inside the iq.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelXmppVCardIq, AResultCarriesTheContactsCard) {
  CountingAllocator allocator;
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' id='v1' type='result' from='juliet@example.com'>"
      "<vCard xmlns='vcard-temp'><FN>Juliet Capulet</FN><NICKNAME>jc</NICKNAME>"
      "<PHOTO><TYPE>image/png</TYPE><BINVAL>iVBORw0KGgo=</BINVAL></PHOTO></vCard></iq>",
      allocator);
  ASSERT_NE(iq, nullptr);
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(iq);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(payload), 30u);
  const QelXmppVCard* card = QelXmppIqPayloadGetVCard(payload);
  ASSERT_NE(card, nullptr);
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(QelVector_QelXmppVCardContentSize(items), 3u);
  const QelString* fn = QelXmppVCardContentGetFN(&items->begin[0]);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(std::string(QelStringCStr(fn), fn->length), "Juliet Capulet");
  const QelXmppPHOTO* photo = QelXmppVCardContentGetPHOTO(&items->begin[2]);
  ASSERT_NE(photo, nullptr);
  const QelXmppPHOTOS0* group = QelXmppPHOTOContentGetS0(QelXmppPHOTOGetContent(photo));
  ASSERT_NE(group, nullptr);
  const QelString* binval = QelXmppPHOTOS0GetBINVAL(group);
  ASSERT_NE(binval, nullptr);
  EXPECT_EQ(std::string(QelStringCStr(binval), binval->length), "iVBORw0KGgo=");
  QelXmppClientIqDelete(iq);
}

TEST(QelXmppVCardIq, ARequestCarriesAnEmptyCard) {
  CountingAllocator allocator;
  QelXmppIq iq;
  ASSERT_NE(QelXmppIqConstructWithId(&iq, "v2", QEL_XMPPIQATTRSTYPE_get, allocator), nullptr);
  QelXmppVCard card;
  ASSERT_NE(QelXmppVCardConstruct(&card, allocator), nullptr);
  QelXmppIqPayload payload;
  ASSERT_NE(QelXmppIqPayloadConstructVCard(&payload, &card, allocator), nullptr);
  ASSERT_NE(QelXmppIqSetPayload(&iq, &payload), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientIqSerializeElement(&iq, 0, o); }, allocator),
            "<iq xmlns=\"jabber:client\" id=\"v2\" type=\"get\"><vCard xmlns=\"vcard-temp\"></vCard></iq>");
  QelXmppIqPayloadDestruct(&payload);
  QelXmppVCardDestruct(&card);
  QelXmppIqDestruct(&iq);
}

}  // namespace

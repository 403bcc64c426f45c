// Room and product-extension elements as stanza children: each lands in its
// own member of the presence, message or iq choice, and the stanza is
// written back as read (XEP-0045 and XEP-0249 examples, and the product's
// camera control).
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xmpp/Bindings/QelXmppClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelXmppStanzaRoom, PresencesCarryTheJoinAndTheUserData) {
  struct Case {
    const char* presence;
    std::vector<QelUint> indices;
  };
  const Case cases[] = {
      {"<presence xmlns=\"jabber:client\" to=\"coven@chat.shakespeare.lit/thirdwitch\">"
       "<x xmlns=\"http://jabber.org/protocol/muc\"><history maxstanzas=\"0\"></history>"
       "<password>cauldronburn</password></x></presence>",
       {5}},
      {"<presence xmlns=\"jabber:client\" from=\"coven@chat.shakespeare.lit/thirdwitch\" id=\"n13mt3l\" "
       "to=\"hag66@shakespeare.lit/pda\"><x xmlns=\"http://jabber.org/protocol/muc#user\">"
       "<item affiliation=\"member\" jid=\"hag66@shakespeare.lit/pda\" role=\"participant\"></item>"
       "<status code=\"100\"></status><status code=\"110\"></status><status code=\"210\"></status></x></presence>",
       {6}},
      {"<presence xmlns=\"jabber:client\" from=\"coven@chat.shakespeare.lit/firstwitch\" type=\"unavailable\">"
       "<status>gone</status><x xmlns=\"http://jabber.org/protocol/muc#user\"><item affiliation=\"none\" "
       "role=\"none\"></item><destroy jid=\"darkcave@chat.shakespeare.lit\"><reason>Macbeth doth come.</reason>"
       "</destroy></x></presence>",
       {3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presence);
    CountingAllocator allocator;
    QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(c.presence, allocator);
    ASSERT_NE(presence, nullptr);
    EXPECT_EQ(QelXmppChoiceIndices(QelXmppPresenceGetPayload(presence), QelXmppPresencePayloadGetType), c.indices);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientPresenceSerializeElement(presence, 0, o); }, allocator),
              c.presence);
    QelXmppClientPresenceDelete(presence);
  }
}

TEST(QelXmppStanzaRoom, MessagesCarryInvitationsAndCameraControl) {
  struct Case {
    const char* message;
    std::vector<QelUint> payload;
    std::vector<QelUint> extension;
  };
  const Case cases[] = {
      {"<message xmlns=\"jabber:client\" from=\"coven@chat.shakespeare.lit\" id=\"nzd143v8\" "
       "to=\"hecate@shakespeare.lit\" type=\"normal\"><x xmlns=\"http://jabber.org/protocol/muc#user\">"
       "<invite from=\"crone1@shakespeare.lit/desktop\"><reason>Hey Hecate, this is the place for all good witches!"
       "</reason></invite><password>cauldronburn</password></x></message>",
       {},
       {1}},
      {"<message xmlns=\"jabber:client\" from=\"crone1@shakespeare.lit/desktop\" to=\"hecate@shakespeare.lit\" "
       "type=\"normal\"><x xmlns=\"jabber:x:conference\" jid=\"darkcave@macbeth.shakespeare.lit\" "
       "password=\"cauldronburn\" reason=\"Hey Hecate, this is the place for all good witches!\"></x></message>",
       {},
       {2}},
      {"<message xmlns=\"jabber:client\" to=\"room@conference.localhost/bob\" type=\"chat\">"
       "<fecc xmlns=\"http://www.zoket.com/ns/QelXmppFecc.xsd\"><cmds source=\"remote\"><go param=\"pan\" "
       "vel=\"2.000000\"></go><nudge param=\"zoom\" nudges=\"3\"></nudge></cmds></fecc></message>",
       {11},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CountingAllocator allocator;
    QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(c.message, allocator);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType), c.payload);
    EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType), c.extension);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientMessageSerializeElement(message, 0, o); }, allocator),
              c.message);
    QelXmppClientMessageDelete(message);
  }
}

}  // namespace

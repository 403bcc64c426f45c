// The stanza sets of client, component and server streams: one stanza type
// under three namespaces, parse entry points that refuse what they cannot read,
// and the component handshake.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentAccept.h"
#include "Xmpp/Bindings/QelXmppServer.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

class QelXmppStanzaSets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

TEST_F(QelXmppStanzaSets, ParseEntryPointsRefuseNothingToRead) {
  EXPECT_EQ(QelXmppClientIqCreateFromXmlString(nullptr, allocator_), nullptr);
  EXPECT_EQ(QelXmppClientIqCreateFromXmlString("<iq xmlns='jabber:client' id='1' type='get'/>", nullptr), nullptr);
  EXPECT_EQ(QelXmppClientMessageConstructFromXmlString(nullptr, 0, allocator_), nullptr);
  EXPECT_EQ(QelXmppComponentAcceptPresenceConstructFromXml(nullptr, 0, allocator_), nullptr);
  // A stanza of the other stream's namespace is not one of this set.
  EXPECT_EQ(QelXmppClientIqCreateFromXmlString("<iq xmlns='jabber:component:accept' id='1' type='get'/>", allocator_),
            nullptr);
  EXPECT_EQ(QelXmppServerIqConstructFromXmlString(nullptr, 0, allocator_), nullptr);
  EXPECT_EQ(QelXmppServerIqCreateFromXmlString("<iq xmlns='jabber:client' id='1' type='get'/>", allocator_), nullptr);
  QelString empty;
  QelStringConstructDefault(&empty, allocator_);
  EXPECT_EQ(QelXmppClientMessageConstructFromXml(&empty, 0, allocator_), nullptr);
  QelStringDestruct(&empty);
}

TEST_F(QelXmppStanzaSets, OneIqIsReadThroughEitherSetWithItsOwnRoot) {
  EXPECT_NE(QelXmppClientIqGetRootParticle(), QelXmppComponentAcceptIqGetRootParticle());
  struct Case {
    const char* xml;
    QelXmppIq* (*read)(const char*, QelAllocator*);
    void (*remove)(QelXmppIq*);
  };
  const Case cases[] = {
      {"<iq xmlns='jabber:client' id='c' type='get'><ping xmlns='urn:xmpp:ping'/></iq>",
       QelXmppClientIqCreateFromXmlString, QelXmppClientIqDelete},
      {"<iq xmlns='jabber:component:accept' id='c' type='get'><ping xmlns='urn:xmpp:ping'/></iq>",
       QelXmppComponentAcceptIqCreateFromXmlString, QelXmppComponentAcceptIqDelete},
      {"<iq xmlns='jabber:server' id='c' type='get'><ping xmlns='urn:xmpp:ping'/></iq>",
       QelXmppServerIqCreateFromXmlString, QelXmppServerIqDelete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppIq* iq = c.read(c.xml, allocator_);
    ASSERT_NE(iq, nullptr);
    EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 24u);
    c.remove(iq);
  }
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStanzaSets, ChildElementWritersDeclareOnlyAnotherNamespace) {
  QelXmppIq iq;
  ASSERT_NE(QelXmppIqConstructWithId(&iq, "9", QEL_XMPPIQATTRSTYPE_get, allocator_), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientIqSerializeChildElement(&iq, "", "jabber:client", 0, o); },
                    allocator_),
            "<iq id=\"9\" type=\"get\"></iq>");
  EXPECT_EQ(
      Written(
          [&](QelString* o) { return QelXmppClientIqSerializeChildElement(&iq, "", "jabber:component:accept", 0, o); },
          allocator_),
      "<iq xmlns=\"jabber:client\" id=\"9\" type=\"get\"></iq>");
  QelXmppIqDestruct(&iq);
  QelXmppPresence presence;
  ASSERT_NE(QelXmppPresenceConstruct(&presence, allocator_), nullptr);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppServerPresenceSerializeChildElement(&presence, "", "jabber:server", 0, o);
                },
                allocator_),
            "<presence></presence>");
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppServerPresenceSerializeChildElement(&presence, "", "jabber:client", 0, o);
                },
                allocator_),
            "<presence xmlns=\"jabber:server\"></presence>");
  QelXmppPresenceDestruct(&presence);
}

TEST_F(QelXmppStanzaSets, HandshakeIsEscapedText) {
  QelString value;
  QelStringConstructCStr(&value, "0a1b&c", allocator_);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppComponentAcceptHandshakeSerializeElement(&value, 0, o); }, allocator_),
      "<handshake xmlns=\"jabber:component:accept\">0a1b&amp;c</handshake>");
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppComponentAcceptHandshakeSerializeChildElement(&value, "", "jabber:component:accept", 0,
                                                                              o);
                },
                allocator_),
            "<handshake>0a1b&amp;c</handshake>");
  QelStringDestruct(&value);
  EXPECT_NE(QelXmppComponentAcceptHandshakeGetRootParticle(), QelXmppComponentAcceptIqGetRootParticle());
}

}  // namespace

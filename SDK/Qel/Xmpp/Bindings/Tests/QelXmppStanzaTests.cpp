// What the core stanza binding reads beyond the conformance test: the
// enumerations by exact text, the message's default type, the choices'
// member indices in document order, children matched by local name in any
// namespace, payloads of bindings not built yet kept raw, the body's mixed
// text, and choice members replaced by their own kind.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentAccept.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "<absent>";
}

class QelXmppStanzaReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

TEST_F(QelXmppStanzaReading, IqTypeIsMatchedByExactText) {
  struct Case {
    const char* text;
    QelUint type;
  };
  const Case cases[] = {{"error", 0}, {"get", 1}, {"result", 2}, {"set", 3}, {"GET", QEL_XSDGEN_ENUM_UNSET}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string xml = std::string("<iq xmlns='jabber:client' id='a1' type='") + c.text + "'/>";
    QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator_);
    ASSERT_NE(iq, nullptr);
    EXPECT_EQ(*QelXmppIqGetType(iq), c.type);
    EXPECT_EQ(Text(QelXmppIqGetId(iq)), "a1");
    EXPECT_EQ(QelXmppIqGetPayload(iq), nullptr);
    QelXmppClientIqDelete(iq);
  }
}

TEST_F(QelXmppStanzaReading, MessageIsNormalUnlessItSaysOtherwise) {
  struct Case {
    const char* xml;
    QelUint type;
  };
  const Case cases[] = {
      {"<message xmlns='jabber:client'/>", QEL_XMPPMESSAGEATTRSTYPE_normal},
      {"<message xmlns='jabber:client' type='chat'/>", QEL_XMPPMESSAGEATTRSTYPE_chat},
      {"<message xmlns='jabber:client' type='groupchat'/>", QEL_XMPPMESSAGEATTRSTYPE_groupchat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(c.xml, allocator_);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(QelXmppMessageGetType(message), nullptr);
    EXPECT_EQ(*QelXmppMessageGetType(message), c.type);
    QelXmppClientMessageDelete(message);
  }
  // Built rather than read, a message has no type until one is set.
  QelXmppMessage built;
  ASSERT_NE(QelXmppMessageConstruct(&built, allocator_), nullptr);
  EXPECT_EQ(QelXmppMessageGetType(&built), nullptr);
  QelXmppMessageDestruct(&built);
}

TEST_F(QelXmppStanzaReading, MessageKeepsLangAndSkipsUnknownAttributes) {
  QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(
      "<message xmlns='jabber:client' xml:lang='en' data-x='1' subtype='mediastop' to='a@b'/>", allocator_);
  ASSERT_NE(message, nullptr);
  ASSERT_NE(QelXmppMessageGetLang(message), nullptr);
  EXPECT_EQ(*QelXmppMessageGetLang(message), 0u);
  EXPECT_EQ(*QelXmppMessageGetSubtype(message), QEL_XMPPMESSAGEATTRSSUBTYPE_mediastop);
  EXPECT_EQ(Text(QelXmppMessageGetTo(message)), "a@b");
  EXPECT_EQ(QelXmppMessageGetUnparsed(message), nullptr);
  QelXmppClientMessageDelete(message);
}

std::vector<QelUint> PresenceIndices(const QelXmppPresence* presence) {
  return QelXmppChoiceIndices(QelXmppPresenceGetPayload(presence), QelXmppPresencePayloadGetType);
}

TEST_F(QelXmppStanzaReading, PresenceChildrenKeepDocumentOrderAndTheirIndices) {
  QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(
      "<presence xmlns='jabber:client'><status>one</status><show>dnd</show><status>two</status>"
      "<priority>-5</priority><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='n' ver='v'/>"
      "<delay xmlns='urn:xmpp:delay' stamp='2026-01-01T00:00:00Z'/><show>busy</show></presence>",
      allocator_);
  ASSERT_NE(presence, nullptr);
  EXPECT_EQ(PresenceIndices(presence), (std::vector<QelUint>{3, 2, 3, 4, 9, 8, 2}));
  const QelXmppPresencePayload* children = QelXmppPresenceGetPayload(presence)->begin;
  EXPECT_EQ(Text(QelXmppStatusGetValue(QelXmppPresencePayloadGetStatus(&children[0]))), "one");
  EXPECT_EQ(*QelXmppPresencePayloadGetShow(&children[1]), QEL_XMPPSHOW_dnd);
  EXPECT_EQ(*QelXmppPresencePayloadGetPriority(&children[3]), -5);
  // Kept children are held as the reader writes them out again.
  EXPECT_EQ(Text(QelXmppPresencePayloadGetUnparsed(&children[4])),
            "<c hash=\"sha-1\" node=\"n\" ver=\"v\" xmlns=\"http://jabber.org/protocol/caps\"></c>");
  // A show text of no value is read without error and holds none.
  EXPECT_EQ(*QelXmppPresencePayloadGetShow(&children[6]), QEL_XSDGEN_ENUM_UNSET);
  EXPECT_STREQ(QelXmppPresencePayloadMemberName(9), "unparsed");
  EXPECT_STREQ(QelXmppPresencePayloadMemberName(5), "qelXmppMucX");
  EXPECT_STREQ(QelXmppPresencePayloadMemberName(10), "Unknown enum");
  QelXmppClientPresenceDelete(presence);
}

// Core children carry whatever namespace the stream gives them, or a
// product namespace of an older writer, or none: all are read alike.
TEST_F(QelXmppStanzaReading, CoreChildrenAreMatchedByLocalNameInAnyNamespace) {
  const char* const forms[] = {
      "<presence xmlns='jabber:client'><show>xa</show><priority>7</priority></presence>",
      "<presence xmlns='jabber:client'><show xmlns='urn:example:core'>xa</show>"
      "<priority xmlns='urn:example:core'>7</priority></presence>",
      "<cl:presence xmlns:cl='jabber:client'><show>xa</show><priority>7</priority></cl:presence>",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(form, allocator_);
    ASSERT_NE(presence, nullptr);
    ASSERT_EQ(PresenceIndices(presence), (std::vector<QelUint>{2, 4}));
    EXPECT_EQ(*QelXmppPresencePayloadGetShow(QelXmppPresenceGetPayload(presence)->begin), QEL_XMPPSHOW_xa);
    QelXmppClientPresenceDelete(presence);
  }
  QelXmppPresence* component = QelXmppComponentAcceptPresenceCreateFromXmlString(
      "<presence xmlns='jabber:component:accept'><show>chat</show></presence>", allocator_);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(PresenceIndices(component), (std::vector<QelUint>{2}));
  QelXmppComponentAcceptPresenceDelete(component);
}

TEST_F(QelXmppStanzaReading, IqPayloadIsChosenByNameAndNamespace) {
  struct Case {
    const char* payload;
    QelUint index;
    const char* kept;  // the raw text of index 31
  };
  const Case cases[] = {
      {"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>r</resource></bind>", 2},
      {"<query xmlns='http://jabber.org/protocol/disco#info' node='n'><identity category='a' type='b'/>"
       "<feature var='x'/></query>",
       8},
      {"<query xmlns='http://jabber.org/protocol/disco#items'/>", 9},
      {"<query xmlns='jabber:iq:search'><last>Capulet</last></query>", 13},
      {"<query xmlns='http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'><getfields searchtype='room'/></query>", 14},
      {"<unique xmlns='http://jabber.org/protocol/muc#unique'>room-1</unique>", 23},
      {"<jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='a1'><reason><gone/></reason></jingle>", 12},
      {"<ping xmlns='urn:xmpp:ping'/>", 24},
      {"<query xmlns='jabber:iq:roster'/>", 25},
      {"<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>", 26},
      {"<query xmlns='http://www.zoket.com/ns/token-auth'/>", 28},
      {"<vCard xmlns='vcard-temp'><FN>x</FN></vCard>", 30},
      {"<request xmlns='http://www.zoket.com/ns/QelXmppComponentMessage.xsd'><topic>t</topic><message>m</message>"
       "</request>",
       5},
      {"<reply "
       "xmlns='http://www.zoket.com/ns/QelXmppComponentMessage.xsd'><topic>t</topic><message>m</message></reply>",
       6},
      {"<notify xmlns='http://www.zoket.com/ns/QelXmppComponentMessage.xsd'><topic>t</topic><message>m</message>"
       "</notify>",
       7},
      {"<hello xmlns='http://www.zoket.com/ns/QelXmppHello.xsd' type='t'><props "
       "xmlns='http://www.zoket.com/ns/QelProps.xsd'/></hello>",
       10},
      {"<identify xmlns='http://www.zoket.com/ns/QelXmppHello.xsd'/>", 11},
      {"<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member'/></query>", 15},
      {"<query xmlns='http://www.zoket.com/ns/QelXmppMessageCursor.xsd'><getcursor/></query>", 16},
      {"<start xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'/>", 17},
      {"<stop xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'/>", 18},
      {"<conf xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' reflector='r' id='1'/>", 19},
      {"<state xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' media='enabled'/>", 20},
      {"<query xmlns='http://jabber.org/protocol/muc#owner'/>", 21},
      {"<query xmlns='http://www.zoket.com/ns/QelXmppMucHistory.xsd'><gethistory><apexmessageid>1</apexmessageid>"
       "</gethistory></query>",
       22},
      {"<UpdateDisco xmlns='http://www.zoket.com/ns/QelXmppUpdateDisco.xsd'/>", 29},
      // A query of no known namespace, and the rows whose bindings are not
      // built yet, are kept raw.
      {"<query xmlns='urn:example:other'/>", 31, "<query xmlns=\"urn:example:other\"></query>"},
      {"<commands xmlns='http://www.zoket.com/ns/QelVudu.xsd'/>", 31,
       "<commands xmlns=\"http://www.zoket.com/ns/QelVudu.xsd\"></commands>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string xml = std::string("<iq xmlns='jabber:client' id='1' type='result'>") + c.payload + "</iq>";
    QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator_);
    ASSERT_NE(iq, nullptr);
    ASSERT_NE(QelXmppIqGetPayload(iq), nullptr);
    EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), c.index);
    if (c.index == 31) {
      EXPECT_EQ(Text(QelXmppIqPayloadGetUnparsed(QelXmppIqGetPayload(iq))), c.kept);
    }
    if (c.index == 23) {
      EXPECT_EQ(Text(QelXmppIqPayloadGetUnique(QelXmppIqGetPayload(iq))), "room-1");
    }
    if (c.index == 12) {
      EXPECT_EQ(Text(QelJingleAttrsGetSid(QelJingleGetAttrs(QelXmppIqPayloadGetJingle(QelXmppIqGetPayload(iq))))),
                "a1");
    }
    QelXmppClientIqDelete(iq);
  }
}

TEST_F(QelXmppStanzaReading, ErrorReplyHoldsThePayloadTheConditionAndTheCode) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' id='2' type='error'><query xmlns='urn:example:q'/>"
      "<error type='cancel' code='503' by='localhost'>"
      "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
      "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas' xml:lang='en'>no</text>"
      "<unknown-session xmlns='urn:xmpp:jingle:errors:1'/><closed-node xmlns='urn:example:errors'/></error></iq>",
      allocator_);
  ASSERT_NE(iq, nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 31u);
  const QelXmppStanzaError* error = QelXmppIqGetError(iq);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*QelXmppStanzaErrorGetType(error), QEL_XMPPSTANZAERRORATTRSTYPE_cancel);
  EXPECT_EQ(*QelXmppStanzaErrorGetCode(error), 503);
  EXPECT_EQ(Text(QelXmppStanzaErrorGetBy(error)), "localhost");
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(error)), 20u);
  EXPECT_EQ(Text(QelXmppStanzaErrorTextGetValue(QelXmppStanzaErrorGetText(error))), "no");
  const QelJingleErrorChoice* jingle = QelXmppStanzaErrorGetApplicationCondition(error);
  ASSERT_NE(jingle, nullptr);
  EXPECT_EQ(QelJingleErrorChoiceGetType(jingle), 3u);
  // A condition of another namespace is kept as it came.
  const QelVector_QelString* others = QelXmppStanzaErrorGetOtherConditions(error);
  ASSERT_NE(others, nullptr);
  ASSERT_EQ(others->end - others->begin, 1);
  EXPECT_EQ(Text(others->begin), "<closed-node xmlns=\"urn:example:errors\"></closed-node>");
  QelXmppClientIqDelete(iq);
}

TEST_F(QelXmppStanzaReading, MessageChildrenGoToTheirLists) {
  QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(
      "<message xmlns='jabber:client' type='chat' id='m1'><body>hi</body><thread parent='p'>t1</thread>"
      "<request xmlns='urn:xmpp:receipts'/><active xmlns='http://jabber.org/protocol/chatstates'/>"
      "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2026-01-01T00:00:00Z'>Offline</delay>"
      "<x xmlns='http://jabber.org/protocol/muc#user'/></message>",
      allocator_);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType),
            (std::vector<QelUint>{2, 3, 4, 6}));
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType),
            (std::vector<QelUint>{3, 1}));
  const QelXmppMessagePayload* first = QelXmppMessageGetPayload(message)->begin;
  EXPECT_EQ(Text(QelXmppBodyGetValue(QelXmppMessagePayloadGetBody(first))), "hi");
  EXPECT_EQ(Text(QelXmppThreadGetParent(QelXmppMessagePayloadGetThread(first + 1))), "p");
  QelXmppClientMessageDelete(message);
}

// Peers put kept elements before the body (an origin id), payload children
// after extensions, and the error anywhere: each child lands in its list,
// in the order read.
TEST_F(QelXmppStanzaReading, MessageChildrenInAnyOrderReachTheirLists) {
  QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(
      "<message xmlns='jabber:client' type='chat'><origin-id xmlns='urn:xmpp:sid:0' id='o1'/><body>one</body>"
      "<delay xmlns='urn:xmpp:delay' stamp='2026-01-01T00:00:00Z'/><request xmlns='urn:xmpp:receipts'/>"
      "<error type='cancel'><gone xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>xmpp:a@b</gone></error>"
      "<subject>two</subject></message>",
      allocator_);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType),
            (std::vector<QelUint>{2, 4, 1}));
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType),
            (std::vector<QelUint>{5, 3}));
  ASSERT_NE(QelXmppMessageGetError(message), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppMessageGetError(message))), 5u);
  QelXmppClientMessageDelete(message);
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStanzaReading, BodyTextJoinsAroundKeptChildren) {
  QelXmppBody* body =
      QelXmppBodyCreateFromCStr("<body xml:lang='en'>a<b xmlns='urn:x'>inner</b>c</body>", 0, allocator_);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Text(QelXmppBodyGetValue(body)), "ac");
  const QelVector_QelString* children = QelXmppBodyGetChildren(body);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->end - children->begin, 1);
  EXPECT_EQ(Text(children->begin), "<b xmlns=\"urn:x\">inner</b>");
  ASSERT_NE(QelXmppBodyGetLang(body), nullptr);
  QelXmppBodyDelete(body);
}

TEST_F(QelXmppStanzaReading, ChoosingAnotherMemberDropsTheHeldOneByItsKind) {
  QelXmppIqPayload payload;
  ASSERT_NE(QelXmppIqPayloadConstructUnparsedCStr(&payload, "<x xmlns='urn:x'/>", allocator_), nullptr);
  QelXmppBindMessage bind;
  ASSERT_NE(QelXmppBindMessageConstruct(&bind, allocator_), nullptr);
  ASSERT_NE(QelXmppIqPayloadSetBind(&payload, &bind), nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(&payload), 2u);
  EXPECT_EQ(QelXmppIqPayloadGetUnparsed(&payload), nullptr);
  ASSERT_NE(QelXmppIqPayloadSetUniqueCStr(&payload, "room"), nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(&payload), 23u);
  EXPECT_EQ(QelXmppIqPayloadGetBind(&payload), nullptr);
  QelXmppBindMessageDestruct(&bind);
  QelXmppIqPayloadDestruct(&payload);
  allocator_.ExpectNoLeaks();
}

TEST_F(QelXmppStanzaReading, NumbersStartAtZero) {
  QelXmppPresencePayload priority;
  ASSERT_NE(QelXmppPresencePayloadConstructPriority(&priority, 0, allocator_), nullptr);
  EXPECT_EQ(*QelXmppPresencePayloadGetPriority(&priority), 0);
  QelXmppPresencePayloadDestruct(&priority);
  QelXmppStanzaError error;
  ASSERT_NE(QelXmppStanzaErrorConstructDefault(&error, allocator_), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCode(&error), nullptr);
  EXPECT_NE(QelXmppStanzaErrorSetCode(&error, 65535), nullptr);
  EXPECT_EQ(*QelXmppStanzaErrorGetCode(&error), 65535);
  QelXmppStanzaErrorDestruct(&error);
}

// The error follows children that the kept-raw members would take too: it
// is still read as the stanza's error.
TEST_F(QelXmppStanzaReading, ErrorIsFoundAfterWhatIsKeptRaw) {
  const char* const error =
      "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>";
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      (std::string("<iq xmlns='jabber:client' id='3' type='error'>") + error + "</iq>").c_str(), allocator_);
  ASSERT_NE(iq, nullptr);
  EXPECT_EQ(QelXmppIqGetPayload(iq), nullptr);
  ASSERT_NE(QelXmppIqGetError(iq), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppIqGetError(iq))), 7u);
  QelXmppClientIqDelete(iq);
  for (const char* children : {"<body>x</body>", "<body>x</body><x xmlns='urn:example:x'/>", ""}) {
    SCOPED_TRACE(children);
    const std::string xml =
        std::string("<message xmlns='jabber:client' type='error'>") + children + error + "</message>";
    QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(xml.c_str(), allocator_);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(QelXmppMessageGetError(message), nullptr);
    const QelVector_QelXmppMessageExtension* extension = QelXmppMessageGetExtension(message);
    EXPECT_EQ(extension != nullptr ? extension->end - extension->begin : 0, std::strstr(children, "<x") ? 1 : 0);
    QelXmppClientMessageDelete(message);
  }
}

}  // namespace

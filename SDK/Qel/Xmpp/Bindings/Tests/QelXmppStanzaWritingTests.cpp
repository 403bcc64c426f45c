// How stanzas are written: the core children in the stanza's own namespace
// (jabber:client, or jabber:component:accept on component streams) without
// a declaration of their own, other members declaring theirs, attribute and
// child order, kept children written back as read, and writers that report
// an output cut short.
#include "Os/QelMallocAllocator.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentAccept.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

class QelXmppStanzaWriting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
  CountingAllocator allocator_;
};

// A presence holding show dnd, status "busy" and priority, built as the
// client builds its own presence.
struct BuiltPresence {
  explicit BuiltPresence(QelAllocator* allocator, QelInt8 priority = 5) {
    QelXmppPresenceConstruct(&presence, allocator);
    QelVector_QelXmppPresencePayload children;
    QelVector_QelXmppPresencePayloadConstruct(&children, allocator);
    QelXmppPresencePayload child;
    QelXmppPresencePayloadConstructShow(&child, QEL_XMPPSHOW_dnd, allocator);
    QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
    QelXmppStatus status;
    QelXmppStatusConstructCStr(&status, "busy & away", allocator);
    QelXmppPresencePayloadConstructStatus(&child, &status, allocator);
    QelXmppStatusDestruct(&status);
    QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
    QelXmppPresencePayloadConstructPriority(&child, priority, allocator);
    QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
    QelXmppPresenceSetPayload(&presence, &children);
    QelVector_QelXmppPresencePayloadDestruct(&children);
  }
  ~BuiltPresence() { QelXmppPresenceDestruct(&presence); }
  QelXmppPresence presence;
};

TEST_F(QelXmppStanzaWriting, CoreChildrenAreWrittenInTheStreamNamespace) {
  BuiltPresence built(allocator_);
  const std::string children = "<show>dnd</show><status>busy &amp; away</status><priority>5</priority></presence>";
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppClientPresenceSerializeElement(&built.presence, 0, o); }, allocator_),
      "<presence xmlns=\"jabber:client\">" + children);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppComponentAcceptPresenceSerializeElement(&built.presence, 0, o); },
                    allocator_),
            "<presence xmlns=\"jabber:component:accept\">" + children);
  // Inside a stream whose namespace is in force: no declaration at all.
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppClientPresenceSerializeChildElement(&built.presence, "", "jabber:client", 0, o);
                },
                allocator_),
            "<presence>" + children);
}

TEST_F(QelXmppStanzaWriting, PriorityIsASignedDecimal) {
  struct Case {
    QelInt8 value;
    const char* text;
  };
  for (const Case c : {Case{-1, "-1"}, Case{127, "127"}, Case{-128, "-128"}, Case{0, "0"}}) {
    BuiltPresence built(allocator_, c.value);
    const std::string written =
        Written([&](QelString* o) { return QelXmppClientPresenceSerializeElement(&built.presence, 0, o); }, allocator_);
    EXPECT_NE(written.find(std::string("<priority>") + c.text + "</priority>"), std::string::npos) << written;
  }
}

TEST_F(QelXmppStanzaWriting, IqWritesIdTypeAndPayloadThenError) {
  QelXmppIq iq;
  ASSERT_NE(QelXmppIqConstructWithId(&iq, "1", QEL_XMPPIQATTRSTYPE_set, allocator_), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientIqSerializeElement(&iq, 0, o); }, allocator_),
            "<iq xmlns=\"jabber:client\" id=\"1\" type=\"set\"></iq>");
  ASSERT_NE(QelXmppIqSetToCStr(&iq, "localhost"), nullptr);
  QelXmppBindMessage bind;
  QelXmppBindMessageConstruct(&bind, allocator_);
  QelXmppIqPayload payload;
  ASSERT_NE(QelXmppIqPayloadConstructBind(&payload, &bind, allocator_), nullptr);
  QelXmppBindMessageDestruct(&bind);
  ASSERT_NE(QelXmppIqSetPayload(&iq, &payload), nullptr);
  QelXmppIqPayloadDestruct(&payload);
  QelXmppStanzaErrorCondition condition;
  QelXmppStanzaErrorConditionConstructItemNotFound(&condition, QEL_XSD_EMPTY, allocator_);
  QelXmppStanzaError error;
  ASSERT_NE(QelXmppStanzaErrorConstruct(&error, &condition, QEL_XMPPSTANZAERRORATTRSTYPE_cancel, allocator_), nullptr);
  QelXmppStanzaErrorConditionDestruct(&condition);
  ASSERT_NE(QelXmppStanzaErrorSetCode(&error, 404), nullptr);
  // The answer to a jingle request for an unknown session: its condition
  // always declares its own namespace.
  QelJingleErrorChoice jingle;
  ASSERT_NE(QelJingleErrorChoiceConstructUnknownSession(&jingle, QEL_XSD_EMPTY, allocator_), nullptr);
  ASSERT_NE(QelXmppStanzaErrorSetApplicationCondition(&error, &jingle), nullptr);
  QelJingleErrorChoiceDestruct(&jingle);
  ASSERT_NE(QelXmppIqSetError(&iq, &error), nullptr);
  QelXmppStanzaErrorDestruct(&error);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientIqSerializeElement(&iq, 0, o); }, allocator_),
            "<iq xmlns=\"jabber:client\" id=\"1\" to=\"localhost\" type=\"set\">"
            "<bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"></bind>"
            "<error code=\"404\" type=\"cancel\">"
            "<item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"></item-not-found>"
            "<unknown-session xmlns=\"urn:xmpp:jingle:errors:1\"></unknown-session></error></iq>");
  QelXmppIqDestruct(&iq);
}

// A jingle payload declares its namespace inside the stream's.
TEST_F(QelXmppStanzaWriting, IqCarriesAJinglePayload) {
  QelXmppIq iq;
  ASSERT_NE(QelXmppIqConstructWithId(&iq, "j1", QEL_XMPPIQATTRSTYPE_set, allocator_), nullptr);
  QelJingle jingle;
  ASSERT_NE(QelJingleConstructCStr(&jingle, QEL_JINGLEATTRSACTION_session_info, "s1", allocator_), nullptr);
  QelXmppIqPayload payload;
  ASSERT_NE(QelXmppIqPayloadConstructJingle(&payload, &jingle, allocator_), nullptr);
  QelJingleDestruct(&jingle);
  ASSERT_NE(QelXmppIqSetPayload(&iq, &payload), nullptr);
  QelXmppIqPayloadDestruct(&payload);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientIqSerializeElement(&iq, 0, o); }, allocator_),
            "<iq xmlns=\"jabber:client\" id=\"j1\" type=\"set\"><jingle xmlns=\"urn:xmpp:jingle:1\" "
            "action=\"session-info\" sid=\"s1\"></jingle></iq>");
  QelXmppIqDestruct(&iq);
}

TEST_F(QelXmppStanzaWriting, MessageWritesAttributesInOrderAndPayloadBeforeExtensions) {
  QelXmppMessage message;
  ASSERT_NE(QelXmppMessageConstruct(&message, allocator_), nullptr);
  QelXmppMessageSetToCStr(&message, "room@conference.localhost");
  QelXmppMessageSetIdCStr(&message, "m1");
  QelXmppMessageSetType(&message, QEL_XMPPMESSAGEATTRSTYPE_groupchat);
  QelXmppMessageSetSubtype(&message, QEL_XMPPMESSAGEATTRSSUBTYPE_mediastop);
  QelXmppBody body;
  QelXmppBodyConstruct(&body, allocator_);
  QelXmppBodySetValueCStr(&body, "hi");
  QelXmppMessagePayload choice;
  QelVector_QelXmppMessagePayload payload;
  QelVector_QelXmppMessagePayloadConstruct(&payload, allocator_);
  QelXmppMessagePayloadConstructBody(&choice, &body, allocator_);
  QelVector_QelXmppMessagePayloadPushBack(&payload, &choice);
  QelXmppMessagePayloadDestruct(&choice);
  QelXmppBodyDestruct(&body);
  QelXmppMessagePayloadConstructActive(&choice, QEL_XSD_EMPTY, allocator_);
  QelVector_QelXmppMessagePayloadPushBack(&payload, &choice);
  QelXmppMessagePayloadDestruct(&choice);
  ASSERT_NE(QelXmppMessageSetPayload(&message, &payload), nullptr);
  QelVector_QelXmppMessagePayloadDestruct(&payload);
  QelVector_QelXmppMessageExtension extension;
  QelVector_QelXmppMessageExtensionConstruct(&extension, allocator_);
  QelXmppMessageExtension kept;
  QelXmppMessageExtensionConstructUnparsedCStr(&kept, "<x xmlns='urn:example:x' a='1'/>", allocator_);
  QelVector_QelXmppMessageExtensionPushBack(&extension, &kept);
  QelXmppMessageExtensionDestruct(&kept);
  ASSERT_NE(QelXmppMessageSetExtension(&message, &extension), nullptr);
  QelVector_QelXmppMessageExtensionDestruct(&extension);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppClientMessageSerializeElement(&message, 0, o); }, allocator_),
            "<message xmlns=\"jabber:client\" id=\"m1\" to=\"room@conference.localhost\" type=\"groupchat\" "
            "subtype=\"mediastop\"><body>hi</body><active xmlns=\"http://jabber.org/protocol/chatstates\"></active>"
            "<x xmlns='urn:example:x' a='1'/></message>");
  QelXmppMessageDestruct(&message);
}

// The body's text comes first, then its kept children (the text's place
// among them is not kept).
TEST_F(QelXmppStanzaWriting, BodyWritesItsTextThenItsKeptChildren) {
  QelXmppBody* body = QelXmppBodyCreateFromCStr("<body>a<b xmlns='urn:x'/>c</body>", 0, allocator_);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppBodySerializeElement(body, 0, o); }, allocator_),
            "<body xmlns=\"jabber:client\">ac<b xmlns=\"urn:x\"></b></body>");
  // In the namespace in force, a standalone body declares none.
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppBodySerializeInNamespace(body, "jabber:client", 0, o); }, allocator_),
      "<body>ac<b xmlns=\"urn:x\"></b></body>");
  QelXmppBodyDelete(body);
}

// An error reply carries the request's payload back: a prefix the payload
// uses, declared on the request's own element, stays declared.
TEST_F(QelXmppStanzaWriting, KeptPayloadKeepsItsPrefixDeclarations) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' xmlns:p='urn:example:p' id='7' type='get'><p:query p:a='1'/></iq>", allocator_);
  ASSERT_NE(iq, nullptr);
  const std::string written =
      Written([&](QelString* o) { return QelXmppClientIqSerializeElement(iq, 0, o); }, allocator_);
  EXPECT_NE(written.find("<p:query p:a=\"1\" xmlns:p=\"urn:example:p\"></p:query>"), std::string::npos) << written;
  QelXmppIq* again = QelXmppClientIqCreateFromXmlString(written.c_str(), allocator_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(again)), 31u);
  QelXmppClientIqDelete(again);
  QelXmppClientIqDelete(iq);
}

// A stanza cut short by a full output is reported, so that it is dropped
// rather than sent truncated.
TEST_F(QelXmppStanzaWriting, AFailedAppendIsReported) {
  BuiltPresence built(allocator_);
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' id='2' type='error'><ping xmlns='urn:xmpp:ping'/><error type='cancel'>"
      "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
      allocator_);
  ASSERT_NE(iq, nullptr);
  const std::size_t whole =
      Written([&](QelString* o) { return QelXmppClientIqSerializeElement(iq, 0, o); }, allocator_).size();
  for (std::size_t limit = 1; limit < whole; limit += 7) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppClientIqSerializeElement(iq, 0, &output));
    QelStringClear(&output);
    if (limit < 80) {
      EXPECT_FALSE(QelXmppClientPresenceSerializeElement(&built.presence, 0, &output));
    }
    QelStringDestruct(&output);
  }
  QelXmppClientIqDelete(iq);
}

}  // namespace

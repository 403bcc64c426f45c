// What the jingle element binding does beyond the conformance test: the
// defaults of contents read without disposition or senders, namespaces of
// the children of other bindings, reasons and their conditions, actions and
// creators that always have a text, escaping, and writers that report a
// cut-short output inside the content list and the condition.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kJingleDescription[] =
    "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='0' name='PCMU' clockrate='8000'/></description>";
constexpr char kJingleTransport[] = "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='u' pwd='p'/>";
constexpr char kJingleWrittenDescription[] =
    "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\"><payload-type channels=\"1\" "
    "clockrate=\"8000\" id=\"0\" name=\"PCMU\"></payload-type></description>";
constexpr char kJingleWrittenTransport[] =
    "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" pwd=\"p\" ufrag=\"u\"></transport>";

struct JingleRoundTrip {
  const char* what;
  std::string read;
  std::string written;
};

const JingleRoundTrip kJingleRoundTrips[] = {
    {"an empty terminate", "<jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='a1'/>",
     "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-terminate\" sid=\"a1\"></jingle>"},
    {"a content read without disposition or senders has both",
     std::string("<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='a@x/r' sid='s1'>"
                 "<content creator='initiator' name='audio'>") +
         kJingleDescription + kJingleTransport + "</content><other xmlns='urn:example'/></jingle>",
     std::string("<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-initiate\" initiator=\"a@x/r\" sid=\"s1\">"
                 "<content creator=\"initiator\" disposition=\"session\" name=\"audio\" senders=\"both\">") +
         std::string(kJingleWrittenDescription) + kJingleWrittenTransport +
         "</content><other xmlns=\"urn:example\"></other></jingle>"},
    {"a reason with a condition and a text",
     "<jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='a1'><reason><success/><text>done</text>"
     "</reason></jingle>",
     "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-terminate\" sid=\"a1\"><reason><success></success>"
     "<text>done</text></reason></jingle>"},
    {"an alternative session",
     "<jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='a1'><reason><alternative-session>"
     "<sid>b2</sid></alternative-session></reason></jingle>",
     "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-terminate\" sid=\"a1\"><reason><alternative-session>"
     "<sid>b2</sid></alternative-session></reason></jingle>"},
    {"an unknown action reads as the first", "<jingle xmlns='urn:xmpp:jingle:1' action='session-dance' sid='a1'/>",
     "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"content-accept\" sid=\"a1\"></jingle>"},
    {"a sid is escaped", "<jingle xmlns='urn:xmpp:jingle:1' action='session-info' sid='a&quot;b&amp;c&lt;d'/>",
     "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-info\" sid=\"a&quot;b&amp;c&lt;d\"></jingle>"},
};

TEST(QelJingle, ReadElementsAreWrittenBack) {
  CountingAllocator allocator;
  for (const JingleRoundTrip& c : kJingleRoundTrips) {
    SCOPED_TRACE(c.what);
    QelJingle* jingle = QelJingleCreateFromXml(c.read.c_str(), allocator);
    ASSERT_NE(jingle, nullptr);
    EXPECT_EQ(Written([&](QelString* o) { return QelJingleSerializeElement(jingle, 0, o); }, allocator), c.written);
    QelJingleDelete(jingle);
  }
}

// A transport-info names a content by its transport alone, a
// description-info by its description, a content-remove by neither; each
// is read and written back as it came.
TEST(QelJingle, AContentMayLackItsDescriptionOrItsTransport) {
  const struct {
    const char* action;
    std::string children;
    bool description;
    bool transport;
  } cases[] = {
      {"transport-info", kJingleTransport, false, true},
      {"description-info", kJingleDescription, true, false},
      {"content-remove", "", false, false},
      {"content-add", std::string(kJingleDescription) + kJingleTransport, true, true},
  };
  CountingAllocator allocator;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string text = std::string("<jingle xmlns='urn:xmpp:jingle:1' action='") + c.action +
                             "' sid='s'><content creator='initiator' name='a'>" + c.children + "</content></jingle>";
    QelJingle* jingle = QelJingleCreateFromXml(text.c_str(), allocator);
    ASSERT_NE(jingle, nullptr);
    const QelVector_QelJingleContent* contents = QelJingleSequenceGetContent(QelJingleGetSequence(jingle));
    ASSERT_EQ(contents->end - contents->begin, 1);
    const QelJingleContentSequence* sequence = QelJingleContentGetSequence(contents->begin);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(QelJingleContentSequenceGetDescription(sequence) != nullptr, c.description);
    EXPECT_EQ(QelJingleContentSequenceGetTransport(sequence) != nullptr, c.transport);
    const std::string written =
        Written([&](QelString* o) { return QelJingleSerializeElement(jingle, 0, o); }, allocator);
    EXPECT_EQ(written, std::string("<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"") + c.action +
                           "\" sid=\"s\"><content creator=\"initiator\" disposition=\"session\" name=\"a\" "
                           "senders=\"both\">" +
                           (c.description ? std::string(kJingleWrittenDescription) : "") +
                           (c.transport ? std::string(kJingleWrittenTransport) : "") + "</content></jingle>");
    QelJingleDelete(jingle);
  }
}

// A description of another application is not this one's: it is kept as
// the peer wrote it, and the content has no RTP description.
TEST(QelJingle, ADescriptionOfAnotherApplicationIsKeptAsWritten) {
  CountingAllocator allocator;
  const std::string text =
      std::string(
          "<jingle xmlns='urn:xmpp:jingle:1' action='content-add' sid='s'><content creator='initiator' "
          "name='a'><description xmlns='urn:example' media='audio'/>") +
      kJingleTransport + "</content></jingle>";
  QelJingle* jingle = QelJingleCreateFromXml(text.c_str(), allocator);
  ASSERT_NE(jingle, nullptr);
  const QelJingleContentSequence* sequence =
      QelJingleContentGetSequence(QelJingleSequenceGetContent(QelJingleGetSequence(jingle))->begin);
  EXPECT_EQ(QelJingleContentSequenceGetDescription(sequence), nullptr);
  const QelVector_QelString* kept = QelJingleContentSequenceGetUnparsed(sequence);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->begin, kept->end);
  EXPECT_NE(std::string(QelStringCStr(kept->begin)).find("urn:example"), std::string::npos);
  QelJingleDelete(jingle);
}

// Contents are built from a description and a transport; a null one is left
// out, as a transport-info or a content-remove asks.
TEST(QelJingle, AContentBuiltWithoutADescriptionOrATransportHasNone) {
  CountingAllocator allocator;
  QelJingleTransport transport;
  ASSERT_NE(QelJingleTransportConstruct(&transport, allocator), nullptr);
  for (const QelJingleTransport* given :
       {static_cast<const QelJingleTransport*>(&transport), static_cast<const QelJingleTransport*>(nullptr)}) {
    QelJingleContent content;
    ASSERT_NE(QelJingleContentConstructWithDescriptionTransportCreatorNameCStr(
                  &content, nullptr, given, QEL_JINGLECONTENTATTRSCREATOR_initiator, "a", allocator),
              nullptr);
    EXPECT_EQ(Written(
                  [&](QelString* o) {
                    return QelJingleContentSerialize(&content, "content", "", "urn:xmpp:jingle:1", "urn:xmpp:jingle:1",
                                                     0, o);
                  },
                  allocator),
              std::string("<content xmlns=\"urn:xmpp:jingle:1\" creator=\"initiator\" name=\"a\">") +
                  (given != nullptr ? "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\"></transport>" : "") +
                  "</content>");
    QelJingleContentDestruct(&content);
  }
  QelJingleTransportDestruct(&transport);
}

// Built elements carry only what they were given; their action and creator
// always have a text.
TEST(QelJingle, ABuiltSessionInitiateSaysOnlyWhatItWasGiven) {
  CountingAllocator allocator;
  QelJingleRtpDescription description;
  ASSERT_NE(QelJingleRtpDescriptionConstructCStr(&description, "audio", allocator), nullptr);
  QelJingleTransport transport;
  ASSERT_NE(QelJingleTransportConstruct(&transport, allocator), nullptr);
  QelJingleContent content;
  ASSERT_NE(QelJingleContentConstructCStr(&content, &description, &transport, QEL_JINGLECONTENTATTRSCREATOR_responder,
                                          "audio", allocator),
            nullptr);
  QelJingleRtpDescriptionDestruct(&description);
  QelJingleTransportDestruct(&transport);
  QelJingle jingle;
  ASSERT_NE(QelJingleConstructDefault(&jingle, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelJingleSerializeElement(&jingle, 0, o); }, allocator),
            "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"content-accept\" sid=\"\"></jingle>");
  QelJingleDestruct(&jingle);
  ASSERT_NE(QelJingleConstructCStr(&jingle, QEL_JINGLEATTRSACTION_session_initiate, "s1", allocator), nullptr);
  QelVector_QelJingleContent contents;
  QelVector_QelJingleContentConstructDefault(&contents, allocator);
  ASSERT_TRUE(QelVector_QelJingleContentPushBack(&contents, &content));
  ASSERT_NE(QelJingleSetContent(&jingle, &contents), nullptr);
  QelVector_QelJingleContentDestruct(&contents);
  QelJingleContentDestruct(&content);
  const std::string whole = Written([&](QelString* o) { return QelJingleSerializeElement(&jingle, 0, o); }, allocator);
  EXPECT_EQ(whole,
            "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-initiate\" sid=\"s1\">"
            "<content creator=\"responder\" name=\"audio\"><description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" "
            "media=\"audio\"></description><transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\"></transport>"
            "</content></jingle>");
  // Cut short anywhere, inside the content list too, the writer says so.
  ExpectCutShortWritesFail([&](QelString* o) { return QelJingleSerializeElement(&jingle, 0, o); }, whole.size(), 5);
  QelJingleDestruct(&jingle);
}

// An action set outside the table has no text: the element is not written
// at all rather than with an empty action.
TEST(QelJingle, AnActionOutsideTheTableFailsTheWriter) {
  CountingAllocator allocator;
  QelJingle jingle;
  ASSERT_NE(QelJingleConstructCStr(&jingle, QEL_JINGLEATTRSACTION_session_initiate, "s1", allocator), nullptr);
  ASSERT_NE(QelJingleSetAction(&jingle, 15), nullptr);
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_FALSE(QelJingleSerializeElement(&jingle, 0, &output));
  QelStringDestruct(&output);
  QelJingleDestruct(&jingle);
}

TEST(QelJingle, ReasonConditionsHaveTheirNamesAndACutShortOneIsReported) {
  CountingAllocator allocator;
  EXPECT_STREQ(QelJingleReasonElementChoiceGetMemberName(4), "connectivityError");
  EXPECT_STREQ(QelJingleReasonElementChoiceGetMemberName(17), "unsupportedTransports");
  for (QelUint outside : {0u, 18u}) EXPECT_STREQ(QelJingleReasonElementChoiceGetMemberName(outside), "Unknown enum");
  QelJingleReasonElementChoice condition;
  ASSERT_NE(QelJingleReasonElementChoiceConstructSuccess(&condition, QEL_XSD_EMPTY, allocator), nullptr);
  QelJingleReasonElement reason;
  ASSERT_NE(QelJingleReasonElementConstruct(&reason, &condition, allocator), nullptr);
  QelJingleReasonElementChoiceDestruct(&condition);
  const auto write = [&](QelString* o) {
    return QelJingleReasonElementSerialize(&reason, "reason", "", "", "urn:xmpp:jingle:1", 0, o);
  };
  const std::string whole = Written(write, allocator);
  EXPECT_EQ(whole, "<reason><success></success></reason>");
  ExpectCutShortWritesFail(write, whole.size(), 2);
  QelJingleReasonElementDestruct(&reason);
}

}  // namespace

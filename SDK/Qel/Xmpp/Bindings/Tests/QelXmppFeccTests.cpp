// What the camera control binding does beyond the conformance test:
// velocities and values written with six decimals and nudges as integers,
// unknown commands kept in their place, a second command list replacing the
// first in any-order reading, and kept children written after the known
// ones.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xmpp/Bindings/QelXmppFecc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

std::string Fecc(const std::string& children) {
  return "<fecc xmlns=\"http://www.zoket.com/ns/QelXmppFecc.xsd\">" + children + "</fecc>";
}

std::vector<QelUint> FeccKinds(const QelXmppFeccMessage* message) {
  const QelXmppFeccCommands* commands = QelXmppFeccMessageContentGetCmds(QelXmppFeccMessageGetContent(message));
  if (commands == nullptr) return {};
  return QelXmppChoiceIndices(QelXmppFeccCommandsGetChoice(commands), QelXmppFeccCommandsChoiceGetKind);
}

TEST(QelXmppFecc, CommandListsAreWrittenBackInDocumentOrder) {
  struct Case {
    const char* read;
    std::vector<QelUint> kinds;
    const char* written;
  };
  const Case cases[] = {
      {"<cmds source='remote'><go param='pan' vel='2'/><stop param='pan'/><nudge param='zoom' nudges='-3'/>"
       "<set param='tilt' val='0.25'/></cmds>",
       {1, 2, 3, 4},
       "<cmds source=\"remote\"><go param=\"pan\" vel=\"2.000000\"></go><stop param=\"pan\"></stop>"
       "<nudge param=\"zoom\" nudges=\"-3\"></nudge><set param=\"tilt\" val=\"0.250000\"></set></cmds>"},
      {"<cmds source='s'><go param='pan' vel='1'/><focus xmlns='urn:x' auto='1'/><stop param='pan'/></cmds>",
       {1, 5, 2},
       "<cmds source=\"s\"><go param=\"pan\" vel=\"1.000000\"></go><focus auto=\"1\" xmlns=\"urn:x\"></focus>"
       "<stop param=\"pan\"></stop></cmds>"},
      {"<cmds odd='1'><go param='pan' vel='-0.5' odd='2'><g xmlns='urn:y'/></go></cmds><kept xmlns='urn:x'>k</kept>",
       {1},
       "<cmds source=\"\"><go param=\"pan\" vel=\"-0.500000\"><g xmlns=\"urn:y\"></g></go></cmds>"
       "<kept xmlns=\"urn:x\">k</kept>"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    QelXmppFeccMessage* message = QelXmppFeccMessageCreateFromXml(Fecc(c.read).c_str(), allocator);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(FeccKinds(message), c.kinds);
    const std::string written =
        Written([&](QelString* o) { return QelXmppFeccMessageSerialize(message, 0, o); }, allocator);
    EXPECT_EQ(written, Fecc(c.written));
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppFeccMessageSerialize(message, 0, o); }, written.size(),
                             5);
    QelXmppFeccMessageDelete(message);
  }
}

// Read in any order, a second command list never joins the first: the
// message holds the second list alone, or is refused as a whole (a reader
// that refuses a single member met twice in an all group); the first list is
// never kept in place of the second.
TEST(QelXmppFecc, ASecondCommandListNeverJoinsTheFirstInAnyOrderReading) {
  CountingAllocator allocator;
  const std::string text =
      Fecc("<cmds source='a'><go param='pan' vel='1'/></cmds><cmds source='b'><stop param='tilt'/></cmds>");
  EXPECT_EQ(QelXmppFeccMessageCreateFromXml(text.c_str(), allocator), nullptr);
  QelXmppFeccMessage* message =
      QelXmppFeccMessageCreateFromXmlWithFlags(text.c_str(), QEL_XSDPARSER_SequenceAsAll, allocator);
  if (message == nullptr) return;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppFeccMessageSerialize(message, 0, o); }, allocator),
            Fecc("<cmds source=\"b\"><stop param=\"tilt\"></stop></cmds>"));
  QelXmppFeccMessageDelete(message);
}

}  // namespace

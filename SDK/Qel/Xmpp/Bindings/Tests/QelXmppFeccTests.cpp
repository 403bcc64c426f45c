// What the camera control binding does beyond the conformance test:
// velocities and values written with six decimals and nudges as integers,
// unknown commands kept in their place, a second command list refusing the
// message in any-order reading too, the commands read through the message,
// and kept children written after the known ones.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xmpp/Bindings/QelXmppFecc.h"
#include "Xmpp/Bindings/QelXmppFeccMessageCmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kFeccNs[] = "http://www.zoket.com/ns/QelXmppFecc.xsd";

std::string Fecc(const std::string& children) {
  return std::string("<fecc xmlns=\"") + kFeccNs + "\">" + children + "</fecc>";
}

std::vector<QelUint> FeccKinds(const QelXmppFeccMessage* message) {
  const QelXmppFeccCommands* commands = QelXmppFeccMessageGetCmds(message);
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

// A second command list is refused with its message, in order and read in
// any order alike: it never joins the first, nor is one of them kept in
// place of the other.
TEST(QelXmppFecc, ASecondCommandListRefusesTheMessageInAnyOrderReading) {
  CountingAllocator allocator;
  const std::string text =
      Fecc("<cmds source='a'><go param='pan' vel='1'/></cmds><cmds source='b'><stop param='tilt'/></cmds>");
  EXPECT_EQ(QelXmppFeccMessageCreateFromXml(text.c_str(), allocator), nullptr);
  EXPECT_EQ(QelXmppFeccMessageCreateFromXmlWithFlags(text.c_str(), QEL_XSDPARSER_SequenceAsAll, allocator), nullptr);
}

// The commands are read through the message, and written as a list; a
// message without them has none.
TEST(QelXmppFecc, TheCommandsAreReadThroughTheMessage) {
  CountingAllocator allocator;
  QelXmppFeccMessage* message =
      QelXmppFeccMessageCreateFromXml(Fecc("<cmds source='a'><stop param='pan'/></cmds>").c_str(), allocator);
  ASSERT_NE(message, nullptr);
  const QelXmppFeccCommands* commands = QelXmppFeccMessageGetCmds(message);
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppFeccCommandsSerializeChoice(QelXmppFeccCommandsGetChoice(commands), "", kFeccNs, 0, o);
                },
                allocator),
            "<stop param=\"pan\"></stop>");
  QelXmppFeccMessageDelete(message);
  QelXmppFeccMessage* empty = QelXmppFeccMessageCreateFromXml(Fecc("").c_str(), allocator);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(QelXmppFeccMessageGetCmds(empty), nullptr);
  QelXmppFeccMessageDelete(empty);
}

}  // namespace

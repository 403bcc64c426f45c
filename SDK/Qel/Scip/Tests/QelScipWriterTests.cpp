// The writers of single child elements: which name, and whether the element
// declares the session namespace, is decided by the writer from the flags
// and the namespace in force.
#include "Scip/QelScip.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kScipWriterScip[] = "http://www.zoket.com/ns/QelScip.xsd";
const std::string kDeclaration = std::string(" xmlns=\"") + kScipWriterScip + "\"";

TEST(QelScipWriters, AChildDeclaresTheNamespaceOnlyOutsideItAndPicksItsNameByTheLowByte) {
  CountingAllocator allocator;
  QelScipSessionInitiate initiate;
  ASSERT_NE(QelScipSessionInitiateConstructWithDisplayTextCStr(&initiate, "Ann", allocator), nullptr);
  const struct {
    const char* inForce;
    QelUint flags;
    std::string expected;
  } kCases[] = {
      {"", 1, "<sInit" + kDeclaration + "><dt>Ann</dt></sInit>"},
      {kScipWriterScip, 1, "<sInit><dt>Ann</dt></sInit>"},
      {kScipWriterScip, 0, "<sessionInitiate><displayText>Ann</displayText></sessionInitiate>"},
      {kScipWriterScip, 256, "<sessionInitiate><displayText>Ann</displayText></sessionInitiate>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(
        Written([&](QelString* o) { return QelScipCommandWriteSessionInitiate(&initiate, "", c.inForce, c.flags, o); },
                allocator),
        c.expected)
        << c.inForce << " " << c.flags;
  }
  QelScipSessionInitiateDestruct(&initiate);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// One element name in several types: each declaration keeps its own short
// name, or has none.
TEST(QelScipWriters, TheSameNameInTwoTypesKeepsEachDeclarationsShortForm) {
  CountingAllocator allocator;
  const QelUint reason = 2, duration = 30;
  const auto write = [&](const std::function<QelBool(QelString*)>& writer) { return Written(writer, allocator); };
  EXPECT_EQ(write([&](QelString* o) { return QelScipTerminateWriteReason(&reason, "", kScipWriterScip, 1, o); }),
            "<reason>2</reason>");
  EXPECT_EQ(write([&](QelString* o) { return QelScipSessionTerminateWriteReason(&reason, "", kScipWriterScip, 1, o); }),
            "<rsn>2</rsn>");
  EXPECT_EQ(write([&](QelString* o) { return QelScipReplyWriteDuration(&duration, "", kScipWriterScip, 1, o); }),
            "<duration>30</duration>");
  EXPECT_EQ(write([&](QelString* o) { return QelScipSubscribeAckWriteDuration(&duration, "", kScipWriterScip, 1, o); }),
            "<dur>30</dur>");
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Lists write one element per entry, each declaring the namespace when it is
// not in force; markup goes out unescaped, text escaped, kept children bare.
TEST(QelScipWriters, ListsMarkupAndKeptChildren) {
  CountingAllocator allocator;
  QelVector_QelString texts;
  QelVector_QelStringConstructDefault(&texts, allocator);
  for (const char* text : {"<a/>", "<b x=\"1\"></b>"}) {
    QelString entry;
    QelStringConstructCStr(&entry, text, allocator);
    ASSERT_TRUE(QelVector_QelStringPushBack(&texts, &entry));
    QelStringDestruct(&entry);
  }
  QelString markup;
  QelStringConstructCStr(&markup, "<e a=\"1\">t&amp;</e>", allocator);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipSessionInitiateWriteConferenceList(&texts, "", "", 1, o); }, allocator),
      "<conf" + kDeclaration + ">&lt;a/></conf><conf" + kDeclaration + ">&lt;b x=&quot;1&quot;>&lt;/b></conf>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipSessionInitiateWriteUnparsed(&texts, "", kScipWriterScip, 1, o); },
              allocator),
      "<a/><b x=\"1\"></b>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipNotifyWriteEvent(&markup, "", kScipWriterScip, 1, o); }, allocator),
      "<evt><e a=\"1\">t&amp;</e></evt>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipNotifyWritePackage(&markup, "", kScipWriterScip, 1, o); }, allocator),
      "<pkg>&lt;e a=&quot;1&quot;>t&amp;amp;&lt;/e></pkg>");
  QelStringDestruct(&markup);
  QelVector_QelStringDestruct(&texts);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipWriters, CredentialsWithoutAttributesAndThePacketRoot) {
  CountingAllocator allocator;
  QelScipCredentials credentials;
  ASSERT_NE(QelScipCredentialsConstruct(&credentials, allocator), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipRegisterWriteCredentials(&credentials, "", kScipWriterScip, 1, o); },
              allocator),
      "<cred></cred>");
  QelScipPacket packet;
  ASSERT_NE(QelScipPacketConstructWithSrcUriDstUriVersionCStr(&packet, "a", "b", 1, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelScipWritePacket(&packet, "", "", 1, o); }, allocator),
            "<packet" + kDeclaration + " srcUri=\"a\" dstUri=\"b\" version=\"1\"></packet>");
  QelScipPacketDestruct(&packet);
  QelScipCredentialsDestruct(&credentials);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

// slixmpp as a second writer and reader of cards: the card it writes, every
// property type in it, is read by us; the card we write back from it is read
// by slixmpp as the same fields, property by property.
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::PeerProcess;
using qel::test::Written;

// Debian's interpreter, which has the python3-slixmpp package.
constexpr const char* kVCardSlixmppPython = "/usr/bin/python3";

class QelXmppVCardSlixmpp : public testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kVCardSlixmppPython);
    folder_ = std::string(QEL_XMPP_WORK_DIR) + "/slixmpp-vcard-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // What the peer prints for the arguments, line by line (slixmpp's own
  // notices on its standard error left out).
  std::vector<std::string> Peer(const std::string& arguments) {
    const std::string log = folder_ + "/peer.out";
    PeerProcess peer({"/bin/sh", "-c",
                      std::string("'") + kVCardSlixmppPython + "' '" + QEL_XMPP_TEST_DIR +
                          "/QelXmppVCardSlixmppPeer.py' " + arguments + " 2>/dev/null"},
                     log);
    EXPECT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Log();
    std::vector<std::string> lines;
    std::istringstream in(peer.Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // What slixmpp sees in the card `text`.
  std::vector<std::string> TheirReading(const std::string& text, const char* name) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return Peer("read '" + path + "'");
  }

  std::string folder_;
};

TEST_F(QelXmppVCardSlixmpp, BothSidesAgreeOnEveryField) {
  CountingAllocator allocator;
  const std::vector<std::string> written = Peer("write");
  ASSERT_EQ(written.size(), 1u);
  const std::string& theirs = written[0];
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(theirs.c_str(), allocator);
  ASSERT_NE(card, nullptr) << theirs;
  // One item per property: every kind slixmpp writes (all but VERSION and
  // KEY, which it has no class for).
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(QelVector_QelXmppVCardContentSize(items), 28u);
  const std::string ours = Written([&](QelString* o) { return QelXmppVCardSerialize(card, 0, o); }, allocator);
  QelXmppVCardDelete(card);

  const std::vector<std::string> expected = TheirReading(theirs, "theirs.xml");
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(TheirReading(ours, "ours.xml"), expected) << ours;
}

// slixmpp writes a SOUND given its phonetic text as an empty SOUND, which
// the model does not admit: the card is read without that one property.
TEST_F(QelXmppVCardSlixmpp, ItsEmptySoundCostsOnlyItself) {
  CountingAllocator allocator;
  const std::vector<std::string> written = Peer("write-phonetic");
  ASSERT_EQ(written.size(), 1u);
  ASSERT_NE(written[0].find("<SOUND />"), std::string::npos) << written[0];
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(written[0].c_str(), allocator);
  ASSERT_NE(card, nullptr) << written[0];
  std::string names;
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  for (const QelXmppVCardContent* item = items->begin; item != items->end; ++item) {
    names += std::string(QelXmppVCardContentGetChoiceName(item)) + " ";
  }
  EXPECT_EQ(names, "FN NOTE ");
  QelXmppVCardDelete(card);
}

}  // namespace

// slixmpp as a second, independent writer and reader: the receipts,
// addresses, delay and roster it builds are read by our bindings with the
// fields it put in, and what our bindings write back, slixmpp reads with the
// same fields as its own.
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppAddress.h"
#include "Xmpp/Bindings/QelXmppDelay.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"
#include "Xmpp/Bindings/QelXmppRoster.h"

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
constexpr const char* kPython = "/usr/bin/python3";

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "-";
}

class XmppSlixmppInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kPython);
    std::filesystem::create_directories(QEL_XMPP_WORK_DIR);
    folder_ = std::string(QEL_XMPP_WORK_DIR) + "/slixmpp-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // What the peer prints for the arguments, line by line; slixmpp's own
  // notices on its standard error are left out.
  std::vector<std::string> Peer(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kPython, std::string(QEL_XMPP_TEST_DIR) + "/QelXmppSlixmppPeer.py"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string log = folder_ + "/peer.out";
    PeerProcess peer({"/bin/sh", "-c", Quoted(command) + " 2>/dev/null"}, log);
    EXPECT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Log();
    std::vector<std::string> lines;
    std::istringstream in(peer.Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::string Quoted(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) command += "'" + word + "' ";
    return command;
  }

  std::string folder_;
};

TEST_F(XmppSlixmppInterop, PayloadsRoundTripBetweenBothWriters) {
  CountingAllocator allocator;
  const std::vector<std::string> theirs = Peer({"write"});
  ASSERT_EQ(theirs.size(), 5u);
  std::vector<std::string> ours;

  const QelXsdParticle* request = QelXmppMessageReceiptsRequestGetRootParticle();
  auto* value = static_cast<QelXmppMessageReceiptsEmpty*>(QelXsdParseString(theirs[0].c_str(), &request, allocator));
  ASSERT_NE(value, nullptr) << theirs[0];
  ours.push_back(
      Written([&](QelString* o) { return QelXmppMessageReceiptsRequestSerializeElement(value, 0, o); }, allocator));
  QelXmppMessageReceiptsEmptyDestroy(value, allocator);

  QelXmppMessageReceiptsReceived* received =
      QelXmppMessageReceiptsReceivedConstructFromXmlString(theirs[1].c_str(), 0, allocator);
  ASSERT_NE(received, nullptr) << theirs[1];
  EXPECT_EQ(Text(QelXmppMessageReceiptsReceivedAttrsGetId(QelXmppMessageReceiptsReceivedGetAttrs(received))),
            "richard2-4.1.247");
  ours.push_back(
      Written([&](QelString* o) { return QelXmppMessageReceiptsReceivedSerializeElement(received, 0, o); }, allocator));
  QelXmppMessageReceiptsReceivedDelete(received);

  QelXmppAddresses* addresses = QelXmppAddressesParseCStr(theirs[2].c_str(), allocator);
  ASSERT_NE(addresses, nullptr) << theirs[2];
  const QelVector_QelXmppAddress* list = QelXmppAddressesGetAddress(addresses);
  ASSERT_EQ(list->end - list->begin, 3);
  EXPECT_EQ(Text(QelXmppAddressGetDesc(list->begin)), "Joe & \"Hildebrand\"");
  EXPECT_EQ(Text(QelXmppAddressGetDelivered(list->begin + 1)), "true");
  EXPECT_EQ(Text(QelXmppAddressGetUri(list->begin + 2)), "mailto:a@b?x=1&y=<2>");
  ours.push_back(Written([&](QelString* o) { return QelXmppAddressesSerializeElement(addresses, 0, o); }, allocator));
  QelXmppAddressesDelete(addresses);

  QelXmppDelayElement* delay = QelXmppDelayElementParseCStr(theirs[3].c_str(), allocator);
  ASSERT_NE(delay, nullptr) << theirs[3];
  EXPECT_EQ(Text(QelXmppDelayElementGetStamp(delay)), "2002-09-10T23:08:25Z");
  EXPECT_EQ(Text(QelXmppDelayElementGetFrom(delay)), "capulet.com");
  EXPECT_EQ(Text(QelXmppDelayElementGetValue(delay)), "Offline <Storage>");
  ours.push_back(Written([&](QelString* o) { return QelXmppDelayElementSerializeElement(delay, 0, o); }, allocator));
  QelXmppDelayElementDelete(delay);

  QelXmppRosterQuery* roster = QelXmppRosterQueryParseCStr(theirs[4].c_str(), allocator);
  ASSERT_NE(roster, nullptr) << theirs[4];
  EXPECT_EQ(Text(QelXmppRosterQueryGetVer(roster)), "ver11");
  const QelVector_QelXmppRosterItem* items = QelXmppRosterQueryGetItem(roster);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->end - items->begin, 2);
  ours.push_back(Written([&](QelString* o) { return QelXmppRosterQuerySerializeElement(roster, 0, o); }, allocator));
  QelXmppRosterQueryDelete(roster);

  // slixmpp sees in ours what it sees in its own.
  const auto readBack = [&](const std::vector<std::string>& payloads, const char* name) {
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path);
    for (const std::string& payload : payloads) out << payload << "\n";
    out.close();
    return Peer({"read", path});
  };
  const std::vector<std::string> theirsRead = readBack(theirs, "theirs.xml");
  ASSERT_GE(theirsRead.size(), 9u);
  EXPECT_EQ(readBack(ours, "ours.xml"), theirsRead);
}

}  // namespace

// slixmpp as a second, independent writer and reader: the receipts,
// addresses, delay and roster, the discovery answers and searches (data
// forms, paging), and the whole stanzas it builds, are read by
// our bindings with the fields it put in, and what our bindings write back,
// slixmpp reads with the same fields as its own.
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppAddress.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppDelay.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"
#include "Xmpp/Bindings/QelXmppDiscoItems.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"
#include "Xmpp/Bindings/QelXmppRoster.h"
#include "Xmpp/Bindings/QelXmppSearch.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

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

  // What slixmpp sees in each of the texts, written one a line to `name`.
  std::vector<std::string> ReadBack(const char* command, const std::vector<std::string>& texts, const char* name) {
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path);
    for (const std::string& text : texts) out << text << "\n";
    out.close();
    return Peer({command, path});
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
  const std::vector<std::string> theirsRead = ReadBack("read", theirs, "theirs.xml");
  ASSERT_GE(theirsRead.size(), 9u);
  EXPECT_EQ(ReadBack("read", ours, "ours.xml"), theirsRead);
}

TEST_F(XmppSlixmppInterop, StanzasRoundTripBetweenBothWriters) {
  CountingAllocator allocator;
  const std::vector<std::string> theirs = Peer({"stanzas"});
  ASSERT_EQ(theirs.size(), 4u);
  std::vector<std::string> ours;

  // slixmpp puts its origin id before the body.
  QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(theirs[0].c_str(), allocator);
  ASSERT_NE(message, nullptr) << theirs[0];
  EXPECT_EQ(*QelXmppMessageGetType(message), QEL_XMPPMESSAGEATTRSTYPE_chat);
  ASSERT_NE(QelXmppMessageGetLang(message), nullptr);
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType),
            (std::vector<QelUint>{2, 1, 3, 4, 6}));
  EXPECT_EQ(Text(QelXmppBodyGetValue(QelXmppMessagePayloadGetBody(QelXmppMessageGetPayload(message)->begin))),
            "Art thou not Romeo, & a Montague?");
  ours.push_back(Written([&](QelString* o) { return QelXmppClientMessageSerializeElement(message, 0, o); }, allocator));
  QelXmppClientMessageDelete(message);

  QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(theirs[1].c_str(), allocator);
  ASSERT_NE(presence, nullptr) << theirs[1];
  const QelXmppPresencePayload* children = QelXmppPresenceGetPayload(presence)->begin;
  EXPECT_EQ(*QelXmppPresencePayloadGetShow(children), QEL_XMPPSHOW_dnd);
  EXPECT_EQ(Text(QelXmppStatusGetValue(QelXmppPresencePayloadGetStatus(children + 1))), "Wooing <Juliet>");
  EXPECT_EQ(*QelXmppPresencePayloadGetPriority(children + 2), -3);
  ours.push_back(
      Written([&](QelString* o) { return QelXmppClientPresenceSerializeElement(presence, 0, o); }, allocator));
  QelXmppClientPresenceDelete(presence);

  for (int i = 2; i < 4; ++i) {
    QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(theirs[i].c_str(), allocator);
    ASSERT_NE(iq, nullptr) << theirs[i];
    if (i == 2) {
      ASSERT_NE(QelXmppIqGetError(iq), nullptr);
      EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppIqGetError(iq))), 7u);
    } else {
      EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 24u);
    }
    ours.push_back(Written([&](QelString* o) { return QelXmppClientIqSerializeElement(iq, 0, o); }, allocator));
    QelXmppClientIqDelete(iq);
  }

  const std::vector<std::string> theirsRead = ReadBack("read-stanzas", theirs, "theirs-stanzas.xml");
  ASSERT_EQ(theirsRead.size(), 6u);
  EXPECT_EQ(ReadBack("read-stanzas", ours, "ours-stanzas.xml"), theirsRead);
}

// The discovery answers and the search request and result slixmpp builds
// are read by our bindings; slixmpp reads what we write back as its own,
// but for the field type our reader gives a field without one (text-single),
// which is written back.
TEST_F(XmppSlixmppInterop, DiscoveryAndSearchRoundTripBetweenBothWriters) {
  CountingAllocator allocator;
  const std::vector<std::string> theirs = Peer({"search"});
  ASSERT_EQ(theirs.size(), 4u);
  std::vector<std::string> ours;

  QelXmppDiscoInfoQuery* info = QelXmppDiscoInfoQueryParseString(theirs[0].c_str(), allocator);
  ASSERT_NE(info, nullptr) << theirs[0];
  ASSERT_NE(QelXmppDiscoInfoQueryGetExtensions(info), nullptr);
  ours.push_back(Written([&](QelString* o) { return QelXmppDiscoInfoQuerySerializeRoot(info, 0, o); }, allocator));
  QelXmppDiscoInfoQueryDelete(info);

  QelXmppDiscoItemsQuery* items = QelXmppDiscoItemsQueryParseString(theirs[1].c_str(), allocator);
  ASSERT_NE(items, nullptr) << theirs[1];
  ours.push_back(Written([&](QelString* o) { return QelXmppDiscoItemsQuerySerializeRoot(items, 0, o); }, allocator));
  QelXmppDiscoItemsQueryDelete(items);

  for (std::size_t i = 2; i < 4; ++i) {
    QelXmppSearchQuery* query = QelXmppSearchQueryParseString(theirs[i].c_str(), allocator);
    ASSERT_NE(query, nullptr) << theirs[i];
    const QelXmppSearchQueryContent* content = QelXmppSearchQueryGetContent(query);
    EXPECT_NE(QelXmppSearchQueryResultSetGetSet(QelXmppSearchQueryContentGetResultSet(content)), nullptr);
    ours.push_back(Written([&](QelString* o) { return QelXmppSearchQuerySerializeRoot(query, 0, o); }, allocator));
    QelXmppSearchQueryDelete(query);
  }

  std::vector<std::string> expected = ReadBack("read-search", theirs, "theirs-search.xml");
  ASSERT_GE(expected.size(), 12u);
  for (std::string& line : expected) {
    if (line == "field last   Capulet") line = "field last text-single  Capulet";
    if (line == "reported last  Family name") line = "reported last text-single Family name";
  }
  EXPECT_EQ(ReadBack("read-search", ours, "ours-search.xml"), expected);
}

}  // namespace

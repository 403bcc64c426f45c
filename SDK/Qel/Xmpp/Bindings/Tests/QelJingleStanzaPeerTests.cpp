// The npm stanza library's Jingle codec as a second, independent reader and
// writer: what our bindings write of a session-initiate, session-accept,
// content-add and transport-info, stanza reads and writes back, and our
// bindings read its output to the same records (compared as we write them).
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingle.h"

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

// Debian's Node.js, and the stanza library `npm ci` installs beside the peer.
constexpr const char* kJingleStanzaNode = "/usr/bin/node";
const std::string kJingleStanzaPeerDir = std::string(QEL_XMPP_TEST_DIR) + "/JinglePeer";

const std::string kJingleStanzaContent =
    "<content creator='initiator' name='audio'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio' "
    "ssrc='2856371'><payload-type id='111' name='opus' clockrate='48000' channels='2'>"
    "<parameter name='minptime' value='10'/><parameter name='useinbandfec' value='1'/>"
    "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='transport-cc'/></payload-type>"
    "<payload-type id='0' name='PCMU' clockrate='8000'/>"
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' "
    "uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level'/>"
    "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/></description>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
    "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>02:1A:CC:54</fingerprint>"
    "<candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1' port='8998' "
    "priority='2130706431' protocol='udp' type='host'/>"
    "<candidate component='1' foundation='2' generation='0' id='y3s2b30v3r' ip='192.0.2.3' network='1' "
    "port='45664' priority='1694498815' protocol='udp' rel-addr='10.0.1.1' rel-port='8998' type='srflx'/>"
    "</transport></content>";

const std::vector<std::string> kJingleStanzaExamples = {
    "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' "
    "sid='a73sjjvkla37jfea'>" +
        kJingleStanzaContent + "</jingle>",
    "<jingle xmlns='urn:xmpp:jingle:1' action='session-accept' responder='juliet@capulet.lit/balcony' "
    "sid='a73sjjvkla37jfea'>" +
        kJingleStanzaContent + "</jingle>",
    "<jingle xmlns='urn:xmpp:jingle:1' action='content-add' sid='a73sjjvkla37jfea'>" + kJingleStanzaContent +
        "</jingle>",
    "<jingle xmlns='urn:xmpp:jingle:1' action='transport-info' sid='a73sjjvkla37jfea'><content creator='initiator' "
    "name='audio'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'/>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
    "<candidate component='2' foundation='3' generation='0' id='relay1' ip='198.51.100.7' network='0' port='3478' "
    "priority='16777215' protocol='udp' rel-addr='192.0.2.3' rel-port='45665' type='relay'/></transport></content>"
    "</jingle>",
};

class JingleStanzaPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kJingleStanzaNode);
    const std::string installed = kJingleStanzaPeerDir + "/node_modules/stanza/package.json";
    if (access(installed.c_str(), R_OK) != 0) {
      if (qel::test::RunningInCi()) FAIL() << installed << " missing (npm ci)";
      GTEST_SKIP() << installed << " missing (npm ci)";
    }
    folder_ = std::string(QEL_XMPP_WORK_DIR) + "/stanza-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // What stanza writes back of each text, one a line.
  std::vector<std::string> ThroughStanza(const std::vector<std::string>& texts) {
    const std::string path = folder_ + "/jingle.txt";
    std::ofstream out(path);
    for (const std::string& text : texts) out << text << "\n";
    out.close();
    PeerProcess peer({kJingleStanzaNode, kJingleStanzaPeerDir + "/QelJingleStanzaPeer.js", path}, folder_ + "/out");
    EXPECT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Log();
    std::vector<std::string> lines;
    std::istringstream in(peer.Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string folder_;
};

// Read by ours and written: the form the two sides are compared in.
std::string JingleStanzaOurs(const std::string& text, QelAllocator* allocator) {
  QelJingle* jingle = QelJingleCreateFromXml(text.c_str(), allocator);
  EXPECT_NE(jingle, nullptr) << text;
  if (jingle == nullptr) return "";
  const std::string written = Written([&](QelString* o) { return QelJingleSerializeElement(jingle, 0, o); }, allocator);
  QelJingleDelete(jingle);
  return written;
}

TEST_F(JingleStanzaPeer, BothSidesAgreeFieldForField) {
  CountingAllocator allocator;
  std::vector<std::string> ours;
  for (const std::string& example : kJingleStanzaExamples) ours.push_back(JingleStanzaOurs(example, allocator));
  const std::vector<std::string> theirs = ThroughStanza(ours);
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(kJingleStanzaExamples[i]);
    EXPECT_EQ(JingleStanzaOurs(theirs[i], allocator), ours[i]) << theirs[i];
  }
}

}  // namespace

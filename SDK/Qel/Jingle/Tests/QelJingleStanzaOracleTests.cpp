// npm stanza's Jingle-to-SDP conversion as the oracle of our translation:
// the payload types, parameters, feedback, header extensions, ICE
// credentials, candidates and content names we read from the XEP examples
// must be the ones stanza puts into its SDP. (stanza drops SDES crypto from
// its SDP and reads sources in another namespace, so those are compared by
// the translation tests against the XEP texts instead.)
#include "Jingle/QelJingleTranslation.h"
#include "Jingle/Tests/QelJingleTestTransports.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::JingleTestTransports;
using qel::test::PeerProcess;

constexpr const char* kOracleNode = "/usr/bin/node";
const std::string kOracleModules = std::string(QEL_JINGLE_PEER_DIR) + "/node_modules";

// XEP-0167 example 1 with XEP-0176's candidates, XEP-0293 feedback and
// XEP-0294 extensions, and a video content with retransmission.
const std::string kOracleInitiate =
    "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' "
    "sid='a73sjjvkla37jfea'><content creator='initiator' name='voice'>"
    "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='96' name='speex' clockrate='16000'/><payload-type id='97' name='speex' clockrate='8000'/>"
    "<payload-type id='18' name='G729'/><payload-type id='0' name='PCMU'/>"
    "<payload-type id='103' name='L16' clockrate='16000' channels='2'/>"
    "<payload-type id='98' name='x-ISAC' clockrate='8000'/>"
    "<payload-type id='111' name='opus' clockrate='48000' channels='2'><parameter name='minptime' value='10'/>"
    "<parameter name='useinbandfec' value='1'/><rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' "
    "type='transport-cc'/></payload-type>"
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' "
    "uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level'/></description>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
    "<candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1' port='8998' "
    "priority='2130706431' protocol='udp' type='host'/>"
    "<candidate component='1' foundation='2' generation='0' id='y3s2b30v3r' ip='192.0.2.3' network='1' "
    "port='45664' priority='1694498815' protocol='udp' rel-addr='10.0.1.1' rel-port='8998' type='srflx'/>"
    "</transport></content><content creator='initiator' name='webcam'>"
    "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
    "<payload-type id='100' name='VP8' clockrate='90000'><rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' "
    "type='nack'/><rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
    "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/></payload-type>"
    "<payload-type id='101' name='rtx' clockrate='90000'><parameter name='apt' value='100'/></payload-type>"
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='3' "
    "uri='urn:ietf:params:rtp-hdrext:toffset'/></description>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='vvvvvvvvvvvvvvvvvvvvvv' ufrag='v1v1'>"
    "<candidate component='1' foundation='3' generation='0' id='c3' ip='fe80::1' network='0' port='5000' "
    "priority='2130706430' protocol='udp' type='host'/></transport></content></jingle>";

class JingleStanzaOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kOracleNode);
    const std::string installed = kOracleModules + "/stanza/package.json";
    if (access(installed.c_str(), R_OK) != 0) {
      if (qel::test::RunningInCi()) FAIL() << installed << " missing (npm ci)";
      GTEST_SKIP() << installed << " missing (npm ci)";
    }
    folder_ = std::string(QEL_JINGLE_WORK_DIR) + "/oracle-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // stanza's SDP of one jingle element.
  std::string StanzaSdp(const std::string& jingle) {
    const std::string input = folder_ + "/jingle.txt";
    std::ofstream(input) << jingle << "\n";
    PeerProcess peer({kOracleNode, std::string(QEL_JINGLE_TEST_DIR) + "/QelJingleSdpPeer.js", input, kOracleModules},
                     folder_ + "/out");
    EXPECT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Log();
    return peer.Log();
  }

  std::string folder_;
};

// The SDP lines that our reading of the document says stanza must write.
std::vector<std::string> OracleExpectedLines(const QelSessionDescription* session, const QelVector_QelString* names) {
  std::vector<std::string> lines;
  for (const QelMediaDescription* media = session->media.begin; media != session->media.end; ++media) {
    lines.push_back("a=mid:" + std::string(QelStringCStr(&names->begin[media->id])));
    lines.push_back("a=ice-ufrag:" + std::string(QelMediaDescriptionGetIceUfrag(media)));
    lines.push_back("a=ice-pwd:" + std::string(QelMediaDescriptionGetIcePassword(media)));
    for (const QelPayloadFormat* format = media->payloadFormats.begin; format != media->payloadFormats.end; ++format) {
      const QelMediaCodecImpl* codec = format->codec.object;
      const std::string pt = std::to_string(format->payloadType);
      // Without a clock rate stanza writes "undefined": only the name is compared.
      std::string rtpmap = "a=rtpmap:" + pt + " " + QelStringCStr(&codec->encodingName) + "/" +
                           (codec->clockRate != 0 ? std::to_string(codec->clockRate) : "");
      if (codec->channels > 1) rtpmap += "/" + std::to_string(codec->channels);
      lines.push_back(rtpmap);
      std::string fmtp;
      for (const QelPair_QelString__QelString* pair = codec->parameters.begin; pair != codec->parameters.end; ++pair)
        fmtp +=
            (fmtp.empty() ? "" : ";") + std::string(QelStringCStr(&pair->first)) + "=" + QelStringCStr(&pair->second);
      for (const QelMediaCodec* carried = codec->subFormats.begin; carried != codec->subFormats.end; ++carried) {
        for (const QelPayloadFormat* other = media->payloadFormats.begin; other != media->payloadFormats.end; ++other) {
          if (other->codec.object == carried->object)
            fmtp += (fmtp.empty() ? "apt=" : ";apt=") + std::to_string(other->payloadType);
        }
      }
      if (!fmtp.empty()) lines.push_back("a=fmtp:" + pt + " " + fmtp);
      for (const QelMediaFeedback* feedback = codec->feedback.begin; feedback != codec->feedback.end; ++feedback)
        lines.push_back("a=rtcp-fb:" + pt + " " + QelStringCStr(&feedback->type));
    }
    for (const QelMediaExtensionHeader* header = media->extensionHeaders.begin; header != media->extensionHeaders.end;
         ++header)
      lines.push_back("a=extmap:" + std::to_string(header->id) + " " + QelStringCStr(&header->uri));
    for (const QelMediaComponent* component = media->components.begin; component != media->components.end;
         ++component) {
      for (const QelTransportAddress* address = component->addresses.begin; address != component->addresses.end;
           ++address) {
        char text[80];
        QelIpAddressToString(&address->socketAddress.address, text, sizeof text);
        std::string line = "a=candidate:" + std::string(QelStringCStr(QelTransportAddressGetFoundation(address))) +
                           " " + std::to_string(component->kind + 1) + " UDP " +
                           std::to_string(*QelTransportAddressGetPriority(address)) + " " + text + " " +
                           std::to_string(address->socketAddress.port) + " typ " +
                           QelTransportAddressTypeToString(*QelTransportAddressGetType(address));
        if (const QelSocketAddress* base = QelTransportAddressGetBaseAddress(address)) {
          QelIpAddressToString(&base->address, text, sizeof text);
          line += " raddr " + std::string(text) + " rport " + std::to_string(base->port);
        }
        lines.push_back(line);
      }
    }
  }
  return lines;
}

TEST_F(JingleStanzaOracle, OurReadingOfTheXepExamplesIsStanzasSdp) {
  CountingAllocator allocator;
  JingleTestTransports transports(allocator);
  QelJingle* jingle = QelJingleCreateFromXml(kOracleInitiate.c_str(), allocator);
  ASSERT_NE(jingle, nullptr);
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  QelSessionDescription session;
  ASSERT_NE(
      QelSessionDescriptionConstructFromJingle(&session, QelJingleSequenceGetContent(QelJingleGetSequence(jingle)),
                                               &names, transports.manager(), false, allocator),
      nullptr);
  std::string sdp = StanzaSdp(kOracleInitiate);
  std::erase(sdp, '\r');
  ASSERT_EQ(QelVector_QelMediaDescriptionSize(&session.media), 2u);
  std::size_t rtpmaps = 0;
  for (std::size_t at = sdp.find("a=rtpmap:"); at != std::string::npos; at = sdp.find("a=rtpmap:", at + 1)) ++rtpmaps;
  EXPECT_EQ(rtpmaps, QelVector_QelPayloadFormatSize(&session.media.begin[0].payloadFormats) +
                         QelVector_QelPayloadFormatSize(&session.media.begin[1].payloadFormats));
  for (const std::string& line : OracleExpectedLines(&session, &names))
    EXPECT_NE(sdp.find(line.ends_with('/') ? line : line + "\n"), std::string::npos) << line << "\nnot in\n" << sdp;
  QelSessionDescriptionDestruct(&session);
  QelVector_QelStringDestruct(&names);
  QelJingleDelete(jingle);
}

}  // namespace

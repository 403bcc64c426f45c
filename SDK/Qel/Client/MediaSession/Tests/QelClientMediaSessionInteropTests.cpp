// Our session's packets judged by other programs: GStreamer's SRTP decoder
// decrypts the video we send with the key our description offers, and
// tshark decodes a capture of a plain-RTP run (media, ULP FEC on the
// secondary SSRC, header extensions, sender reports, descriptions, BYE)
// without a malformed packet or an expert error.
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Rtp/Tests/QelGstPeer.h"
#include "Support/QelImpairmentRelay.h"
#include "Support/QelPcapCapture.h"
#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using qel::test::TestSession;
using InteropBytes = std::vector<std::uint8_t>;

constexpr QelUint kInteropSsrc = 0xC0DE;
constexpr QelUint kInteropFecSsrc = 0xC0DF;

// Our own description with its RTP and RTCP components pointed at the
// test's ports, as the far end's.
bool InteropFarEnd(TestSession& session, QelTransport* transport, int rtpPort, int rtcpPort,
                   QelVector_QelMediaDescription* out) {
  if (!QelClientMediaSessionGetMediaDescriptions(session.get(), out)) return false;
  const int ports[2] = {rtpPort, rtcpPort};
  QelMediaComponent* component = out->begin->components.begin;
  for (int i = 0; i < 2; ++i, ++component) {
    const std::string text = "127.0.0.1:" + std::to_string(ports[i]);
    QelTransportAddress address;
    if (QelTransportAddressConstructFromString(&address, transport, text.c_str(), text.size()) == nullptr) return false;
    QelVector_QelTransportAddressClear(&component->addresses);
    QelVector_QelTransportAddressPushBack(&component->addresses, &address);
    QelTransportAddressDestruct(&address);
  }
  return true;
}

// gst-launch takes its time to start on a busy machine.
bool InteropPeerListens(int port) {
  return qel::test::WaitUntil([port] { return qel::test::UdpPortBound(port); }, std::chrono::milliseconds(30000));
}

std::string InteropHex(const QelString* bytes) {
  std::string hex;
  char digits[3];
  for (QelSizeT i = 0; i < bytes->length; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<QelUint8>(QelStringCStr(bytes)[i])));
    hex += digits;
  }
  return hex;
}

class ClientMediaSessionInterop : public qel::test::SessionPairTest {
 protected:
  // Alice's gathered SRTP video line and, in `far` (constructed here), its
  // description pointed at the given ports.
  void PrepareFarEnd(TestSession& alice, int rtpPort, int rtcpPort, QelVector_QelMediaDescription* far) {
    QelVector_QelMediaDescriptionConstructDefault(far, QelAllocatorGetDefault());
    ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(alice.Gather());
    ASSERT_TRUE(InteropFarEnd(alice, transport, rtpPort, rtcpPort, far));
  }

  // Alice sends her camera as plain RTP through the seeded impairment relay
  // (5 % loss) to an rtpbin pipeline whose RTCP comes back to her: rtpbin's
  // options, what the RTP caps add, and what follows rtpbin. A frame goes
  // every 33 ms until `done` holds for the camera's statistics (at most 300).
  void RunBehindRelay(const std::string& options, const std::string& caps, const std::string& tail,
                      const std::function<bool(const QelClientSenderStatistics&)>& done,
                      QelClientSenderStatistics* statistics) {
    TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
    ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}, false));
    ASSERT_TRUE(alice.Gather());
    QelVector_QelMediaDescription far;
    QelVector_QelMediaDescriptionConstructDefault(&far, QelAllocatorGetDefault());
    const int gstRtp = qel::test::FreeUdpPort();
    const int gstRtcp = qel::test::FreeUdpPort();
    ASSERT_TRUE(InteropFarEnd(alice, transport, gstRtp, gstRtcp, &far));
    QelVector_QelMediaDescription own;
    QelVector_QelMediaDescriptionConstructDefault(&own, QelAllocatorGetDefault());
    ASSERT_TRUE(QelClientMediaSessionGetMediaDescriptions(alice.get(), &own));
    const int ourRtcp = QelTransportAddressGetSocketAddress(own.begin->components.begin[1].addresses.begin)->port;
    QelVector_QelMediaDescriptionDestruct(&own);
    QelInt payloadType = -1;
    for (const QelPayloadFormat* f = far.begin->payloadFormats.begin; f != far.begin->payloadFormats.end; ++f) {
      if (QelStringEqualCStr(&f->codec.object->encodingName, "FAKEV")) payloadType = f->payloadType;
    }
    qel::test::GstPipeline peer(
        "rtpbin name=b rtp-profile=avpf " + options + " udpsrc address=127.0.0.1 port=" + std::to_string(gstRtp) +
        " caps=\"application/x-rtp,media=(string)video,clock-rate=(int)90000,payload=(int)" +
        std::to_string(payloadType) + caps +
        "\" ! b.recv_rtp_sink_0 udpsrc address=127.0.0.1 port=" + std::to_string(gstRtcp) +
        " ! b.recv_rtcp_sink_0 b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(ourRtcp) +
        " sync=false async=false b. ! " + tail);
    ASSERT_TRUE(InteropPeerListens(gstRtp));
    qel::test::ImpairmentRelay relay(static_cast<QelUint16>(gstRtp), 0.05, 9, "session-gst-relay");
    ASSERT_NE(0, relay.port());
    QelMediaComponent* rtp = far.begin->components.begin;
    const std::string via = "127.0.0.1:" + std::to_string(relay.port());
    QelTransportAddress address;
    ASSERT_NE(nullptr, QelTransportAddressConstructFromString(&address, transport, via.c_str(), via.size()));
    QelTransportAddressAssign(rtp->addresses.begin, &address);
    QelTransportAddressDestruct(&address);
    ASSERT_TRUE(QelClientMediaSessionConnect(alice.get(), &far, true));
    QelVector_QelMediaDescriptionDestruct(&far);
    ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, kInteropSsrc, kInteropFecSsrc));
    const QelUint ssrc = kInteropSsrc;
    QelClientSender* sender =
        QelUnordered_QelUint__QelClientSenderPtrFind(&alice.get()->localSsrcs, &ssrc)->element.second;
    *statistics = QelClientSenderStatistics{};
    for (int i = 0; i < 300 && !done(*statistics); ++i) {
      ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
      QelClientSenderGetStatistics(sender, statistics);
    }
  }
};

TEST_F(ClientMediaSessionInterop, SrtpdecDecryptsOurVideo) {
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "srtpdec", "fakesink");
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  QelVector_QelMediaDescription far;
  const int gstRtp = qel::test::FreeUdpPort();
  qel::test::UdpSocket rtcpSink;
  ASSERT_NO_FATAL_FAILURE(PrepareFarEnd(alice, gstRtp, rtcpSink.port(), &far));
  const QelMasterKey* key = far.begin->srtp->keys.begin;
  QelInt payloadType = -1;
  for (const QelPayloadFormat* f = far.begin->payloadFormats.begin; f != far.begin->payloadFormats.end; ++f) {
    if (QelStringEqualCStr(&f->codec.object->encodingName, "FAKEV")) payloadType = f->payloadType;
  }
  constexpr int kFrames = 20;
  qel::test::GstPipeline peer(
      "udpsrc address=127.0.0.1 port=" + std::to_string(gstRtp) +
      " caps=\"application/x-srtp,media=(string)video,clock-rate=(int)90000,encoding-name=(string)FAKEV,payload=(int)" +
      std::to_string(payloadType) + ",ssrc=(uint)" + std::to_string(kInteropSsrc) + ",srtp-key=(buffer)" +
      InteropHex(&key->key) + InteropHex(&key->salt) +
      ",srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,srtcp-cipher=(string)aes-128-icm,"
      "srtcp-auth=(string)hmac-sha1-80,roc=(uint)0\" ! srtpdec ! fakesink num-buffers=" +
      std::to_string(2 * kFrames));
  ASSERT_TRUE(InteropPeerListens(gstRtp));
  ASSERT_TRUE(QelClientMediaSessionConnect(alice.get(), &far, true));
  QelVector_QelMediaDescriptionDestruct(&far);
  ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, kInteropSsrc, 0));
  // Two packets a frame at least: the pipeline ends once it took that many.
  for (int i = 0; i < 4 * kFrames; ++i) {
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(peer.Wait()) << "srtpdec did not pass our packets";
}

// rtpbin behind srtpdec reads the sender reports and descriptions of our
// SRTCP. Our compounds open with the connection's receiver SSRC, not the
// media one, so that is the SSRC srtpdec is keyed for (gst-launch cannot
// answer its request-key signal; with its RTP path keyed for the media SSRC
// as well, this srtpdec finds no context for our SRTCP); rtpbin's session logs each SR it takes
// and the CNAME it learns.
TEST_F(ClientMediaSessionInterop, RtpbinReadsOurSrtcpBehindSrtpdec) {
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "srtpdec", "rtpbin", "fakesink");
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  QelVector_QelMediaDescription far;
  const int gstRtcp = qel::test::FreeUdpPort();
  qel::test::UdpSocket rtpSink;
  ASSERT_NO_FATAL_FAILURE(PrepareFarEnd(alice, rtpSink.port(), gstRtcp, &far));
  const QelMasterKey* key = far.begin->srtp->keys.begin;
  const std::string secret = InteropHex(&key->key) + InteropHex(&key->salt);
  ASSERT_TRUE(QelClientMediaSessionConnect(alice.get(), &far, true));
  ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, kInteropSsrc, 0));
  QelUint receiverSsrc = 0;
  ASSERT_TRUE(
      QelRtcpSessionGetLocalReceiver(&alice.get()->connections.begin->connection.impl->rtpSession.rtcp, &receiverSsrc));
  const std::string log = ::testing::TempDir() + "rtpbin-srtcp-" + std::to_string(getpid()) + ".log";
  setenv("GST_DEBUG", "rtpsession:6,srtpdec:4", 1);
  setenv("GST_DEBUG_FILE", log.c_str(), 1);
  qel::test::GstPipeline peer("rtpbin name=b srtpdec name=d udpsrc address=127.0.0.1 port=" + std::to_string(gstRtcp) +
                              " caps=\"application/x-srtcp,ssrc=(uint)" + std::to_string(receiverSsrc) +
                              ",srtp-key=(buffer)" + secret +
                              ",srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,"
                              "srtcp-cipher=(string)aes-128-icm,srtcp-auth=(string)hmac-sha1-80" +
                              "\" ! d.rtcp_sink d.rtcp_src ! b.recv_rtcp_sink_0");
  unsetenv("GST_DEBUG");
  unsetenv("GST_DEBUG_FILE");
  ASSERT_TRUE(InteropPeerListens(gstRtcp));
  QelVector_QelMediaDescriptionDestruct(&far);
  QelString id;
  QelStringConstructCStr(&id, "cam", QelAllocatorGetDefault());
  QelClientMediaSessionSetSourceCname(alice.get(), &id, "alice@interop");
  QelStringDestruct(&id);
  bool sr = false;
  bool sdes = false;
  for (int i = 0; i < 300 && !(sr && sdes); ++i) {
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sr = text.find("got SR packet: SSRC 0000c0de") != std::string::npos;
    sdes = text.find("alice@interop") != std::string::npos;
  }
  peer.Stop();
  EXPECT_TRUE(sr) << "no sender report reached rtpbin; see " << log;
  EXPECT_TRUE(sdes) << "no CNAME reached rtpbin; see " << log;
  if (sr && sdes) std::remove(log.c_str());
}

// rtpjitterbuffer behind the seeded impairment relay asks for what the relay
// drops; our sender answers its NACKs with retransmissions.
TEST_F(ClientMediaSessionInterop, JitterbufferNacksAreAnsweredByRetransmission) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "rtpjitterbuffer", "udpsrc", "udpsink", "fakesink");
  QelClientSenderStatistics statistics{};
  ASSERT_NO_FATAL_FAILURE(RunBehindRelay(
      "do-retransmission=true latency=300", ",encoding-name=(string)FAKEV", "fakesink",
      [](const QelClientSenderStatistics& s) { return s.packetsRetransmitted != 0; }, &statistics));
  EXPECT_GT(statistics.nacksReceived, 0u);
  EXPECT_GT(statistics.packetsRetransmitted, 0u);
}

// GStreamer asks for a key frame: the H.264 depayloader (fed our packets
// behind the relay's losses) sends a key-unit request upstream, rtpbin's
// session turns it into a FIR (the caps allow it), and our sender honours it.
TEST_F(ClientMediaSessionInterop, ADepayloaderMissingAFrameGetsAnIntraFrame) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "rtph264depay", "udpsrc", "udpsink", "fakesink");
  QelClientSenderStatistics statistics{};
  ASSERT_NO_FATAL_FAILURE(RunBehindRelay(
      "latency=100", ",encoding-name=(string)H264,rtcp-fb-ccm-fir=(boolean)true",
      "rtph264depay request-keyframe=true ! fakesink",
      [](const QelClientSenderStatistics& s) { return s.firsHonoured != 0; }, &statistics));
  EXPECT_GT(statistics.firsHonoured, 0u);
}

TEST_F(ClientMediaSessionInterop, TsharkDecodesOurPlainRtpRun) {
  if (qel::test::RunQuietly({"tshark", "--version"}) != 0) {
    if (qel::test::RunningInCi()) FAIL() << "tshark missing";
    GTEST_SKIP() << "tshark missing";
  }
  const std::string path = ::testing::TempDir() + "media-session-" + std::to_string(getpid()) + ".pcap";
  qel::test::UdpSocket rtpSink;
  qel::test::UdpSocket rtcpSink;
  {
    TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
    ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}, false));
    ASSERT_TRUE(alice.Gather());
    QelVector_QelMediaDescription far;
    QelVector_QelMediaDescriptionConstructDefault(&far, QelAllocatorGetDefault());
    ASSERT_TRUE(InteropFarEnd(alice, transport, rtpSink.port(), rtcpSink.port(), &far));
    ASSERT_TRUE(QelClientMediaSessionConnect(alice.get(), &far, true));
    QelVector_QelMediaDescriptionDestruct(&far);
    ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, kInteropSsrc, kInteropFecSsrc));
    qel::test::PcapCapture capture(path);
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
      for (InteropBytes packet = rtpSink.Receive(500); !packet.empty(); packet = rtpSink.Receive(20)) {
        capture.Add(40000, rtpSink.port(), packet);
      }
    }
    QelClientMediaSessionStop(alice.get());
    for (InteropBytes compound = rtcpSink.Receive(1000); !compound.empty(); compound = rtcpSink.Receive(200)) {
      capture.Add(40001, rtcpSink.port(), compound);
    }
    capture.Close();
  }
  const std::string decode = "tshark -r " + path + " -d udp.port==" + std::to_string(rtpSink.port()) +
                             ",rtp -d udp.port==" + std::to_string(rtcpSink.port()) + ",rtcp ";
  const std::string malformed =
      qel::test::CommandOutput(decode + "-Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null");
  EXPECT_TRUE(malformed.empty()) << malformed;
  std::istringstream streams(qel::test::CommandOutput(decode + "-Y rtp -T fields -e rtp.ssrc 2>/dev/null"));
  std::set<std::string> ssrcs;
  for (std::string line; std::getline(streams, line);) ssrcs.insert(line);
  EXPECT_TRUE(ssrcs.count("0x0000c0de")) << "no media";
  EXPECT_TRUE(ssrcs.count("0x0000c0df")) << "no FEC";
  std::istringstream types(qel::test::CommandOutput(decode + "-Y rtcp -T fields -e rtcp.pt 2>/dev/null"));
  std::set<std::string> seen;
  for (std::string line; std::getline(types, line);) {
    std::istringstream fields(line);
    for (std::string type; std::getline(fields, type, ',');) seen.insert(type);
  }
  EXPECT_TRUE(seen.count("200")) << "no sender report";
  EXPECT_TRUE(seen.count("202")) << "no source description";
  std::remove(path.c_str());
}

}  // namespace

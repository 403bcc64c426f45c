// tshark decoding what our session puts on the wire: the RTP packets and the
// RTCP compounds (sender reports, descriptions, BYE) caught on plain loopback
// sockets are written to a capture file, which `tshark -r` must read without
// a malformed packet and with every packet type where it belongs.
#include "Rtp/Tests/QelGstPeer.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"
#include "Support/QelPcapCapture.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace qel::test;

constexpr QelUint kSsrc = 0xC0FFEE;
constexpr int kPackets = 40;

class RtpSessionTsharkTest : public RtpSessionTest {};

TEST_F(RtpSessionTsharkTest, TsharkDecodesOurRtpAndRtcp) {
  if (RunQuietly({"tshark", "--version"}) != 0) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "tshark missing";
    GTEST_SKIP() << "tshark missing";
  }
  CountingAllocator allocator;
  const std::string path = ::testing::TempDir() + "rtp-session-" + std::to_string(getpid()) + ".pcap";
  {
    Description ours(allocator, false);
    Description theirs(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, ours.get(), theirs.get(), kSsrc, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, theirs.get(), nullptr, nullptr));
    UdpSocket rtpSink;
    UdpSocket rtcpSink;
    ASSERT_TRUE(Connect(endpoint, theirs.get(), static_cast<QelUint16>(rtpSink.port()),
                        static_cast<QelUint16>(rtcpSink.port())));
    PcapCapture capture(path);
    const QelUint16 rtpPort = endpoint.Port(false);
    const QelUint16 rtcpPort = endpoint.Port(true);
    for (QelUint16 seq = 1; seq <= kPackets; ++seq) {
      ASSERT_TRUE(endpoint.Send(seq));
      const Bytes packet = rtpSink.Receive(1000);
      ASSERT_FALSE(packet.empty());
      capture.Add(rtpPort, static_cast<QelUint16>(rtpSink.port()), packet);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The first report went out at once, more followed while sending; BYE at the stop.
    QelRtpSessionStop(endpoint.session(), "done");
    for (Bytes compound = rtcpSink.Receive(1000); !compound.empty(); compound = rtcpSink.Receive(200)) {
      capture.Add(rtcpPort, static_cast<QelUint16>(rtcpSink.port()), compound);
    }
    capture.Close();
    const std::string decode = "tshark -r " + path + " -d udp.port==" + std::to_string(rtpSink.port()) +
                               ",rtp -d udp.port==" + std::to_string(rtcpSink.port()) + ",rtcp ";
    const std::string malformed =
        CommandOutput(decode + "-Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null");
    EXPECT_TRUE(malformed.empty()) << malformed;
    std::istringstream sequences(CommandOutput(decode + "-Y rtp -T fields -e rtp.seq -e rtp.ssrc 2>/dev/null"));
    int rtpCount = 0;
    for (std::string line; std::getline(sequences, line);) {
      ++rtpCount;
      EXPECT_NE(std::string::npos, line.find("0x00c0ffee")) << line;
    }
    EXPECT_EQ(kPackets, rtpCount);
    std::istringstream types(CommandOutput(decode + "-Y rtcp -T fields -e rtcp.pt 2>/dev/null"));
    std::set<std::string> seen;
    for (std::string line; std::getline(types, line);) {
      std::istringstream fields(line);
      for (std::string type; std::getline(fields, type, ',');) seen.insert(type);
    }
    EXPECT_TRUE(seen.count("200")) << "no sender report";
    EXPECT_TRUE(seen.count("202")) << "no source description";
    EXPECT_TRUE(seen.count("203")) << "no BYE";
  }
  std::remove(path.c_str());
  allocator.ExpectNoLeaks();
}

}  // namespace

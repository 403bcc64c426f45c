// tshark decoding what our session puts on the wire: the RTP packets and the
// RTCP compounds (sender reports, descriptions, BYE) caught on plain loopback
// sockets are written to a capture file, which `tshark -r` must read without
// a malformed packet and with every packet type where it belongs.
#include "Rtp/Tests/QelGstPeer.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace qel::test;

constexpr QelUint kSsrc = 0xC0FFEE;
constexpr int kPackets = 40;

// A capture file of raw IPv4 datagrams (link type 101), UDP checksums left 0.
class Capture {
 public:
  explicit Capture(const std::string& path) : out_(path, std::ios::binary) {
    const std::uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 101};
    out_.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  void Add(QelUint16 sourcePort, QelUint16 targetPort, const Bytes& payload) {
    const QelUint16 udpLength = static_cast<QelUint16>(8 + payload.size());
    const QelUint16 ipLength = static_cast<QelUint16>(20 + udpLength);
    Bytes packet{0x45,
                 0,
                 static_cast<QelUint8>(ipLength >> 8),
                 static_cast<QelUint8>(ipLength),
                 0,
                 0,
                 0x40,
                 0,
                 64,
                 17,
                 0,
                 0,
                 127,
                 0,
                 0,
                 1,
                 127,
                 0,
                 0,
                 1};
    QelUint sum = 0;
    for (int i = 0; i < 20; i += 2) sum += static_cast<QelUint>(packet[i] << 8 | packet[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    packet[10] = static_cast<QelUint8>(~sum >> 8);
    packet[11] = static_cast<QelUint8>(~sum);
    const Bytes udp{static_cast<QelUint8>(sourcePort >> 8),
                    static_cast<QelUint8>(sourcePort),
                    static_cast<QelUint8>(targetPort >> 8),
                    static_cast<QelUint8>(targetPort),
                    static_cast<QelUint8>(udpLength >> 8),
                    static_cast<QelUint8>(udpLength),
                    0,
                    0};
    packet.insert(packet.end(), udp.begin(), udp.end());
    packet.insert(packet.end(), payload.begin(), payload.end());
    const std::uint32_t record[4] = {static_cast<std::uint32_t>(++seconds_), 0,
                                     static_cast<std::uint32_t>(packet.size()),
                                     static_cast<std::uint32_t>(packet.size())};
    out_.write(reinterpret_cast<const char*>(record), sizeof record);
    out_.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
  }
  void Close() { out_.close(); }

 private:
  std::ofstream out_;
  int seconds_ = 1700000000;
};

std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  for (QelSizeT n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  pclose(pipe);
  return output;
}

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
    Capture capture(path);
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
    const std::string malformed = OutputOf(decode + "-Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null");
    EXPECT_TRUE(malformed.empty()) << malformed;
    std::istringstream sequences(OutputOf(decode + "-Y rtp -T fields -e rtp.seq -e rtp.ssrc 2>/dev/null"));
    int rtpCount = 0;
    for (std::string line; std::getline(sequences, line);) {
      ++rtpCount;
      EXPECT_NE(std::string::npos, line.find("0x00c0ffee")) << line;
    }
    EXPECT_EQ(kPackets, rtpCount);
    std::istringstream types(OutputOf(decode + "-Y rtcp -T fields -e rtcp.pt 2>/dev/null"));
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

// The plug-in against independent SRTP implementations on loopback: ffmpeg's
// own SRTP (AES-128 with 80-bit tags, both directions, SDES key in an SDP
// file) and GStreamer's srtpenc and srtpdec (AES-256, 32-bit tags and the
// null cipher, both directions).
#include "Rtp/Tests/QelSrtpPeers.h"
#include "Rtp/Tests/QelSrtpTestSupport.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelTestAllocators.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
using qel::srtp::test::BufferBytes;
using qel::srtp::test::Bytes;
using qel::srtp::test::GStreamerHas;
using qel::srtp::test::KeySet;
using qel::srtp::test::kSuites;
using qel::srtp::test::PeerProcess;
using qel::srtp::test::ProgramExists;
using qel::srtp::test::RtpPacket;
using qel::srtp::test::Suite;
using qel::srtp::test::ToHex;
using qel::srtp::test::UdpPortTaken;
using qel::srtp::test::UdpSocket;
using qel::srtp::test::WaitUntil;

constexpr int kPackets = 50;
constexpr QelSizeT kPayload = 160;  // 20 ms of 8 kHz PCMU
constexpr QelUint kOurSsrc = 0x5eed1e55;

std::string Base64(const Bytes& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return text;
}

QelUint ReadUint32(const Bytes& bytes, QelSizeT offset) {
  return QelUint{bytes[offset]} << 24 | QelUint{bytes[offset + 1]} << 16 | QelUint{bytes[offset + 2]} << 8 |
         bytes[offset + 3];
}

QelUint16 Sequence(const Bytes& packet) { return static_cast<QelUint16>(packet[2] << 8 | packet[3]); }

// The payload our packet `index` carries: any byte is valid PCMU.
Bytes OurPayload(int index) {
  Bytes payload(kPayload);
  for (QelSizeT j = 0; j < kPayload; ++j) payload[j] = static_cast<QelUint8>(index * 31 + j * 7);
  return payload;
}

Bytes OurPacket(int index) {
  Bytes packet = RtpPacket(static_cast<QelUint16>(1000 + index), kOurSsrc, 0, static_cast<QelUint>(index * kPayload));
  const Bytes payload = OurPayload(index);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

Bytes AllOurPayloads() {
  Bytes all;
  for (int i = 0; i < kPackets; ++i) {
    const Bytes payload = OurPayload(i);
    all.insert(all.end(), payload.begin(), payload.end());
  }
  return all;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A free even loopback port whose successor is free too (RTP and RTCP).
std::uint16_t FreePortPair() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    UdpSocket rtp;
    if (!rtp.valid() || rtp.port() % 2 != 0 || rtp.port() == 65534) continue;
    UdpSocket rtcp(static_cast<std::uint16_t>(rtp.port() + 1));
    if (rtcp.valid()) return rtp.port();
  }
  return 0;
}

class SrtpInterop : public qel::srtp::test::SrtpModuleTest {
 protected:
  void SetUp() override {
    SrtpModuleTest::SetUp();
    ASSERT_NE(SrtpPlugInConstruct(&plugIn_, allocator_), nullptr);
    session_ = SrtpPlugInCreateSession(&plugIn_);
    ASSERT_NE(session_, nullptr);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    folder_ = std::filesystem::current_path() / "SrtpInterop" / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    QelDataBufferDestruct(&input_);
    QelDataBufferDestruct(&output_);
    if (session_ != nullptr) SrtpPlugInDestroySession(&plugIn_, session_);
    SrtpPlugInDestruct(&plugIn_);
    allocator_.ExpectNoLeaks();
    SrtpModuleTest::TearDown();
  }

  bool SetRemote(const Suite& rtp, const KeySet& keys, const Suite* rtcp = nullptr) {
    if (rtcp == nullptr) rtcp = &rtp;
    const QelRtpCryptoData data = keys.data();
    return SrtpSessionSetRemoteCryptoData(session_, &data, rtp.cipher, rtp.auth, rtcp->cipher, rtcp->auth);
  }
  bool SetLocal(const Suite& rtp, const KeySet& keys, const Suite* rtcp = nullptr) {
    if (rtcp == nullptr) rtcp = &rtp;
    const QelRtpCryptoData data = keys.data();
    return SrtpSessionSetLocalCryptoData(session_, &data, rtp.cipher, rtp.auth, rtcp->cipher, rtcp->auth);
  }

  // The plain packet, or nothing when unprotection fails.
  Bytes Unprotect(const Bytes& datagram, bool rtcp = false) {
    if (!QelDataBufferReserveEmpty(&input_, datagram.size(), allocator_)) return {};
    std::copy(datagram.begin(), datagram.end(), input_.data);
    input_.length = static_cast<QelUint>(datagram.size());
    const bool done = rtcp ? SrtpSessionDecryptRtcp(session_, &input_, &output_, allocator_)
                           : SrtpSessionDecryptRtp(session_, &input_, &output_, allocator_);
    return done ? BufferBytes(output_) : Bytes{};
  }

  // Protects and sends our packets at the pace of real audio.
  void SendOurPackets(UdpSocket* socket, std::uint16_t port) {
    for (int i = 0; i < kPackets; ++i) {
      const Bytes packet = OurPacket(i);
      const QelSrtpChunk chunks[] = {{packet.data(), 12}, {packet.data() + 12, packet.size() - 12}};
      ASSERT_TRUE(SrtpSessionEncryptRtp(session_, chunks, 2, &output_, allocator_));
      ASSERT_TRUE(socket->SendTo(port, output_.data, output_.length));
      std::this_thread::sleep_for(20ms);
    }
  }

  // Waits up to `limit` for the first datagram (a peer starts slowly on a
  // loaded machine), then receives until `quiet` passes without one (at most
  // `limit` in all).
  static std::vector<Bytes> ReceiveAll(UdpSocket* socket, std::chrono::milliseconds quiet,
                                       std::chrono::milliseconds limit) {
    std::vector<Bytes> datagrams;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Bytes datagram;
    if (!socket->Receive(&datagram, limit)) return datagrams;
    datagrams.push_back(datagram);
    while (std::chrono::steady_clock::now() < deadline && socket->Receive(&datagram, quiet)) {
      datagrams.push_back(datagram);
    }
    return datagrams;
  }

  // Every datagram unprotects to PCMU from one SSRC with consecutive
  // sequence numbers; the SSRC of the stream is returned.
  QelUint ExpectPcmuStream(const std::vector<Bytes>& datagrams, QelSizeT expectedBytes) {
    EXPECT_FALSE(datagrams.empty());
    QelSizeT payloadBytes = 0;
    QelUint ssrc = 0;
    QelUint16 sequence = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      const Bytes plain = Unprotect(datagrams[i]);
      if (plain.size() <= 12) {
        ADD_FAILURE() << "packet " << i << " does not unprotect: " << ToHex(datagrams[i]);
        return ssrc;
      }
      EXPECT_EQ(plain[0] >> 6, 2);
      EXPECT_EQ(plain[1] & 0x7f, 0);  // PCMU
      if (i == 0) ssrc = ReadUint32(plain, 8);
      EXPECT_EQ(ReadUint32(plain, 8), ssrc);
      if (i > 0) {
        EXPECT_EQ(Sequence(plain), static_cast<QelUint16>(sequence + 1));
      }
      sequence = Sequence(plain);
      payloadBytes += plain.size() - 12;
    }
    EXPECT_EQ(payloadBytes, expectedBytes);
    return ssrc;
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  qel::test::CountingAllocator allocator_;
  SrtpPlugIn plugIn_{};
  SrtpSession* session_ = nullptr;
  QelDataBuffer input_{};
  QelDataBuffer output_{};
  std::filesystem::path folder_;
};

TEST_F(SrtpInterop, WeUnprotectWhatFfmpegSends) {
  QEL_REQUIRE_PEER(ProgramExists("ffmpeg"), "ffmpeg");
  const KeySet keys(16, 21);
  ASSERT_TRUE(SetRemote(kSuites[0], keys));
  const std::uint16_t port = FreePortPair();
  ASSERT_NE(port, 0);
  UdpSocket rtp(port);
  UdpSocket rtcp(static_cast<std::uint16_t>(port + 1));
  ASSERT_TRUE(rtp.valid() && rtcp.valid());
  PeerProcess ffmpeg({"ffmpeg",
                      "-hide_banner",
                      "-nostdin",
                      "-loglevel",
                      "warning",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=8000:duration=1",
                      "-c:a",
                      "pcm_mulaw",
                      "-ar",
                      "8000",
                      "-ac",
                      "1",
                      "-f",
                      "rtp",
                      "-srtp_out_suite",
                      "AES_CM_128_HMAC_SHA1_80",
                      "-srtp_out_params",
                      Base64(keys.material()),
                      "srtp://127.0.0.1:" + std::to_string(port)},
                     folder() / "ffmpeg.log");
  ASSERT_TRUE(ffmpeg.started());
  const std::vector<Bytes> datagrams = ReceiveAll(&rtp, 3000ms, 20000ms);
  EXPECT_EQ(ffmpeg.Wait(10000ms), 0) << ffmpeg.Log();
  ExpectPcmuStream(datagrams, 8000);  // one second
  // Its sender reports come as SRTCP on the next port.
  const std::vector<Bytes> reports = ReceiveAll(&rtcp, 100ms, 1000ms);
  ASSERT_FALSE(reports.empty());
  const Bytes report = Unprotect(reports[0], true);
  ASSERT_GE(report.size(), 28u) << ToHex(reports[0]);
  EXPECT_EQ(report[1], 200);  // SR
}

TEST_F(SrtpInterop, FfmpegUnprotectsWhatWeSend) {
  QEL_REQUIRE_PEER(ProgramExists("ffmpeg"), "ffmpeg");
  const KeySet keys(16, 22);
  ASSERT_TRUE(SetLocal(kSuites[0], keys));
  const std::uint16_t port = FreePortPair();
  ASSERT_NE(port, 0);
  const std::filesystem::path sdp = folder() / "in.sdp";
  std::ofstream(sdp) << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=srtp\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     << "m=audio " << port << " RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                     << "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" << Base64(keys.material()) << "\r\n";
  const std::filesystem::path received = folder() / "out.ul";
  PeerProcess ffmpeg(
      {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "warning", "-protocol_whitelist", "file,udp,rtp,srtp,crypto",
       "-listen_timeout", "2", "-i", sdp.string(), "-c", "copy", "-f", "mulaw", "-y", received.string()},
      folder() / "ffmpeg.log");
  ASSERT_TRUE(ffmpeg.started());
  ASSERT_TRUE(WaitUntil([port] { return UdpPortTaken(port); }, 5000ms)) << ffmpeg.Log();
  UdpSocket socket;
  SendOurPackets(&socket, port);
  EXPECT_EQ(ffmpeg.Wait(15000ms), 0) << ffmpeg.Log();
  EXPECT_EQ(ToHex(ReadFile(received)), ToHex(AllOurPayloads())) << ffmpeg.Log();
}

// The RTP and RTCP suites as both sides name them.
struct GStreamerSuite {
  const char* name;
  const Suite* rtp;
  const Suite* rtcp;
  const char* rtpCipher;
  const char* rtpAuth;
  const char* rtcpCipher;
  const char* rtcpAuth;
};

// GStreamer sizes the master key by the larger cipher key of RTP and RTCP, so
// the null cipher on RTP is paired with AES-128 on RTCP to give it a key.
const GStreamerSuite kGStreamerSuites[] = {
    {"Aes256Hmac80", &kSuites[2], &kSuites[2], "aes-256-icm", "hmac-sha1-80", "aes-256-icm", "hmac-sha1-80"},
    {"Aes128Hmac32", &kSuites[1], &kSuites[1], "aes-128-icm", "hmac-sha1-32", "aes-128-icm", "hmac-sha1-32"},
    {"NullCipherHmac80", &kSuites[5], &kSuites[0], "null", "hmac-sha1-80", "aes-128-icm", "hmac-sha1-80"},
};

const std::vector<std::string> kElements = {"audiotestsrc", "mulawenc", "rtppcmupay", "rtppcmudepay",
                                            "srtpenc",      "srtpdec",  "udpsrc",     "udpsink"};

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

class SrtpGStreamerInterop : public SrtpInterop, public ::testing::WithParamInterface<GStreamerSuite> {
 protected:
  KeySet Keys() const { return KeySet(GetParam().rtp->keyLength, 23); }
};

TEST_P(SrtpGStreamerInterop, WeUnprotectWhatSrtpencSends) {
  QEL_REQUIRE_PEER(GStreamerHas(kElements), "GStreamer with " + Joined(kElements));
  const GStreamerSuite& suite = GetParam();
  const KeySet keys = Keys();
  ASSERT_TRUE(SetRemote(*suite.rtp, keys, suite.rtcp));
  UdpSocket socket;
  ASSERT_TRUE(socket.valid());
  const std::string ssrc = std::to_string(0x1234abcd);
  PeerProcess gstreamer({"gst-launch-1.0",
                         "-q",
                         "audiotestsrc",
                         "num-buffers=" + std::to_string(kPackets),
                         "samplesperbuffer=160",
                         "!",
                         "audio/x-raw,format=S16LE,rate=8000,channels=1",
                         "!",
                         "mulawenc",
                         "!",
                         "rtppcmupay",
                         "ssrc=" + ssrc,
                         "!",
                         "srtpenc",
                         "key=" + ToHex(keys.material()),
                         std::string("rtp-cipher=") + suite.rtpCipher,
                         std::string("rtp-auth=") + suite.rtpAuth,
                         std::string("rtcp-cipher=") + suite.rtcpCipher,
                         std::string("rtcp-auth=") + suite.rtcpAuth,
                         "!",
                         "udpsink",
                         "host=127.0.0.1",
                         "port=" + std::to_string(socket.port())},
                        folder() / "gstreamer.log");
  ASSERT_TRUE(gstreamer.started());
  const std::vector<Bytes> datagrams = ReceiveAll(&socket, 3000ms, 20000ms);
  EXPECT_EQ(gstreamer.Wait(10000ms), 0) << gstreamer.Log();
  EXPECT_EQ(ExpectPcmuStream(datagrams, kPackets * kPayload), 0x1234abcdu);
}

TEST_P(SrtpGStreamerInterop, SrtpdecUnprotectsWhatWeSend) {
  QEL_REQUIRE_PEER(GStreamerHas(kElements), "GStreamer with " + Joined(kElements));
  const GStreamerSuite& suite = GetParam();
  const KeySet keys = Keys();
  ASSERT_TRUE(SetLocal(*suite.rtp, keys, suite.rtcp));
  const std::filesystem::path received = folder() / "out.ul";
  const std::string caps = std::string("application/x-srtp,media=(string)audio,clock-rate=(int)8000,") +
                           "encoding-name=(string)PCMU,payload=(int)0,ssrc=(uint)" + std::to_string(kOurSsrc) +
                           ",srtp-key=(buffer)" + ToHex(keys.material()) + ",srtp-cipher=(string)" + suite.rtpCipher +
                           ",srtp-auth=(string)" + suite.rtpAuth + ",srtcp-cipher=(string)" + suite.rtcpCipher +
                           ",srtcp-auth=(string)" + suite.rtcpAuth;
  // A free port can still be taken by another test before the pipeline binds
  // it: a pipeline that could not bind is replaced on another port.
  std::uint16_t port = 0;
  std::unique_ptr<PeerProcess> gstreamer;
  for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
    const auto candidate = static_cast<std::uint16_t>(qel::test::FreePort());
    ASSERT_NE(candidate, 0);
    gstreamer = std::make_unique<PeerProcess>(
        std::vector<std::string>{"gst-launch-1.0", "-q", "-e", "udpsrc", "address=127.0.0.1",
                                 "port=" + std::to_string(candidate), "caps=" + caps, "!", "srtpdec", "!",
                                 "rtppcmudepay", "!", "filesink", "location=" + received.string(),
                                 "buffer-mode=unbuffered"},
        folder() / "gstreamer.log");
    ASSERT_TRUE(gstreamer->started());
    if (WaitUntil([candidate] { return UdpPortTaken(candidate); }, 5000ms)) port = candidate;
  }
  ASSERT_NE(port, 0) << gstreamer->Log();
  UdpSocket socket;
  SendOurPackets(&socket, port);
  const Bytes expected = AllOurPayloads();
  WaitUntil([&] { return ReadFile(received).size() >= expected.size(); }, 10000ms);
  gstreamer->Stop();
  EXPECT_EQ(ToHex(ReadFile(received)), ToHex(expected)) << gstreamer->Log();
}

INSTANTIATE_TEST_SUITE_P(Suites, SrtpGStreamerInterop, ::testing::ValuesIn(kGStreamerSuites),
                         [](const ::testing::TestParamInfo<GStreamerSuite>& info) { return info.param.name; });

}  // namespace

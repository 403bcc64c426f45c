// Our H.264 payload helpers against GStreamer's H.264 payloader and
// depayloader, over UDP on loopback, with a stream that ffmpeg encodes with
// libx264 at test time: GStreamer's STAP-A and FU-A packets taken apart by us
// give back the encoder's NAL units, and our packets decode through
// GStreamer to the same pictures as the encoder's own stream.
#include "Media/QelH264RtpPacket.h"
#include "Media/Tests/QelMediaTestBuffers.h"
#include "Rtp/QelRtpPacket.h"
#include "Rtp/Tests/QelGstPeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qel::test;

constexpr int kQuietMs = 3000;          // how long a receiver waits for the next datagram
constexpr QelSizeT kMaxPayload = 1200;  // our packets' payload limit, as GStreamer's mtu below
constexpr int kFrames = 12;
constexpr QelUint kTicksPerFrame = 9000;  // 10 frames a second on the 90 kHz clock

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The NAL units of an Annex B byte stream, without start codes.
std::vector<Bytes> SplitAnnexB(const Bytes& stream) {
  std::vector<Bytes> nals;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) --end;  // a 4-byte start code's zero or trailing zeros
    nals.emplace_back(stream.begin() + starts[k], stream.begin() + end);
  }
  return nals;
}

bool IsSlice(const Bytes& nal) { return (nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5; }

bool HaveEncoder() {
  return RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-h", "encoder=libx264"}) == 0;
}

#define QEL_REQUIRE_LIBX264()                                                                  \
  do {                                                                                         \
    if (!HaveEncoder()) {                                                                      \
      const char* ci = std::getenv("CI");                                                      \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "ffmpeg with libx264 missing"; \
      GTEST_SKIP() << "ffmpeg with libx264 missing";                                           \
    }                                                                                          \
  } while (false)

class H264InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream_ = folder_.path() / "in.h264";
    reference_ = folder_.path() / "reference.yuv";
  }

  // A baseline stream of kFrames pictures with two IDR pictures, large enough
  // that its IDR slices need fragmenting, and its pictures as decoded by ffmpeg.
  bool Encode() {
    const std::string frames = std::to_string(kFrames);
    return RunQuietly({"ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=640x480:rate=10",
                       "-frames:v",
                       frames,
                       "-pix_fmt",
                       "yuv420p",
                       "-c:v",
                       "libx264",
                       "-threads",
                       "1",
                       "-profile:v",
                       "baseline",
                       "-g",
                       "6",
                       "-f",
                       "h264",
                       stream_.string()}) == 0 &&
           RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", stream_.string(), "-f", "rawvideo",
                       "-pix_fmt", "yuv420p", reference_.string()}) == 0;
  }

  // The RTP payloads of one packet each, until the sender falls silent.
  std::vector<Bytes> ReceivePayloads(UdpSocket& socket) {
    std::vector<Bytes> payloads;
    for (Bytes wire = socket.Receive(kQuietMs); !wire.empty(); wire = socket.Receive(kQuietMs)) {
      Buffer buffer(wire, allocator_);
      Buffer payload(allocator_);
      QelRtpPacket header;
      QelRtpPacketConstruct(&header, allocator_);
      EXPECT_TRUE(QelRtpPacketParse(&header, buffer.get(), 0, payload.get()));
      payloads.push_back(BytesOf(payload.get()));
      QelRtpPacketDestruct(&header);
    }
    return payloads;
  }

  // Our packets of one access unit: its parameter sets and SEI in one STAP-A,
  // its slice whole or in FU-A fragments.
  std::vector<Bytes> Packetise(const std::vector<Bytes>& leading, const Bytes& slice) {
    std::vector<Bytes> packets;
    if (!leading.empty()) {
      QelVector_QelDataBuffer nals;
      QelVector_QelDataBufferConstructDefault(&nals, allocator_);
      for (const Bytes& nal : leading) {
        Buffer buffer(nal, allocator_);
        EXPECT_TRUE(QelVector_QelDataBufferPushBack(&nals, buffer.get()));
      }
      Buffer stapA(allocator_);
      EXPECT_TRUE(QelH264RtpPacketBuildStapA(&nals, stapA.get(), allocator_));
      packets.push_back(BytesOf(stapA.get()));
      QelVector_QelDataBufferDestruct(&nals);
    }
    if (slice.size() <= kMaxPayload) {
      packets.push_back(slice);
      return packets;
    }
    for (QelSizeT start = 0; start < slice.size(); start += kMaxPayload - 2) {
      const QelSizeT end = std::min<QelSizeT>(start + kMaxPayload - 2, slice.size());
      Buffer fuA(allocator_);
      EXPECT_TRUE(QelH264RtpPacketBuildFuA(slice.data(), slice.size(), start, end, fuA.get(), allocator_));
      packets.push_back(BytesOf(fuA.get()));
    }
    return packets;
  }

  CountingAllocator allocator_;
  ScratchFolder folder_;
  std::filesystem::path stream_;
  std::filesystem::path reference_;
};

TEST_F(H264InteropTest, GstPayloaderToOurParser) {
  QEL_REQUIRE_LIBX264();
  QEL_REQUIRE_GST_ELEMENTS("filesrc", "h264parse", "rtph264pay", "udpsink");
  ASSERT_TRUE(Encode());
  UdpSocket socket;
  GstPipeline sender("filesrc location=" + stream_.string() +
                     " ! h264parse ! rtph264pay aggregate-mode=zero-latency config-interval=-1 mtu=1200 pt=96 ! "
                     "udpsink host=127.0.0.1 port=" +
                     std::to_string(socket.port()));
  const std::vector<Bytes> payloads = ReceivePayloads(socket);
  EXPECT_TRUE(sender.Wait());

  std::vector<Bytes> received;
  Bytes partial;
  int stapAs = 0, fuAs = 0;
  for (const Bytes& bytes : payloads) {
    Buffer payload(bytes, allocator_);
    switch (QelH264RtpPacketGetType(payload.get())) {
      case QEL_H264RTPPACKETTYPE_StapA: {
        ++stapAs;
        QelVector_QelDataBuffer nals;
        QelVector_QelDataBufferConstructDefault(&nals, allocator_);
        ASSERT_TRUE(QelH264RtpPacketParseStapA(payload.get(), &nals));
        for (const QelDataBuffer* nal = nals.begin; nal != nals.end; ++nal) received.push_back(BytesOf(nal));
        QelVector_QelDataBufferDestruct(&nals);
        break;
      }
      case QEL_H264RTPPACKETTYPE_FuA: {
        ++fuAs;
        Buffer fragment(allocator_);
        QelBool start = false, end = false;
        QelUint8 header = 0;
        ASSERT_TRUE(QelH264RtpPacketParseFuA(payload.get(), fragment.get(), &start, &end, &header));
        if (start) partial.assign(1, header);
        const Bytes piece = BytesOf(fragment.get());
        partial.insert(partial.end(), piece.begin(), piece.end());
        if (end) received.push_back(partial);
        break;
      }
      default: received.push_back(bytes);
    }
  }
  EXPECT_GT(stapAs, 0);
  EXPECT_GT(fuAs, 0);

  // Every slice arrives whole and in order; every other unit is one of the encoder's.
  const std::vector<Bytes> encoded = SplitAnnexB(ReadFile(stream_));
  std::vector<Bytes> encodedSlices, receivedSlices;
  std::copy_if(encoded.begin(), encoded.end(), std::back_inserter(encodedSlices), IsSlice);
  std::copy_if(received.begin(), received.end(), std::back_inserter(receivedSlices), IsSlice);
  EXPECT_EQ(kFrames, int(encodedSlices.size()));
  EXPECT_EQ(encodedSlices, receivedSlices);
  for (const Bytes& nal : received) {
    EXPECT_NE(encoded.end(), std::find(encoded.begin(), encoded.end(), nal)) << "NAL type " << (nal[0] & 0x1F);
  }
}

TEST_F(H264InteropTest, OurPacketsDecodeThroughGstDepayloader) {
  QEL_REQUIRE_LIBX264();
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "rtph264depay", "h264parse", "avdec_h264", "videoconvert", "filesink");
  ASSERT_TRUE(Encode());
  const std::filesystem::path decoded = folder_.path() / "decoded.yuv";
  const int port = FreeUdpPort();
  GstPipeline receiver("-e udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                       " caps=\"application/x-rtp,media=(string)video,clock-rate=(int)90000,"
                       "encoding-name=(string)H264,payload=(int)96\" ! rtph264depay ! h264parse ! avdec_h264 ! "
                       "videoconvert ! video/x-raw,format=I420 ! filesink location=" +
                       decoded.string());
  ASSERT_TRUE(WaitForUdpPort(port));

  UdpSocket socket;
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, allocator_);
  header.payloadType = 96;
  header.ssrc = 0x5EED1234;
  std::vector<Bytes> leading;
  QelUint frame = 0;
  int fuAs = 0;
  for (const Bytes& nal : SplitAnnexB(ReadFile(stream_))) {
    if (!IsSlice(nal)) {
      leading.push_back(nal);
      continue;
    }
    const std::vector<Bytes> packets = Packetise(leading, nal);
    leading.clear();
    for (std::size_t i = 0; i < packets.size(); ++i) {
      fuAs += (packets[i][0] & 0x1F) == QEL_H264RTPPACKETTYPE_FuA;
      header.marker = i + 1 == packets.size();
      header.timestamp = frame * kTicksPerFrame;
      Bytes wire(QelRtpPacketGetHeaderSize(&header));
      QelRtpPacketWriteHeader(&header, wire.data());
      wire.insert(wire.end(), packets[i].begin(), packets[i].end());
      socket.SendTo(port, wire);
      ++header.sequenceNumber;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // within the receiver's socket buffer
    }
    ++frame;
  }
  QelRtpPacketDestruct(&header);
  EXPECT_GT(fuAs, 0);
  // The depayloader holds the last picture until it sees the stream end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  receiver.Stop();
  const Bytes pictures = ReadFile(decoded);
  const Bytes expected = ReadFile(reference_);
  EXPECT_EQ(expected.size(), pictures.size());
  EXPECT_TRUE(pictures == expected);
}

}  // namespace

// RED against GStreamer: what rtpredenc makes of an Opus stream decodes
// through our RED decoder plug-in, a lost packet coming back out of the next
// one's redundancy; what our RED encoder plug-in sends, rtpreddec splits into
// the Opus packets our sub-encoders made, a lost one among them.
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/QelRedPlugIns.h"
#include "AudioCodecs/Tests/QelAudioCodecPeers.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Rtp/QelRedRtp.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::GstPipeline;
using qel::test::QelFakeCodecHost;
using qel::test::ScratchFolder;
using qel::test::TestCodec;
using qel::test::UdpSocket;
using Bytes = std::vector<std::uint8_t>;

constexpr QelUint8 kRedInteropRedType = 100;
constexpr QelUint8 kRedInteropOpusType = 111;

struct RedInteropRtp {
  QelUint16 sequenceNumber;
  QelUint timestamp;
  QelUint8 payloadType;
  Bytes payload;
};

bool RedInteropParse(const Bytes& wire, RedInteropRtp* packet) {
  if (wire.size() < 12 || (wire[0] >> 6) != 2) return false;
  std::size_t at = 12 + 4 * static_cast<std::size_t>(wire[0] & 0x0F);
  if ((wire[0] & 0x10) != 0) {
    if (wire.size() < at + 4) return false;
    at += 4 + 4 * static_cast<std::size_t>(wire[at + 2] << 8 | wire[at + 3]);
  }
  if (wire.size() < at) return false;
  packet->payloadType = wire[1] & 0x7F;
  packet->sequenceNumber = static_cast<QelUint16>(wire[2] << 8 | wire[3]);
  packet->timestamp = static_cast<QelUint>(wire[4]) << 24 | static_cast<QelUint>(wire[5]) << 16 |
                      static_cast<QelUint>(wire[6]) << 8 | wire[7];
  packet->payload.assign(wire.begin() + static_cast<std::ptrdiff_t>(at), wire.end());
  return true;
}

Bytes RedInteropWire(QelUint8 payloadType, QelUint16 sequenceNumber, QelUint timestamp, const Bytes& payload) {
  Bytes wire = {0x80,
                payloadType,
                static_cast<std::uint8_t>(sequenceNumber >> 8),
                static_cast<std::uint8_t>(sequenceNumber),
                static_cast<std::uint8_t>(timestamp >> 24),
                static_cast<std::uint8_t>(timestamp >> 16),
                static_cast<std::uint8_t>(timestamp >> 8),
                static_cast<std::uint8_t>(timestamp),
                0x0A,
                0x0B,
                0x0C,
                0x0D};
  wire.insert(wire.end(), payload.begin(), payload.end());
  return wire;
}

// "red" over Opus twice, on hosts that know Opus under its payload type.
class RedInteropTest : public testing::Test {
 protected:
  RedInteropTest() : opus_(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator_.get()) {
    QelMediaCodecCreate(&red_, QEL_MEDIATYPE_Audio, "red", allocator_);
    red_.object->clockRate = 48000;
    QelVector_QelMediaCodecPushBack(&red_.object->subFormats, opus_.get());
    QelVector_QelMediaCodecPushBack(&red_.object->subFormats, opus_.get());
    host_.RegisterEncoder("OPUS", QelOpusEncoderPlugInGetFunctions(), nullptr);
    host_.RegisterDecoder("OPUS", QelOpusDecoderPlugInGetFunctions(), nullptr);
    host_.SetPayloadType("OPUS", kRedInteropOpusType);
    host_.BindPayloadType(kRedInteropOpusType, opus_.get());
  }
  ~RedInteropTest() override { QelMediaCodecDestruct(&red_); }

  CountingAllocator allocator_;
  TestCodec opus_;
  QelMediaCodec red_{};
  QelFakeCodecHost host_;
};

TEST_F(RedInteropTest, GstRedOverOpusToOurDecoder) {
  QEL_REQUIRE_PEER("/usr/bin/gst-launch-1.0");
  QEL_REQUIRE_GST_ELEMENTS("audiotestsrc", "opusenc", "rtpopuspay", "rtpredenc", "udpsink");
  constexpr int kPackets = 12;
  constexpr int kLost = 5;
  UdpSocket socket;
  GstPipeline sender("audiotestsrc num-buffers=" + std::to_string(kPackets) +
                     " samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1 ! opusenc frame-size=20 ! "
                     "rtpopuspay pt=111 ! rtpredenc pt=100 distance=1 ! udpsink host=127.0.0.1 port=" +
                     std::to_string(socket.port()));
  QelCodecPlugInInstance* decoder =
      QelRedDecoderPlugInGetFunctions()->construct(nullptr, &red_, host_.receiver(), nullptr, allocator_);
  ASSERT_NE(nullptr, decoder);
  int received = 0;
  for (; received < kPackets; ++received) {
    const Bytes wire = socket.Receive(5000);
    RedInteropRtp packet;
    if (wire.empty() || !RedInteropParse(wire, &packet)) break;
    EXPECT_EQ(kRedInteropRedType, packet.payloadType);
    if (received == kLost) continue;
    EXPECT_TRUE(qel::test::ReceivePacket(decoder, packet.sequenceNumber, packet.timestamp, false, packet.payload,
                                         allocator_, true, kRedInteropRedType))
        << received;
  }
  EXPECT_EQ(kPackets, received);
  EXPECT_TRUE(sender.Wait());
  // Every 20 ms interval, the lost one out of the next packet's redundancy.
  EXPECT_EQ(static_cast<std::size_t>(kPackets), host_.deliveredFrames().size());
  EXPECT_EQ(1u, host_.lostPackets());
  EXPECT_EQ(0u, host_.concealedFrames());
  QelDecoderPlugInRelease(decoder);
}

TEST_F(RedInteropTest, OurRedEncoderToGstDecoder) {
  QEL_REQUIRE_PEER("/usr/bin/gst-launch-1.0");
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "rtpreddec", "multifilesink");
  QelCodecPlugInInstance* encoder =
      QelRedEncoderPlugInGetFunctions()->construct(nullptr, &red_, host_.sender(), nullptr, allocator_);
  ASSERT_NE(nullptr, encoder);
  QelUint fed = 0;
  for (int i = 0; i < 28; ++i) {  // 280 ms: six payloads of 40 ms after the first interval
    const std::vector<float> tone = qel::test::ToneFloat(480, 1, 48000, 440.0, fed);
    fed += 480;
    qel::test::TestAudioFrame frame = qel::test::TestAudioFrame::Float(tone, 48000, 1, allocator_);
    EXPECT_TRUE(QelRedEncoderPlugInGetFunctions()->sendFrame(encoder, frame.get()));
  }
  QelEncoderPlugInRelease(encoder);
  const std::vector<qel::test::FakeSentPacket>& sent = host_.sentPackets();
  ASSERT_EQ(6u, sent.size());

  ScratchFolder folder;
  const int port = qel::test::FreeUdpPort();
  GstPipeline receiver("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                       " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)48000,payload=(int)100\" ! "
                       "rtpreddec pt=100 ! multifilesink location=" +
                       (folder.path() / "p%05d").string());
  ASSERT_TRUE(qel::test::WaitForUdpPort(port));
  UdpSocket socket;
  constexpr int kLost = 3;
  std::map<QelUint16, Bytes> primaries;
  QelUint timestamp = 96000;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    timestamp += sent[i].info.timestampIncrement;
    const auto sequenceNumber = static_cast<QelUint16>(200 + i);
    QelRedRtp red;
    QelRedRtpConstruct(&red, allocator_);
    QelDataBuffer payload;
    QelDataBufferConstruct(&payload, sent[i].payload.size(), allocator_);
    std::copy(sent[i].payload.begin(), sent[i].payload.end(), payload.data);
    payload.length = static_cast<QelUint>(sent[i].payload.size());
    ASSERT_TRUE(QelRedRtpDecodeFromBuf(&red, &payload));
    const QelRedRtpBlock* primary = red.blocks.end - 1;
    primaries[sequenceNumber] = Bytes(primary->data.data, primary->data.data + primary->data.length);
    QelDataBufferDestruct(&payload);
    QelRedRtpDestruct(&red);
    if (static_cast<int>(i) != kLost)
      socket.SendTo(port, RedInteropWire(kRedInteropRedType, sequenceNumber, timestamp, sent[i].payload));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::map<QelUint16, Bytes> outputs;
  for (int wait = 0; wait < 300 && outputs.size() < sent.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    outputs.clear();
    for (const Bytes& wire : folder.Files()) {
      RedInteropRtp packet;
      if (RedInteropParse(wire, &packet) && packet.payloadType == kRedInteropOpusType && !packet.payload.empty())
        outputs[packet.sequenceNumber] = packet.payload;
    }
  }
  receiver.Stop();
  // The lost packet's primary came back out of the next packet, under its own number.
  EXPECT_EQ(primaries, outputs);
}

}  // namespace

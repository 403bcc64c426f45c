// Our RED, ULP FEC and retransmission code against GStreamer's elements, in
// both directions, over UDP on loopback.
#include "Rtp/Tests/QelGstPeer.h"
#include "Rtp/Tests/QelRtpTestSupport.h"

#include <map>

namespace {

using namespace qel::test;

constexpr int kQuietMs = 3000;  // how long a receiver waits for the next datagram

// A received RTP packet taken apart with our parser.
struct Received {
  Bytes wire;
  QelRtpPacket header{};
  Bytes payload;
};

class RtpInteropTest : public RtpTest {
 protected:
  CountingAllocator allocator;

  // Receives until `count` packets arrived or the peer falls silent.
  std::vector<Received> ReceiveRtp(UdpSocket& socket, std::size_t count) {
    std::vector<Received> packets;
    while (packets.size() < count) {
      Bytes wire = socket.Receive(kQuietMs);
      if (wire.empty()) break;
      Received received;
      received.wire = wire;
      Buffer buffer(wire, allocator);
      Buffer payload(allocator);
      QelRtpPacketConstruct(&received.header, allocator);
      EXPECT_TRUE(QelRtpPacketParse(&received.header, buffer, 0, payload));
      received.payload = BytesOf(payload.get());
      QelRtpPacketDestruct(&received.header);  // the fields stay readable; the views are gone
      packets.push_back(std::move(received));
    }
    return packets;
  }

  // The wire form of a packet with this header and payload.
  static Bytes Wire(const QelRtpPacket* header, const Bytes& payload) {
    Bytes wire(QelRtpPacketGetHeaderSize(header));
    QelRtpPacketWriteHeader(header, wire.data());
    wire.insert(wire.end(), payload.begin(), payload.end());
    return wire;
  }
};

// GStreamer's RED encoder to our decoder: every packet after the first
// carries the previous packet's primary block as its redundant block.
TEST_F(RtpInteropTest, GstRedEncoderToOurDecoder) {
  QEL_REQUIRE_GST_ELEMENTS("audiotestsrc", "mulawenc", "rtppcmupay", "rtpredenc", "udpsink");
  UdpSocket socket;
  GstPipeline sender("audiotestsrc num-buffers=8 samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 ! "
                     "mulawenc ! rtppcmupay pt=0 ! rtpredenc pt=100 distance=1 ! udpsink host=127.0.0.1 port=" +
                     std::to_string(socket.port()));
  const std::vector<Received> packets = ReceiveRtp(socket, 8);
  ASSERT_EQ(8u, packets.size());
  Bytes previousPrimary;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(100, packets[i].header.payloadType);
    QelRedRtp red;
    QelRedRtpConstruct(&red, allocator);
    Buffer payload(packets[i].payload, allocator);
    ASSERT_TRUE(QelRedRtpDecodeFromBuf(&red, payload)) << i;
    const QelSizeT blocks = QelVector_QelRedRtpBlockSize(&red.blocks);
    ASSERT_EQ(i == 0 ? 1u : 2u, blocks) << i;
    const QelRedRtpBlock* primary = red.blocks.end - 1;
    EXPECT_EQ(0, primary->payloadType);
    EXPECT_EQ(160u, primary->data.length);
    if (i > 0) {
      EXPECT_EQ(160, red.blocks.begin->timestampOffset);
      EXPECT_EQ(previousPrimary, BytesOf(&red.blocks.begin->data));
    }
    previousPrimary = BytesOf(&primary->data);
    QelRedRtpDestruct(&red);
  }
  EXPECT_TRUE(sender.Wait());
}

// Our RED encoder to GStreamer's decoder: a lost packet comes back out of the
// redundancy of the next one.
TEST_F(RtpInteropTest, OurRedEncoderToGstDecoder) {
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "rtpreddec", "multifilesink");
  ScratchFolder folder;
  const int port = FreeUdpPort();
  GstPipeline receiver("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                       " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,payload=(int)100\" ! "
                       "rtpreddec pt=100 ! multifilesink location=" + (folder.path() / "p%05d").string());
  ASSERT_TRUE(WaitForUdpPort(port));
  UdpSocket socket;
  QelRedRtp red;
  QelRedRtpConstruct(&red, allocator);
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, allocator);
  header.payloadType = 100;
  header.ssrc = 0x0A0B0C0D;
  std::vector<Bytes> frames;
  constexpr int kPackets = 6;
  constexpr int kLost = 3;
  for (int i = 0; i < kPackets; ++i) {
    frames.push_back(Bytes(160, static_cast<QelUint8>(0x10 + i)));
    Buffer frame(frames.back(), allocator);
    QelRedRtpClear(&red);
    if (i > 0) {
      Buffer previous(frames[i - 1], allocator);
      ASSERT_TRUE(QelRedRtpAddBlock(&red, 0, 160, previous));
    }
    ASSERT_TRUE(QelRedRtpAddBlock(&red, 0, 0, frame));
    const QelDataBuffer* payload = QelRedRtpEncodeToBuf(&red, 2);
    ASSERT_NE(nullptr, payload);
    header.sequenceNumber = static_cast<QelUint16>(100 + i);
    header.timestamp = static_cast<QelUint>(160 * i);
    if (i != kLost) socket.SendTo(port, Wire(&header, BytesOf(payload)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<Bytes> outputs;
  for (int wait = 0; wait < 300 && outputs.size() < kPackets; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    outputs = folder.Files();
  }
  receiver.Stop();
  QelRtpPacketDestruct(&header);
  QelRedRtpDestruct(&red);
  ASSERT_EQ(static_cast<std::size_t>(kPackets), outputs.size());
  std::map<QelUint16, Bytes> bySeq;
  for (const Bytes& wire : outputs) {
    ASSERT_GT(wire.size(), 12u);
    const auto seq = static_cast<QelUint16>((wire[2] << 8) | wire[3]);
    EXPECT_EQ(0, wire[1] & 0x7F);
    bySeq[seq] = Bytes(wire.begin() + 12, wire.end());
  }
  for (int i = 0; i < kPackets; ++i) EXPECT_EQ(frames[i], bySeq[static_cast<QelUint16>(100 + i)]) << i;
}

// GStreamer's ULP FEC encoder to our receiver: one packet of every frame is
// dropped here (the frame number modulo 3 chooses which), and our receiver
// must rebuild each from the frame's FEC packet.
TEST_F(RtpInteropTest, GstUlpFecEncoderToOurReceiverRepairsLoss) {
  QEL_REQUIRE_GST_ELEMENTS("videotestsrc", "rtpvrawpay", "rtpulpfecenc", "udpsink");
  UdpSocket socket;
  constexpr int kFrames = 12;
  GstPipeline sender("videotestsrc num-buffers=" + std::to_string(kFrames) +
                     " pattern=ball ! video/x-raw,format=I420,width=32,height=16,framerate=30/1 ! rtpvrawpay mtu=300 "
                     "pt=96 ! rtpulpfecenc pt=122 percentage=34 multipacket=true ! udpsink host=127.0.0.1 port=" +
                     std::to_string(socket.port()));
  const std::vector<Received> packets = ReceiveRtp(socket, kFrames * 4);
  ASSERT_EQ(static_cast<std::size_t>(kFrames * 4), packets.size());

  struct Recovery {
    std::map<QelUint16, Bytes> packets;
    static void Callback(QelUlpFecReceiver*, void* self, const QelRtpPacket* packet, const QelDataBuffer* payload) {
      static_cast<Recovery*>(self)->packets[packet->sequenceNumber] = Wire(packet, BytesOf(payload));
    }
  } recovery;
  QelUlpFecReceiver receiver;
  ASSERT_NE(nullptr, QelUlpFecReceiverConstruct(&receiver, packets[0].header.ssrc, 256, Recovery::Callback,
                                                &recovery, allocator));
  std::map<QelUint16, Bytes> dropped;
  std::map<QelUint, int> framePackets;
  int frame = -1;
  QelUint frameTimestamp = 0;
  for (const Received& packet : packets) {
    Buffer wire(packet.wire, allocator);
    if (packet.header.payloadType == 122) {
      Buffer payload(packet.payload, allocator);
      ASSERT_TRUE(QelUlpFecReceiverFecPacketReceived(&receiver, payload));
      continue;
    }
    ASSERT_EQ(96, packet.header.payloadType);
    if (frame < 0 || packet.header.timestamp != frameTimestamp) {
      ++frame;
      frameTimestamp = packet.header.timestamp;
    }
    const int index = framePackets[packet.header.timestamp]++;
    if (index == frame % 3) {
      dropped[packet.header.sequenceNumber] = packet.wire;
      continue;
    }
    QelRtpPacket header;
    QelRtpPacketConstruct(&header, allocator);
    Buffer payload(allocator);
    ASSERT_TRUE(QelRtpPacketParse(&header, wire, 0, payload));
    ASSERT_TRUE(QelUlpFecReceiverMediaPacketReceived(&receiver, &header, payload));
    QelRtpPacketDestruct(&header);
  }
  ASSERT_EQ(static_cast<std::size_t>(kFrames), dropped.size());
  EXPECT_EQ(static_cast<QelUint>(kFrames), receiver.recoveredCount);
  for (const auto& [seq, wire] : dropped) EXPECT_EQ(wire, recovery.packets[seq]) << seq;
  QelUlpFecReceiverDestruct(&receiver);
  EXPECT_TRUE(sender.Wait());
}

}  // namespace

// Our RED, ULP FEC and retransmission code against GStreamer's elements, in
// both directions, over UDP on loopback.
#include "Rtp/Tests/QelGstPeer.h"
#include "Rtp/Tests/QelRtpTestSupport.h"

#include <map>
#include <set>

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

// GStreamer's retransmission sender behind an AVPF session: our generic
// NACK (written by our RTCP code) asks for an earlier packet, and the
// retransmission that comes back parses to that packet's number and payload.
TEST_F(RtpInteropTest, GstRtxSenderAnswersOurNack) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "rtprtxsend", "audiotestsrc", "mulawenc", "rtppcmupay", "udpsrc", "udpsink");
  UdpSocket media;
  UdpSocket rtcp;
  const int rtcpPort = FreeUdpPort();
  GstPipeline sender(
      "rtpbin name=b rtp-profile=avpf audiotestsrc is-live=true num-buffers=150 samplesperbuffer=160 ! "
      "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay pt=0 ssrc=4369 ! rtprtxsend "
      "payload-type-map=\"application/x-rtp-pt-map,0=(uint)97\" max-size-packets=200 ! b.send_rtp_sink_0 "
      "b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(media.port()) +
      " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(rtcp.port()) +
      " sync=false async=false udpsrc address=127.0.0.1 port=" + std::to_string(rtcpPort) + " ! b.recv_rtcp_sink_0");
  ASSERT_TRUE(WaitForUdpPort(rtcpPort));
  std::map<QelUint16, Bytes> payloads;
  QelUint16 asked = 0;
  bool nacked = false;
  for (int i = 0; i < 150; ++i) {
    const std::vector<Received> packets = ReceiveRtp(media, 1);
    ASSERT_EQ(1u, packets.size());
    const Received& packet = packets[0];
    if (packet.header.payloadType == 0) {
      payloads[packet.header.sequenceNumber] = packet.payload;
      if (payloads.size() == 10 && !nacked) {
        asked = static_cast<QelUint16>(packet.header.sequenceNumber - 5);
        QelRtcpPacket compound;
        QelRtcpPacketConstruct(&compound, allocator);
        QelRtcpSubpacket report{};
        report.rr.type = QEL_RTCPPACKETTYPE_Rr;
        report.rr.ssrc = 0x99;
        QelVector_QelRtcpReportBlockConstructDefault(&report.rr.reportBlocks, allocator);
        QelStringConstructDefault(&report.rr.extension, allocator);
        QelRtcpSubpacket nack;
        QelRtcpRtpfbNackConstruct(&nack, 0x99, packet.header.ssrc, asked, 0);
        ASSERT_TRUE(QelRtcpPacketAddSubpacket(&compound, &report));
        ASSERT_TRUE(QelRtcpPacketAddSubpacket(&compound, &nack));
        String out(allocator);
        ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&compound, out));
        rtcp.SendTo(rtcpPort, BytesOf(out.get()));
        QelRtcpSubpacketDestruct(&report);
        QelRtcpPacketDestruct(&compound);
        nacked = true;
      }
      continue;
    }
    ASSERT_EQ(97, packet.header.payloadType);
    ASSERT_TRUE(nacked);
    Buffer payload(packet.payload, allocator);
    QelRtxPayload rtx;
    QelRtxPayloadConstruct(&rtx);
    ASSERT_NE(nullptr, QelRtxPayloadParse(&rtx, payload));
    EXPECT_EQ(asked, rtx.originalSeq);
    EXPECT_EQ(payloads[asked], BytesOf(&rtx.data));
    EXPECT_NE(4369u, packet.header.ssrc);  // its own stream
    QelRtxPayloadDestruct(&rtx);
    return;
  }
  FAIL() << "no retransmission arrived";
}

// Our retransmissions to GStreamer's retransmission receiver: its jitter
// buffer asks for the packet we left out, and the retransmission we then
// send (our RTX payload on its own SSRC and payload type) fills the gap.
TEST_F(RtpInteropTest, OurRtxToGstReceiver) {
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "rtprtxreceive", "rtpjitterbuffer", "multifilesink");
  ScratchFolder folder;
  const int port = FreeUdpPort();
  GstPipeline receiver("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                       " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,encoding-name=(string)PCMU\" ! "
                       "rtprtxreceive payload-type-map=\"application/x-rtp-pt-map,0=(uint)97\" ! "
                       "rtpjitterbuffer latency=1000 do-retransmission=true rtx-delay=20 ! multifilesink location=" +
                       (folder.path() / "p%05d").string());
  ASSERT_TRUE(WaitForUdpPort(port));
  UdpSocket socket;
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, allocator);
  header.ssrc = 0x0BADCAFE;
  header.payloadType = 0;
  constexpr int kPackets = 16;
  constexpr QelUint16 kFirst = 500;
  constexpr QelUint16 kLost = kFirst + 4;
  std::map<QelUint16, Bytes> frames;
  for (int i = 0; i < kPackets; ++i) {
    header.sequenceNumber = static_cast<QelUint16>(kFirst + i);
    header.timestamp = static_cast<QelUint>(160 * i);
    frames[header.sequenceNumber] = Bytes(160, static_cast<QelUint8>(0x40 + i));
    if (header.sequenceNumber != kLost) socket.SendTo(port, Wire(&header, frames[header.sequenceNumber]));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Six packets (120 ms) after the gap the jitter buffer has asked; a second
    // copy later covers a request that a loaded machine delays.
    if (i == 10 || i == kPackets - 1) {
      QelRtxPayload rtx;
      QelRtxPayloadConstruct(&rtx);
      rtx.originalSeq = kLost;
      Buffer data(frames[kLost], allocator);
      QelDataBufferAssign(&rtx.data, data);
      Buffer payload(allocator);
      ASSERT_TRUE(QelRtxPayloadWrite(&rtx, payload, allocator));
      QelRtxPayloadDestruct(&rtx);
      QelRtpPacket retransmission;
      QelRtpPacketConstruct(&retransmission, allocator);
      retransmission.ssrc = 0x0BADF00D;
      retransmission.payloadType = 97;
      retransmission.sequenceNumber = 7000;
      retransmission.timestamp = 160 * (kLost - kFirst);
      socket.SendTo(port, Wire(&retransmission, BytesOf(payload.get())));
      QelRtpPacketDestruct(&retransmission);
    }
  }
  std::map<QelUint16, Bytes> out;
  for (int wait = 0; wait < 600 && out.size() < frames.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out.clear();
    for (const Bytes& wire : folder.Files()) {
      if (wire.size() > 12) out[static_cast<QelUint16>((wire[2] << 8) | wire[3])] = Bytes(wire.begin() + 12, wire.end());
    }
  }
  receiver.Stop();
  QelRtpPacketDestruct(&header);
  EXPECT_EQ(frames[kLost], out[kLost]);
}

// Our FEC generator to GStreamer's ULP FEC decoder (behind its packet storage
// and a jitter buffer that reports losses): the packet left out of every
// other group comes out of the decoder.
TEST_F(RtpInteropTest, OurUlpFecToGstDecoder) {
  QEL_REQUIRE_GST_ELEMENTS("udpsrc", "rtpstorage", "rtpjitterbuffer", "rtpulpfecdec", "multifilesink");
  ScratchFolder folder;
  const int port = FreeUdpPort();
  GstPipeline receiver("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                       " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,encoding-name=(string)PCMU,ssrc=(uint)16909060\" ! "
                       "rtpstorage size-time=3000000000 ! rtpjitterbuffer do-lost=true latency=1000 ! "
                       "rtpulpfecdec pt=122 ! multifilesink location=" + (folder.path() / "p%05d").string());
  ASSERT_TRUE(WaitForUdpPort(port));
  UdpSocket socket;
  QelUlpFecGenerator generator;
  QelUlpFecGeneratorConstruct(&generator, allocator);
  QelList_QelSharedPtr_QelUlpFecPacket finished;
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&finished, allocator);
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, allocator);
  header.ssrc = 0x01020304;  // the decoder wants it in its caps too
  QelUint16 seq = 1000;
  std::map<QelUint16, Bytes> frames;
  std::vector<QelUint16> lost;
  constexpr int kGroups = 8;
  for (int group = 0; group < kGroups; ++group) {
    for (int i = 0; i < 3; ++i) {
      header.sequenceNumber = seq++;
      header.timestamp = static_cast<QelUint>(160 * (group * 3 + i));
      header.payloadType = 0;
      Bytes frame(160, static_cast<QelUint8>(group * 3 + i));
      frames[header.sequenceNumber] = frame;
      Buffer payload(frame, allocator);
      ASSERT_TRUE(QelUlpFecGeneratorAddPacket(&generator, &header, payload, i == 2, nullptr, &finished));
      if (group % 2 == 1 && i == group % 3) {
        lost.push_back(header.sequenceNumber);
      } else {
        socket.SendTo(port, Wire(&header, frame));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto* node = QelList_QelSharedPtr_QelUlpFecPacketBegin(&finished);
    ASSERT_NE(QelList_QelSharedPtr_QelUlpFecPacketEnd(&finished), node);
    Buffer fecPayload(allocator);
    ASSERT_TRUE(QelUlpFecPacketWritePayload(node->element.object, fecPayload, allocator));
    QelList_QelSharedPtr_QelUlpFecPacketClear(&finished);
    header.sequenceNumber = seq++;  // FEC packets travel in the media stream's numbering
    header.payloadType = 122;
    socket.SendTo(port, Wire(&header, BytesOf(fecPayload.get())));
  }
  // The decoder's output is numbered afresh; every frame's bytes are unique.
  std::set<Bytes> out;
  for (int wait = 0; wait < 600 && out.size() < frames.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out.clear();
    for (const Bytes& wire : folder.Files()) {
      if (wire.size() > 12 && (wire[1] & 0x7F) == 0) out.insert(Bytes(wire.begin() + 12, wire.end()));
    }
  }
  receiver.Stop();
  QelRtpPacketDestruct(&header);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&finished);
  QelUlpFecGeneratorDestruct(&generator);
  ASSERT_EQ(static_cast<std::size_t>(kGroups / 2), lost.size());
  for (QelUint16 missing : lost) EXPECT_EQ(1u, out.count(frames[missing])) << "packet " << missing << " not recovered";
}

}  // namespace

// GStreamer's RTP session as the RTCP peer: the compound packets its AVPF
// session sends (sender and receiver reports, source descriptions, BYE and
// the generic NACKs of its jitter buffer) parse in our reader and write back
// byte for byte.
#include "Rtp/Tests/QelGstPeer.h"
#include "Rtp/Tests/QelRtcpTestSupport.h"

namespace {

using namespace qel::test;

constexpr int kQuietMs = 8000;

class RtcpInteropTest : public RtpTest {
 protected:
  // Parses a received compound into the packet and checks that it writes back unchanged.
  void ParseAndWriteBack(const Bytes& wire) {
    String bytes(allocator, wire);
    ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, bytes));
    String back(allocator);
    ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&packet, back));
    EXPECT_EQ(wire, BytesOf(back.get()));
  }

  CountingAllocator allocator;
  QelRtcpPacket packet{};
  void SetUp() override {
    RtpTest::SetUp();
    QelRtcpPacketConstruct(&packet, allocator);
  }
  void TearDown() override {
    QelRtcpPacketDestruct(&packet);
    RtpTest::TearDown();
  }
};

// A PCMU packet of 160 bytes from source 0x5678.
Bytes PcmuPacket(QelUint16 sequence, QelUint timestamp) {
  Bytes wire{0x80,
             0,
             static_cast<QelUint8>(sequence >> 8),
             static_cast<QelUint8>(sequence),
             static_cast<QelUint8>(timestamp >> 24),
             static_cast<QelUint8>(timestamp >> 16),
             static_cast<QelUint8>(timestamp >> 8),
             static_cast<QelUint8>(timestamp),
             0,
             0,
             0x56,
             0x78};
  wire.resize(12 + 160, 0xFF);
  return wire;
}

TEST_F(RtcpInteropTest, GstSenderReportsDescriptionsAndByeParse) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "audiotestsrc", "mulawenc", "rtppcmupay", "udpsink");
  UdpSocket media;
  UdpSocket rtcp;
  GstPipeline sender(
      "rtpbin name=b rtp-profile=avpf audiotestsrc is-live=true num-buffers=100 samplesperbuffer=160 ! "
      "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay ssrc=4660 ! b.send_rtp_sink_0 "
      "b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" +
      std::to_string(media.port()) + " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(rtcp.port()) +
      " sync=false async=false");
  bool senderReport = false, cname = false, bye = false;
  // Bounded: the pipeline sends a few compounds over two seconds, then BYE.
  for (int i = 0; i < 20 && !bye; ++i) {
    const Bytes wire = rtcp.Receive(kQuietMs);
    if (wire.empty()) break;
    ASSERT_NO_FATAL_FAILURE(ParseAndWriteBack(wire));
    for (const QelRtcpSubpacket* sub = packet.subpackets.begin; sub != packet.subpackets.end; ++sub) {
      if (sub->type == QEL_RTCPPACKETTYPE_Sr) {
        senderReport = true;
        EXPECT_EQ(4660u, sub->sr.ssrc);
        EXPECT_GT(sub->sr.ntpTimestamp >> 32, 3600u * 24 * 365 * 100);  // after 2000, in seconds since 1900
      }
      if (sub->type == QEL_RTCPPACKETTYPE_Sdes) {
        ASSERT_EQ(1u, QelVector_QelRtcpSdesChunkSize(&sub->sdes.chunks));
        const QelRtcpSdesChunk& chunk = *sub->sdes.chunks.begin;
        EXPECT_EQ(4660u, chunk.ssrc);
        for (const QelRtcpSdesItem* item = chunk.items.begin; item != chunk.items.end; ++item) {
          cname = cname || (item->type == QEL_RTCPSDESITEMTYPE_Cname && item->text.length > 0);
        }
      }
      if (sub->type == QEL_RTCPPACKETTYPE_Bye) {
        bye = true;
        ASSERT_EQ(1u, QelVector_QelRtcpSsrcSize(&sub->bye.sources));
        EXPECT_EQ(4660u, *sub->bye.sources.begin);
      }
    }
  }
  EXPECT_TRUE(senderReport);
  EXPECT_TRUE(cname);
  EXPECT_TRUE(bye);
}

// A receiving session whose jitter buffer retransmission is on: one packet
// left out of a paced stream brings receiver reports and a generic NACK
// naming that packet.
TEST_F(RtcpInteropTest, GstJitterBufferNacksTheMissingPacket) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "udpsrc", "udpsink", "fakesink");
  UdpSocket rtcp;
  const int port = FreeUdpPort();
  GstPipeline receiver(
      "rtpbin name=b rtp-profile=avpf do-retransmission=true udpsrc address=127.0.0.1 port=" + std::to_string(port) +
      " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,"
      "encoding-name=(string)PCMU,payload=(int)0\" ! b.recv_rtp_sink_0 "
      "b.recv_rtp_src_0_22136_0 ! fakesink b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" +
      std::to_string(rtcp.port()) + " sync=false async=false");
  ASSERT_TRUE(WaitForUdpPort(port));
  UdpSocket media;
  constexpr QelUint16 kFirst = 1000;
  constexpr QelUint16 kLost = kFirst + 10;
  bool receiverReport = false, nacked = false;
  const auto start = std::chrono::steady_clock::now();
  // Up to five seconds of stream: a loaded machine may delay the jitter buffer's request.
  for (int i = 0; i < 250 && !nacked; ++i) {
    const QelUint16 sequence = static_cast<QelUint16>(kFirst + i);
    if (sequence != kLost) media.SendTo(port, PcmuPacket(sequence, 160u * i));
    // Listens for RTCP until the next packet is due, 20 ms after this one.
    const auto due = start + std::chrono::milliseconds(20 * (i + 1));
    for (auto now = std::chrono::steady_clock::now(); now < due && !nacked; now = std::chrono::steady_clock::now()) {
      const Bytes wire =
          rtcp.Receive(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1);
      if (wire.empty()) break;
      ASSERT_NO_FATAL_FAILURE(ParseAndWriteBack(wire));
      for (const QelRtcpSubpacket* sub = packet.subpackets.begin; sub != packet.subpackets.end; ++sub) {
        receiverReport = receiverReport || sub->type == QEL_RTCPPACKETTYPE_Rr;
        if (sub->type != QEL_RTCPPACKETTYPE_Rtpfb || sub->rtpfb.header.fmt != 1) continue;
        EXPECT_EQ(0x5678u, sub->rtpfb.nack.mediaSsrc);
        // A packet that arrived late may be asked for too; the one left out must be.
        const QelUint16 after = static_cast<QelUint16>(kLost - sub->rtpfb.nack.pid);
        nacked = nacked || after == 0 || (after <= 16 && (sub->rtpfb.nack.blp >> (after - 1) & 1) != 0);
      }
    }
  }
  EXPECT_TRUE(receiverReport);
  EXPECT_TRUE(nacked);
}

}  // namespace

// GStreamer's RTP session as the RTCP peer: the compound packets its AVPF
// session sends (sender reports, source descriptions, BYE) parse in our
// reader and write back byte for byte.
#include "Rtp/Tests/QelGstPeer.h"
#include "Rtp/Tests/QelRtcpTestSupport.h"

namespace {

using namespace qel::test;

constexpr int kQuietMs = 8000;

class RtcpInteropTest : public RtpTest {
 protected:
  CountingAllocator allocator;
};

TEST_F(RtcpInteropTest, GstSenderReportsDescriptionsAndByeParse) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "audiotestsrc", "mulawenc", "rtppcmupay", "udpsink");
  UdpSocket media;
  UdpSocket rtcp;
  GstPipeline sender(
      "rtpbin name=b rtp-profile=avpf audiotestsrc is-live=true num-buffers=100 samplesperbuffer=160 ! "
      "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay ssrc=4660 ! b.send_rtp_sink_0 "
      "b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(media.port()) +
      " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(rtcp.port()) + " sync=false async=false");
  bool senderReport = false, cname = false, bye = false;
  QelRtcpPacket packet;
  QelRtcpPacketConstruct(&packet, allocator);
  // Bounded: the pipeline sends a few compounds over two seconds, then BYE.
  for (int i = 0; i < 20 && !bye; ++i) {
    const Bytes wire = rtcp.Receive(kQuietMs);
    if (wire.empty()) break;
    String bytes(allocator, wire);
    ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, bytes));
    String back(allocator);
    ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&packet, back));
    EXPECT_EQ(wire, BytesOf(back.get()));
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
  QelRtcpPacketDestruct(&packet);
  EXPECT_TRUE(senderReport);
  EXPECT_TRUE(cname);
  EXPECT_TRUE(bye);
}

}  // namespace

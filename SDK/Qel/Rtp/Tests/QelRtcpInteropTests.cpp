// GStreamer's RTP session as the RTCP peer: the compound packets its AVPF
// session sends (sender and receiver reports, source descriptions, BYE and
// the generic NACKs of its jitter buffer) parse in our reader and write back
// byte for byte; the sender reports we write are read by its receiver, and
// the picture loss and full intra requests we write make its encoder send a
// new IDR picture.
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
  // One packet in fifty is left out: a stall of the loaded machine that has
  // the jitter buffer give one up as lost without asking leaves the next.
  const auto left = [](int i) { return i % 50 == 10; };
  bool receiverReport = false, nacked = false;
  const auto start = std::chrono::steady_clock::now();
  // Up to five seconds of stream: a loaded machine may delay the jitter buffer's request.
  for (int i = 0; i < 250 && !nacked; ++i) {
    const QelUint16 sequence = static_cast<QelUint16>(kFirst + i);
    if (!left(i)) media.SendTo(port, PcmuPacket(sequence, 160u * i));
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
        // A packet that arrived late may be asked for too; one left out must be.
        for (int after = 0; after <= 16; ++after) {
          const bool asked = after == 0 || (sub->rtpfb.nack.blp >> (after - 1) & 1) != 0;
          const int index = static_cast<QelUint16>(sub->rtpfb.nack.pid + after - kFirst);
          nacked = nacked || (asked && index < 250 && left(index));
        }
      }
    }
  }
  EXPECT_TRUE(receiverReport);
  EXPECT_TRUE(nacked);
}

// Our compound of one sender report, as the RTCP writer makes it.
Bytes OurSenderReport(QelAllocator* allocator, QelUint ssrc, QelUint64 ntpTimestamp, QelUint rtpTimestamp,
                      QelUint packets) {
  QelRtcpSubpacket report{};
  report.sr.type = QEL_RTCPPACKETTYPE_Sr;
  report.sr.ssrc = ssrc;
  report.sr.ntpTimestamp = ntpTimestamp;
  report.sr.rtpTimestamp = rtpTimestamp;
  report.sr.packetCount = packets;
  report.sr.octetCount = packets * 160;
  QelVector_QelRtcpReportBlockConstructDefault(&report.sr.reportBlocks, allocator);
  QelStringConstructCStr(&report.sr.extension, "", allocator);
  QelRtcpPacket compound;
  QelRtcpPacketConstruct(&compound, allocator);
  EXPECT_TRUE(QelRtcpPacketAddSubpacket(&compound, &report));
  String wire(allocator);
  EXPECT_TRUE(QelRtcpPacketGetNetworkPacket(&compound, wire));
  QelRtcpPacketDestruct(&compound);
  QelRtcpSubpacketDestruct(&report);
  return BytesOf(wire.get());
}

// A receiving session reads our sender report: the report block of its next
// receiver report names it (the middle 32 bits of its NTP time stamp).
TEST_F(RtcpInteropTest, GstReceiverReadsOurSenderReport) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "udpsrc", "udpsink", "fakesink");
  UdpSocket rtcp;
  const int mediaPort = FreeUdpPort();
  const int rtcpPort = FreeUdpPort();
  GstPipeline receiver(
      "rtpbin name=b rtp-profile=avpf udpsrc address=127.0.0.1 port=" + std::to_string(mediaPort) +
      " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,"
      "encoding-name=(string)PCMU,payload=(int)0\" ! b.recv_rtp_sink_0 udpsrc address=127.0.0.1 port=" +
      std::to_string(rtcpPort) + " ! b.recv_rtcp_sink_0 b.recv_rtp_src_0_22136_0 ! fakesink " +
      "b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(rtcp.port()) + " sync=false async=false");
  ASSERT_TRUE(WaitForUdpPort(mediaPort));
  ASSERT_TRUE(WaitForUdpPort(rtcpPort));
  UdpSocket media;
  constexpr QelUint64 kNtp = (QelUint64{3900000000u} << 32) | 0x12345678u;
  constexpr QelUint kLastSr = QelUint(kNtp >> 16);
  bool named = false;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 250 && !named; ++i) {
    media.SendTo(mediaPort, PcmuPacket(static_cast<QelUint16>(2000 + i), 160u * i));
    if (i == 5) media.SendTo(rtcpPort, OurSenderReport(allocator, 0x5678, kNtp, 800, 6));
    const auto due = start + std::chrono::milliseconds(20 * (i + 1));
    for (auto now = std::chrono::steady_clock::now(); now < due && !named; now = std::chrono::steady_clock::now()) {
      const Bytes wire =
          rtcp.Receive(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1);
      if (wire.empty()) break;
      ASSERT_NO_FATAL_FAILURE(ParseAndWriteBack(wire));
      for (const QelRtcpSubpacket* sub = packet.subpackets.begin; sub != packet.subpackets.end; ++sub) {
        if (sub->type != QEL_RTCPPACKETTYPE_Rr && sub->type != QEL_RTCPPACKETTYPE_Sr) continue;
        const QelVector_QelRtcpReportBlock& blocks =
            sub->type == QEL_RTCPPACKETTYPE_Rr ? sub->rr.reportBlocks : sub->sr.reportBlocks;
        for (const QelRtcpReportBlock* block = blocks.begin; block != blocks.end; ++block) {
          named = named || (block->ssrc == 0x5678u && block->lastSr == kLastSr);
        }
      }
    }
  }
  EXPECT_TRUE(named);
}

// Whether an H.264 RTP payload starts an IDR picture (whole, aggregated or
// as the first fragment).
bool StartsIdrPicture(const Bytes& payload) {
  if (payload.size() < 2) return false;
  const int type = payload[0] & 0x1F;
  if (type == 5) return true;
  if (type == 28) return (payload[1] & 0x80) != 0 && (payload[1] & 0x1F) == 5;
  if (type != 24) return false;
  for (std::size_t at = 1; at + 2 < payload.size();) {
    const std::size_t size = std::size_t(payload[at]) << 8 | payload[at + 1];
    if (size == 0 || at + 2 + size > payload.size()) return false;
    if ((payload[at + 2] & 0x1F) == 5) return true;
    at += 2 + size;
  }
  return false;
}

// Our receiver report followed by a picture loss indication or a full intra
// request for the sender's source.
Bytes OurIntraRequest(QelAllocator* allocator, QelUint fmt, QelUint mediaSsrc, QelUint8 firSequence) {
  constexpr QelUint kOurSsrc = 0x1111;
  QelRtcpSubpacket report{};
  report.rr.type = QEL_RTCPPACKETTYPE_Rr;
  report.rr.ssrc = kOurSsrc;
  QelVector_QelRtcpReportBlockConstructDefault(&report.rr.reportBlocks, allocator);
  QelStringConstructCStr(&report.rr.extension, "", allocator);
  QelRtcpSubpacket request{};
  if (fmt == 1) {
    EXPECT_NE(nullptr, QelRtcpPsfbPliConstruct(&request, kOurSsrc, mediaSsrc, allocator));
  } else {
    request.psfb.fir.type = QEL_RTCPPACKETTYPE_Psfb;
    request.psfb.fir.fmt = 4;
    request.psfb.fir.senderSsrc = kOurSsrc;
    request.psfb.fir.mediaSsrc = 0;
    QelVector_QelRtcpPsfbFirEntryConstructDefault(&request.psfb.fir.entries, allocator);
    const QelRtcpPsfbFirEntry entry{mediaSsrc, firSequence};
    EXPECT_TRUE(QelVector_QelRtcpPsfbFirEntryPushBack(&request.psfb.fir.entries, &entry));
  }
  QelRtcpPacket compound;
  QelRtcpPacketConstruct(&compound, allocator);
  EXPECT_TRUE(QelRtcpPacketAddSubpacket(&compound, &report));
  EXPECT_TRUE(QelRtcpPacketAddSubpacket(&compound, &request));
  String wire(allocator);
  EXPECT_TRUE(QelRtcpPacketGetNetworkPacket(&compound, wire));
  QelRtcpPacketDestruct(&compound);
  QelRtcpSubpacketDestruct(&report);
  QelRtcpSubpacketDestruct(&request);
  return BytesOf(wire.get());
}

struct IntraRequestCase {
  const char* name;
  QelUint fmt;
};

class RtcpIntraRequestInteropTest : public RtcpInteropTest, public ::testing::WithParamInterface<IntraRequestCase> {};

// A sending session whose encoder makes one IDR picture and then only
// predicted ones until our request arrives: after it, a new IDR picture.
TEST_P(RtcpIntraRequestInteropTest, GstSenderAnswersWithAnIdrPicture) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "videotestsrc", "openh264enc", "rtph264pay", "udpsrc", "udpsink");
  UdpSocket media;
  const int feedbackPort = FreeUdpPort();
  GstPipeline sender(
      "rtpbin name=b rtp-profile=avpf videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
      "openh264enc gop-size=100000 ! rtph264pay ssrc=4660 config-interval=-1 ! b.send_rtp_sink_0 "
      "b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" +
      std::to_string(media.port()) + " udpsrc address=127.0.0.1 port=" + std::to_string(feedbackPort) +
      " ! b.recv_rtcp_sink_0");
  ASSERT_TRUE(WaitForUdpPort(feedbackPort));
  int idrPictures = 0, packetsSinceIdr = 0;
  bool requested = false;
  // Bounded: 30 pictures a second, one or two packets each.
  for (int i = 0; i < 900 && idrPictures < 2; ++i) {
    const Bytes wire = media.Receive(kQuietMs);
    ASSERT_FALSE(wire.empty()) << "the sender fell silent";
    const std::size_t headerSize = 12 + 4 * (wire[0] & 0x0F);
    ASSERT_GT(wire.size(), headerSize);
    if (StartsIdrPicture(Bytes(wire.begin() + headerSize, wire.end()))) {
      EXPECT_TRUE(idrPictures == 0 || requested) << "an IDR picture before our request";
      ++idrPictures;
      packetsSinceIdr = 0;
    } else if (idrPictures == 1 && !requested && ++packetsSinceIdr == 60) {
      media.SendTo(feedbackPort, OurIntraRequest(allocator, GetParam().fmt, 4660, 1));
      requested = true;
    }
  }
  EXPECT_TRUE(requested);
  EXPECT_EQ(2, idrPictures);
}

INSTANTIATE_TEST_SUITE_P(Requests, RtcpIntraRequestInteropTest,
                         ::testing::Values(IntraRequestCase{"PictureLoss", 1}, IntraRequestCase{"FullIntra", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

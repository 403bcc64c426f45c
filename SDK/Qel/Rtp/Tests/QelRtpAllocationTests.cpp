// Per-packet work allocates nothing beyond the blocks the formats name: on
// the send path the extension block of each packet (and the cached payload's
// table, when the packet is kept for resending); on the receive path nothing
// at all once the records exist.
#include "Rtp/Tests/QelRtpTestSupport.h"

namespace {

using namespace qel::test;

class RtpAllocationTest : public RtpTest {
 protected:
  CountingAllocator allocator;
};

TEST_F(RtpAllocationTest, SendPathAllocatesOnlyTheExtensionBlock) {
  ASSERT_TRUE(QelPacketCacheInitialize());
  QelRtpSenderHeader sender;
  ASSERT_NE(nullptr, QelRtpSenderHeaderConstruct(&sender, allocator));
  QelRtpPacketCache cache;
  ASSERT_NE(nullptr, QelRtpPacketCacheConstruct(&cache, 64, allocator));
  QelRedRtp red;
  QelRedRtpConstruct(&red, allocator);
  QelRtcpPacket report;
  QelRtcpPacketConstruct(&report, allocator);
  QelRtcpSubpacket nack;
  QelRtcpRtpfbNackConstruct(&nack, 1, 2, 3, 4);
  ASSERT_TRUE(QelRtcpPacketAddSubpacket(&report, &nack));
  String rtcp(allocator);
  Buffer frame(Bytes(160, 7), allocator);
  Bytes wire(1500);

  const auto sendOne = [&](QelUint16 seq) {
    QelRtpPacket* packet = &sender.packet;
    packet->sequenceNumber = seq;
    QelDataBuffer block;
    QelDataBufferConstruct(&block, 16, allocator);  // the extension block
    const QelRtpExtensionEnergy energy{20, true};
    const QelRtpExtensionSessionSeq sessionSeq{seq};
    ASSERT_TRUE(QelRtpExtensionEnergyWrite(&energy, &block, 1));
    ASSERT_TRUE(QelRtpExtensionSessionSeqWrite(&sessionSeq, &block, 3));
    QelRtpExtensionHeaderPad(&block);
    ASSERT_TRUE(QelRtpPacketSetExtension(packet, QEL_RTP_EXTENSION_PROFILE_ONE_BYTE, &block));
    QelDataBufferDestruct(&block);
    QelRedRtpClear(&red);
    ASSERT_TRUE(QelRedRtpAddBlock(&red, 0, 160, frame));
    ASSERT_TRUE(QelRedRtpAddBlock(&red, 0, 0, frame));
    const QelDataBuffer* payload = QelRedRtpEncodeToBuf(&red, 2);
    ASSERT_NE(nullptr, payload);
    QelUint8* end = QelRtpPacketWriteHeader(packet, wire.data());
    std::memcpy(end, payload->data, payload->length);
    ASSERT_TRUE(QelRtpPacketCacheAddEntry(&cache, packet, nullptr, false, false));
    ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&report, rtcp));
  };
  for (QelUint16 seq = 0; seq < 64; ++seq) sendOne(seq);
  const std::size_t before = allocator.allocations();
  constexpr int kPackets = 200;
  for (QelUint16 seq = 64; seq < 64 + kPackets; ++seq) sendOne(seq);
  EXPECT_EQ(before + kPackets, allocator.allocations());  // one extension block per packet

  QelRtcpPacketDestruct(&report);
  QelRedRtpDestruct(&red);
  QelRtpPacketCacheDestruct(&cache);
  QelRtpSenderHeaderDestruct(&sender);
  QelPacketCacheUninitialize();
}

TEST_F(RtpAllocationTest, ReceivePathAllocatesNothing) {
  QelRtpExtensionHeaderParser parser;
  QelRtpExtensionHeaderParserConstruct(&parser);
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, allocator);
  Buffer payload(allocator);
  QelRedRtp red;
  QelRedRtpConstruct(&red, allocator);
  QelRtcpPacket compound;
  QelRtcpPacketConstruct(&compound, allocator);
  const Bytes rtcpWire{0x80, 201, 0, 1, 0, 0, 0, 7, 0x81, 205, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 5, 0, 0};
  String rtcp(allocator, rtcpWire);
  // An RTP packet with a one-byte extension and a RED payload of two blocks.
  Bytes rtpWire{0x90, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0xBE, 0xDE, 0, 1, 0x10, 0x94, 0, 0,
                0x80, 0x02, 0x80, 0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  Buffer received(rtpWire, allocator);

  const auto receiveOne = [&]() {
    ASSERT_TRUE(QelRtpPacketParse(&packet, received, 0, payload));
    ASSERT_FALSE(QelRtpExtensionHeaderParserParseExtension(&parser, &packet.extensionData, nullptr));
    QelRedRtpClear(&red);
    ASSERT_TRUE(QelRedRtpDecodeFromBuf(&red, payload));
    ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&compound, rtcp));
  };
  receiveOne();
  const std::size_t before = allocator.allocations();
  for (int i = 0; i < 200; ++i) receiveOne();
  EXPECT_EQ(before, allocator.allocations());

  QelRtcpPacketDestruct(&compound);
  QelRedRtpDestruct(&red);
  QelRtpPacketDestruct(&packet);
}

}  // namespace

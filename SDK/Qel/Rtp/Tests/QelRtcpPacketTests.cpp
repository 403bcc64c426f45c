// Compound packets: writing whole and in parts, and parsing in place.
#include "Rtp/Tests/QelRtcpTestSupport.h"

namespace {

using namespace qel::test;

// A raw subpacket of type 210 whose wire length is `length`.
Bytes RawOfLength(QelSizeT length, QelUint8 fill = 0) {
  Bytes bytes(length, fill);
  bytes[0] = 0x80;
  bytes[1] = 210;
  bytes[2] = static_cast<QelUint8>((length / 4 - 1) >> 8);
  bytes[3] = static_cast<QelUint8>(length / 4 - 1);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kReceiverReport{0x80, 201, 0, 1, 0, 0, 0, 7};
const Bytes kNack{0x81, 205, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 5, 0, 0};
const Bytes kBye{0x81, 203, 0, 1, 0, 0, 0, 7};

class RtcpPacketTest : public RtpTest {
 protected:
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
  bool Parse(const Bytes& bytes) {
    String string(allocator, bytes);
    return QelRtcpPacketAssignFromNetworkPacket(&packet, string);
  }
  QelSizeT Count() const { return QelVector_QelRtcpSubpacketSize(&packet.subpackets); }
};

TEST_F(RtcpPacketTest, WholePacket) {
  String out(allocator);
  EXPECT_FALSE(QelRtcpPacketGetNetworkPacket(&packet, out));
  ASSERT_TRUE(Parse(kReceiverReport));
  ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&packet, out));
  EXPECT_EQ(kReceiverReport, BytesOf(out.get()));
  EXPECT_EQ(8u, QelRtcpPacketGetNetworkPacketLength(&packet));
}

TEST_F(RtcpPacketTest, CompoundRoundTrip) {
  const Bytes wire = Concat({kReceiverReport, kNack, RawOfLength(12, 3), kBye});
  ASSERT_TRUE(Parse(wire));
  ASSERT_EQ(4u, Count());
  String out(allocator);
  ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&packet, out));
  EXPECT_EQ(wire, BytesOf(out.get()));
}

TEST_F(RtcpPacketTest, PartialPacketsUnderAMaximumSize) {
  ASSERT_TRUE(Parse(Concat({RawOfLength(52), RawOfLength(20), RawOfLength(44)})));
  String out(allocator);
  QelSizeT next = 0;
  ASSERT_TRUE(QelRtcpPacketGetPartialNetworkPacket(&packet, out, 0, 72, nullptr, &next));
  EXPECT_EQ(72u, out.get()->length);
  EXPECT_EQ(2u, next);
  ASSERT_TRUE(QelRtcpPacketGetPartialNetworkPacket(&packet, out, 2, 72, nullptr, &next));
  EXPECT_EQ(44u, out.get()->length);
  EXPECT_EQ(3u, next);
  QelStringAssignCStr(out, "kept");
  EXPECT_FALSE(QelRtcpPacketGetPartialNetworkPacket(&packet, out, 3, 72, nullptr, &next));
  EXPECT_STREQ("kept", QelStringCStr(out));
}

TEST_F(RtcpPacketTest, OversizedFirstSubpacketIsWrittenWithAWarning) {
  ASSERT_TRUE(Parse(Concat({RawOfLength(60), RawOfLength(8)})));
  QelRtcpPacket prefix;
  String prefixBytes(allocator, RawOfLength(28));
  ASSERT_NE(nullptr, QelRtcpPacketConstructFromNetworkPacket(&prefix, prefixBytes, allocator));
  String out(allocator);
  QelSizeT next = 0;
  ASSERT_TRUE(QelRtcpPacketGetPartialNetworkPacket(&packet, out, 0, 64, &prefix, &next));
  EXPECT_EQ(88u, out.get()->length);
  EXPECT_EQ(1u, next);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning,
                     "Partial network packet must violate maxSize 64: first subpacket 0 (type "
                     "210) is 60 bytes (after 28 byte prefix)"));
  QelRtcpPacketDestruct(&prefix);
}

TEST_F(RtcpPacketTest, ParsingReusesAndCutsTheRecords) {
  ASSERT_TRUE(Parse(Concat({kReceiverReport, kReceiverReport, kNack, kBye, kBye})));
  ASSERT_EQ(5u, Count());
  ASSERT_TRUE(Parse(Concat({kReceiverReport, kNack, kBye})));
  EXPECT_EQ(3u, Count());
  EXPECT_EQ(205u, packet.subpackets.begin[1].type);
  ASSERT_TRUE(Parse(kReceiverReport));
  ASSERT_TRUE(Parse(Concat({kReceiverReport, kNack, kBye})));
  EXPECT_EQ(3u, Count());
}

// A reused record that owns no memory (a NACK, an ALBR) is rebuilt when the
// next packet holds another feedback type at its place.
TEST_F(RtcpPacketTest, RecordWithoutMemoryIsRetypedForAnotherFeedbackType) {
  const Bytes unknownFmt{0x87, 205, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 1, 2, 3, 4};
  const Bytes albr{0x8F, 206, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 'Q', 'x', 0, 2, 0, 0, 0, 9};
  const Bytes showAck{0x8F, 206, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 'Q', 'x', 0, 4, 0, 0, 0, 3, 1, 0, 0, 0};
  ASSERT_TRUE(Parse(Concat({kReceiverReport, kNack, albr})));
  ASSERT_TRUE(Parse(Concat({kReceiverReport, unknownFmt, showAck})));
  EXPECT_EQ(7u, packet.subpackets.begin[1].rtpfb.header.fmt);
  EXPECT_EQ(QEL_RTCPPSFBAFBKIND_ShowAck, packet.subpackets.begin[2].psfb.afb.showAck.afbKind);
  String out(allocator);
  ASSERT_TRUE(QelRtcpPacketGetNetworkPacket(&packet, out));
  EXPECT_EQ(Concat({kReceiverReport, unknownFmt, showAck}), BytesOf(out.get()));
}

TEST_F(RtcpPacketTest, ParsingTheSameKindsAgainAllocatesNothing) {
  const Bytes wire = Concat({kReceiverReport, kNack, RawOfLength(12, 3), kBye});
  String bytes(allocator, wire);
  ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, bytes));
  const std::size_t before = allocator.allocations();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, bytes));
  EXPECT_EQ(before, allocator.allocations());
}

TEST_F(RtcpPacketTest, PaddingAfterTheLastSubpacket) {
  Bytes padded = kBye;
  padded[0] |= 0x20;
  EXPECT_TRUE(Parse(Concat({kReceiverReport, padded, Bytes{0, 0, 0, 4}})));
  EXPECT_EQ(2u, Count());
  EXPECT_FALSE(Parse(Concat({kReceiverReport, padded})));
  EXPECT_FALSE(Parse(Concat({kReceiverReport, padded, Bytes{0, 0, 0, 3}})));
}

TEST_F(RtcpPacketTest, MalformedPackets) {
  EXPECT_FALSE(Parse({}));
  Bytes claimsTooMuch = Concat({kReceiverReport, kBye});
  claimsTooMuch[11] = 5;
  EXPECT_FALSE(Parse(claimsTooMuch));
  EXPECT_FALSE(Parse({0x80, 201, 0}));
  EXPECT_FALSE(Parse({0x40, 201, 0, 1, 0, 0, 0, 7}));
}

TEST_F(RtcpPacketTest, CopiesSetAndAppend) {
  ASSERT_TRUE(Parse(Concat({kReceiverReport, kNack})));
  CountingAllocator other;
  QelRtcpPacket copy;
  ASSERT_NE(nullptr, QelRtcpPacketConstructCopyWithAllocator(&copy, &packet, other));
  EXPECT_EQ(2u, QelVector_QelRtcpSubpacketSize(&copy.subpackets));
  ASSERT_TRUE(QelRtcpPacketAppendPacket(&copy, &packet));
  EXPECT_EQ(4u, QelVector_QelRtcpSubpacketSize(&copy.subpackets));
  EXPECT_TRUE(QelRtcpPacketSetSubpacket(&copy, 0, packet.subpackets.begin + 1));
  EXPECT_EQ(205u, copy.subpackets.begin[0].type);
  EXPECT_TRUE(QelRtcpPacketSetSubpacket(&copy, 4, packet.subpackets.begin));
  EXPECT_FALSE(QelRtcpPacketSetSubpacket(&copy, 6, packet.subpackets.begin));
  ASSERT_TRUE(QelRtcpPacketReserve(&copy, 1));
  EXPECT_EQ(1u, QelVector_QelRtcpSubpacketSize(&copy.subpackets));
  QelRtcpPacketDestruct(&copy);
  QelRtcpPacket empty;
  QelRtcpPacketConstruct(&empty, allocator);
  EXPECT_EQ(nullptr, QelRtcpPacketConstructCopyWithAllocator(&copy, &empty, other));
  QelRtcpPacketDestruct(&empty);
}

TEST_F(RtcpPacketTest, FailedAllocationsLeaveNothingBehind) {
  const Bytes wire = Concat({kReceiverReport, kNack, RawOfLength(12, 3), kBye});
  ForEachRefusal([&](RefusingAllocator& refusing) {
    String bytes(QelAllocatorGetDefault(), wire);
    QelRtcpPacket parsed;
    if (QelRtcpPacketConstructFromNetworkPacket(&parsed, bytes, refusing) != nullptr) QelRtcpPacketDestruct(&parsed);
  });
}

}  // namespace

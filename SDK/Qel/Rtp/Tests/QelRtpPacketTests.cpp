// The RTP header record: parse, write, copies, CSRCs, extensions and the
// static payload-type table.
#include "Rtp/Tests/QelRtpTestSupport.h"

namespace {

using namespace qel::test;

Bytes Header(QelUint8 first, QelSizeT totalSize) {
  Bytes bytes(totalSize, 0);
  bytes[0] = first;
  bytes[1] = 0x80 | 96;
  bytes[2] = 0x12;
  bytes[3] = 0x34;
  return bytes;
}

class RtpPacketTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelRtpPacket packet{};
  Buffer payload{allocator};
  void SetUp() override {
    RtpTest::SetUp();
    QelRtpPacketConstruct(&packet, allocator);
  }
  void TearDown() override {
    QelRtpPacketDestruct(&packet);
    RtpTest::TearDown();
  }
  bool Parse(const Bytes& bytes) {
    Buffer buffer(bytes, allocator);
    return QelRtpPacketParse(&packet, buffer, 77, payload);
  }
};

TEST_F(RtpPacketTest, FixedHeaderAndVersion) {
  ASSERT_TRUE(Parse(Header(0x80, 12)));
  EXPECT_EQ(0u, payload.get()->length);
  EXPECT_TRUE(packet.marker);
  EXPECT_EQ(96, packet.payloadType);
  EXPECT_EQ(0x1234, packet.sequenceNumber);
  EXPECT_EQ(77, packet.time);
  EXPECT_FALSE(Parse(Header(0x80, 11)));
  EXPECT_FALSE(Parse(Header(0x40, 20)));
}

TEST_F(RtpPacketTest, CsrcListBounds) {
  EXPECT_FALSE(Parse(Header(0x8F, 56)));
  ASSERT_TRUE(Parse(Header(0x8F, 72)));
  EXPECT_EQ(0u, payload.get()->length);
  EXPECT_EQ(15u, packet.csrcCount);
  Bytes bytes = Header(0x8F, 84);
  bytes[83] = 0xEE;
  ASSERT_TRUE(Parse(bytes));
  EXPECT_EQ(12u, payload.get()->length);
  EXPECT_EQ(0xEE, payload.get()->data[11]);
}

TEST_F(RtpPacketTest, PaddingRemovedOnlyWhenShorterThanPayload) {
  Bytes bytes = Header(0xA0, 20);
  bytes[19] = 3;
  ASSERT_TRUE(Parse(bytes));
  EXPECT_EQ(5u, payload.get()->length);
  bytes[19] = 8;
  ASSERT_TRUE(Parse(bytes));
  EXPECT_EQ(8u, payload.get()->length);
}

TEST_F(RtpPacketTest, ExtensionIsAViewOfTheReceivedBuffer) {
  Bytes bytes = Header(0x90, 12);
  for (QelUint8 b : {0xBE, 0xDE, 0x00, 0x01, 0x10, 0xAA, 0x00, 0x00, 0x55}) bytes.push_back(b);
  Buffer buffer(bytes, allocator);
  const std::size_t blocks = allocator.allocations();
  ASSERT_TRUE(QelRtpPacketParse(&packet, buffer, 0, payload));
  EXPECT_EQ(blocks, allocator.allocations());
  EXPECT_EQ(0xBEDE, packet.extensionProfile);
  EXPECT_EQ(buffer.get()->data + 16, packet.extensionData.data);
  EXPECT_EQ(4u, packet.extensionData.length);
  EXPECT_EQ(Bytes{0x55}, BytesOf(payload));
  bytes[3] = 0;  // extension length beyond the end
  bytes[14] = 0;
  bytes[15] = 9;
  EXPECT_FALSE(Parse(bytes));
}

// The two-byte form (profile 0x100X) is kept as it arrived: its elements are
// not the one-byte parser's, and the media session hands only 0xBEDE to it.
TEST_F(RtpPacketTest, TwoByteExtensionFormIsKeptAsItArrived) {
  Bytes bytes = Header(0x90, 12);
  for (QelUint8 b : {0x10, 0x00, 0x00, 0x02, 0x01, 0x01, 0xAA, 0x02, 0x03, 1, 2, 3, 0x77}) bytes.push_back(b);
  ASSERT_TRUE(Parse(bytes));
  EXPECT_EQ(0x1000, packet.extensionProfile);
  EXPECT_EQ((Bytes{0x01, 0x01, 0xAA, 0x02, 0x03, 1, 2, 3}), BytesOf(&packet.extensionData));
  EXPECT_EQ(Bytes{0x77}, BytesOf(payload.get()));
  Bytes wire(QelRtpPacketGetHeaderSize(&packet));
  QelRtpPacketWriteHeader(&packet, wire.data());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end() - 1), wire);
}

TEST_F(RtpPacketTest, WriteThenParseGivesTheSameHeader) {
  packet.padding = true;
  packet.payloadType = 111;
  packet.sequenceNumber = 65535;
  packet.timestamp = 0xDEADBEEF;
  packet.ssrc = 0x01020304;
  ASSERT_TRUE(QelRtpPacketAddCsrc(&packet, 7));
  Buffer extension({1, 2, 3, 4, 5}, allocator);
  ASSERT_TRUE(QelRtpPacketSetExtension(&packet, 0xBEDE, extension));
  EXPECT_EQ(8u, packet.extensionData.length);
  EXPECT_EQ(12u + 4 + 12, QelRtpPacketGetHeaderSize(&packet));
  Bytes wire(QelRtpPacketGetHeaderSize(&packet));
  EXPECT_EQ(wire.data() + wire.size(), QelRtpPacketWriteHeader(&packet, wire.data()));
  EXPECT_EQ(0xB1, wire[0]);
  QelRtpPacket parsed;
  QelRtpPacketConstruct(&parsed, allocator);
  Buffer buffer(wire, allocator);
  ASSERT_TRUE(QelRtpPacketParse(&parsed, buffer, 0, payload));
  EXPECT_EQ(111, parsed.payloadType);
  EXPECT_EQ(0xDEADBEEF, parsed.timestamp);
  EXPECT_EQ(7u, parsed.csrcs[0]);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 0, 0, 0}), BytesOf(&parsed.extensionData));
  QelRtpPacketDestruct(&parsed);
}

TEST_F(RtpPacketTest, WordAlignedExtensionIsShared) {
  Buffer extension({1, 2, 3, 4}, allocator);
  ASSERT_TRUE(QelRtpPacketSetExtension(&packet, 0xBEDE, extension));
  EXPECT_EQ(extension.get()->storage, packet.extensionData.storage);
  EXPECT_EQ(2, extension.get()->storage->count);
}

TEST_F(RtpPacketTest, CsrcBlockHoldsFifteen) {
  for (QelUint i = 0; i < 15; ++i) EXPECT_TRUE(QelRtpPacketAddCsrc(&packet, i));
  EXPECT_FALSE(QelRtpPacketAddCsrc(&packet, 99));
  EXPECT_EQ(15u, packet.csrcCount);
}

TEST_F(RtpPacketTest, CopiesShareExtensionAndOwnTheirCsrcs) {
  ASSERT_TRUE(QelRtpPacketAddCsrc(&packet, 5));
  Buffer extension({1, 2, 3, 4}, allocator);
  ASSERT_TRUE(QelRtpPacketSetExtension(&packet, 0xBEDE, extension));
  QelRtpPacket copy;
  ASSERT_NE(nullptr, QelRtpPacketConstructCopy(&copy, &packet));
  EXPECT_NE(copy.csrcs, packet.csrcs);
  EXPECT_EQ(5u, copy.csrcs[0]);
  EXPECT_EQ(copy.extensionData.storage, packet.extensionData.storage);
  QelRtpPacket target;
  QelRtpPacketConstruct(&target, allocator);
  ASSERT_NE(nullptr, QelRtpPacketAssign(&target, &copy));
  EXPECT_EQ(1u, target.csrcCount);
  QelRtpPacket plain;
  QelRtpPacketConstruct(&plain, allocator);
  ASSERT_NE(nullptr, QelRtpPacketAssign(&target, &plain));
  EXPECT_EQ(nullptr, target.csrcs);
  QelRtpPacketDestruct(&plain);
  QelRtpPacketDestruct(&target);
  QelRtpPacketDestruct(&copy);
}

TEST_F(RtpPacketTest, CopyFailsCleanlyWhenTheCsrcBlockIsRefused) {
  ForEachRefusal([](RefusingAllocator& refusing) {
    QelRtpPacket source;
    QelRtpPacketConstruct(&source, refusing);
    if (!QelRtpPacketAddCsrc(&source, 1)) {
      QelRtpPacketDestruct(&source);
      return;
    }
    QelRtpPacket copy;
    if (QelRtpPacketConstructCopy(&copy, &source) != nullptr) QelRtpPacketDestruct(&copy);
    QelRtpPacketDestruct(&source);
  });
}

TEST(RtpStaticPayloadTypeTest, Table) {
  struct Case {
    const char* name;
    QelUint rate;
    QelUint channels;
    QelInt expected;
  };
  for (const Case& c : {Case{"pcmu", 8000, 0, 0}, Case{"L16", 44100, 2, 10}, Case{"L16", 44100, 1, 11},
                        Case{"H264", 90000, 1, -1}, Case{"DVI4", 16000, 1, 6}, Case{"PCMU", 16000, 1, -1}}) {
    EXPECT_EQ(c.expected, QelRtpGetStaticPayloadType(c.name, c.rate, c.channels)) << c.name;
  }
}

TEST_F(RtpTest, SenderHeaderStartsBelow32768AndKeepsMaskedBits) {
  CountingAllocator allocator;
  for (int i = 0; i < 64; ++i) {
    QelRtpSenderHeader header;
    ASSERT_NE(nullptr, QelRtpSenderHeaderConstruct(&header, allocator));
    EXPECT_LT(header.initialSequenceNumber, 32768);
    EXPECT_EQ(header.initialSequenceNumber, header.packet.sequenceNumber);
    EXPECT_EQ(header.initialTimestamp, header.packet.timestamp);
    ASSERT_TRUE(QelRtpSenderHeaderSetSsrc(&header, 0xABCD0000, 0xFFFF0000));
    EXPECT_EQ(0xABCD0000u, header.packet.ssrc & 0xFFFF0000);
    ASSERT_TRUE(QelRtpSenderHeaderSetSsrc(&header, 42, 0xFFFFFFFF));
    EXPECT_EQ(42u, header.packet.ssrc);
    QelRtpSenderHeaderDestruct(&header);
  }
}

TEST_F(RtpTest, ModuleRegistersItsCategories) {
  for (const char* name : {"QelRtp", "QelRtcp", "QelRtcpFeedback", "QelRtpNack", "QelMediaPayload", "QelRedRtp",
                           "QelFec"}) {
    EXPECT_GE(QelLogCategoryFind(name), 0) << name;
  }
}

}  // namespace

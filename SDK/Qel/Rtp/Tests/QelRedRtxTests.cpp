// Redundant audio payloads and the retransmission payload.
#include "Rtp/Tests/QelRtpTestSupport.h"

namespace {

using namespace qel::test;

class RedRtpTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelRedRtp red{};
  void SetUp() override {
    RtpTest::SetUp();
    QelRedRtpConstruct(&red, allocator);
  }
  void TearDown() override {
    QelRedRtpDestruct(&red);
    RtpTest::TearDown();
  }
  void AddBlock(QelUint8 payloadType, QelUint16 offset, QelSizeT length, QelUint8 fill) {
    Buffer data(Bytes(length, fill), allocator);
    ASSERT_TRUE(QelRedRtpAddBlock(&red, payloadType, offset, data));
  }
  bool Decode(const Bytes& bytes) {
    Buffer payload(bytes, allocator);
    QelRedRtpClear(&red);
    return QelRedRtpDecodeFromBuf(&red, payload);
  }
  QelSizeT Count() const { return QelVector_QelRedRtpBlockSize(&red.blocks); }
};

TEST_F(RedRtpTest, SinglePrimaryBlock) {
  AddBlock(0, 0, 20, 9);
  const QelDataBuffer* out = QelRedRtpEncodeToBuf(&red, 3);
  ASSERT_NE(nullptr, out);
  ASSERT_EQ(21u, out->length);
  EXPECT_EQ(0, out->data[0]);
  EXPECT_EQ(9, out->data[20]);
}

TEST_F(RedRtpTest, OnlyTheNewestBlocksAreUsed) {
  AddBlock(96, 320, 10, 1);
  AddBlock(97, 160, 12, 2);
  AddBlock(98, 0, 14, 3);
  const QelDataBuffer* out = QelRedRtpEncodeToBuf(&red, 2);
  ASSERT_NE(nullptr, out);
  ASSERT_EQ(31u, out->length);
  const Bytes bytes = BytesOf(out);
  EXPECT_EQ((Bytes{0x80 | 97, 160 >> 6, ((160 & 0x3F) << 2), 12, 98}), Bytes(bytes.begin(), bytes.begin() + 5));
  EXPECT_EQ(2, bytes[5]);
  EXPECT_EQ(3, bytes[30]);
}

TEST_F(RedRtpTest, OversizedBlocksAreRefused) {
  Buffer big(Bytes(1025, 0), allocator);
  EXPECT_FALSE(QelRedRtpAddBlock(&red, 0, 0, big));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "RED Data size 1025 exceeds maximum 1024 bytes"));
  AddBlock(0, 0, 1024, 1);
  AddBlock(0, 0, 10, 1);
  EXPECT_EQ(nullptr, QelRedRtpEncodeToBuf(&red, 2));  // a redundant block of 1024 does not fit its field
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "RED Payload size 1024 exceeds 1024 bytes"));
  EXPECT_NE(nullptr, QelRedRtpEncodeToBuf(&red, 1));
}

TEST_F(RedRtpTest, RoundTripKeepsTypesOffsetsAndData) {
  AddBlock(96, 16384 + 5, 10, 1);
  AddBlock(97, 160, 12, 2);
  AddBlock(98, 0, 14, 3);
  Bytes encoded = BytesOf(QelRedRtpEncodeToBuf(&red, 3));
  ASSERT_TRUE(Decode(encoded));
  ASSERT_EQ(3u, Count());
  EXPECT_EQ(96, red.blocks.begin[0].payloadType);
  EXPECT_EQ(5, red.blocks.begin[0].timestampOffset);
  EXPECT_EQ(Bytes(10, 1), BytesOf(&red.blocks.begin[0].data));
  EXPECT_EQ(160, red.blocks.begin[1].timestampOffset);
  EXPECT_EQ(Bytes(14, 3), BytesOf(&red.blocks.begin[2].data));
}

TEST_F(RedRtpTest, DecodingSharesThePayload) {
  AddBlock(97, 160, 12, 2);
  AddBlock(98, 0, 14, 3);
  Buffer payload(BytesOf(QelRedRtpEncodeToBuf(&red, 2)), allocator);
  QelRedRtpClear(&red);
  const std::size_t before = allocator.allocations();
  ASSERT_TRUE(QelRedRtpDecodeFromBuf(&red, payload));
  EXPECT_EQ(before, allocator.allocations());  // the block list kept its room
  EXPECT_EQ(payload.get()->storage, red.blocks.begin[1].data.storage);
}

TEST_F(RedRtpTest, MalformedPayloads) {
  EXPECT_FALSE(Decode({96}));
  EXPECT_FALSE(Decode({0x80 | 96, 0}));
  EXPECT_FALSE(Decode({0x80 | 96, 0, 0}));
  EXPECT_FALSE(Decode({0x80 | 96, 0, 0, 9, 1, 2}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "RED Block payload size 9 exceeds remaining packet size 2"));
  EXPECT_FALSE(Decode({0x80 | 96, 0, 0, 1, 0x80 | 97, 0, 0, 0, 7}));  // last header has F = 1
  for (const QelRedRtpBlock* block = red.blocks.begin; block != red.blocks.end; ++block) {
    EXPECT_TRUE(block->data.storage != nullptr || block->data.length == 0);
  }
  EXPECT_FALSE(Decode({0x80 | 96, 0, 0, 1, 5, 98}));  // the primary block is empty
}

TEST_F(RedRtpTest, CopiesShareBlocks) {
  AddBlock(97, 160, 12, 2);
  QelRedRtp copy;
  ASSERT_NE(nullptr, QelRedRtpConstructCopy(&copy, &red));
  EXPECT_EQ(red.blocks.begin->data.storage, copy.blocks.begin->data.storage);
  EXPECT_TRUE(QelRedRtpBlockEqual(red.blocks.begin, copy.blocks.begin));
  QelRedRtpClear(&copy);
  ASSERT_NE(nullptr, QelRedRtpAssign(&copy, &red));
  EXPECT_EQ(1u, QelVector_QelRedRtpBlockSize(&copy.blocks));
  QelRedRtpDestruct(&copy);
}

TEST(RtxPayloadTest, WriteAndParse) {
  CountingAllocator allocator;
  QelRtxPayload rtx;
  QelRtxPayloadConstruct(&rtx);
  Buffer data({0xAA, 0xBB}, allocator);
  ASSERT_TRUE(QelDataBufferAssign(&rtx.data, data));
  rtx.originalSeq = 0x1234;
  Buffer out(allocator);
  ASSERT_TRUE(QelRtxPayloadWrite(&rtx, out, allocator));
  EXPECT_EQ((Bytes{0x12, 0x34, 0xAA, 0xBB}), BytesOf(out.get()));
  QelRtxPayload parsed;
  QelRtxPayloadConstruct(&parsed);
  ASSERT_NE(nullptr, QelRtxPayloadParse(&parsed, out));
  EXPECT_EQ(0x1234, parsed.originalSeq);
  EXPECT_EQ((Bytes{0xAA, 0xBB}), BytesOf(&parsed.data));
  EXPECT_EQ(out.get()->storage, parsed.data.storage);
  Buffer two({0, 7}, allocator);
  ASSERT_NE(nullptr, QelRtxPayloadParse(&parsed, two));
  EXPECT_EQ(7, parsed.originalSeq);
  EXPECT_EQ(0u, parsed.data.length);
  Buffer one({7}, allocator);
  EXPECT_EQ(nullptr, QelRtxPayloadParse(&parsed, one));
  QelRtxPayloadDestruct(&parsed);
  QelRtxPayloadDestruct(&rtx);
}

}  // namespace

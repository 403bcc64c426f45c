// H.264 RTP payloads: kinds, STAP-A building and parsing, FU-A fragments and
// the intra-or-parameter-set test.
#include "Media/QelH264RtpPacket.h"
#include "Media/Tests/QelMediaTestBuffers.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::Buffer;
using qel::test::Bytes;
using qel::test::BytesOf;
using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

// A vector of NAL units, each an owned copy of its bytes.
class NalList {
 public:
  NalList(const std::vector<Bytes>& nals, QelAllocator* allocator) {
    QelVector_QelDataBufferConstructDefault(&nals_, allocator);
    for (const Bytes& bytes : nals) {
      Buffer nal(bytes, allocator);
      EXPECT_TRUE(QelVector_QelDataBufferPushBack(&nals_, nal.get()));
    }
  }
  explicit NalList(QelAllocator* allocator) { QelVector_QelDataBufferConstructDefault(&nals_, allocator); }
  ~NalList() { QelVector_QelDataBufferDestruct(&nals_); }
  QelVector_QelDataBuffer* get() { return &nals_; }
  std::vector<Bytes> contents() const {
    std::vector<Bytes> out;
    for (const QelDataBuffer* nal = nals_.begin; nal != nals_.end; ++nal) out.push_back(BytesOf(nal));
    return out;
  }

 private:
  QelVector_QelDataBuffer nals_;
};

struct KindCase {
  Bytes packet;
  QelInt kind;
  const char* name;
};

class H264KindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(H264KindTest, ClassifiesByNalType) {
  CountingAllocator allocator;
  Buffer packet(GetParam().packet, allocator);
  EXPECT_EQ(GetParam().kind, QelH264RtpPacketGetType(packet.get()));
  EXPECT_STREQ(GetParam().name, QelH264RtpPacketGetTypeName(QelH264RtpPacketGetType(packet.get())));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, H264KindTest,
    ::testing::Values(KindCase{{}, 0, "unknown H.264 packet type"}, KindCase{{0x00}, 0, "unknown H.264 packet type"},
                      KindCase{{0x41}, 1, "single VCL NAL unit"}, KindCase{{0x65, 0x88}, 1, "single VCL NAL unit"},
                      KindCase{{0x74}, 1, "single VCL NAL unit"}, KindCase{{0x67}, 2, "single non-VCL NAL unit"},
                      KindCase{{0x6E}, 2, "single non-VCL NAL unit"}, KindCase{{0x77}, 2, "single non-VCL NAL unit"},
                      KindCase{{0x78}, 24, "STAP-A"}, KindCase{{0x19}, 25, "STAP-B"}, KindCase{{0x1A}, 26, "MTAP16"},
                      KindCase{{0x1B}, 27, "MTAP24"}, KindCase{{0x7C}, 28, "FU-A"}, KindCase{{0x1D}, 29, "FU-B"},
                      KindCase{{0x7E}, 30, "PACSI"}, KindCase{{0x1F, 1 << 3}, 33, "empty NAL unit"},
                      KindCase{{0x1F, 2 << 3}, 34, "NI-MTAP"}, KindCase{{0x1F, 3 << 3}, 0, "unknown H.264 packet type"},
                      KindCase{{0x1F}, 0, "unknown H.264 packet type"}));

TEST(H264StapA, BuildTakesTheHighestNriAndRoundTrips) {
  CountingAllocator allocator;
  NalList nals({{0x21, 0xAA}, {0x67, 0x42, 0x00, 0x1F}}, allocator);
  Buffer packet(allocator);
  ASSERT_TRUE(QelH264RtpPacketBuildStapA(nals.get(), packet.get(), allocator));
  EXPECT_EQ((Bytes{0x78, 0x00, 0x02, 0x21, 0xAA, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1F}), BytesOf(packet.get()));
  NalList parsed(allocator);
  ASSERT_TRUE(QelH264RtpPacketParseStapA(packet.get(), parsed.get()));
  EXPECT_EQ(nals.contents(), parsed.contents());
  // The NAL units are views of the packet, not copies.
  EXPECT_EQ(packet.get()->storage, parsed.get()->begin->storage);
}

TEST(H264StapA, BuildCarriesTheForbiddenBitAndDiscardsOldContent) {
  CountingAllocator allocator;
  NalList nals({{0xC1, 0x01}}, allocator);
  Buffer packet({9, 9, 9, 9, 9, 9, 9, 9}, allocator);
  ASSERT_TRUE(QelH264RtpPacketBuildStapA(nals.get(), packet.get(), allocator));
  EXPECT_EQ((Bytes{0xD8, 0x00, 0x02, 0xC1, 0x01}), BytesOf(packet.get()));
}

TEST(H264StapA, BuildRefusesWhatAStapACannotHold) {
  CountingAllocator allocator;
  const std::vector<std::vector<Bytes>> refused = {
      {{0x7E, 0x80, 0x00, 0x03}, {0x7E, 0x80, 0x00, 0x03}},  // PACSI only as first
      {{0x41}, {}},                                          // empty NAL
      {{0x7C, 0x85}},                                        // a fragment
      {{0x78, 0x00}},                                        // an aggregate
  };
  for (const auto& list : refused) {
    NalList nals(list, allocator);
    Buffer packet(allocator);
    EXPECT_FALSE(QelH264RtpPacketBuildStapA(nals.get(), packet.get(), allocator));
  }
  NalList oversized(allocator);
  Buffer big(Bytes(65536, 0x41), allocator);
  ASSERT_TRUE(QelVector_QelDataBufferPushBack(oversized.get(), big.get()));
  Buffer packet(allocator);
  EXPECT_FALSE(QelH264RtpPacketBuildStapA(oversized.get(), packet.get(), allocator));
  NalList pacsiFirst({{0x7E, 0x80, 0x00, 0x03}, {0x41}}, allocator);
  EXPECT_TRUE(QelH264RtpPacketBuildStapA(pacsiFirst.get(), packet.get(), allocator));
}

TEST(H264StapA, BuildReportsRefusedMemory) {
  CountingAllocator nalAllocator;
  NalList nals({{0x41, 0x01}}, nalAllocator);
  RefusingAllocator allocator(1);
  Buffer packet(allocator);
  EXPECT_FALSE(QelH264RtpPacketBuildStapA(nals.get(), packet.get(), allocator));
  EXPECT_EQ(0u, packet.get()->length);
}

struct BadStapA {
  const char* name;
  Bytes packet;
};

class H264StapAParseFailure : public ::testing::TestWithParam<BadStapA> {};

TEST_P(H264StapAParseFailure, LeavesTheVectorEmpty) {
  CountingAllocator allocator;
  Buffer packet(GetParam().packet, allocator);
  NalList nals({{0x41}}, allocator);
  EXPECT_FALSE(QelH264RtpPacketParseStapA(packet.get(), nals.get()));
  EXPECT_TRUE(QelVector_QelDataBufferIsEmpty(nals.get()));
}

INSTANTIATE_TEST_SUITE_P(Malformed, H264StapAParseFailure,
                         ::testing::Values(BadStapA{"Empty", {}}, BadStapA{"NotAStapA", {0x7C, 0x85, 0x00}},
                                           BadStapA{"LastSizePastTheEnd", {0x78, 0x00, 0x01, 0x41, 0x00, 0x05, 0x41}},
                                           BadStapA{"TrailingByte", {0x78, 0x00, 0x01, 0x41, 0x00}},
                                           BadStapA{"ZeroSize", {0x78, 0x00, 0x00, 0x00, 0x01, 0x41}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(H264StapA, HeaderAloneHoldsNoNal) {
  CountingAllocator allocator;
  Buffer packet({0x78}, allocator);
  NalList nals(allocator);
  EXPECT_TRUE(QelH264RtpPacketParseStapA(packet.get(), nals.get()));
  EXPECT_TRUE(QelVector_QelDataBufferIsEmpty(nals.get()));
}

TEST(H264StapA, ReaderReportsTheEndAndErrorsApart) {
  CountingAllocator allocator;
  Buffer packet({0x78, 0x00, 0x01, 0x41, 0x00}, allocator);
  QelDataBuffer reader;
  QelDataBufferConstructCopy(&reader, packet.get());
  Buffer nal(allocator);
  QelBool error = true;
  ASSERT_TRUE(QelH264RtpPacketGetNextNalFromStapA(&reader, nal.get(), &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(Bytes{0x41}, BytesOf(nal.get()));
  EXPECT_FALSE(QelH264RtpPacketGetNextNalFromStapA(&reader, nal.get(), &error));
  EXPECT_TRUE(error);  // one byte left over
  QelDataBufferDestruct(&reader);

  Buffer wrongType({0x41, 0x00, 0x01, 0x41}, allocator);
  QelDataBufferConstructCopy(&reader, wrongType.get());
  EXPECT_FALSE(QelH264RtpPacketGetNextNalFromStapA(&reader, nal.get(), &error));
  EXPECT_TRUE(error);
  QelDataBufferDestruct(&reader);
}

TEST(H264StapA, ParseReportsRefusedMemory) {
  qel::test::ForEachRefusal([](RefusingAllocator& allocator) {
    CountingAllocator packetAllocator;
    Buffer packet({0x78, 0x00, 0x01, 0x41, 0x00, 0x01, 0x42, 0x00, 0x01, 0x43}, packetAllocator);
    NalList nals(allocator);
    if (!QelH264RtpPacketParseStapA(packet.get(), nals.get())) {
      EXPECT_TRUE(QelVector_QelDataBufferIsEmpty(nals.get()));
    } else {
      EXPECT_EQ(3u, QelVector_QelDataBufferSize(nals.get()));
    }
  });
}

TEST(H264FuA, FragmentsRebuildTheNal) {
  CountingAllocator allocator;
  const Bytes nal = {0x65, 1, 2, 3, 4, 5, 6, 7};
  struct Piece {
    QelSizeT start, end;
    Bytes expected;
  };
  const Piece pieces[] = {
      {0, 3, {0x7C, 0x85, 1, 2}},
      {3, 6, {0x7C, 0x05, 3, 4, 5}},
      {6, 8, {0x7C, 0x45, 6, 7}},
  };
  Bytes rebuilt;
  for (const Piece& piece : pieces) {
    Buffer packet(allocator);
    ASSERT_TRUE(QelH264RtpPacketBuildFuA(nal.data(), nal.size(), piece.start, piece.end, packet.get(), allocator));
    EXPECT_EQ(piece.expected, BytesOf(packet.get()));
    Buffer fragment(allocator);
    QelBool start = false, end = false;
    QelUint8 header = 0;
    ASSERT_TRUE(QelH264RtpPacketParseFuA(packet.get(), fragment.get(), &start, &end, &header));
    EXPECT_EQ(piece.start == 0, start);
    EXPECT_EQ(piece.end == nal.size(), end);
    EXPECT_EQ(0x65, header);
    if (start) rebuilt.push_back(header);
    const Bytes bytes = BytesOf(fragment.get());
    rebuilt.insert(rebuilt.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(nal, rebuilt);
}

TEST(H264FuA, BuildRefusesRangesOutsideTheNal) {
  CountingAllocator allocator;
  const Bytes nal = {0x65, 1, 2};
  Buffer packet(allocator);
  EXPECT_FALSE(QelH264RtpPacketBuildFuA(nal.data(), nal.size(), 0, 4, packet.get(), allocator));
  EXPECT_FALSE(QelH264RtpPacketBuildFuA(nal.data(), nal.size(), 2, 1, packet.get(), allocator));
  EXPECT_FALSE(QelH264RtpPacketBuildFuA(nal.data(), nal.size(), 0, 1, packet.get(), allocator));
  EXPECT_FALSE(QelH264RtpPacketBuildFuA(nal.data(), 0, 0, 0, packet.get(), allocator));
}

TEST(H264FuA, ParseReadsIndicatorAndHeader) {
  CountingAllocator allocator;
  Buffer packet({0x7C, 0x85, 0xAB}, allocator);
  Buffer fragment(allocator);
  QelBool start = false, end = true;
  QelUint8 header = 0;
  ASSERT_TRUE(QelH264RtpPacketParseFuA(packet.get(), fragment.get(), &start, &end, &header));
  EXPECT_TRUE(start);
  EXPECT_FALSE(end);
  EXPECT_EQ(0x65, header);
  EXPECT_EQ(Bytes{0xAB}, BytesOf(fragment.get()));
  for (const Bytes& bad : {Bytes{0x7C}, Bytes{0x78, 0x85, 0x00}}) {
    Buffer rejected(bad, allocator);
    EXPECT_FALSE(QelH264RtpPacketParseFuA(rejected.get(), fragment.get(), &start, &end, &header));
  }
}

struct IntraCase {
  const char* name;
  Bytes packet;
  bool intra;
};

class H264IntraTest : public ::testing::TestWithParam<IntraCase> {};

TEST_P(H264IntraTest, FindsIntraPicturesAndParameterSets) {
  CountingAllocator allocator;
  Buffer packet(GetParam().packet, allocator);
  EXPECT_EQ(GetParam().intra, QelH264RtpPacketContainsIntraOrParameterSet(packet.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Packets, H264IntraTest,
    ::testing::Values(IntraCase{"Empty", {}, false}, IntraCase{"IdrSlice", {0x65}, true},
                      IntraCase{"NonIdrSlice", {0x41, 0x9A}, false}, IntraCase{"Sps", {0x67, 0x42}, true},
                      IntraCase{"Pps", {0x68}, true}, IntraCase{"Sei", {0x06, 0x05}, false},
                      IntraCase{"SvcSliceIdr", {0x74, 0xC0, 0x00, 0x03}, true},
                      IntraCase{"SvcSliceNotIdr", {0x74, 0x80, 0x00, 0x03}, false},
                      IntraCase{"StapAWithSps", {0x78, 0x00, 0x01, 0x41, 0x00, 0x02, 0x67, 0x42}, true},
                      IntraCase{"StapAWithoutIntra", {0x78, 0x00, 0x01, 0x41, 0x00, 0x01, 0x06}, false},
                      IntraCase{"StapABroken", {0x78, 0x00, 0x05, 0x41}, false},
                      IntraCase{"FuAIdrMiddle", {0x7C, 0x05, 0x11}, true},
                      IntraCase{"FuASvcMiddle", {0x7C, 0x14, 0xC0}, false},
                      IntraCase{"FuASvcStartIdr", {0x7C, 0x94, 0xC0, 0x00, 0x03}, true},
                      IntraCase{"Pacsi", {0x7E, 0xC0, 0x00, 0x03}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

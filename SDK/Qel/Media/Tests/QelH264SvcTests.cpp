// Scalable H.264: the SVC NAL unit header, the PACSI NAL unit and the layer
// ids of a packet, from hand-built RFC 6190 units.
#include "Media/QelH264Pacsi.h"
#include "Media/QelH264SvcRtpPacket.h"
#include "Media/Tests/QelMediaTestBuffers.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::Buffer;
using qel::test::Bytes;
using qel::test::BytesOf;
using qel::test::CountingAllocator;

// A scalable slice (type 20, NRI 3): IDR, priority 5, D 2, Q 1, T 3,
// discardable, output.
const Bytes kSvcSliceHeader = {0x74, 0xC5, 0x21, 0x6F};

TEST(H264SvcNalHeader, ParsesEveryField) {
  CountingAllocator allocator;
  Buffer buffer(kSvcSliceHeader, allocator);
  QelDataBufferSkipBytes(buffer.get(), 2);  // the caller's position does not matter
  QelH264SvcNalHeader header;
  ASSERT_EQ(&header, QelH264SvcNalHeaderParse(&header, buffer.get()));
  EXPECT_EQ(16u, buffer.get()->bitPosition);
  EXPECT_EQ(0, header.forbiddenZero);
  EXPECT_EQ(3, header.nri);
  EXPECT_EQ(20, header.nalUnitType);
  EXPECT_EQ(1, header.idrFlag);
  EXPECT_EQ(5, header.priorityId);
  EXPECT_EQ(0, header.noInterLayerPred);
  EXPECT_EQ(2, header.dependencyId);
  EXPECT_EQ(1, header.qualityId);
  EXPECT_EQ(3, header.temporalId);
  EXPECT_EQ(0, header.useRefBasePic);
  EXPECT_EQ(1, header.discardable);
  EXPECT_EQ(1, header.output);
  Buffer written(allocator);
  ASSERT_TRUE(QelH264SvcNalHeaderWrite(&header, written.get(), allocator));
  EXPECT_EQ(kSvcSliceHeader, BytesOf(written.get()));
}

TEST(H264SvcNalHeader, RefusesMalformedHeaders) {
  CountingAllocator allocator;
  for (const Bytes& bad : {Bytes{0x74, 0xC5, 0x21}, Bytes{0x74, 0x45, 0x21, 0x6F}, Bytes{0x74, 0xC5, 0x21, 0x6E},
                           Bytes{0x74, 0xC5, 0x21, 0x6D}}) {
    Buffer buffer(bad, allocator);
    QelH264SvcNalHeader header{};
    header.nri = 2;
    EXPECT_EQ(nullptr, QelH264SvcNalHeaderParse(&header, buffer.get()));
    EXPECT_EQ(2, header.nri);
  }
}

TEST(H264SvcNalHeader, SettersRefuseValuesOutsideTheirFields) {
  using Setter = QelBool (*)(QelH264SvcNalHeader*, QelUint8);
  struct Field {
    Setter set;
    QelUint8 QelH264SvcNalHeader::*member;
    QelUint8 maximum;
  };
  const Field fields[] = {
      {QelH264SvcNalHeaderSetNri, &QelH264SvcNalHeader::nri, 3},
      {QelH264SvcNalHeaderSetPriorityId, &QelH264SvcNalHeader::priorityId, 63},
      {QelH264SvcNalHeaderSetDependencyId, &QelH264SvcNalHeader::dependencyId, 7},
      {QelH264SvcNalHeaderSetQualityId, &QelH264SvcNalHeader::qualityId, 15},
      {QelH264SvcNalHeaderSetTemporalId, &QelH264SvcNalHeader::temporalId, 7},
  };
  for (const Field& field : fields) {
    QelH264SvcNalHeader header{};
    EXPECT_TRUE(field.set(&header, field.maximum));
    EXPECT_EQ(field.maximum, header.*field.member);
    EXPECT_FALSE(field.set(&header, QelUint8(field.maximum + 1)));
    EXPECT_EQ(field.maximum, header.*field.member);
  }
}

// A PACSI (NRI 3, D 0, Q 0, T 0, IDR) with Y, S and E set, TL0PICIDX 7,
// IDRPICID 0x1234, carrying an SPS and a PPS.
const Bytes kPacsi = {0x7E, 0xC0, 0x00, 0x03, 0x43, 0x07, 0x12, 0x34, 0x00,
                      0x03, 0x67, 0x42, 0x00, 0x00, 0x02, 0x68, 0xCE};

TEST(H264Pacsi, ParsesFieldsAndNalUnits) {
  CountingAllocator allocator;
  Buffer packet(kPacsi, allocator);
  QelH264Pacsi pacsi;
  ASSERT_EQ(&pacsi, QelH264PacsiParse(&pacsi, packet.get(), allocator));
  EXPECT_EQ(30, pacsi.header.nalUnitType);
  EXPECT_EQ(1, pacsi.header.idrFlag);
  EXPECT_FALSE(pacsi.x);
  EXPECT_TRUE(pacsi.y);
  EXPECT_FALSE(pacsi.a);
  EXPECT_FALSE(pacsi.p);
  EXPECT_FALSE(pacsi.c);
  EXPECT_TRUE(pacsi.s);
  EXPECT_TRUE(pacsi.e);
  EXPECT_EQ(7, pacsi.tl0PicIdx);
  EXPECT_EQ(0x1234, pacsi.idrPicId);
  ASSERT_EQ(2u, QelVector_QelDataBufferSize(&pacsi.nals));
  EXPECT_EQ((Bytes{0x67, 0x42, 0x00}), BytesOf(pacsi.nals.begin));
  EXPECT_EQ((Bytes{0x68, 0xCE}), BytesOf(pacsi.nals.begin + 1));
  Buffer written(allocator);
  ASSERT_TRUE(QelH264PacsiWrite(&pacsi, written.get(), allocator));
  EXPECT_EQ(kPacsi, BytesOf(written.get()));
  QelH264PacsiDestruct(&pacsi);
}

TEST(H264Pacsi, SkipsDoncAndNeverWritesIt) {
  CountingAllocator allocator;
  Buffer packet({0x7E, 0x80, 0x00, 0x03, 0x20, 0xAB, 0xCD}, allocator);
  QelH264Pacsi pacsi;
  ASSERT_NE(nullptr, QelH264PacsiParse(&pacsi, packet.get(), allocator));
  EXPECT_FALSE(pacsi.y);
  EXPECT_EQ(0, pacsi.tl0PicIdx);
  EXPECT_TRUE(QelVector_QelDataBufferIsEmpty(&pacsi.nals));
  Buffer written(allocator);
  ASSERT_TRUE(QelH264PacsiWrite(&pacsi, written.get(), allocator));
  EXPECT_EQ((Bytes{0x7E, 0x80, 0x00, 0x03, 0x00}), BytesOf(written.get()));
  QelH264PacsiDestruct(&pacsi);
}

struct BadPacsi {
  const char* name;
  Bytes packet;
};

class H264PacsiParseFailure : public ::testing::TestWithParam<BadPacsi> {};

TEST_P(H264PacsiParseFailure, GivesNullAndFreesEverything) {
  CountingAllocator allocator;
  {
    Buffer packet(GetParam().packet, allocator);
    QelH264Pacsi pacsi;
    EXPECT_EQ(nullptr, QelH264PacsiParse(&pacsi, packet.get(), allocator));
  }
  EXPECT_EQ(0u, allocator.liveBlocks());
}

INSTANTIATE_TEST_SUITE_P(Malformed, H264PacsiParseFailure,
                         ::testing::Values(BadPacsi{"NoFlags", {0x7E, 0xC0, 0x00, 0x03}},
                                           BadPacsi{"BadReservedBits", {0x7E, 0xC0, 0x00, 0x02, 0x00}},
                                           BadPacsi{"ShortY", {0x7E, 0xC0, 0x00, 0x03, 0x40, 0x01, 0x02}},
                                           BadPacsi{"ShortDonc", {0x7E, 0xC0, 0x00, 0x03, 0x20, 0x01}},
                                           BadPacsi{"ZeroSize", {0x7E, 0xC0, 0x00, 0x03, 0x00, 0x00, 0x00}},
                                           BadPacsi{"SizePastTheEnd", {0x7E, 0xC0, 0x00, 0x03, 0x00, 0x00, 0x03, 0x41}},
                                           BadPacsi{"TrailingByte",
                                                    {0x7E, 0xC0, 0x00, 0x03, 0x00, 0x00, 0x01, 0x41, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(H264Pacsi, HeaderParseIgnoresWhatFollowsAndKeepsTheNals) {
  CountingAllocator allocator;
  QelH264Pacsi pacsi;
  QelH264PacsiConstruct(&pacsi, allocator);
  Buffer nal({0x41}, allocator);
  ASSERT_TRUE(QelH264PacsiInsertNal(&pacsi, nal.get(), -1));
  Buffer trailing({0x7E, 0xC0, 0x00, 0x03, 0x42, 0x09, 0x00, 0x01, 0x00}, allocator);
  ASSERT_EQ(&pacsi, QelH264PacsiParseHeader(&pacsi, trailing.get()));
  EXPECT_TRUE(pacsi.s);
  EXPECT_EQ(9, pacsi.tl0PicIdx);
  EXPECT_EQ(1u, QelVector_QelDataBufferSize(&pacsi.nals));
  Buffer tooShort({0x7E, 0xC0, 0x00, 0x03, 0x40, 0x01}, allocator);
  EXPECT_EQ(nullptr, QelH264PacsiParseHeader(&pacsi, tooShort.get()));
  EXPECT_EQ(9, pacsi.tl0PicIdx);
  QelH264PacsiDestruct(&pacsi);
}

TEST(H264Pacsi, InsertAndRemoveNals) {
  CountingAllocator allocator;
  QelH264Pacsi pacsi;
  QelH264PacsiConstruct(&pacsi, allocator);
  EXPECT_EQ(30, pacsi.header.nalUnitType);
  Buffer a({0x41}, allocator), b({0x42}, allocator), c({0x43}, allocator), huge(Bytes(65536, 0x41), allocator);
  EXPECT_FALSE(QelH264PacsiInsertNal(&pacsi, a.get(), 0));  // no position 0 yet
  EXPECT_TRUE(QelH264PacsiInsertNal(&pacsi, a.get(), -1));
  EXPECT_TRUE(QelH264PacsiInsertNal(&pacsi, c.get(), -1));
  EXPECT_TRUE(QelH264PacsiInsertNal(&pacsi, b.get(), 1));
  EXPECT_FALSE(QelH264PacsiInsertNal(&pacsi, huge.get(), -1));
  EXPECT_FALSE(QelH264PacsiInsertNal(&pacsi, a.get(), 3));
  QelH264PacsiRemoveNal(&pacsi, 5);
  QelH264PacsiRemoveNal(&pacsi, 0);
  ASSERT_EQ(2u, QelVector_QelDataBufferSize(&pacsi.nals));
  EXPECT_EQ(Bytes{0x42}, BytesOf(pacsi.nals.begin));
  EXPECT_EQ(Bytes{0x43}, BytesOf(pacsi.nals.begin + 1));
  QelH264Pacsi copy;
  ASSERT_NE(nullptr, QelH264PacsiConstructCopy(&copy, &pacsi));
  QelH264PacsiRemoveNal(&pacsi, 0);
  EXPECT_EQ(2u, QelVector_QelDataBufferSize(&copy.nals));
  ASSERT_NE(nullptr, QelH264PacsiAssign(&pacsi, &copy));
  EXPECT_EQ(2u, QelVector_QelDataBufferSize(&pacsi.nals));
  QelH264PacsiDestruct(&copy);
  QelH264PacsiDestruct(&pacsi);
}

struct LayerCase {
  const char* name;
  Bytes packet;
  bool found;
  QelUint8 temporal, dependency, quality;
};

class H264LayerInfoTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(H264LayerInfoTest, ReportsTheLowestLayer) {
  CountingAllocator allocator;
  Buffer packet(GetParam().packet, allocator);
  QelUint8 temporal = 99, dependency = 99, quality = 99;
  EXPECT_EQ(GetParam().found, QelH264SvcRtpPacketGetLayerInfo(packet.get(), &temporal, &dependency, &quality));
  EXPECT_EQ(GetParam().temporal, temporal);
  EXPECT_EQ(GetParam().dependency, dependency);
  EXPECT_EQ(GetParam().quality, quality);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, H264LayerInfoTest,
    ::testing::Values(LayerCase{"SvcSlice", {0x74, 0xC5, 0x21, 0x6F, 0x88}, true, 3, 2, 1},
                      LayerCase{"AvcSlice", {0x65, 0x88, 0x00, 0x00}, false, 99, 99, 99},
                      LayerCase{"Prefix", {0x6E, 0xC5, 0x21, 0x6F}, false, 99, 99, 99},
                      // PACSI (T 0, D 0, Q 0) first: the slice after it (T 3, D 2, Q 1) is not read.
                      LayerCase{"StapAWithPacsi",
                                {0x78, 0x00, 0x05, 0x7E, 0x80, 0x10, 0x23, 0x00, 0x00, 0x04, 0x74, 0xC5, 0x01, 0x0F},
                                true,
                                1,
                                1,
                                0},
                      LayerCase{"StapAMinimum",
                                {0x78, 0x00, 0x04, 0x74, 0x80, 0x21, 0x63, 0x00, 0x04, 0x74, 0x80, 0x13, 0x83},
                                true,
                                3,
                                1,
                                1},
                      LayerCase{"StapAWithoutSvc", {0x78, 0x00, 0x01, 0x41}, false, 255, 255, 255},
                      LayerCase{"StapABroken", {0x78, 0x00, 0x09, 0x41}, false, 255, 255, 255},
                      LayerCase{"FuAStart", {0x7C, 0x94, 0xC5, 0x21, 0x6F, 0x00}, true, 3, 2, 1},
                      LayerCase{"FuAStartTooShort", {0x7C, 0x94, 0xC5, 0x21}, false, 99, 99, 99},
                      LayerCase{"FuAMiddle", {0x7C, 0x14, 0xC5, 0x21, 0x6F}, false, 99, 99, 99},
                      LayerCase{"Unsupported", {0x19, 0x00}, false, 99, 99, 99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(H264LayerInfo, OutputsMayBeNull) {
  CountingAllocator allocator;
  Buffer packet({0x74, 0xC5, 0x21, 0x6F}, allocator);
  QelUint8 quality = 0;
  EXPECT_TRUE(QelH264SvcRtpPacketGetLayerInfo(packet.get(), nullptr, nullptr, &quality));
  EXPECT_EQ(1, quality);
}

}  // namespace

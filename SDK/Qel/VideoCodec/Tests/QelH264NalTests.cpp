// NAL unit headers, RBSP extraction, the classifiers, and inputs cut at
// every byte.
#include "VideoCodec/QelH264Nal.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include "Os/QelDataBufferViews.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using namespace qel::test;

struct Unit {
  QelH264CodecResult result = 0;
  QelUint8 refIdc = 0xFF;
  QelUint8 type = 0xFF;
  Bytes rbsp;
  bool another = false;
  QelUint consumed = 0;  // input bytes up to where the input was left
};

Unit ReadUnit(const Bytes& input, bool annexB, QelUint outputCapacity = 1024) {
  ExactReader in(input);
  Bytes out(outputCapacity == 0 ? 1 : outputCapacity);
  QelBitstream output;
  QelBitstreamConstruct(&output, out.data(), outputCapacity, 0);
  Unit unit;
  QelBool another = false;
  unit.result = QelH264NalReadUnit(in.get(), &output, &unit.refIdc, &unit.type, &another, annexB);
  unit.another = another;
  unit.rbsp.assign(out.begin(), out.begin() + output.size);
  unit.consumed = in.get()->bytePosition;
  return unit;
}

TEST(H264Nal, ReadsUnits) {
  struct Case {
    const char* name;
    Bytes input;
    bool annexB;
    QelH264CodecResult result;
    QelUint8 refIdc, type;
    Bytes rbsp;
    bool another;
    QelUint consumed;
  };
  const Case cases[] = {
      {"four-byte start code", {0, 0, 0, 1, 0x67, 0x42, 0xC0}, true, 0, 3, 7, {0x42, 0xC0}, false, 7},
      {"emulation prevention", {0x65, 0x88, 0, 0, 3, 1, 0x84}, false, 0, 3, 5, {0x88, 0, 0, 1, 0x84}, false, 7},
      {"next unit follows", {0, 0, 1, 0x41, 0x80, 0, 0, 0, 1, 0x41, 0x9A}, true, 0, 2, 1, {0x80}, true, 6},
      {"start code near the end", {0x41, 0x80, 0, 0, 1, 0x41}, false, 0, 2, 1, {0x80}, false, 2},
      {"start code at the very end", {0x41, 0x80, 0, 0, 1}, false, 0, 2, 1, {0x80}, false, 2},
      {"trailing zeros", {0x41, 0x80, 0, 0}, false, 0, 2, 1, {0x80}, false, 4},
      {"00 00 03 at the end", {0x41, 0x80, 0, 0, 3}, false, 0, 2, 1, {0x80}, false, 5},
      {"03 without zeros kept", {0x41, 0x03, 0x00, 0x03}, false, 0, 2, 1, {0x03, 0x00, 0x03}, false, 4},
      {"only zeros", {0x41, 0, 0, 0, 0}, false, 21, 2, 1, {}, false, 5},
      {"00 00 02 inside", {0x41, 0x80, 0, 0, 2, 5}, false, 22, 2, 1, {0x80}, false, 2},
      {"header only", {0x41}, false, 0, 2, 1, {}, false, 1},
      {"nothing", {}, false, 21, 0xFF, 0xFF, {}, false, 0},
      {"forbidden bit", {0xC1, 0x80}, false, 22, 0xFF, 0xFF, {}, false, 0},
      {"annex B too short", {0, 0, 1}, true, 21, 0xFF, 0xFF, {}, false, 0},
      {"annex B zeros only", {0, 0, 0, 0, 0}, true, 21, 0xFF, 0xFF, {}, false, 3},
      {"annex B without start code", {0, 0, 2, 0x41, 0x80}, true, 22, 0xFF, 0xFF, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Unit unit = ReadUnit(c.input, c.annexB);
    EXPECT_EQ(unit.result, c.result);
    EXPECT_EQ(unit.refIdc, c.refIdc);
    EXPECT_EQ(unit.type, c.type);
    EXPECT_EQ(unit.consumed, c.consumed);
    if (c.result != 0) continue;
    EXPECT_EQ(unit.rbsp, c.rbsp);
    EXPECT_EQ(unit.another, c.another);
  }
}

TEST(H264Nal, RefusesAnUnalignedCursor) {
  ExactReader in(Bytes{0x41, 0x80});
  in.get()->bitPosition = 1, in.get()->bitOffset = 1;
  QelUint8 refIdc = 0, type = 0;
  EXPECT_EQ(QelH264NalParseHeader(in.get(), &refIdc, &type, false), QEL_H264_RESULT_InvalidNalByte);
}

TEST(H264Nal, StopsAnRbspThatDoesNotFitItsOutput) {
  const Bytes input = {0x41, 1, 2, 0, 0, 3, 4, 5};
  EXPECT_EQ(ReadUnit(input, false, 6).result, QEL_H264_RESULT_Ok);
  for (QelUint capacity : {0u, 1u, 3u, 5u}) {
    EXPECT_EQ(ReadUnit(input, false, capacity).result, QEL_H264_RESULT_DataBufferTooSmall) << capacity;
  }
}

// An Annex B stream of several units walked unit by unit from every prefix:
// no read leaves the prefix, the walk ends, and every unit read from a prefix
// that holds it whole is the unit of the full stream.
TEST(H264Nal, WalksStreamsCutAtEveryByte) {
  const Bytes stream = {0,    0,    0, 1, 0x67, 0x42, 0xC0, 0x1E, 0,    0, 3, 1, 0, 0, 1, 0x68, 0xCE,
                        0x38, 0x80, 0, 0, 0,    1,    0x65, 0x88, 0x84, 0, 0, 3, 0, 0, 0, 1,    0x06};
  auto walk = [](const Bytes& input) {
    std::vector<Unit> units;
    ExactReader in(input);
    Bytes out(input.size() + 1);
    QelBitstream output;
    QelBitstreamConstruct(&output, out.data(), static_cast<QelUint>(out.size()), 0);
    for (int guard = 0; guard < 100; ++guard) {
      Unit unit;
      QelBool another = false;
      unit.result = QelH264NalReadUnit(in.get(), &output, &unit.refIdc, &unit.type, &another, true);
      unit.another = another;
      unit.rbsp.assign(out.begin(), out.begin() + output.size);
      units.push_back(unit);
      if (unit.result != 0 || !unit.another) break;
    }
    return units;
  };
  const std::vector<Unit> whole = walk(stream);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0].rbsp, (Bytes{0x42, 0xC0, 0x1E, 0, 0, 1}));
  EXPECT_EQ(whole[1].rbsp, (Bytes{0xCE, 0x38, 0x80}));
  EXPECT_EQ(whole[2].rbsp, (Bytes{0x88, 0x84}));  // trailing zeros are dropped
  for (QelSizeT cut = 0; cut <= stream.size(); ++cut) {
    const std::vector<Unit> units = walk(Bytes(stream.begin(), stream.begin() + cut));
    ASSERT_LE(units.size(), whole.size()) << cut;
    for (QelSizeT i = 0; i + 1 < units.size(); ++i) {
      EXPECT_EQ(units[i].rbsp, whole[i].rbsp) << cut << " unit " << i;
    }
  }
}

TEST(H264Nal, ReadsUnitsBetweenDataBuffers) {
  CountingAllocator allocator;
  auto buffer = [&allocator](const Bytes& bytes, QelSizeT capacity) {
    QelDataBuffer b;
    QelDataBufferConstruct(&b, capacity, allocator);
    std::copy(bytes.begin(), bytes.end(), QelDataBufferGetData(&b));
    QelDataBufferSetSize(&b, bytes.size());
    return b;
  };
  QelDataBuffer input = buffer({0, 0, 1, 0x06, 0x05, 0, 0, 3, 2, 0x80}, 16);
  QelDataBuffer output = buffer({}, 16);
  QelUint8 refIdc = 0, type = 0;
  QelBool another = true;
  EXPECT_EQ(QelH264NalReadUnitToDataBuffer(&input, &output, &refIdc, &type, &another, true), QEL_H264_RESULT_Ok);
  EXPECT_EQ(type, 6);
  EXPECT_FALSE(another);
  EXPECT_EQ(Bytes(QelDataBufferGetData(&output), QelDataBufferGetData(&output) + QelDataBufferGetSize(&output)),
            (Bytes{0x05, 0, 0, 2, 0x80}));
  QelDataBufferSetSize(&input, 4);  // the start code and the header only
  EXPECT_EQ(QelH264NalReadUnitToDataBuffer(&input, &output, &refIdc, &type, &another, true),
            QEL_H264_RESULT_IncompleteNalUnit);
  QelDataBufferDestruct(&input);
  QelDataBuffer large;
  QelDataBufferConstruct(&large, QEL_H264_NAL_MAX_SIZE + 1, allocator);
  QelDataBufferSetSize(&large, QEL_H264_NAL_MAX_SIZE + 1);
  EXPECT_EQ(QelH264NalReadUnitToDataBuffer(&large, &output, &refIdc, &type, &another, false),
            QEL_H264_RESULT_BitstreamTooLarge);
  QelUint8 kind = 0;
  EXPECT_EQ(QelH264NalClassify(&large, false, &kind), QEL_H264_RESULT_BitstreamTooLarge);
  QelDataBufferDestruct(&large);
  QelDataBufferDestruct(&output);
}

TEST(H264Nal, ParsesTheSvcExtension) {
  // svc_extension_flag 1, idr 1, priority 5, no_inter_layer_pred 1, dependency 2,
  // quality 3, temporal 4, use_ref_base 0, discardable 1, output 1, reserved 11.
  ExactReader in(BitsToBytes("1 1 000101 1 010 0011 100 0 1 1 11"));
  QelH264NalHeader header{};
  EXPECT_EQ(QelH264NalParseSvcExtension(in.get(), &header), QEL_H264_RESULT_Ok);
  EXPECT_EQ(header.idr_flag, 1);
  EXPECT_EQ(header.priority_id, 5);
  EXPECT_EQ(header.no_inter_layer_pred_flag, 1);
  EXPECT_EQ(header.dependency_id, 2);
  EXPECT_EQ(header.quality_id, 3);
  EXPECT_EQ(header.temporal_id, 4);
  EXPECT_EQ(header.use_ref_base_pic_flag, 0);
  EXPECT_EQ(header.discardable_flag, 1);
  EXPECT_EQ(header.output_flag, 1);
  ExactReader shortInput(Bytes{0xC0, 0x00});
  EXPECT_EQ(QelH264NalParseSvcExtension(shortInput.get(), &header), QEL_H264_RESULT_InvalidBitstream);
}

TEST(H264Nal, ClassifiesUnits) {
  struct Case {
    const char* name;
    Bytes unit;
    QelH264CodecResult result;
    bool idr, sps, subsetSps, pps;
    QelUint8 id, kind;
  };
  const Case cases[] = {
      {"IDR without a slice header", {0x65}, 0, true, false, false, false, 0, 2},
      {"P slice", {0x41, 0x9A}, 0, false, false, false, false, 0, 5},
      {"SEI", {0x06, 0x05}, 0, false, false, false, false, 0, 64},
      {"SPS id 3", {0x67, 0x42, 0xC0, 0x1E, 0x20}, 0, false, true, false, false, 3, 64},
      {"subset SPS id 31", {0x6F, 0x53, 0x00, 0x1E, 0x04, 0x00}, 0, false, false, true, false, 31, 64},
      {"SPS id 32", {0x67, 0x42, 0xC0, 0x1E, 0x04, 0x20}, 28, false, false, false, false, 0, 0},
      {"PPS id 5", {0x68, 0x30}, 0, false, false, false, true, 5, 64},
      {"IDR by the SVC extension", {0x74, 0xC0, 0x00, 0x00}, 0, true, false, false, false, 0, 2},
      {"SVC slice", {0x74, 0x80, 0x00, 0x00, 0x98}, 0, false, false, false, false, 0, 5},
      {"slice header cut", {0x41, 0x00}, 21, false, false, false, false, 0, 0},
      {"SVC extension cut", {0x74, 0xC0}, 35, false, false, false, false, 0, 0},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelDataBuffer buffer;
    QelDataBufferConstruct(&buffer, c.unit.size(), allocator);
    std::copy(c.unit.begin(), c.unit.end(), QelDataBufferGetData(&buffer));
    QelDataBufferSetSize(&buffer, c.unit.size());
    QelBool idr = false, sps = false, subsetSps = false, pps = false;
    QelUint8 id = 0, kind = 0, plainKind = 0;
    EXPECT_EQ(QelH264NalClassifyEx(&buffer, false, &idr, &sps, &subsetSps, &pps, &id, &kind), c.result);
    if (c.result == 0) {
      EXPECT_EQ(idr, c.idr);
      EXPECT_EQ(sps, c.sps);
      EXPECT_EQ(subsetSps, c.subsetSps);
      EXPECT_EQ(pps, c.pps);
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(kind, c.kind);
    }
    if (c.result != QEL_H264_RESULT_InvalidSpsId) {
      EXPECT_EQ(QelH264NalClassify(&buffer, false, &plainKind), c.result);
      if (c.result == 0) {
        EXPECT_EQ(plainKind, c.kind);
      }
    } else {
      EXPECT_EQ(QelH264NalClassify(&buffer, false, &plainKind), QEL_H264_RESULT_Ok);  // ids are not read
    }
    QelDataBufferDestruct(&buffer);
  }
}

}  // namespace

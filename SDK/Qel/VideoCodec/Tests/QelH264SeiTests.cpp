// SEI messages: framing, the walk over an RBSP, every payload written and
// read back, and RBSPs cut at every byte.
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"
#include "VideoCodec/Tests/QelH264SeiTestSupport.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace qel::test;

TEST(H264Sei, ReadsFramedTypesAndSizes) {
  struct Case {
    Bytes bytes;
    QelUint value;
    QelUint bits;
  };
  const Case cases[] = {
      {{0x05}, 5, 8},       {{0xFF, 0x2D}, 300, 16}, {{0xFF, 0x00}, 255, 16}, {{0xFF, 0xFF, 0x01}, 511, 24},
      {{0xFF, 0xFF}, 0, 0},  // the run reaches the end
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    for (auto read : {QelH264SeiReadPayloadType, QelH264SeiReadPayloadSize}) {
      ExactReader reader(c.bytes);
      QelUint value = 77;
      EXPECT_EQ(read(reader.get(), &value), c.bits) << c.value;
      EXPECT_EQ(value, c.value);
    }
  }
  ExactReader reader(Bytes{0x05});
  EXPECT_EQ(QelH264SeiReadPayloadType(reader.get(), nullptr), 0u);
  EXPECT_EQ(reader.get()->bitPosition, 0u);
}

TEST(H264Sei, ScansThePayloadTypesOfAnRbsp) {
  QelUint types[QEL_H264_SEI_MAX_MESSAGES] = {};
  QelUint count = 0;
  const Bytes two = ComposeSei({{5, RawPayload(Bytes(5, 0xAA))}, {300, RawPayload(Bytes(7, 0xFF))}});
  EXPECT_EQ(QelH264SeiScanPayloadTypes(two.data(), static_cast<QelUint>(two.size()), types, &count), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(types[0], 5u);
  EXPECT_EQ(types[1], 300u);

  for (QelUint messages : {100u, 101u}) {
    const Bytes many = ComposeSei(std::vector<std::pair<QelUint, PayloadWriter>>(messages, {34, RawPayload({9})}));
    const QelH264CodecResult expected = messages == 100 ? QEL_H264_RESULT_Ok : QEL_H264_RESULT_SeiNumTooLarge;
    EXPECT_EQ(QelH264SeiScanPayloadTypes(many.data(), static_cast<QelUint>(many.size()), types, &count), expected);
    EXPECT_EQ(count, 100u);
  }

  const Bytes large(QEL_H264_SEI_MAX_RBSP_SIZE + 1, 0x22);
  EXPECT_EQ(QelH264SeiScanPayloadTypes(large.data(), static_cast<QelUint>(large.size()), types, &count),
            QEL_H264_RESULT_BitstreamTooLarge);
  // A size of 255 + 255 + 10 bytes in an RBSP of a few.
  const Bytes pastEnd = {0x05, 0xFF, 0xFF, 0x0A, 1, 2, 3, 0x80};
  EXPECT_EQ(QelH264SeiScanPayloadTypes(pastEnd.data(), static_cast<QelUint>(pastEnd.size()), types, &count),
            QEL_H264_RESULT_InvalidSei);
}

// One record of each parsed type, written by its writer, composed into one
// RBSP with an unparsed message between, and read back by index.
TEST(H264Sei, ParsesEveryPayloadWrittenByItsWriter) {
  const QelUint16 ids[] = {3, 300, 0, 65535};
  QelH264SeiLayersNotPresent notPresent;
  ASSERT_NE(QelH264SeiLayersNotPresentConstruct(&notPresent, 4, ids), nullptr);
  const QelUint8 dependencies[] = {0, 1, 7};
  const QelUint8 qualities[] = {0, 15, 3};
  QelH264SeiScalableNesting nesting;
  ASSERT_NE(QelH264SeiScalableNestingConstruct(&nesting, 0, 3, dependencies, qualities, 5), nullptr);
  QelH264SeiScalableNesting allLayers;
  ASSERT_NE(QelH264SeiScalableNestingConstruct(&allLayers, 1, 0, nullptr, nullptr, 0), nullptr);
  QelH264SeiTl0PicIdx tl0;
  QelH264SeiTl0PicIdxConstruct(&tl0, 201);
  QelH264SeiTlSwitchingPoint switching;
  ASSERT_NE(QelH264SeiTlSwitchingPointConstruct(&switching, 3, dependencies, qualities), nullptr);
  QelH264SeiDisplayOrientation orientation;
  QelH264SeiDisplayOrientationConstruct(&orientation, 0, 1, 0, 16384, 1000);
  QelH264SeiDisplayOrientation cancelled;
  QelH264SeiDisplayOrientationConstruct(&cancelled, 1, 0, 0, 0, 0);
  CountingAllocator allocator;
  QelH264ScalabilityInfo info;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&info, 3, allocator), nullptr);
  info.layers[2]->frm_size_info_present_flag = 1;
  info.layers[2]->frm_width_in_mbs_minus1 = 79;

  const Bytes rbsp = ComposeSei({
      {28, [&](QelBitstream* c) { return QelH264SeiLayersNotPresentWrite(&notPresent, c); }},
      {30, [&](QelBitstream* c) { return QelH264SeiScalableNestingWrite(&nesting, c); }},
      {30, [&](QelBitstream* c) { return QelH264SeiScalableNestingWrite(&allLayers, c); }},
      {1, RawPayload({1, 2, 3})},
      {34, [&](QelBitstream* c) { return QelH264SeiTl0PicIdxWrite(&tl0, c); }},
      {35, [&](QelBitstream* c) { return QelH264SeiTlSwitchingPointWrite(&switching, c); }},
      {47, [&](QelBitstream* c) { return QelH264SeiDisplayOrientationWrite(&orientation, c); }},
      {47, [&](QelBitstream* c) { return QelH264SeiDisplayOrientationWrite(&cancelled, c); }},
      {24, [&](QelBitstream* c) { return QelH264ScalabilityInfoWrite(&info, c); }},
  });
  const QelUint length = static_cast<QelUint>(rbsp.size());
  auto parse = [&](QelUint index, QelUint type, void* record) {
    return QelH264SeiParsePayloadAt(rbsp.data(), length, index, type, record);
  };

  QelH264SeiLayersNotPresent notPresentRead{};
  EXPECT_EQ(parse(0, 28, &notPresentRead), 0u);
  EXPECT_EQ(std::memcmp(&notPresentRead, &notPresent, sizeof(notPresent)), 0);
  QelH264SeiScalableNesting nestingRead{};
  EXPECT_EQ(parse(1, 30, &nestingRead), 0u);
  EXPECT_EQ(std::memcmp(&nestingRead, &nesting, sizeof(nesting)), 0);
  QelH264SeiScalableNesting allLayersRead{};
  EXPECT_EQ(parse(2, 30, &allLayersRead), 0u);
  EXPECT_EQ(allLayersRead.all_layer_representations_in_au_flag, 1);
  EXPECT_EQ(parse(3, 1, nullptr), 0u);  // a type that is not parsed
  QelH264SeiTl0PicIdx tl0Read{};
  EXPECT_EQ(parse(4, 34, &tl0Read), 0u);
  EXPECT_EQ(QelH264SeiTl0PicIdxGet(&tl0Read), 201);
  QelH264SeiTlSwitchingPoint switchingRead{};
  EXPECT_EQ(parse(5, 35, &switchingRead), 0u);
  EXPECT_EQ(std::memcmp(&switchingRead, &switching, sizeof(switching)), 0);
  QelH264SeiDisplayOrientation orientationRead{};
  EXPECT_EQ(parse(6, 47, &orientationRead), 0u);
  EXPECT_EQ(QelH264SeiDisplayOrientationGetRotationDegrees(&orientationRead), 90u);
  EXPECT_TRUE(QelH264SeiDisplayOrientationIsPersistent(&orientationRead));
  EXPECT_EQ(orientationRead.hor_flip, 1);
  QelH264SeiDisplayOrientation cancelledRead{};
  EXPECT_EQ(parse(7, 47, &cancelledRead), 0u);
  EXPECT_EQ(cancelledRead.display_orientation_cancel_flag, 1);
  QelH264ScalabilityInfo infoRead;
  ASSERT_NE(QelH264ScalabilityInfoConstruct(&infoRead, 1, allocator), nullptr);
  EXPECT_EQ(parse(8, 24, &infoRead), 0u);
  EXPECT_EQ(QelH264ScalabilityInfoGetNumLayers(&infoRead), 3u);
  EXPECT_EQ(QelH264ScalabilityLayerGetWidthInMbs(QelH264ScalabilityInfoGetLayer(&infoRead, 2)), 80u);

  EXPECT_EQ(parse(9, 24, &infoRead), 0u);                               // past the last message: nothing parsed
  EXPECT_EQ(parse(4, 35, &switchingRead), QEL_H264_RESULT_InvalidSei);  // not the type at that index

  // Every prefix: no read outside it.
  const QelUint types[] = {28, 30, 30, 1, 34, 35, 47, 47, 24};
  for (QelUint cut = 0; cut < length; ++cut) {
    const Bytes prefix(rbsp.begin(), rbsp.begin() + cut);
    for (QelUint index = 0; index < 9; ++index) {
      ExactReader copy(prefix);  // exact size on the heap
      union {
        QelH264SeiLayersNotPresent a;
        QelH264SeiScalableNesting b;
        QelH264SeiTl0PicIdx c;
        QelH264SeiTlSwitchingPoint d;
        QelH264SeiDisplayOrientation e;
      } record{};
      void* target = types[index] == 24 ? static_cast<void*>(&infoRead) : static_cast<void*>(&record);
      QelH264SeiParsePayloadAt(copy.get()->buffer, cut, index, types[index], target);
    }
    // A prefix that ends between messages scans as those messages.
    QelUint found[QEL_H264_SEI_MAX_MESSAGES];
    QelUint count = 0;
    ExactReader copy(prefix);
    if (QelH264SeiScanPayloadTypes(copy.get()->buffer, cut, found, &count) == 0) {
      ASSERT_LE(count, 9u) << cut;
      EXPECT_TRUE(std::equal(found, found + count, types)) << cut;
    }
  }
  QelH264ScalabilityInfoDestruct(&infoRead);
  QelH264ScalabilityInfoDestruct(&info);
}

TEST(H264Sei, RefusesPayloadsOfTheWrongSize) {
  struct Case {
    const char* name;
    QelUint type;
    Bytes payload;
  };
  const Case cases[] = {
      {"TL0 index with an IDR picture id", 34, {7, 0, 1}},
      {"layers not present with 192 layers", 28, BitsToBytes("00000000 11000001 1")},
      {"layers not present with a byte too many", 28, {0x80, 0x00}},
      {"nesting with 192 entries", 30, BitsToBytes("0 00000000 11000001")},
      {"empty layers not present", 28, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rbsp = ComposeSei({{c.type, RawPayload(c.payload)}});
    union {
      QelH264SeiLayersNotPresent a;
      QelH264SeiScalableNesting b;
      QelH264SeiTl0PicIdx c;
    } record{};
    EXPECT_EQ(QelH264SeiParsePayloadAt(rbsp.data(), static_cast<QelUint>(rbsp.size()), 0, c.type, &record),
              QEL_H264_RESULT_InvalidSei);
  }
  QelH264SeiLayersNotPresent none;
  ASSERT_NE(QelH264SeiLayersNotPresentConstruct(&none, 0, nullptr), nullptr);
  const Bytes rbsp = ComposeSei({{28, [&](QelBitstream* c) { return QelH264SeiLayersNotPresentWrite(&none, c); }}});
  EXPECT_EQ(rbsp, (Bytes{28, 1, 0xC0, 0x80}));  // ue(0) and its alignment in one byte
  EXPECT_EQ(QelH264SeiLayersNotPresentConstruct(&none, 192, nullptr), nullptr);
}

TEST(H264Sei, WritesLongSizesAsRunsOf0xFF) {
  QelUint16 ids[191];
  for (QelUint16 i = 0; i < 191; ++i) ids[i] = static_cast<QelUint16>(60000 + i);  // 31 bits each
  QelH264SeiLayersNotPresent record;
  ASSERT_NE(QelH264SeiLayersNotPresentConstruct(&record, 191, ids), nullptr);
  Bytes buffer(1024);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, buffer.data(), 1024, 0);
  const QelUint bits = QelH264SeiLayersNotPresentWrite(&record, &cursor);
  const QelUint payloadBytes = (15 + 191 * 31 + 7) / 8;
  EXPECT_EQ(bits, 8 * (payloadBytes + payloadBytes / 255 + 1));
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[payloadBytes / 255], payloadBytes % 255);
}

TEST(H264Sei, KeepsUserDataAndBoundsItsSizeBeforeAllocating) {
  CountingAllocator allocator;
  const QelUint8 uuid[16] = {'Z', 'o', 'k', 'e', 't', 'C', 'o', 'd', 'e', 'c', 'V', 'e', 'r', 'N', 'u', 'm'};
  const char* version = "4:4.1.12";
  QelH264SeiUserDataUnregistered record;
  ASSERT_NE(
      QelH264SeiUserDataUnregisteredConstruct(&record, uuid, reinterpret_cast<const QelUint8*>(version), 8, allocator),
      nullptr);
  const Bytes rbsp =
      ComposeSei({{5, [&](QelBitstream* c) { return QelH264SeiUserDataUnregisteredWrite(&record, c); }}});
  ASSERT_EQ(rbsp.size(), 2u + 16 + 8 + 1);
  EXPECT_EQ(rbsp[1], 24);

  struct Case {
    const char* name;
    Bytes bytes;  // from the payload size on
    QelUint payloadSize;
    QelUint bits;
    QelUint length;
  };
  Bytes whole(rbsp.begin() + 2, rbsp.end());
  const Case cases[] = {
      {"codec version", whole, 24, 192, 8},
      {"uuid only", Bytes(whole.begin(), whole.begin() + 16), 16, 128, 0},
      {"below the uuid", Bytes(whole.begin(), whole.begin() + 15), 15, 0, 0},
      {"size past the RBSP", whole, 255 * 40 + 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelH264SeiUserDataUnregistered read;
    QelH264SeiUserDataUnregisteredConstructEmpty(&read, allocator);
    const QelSizeT allocationsBefore = allocator.allocations();
    ExactReader reader(c.bytes);
    EXPECT_EQ(QelH264SeiUserDataUnregisteredRead(&read, reader.get(), c.payloadSize), c.bits);
    if (c.bits != 0) {
      EXPECT_EQ(read.length, c.length);
      EXPECT_EQ(std::memcmp(read.uuid, uuid, 16), 0);
      EXPECT_EQ(std::memcmp(read.data, version, c.length), 0);
    } else {
      EXPECT_EQ(allocator.allocations(), allocationsBefore);
    }
    QelH264SeiUserDataUnregisteredDestruct(&read);
  }

  QelH264SeiUserDataUnregistered copy;
  QelH264SeiUserDataUnregisteredConstructEmpty(&copy, allocator);
  ASSERT_NE(QelH264SeiUserDataUnregisteredCopy(&copy, &record), nullptr);
  EXPECT_EQ(std::memcmp(copy.data, version, 8), 0);
  EXPECT_NE(copy.data, record.data);
  QelH264SeiUserDataUnregisteredDestruct(&copy);

  // 238 bytes of data fit the one size byte; 239 would make it 255.
  for (QelUint length : {238u, 239u}) {
    QelH264SeiUserDataUnregistered large;
    ASSERT_NE(QelH264SeiUserDataUnregisteredConstruct(&large, uuid, nullptr, length, allocator), nullptr);
    Bytes buffer(512);
    QelBitstream cursor;
    QelBitstreamConstruct(&cursor, buffer.data(), 512, 0);
    EXPECT_EQ(QelH264SeiUserDataUnregisteredWrite(&large, &cursor), length == 238 ? 8 * (17 + length) : 0u);
    QelH264SeiUserDataUnregisteredDestruct(&large);
  }
  QelH264SeiUserDataUnregisteredDestruct(&record);
}

TEST(H264Sei, RecordsAnswerWithoutARecord) {
  EXPECT_EQ(QelH264SeiLayersNotPresentGetCount(nullptr), 0xFFFF);
  EXPECT_EQ(QelH264SeiLayersNotPresentGetLayerId(nullptr, 0), 255);
  EXPECT_EQ(QelH264SeiLayersNotPresentSetCount(nullptr, 1), nullptr);
  EXPECT_EQ(QelH264SeiTl0PicIdxSet(nullptr, 1), nullptr);
  EXPECT_EQ(QelH264SeiLayersNotPresentAssign(nullptr, nullptr), nullptr);
  QelH264SeiLayersNotPresent record;
  const QelUint16 ids[] = {7, 8};
  QelH264SeiLayersNotPresentConstruct(&record, 2, ids);
  QelH264SeiLayersNotPresentSetLayerId(&record, 2, 99);  // past the count: ignored
  QelH264SeiLayersNotPresentSetLayerId(&record, 1, 9);
  EXPECT_EQ(QelH264SeiLayersNotPresentGetLayerId(&record, 1), 9);
  EXPECT_EQ(QelH264SeiLayersNotPresentGetLayerId(&record, 2), 0);
  EXPECT_EQ(QelH264SeiLayersNotPresentGetLayerId(&record, 500), 255);
}

}  // namespace

// The JPEG decoder on small streams written here: the statuses of refused
// headers and entropy data, checked Huffman and quantisation tables, the
// example tables for streams without DHT, restart markers, and the edge
// MCUs of odd sizes, which write their last chroma column and row.
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoCommon.h"
#include "Video/Tests/QelJpegTestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qel::video::test::Append;
using qel::video::test::Bits;
using qel::video::test::Bytes;
using qel::video::test::Header;
using qel::video::test::Headers;
using qel::video::test::Picture;
using qel::video::test::ZeroMcu;

constexpr QelUint8 kStuffed[2] = {0xFF, 0x00};

QelInt HeaderStatus(const Bytes& stream) {
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, stream.data(), stream.size());
  return QelJpegDecoderReadHeaders(&decoder);
}

class JpegDecoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelVideoCommonInitialize()); }  // the inverse transform's slot
  void TearDown() override { QelVideoCommonUninitialize(); }

  // Decodes into planes filled with 0; true when the decoder says so.
  bool Decode(const Bytes& stream, QelUint width, QelUint height, QelUint pitch) {
    y = Bytes(pitch * height, 0);
    u = Bytes((pitch / 2) * ((height + 1) / 2), 0);
    v = u;
    return QelJpegToI420_(stream.data(), stream.size(), y.data(), static_cast<QelInt>(pitch), u.data(),
                          static_cast<QelInt>(pitch / 2), v.data(), static_cast<QelInt>(pitch / 2), width, height);
  }
  Bytes y, u, v;
};

TEST_F(JpegDecoder, StatusesOfRefusedHeaders) {
  struct Case {
    const char* name;
    Header header;
    QelInt status;
  } cases[] = {
      {"baseline", Header{}, QEL_JPEGSTATUS_Ok},
      {"progressive", Header{0xC2}, QEL_JPEGSTATUS_UnsupportedFrameType},
      {"12-bit samples", Header{0xC0, 12}, QEL_JPEGSTATUS_UnsupportedPrecision},
      {"grey", Header{0xC0, 8, 1}, QEL_JPEGSTATUS_UnsupportedComponents},
      {"luma 3 x 1", Header{0xC0, 8, 3, 0x31}, QEL_JPEGSTATUS_UnsupportedLumaSampling},
      {"chroma 2 x 1", Header{0xC0, 8, 3, 0x22, 0x21}, QEL_JPEGSTATUS_UnsupportedChromaSampling},
      {"sampling factor 0", Header{0xC0, 8, 3, 0x02}, QEL_JPEGSTATUS_InvalidHeader},
      {"no width", Header{0xC0, 8, 3, 0x22, 0x11, 0}, QEL_JPEGSTATUS_InvalidHeader},
      {"wider than any picture", Header{0xC0, 8, 3, 0x22, 0x11, 16385}, QEL_JPEGSTATUS_InvalidHeader},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, HeaderStatus(Headers(c.header))) << c.name;
  EXPECT_EQ(QEL_JPEGSTATUS_MissingStartOfImage, HeaderStatus(Bytes{0xFF, 0xD9}));
  const Bytes whole = Headers(Header{});
  EXPECT_EQ(QEL_JPEGSTATUS_UnexpectedEnd, HeaderStatus(Bytes(whole.begin(), whole.begin() + 30)));
  EXPECT_EQ(QEL_JPEGSTATUS_InvalidDecoder, QelJpegDecoderGetStatus(nullptr));
  EXPECT_STREQ("Unsupported frame type", QelJpegStatusToCStr(4));
  EXPECT_STREQ("Unknown error", QelJpegStatusToCStr(13));
}

TEST_F(JpegDecoder, HuffmanTablesAreChecked) {
  const Bytes base = Headers(Header{});
  const auto withTable = [&](std::initializer_list<int> counts, int values) {
    Bytes table{0xFF, 0xC4};
    const int length = 2 + 1 + 16 + values;
    Append(table, {length >> 8, length & 0xFF, 0x00});
    for (int count : counts) table.push_back(static_cast<QelUint8>(count));
    for (int i = 0; i < values; ++i) table.push_back(static_cast<QelUint8>(i));
    Bytes stream(base.begin(), base.begin() + 2);
    stream.insert(stream.end(), table.begin(), table.end());
    stream.insert(stream.end(), base.begin() + 2, base.end());
    return stream;
  };
  EXPECT_EQ(QEL_JPEGSTATUS_Ok, HeaderStatus(withTable({0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 12)));
  // Three codes of one bit do not exist.
  EXPECT_EQ(QEL_JPEGSTATUS_InvalidHeader, HeaderStatus(withTable({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3)));
  // More than 256 symbols.
  EXPECT_EQ(QEL_JPEGSTATUS_InvalidHeader,
            HeaderStatus(withTable({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}, 257)));
}

TEST_F(JpegDecoder, SixteenBitQuantisationKeepsItsValue) {
  Bytes stream = Headers(Header{});
  // Replace the 8-bit table by a 16-bit one whose first value is 0x0102.
  Bytes wide{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x83, 0x10};
  for (int i = 0; i < 64; ++i) Append(wide, {0x01, 0x02});
  wide.insert(wide.end(), stream.begin() + 2 + 4 + 65, stream.end());
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, wide.data(), wide.size());
  ASSERT_EQ(QEL_JPEGSTATUS_Ok, QelJpegDecoderReadHeaders(&decoder));
  EXPECT_EQ(0x0102, decoder.quantization[0][0]);
}

TEST_F(JpegDecoder, ExampleTablesDecodeAStreamWithoutDht) {
  ASSERT_TRUE(Decode(Picture(Header{}, 1, 4), 16, 16, 16));
  EXPECT_EQ(Bytes(256, 128), y);
  EXPECT_EQ(Bytes(64, 128), u);
  EXPECT_EQ(Bytes(64, 128), v);
}

TEST_F(JpegDecoder, HorizontalLumaPairsGiveEvenChromaRows) {
  // 4:2:2 as luma 2 x 1: 16 x 8 MCUs; a 24 x 8 picture is one whole MCU and one of 8 columns.
  Header h;
  h.width = 24;
  h.height = 8;
  h.lumaFactors = 0x21;
  ASSERT_TRUE(Decode(Picture(h, 2, 2), 24, 8, 32));
  for (QelUint r = 0; r < 8; ++r)
    for (QelUint c = 0; c < 32; ++c) EXPECT_EQ(c < 24 ? 128 : 0, y[r * 32 + c]) << r << " " << c;
  for (QelUint r = 0; r < 4; ++r)
    for (QelUint c = 0; c < 16; ++c) EXPECT_EQ(c < 12 ? 128 : 0, u[r * 16 + c]) << r << " " << c;
}

TEST_F(JpegDecoder, OddEdgesWriteTheirLastChromaColumnAndRow) {
  // 9 x 9 at 4:4:4 (8 x 8 MCUs): 2 x 2 MCUs; the chroma plane is 5 x 5.
  Header h;
  h.width = h.height = 9;
  h.lumaFactors = 0x11;
  ASSERT_TRUE(Decode(Picture(h, 4, 1), 9, 9, 16));
  for (QelUint r = 0; r < 9; ++r)
    for (QelUint c = 0; c < 16; ++c) EXPECT_EQ(c < 9 ? 128 : 0, y[r * 16 + c]) << r << " " << c;
  for (QelUint r = 0; r < 5; ++r)
    for (QelUint c = 0; c < 8; ++c) EXPECT_EQ(c < 5 ? 128 : 0, u[r * 8 + c]) << r << " " << c;
}

TEST_F(JpegDecoder, RestartMarkersInAnyOrder) {
  Header h;
  h.width = 32;
  h.restartInterval = 1;
  Bytes stream = Headers(h);
  for (int marker : {-1, 0xD3}) {
    if (marker >= 0) Append(stream, {0xFF, marker});
    Bits bits;
    ZeroMcu(bits, 4);
    const Bytes data = bits.Take();
    stream.insert(stream.end(), data.begin(), data.end());
  }
  Append(stream, {0xFF, 0xD9});
  EXPECT_TRUE(Decode(stream, 32, 16, 32));
  // Without the marker between the MCUs.
  Bytes missing = Headers(h);
  Bits bits;
  ZeroMcu(bits, 4);
  Bytes data = bits.Take();
  missing.insert(missing.end(), data.begin(), data.end());
  missing.insert(missing.end(), data.begin(), data.end());
  Append(missing, {0xFF, 0xD9});
  EXPECT_FALSE(Decode(missing, 32, 16, 32));
}

// Codes that straddle a stuffed 0xFF byte, and codes longer than the
// decoder's lookahead, read as their values.
TEST_F(JpegDecoder, StuffedBytesAndLongCodes) {
  Bytes stream = Headers(Header{});
  Bits bits;
  // Luma DC category 8 and its difference +255, then three runs of 16 zeros
  // (11-bit codes; the first ends the second byte as 0xFF) and the end of
  // block; three blocks with no difference; chroma of 0.
  bits.Add("11111011111111");
  for (int run = 0; run < 3; ++run) bits.Add("11111111001");
  bits.Add("1010");
  for (int block = 0; block < 3; ++block) bits.Add("001010");
  bits.Add("00000000");
  const Bytes data = bits.Take();
  ASSERT_NE(data.end(), std::search(data.begin(), data.end(), kStuffed, kStuffed + 2));
  stream.insert(stream.end(), data.begin(), data.end());
  Append(stream, {0xFF, 0xD9});
  ASSERT_TRUE(Decode(stream, 16, 16, 16));
  // Flat: 128 + 255 scaled by 181/512 in each pass.
  EXPECT_EQ(Bytes(256, 159), y);
  EXPECT_EQ(Bytes(64, 128), u);
}

TEST_F(JpegDecoder, RefusedPictures) {
  const Bytes stream = Picture(Header{}, 1, 4);
  EXPECT_FALSE(Decode(stream, 16, 8, 16));                                    // another size
  EXPECT_FALSE(Decode(stream, 16, 16, 8));                                    // a pitch that cannot hold an MCU
  EXPECT_FALSE(Decode(Bytes(stream.begin(), stream.end() - 4), 16, 16, 16));  // truncated
  // A DNL segment inside the scan ends it.
  Bytes terminated = Headers(Header{});
  Append(terminated, {0xFF, 0xDC, 0x00, 0x04, 0x00, 0x10});
  EXPECT_FALSE(Decode(terminated, 16, 16, 16));
}

}  // namespace

// Colour conversion: the fixed points of each matrix both ways, coverage of
// odd sizes (written samples and untouched ones), flip, the 3-byte forms'
// bottom-right rule, the coefficient forms against the built-in matrices,
// and dither.
#include "Video/QelVideoColor.h"
#include "Video/QelVideoCommon.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::video::test::Bytes;
using qel::video::test::I420;

// A picture of pixels of `size` bytes, each pixel's bytes given.
Bytes Picture(QelUint width, QelUint height, const Bytes& pixel) {
  Bytes out;
  for (QelUint i = 0; i < width * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

void Convert(QelVideoRgbToYuvFunction convert, I420& out, const Bytes& src, QelUint bytesPerPixel, bool flip = false) {
  convert(out.y.data(), out.width, out.u.data(), out.chromaWidth, out.v.data(), out.chromaWidth, src.data(),
          out.width * bytesPerPixel, out.width, out.height, flip);
}

TEST(VideoColor, WhiteAndBlackToYuv) {
  struct Case {
    const char* name;
    QelVideoRgbToYuvFunction convert;
    QelUint bytes;
    Bytes pixel;
    QelUint8 y, u, v;
  } cases[] = {
      {"BT.601 white", QelBGRAToI420_C, 4, {255, 255, 255, 0}, 235, 128, 128},
      {"BT.601 black", QelARGBToI420_C, 4, {0, 0, 0, 0}, 16, 128, 128},
      {"BT.709 white", QelBGRAToI420UsingBT709_C, 4, {255, 255, 255, 9}, 235, 127, 128},
      {"BT.709 black", QelBGRAToI420UsingBT709_C, 4, {0, 0, 0, 9}, 16, 128, 128},
      {"raw white", QelRawToI420_C, 3, {255, 255, 255}, 235, 128, 128},
      {"24BG black", Qel24BGToI420_C, 3, {0, 0, 0}, 16, 128, 128},
  };
  for (const Case& c : cases) {
    I420 out(3, 3);
    Convert(c.convert, out, Picture(3, 3, c.pixel), c.bytes);
    EXPECT_EQ(Bytes(9, c.y), out.y) << c.name;
    EXPECT_EQ(Bytes(4, c.u), out.u) << c.name;
    EXPECT_EQ(Bytes(4, c.v), out.v) << c.name;
  }
}

TEST(VideoColor, ByteOrdersOfTheFourByteForms) {
  // Pure red in each order: R 255, G 0, B 0.
  struct Case {
    QelVideoRgbToYuvFunction convert;
    Bytes pixel;
  } cases[] = {{QelARGBToI420_C, {7, 255, 0, 0}},
               {QelABGRToI420_C, {7, 0, 0, 255}},
               {QelBGRAToI420_C, {0, 0, 255, 7}},
               {QelRGBAToI420_C, {255, 0, 0, 7}}};
  for (const Case& c : cases) {
    I420 out(2, 2);
    Convert(c.convert, out, Picture(2, 2, c.pixel), 4);
    // (33 x 255) >> 7 = 65; (-19 x 255) >> 7 = -38; (56 x 255) >> 7 = 111.
    EXPECT_EQ(Bytes(4, 81), out.y);
    EXPECT_EQ(Bytes(1, 90), out.u);
    EXPECT_EQ(Bytes(1, 239), out.v);
  }
}

TEST(VideoColor, OddSizesWriteExactlyThePicture) {
  for (QelVideoRgbToYuvFunction convert : {QelBGRAToI420_C, QelBGRAToI420UsingBT709_C}) {
    I420 out(3, 3);
    Bytes src = Picture(3, 3, {0, 0, 0, 0});
    // The last column white, the rest black: the odd column's chroma averages
    // its vertical pair; the bottom-right pixel converts on its own.
    for (QelUint r = 0; r < 3; ++r)
      for (int b = 0; b < 3; ++b) src[(r * 3 + 2) * 4 + b] = 255;
    Convert(convert, out, src, 4);
    EXPECT_EQ((Bytes{16, 16, 235, 16, 16, 235, 16, 16, 235}), out.y);
    EXPECT_EQ(128, out.v[1]);  // grey chroma for the white column
    EXPECT_EQ(out.u[1], out.u[3]);
  }
  // 3-byte forms: the bottom-right pixel copies the luma above it.
  Bytes src = Picture(3, 3, {10, 20, 30});
  src[8 * 3] = 250;
  src[8 * 3 + 1] = 250;
  src[8 * 3 + 2] = 250;
  I420 out(3, 3);
  Convert(Qel24BGToI420_C, out, src, 3);
  EXPECT_EQ(out.y[5], out.y[8]);
  EXPECT_EQ(out.u[0], out.u[3]);  // the average of equal neighbours
  I420 narrow(1, 3);
  Convert(QelRawToI420_C, narrow, Picture(1, 3, {255, 255, 255}), 3);
  EXPECT_EQ(Bytes(3, 235), narrow.y);  // one pixel wide: its own colour
  EXPECT_EQ(Bytes(2, 128), narrow.u);
}

TEST(VideoColor, FlipReadsABottomUpSource) {
  const QelUint width = 5, height = 3;
  Bytes src(width * height * 4);
  for (QelSizeT i = 0; i < src.size(); ++i) src[i] = static_cast<QelUint8>(i * 37 + 11);
  Bytes upsideDown(src.size());
  for (QelUint r = 0; r < height; ++r)
    std::copy(src.begin() + r * width * 4, src.begin() + (r + 1) * width * 4,
              upsideDown.begin() + (height - 1 - r) * width * 4);
  for (QelVideoRgbToYuvFunction convert : {QelARGBToI420_C, QelBGRAToI420UsingBT709_C}) {
    I420 plain(width, height), flipped(width, height);
    Convert(convert, plain, src, 4);
    Convert(convert, flipped, upsideDown, 4, true);
    EXPECT_EQ(plain.y, flipped.y);
    EXPECT_EQ(plain.u, flipped.u);
    EXPECT_EQ(plain.v, flipped.v);
  }
}

TEST(VideoColor, CoefficientFormsMatchTheBuiltInMatrices) {
  const QelUint width = 6, height = 4;
  Bytes src(width * height * 4);
  for (QelSizeT i = 0; i < src.size(); ++i) src[i] = static_cast<QelUint8>(i * 53 + 7);
  const QelColorCoefficients bt709{{47, 157, 16, -26, -87, 112, 112, -102, -10}};
  I420 builtIn(width, height), general(width, height);
  Convert(QelBGRAToI420UsingBT709_C, builtIn, src, 4);
  QelBGRAToI420WithCoefficients_(general.y.data(), width, general.u.data(), 3, general.v.data(), 3, src.data(),
                                 width * 4, width, height, false, &bt709);
  EXPECT_EQ(builtIn.y, general.y);
  EXPECT_EQ(builtIn.u, general.u);
  EXPECT_EQ(builtIn.v, general.v);
  // Back: unit luma, no chroma: each channel is Y + ((128 - 16 x 256) >> 8) = Y - 16.
  const QelColorCoefficients unit{{256, 0, 0, 256, 0, 0, 256, 0, 0}};
  const Bytes y{100, 100, 100, 100}, u{50}, v{200};
  Bytes bgra(16, 0);
  QelI420ToBGRAGeneral_(y.data(), 2, u.data(), 1, v.data(), 1, bgra.data(), 8, 2, 2, &unit, 0);
  EXPECT_EQ((Bytes{84, 84, 84, 255, 84, 84, 84, 255, 84, 84, 84, 255, 84, 84, 84, 255}), bgra);
}

TEST(VideoColor, YuvToRgbFixedPoints) {
  struct Case {
    QelVideoYuvToRgbFunction convert;
    QelUint8 y;
    Bytes pixel;
  } cases[] = {
      {QelI420ToBGRA_C, 235, {254, 254, 254, 255}}, {QelI420ToBGRAUsingBT709_C, 235, {254, 255, 254, 255}},
      {QelI420ToBGRA_C, 16, {0, 0, 0, 255}},        {QelI420ToBGRAUsingBT709_C, 16, {0, 0, 0, 255}},
      {QelI420ToARGB_C, 235, {255, 254, 254, 254}}, {QelI420ToRGBA_C, 16, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const Bytes y(4, c.y), uv(1, 128);
    Bytes dst(16, 0);
    c.convert(y.data(), 2, uv.data(), 1, uv.data(), 1, dst.data(), 8, 2, 2, 0);
    EXPECT_EQ(Picture(2, 2, c.pixel), dst) << int{c.y};
  }
  // Distinct chroma lands in its byte: pure blue.
  const Bytes y(4, 41), u(1, 240), v(1, 110);
  Bytes abgr(16), bgra(16);
  QelI420ToABGR_C(y.data(), 2, u.data(), 1, v.data(), 1, abgr.data(), 8, 2, 2, 0);
  QelI420ToBGRA_C(y.data(), 2, u.data(), 1, v.data(), 1, bgra.data(), 8, 2, 2, 0);
  EXPECT_EQ(abgr[1], bgra[0]);
  EXPECT_EQ(abgr[3], bgra[2]);
  EXPECT_GT(bgra[0], 200);
  EXPECT_LT(bgra[2], 40);
  const Bytes y444(4, 235), uv444(4, 128);
  Bytes out444(16);
  QelI444ToBGRA_(y444.data(), 2, uv444.data(), 2, uv444.data(), 2, out444.data(), 8, 2, 2, 0);
  EXPECT_EQ(Picture(2, 2, {254, 254, 254, 255}), out444);
  QelI444ToBGRAUsingBT709_(y444.data(), 2, uv444.data(), 2, uv444.data(), 2, out444.data(), 8, 2, 2, 0);
  EXPECT_EQ(Picture(2, 2, {254, 255, 254, 255}), out444);
}

TEST(VideoColor, YuvToRgbWritesWholeBlocksOnly) {
  const Bytes y(3 * 3, 235), uv(2 * 2, 128);
  Bytes dst(3 * 3 * 4, 7);
  QelI420ToRGBA_C(y.data(), 3, uv.data(), 2, uv.data(), 2, dst.data(), 12, 3, 3, 0);
  for (QelUint r = 0; r < 3; ++r)
    for (QelUint c = 0; c < 3; ++c) EXPECT_EQ(r < 2 && c < 2 ? 254 : 7, dst[(r * 3 + c) * 4]) << r << c;
  Bytes single(8, 7);
  QelI420ToRGBA_C(y.data(), 2, uv.data(), 1, uv.data(), 1, single.data(), 8, 2, 1, 0);
  EXPECT_EQ(Bytes(8, 7), single);
}

TEST(VideoColor, RgbToI444) {
  const Bytes white = Picture(3, 2, {255, 255, 255, 0});
  Bytes y(6), u(6), v(6);
  QelBGRAToI444_(y.data(), 3, u.data(), 3, v.data(), 3, white.data(), 12, 3, 2, false);
  EXPECT_EQ(Bytes(6, 235), y);
  EXPECT_EQ(Bytes(6, 128), u);
  QelBGRAToI444UsingBT709_(y.data(), 3, u.data(), 3, v.data(), 3, white.data(), 12, 3, 2, false);
  EXPECT_EQ(Bytes(6, 127), u);
  const Bytes red = Picture(3, 2, {7, 255, 0, 0});
  QelARGBToI444General_(y.data(), 3, u.data(), 3, v.data(), 3, red.data(), 12, 3, 2, false, 1, 2, 3);
  EXPECT_EQ(Bytes(6, 81), y);
  EXPECT_EQ(Bytes(6, 239), v);
}

TEST(VideoColor, DitherStaysNearAndVariesBetweenCalls) {
  ASSERT_TRUE(QelVideoCommonInitialize());  // random start positions need the random pool
  const QelUint width = 32, height = 16;
  const Bytes y(width * height, 128), uv((width / 2) * (height / 2), 128);
  Bytes plain(width * height * 4), first(plain.size()), second(plain.size());
  QelI420ToBGRA_C(y.data(), width, uv.data(), width / 2, uv.data(), width / 2, plain.data(), width * 4, width, height,
                  0);
  QelI420ToBGRA_C(y.data(), width, uv.data(), width / 2, uv.data(), width / 2, first.data(), width * 4, width, height,
                  3);
  QelI420ToBGRA_C(y.data(), width, uv.data(), width / 2, uv.data(), width / 2, second.data(), width * 4, width, height,
                  3);
  EXPECT_NE(first, second);
  EXPECT_NE(plain, first);
  for (QelSizeT i = 0; i < plain.size(); ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(255, first[i]);
    } else {
      EXPECT_NEAR(plain[i], first[i], 40) << i;  // full luma noise and half chroma noise, scaled by the matrix
    }
  }
  QelVideoCommonUninitialize();
}

}  // namespace

// Our kernels beside libyuv's on the same pictures: ffmpeg test patterns
// (testsrc2, mandelbrot) when ffmpeg is there, and seeded noise. Packed YUV
// and planar kernels must agree exactly; the colour matrices are integer
// approximations of limited-range BT.601 and BT.709 on both sides and must
// agree within the bound each row states. Every comparison prints its
// largest and mean difference. libyuv runs its plain C code (MaskCpuFlags)
// so that the comparison does not depend on the machine.
#include "Video/QelVideoColor.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/QelVideoPlanar.h"
#include "Video/QelVideoResize.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qel::video::test::Bytes;
using qel::video::test::Noise;

constexpr int kWidth = 320, kHeight = 240;

struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference Compare(const Bytes& a, const Bytes& b) {
  Difference d;
  long total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int delta = std::abs(a[i] - b[i]);
    d.largest = std::max(d.largest, delta);
    total += delta;
  }
  d.mean = a.empty() ? 0 : static_cast<double>(total) / a.size();
  return d;
}

// A BGRA picture from ffmpeg's lavfi source, or empty when ffmpeg is not there.
Bytes Lavfi(const std::string& source) {
  const std::string command = "ffmpeg -v error -f lavfi -i " + source + "=size=" + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + " -frames:v 1 -f rawvideo -pix_fmt bgra - 2>/dev/null";
  Bytes picture(kWidth * kHeight * 4);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  const std::size_t read = std::fread(picture.data(), 1, picture.size(), pipe);
  pclose(pipe);
  return read == picture.size() ? picture : Bytes{};
}

struct Picture {
  std::string name;
  Bytes bgra;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  for (const char* source : {"testsrc2", "mandelbrot"}) {
    Bytes bgra = Lavfi(source);
    if (!bgra.empty()) {
      pictures.push_back({source, bgra});
    } else if (std::getenv("CI") != nullptr) {
      ADD_FAILURE() << "ffmpeg could not make " << source;
    }
  }
  pictures.push_back({"noise", Noise(kWidth * kHeight * 4, 7)});
  return pictures;
}

struct I420 {
  Bytes y = Bytes(kWidth * kHeight), u = Bytes(kWidth * kHeight / 4), v = Bytes(kWidth * kHeight / 4);
};

// A pixel format in its byte order, as one picture of the BGRA source.
Bytes Reorder(const Bytes& bgra, std::initializer_list<int> order) {
  Bytes out;
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    for (int index : order) out.push_back(bgra[i + index]);
  return out;
}

// Limited-range YUV to RGB in floating point, the matrices themselves.
struct Exact {
  double luma, rFromV, gFromU, gFromV, bFromU;
};
constexpr Exact kBt601{255.0 / 219, 1.402 * 255 / 224, 0.344136 * 255 / 224, 0.714136 * 255 / 224, 1.772 * 255 / 224};
constexpr Exact kBt709{255.0 / 219, 1.5748 * 255 / 224, 0.187324 * 255 / 224, 0.468124 * 255 / 224, 1.8556 * 255 / 224};

Bytes ExactRgb(const I420& yuv, const Exact& m, bool rgba) {
  Bytes out(kWidth * kHeight * 4);
  const auto clamp = [](double x) { return static_cast<QelUint8>(std::min(255.0, std::max(0.0, x + 0.5))); };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double l = m.luma * (yuv.y[y * kWidth + x] - 16);
      const double u = yuv.u[(y / 2) * (kWidth / 2) + x / 2] - 128, v = yuv.v[(y / 2) * (kWidth / 2) + x / 2] - 128;
      QelUint8* p = &out[(y * kWidth + x) * 4];
      p[rgba ? 0 : 2] = clamp(l + m.rFromV * v);
      p[1] = clamp(l - m.gFromU * u - m.gFromV * v);
      p[rgba ? 2 : 0] = clamp(l + m.bFromU * u);
      p[3] = 255;
    }
  }
  return out;
}

class VideoLibyuv : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { libyuv::MaskCpuFlags(1); }  // plain C only
  static void TearDownTestSuite() { libyuv::MaskCpuFlags(0); }

  // Every comparison also keeps the mean difference below one step.
  static void Expect(const char* what, const Bytes& ours, const Bytes& theirs, int bound) {
    const Difference d = Compare(ours, theirs);
    std::printf("%-36s largest %d, mean %.3f\n", what, d.largest, d.mean);
    EXPECT_LE(d.largest, bound) << what;
    EXPECT_LT(d.mean, 1.0) << what;
  }
};

TEST_F(VideoLibyuv, RgbToI420) {
  struct Case {
    const char* name;
    QelVideoRgbToYuvFunction ours;
    int (*theirs)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
    std::initializer_list<int> order;  // of B, G, R, A (0..3) in the format's bytes
    int lumaBound, chromaBound;
  } cases[] = {
      // 7-bit coefficients without rounding beside 8-bit ones with rounding.
      {"BGRA (libyuv ARGB)", QelBGRAToI420_C, libyuv::ARGBToI420, {0, 1, 2, 3}, 2, 2},
      {"RGBA (libyuv ABGR)", QelRGBAToI420_C, libyuv::ABGRToI420, {2, 1, 0, 3}, 2, 2},
      // The same luma matrix; chroma averaged per pixel beside averaged colours.
      {"24BG (libyuv RGB24)", Qel24BGToI420_C, libyuv::RGB24ToI420, {0, 1, 2}, 1, 2},
      {"raw (libyuv RAW)", QelRawToI420_C, libyuv::RAWToI420, {2, 1, 0}, 1, 2},
  };
  for (const Picture& picture : Pictures()) {
    for (const Case& c : cases) {
      const Bytes src = Reorder(picture.bgra, c.order);
      const int stride = kWidth * static_cast<int>(c.order.size());
      I420 ours, theirs;
      c.ours(ours.y.data(), kWidth, ours.u.data(), kWidth / 2, ours.v.data(), kWidth / 2, src.data(), stride, kWidth,
             kHeight, false);
      c.theirs(src.data(), stride, theirs.y.data(), kWidth, theirs.u.data(), kWidth / 2, theirs.v.data(), kWidth / 2,
               kWidth, kHeight);
      const std::string name = picture.name + " " + c.name;
      Expect((name + " Y").c_str(), ours.y, theirs.y, c.lumaBound);
      Expect((name + " U").c_str(), ours.u, theirs.u, c.chromaBound);
      Expect((name + " V").c_str(), ours.v, theirs.v, c.chromaBound);
    }
  }
}

TEST_F(VideoLibyuv, I420ToRgb) {
  struct Case {
    const char* name;
    QelVideoYuvToRgbFunction ours;
    int (*theirs)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
    int bound;
    const Exact& exact;
  } cases[] = {
      {"BT.601 BGRA (libyuv I420ToARGB)", QelI420ToBGRA_C, libyuv::I420ToARGB, 3, kBt601},
      {"BT.601 RGBA (libyuv I420ToABGR)", QelI420ToRGBA_C, libyuv::I420ToABGR, 3, kBt601},
      // libyuv's BT.709 constants differ more from the matrix than ours do:
      // the exact matrix below is the tighter check.
      {"BT.709 BGRA (libyuv H420ToARGB)", QelI420ToBGRAUsingBT709_C, libyuv::H420ToARGB, 12, kBt709},
  };
  for (const Picture& picture : Pictures()) {
    I420 yuv;
    libyuv::ARGBToI420(picture.bgra.data(), kWidth * 4, yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(),
                       kWidth / 2, kWidth, kHeight);
    for (const Case& c : cases) {
      Bytes ours(kWidth * kHeight * 4), theirs(ours.size());
      c.ours(yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(), kWidth / 2, ours.data(), kWidth * 4, kWidth,
             kHeight, 0);
      c.theirs(yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(), kWidth / 2, theirs.data(), kWidth * 4,
               kWidth, kHeight);
      Expect((picture.name + " " + c.name).c_str(), ours, theirs, c.bound);
      const bool rgba = c.ours == QelI420ToRGBA_C;
      Expect((picture.name + " " + c.name + " beside the exact matrix").c_str(), ours, ExactRgb(yuv, c.exact, rgba), 3);
    }
  }
}

TEST_F(VideoLibyuv, PackingAgreesExactly) {
  for (const Picture& picture : Pictures()) {
    I420 yuv;
    libyuv::ARGBToI420(picture.bgra.data(), kWidth * 4, yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(),
                       kWidth / 2, kWidth, kHeight);
    struct Pack {
      const char* name;
      QelVideoI420ToPackedFunction ours;
      int (*theirsPack)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
    } packs[] = {{"YUY2", QelI420ToYUY2_C, libyuv::I420ToYUY2}, {"UYVY", QelI420ToUYVY_C, libyuv::I420ToUYVY}};
    for (const Pack& p : packs) {
      Bytes ours(kWidth * kHeight * 2), theirs(ours.size());
      p.ours(yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(), kWidth / 2, ours.data(), kWidth * 2, kWidth,
             kHeight, 0);
      p.theirsPack(yuv.y.data(), kWidth, yuv.u.data(), kWidth / 2, yuv.v.data(), kWidth / 2, theirs.data(), kWidth * 2,
                   kWidth, kHeight);
      Expect((picture.name + " I420 to " + p.name).c_str(), ours, theirs, 0);
    }
  }
}

TEST_F(VideoLibyuv, UnpackingAgreesExactly) {
  // Noise exercises the chroma average of every row pair.
  const Bytes packed = Noise(kWidth * kHeight * 2, 11);
  const struct {
    const char* name;
    QelVideoPackedToI420Function ours;
    int (*theirs)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
  } unpacks[] = {{"YUY2", QelYUY2ToI420_C, libyuv::YUY2ToI420}, {"UYVY", QelUYVYToI420_C, libyuv::UYVYToI420}};
  for (const auto& p : unpacks) {
    I420 back, theirsBack;
    p.ours(back.y.data(), kWidth, back.u.data(), kWidth / 2, back.v.data(), kWidth / 2, packed.data(), kWidth * 2,
           kWidth, kHeight, false);
    p.theirs(packed.data(), kWidth * 2, theirsBack.y.data(), kWidth, theirsBack.u.data(), kWidth / 2,
             theirsBack.v.data(), kWidth / 2, kWidth, kHeight);
    Expect((std::string(p.name) + " to I420 Y").c_str(), back.y, theirsBack.y, 0);
    Expect((std::string(p.name) + " to I420 U").c_str(), back.u, theirsBack.u, 0);
    Expect((std::string(p.name) + " to I420 V").c_str(), back.v, theirsBack.v, 0);
  }
}

TEST_F(VideoLibyuv, PlanarAgreesExactly) {
  const Bytes plane = Noise(kWidth * kHeight, 3);
  const struct {
    QelInt degrees;
    libyuv::RotationMode mode;
  } rotations[] = {{90, libyuv::kRotate90}, {180, libyuv::kRotate180}, {270, libyuv::kRotate270}};
  for (const auto& r : rotations) {
    const int dstStride = r.degrees == 180 ? kWidth : kHeight;
    Bytes ours(plane.size()), theirs(plane.size());
    QelPlanarRotation_C(plane.data(), kWidth, ours.data(), dstStride, kWidth, kHeight, r.degrees);
    libyuv::RotatePlane(plane.data(), kWidth, theirs.data(), dstStride, kWidth, kHeight, r.mode);
    Expect(("rotation " + std::to_string(r.degrees)).c_str(), ours, theirs, 0);
  }
  Bytes u(plane.size() / 2), v(u.size()), theirsU(u.size()), theirsV(u.size());
  QelPlanarUVDeinterlace_C(plane.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2, kWidth / 2, kHeight);
  libyuv::SplitUVPlane(plane.data(), kWidth, theirsU.data(), kWidth / 2, theirsV.data(), kWidth / 2, kWidth / 2,
                       kHeight);
  Expect("interleaved chroma split U", u, theirsU, 0);
  Expect("interleaved chroma split V", v, theirsV, 0);
  Bytes mirrored(plane.size()), theirsMirrored(plane.size());
  QelPlanarMirror_(plane.data(), kWidth, mirrored.data(), kWidth, kWidth, kHeight);
  libyuv::MirrorPlane(plane.data(), kWidth, theirsMirrored.data(), kWidth, kWidth, kHeight);
  Expect("mirror", mirrored, theirsMirrored, 0);
  // Halving by the rounded average of each 2x2 square is libyuv's box filter at 2:1.
  Bytes half(plane.size() / 4), theirsHalf(half.size());
  QelResizeBlk4To1_C(plane.data(), kWidth, half.data(), kWidth / 2, kWidth / 2, kHeight / 2);
  libyuv::ScalePlane(plane.data(), kWidth, kWidth, kHeight, theirsHalf.data(), kWidth / 2, kWidth / 2, kHeight / 2,
                     libyuv::kFilterBox);
  Expect("2:1 average", half, theirsHalf, 0);
}

}  // namespace

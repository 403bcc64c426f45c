#include "Video/QelVideoColor.h"

#include "Os/QelRandom.h"
#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/QelVideoDitherNoise.h"

#include <algorithm>

namespace {

using qel::video::Row;

QelUint8 Clamp(QelInt value) { return static_cast<QelUint8>(std::clamp(value, 0, 255)); }
QelInt Average(QelInt a, QelInt b) { return (a + b + 1) >> 1; }

struct Rgb {
  QelInt r, g, b;
};

Rgb Average(const Rgb& a, const Rgb& b) { return {Average(a.r, b.r), Average(a.g, b.g), Average(a.b, b.b)}; }

// Where R, G and B sit in a pixel of `size` bytes.
struct PixelLayout {
  QelUint size, red, green, blue;
};

// Rows of a source picture, top-down whatever the memory order.
struct Source {
  const QelUint8* pixels;
  QelInt stride;
  QelUint height;
  bool flip;
  PixelLayout layout;

  Rgb At(QelUint x, QelUint y) const {
    const QelUint8* p = Row(pixels, stride, flip ? height - 1 - y : y) + QelSizeT{x} * layout.size;
    return {p[layout.red], p[layout.green], p[layout.blue]};
  }
};

// A matrix from R, G, B to Y, U and V, each row taken >> shift, then offset
// by 16 or 128 in 8 bits.
struct Matrix {
  QelInt y[3], u[3], v[3];
  QelInt shift;

  QelInt Apply(const QelInt (&row)[3], const Rgb& c) const {
    return (row[0] * c.r + row[1] * c.g + row[2] * c.b) >> shift;
  }
  QelUint8 Luma(const Rgb& c) const { return static_cast<QelUint8>(Apply(y, c) + 16); }
  QelUint8 U(const Rgb& c) const { return static_cast<QelUint8>(Apply(u, c) + 128); }
  QelUint8 V(const Rgb& c) const { return static_cast<QelUint8>(Apply(v, c) + 128); }
};

constexpr Matrix kBt601{{33, 64, 13}, {-19, -37, 56}, {56, -47, -9}, 7};
constexpr Matrix kBt709{{47, 157, 16}, {-26, -87, 112}, {112, -102, -10}, 8};
// Per pixel, the chroma kept signed until the block is averaged.
constexpr Matrix kBt601Precise{{66, 129, 25}, {-38, -74, 112}, {112, -94, -18}, 8};

struct Planes {
  QelUint8* y;
  QelInt yStride;
  QelUint8* u;
  QelInt uStride;
  QelUint8* v;
  QelInt vStride;

  void Luma(QelUint x, QelUint row, QelUint8 value) const { Row(y, yStride, row)[x] = value; }
  void Chroma(QelUint x, QelUint row, QelUint8 cu, QelUint8 cv) const {
    Row(u, uStride, row)[x] = cu;
    Row(v, vStride, row)[x] = cv;
  }
};

// 4-byte forms: each luma from its pixel, the chroma of a block from its
// colours averaged (vertical pairs first); odd edges average what they have.
void ToI420ByAveraging(const Planes& out, const Source& in, QelUint width, QelUint height, const Matrix& m) {
  const auto chroma = [&](QelUint cx, QelUint cy, const Rgb& c) { out.Chroma(cx, cy, m.U(c), m.V(c)); };
  for (QelUint py = 0; py < height / 2; ++py) {
    const QelUint top = 2 * py, bottom = top + 1;
    for (QelUint px = 0; px < width / 2; ++px) {
      const Rgb p0 = in.At(2 * px, top), p1 = in.At(2 * px + 1, top);
      const Rgb q0 = in.At(2 * px, bottom), q1 = in.At(2 * px + 1, bottom);
      out.Luma(2 * px, top, m.Luma(p0));
      out.Luma(2 * px + 1, top, m.Luma(p1));
      out.Luma(2 * px, bottom, m.Luma(q0));
      out.Luma(2 * px + 1, bottom, m.Luma(q1));
      chroma(px, py, Average(Average(p0, q0), Average(p1, q1)));
    }
    if (width % 2 != 0) {
      const Rgb p = in.At(width - 1, top), q = in.At(width - 1, bottom);
      out.Luma(width - 1, top, m.Luma(p));
      out.Luma(width - 1, bottom, m.Luma(q));
      chroma(width / 2, py, Average(p, q));
    }
  }
  if (height % 2 == 0) return;
  const QelUint last = height - 1;
  for (QelUint px = 0; px < width / 2; ++px) {
    const Rgb p0 = in.At(2 * px, last), p1 = in.At(2 * px + 1, last);
    out.Luma(2 * px, last, m.Luma(p0));
    out.Luma(2 * px + 1, last, m.Luma(p1));
    chroma(px, height / 2, Average(p0, p1));
  }
  if (width % 2 != 0) {
    const Rgb p = in.At(width - 1, last);
    out.Luma(width - 1, last, m.Luma(p));
    chroma(width / 2, height / 2, p);
  }
}

QelUint8 Biased(QelInt sum) { return Clamp(128 + sum); }

// 3-byte forms: every pixel converted, the signed chroma of a block averaged.
void ToI420PerPixel(const Planes& out, const Source& in, QelUint width, QelUint height) {
  const Matrix& m = kBt601Precise;
  const auto luma = [&](QelUint x, QelUint y) { out.Luma(x, y, m.Luma(in.At(x, y))); };
  const auto u = [&](QelUint x, QelUint y) { return m.Apply(m.u, in.At(x, y)); };
  const auto v = [&](QelUint x, QelUint y) { return m.Apply(m.v, in.At(x, y)); };
  // The chroma of up to two pixels in a row or column.
  const auto pair = [&](QelUint cx, QelUint cy, QelUint x0, QelUint y0, QelUint x1, QelUint y1) {
    out.Chroma(cx, cy, Biased((u(x0, y0) + u(x1, y1) + 1) >> 1), Biased((v(x0, y0) + v(x1, y1) + 1) >> 1));
  };
  for (QelUint py = 0; py < height / 2; ++py) {
    const QelUint top = 2 * py, bottom = top + 1;
    for (QelUint px = 0; px < width / 2; ++px) {
      const QelUint left = 2 * px, right = left + 1;
      luma(left, top);
      luma(right, top);
      luma(left, bottom);
      luma(right, bottom);
      out.Chroma(px, py, Biased((u(left, top) + u(right, top) + u(left, bottom) + u(right, bottom) + 2) >> 2),
                 Biased((v(left, top) + v(right, top) + v(left, bottom) + v(right, bottom) + 2) >> 2));
    }
    if (width % 2 != 0) {
      luma(width - 1, top);
      luma(width - 1, bottom);
      pair(width / 2, py, width - 1, top, width - 1, bottom);
    }
  }
  if (height % 2 == 0) return;
  const QelUint last = height - 1;
  for (QelUint px = 0; px < width / 2; ++px) {
    luma(2 * px, last);
    luma(2 * px + 1, last);
    pair(px, height / 2, 2 * px, last, 2 * px + 1, last);
  }
  if (width % 2 == 0) return;
  const QelUint cx = width / 2, cy = height / 2;
  if (width == 1 || height == 1) {
    // Nothing to the left or above: the pixel's own colour.
    luma(width - 1, last);
    pair(cx, cy, width - 1, last, width - 1, last);
    return;
  }
  out.Luma(width - 1, last, Row(out.y, out.yStride, last - 1)[width - 1]);
  out.Chroma(cx, cy,
             static_cast<QelUint8>(Average(Row(out.u, out.uStride, cy)[cx - 1], Row(out.u, out.uStride, cy - 1)[cx])),
             static_cast<QelUint8>(Average(Row(out.v, out.vStride, cy)[cx - 1], Row(out.v, out.vStride, cy - 1)[cx])));
}

void ToI444(const Planes& out, const Source& in, QelUint width, QelUint height, const Matrix& m) {
  for (QelUint y = 0; y < height; ++y) {
    for (QelUint x = 0; x < width; ++x) {
      const Rgb c = in.At(x, y);
      out.Luma(x, y, m.Luma(c));
      out.Chroma(x, y, m.U(c), m.V(c));
    }
  }
}

// The way back: a luma term per pixel and chroma terms per chroma sample.
struct Inverse {
  QelInt (*luma)(QelInt y, const QelColorCoefficients* k);
  Rgb (*chroma)(QelInt u, QelInt v, const QelColorCoefficients* k);
};

QelInt LumaTerm(QelInt y, const QelColorCoefficients*) { return (149 * y) >> 7; }
Rgb Bt601Terms(QelInt u, QelInt v, const QelColorCoefficients*) {
  return {((204 * v) >> 7) - 223, 135 - ((25 * u + 52 * v) >> 6), ((129 * u) >> 6) - 277};
}
Rgb Bt709Terms(QelInt u, QelInt v, const QelColorCoefficients*) {
  return {((229 * v) >> 7) - 248, 78 - ((14 * u + 34 * v) >> 6), ((135 * u) >> 6) - 289};
}
QelInt GeneralLuma(QelInt y, const QelColorCoefficients* k) { return (y * k->k[0]) >> 8; }
Rgb GeneralTerms(QelInt u, QelInt v, const QelColorCoefficients* k) {
  const auto term = [&](int row) {
    const QelInt* c = &k->k[3 * row];
    return (c[1] * (u - 128) + c[2] * (v - 128) - 16 * c[0] + 128) >> 8;
  };
  return {term(0), term(1), term(2)};
}

constexpr Inverse kFromBt601{LumaTerm, Bt601Terms};
constexpr Inverse kFromBt709{LumaTerm, Bt709Terms};
constexpr Inverse kFromGeneral{GeneralLuma, GeneralTerms};

// Byte positions of R, G, B and A in a 4-byte output pixel.
struct OutputLayout {
  int red, green, blue, alpha;
};
constexpr OutputLayout kArgb{1, 2, 3, 0};
constexpr OutputLayout kAbgr{3, 2, 1, 0};
constexpr OutputLayout kBgra{2, 1, 0, 3};
constexpr OutputLayout kRgba{0, 1, 2, 3};

struct YuvSource {
  const QelUint8* y;
  QelInt yStride;
  const QelUint8* u;
  QelInt uStride;
  const QelUint8* v;
  QelInt vStride;
};

// Noise positions of one call: random starts, luma rows R8 apart, chroma
// rows `chromaRow` apart (the luma's for I444).
class Dither {
 public:
  Dither(QelInt level, QelUint width, QelUint chromaRow)
      : on_(level != 0), level_(QelVideoDitherLevelMake(level)), lumaRow_((width + 7) / 8 * 8), chromaRow_(chromaRow) {
    if (!on_) return;
    // Any start is valid: the result of the draw does not matter.
    QelRandomGetBytes(start_, sizeof start_);
    start_[0] &= 0x3FF8;
    start_[1] &= QEL_VIDEO_DITHER_NOISE_MASK;
    start_[2] &= QEL_VIDEO_DITHER_NOISE_MASK;
  }
  QelInt Luma(QelUint8 y, QelUint x, QelUint row) const {
    return on_ ? QelVideoDitherLuma(&level_, y, start_[0] + row * lumaRow_ + x) : y;
  }
  QelInt Chroma(int plane, QelUint8 c, QelUint x, QelUint row) const {
    return on_ ? QelVideoDitherChroma(&level_, c, start_[plane] + row * chromaRow_ + x) : c;
  }

 private:
  bool on_;
  QelVideoDitherLevel level_;
  QelUint lumaRow_, chromaRow_;
  QelUint start_[3] = {};
};

void Store(QelUint8* pixel, const OutputLayout& layout, QelInt luma, const Rgb& terms) {
  pixel[layout.red] = Clamp(luma + terms.r);
  pixel[layout.green] = Clamp(luma + terms.g);
  pixel[layout.blue] = Clamp(luma + terms.b);
  pixel[layout.alpha] = 255;
}

// Whole 2x2 blocks, the chroma terms computed once per block.
void FromI420(const YuvSource& in, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt level,
              const Inverse& inverse, const QelColorCoefficients* k, const OutputLayout& layout) {
  const Dither dither(level, width, width / 2);
  for (QelUint cy = 0; cy < height / 2; ++cy) {
    for (QelUint cx = 0; cx < width / 2; ++cx) {
      const Rgb terms = inverse.chroma(dither.Chroma(1, Row(in.u, in.uStride, cy)[cx], cx, cy),
                                       dither.Chroma(2, Row(in.v, in.vStride, cy)[cx], cx, cy), k);
      for (QelUint y = 2 * cy; y < 2 * cy + 2; ++y) {
        for (QelUint x = 2 * cx; x < 2 * cx + 2; ++x) {
          const QelInt luma = inverse.luma(dither.Luma(Row(in.y, in.yStride, y)[x], x, y), k);
          Store(Row(dst, dstStride, y) + 4 * QelSizeT{x}, layout, luma, terms);
        }
      }
    }
  }
}

void FromI444(const YuvSource& in, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt level,
              const Inverse& inverse) {
  const Dither dither(level, width, (width + 7) / 8 * 8);
  for (QelUint y = 0; y < height; ++y) {
    for (QelUint x = 0; x < width; ++x) {
      const Rgb terms = inverse.chroma(dither.Chroma(1, Row(in.u, in.uStride, y)[x], x, y),
                                       dither.Chroma(2, Row(in.v, in.vStride, y)[x], x, y), nullptr);
      const QelInt luma = inverse.luma(dither.Luma(Row(in.y, in.yStride, y)[x], x, y), nullptr);
      Store(Row(dst, dstStride, y) + 4 * QelSizeT{x}, kBgra, luma, terms);
    }
  }
}

constexpr PixelLayout Four(QelUint red, QelUint green, QelUint blue) { return {4, red, green, blue}; }

}  // namespace

void QelARGBToI420General_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                           QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                           QelBool flip, QelUint redOffset, QelUint greenOffset, QelUint blueOffset) {
  ToI420ByAveraging({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride},
                    {src, srcStride, height, flip, Four(redOffset, greenOffset, blueOffset)}, width, height, kBt601);
}

#define QEL_VIDEO_DEFINE_RGB_TO_I420_(name, red, green, blue)                                                        \
  void name(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV, QelInt dstVStride, \
            const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelBool flip) {                    \
    QelARGBToI420General_(dstY, dstYStride, dstU, dstUStride, dstV, dstVStride, src, srcStride, width, height, flip, \
                          red, green, blue);                                                                         \
  }
QEL_VIDEO_DEFINE_RGB_TO_I420_(QelARGBToI420_C, 1, 2, 3)
QEL_VIDEO_DEFINE_RGB_TO_I420_(QelABGRToI420_C, 3, 2, 1)
QEL_VIDEO_DEFINE_RGB_TO_I420_(QelBGRAToI420_C, 2, 1, 0)
QEL_VIDEO_DEFINE_RGB_TO_I420_(QelRGBAToI420_C, 0, 1, 2)
#undef QEL_VIDEO_DEFINE_RGB_TO_I420_

void QelBGRAToI420UsingBT709_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                               QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                               QelBool flip) {
  ToI420ByAveraging({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride},
                    {src, srcStride, height, flip, Four(2, 1, 0)}, width, height, kBt709);
}

void QelBGRAToI420WithCoefficients_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride,
                                    QelUint8* dstV, QelInt dstVStride, const QelUint8* src, QelInt srcStride,
                                    QelUint width, QelUint height, QelBool flip,
                                    const QelColorCoefficients* coefficients) {
  const QelInt* k = coefficients->k;
  const Matrix m{{k[0], k[1], k[2]}, {k[3], k[4], k[5]}, {k[6], k[7], k[8]}, 8};
  ToI420ByAveraging({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride},
                    {src, srcStride, height, flip, Four(2, 1, 0)}, width, height, m);
}

void QelRawToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                    QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                    QelBool flip) {
  ToI420PerPixel({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, {src, srcStride, height, flip, {3, 0, 1, 2}},
                 width, height);
}

void Qel24BGToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip) {
  ToI420PerPixel({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, {src, srcStride, height, flip, {3, 2, 1, 0}},
                 width, height);
}

void QelARGBToI444General_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                           QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                           QelBool flip, QelUint redOffset, QelUint greenOffset, QelUint blueOffset) {
  ToI444({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride},
         {src, srcStride, height, flip, Four(redOffset, greenOffset, blueOffset)}, width, height, kBt601);
}

void QelBGRAToI444_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                    QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                    QelBool flip) {
  QelARGBToI444General_(dstY, dstYStride, dstU, dstUStride, dstV, dstVStride, src, srcStride, width, height, flip, 2, 1,
                        0);
}

void QelBGRAToI444UsingBT709_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                              QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                              QelBool flip) {
  ToI444({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, {src, srcStride, height, flip, Four(2, 1, 0)}, width,
         height, kBt709);
}

#define QEL_VIDEO_DEFINE_I420_TO_RGB_(name, inverse, layout)                                                         \
  void name(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride, const QelUint8* srcV,  \
            QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt dither) {      \
    FromI420({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither, inverse, \
             nullptr, layout);                                                                                       \
  }
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToARGB_C, kFromBt601, kArgb)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToABGR_C, kFromBt601, kAbgr)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToBGRA_C, kFromBt601, kBgra)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToRGBA_C, kFromBt601, kRgba)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToBGRAUsingBT709_C, kFromBt709, kBgra)
#undef QEL_VIDEO_DEFINE_I420_TO_RGB_

void QelI420ToBGRAGeneral_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                           const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                           QelUint height, const QelColorCoefficients* coefficients, QelInt dither) {
  FromI420({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither, kFromGeneral,
           coefficients, kBgra);
}

void QelI444ToBGRA_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                    const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                    QelUint height, QelInt dither) {
  FromI444({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither, kFromBt601);
}

void QelI444ToBGRAUsingBT709_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                              const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                              QelUint height, QelInt dither) {
  FromI444({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither, kFromBt709);
}

#include "Video/QelVideoColor.h"

#include "Os/QelRandom.h"
#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoPlanes.h"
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

  const QelUint8* RowAt(QelUint y) const { return Row(pixels, stride, flip ? height - 1 - y : y); }
  Rgb Pixel(const QelUint8* row, QelUint x) const {
    const QelUint8* p = row + QelSizeT{x} * layout.size;
    return {p[layout.red], p[layout.green], p[layout.blue]};
  }
  Rgb At(QelUint x, QelUint y) const { return Pixel(RowAt(y), x); }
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

struct Planes : qel::video::I420Planes {
  void Luma(QelUint x, QelUint row, QelUint8 value) const { Row(y, yStride, row)[x] = value; }
  void Chroma(QelUint x, QelUint row, QelUint8 cu, QelUint8 cv) const {
    Row(u, uStride, row)[x] = cu;
    Row(v, vStride, row)[x] = cv;
  }
};

// A built-in matrix, whose coefficients the compiler folds into the loops.
template <const Matrix& M>
struct Fixed {
  QelUint8 Luma(const Rgb& c) const { return M.Luma(c); }
  QelUint8 U(const Rgb& c) const { return M.U(c); }
  QelUint8 V(const Rgb& c) const { return M.V(c); }
};

// 4-byte forms: each luma from its pixel, the chroma of a block from its
// colours averaged (vertical pairs first); odd edges average what they have.
template <class Coefficients>
void ToI420ByAveraging(const Planes& out, const Source& in, QelUint width, QelUint height, const Coefficients& m) {
  const auto chroma = [&](QelUint cx, QelUint cy, const Rgb& c) { out.Chroma(cx, cy, m.U(c), m.V(c)); };
  for (QelUint py = 0; py < height / 2; ++py) {
    const QelUint top = 2 * py, bottom = top + 1;
    const QelUint8* upper = in.RowAt(top);
    const QelUint8* lower = in.RowAt(bottom);
    QelUint8* yUpper = Row(out.y, out.yStride, top);
    QelUint8* yLower = Row(out.y, out.yStride, bottom);
    QelUint8* u = Row(out.u, out.uStride, py);
    QelUint8* v = Row(out.v, out.vStride, py);
    for (QelUint px = 0; px < width / 2; ++px) {
      const QelUint x = 2 * px;
      const Rgb p0 = in.Pixel(upper, x), p1 = in.Pixel(upper, x + 1);
      const Rgb q0 = in.Pixel(lower, x), q1 = in.Pixel(lower, x + 1);
      yUpper[x] = m.Luma(p0);
      yUpper[x + 1] = m.Luma(p1);
      yLower[x] = m.Luma(q0);
      yLower[x + 1] = m.Luma(q1);
      const Rgb c = Average(Average(p0, q0), Average(p1, q1));
      u[px] = m.U(c);
      v[px] = m.V(c);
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

// The way back: a luma term per pixel and chroma terms per chroma sample;
// the general form reads the caller's matrix.
struct FromBt601 {
  static QelInt Luma(QelInt y, const QelColorCoefficients*) { return (149 * y) >> 7; }
  static Rgb Chroma(QelInt u, QelInt v, const QelColorCoefficients*) {
    return {((204 * v) >> 7) - 223, 135 - ((25 * u + 52 * v) >> 6), ((129 * u) >> 6) - 277};
  }
};
struct FromBt709 {
  static QelInt Luma(QelInt y, const QelColorCoefficients*) { return (149 * y) >> 7; }
  static Rgb Chroma(QelInt u, QelInt v, const QelColorCoefficients*) {
    return {((229 * v) >> 7) - 248, 78 - ((14 * u + 34 * v) >> 6), ((135 * u) >> 6) - 289};
  }
};
struct FromGeneral {
  static QelInt Luma(QelInt y, const QelColorCoefficients* k) { return (y * k->k[0]) >> 8; }
  static Rgb Chroma(QelInt u, QelInt v, const QelColorCoefficients* k) {
    const auto term = [&](int row) {
      const QelInt* c = &k->k[3 * row];
      return (c[1] * (u - 128) + c[2] * (v - 128) - 16 * c[0] + 128) >> 8;
    };
    return {term(0), term(1), term(2)};
  }
};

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

template <OutputLayout O>
void Store(QelUint8* pixel, QelInt luma, const Rgb& terms) {
  pixel[O.red] = Clamp(luma + terms.r);
  pixel[O.green] = Clamp(luma + terms.g);
  pixel[O.blue] = Clamp(luma + terms.b);
  pixel[O.alpha] = 255;
}

// Whole 2x2 blocks, the chroma terms computed once per block.
template <class Inverse, OutputLayout O, bool Dithered>
void FromI420Blocks(const YuvSource& in, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height,
                    const Dither& dither, const QelColorCoefficients* k) {
  for (QelUint cy = 0; cy < height / 2; ++cy) {
    const QelUint top = 2 * cy;
    const QelUint8* y0 = Row(in.y, in.yStride, top);
    const QelUint8* y1 = Row(in.y, in.yStride, top + 1);
    const QelUint8* u = Row(in.u, in.uStride, cy);
    const QelUint8* v = Row(in.v, in.vStride, cy);
    QelUint8* d0 = Row(dst, dstStride, top);
    QelUint8* d1 = Row(dst, dstStride, top + 1);
    for (QelUint cx = 0; cx < width / 2; ++cx) {
      const QelUint x = 2 * cx;
      if constexpr (Dithered) {
        const Rgb terms = Inverse::Chroma(dither.Chroma(1, u[cx], cx, cy), dither.Chroma(2, v[cx], cx, cy), k);
        Store<O>(d0 + 4 * x, Inverse::Luma(dither.Luma(y0[x], x, top), k), terms);
        Store<O>(d0 + 4 * x + 4, Inverse::Luma(dither.Luma(y0[x + 1], x + 1, top), k), terms);
        Store<O>(d1 + 4 * x, Inverse::Luma(dither.Luma(y1[x], x, top + 1), k), terms);
        Store<O>(d1 + 4 * x + 4, Inverse::Luma(dither.Luma(y1[x + 1], x + 1, top + 1), k), terms);
      } else {
        const Rgb terms = Inverse::Chroma(u[cx], v[cx], k);
        Store<O>(d0 + 4 * x, Inverse::Luma(y0[x], k), terms);
        Store<O>(d0 + 4 * x + 4, Inverse::Luma(y0[x + 1], k), terms);
        Store<O>(d1 + 4 * x, Inverse::Luma(y1[x], k), terms);
        Store<O>(d1 + 4 * x + 4, Inverse::Luma(y1[x + 1], k), terms);
      }
    }
  }
}

template <class Inverse, OutputLayout O>
void FromI420(const YuvSource& in, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt level,
              const QelColorCoefficients* k) {
  const Dither dither(level, width, width / 2);
  if (level != 0) {
    FromI420Blocks<Inverse, O, true>(in, dst, dstStride, width, height, dither, k);
  } else {
    FromI420Blocks<Inverse, O, false>(in, dst, dstStride, width, height, dither, k);
  }
}

template <class Inverse>
void FromI444(const YuvSource& in, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt level) {
  const Dither dither(level, width, (width + 7) / 8 * 8);
  for (QelUint y = 0; y < height; ++y) {
    for (QelUint x = 0; x < width; ++x) {
      const Rgb terms = Inverse::Chroma(dither.Chroma(1, Row(in.u, in.uStride, y)[x], x, y),
                                        dither.Chroma(2, Row(in.v, in.vStride, y)[x], x, y), nullptr);
      const QelInt luma = Inverse::Luma(dither.Luma(Row(in.y, in.yStride, y)[x], x, y), nullptr);
      Store<kBgra>(Row(dst, dstStride, y) + 4 * QelSizeT{x}, luma, terms);
    }
  }
}

constexpr PixelLayout Four(QelUint red, QelUint green, QelUint blue) { return {4, red, green, blue}; }

}  // namespace

void QelARGBToI420General_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                           QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                           QelBool flip, QelUint redOffset, QelUint greenOffset, QelUint blueOffset) {
  ToI420ByAveraging({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride},
                    {src, srcStride, height, flip, Four(redOffset, greenOffset, blueOffset)}, width, height,
                    Fixed<kBt601>());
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
                    {src, srcStride, height, flip, Four(2, 1, 0)}, width, height, Fixed<kBt709>());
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
    FromI420<inverse, layout>({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, \
                              dither, nullptr);                                                                      \
  }
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToARGB_C, FromBt601, kArgb)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToABGR_C, FromBt601, kAbgr)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToBGRA_C, FromBt601, kBgra)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToRGBA_C, FromBt601, kRgba)
QEL_VIDEO_DEFINE_I420_TO_RGB_(QelI420ToBGRAUsingBT709_C, FromBt709, kBgra)
#undef QEL_VIDEO_DEFINE_I420_TO_RGB_

void QelI420ToBGRAGeneral_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                           const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                           QelUint height, const QelColorCoefficients* coefficients, QelInt dither) {
  FromI420<FromGeneral, kBgra>({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height,
                               dither, coefficients);
}

void QelI444ToBGRA_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                    const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                    QelUint height, QelInt dither) {
  FromI444<FromBt601>({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither);
}

void QelI444ToBGRAUsingBT709_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                              const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                              QelUint height, QelInt dither) {
  FromI444<FromBt709>({srcY, srcYStride, srcU, srcUStride, srcV, srcVStride}, dst, dstStride, width, height, dither);
}

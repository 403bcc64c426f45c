#include "Video/QelVideoResize.h"

#include "Video/Private/QelVideoBlockWalk.h"

#include <algorithm>
#include <cstddef>

namespace {

using qel::video::Row;

// The source rows a 2:1 low-pass reads around a block of `rows` rows: rows
// outside the block come from memory only when the caller says they exist.
class RowSource {
 public:
  RowSource(const QelUint8* src, QelInt stride, QelUint rows, bool above, bool below)
      : src_(src), stride_(stride), rows_(static_cast<QelInt>(rows)), above_(above), below_(below) {}
  const QelUint8* At(QelInt row) const {
    if (row < 0 && !above_) row = 0;
    if (row >= rows_ && !below_) row = rows_ - 1;
    return src_ + static_cast<std::ptrdiff_t>(row) * stride_;
  }

 private:
  const QelUint8* src_;
  QelInt stride_;
  QelInt rows_;
  bool above_, below_;
};

QelInt Column(QelInt column, QelInt columns) { return std::clamp(column, 0, columns - 1); }

// One line of n samples `step` apart into m outputs `outStep` apart.
template <int Taps>
void ResampleLine(const QelUint8* line, std::ptrdiff_t step, QelUint n, QelUint8* out, std::ptrdiff_t outStep,
                  QelUint m, const QelInt8* coefficients, QelUint phaseCount, QelInt rounding, QelUint shift) {
  QelUint b = m, i = 0, phase = 0;
  const QelInt last = static_cast<QelInt>(n) - 1;
  for (QelUint k = 0; k < m; ++k) {
    while (b > m) {
      ++i;
      b -= m;
    }
    const QelInt8* c = coefficients + static_cast<std::size_t>(phase) * Taps;
    QelInt v = rounding;
    for (int t = 0; t < Taps; ++t) {
      const QelInt position = std::clamp(static_cast<QelInt>(i) - Taps / 2 + t, 0, last);
      v += c[t] * line[position * step];
    }
    v >>= shift & 31;
    const QelInt16 low = static_cast<QelInt16>(static_cast<QelUint16>(v));
    out[static_cast<std::ptrdiff_t>(k) * outStep] = static_cast<QelUint8>(std::clamp<QelInt>(low, 0, 255));
    b += n;
    if (++phase == phaseCount) phase = 0;
  }
}

template <int Taps>
void ResampleRows(const QelUint8* src, QelInt srcStride, QelUint srcWidth, QelUint rows, QelUint8* dst,
                  QelInt dstStride, QelUint dstWidth, const QelInt8* coefficients, QelUint phaseCount,
                  QelInt16 rounding, QelUint shift) {
  for (QelUint r = 0; r < rows; ++r) {
    ResampleLine<Taps>(Row(src, srcStride, r), 1, srcWidth, Row(dst, dstStride, r), 1, dstWidth, coefficients,
                       phaseCount, rounding, shift);
  }
}

template <int Taps>
void ResampleColumns(const QelUint8* src, QelInt srcStride, QelUint columns, QelUint srcHeight, QelUint8* dst,
                     QelInt dstStride, QelUint dstHeight, const QelInt8* coefficients, QelUint phaseCount,
                     QelInt16 rounding, QelUint shift) {
  for (QelUint c = 0; c < columns; ++c) {
    ResampleLine<Taps>(src + c, srcStride, srcHeight, dst + c, dstStride, dstHeight, coefficients, phaseCount, rounding,
                       shift);
  }
}

}  // namespace

void QelLpfResizeBlk4To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                           QelUint dstHeight, QelUint rowAboveReadable, QelUint rowBelowReadable) {
  static constexpr QelInt kWeights[4][4] = {{1, 2, 2, 1}, {2, 11, 11, 2}, {2, 11, 11, 2}, {1, 2, 2, 1}};
  const RowSource rows(src, srcStride, 2 * dstHeight, (rowAboveReadable & 0xFF) != 0, (rowBelowReadable & 0xFF) != 0);
  const QelInt columns = static_cast<QelInt>(2 * dstWidth);
  for (QelUint i = 0; i < dstHeight; ++i) {
    const QelUint8* r[4];
    for (QelInt k = 0; k < 4; ++k) r[k] = rows.At(static_cast<QelInt>(2 * i) - 1 + k);
    QelUint8* out = Row(dst, dstStride, i);
    // The first and last outputs reach past the block's side columns.
    const auto edge = [&](QelUint j) {
      QelInt sum = 32;
      for (QelInt k = 0; k < 4; ++k)
        for (QelInt c = 0; c < 4; ++c)
          sum += kWeights[k][c] * r[k][Column(static_cast<QelInt>(2 * j) - 1 + c, columns)];
      out[j] = static_cast<QelUint8>(sum >> 6);
    };
    edge(0);
    // Inside, the weights are outer rows 1 2 2 1 and inner rows 2 11 11 2:
    // each column's outer and inner sums weighted once for the output's side
    // columns (1 and 2) and once for its middle ones (2 and 11), a run of
    // columns at a time so that both loops run on many columns at once.
    constexpr QelUint kRun = 256;
    QelInt16 side[2 * kRun + 2], middle[2 * kRun + 2];
    for (std::size_t j0 = 1; j0 + 1 < dstWidth; j0 += kRun) {
      const std::size_t n = std::min<std::size_t>(kRun, dstWidth - 1 - j0), first = 2 * j0 - 1;
      const QelUint8 *r0 = r[0] + first, *r1 = r[1] + first, *r2 = r[2] + first, *r3 = r[3] + first;
      for (std::size_t x = 0; x < 2 * n + 2; ++x) {
        const QelInt outer = r0[x] + r3[x], inner = r1[x] + r2[x];
        side[x] = static_cast<QelInt16>(outer + 2 * inner);
        middle[x] = static_cast<QelInt16>(2 * outer + 11 * inner);
      }
      QelUint8* const at = out + j0;
      for (std::size_t k = 0; k < n; ++k)
        at[k] =
            static_cast<QelUint8>((side[2 * k] + middle[2 * k + 1] + middle[2 * k + 2] + side[2 * k + 3] + 32) >> 6);
    }
    if (dstWidth > 1) edge(dstWidth - 1);
  }
}

void QelLpfResizeBlk4To1Phase0_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                 QelUint dstWidth, QelUint dstHeight, QelUint rowsAboveReadable,
                                 QelUint rowBelowReadable) {
  if (dstWidth < 4 || dstHeight < 4) {
    for (QelUint i = 0; i < dstHeight; ++i)
      for (QelUint j = 0; j < dstWidth; ++j) Row(dst, dstStride, i)[j] = Row(src, srcStride, 2 * i)[2 * j];
    return;
  }
  static constexpr QelInt kBinomial[5] = {1, 4, 6, 4, 1};
  const RowSource rows(src, srcStride, 2 * dstHeight, (rowsAboveReadable & 0xFF) != 0, (rowBelowReadable & 0xFF) != 0);
  const QelInt columns = static_cast<QelInt>(2 * dstWidth);
  for (QelUint i = 0; i < dstHeight; ++i) {
    QelUint8* out = Row(dst, dstStride, i);
    for (QelUint j = 0; j < dstWidth; ++j) {
      QelInt sum = 128;
      for (QelInt r = -2; r <= 2; ++r) {
        const QelUint8* line = rows.At(static_cast<QelInt>(2 * i) + r);
        for (QelInt c = -2; c <= 2; ++c) {
          sum += kBinomial[r + 2] * kBinomial[c + 2] * line[Column(static_cast<QelInt>(2 * j) + c, columns)];
        }
      }
      out[j] = static_cast<QelUint8>(sum >> 8);
    }
  }
}

void QelResizeBlk4To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                        QelUint dstHeight) {
  for (QelUint i = 0; i < dstHeight; ++i) {
    const QelUint8* upper = Row(src, srcStride, 2 * i);
    const QelUint8* lower = Row(src, srcStride, 2 * i + 1);
    QelUint8* out = Row(dst, dstStride, i);
    // A size_t index, which cannot wrap, lets the compiler run many columns at once.
    for (std::size_t j = 0; j < dstWidth; ++j) {
      out[j] = static_cast<QelUint8>((upper[2 * j] + upper[2 * j + 1] + lower[2 * j] + lower[2 * j + 1] + 2) >> 2);
    }
  }
}

void QelResizeBlk9To4_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                       QelUint dstHeight) {
  for (QelUint m = 0; m < dstHeight / 2; ++m) {
    for (QelUint n = 0; n < dstWidth / 2; ++n) {
      const auto a = [&](QelUint r, QelUint c) -> QelInt { return Row(src, srcStride, 3 * m + r)[3 * n + c]; };
      // Each output weighs its corner 32, the two samples beside the corner
      // inside the block 12 each and the centre 8.
      const auto corner = [&](QelUint r, QelUint c) {
        return static_cast<QelUint8>((32 * a(r, c) + 12 * (a(r, 1) + a(1, c)) + 8 * a(1, 1) + 32) >> 6);
      };
      Row(dst, dstStride, 2 * m)[2 * n] = corner(0, 0);
      Row(dst, dstStride, 2 * m)[2 * n + 1] = corner(0, 2);
      Row(dst, dstStride, 2 * m + 1)[2 * n] = corner(2, 0);
      Row(dst, dstStride, 2 * m + 1)[2 * n + 1] = corner(2, 2);
    }
  }
}

void QelResizeBlk16To1_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint8* scratch,
                         QelUint dstWidth, QelUint dstHeight) {
  const QelUint width = 4 * dstWidth;
  for (QelUint i = 0; i < dstHeight; ++i) {
    const QelUint8* s0 = Row(src, srcStride, 4 * i);
    const QelUint8* s1 = Row(src, srcStride, 4 * i + 1);
    const QelUint8* s2 = Row(src, srcStride, 4 * i + 2);
    const QelUint8* s3 = Row(src, srcStride, 4 * i + 3);
    QelUint8* v = scratch + static_cast<std::size_t>(i) * width;
    for (QelUint x = 0; x < width; ++x) v[x] = static_cast<QelUint8>((s0[x] + 3 * s1[x] + 3 * s2[x] + s3[x] + 4) >> 3);
  }
  for (QelUint i = 0; i < dstHeight; ++i) {
    const QelUint8* v = scratch + static_cast<std::size_t>(i) * width;
    QelUint8* out = Row(dst, dstStride, i);
    for (QelUint j = 0; j < dstWidth; ++j) {
      out[j] = static_cast<QelUint8>((v[4 * j] + 3 * v[4 * j + 1] + 3 * v[4 * j + 2] + v[4 * j + 3] + 4) >> 3);
    }
  }
}

void QelResizeBlk16To9_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dstWidth,
                         QelUint dstHeight) {
  for (QelUint m = 0; m < dstHeight / 3; ++m) {
    for (QelUint n = 0; n < dstWidth / 3; ++n) {
      const auto a = [&](QelUint r, QelUint c) -> QelInt { return Row(src, srcStride, 4 * m + r)[4 * n + c]; };
      const auto o = [&](QelUint r, QelUint c, QelInt value) {
        Row(dst, dstStride, 3 * m + r)[3 * n + c] = static_cast<QelUint8>(value);
      };
      // Corner (r, c) of the block, its neighbours towards the inside (dr, dc).
      const auto corner = [&](QelUint r, QelUint c, QelUint dr, QelUint dc) {
        return (177 * a(r, c) + 36 * (a(r, dc) + a(dr, c)) + 7 * a(dr, dc) + 128) >> 8;
      };
      o(0, 0, corner(0, 0, 1, 1));
      o(0, 2, corner(0, 3, 1, 2));
      o(2, 0, corner(3, 0, 2, 1));
      o(2, 2, corner(3, 3, 2, 2));
      o(0, 1, (107 * (a(0, 1) + a(0, 2)) + 21 * (a(1, 1) + a(1, 2)) + 128) >> 8);
      o(2, 1, (107 * (a(3, 1) + a(3, 2)) + 21 * (a(2, 1) + a(2, 2)) + 128) >> 8);
      o(1, 0, (107 * (a(1, 0) + a(2, 0)) + 21 * (a(1, 1) + a(2, 1)) + 128) >> 8);
      o(1, 2, (107 * (a(1, 3) + a(2, 3)) + 21 * (a(1, 2) + a(2, 2)) + 128) >> 8);
      o(1, 1, (a(1, 1) + a(1, 2) + a(2, 1) + a(2, 2) + 2) >> 2);
    }
  }
}

void QelResampleGeneralHorizontal_C(const QelUint8* src, QelInt srcStride, QelUint srcWidth, QelUint rows,
                                    QelUint8* dst, QelInt dstStride, QelUint dstWidth, const QelInt8* coefficients,
                                    QelUint phaseCount, QelInt16 rounding, QelUint shift) {
  ResampleRows<8>(src, srcStride, srcWidth, rows, dst, dstStride, dstWidth, coefficients, phaseCount, rounding, shift);
}

void QelResampleGeneralHorizontal4_(const QelUint8* src, QelInt srcStride, QelUint srcWidth, QelUint rows,
                                    QelUint8* dst, QelInt dstStride, QelUint dstWidth, const QelInt8* coefficients,
                                    QelUint phaseCount, QelInt16 rounding, QelUint shift) {
  ResampleRows<4>(src, srcStride, srcWidth, rows, dst, dstStride, dstWidth, coefficients, phaseCount, rounding, shift);
}

void QelResampleGeneralVertical_C(const QelUint8* src, QelInt srcStride, QelUint columns, QelUint srcHeight,
                                  QelUint8* dst, QelInt dstStride, QelUint dstHeight, const QelInt8* coefficients,
                                  QelUint phaseCount, QelInt16 rounding, QelUint shift) {
  ResampleColumns<8>(src, srcStride, columns, srcHeight, dst, dstStride, dstHeight, coefficients, phaseCount, rounding,
                     shift);
}

void QelResampleGeneralVertical4_C(const QelUint8* src, QelInt srcStride, QelUint columns, QelUint srcHeight,
                                   QelUint8* dst, QelInt dstStride, QelUint dstHeight, const QelInt8* coefficients,
                                   QelUint phaseCount, QelInt16 rounding, QelUint shift) {
  ResampleColumns<4>(src, srcStride, columns, srcHeight, dst, dstStride, dstHeight, coefficients, phaseCount, rounding,
                     shift);
}

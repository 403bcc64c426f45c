// The SSE2 variants of the codec-common kernels. The transforms and the 8x8
// scaling widen to 32-bit lanes and wrap back to 16 bits where the plain
// variants store 16-bit values, so that they equal the plain variants for
// every input, not only for conforming ones.
#include "H264Common/Private/QelH264KernelVariants.h"

#include "H264Common/Private/QelH264IntraPlaneTerms.h"
#include "H264Common/Private/QelH264ResampleChroma.h"

#if QEL_H264_COMMON_HAS_X86_VARIANTS

#include <emmintrin.h>

#include <cstring>

namespace {

// 32-bit lanes from four 16-bit values.
inline __m128i H264Sse2Widen4(const QelInt16* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

// What storing a 32-bit value into a 16-bit variable keeps, sign-extended.
inline __m128i H264Sse2Wrap16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }

inline void H264Sse2Store4(QelInt16* p, __m128i wrapped) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(wrapped, wrapped));
}

inline void H264Sse2Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}

inline void H264Sse2Inverse4(__m128i (&d)[4]) {
  const __m128i e0 = _mm_add_epi32(d[0], d[2]), e1 = _mm_sub_epi32(d[0], d[2]);
  const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(d[1], 1), d[3]), e3 = _mm_add_epi32(d[1], _mm_srai_epi32(d[3], 1));
  d[0] = _mm_add_epi32(e0, e3);
  d[1] = _mm_add_epi32(e1, e2);
  d[2] = _mm_sub_epi32(e1, e2);
  d[3] = _mm_sub_epi32(e0, e3);
}

inline void H264Sse2Inverse8(__m128i (&d)[8]) {
  auto add = [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); };
  auto sub = [](__m128i a, __m128i b) { return _mm_sub_epi32(a, b); };
  auto half = [](__m128i a) { return _mm_srai_epi32(a, 1); };
  auto quarter = [](__m128i a) { return _mm_srai_epi32(a, 2); };
  const __m128i e0 = add(d[0], d[4]);
  const __m128i e1 = sub(sub(sub(d[5], d[3]), d[7]), half(d[7]));
  const __m128i e2 = sub(d[0], d[4]);
  const __m128i e3 = sub(sub(add(d[1], d[7]), d[3]), half(d[3]));
  const __m128i e4 = sub(half(d[2]), d[6]);
  const __m128i e5 = add(add(sub(d[7], d[1]), d[5]), half(d[5]));
  const __m128i e6 = add(d[2], half(d[6]));
  const __m128i e7 = add(add(add(d[3], d[5]), d[1]), half(d[1]));
  const __m128i f0 = add(e0, e6), f1 = add(e1, quarter(e7)), f2 = add(e2, e4), f3 = add(e3, quarter(e5));
  const __m128i f4 = sub(e2, e4), f5 = sub(quarter(e3), e5), f6 = sub(e0, e6), f7 = sub(e7, quarter(e1));
  d[0] = add(f0, f7);
  d[1] = add(f2, f5);
  d[2] = add(f4, f3);
  d[3] = add(f6, f1);
  d[4] = sub(f6, f1);
  d[5] = sub(f4, f3);
  d[6] = sub(f2, f5);
  d[7] = sub(f0, f7);
}

inline __m128i H264Sse2Round6(__m128i v) {
  return H264Sse2Wrap16(_mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(32)), 6));
}

}  // namespace

namespace {

// The 4x4 inverse transform of four rows held in 32-bit lanes, rounded into
// dst.
inline void H264Sse2InvTrans4x4Rows(__m128i (&v)[4], QelInt16* dst, QelInt dstStride) {
  H264Sse2Transpose4(v[0], v[1], v[2], v[3]);  // v[j]: column j, a lane per row
  H264Sse2Inverse4(v);                         // the rows' transforms
  for (__m128i& x : v) x = H264Sse2Wrap16(x);
  H264Sse2Transpose4(v[0], v[1], v[2], v[3]);  // back to rows
  H264Sse2Inverse4(v);                         // the columns' transforms
  for (QelInt i = 0; i < 4; ++i) H264Sse2Store4(dst + i * dstStride, H264Sse2Round6(v[i]));
}

// The 4x4 scaling kept in registers: each row's 16-bit products, widened.
inline void H264Sse2DequantRows4(const QelInt16* src, QelInt srcStride, QelInt qp, __m128i (&v)[4]) {
  for (QelInt i = 0; i < 4; ++i) {
    const __m128i scale = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(QelH264DequantTables.table4x4[qp][i & 1]));
    const __m128i product =
        _mm_mullo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride)), scale);
    v[i] = _mm_srai_epi32(_mm_unpacklo_epi16(product, product), 16);
  }
}

}  // namespace

void QelInvTrans4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  __m128i v[4];
  for (QelInt i = 0; i < 4; ++i) v[i] = H264Sse2Widen4(src + i * srcStride);
  H264Sse2InvTrans4x4Rows(v, dst, dstStride);
}

void QelInvTrans8x8_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  // rows[i][g]: row i, columns 4g .. 4g + 3.
  __m128i rows[8][2];
  for (QelInt i = 0; i < 8; ++i)
    for (QelInt g = 0; g < 2; ++g) rows[i][g] = H264Sse2Widen4(src + i * srcStride + 4 * g);
  auto transpose = [](__m128i(&m)[8][2]) {
    __m128i out[8][2];
    for (QelInt h = 0; h < 2; ++h)
      for (QelInt g = 0; g < 2; ++g) {
        __m128i a = m[4 * h][g], b = m[4 * h + 1][g], c = m[4 * h + 2][g], d = m[4 * h + 3][g];
        H264Sse2Transpose4(a, b, c, d);
        out[4 * g][h] = a, out[4 * g + 1][h] = b, out[4 * g + 2][h] = c, out[4 * g + 3][h] = d;
      }
    std::memcpy(m, out, sizeof out);
  };
  auto pass = [](__m128i(&m)[8][2], bool last) {
    for (QelInt g = 0; g < 2; ++g) {
      __m128i d[8];
      for (QelInt k = 0; k < 8; ++k) d[k] = m[k][g];
      H264Sse2Inverse8(d);
      for (QelInt k = 0; k < 8; ++k) m[k][g] = last ? H264Sse2Round6(d[k]) : H264Sse2Wrap16(d[k]);
    }
  };
  transpose(rows);  // rows[j][h]: column j, rows 4h .. 4h + 3
  pass(rows, false);
  transpose(rows);
  pass(rows, true);
  for (QelInt i = 0; i < 8; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStride), _mm_packs_epi32(rows[i][0], rows[i][1]));
}

void QelDequant4x4_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const __m128i scale = _mm_loadu_si128(reinterpret_cast<const __m128i*>(QelH264DequantTables.table4x4[qp][0]));
  for (QelInt i = 0; i < 4; i += 2) {
    const __m128i even = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride));
    const __m128i odd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (i + 1) * srcStride));
    const __m128i product = _mm_mullo_epi16(_mm_unpacklo_epi64(even, odd), scale);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * dstStride), product);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (i + 1) * dstStride), _mm_unpackhi_epi64(product, product));
  }
}

void QelDequant8x8_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const __m128i two = _mm_set1_epi32(2);
  for (QelInt i = 0; i < 8; ++i) {
    const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
    const __m128i scale = _mm_loadu_si128(reinterpret_cast<const __m128i*>(QelH264DequantTables.table8x8[qp][i & 3]));
    const __m128i low = _mm_mullo_epi16(levels, scale), high = _mm_mulhi_epi16(levels, scale);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), two), 2);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), two), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStride),
                     _mm_packs_epi32(H264Sse2Wrap16(first), H264Sse2Wrap16(second)));
  }
}

// A row at a time, each with its own half of the even and odd patterns.
void QelDequant4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  for (QelInt i = 0; i < 4; ++i) {
    const __m128i scale = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(QelH264DequantTables.table4x4[qp][i & 1]));
    const __m128i levels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * dstStride), _mm_mullo_epi16(levels, scale));
  }
}

// level x scale + 2 x 1 in one multiply-add per lane pair, so that the
// rounding term rides along with the product.
void QelDequant8x8_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const __m128i ones = _mm_set1_epi16(1), twos = _mm_set1_epi16(2);
  for (QelInt i = 0; i < 8; ++i) {
    const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
    const __m128i scale = _mm_loadu_si128(reinterpret_cast<const __m128i*>(QelH264DequantTables.table8x8[qp][i & 3]));
    const __m128i first =
        _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(levels, ones), _mm_unpacklo_epi16(scale, twos)), 2);
    const __m128i second =
        _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(levels, ones), _mm_unpackhi_epi16(scale, twos)), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStride),
                     _mm_packs_epi32(H264Sse2Wrap16(first), H264Sse2Wrap16(second)));
  }
}

namespace {

// The four rows of 4x4-block row r ORed together, a byte per 16-bit lane
// (non-zero where the lane is, through a saturating pack): four bytes per
// block.
inline __m128i H264Sse2BlockRowBytes(const QelInt16* values, QelInt stride, QelInt r) {
  __m128i left = _mm_setzero_si128(), right = _mm_setzero_si128();
  for (QelInt k = 0; k < 4; ++k) {
    const QelInt16* row = values + (4 * r + k) * stride;
    left = _mm_or_si128(left, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    right = _mm_or_si128(right, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)));
  }
  return _mm_packs_epi16(left, right);
}

}  // namespace

// Each 4x4 block reduced to a 32-bit lane, the four block rows packed into
// raster order and swapped into decoding order word by word; one store.
void QelCheckZeroBlksInAnMbInt16_SSE2i(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i zeroBlocks[4];
  for (QelInt r = 0; r < 4; ++r) zeroBlocks[r] = _mm_cmpeq_epi32(H264Sse2BlockRowBytes(values, stride, r), zero);
  const __m128i raster =
      _mm_packs_epi16(_mm_packs_epi32(zeroBlocks[0], zeroBlocks[1]), _mm_packs_epi32(zeroBlocks[2], zeroBlocks[3]));
  // Blocks (0 1 4 5)(2 3 6 7)... in decoding order: the middle word pairs
  // of each half change places.
  __m128i decoding = _mm_shufflehi_epi16(_mm_shufflelo_epi16(raster, 0xD8), 0xD8);
  decoding = _mm_andnot_si128(decoding, one);
  if (merge8x8) decoding = _mm_andnot_si128(_mm_cmpeq_epi32(decoding, zero), one);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(flags), decoding);
}

// Scaling and transform without passing through memory.
void QelDequantInvTrans4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  __m128i v[4];
  H264Sse2DequantRows4(src, srcStride, qp, v);
  H264Sse2InvTrans4x4Rows(v, dst, dstStride);
}

void QelDequantInvTrans4x4NoDcDequant_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                            QelInt qp, QelInt16 dc) {
  __m128i v[4];
  H264Sse2DequantRows4(src, srcStride, qp, v);
  v[0] = _mm_or_si128(_mm_andnot_si128(_mm_cvtsi32_si128(-1), v[0]), _mm_cvtsi32_si128(dc));
  H264Sse2InvTrans4x4Rows(v, dst, dstStride);
}

void QelCheckZeroBlksInAnMbInt16_SSE2(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8) {
  const __m128i zero = _mm_setzero_si128();
  QelUint8 raster[16];
  for (QelInt r = 0; r < 4; ++r) {
    const __m128i bytes = H264Sse2BlockRowBytes(values, stride, r);
    const QelInt zeroMask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
    for (QelInt c = 0; c < 4; ++c) raster[4 * r + c] = ((zeroMask >> (4 * c)) & 0xF) != 0xF;
  }
  QelUint8 any8x8[4] = {};
  for (QelInt block = 0; block < 16; ++block) {
    const QelUint8 z = QelH264ZScan4x4[block];
    flags[z] = raster[block];
    any8x8[z / 4] |= raster[block];
  }
  if (merge8x8)
    for (QelInt i = 0; i < 16; ++i) flags[i] = any8x8[i / 4];
}

namespace {

// Plane prediction of an N x N block with 16-bit lanes: every term fits.
template <QelInt N, QelInt Scale>
void H264Sse2Plane(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride) {
  constexpr QelInt half = N / 2;
  const auto [a, b, c] = qel::h264::IntraPlaneTermsOf<N, Scale>(block, stride);
  const __m128i steps = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i bv = _mm_set1_epi16(static_cast<QelInt16>(b));
  __m128i first = _mm_add_epi16(_mm_set1_epi16(static_cast<QelInt16>(a - (half - 1) * b - (half - 1) * c + 16)),
                                _mm_mullo_epi16(steps, bv));
  __m128i second = _mm_add_epi16(first, _mm_slli_epi16(bv, 3));
  const __m128i cv = _mm_set1_epi16(static_cast<QelInt16>(c));
  for (QelInt y = 0; y < N; ++y) {
    const __m128i low = _mm_srai_epi16(first, 5), high = _mm_srai_epi16(second, 5);
    const __m128i samples = _mm_packus_epi16(low, high);
    if constexpr (N == 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * dstStride), samples);
    else
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStride), samples);
    first = _mm_add_epi16(first, cv);
    second = _mm_add_epi16(second, cv);
  }
}

inline __m128i H264Sse2LoadBytes(const QelUint8* p, QelUint width) {
  if (width == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (width == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  QelUint word = 0;
  std::memcpy(&word, p, width);
  return _mm_cvtsi32_si128(static_cast<int>(word));
}

inline void H264Sse2StoreBytes(QelUint8* p, __m128i v, QelUint width) {
  if (width == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else if (width == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else {
    const QelUint word = static_cast<QelUint>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &word, width);
  }
}

}  // namespace

void QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i(const QelUint8* block, QelInt stride, QelUint8* dst,
                                                  QelInt dstStride) {
  H264Sse2Plane<16, 5>(block, stride, dst, dstStride);
}

void QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i(const QelUint8* block, QelInt stride, QelUint8* dst,
                                                  QelInt dstStride) {
  H264Sse2Plane<8, 34>(block, stride, dst, dstStride);
}

namespace {

// Blocks of widths other than 2, 4 and 8 go to the plain variant.
inline bool H264Sse2ChromaLeftToPlain(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                      QelUint dx, QelUint dy, QelUint width, QelUint height) {
  if (width == 2 || width == 4 || width == 8) return false;
  QelInterpolateChroma_C(src, srcStride, dst, dstStride, dx, dy, width, height);
  return true;
}

}  // namespace

void QelInterpolateChroma_SSE2(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                               QelUint dy, QelUint width, QelUint height) {
  if (H264Sse2ChromaLeftToPlain(src, srcStride, dst, dstStride, dx, dy, width, height)) return;
  const QelInt fx = static_cast<QelInt>(dx & 7), fy = static_cast<QelInt>(dy & 7);
  const __m128i wa = _mm_set1_epi16(static_cast<QelInt16>((8 - fx) * (8 - fy)));
  const __m128i wb = _mm_set1_epi16(static_cast<QelInt16>(fx * (8 - fy)));
  const __m128i wc = _mm_set1_epi16(static_cast<QelInt16>((8 - fx) * fy));
  const __m128i wd = _mm_set1_epi16(static_cast<QelInt16>(fx * fy));
  const __m128i zero = _mm_setzero_si128(), rounding = _mm_set1_epi16(32);
  auto widen = [&](const QelUint8* p) { return _mm_unpacklo_epi8(H264Sse2LoadBytes(p, width), zero); };
  __m128i a = widen(src), b = widen(src + 1);
  for (QelUint y = 0; y < height; ++y) {
    const QelUint8* below = src + static_cast<QelInt>(y + 1) * srcStride;
    const __m128i c = widen(below), d = widen(below + 1);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(c, wc), _mm_mullo_epi16(d, wd)));
    const __m128i samples = _mm_srli_epi16(_mm_add_epi16(sum, rounding), 6);
    H264Sse2StoreBytes(dst + static_cast<QelInt>(y) * dstStride, _mm_packus_epi16(samples, samples), width);
    a = c;
    b = d;
  }
}

void QelWpGetPred_SSE2(QelUint logWD, QelInt weight, QelInt offset, QelUint8* samples, QelInt stride, QelUint width,
                       QelUint height) {
  if ((width != 2 && width != 4 && width != 8 && width != 16) || height == 0) {
    QelWpGetPred_C(logWD, weight, offset, samples, stride, width, height);
    return;
  }
  if (!QelH264WeightIsValid(logWD, weight, offset)) return;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<QelInt16>(weight)), o = _mm_set1_epi16(static_cast<QelInt16>(offset));
  const __m128i rounding = _mm_set1_epi16(static_cast<QelInt16>(logWD == 0 ? 0 : 1 << (logWD - 1)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(logWD));
  auto weigh = [&](__m128i x) {
    return _mm_add_epi16(_mm_sra_epi16(_mm_add_epi16(_mm_mullo_epi16(x, w), rounding), shift), o);
  };
  for (QelUint y = 0; y < height; ++y) {
    QelUint8* row = samples + static_cast<QelInt>(y) * stride;
    const __m128i bytes = H264Sse2LoadBytes(row, width);
    const __m128i low = weigh(_mm_unpacklo_epi8(bytes, zero)), high = weigh(_mm_unpackhi_epi8(bytes, zero));
    H264Sse2StoreBytes(row, _mm_packus_epi16(low, high), width);
  }
}

void QelSliceNeighborInit_SSE2i(QelH264SliceContext* context) {
  const __m128i zero = _mm_setzero_si128();
  // Clears size bytes (16 or more) with 16-byte stores, the last one
  // overlapping the one before.
  auto clear = [&](void* start, QelSizeT size) {
    auto* bytes = static_cast<QelUint8*>(start);
    for (QelSizeT at = 0; at + 16 <= size; at += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + size - 16), zero);
  };
  clear(context->mvCache, sizeof context->mvCache);
  clear(context->mvdCache, sizeof context->mvdCache);
  clear(context->cbfLumaCache, sizeof context->cbfLumaCache);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(context->refCache), zero);
  std::memset(context->refCache + 8, 0, 4);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(context->cbfCbCache), zero);
  context->cbfCbCache[8] = 0;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(context->cbfCrCache), zero);
  context->cbfCrCache[8] = 0;
}

namespace {

// Whether any of eight lanes has a strength: lanes of strength 0 read
// nothing, as in the plain variant (at a picture's edge the samples beyond
// may not exist).
bool H264Sse2AnyStrength(const QelUint8* bs) {
  QelUint64 strengths;
  std::memcpy(&strengths, bs, sizeof strengths);
  return strengths != 0;
}

// The lines across a horizontal edge: rows step apart around q0.
struct H264Sse2RowLines {
  QelUint8* q0;
  QelInt step;
  __m128i Load(QelInt k) const {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q0 + k * step)), _mm_setzero_si128());
  }
  void Store(QelInt k, __m128i v) const {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q0 + k * step), _mm_packus_epi16(v, v));
  }
};

inline void H264Sse2Transpose8x8(__m128i (&a)[8]) {
  __m128i b[8], c[8];
  for (QelInt i = 0; i < 4; ++i) {
    b[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
  }
  for (QelInt h = 0; h < 2; ++h) {
    c[4 * h] = _mm_unpacklo_epi32(b[4 * h], b[4 * h + 2]);
    c[4 * h + 1] = _mm_unpackhi_epi32(b[4 * h], b[4 * h + 2]);
    c[4 * h + 2] = _mm_unpacklo_epi32(b[4 * h + 1], b[4 * h + 3]);
    c[4 * h + 3] = _mm_unpackhi_epi32(b[4 * h + 1], b[4 * h + 3]);
  }
  for (QelInt i = 0; i < 4; ++i) {
    a[2 * i] = _mm_unpacklo_epi64(c[i], c[i + 4]);
    a[2 * i + 1] = _mm_unpackhi_epi64(c[i], c[i + 4]);
  }
}

// The 8x8 inverse transform across eight vectors of 16-bit lanes, lane k
// of every vector belonging to line k: each half widened to 32-bit lanes,
// then wrapped back to 16 bits as the plain variant stores its first pass,
// or rounded by 6 after the second.
inline void H264Sse2iInverse8Lines(__m128i (&lines)[8], bool last) {
  __m128i lo[8], hi[8];
  for (QelInt k = 0; k < 8; ++k) {
    lo[k] = _mm_srai_epi32(_mm_unpacklo_epi16(lines[k], lines[k]), 16);
    hi[k] = _mm_srai_epi32(_mm_unpackhi_epi16(lines[k], lines[k]), 16);
  }
  H264Sse2Inverse8(lo);
  H264Sse2Inverse8(hi);
  for (QelInt k = 0; k < 8; ++k)
    lines[k] = last ? _mm_packs_epi32(H264Sse2Round6(lo[k]), H264Sse2Round6(hi[k]))
                    : _mm_packs_epi32(H264Sse2Wrap16(lo[k]), H264Sse2Wrap16(hi[k]));
}

// The lines across a vertical luma edge: eight rows from four columns left
// of the edge to four right of it, transposed so that a vector holds one
// column of the eight rows; written back by Flush.
struct H264Sse2ColumnLines {
  QelUint8* first;  // the row's sample four columns left of the edge
  QelInt stride;
  __m128i columns[8];
  H264Sse2ColumnLines(QelUint8* p, QelInt s) : first(p), stride(s) {
    for (QelInt r = 0; r < 8; ++r)
      columns[r] =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + r * stride)), _mm_setzero_si128());
    H264Sse2Transpose8x8(columns);
  }
  __m128i Load(QelInt k) const { return columns[k + 4]; }
  void Store(QelInt k, __m128i v) { columns[k + 4] = v; }
  void Flush() {
    H264Sse2Transpose8x8(columns);
    for (QelInt r = 0; r < 8; ++r)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(first + r * stride), _mm_packus_epi16(columns[r], columns[r]));
  }
};

// Which filter the lanes of an edge take: each its own by its strength,
// or all the bS-below-4 one, or all the bS-4 one (the driver gives the
// whole of edge 0 one strength class, and internal edges never bS 4).
enum H264Sse2Strength { kH264Sse2PerLane, kH264Sse2BelowFour, kH264Sse2Four };

// Eight lanes of one edge: rows step apart around q0 (the p side at
// negative multiples). Lane k takes strength bs[k] and tC0 tc0[k]; chroma
// reads p1..q1 and changes p0 and q0 only.
template <H264Sse2Strength S, class Lines>
void H264Sse2FilterLanes(Lines& lines, QelInt alpha, QelInt beta, const QelUint8* bs, const QelUint8* tc0,
                         bool chroma) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [&](QelInt k) { return lines.Load(k); };
  auto absdiff = [](__m128i a, __m128i b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); };
  auto below = [](__m128i a, QelInt limit) { return _mm_cmplt_epi16(a, _mm_set1_epi16(static_cast<QelInt16>(limit))); };
  auto clip3 = [](__m128i low, __m128i high, __m128i v) { return _mm_min_epi16(_mm_max_epi16(v, low), high); };
  auto select = [](__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  const __m128i p0 = load(-1), p1 = load(-2), q0v = load(0), q1 = load(1);
  const __m128i bsv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bs)), zero);
  const __m128i tc0v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tc0)), zero);
  const __m128i active =
      _mm_andnot_si128(_mm_cmpeq_epi16(bsv, zero),
                       _mm_and_si128(below(absdiff(p0, q0v), alpha),
                                     _mm_and_si128(below(absdiff(p1, p0), beta), below(absdiff(q1, q0v), beta))));
  if (_mm_movemask_epi8(active) == 0) return;
  const __m128i strongLanes = _mm_cmpgt_epi16(bsv, _mm_set1_epi16(3));
  const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  __m128i p2 = zero, q2 = zero, ap = zero, aq = zero;
  if (!chroma) {
    p2 = load(-3);
    q2 = load(2);
    ap = below(absdiff(p2, p0), beta);
    aq = below(absdiff(q2, q0v), beta);
  }
  __m128i np0 = p0, nq0 = q0v, np1 = p1, nq1 = q1, np2 = p2, nq2 = q2;
  if constexpr (S != kH264Sse2Four) {
    const __m128i tc = chroma ? _mm_add_epi16(tc0v, one) : _mm_sub_epi16(_mm_sub_epi16(tc0v, ap), aq);  // masks are -1
    const __m128i negTc = _mm_sub_epi16(zero, tc);
    const __m128i raw = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0v, p0), 2), _mm_sub_epi16(p1, q1)), four), 3);
    const __m128i delta = clip3(negTc, tc, raw);
    const __m128i max255 = _mm_set1_epi16(255);
    np0 = clip3(zero, max255, _mm_add_epi16(p0, delta));
    nq0 = clip3(zero, max255, _mm_sub_epi16(q0v, delta));
  }
  const __m128i average = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0v), one), 1);
  if (S != kH264Sse2Four && !chroma) {
    const __m128i negTc0 = _mm_sub_epi16(zero, tc0v);
    const __m128i dp1 =
        clip3(negTc0, tc0v, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, average), _mm_slli_epi16(p1, 1)), 1));
    const __m128i dq1 =
        clip3(negTc0, tc0v, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, average), _mm_slli_epi16(q1, 1)), 1));
    np1 = select(ap, _mm_add_epi16(p1, dp1), p1);
    nq1 = select(aq, _mm_add_epi16(q1, dq1), q1);
  }
  if constexpr (S != kH264Sse2BelowFour) {
    const __m128i weakP0 =
        _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
    const __m128i weakQ0 =
        _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0v), _mm_add_epi16(p1, two)), 2);
    __m128i sp0 = weakP0, sq0 = weakQ0, sp1 = p1, sq1 = q1, sp2 = p2, sq2 = q2;
    if (!chroma) {
      const __m128i p3 = load(-4), q3 = load(3);
      const __m128i strong = below(absdiff(p0, q0v), (alpha >> 2) + 2);
      const __m128i pStrong = _mm_and_si128(ap, strong), qStrong = _mm_and_si128(aq, strong);
      const __m128i pq = _mm_add_epi16(p0, q0v);
      // One side's three strong samples from its samples x1..x3 (nearest
      // first) and the other side's y1; the mask picks them over the weak
      // p0 or q0 and the unchanged x1, x2.
      auto strongSide = [&](__m128i mask, __m128i x1, __m128i x2, __m128i x3, __m128i y1, __m128i weak, __m128i& s0,
                            __m128i& s1, __m128i& s2) {
        const __m128i near = _mm_add_epi16(x1, pq);
        s0 = select(
            mask, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(x2, _mm_slli_epi16(near, 1)), _mm_add_epi16(y1, four)), 3),
            weak);
        s1 = select(mask, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(x2, near), two), 2), x1);
        s2 = select(
            mask,
            _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x3, 1), _mm_add_epi16(_mm_slli_epi16(x2, 1), x2)),
                                         _mm_add_epi16(near, four)),
                           3),
            x2);
      };
      strongSide(pStrong, p1, p2, p3, q1, weakP0, sp0, sp1, sp2);
      strongSide(qStrong, q1, q2, q3, p1, weakQ0, sq0, sq1, sq2);
    }
    // Every lane bS 4 (the mask all ones) or each by its own.
    const __m128i take = S == kH264Sse2Four ? _mm_cmpeq_epi16(zero, zero) : strongLanes;
    np0 = select(take, sp0, np0);
    nq0 = select(take, sq0, nq0);
    np1 = select(take, sp1, np1);
    nq1 = select(take, sq1, nq1);
    np2 = select(take, sp2, np2);
    nq2 = select(take, sq2, nq2);
  }
  auto store = [&](QelInt k, __m128i value, __m128i original) { lines.Store(k, select(active, value, original)); };
  store(-1, np0, p0);
  store(0, nq0, q0v);
  if (!chroma) {
    store(-2, np1, p1);
    store(1, nq1, q1);
    store(-3, np2, p2);
    store(2, nq2, q2);
  }
}

// The four luma edges (or two chroma edges) across rows: lanes run along
// the edge with step 1.
template <class Lines>
void H264Sse2FilterEdge(Lines& lines, QelInt edge, bool wholeEdges, QelInt alpha, QelInt beta, const QelUint8* bs,
                        const QelUint8* tc0, const QelUint8* bS, bool chroma) {
  if (!wholeEdges)
    H264Sse2FilterLanes<kH264Sse2PerLane>(lines, alpha, beta, bs, tc0, chroma);
  else if (edge == 0 && bS[0] == 4 && bS[1] == 4 && bS[2] == 4 && bS[3] == 4)
    H264Sse2FilterLanes<kH264Sse2Four>(lines, alpha, beta, bs, tc0, chroma);
  else
    H264Sse2FilterLanes<kH264Sse2BelowFour>(lines, alpha, beta, bs, tc0, chroma);
}

template <bool kChroma>
void H264Sse2FilterHorizontal(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                              const QelUint8* tC0, const QelUint8* bS, bool wholeEdges) {
  constexpr bool chroma = kChroma;
  const QelInt edges = chroma ? 2 : 4, lanes = chroma ? 8 : 16;
  for (QelInt e = 0; e < edges; ++e) {
    alignas(16) QelUint8 bs[16], tc[16];
    for (QelInt k = 0; k < lanes; ++k) {
      bs[k] = chroma ? bS[8 * e + k / 2] : bS[4 * e + k / 4];
      tc[k] = chroma ? tC0[4 * e + k / 2] : tC0[4 * e + k / 4];
    }
    for (QelInt half = 0; half < lanes; half += 8) {
      if (!H264Sse2AnyStrength(bs + half)) continue;
      H264Sse2RowLines lines{pixels + 4 * e * stride + half, stride};
      H264Sse2FilterEdge(lines, e, wholeEdges, alpha[e != 0], beta[e != 0], bs + half, tc + half, bS, chroma);
    }
  }
}

void H264Sse2FilterLumaVertical(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                const QelUint8* tC0, const QelUint8* bS, bool wholeEdges) {
  for (QelInt e = 0; e < 4; ++e)
    for (QelInt half = 0; half < 16; half += 8) {
      alignas(16) QelUint8 bs[8], tc[8];
      for (QelInt k = 0; k < 8; ++k) {
        bs[k] = bS[4 * e + (half + k) / 4];
        tc[k] = tC0[4 * e + (half + k) / 4];
      }
      if (!H264Sse2AnyStrength(bs)) continue;
      H264Sse2ColumnLines lines(pixels + half * stride + 4 * e - 4, stride);
      H264Sse2FilterEdge(lines, e, wholeEdges, alpha[e != 0], beta[e != 0], bs, tc, bS, false);
      lines.Flush();
    }
}

void H264Sse2FilterChromaVertical(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                  const QelUint8* tC0, const QelUint8* bS, bool wholeEdges) {
  for (QelInt c = 0; c < 2; ++c) {
    alignas(16) QelUint8 bs[8], tc[8];
    for (QelInt k = 0; k < 8; ++k) {
      bs[k] = bS[8 * c + k / 2];
      tc[k] = tC0[4 * c + k / 2];
    }
    if (!H264Sse2AnyStrength(bs)) continue;
    // Edge 0 is filtered only beside a neighbour, whose columns are then
    // there to be read from four columns left on.
    H264Sse2ColumnLines lines(pixels + 4 * c - 4, stride);
    H264Sse2FilterEdge(lines, c, wholeEdges, alpha[c != 0], beta[c != 0], bs, tc, bS, true);
    lines.Flush();
  }
}

}  // namespace

// The SSE2i variants decide per segment; the SSE2 variants take the
// driver's word that edge 0 has one strength class and internal edges no
// bS 4, and skip the filter that no lane of an edge takes.
#define QEL_H264_SSE2_EDGE_KERNELS_(stem, driver)                                                                     \
  void stem##SSE2i(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta, const QelUint8* tC0, \
                   const QelUint8* bS) {                                                                              \
    driver(pixels, stride, alpha, beta, tC0, bS, false);                                                              \
  }                                                                                                                   \
  void stem##SSE2(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta, const QelUint8* tC0,  \
                  const QelUint8* bS) {                                                                               \
    driver(pixels, stride, alpha, beta, tC0, bS, true);                                                               \
  }
QEL_H264_SSE2_EDGE_KERNELS_(QelDeblockFilterLumaHorizontalEdge_, H264Sse2FilterHorizontal<false>)
QEL_H264_SSE2_EDGE_KERNELS_(QelDeblockFilterLumaVerticalEdge_, H264Sse2FilterLumaVertical)
QEL_H264_SSE2_EDGE_KERNELS_(QelDeblockFilterChromaHorizontalEdge_, H264Sse2FilterHorizontal<true>)
QEL_H264_SSE2_EDGE_KERNELS_(QelDeblockFilterChromaVerticalEdge_, H264Sse2FilterChromaVertical)
#undef QEL_H264_SSE2_EDGE_KERNELS_

// The 16-bit block transposed in registers around each pass, so that both
// passes run across vectors and only the lanes are widened.
void QelInvTrans8x8_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  __m128i m[8];
  for (QelInt i = 0; i < 8; ++i) m[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
  H264Sse2Transpose8x8(m);           // m[j]: column j, a lane per row
  H264Sse2iInverse8Lines(m, false);  // the rows' transforms: m[k] is column k of the result
  H264Sse2Transpose8x8(m);           // back to rows
  H264Sse2iInverse8Lines(m, true);   // the columns' transforms
  for (QelInt i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStride), m[i]);
}

void QelInterMvFromBl1To2_SSE2(QelH264Mv* destination, const QelH264Mv* source) {
  const __m128i vectors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i doubled = _mm_add_epi16(vectors, vectors);
  const __m128i each[4] = {_mm_shuffle_epi32(doubled, 0x00), _mm_shuffle_epi32(doubled, 0x55),
                           _mm_shuffle_epi32(doubled, 0xAA), _mm_shuffle_epi32(doubled, 0xFF)};
  for (QelInt i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), each[i]);
}

// Each doubled vector spread over four lanes by two rounds of unpacking.
void QelInterMvFromBl1To2_SSE2i(QelH264Mv* destination, const QelH264Mv* source) {
  const __m128i vectors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i doubled = _mm_add_epi16(vectors, vectors);
  const __m128i low = _mm_unpacklo_epi32(doubled, doubled), high = _mm_unpackhi_epi32(doubled, doubled);
  __m128i* out = reinterpret_cast<__m128i*>(destination);
  _mm_storeu_si128(out, _mm_unpacklo_epi64(low, low));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(low, low));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(high, high));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(high, high));
}

namespace {

// Eight lanes of the 6-tap filter. Raw sums of samples fit 16 bits; the
// centre sample's second pass runs in 32-bit lanes through madd.
inline __m128i H264Sse2Widen8(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }

inline __m128i H264Sse2Taps16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
  const __m128i five = _mm_set1_epi16(5), twenty = _mm_set1_epi16(20);
  const __m128i outer = _mm_add_epi16(a, f), inner = _mm_add_epi16(b, e), centre = _mm_add_epi16(c, d);
  return _mm_add_epi16(_mm_sub_epi16(outer, _mm_mullo_epi16(inner, five)), _mm_mullo_epi16(centre, twenty));
}

// Raw horizontal sums at the eight positions from p on.
inline __m128i H264Sse2RawRow(const QelUint8* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
  return H264Sse2Taps16(H264Sse2Widen8(bytes), H264Sse2Widen8(_mm_srli_si128(bytes, 1)),
                        H264Sse2Widen8(_mm_srli_si128(bytes, 2)), H264Sse2Widen8(_mm_srli_si128(bytes, 3)),
                        H264Sse2Widen8(_mm_srli_si128(bytes, 4)), H264Sse2Widen8(_mm_srli_si128(bytes, 5)));
}

// Raw vertical sums at the eight columns from p on.
inline __m128i H264Sse2RawColumn(const QelUint8* p, QelInt stride) {
  __m128i rows[6];
  for (QelInt k = 0; k < 6; ++k)
    rows[k] = H264Sse2Widen8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + (k - 2) * stride)));
  return H264Sse2Taps16(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
}

// Clip1((raw + 16) >> 5) as bytes in the low half.
inline __m128i H264Sse2Half(__m128i raw) {
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(raw, _mm_set1_epi16(16)), 5);
  return _mm_packus_epi16(v, v);
}

// Clip1((taps over six raw sums + 512) >> 10) in 32-bit lanes.
inline __m128i H264Sse2Centre(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i r4, __m128i r5) {
  const __m128i outer = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1), middle = _mm_set1_epi16(20);
  const __m128i last = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
  auto half = [&](bool high) {
    auto unpack = [high](__m128i a, __m128i b) { return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    __m128i sum = _mm_madd_epi16(unpack(r0, r1), outer);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(unpack(r2, r3), middle));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(unpack(r4, r5), last));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(512)), 10);
  };
  const __m128i words = _mm_packs_epi32(half(false), half(true));
  return _mm_packus_epi16(words, words);
}

// Lanes k .. k + 7 of the sixteen lanes lo:hi.
template <int K>
inline __m128i H264Sse2Shift(__m128i lo, __m128i hi) {
  if constexpr (K == 0)
    return lo;
  else
    return _mm_or_si128(_mm_srli_si128(lo, 2 * K), _mm_slli_si128(hi, 16 - 2 * K));
}

// Eight output samples of row y at the position class of (dx, dy).
inline __m128i H264Sse2LumaEight(const QelUint8* src, QelInt stride, QelInt dx, QelInt dy) {
  auto full = [&](QelInt x, QelInt y) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + y * stride + x));
  };
  if (dy == 0) {
    const __m128i b = H264Sse2Half(H264Sse2RawRow(src));
    return dx % 2 != 0 ? _mm_avg_epu8(b, full(dx >> 1, 0)) : b;
  }
  if (dx == 0) {
    const __m128i h = H264Sse2Half(H264Sse2RawColumn(src, stride));
    return dy % 2 != 0 ? _mm_avg_epu8(h, full(0, dy >> 1)) : h;
  }
  if (dy == 2) {
    const __m128i lo = H264Sse2RawColumn(src - 2, stride), hi = H264Sse2RawColumn(src + 6, stride);
    const __m128i j = H264Sse2Centre(lo, H264Sse2Shift<1>(lo, hi), H264Sse2Shift<2>(lo, hi), H264Sse2Shift<3>(lo, hi),
                                     H264Sse2Shift<4>(lo, hi), H264Sse2Shift<5>(lo, hi));
    if (dx % 2 == 0) return j;
    const __m128i side = dx == 1 ? H264Sse2Shift<2>(lo, hi) : H264Sse2Shift<3>(lo, hi);
    return _mm_avg_epu8(j, H264Sse2Half(side));
  }
  if (dx == 2) {
    __m128i raw[6];
    for (QelInt k = 0; k < 6; ++k) raw[k] = H264Sse2RawRow(src + (k - 2) * stride);
    const __m128i j = H264Sse2Centre(raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]);
    return _mm_avg_epu8(j, H264Sse2Half(raw[2 + (dy >> 1)]));
  }
  const __m128i b = H264Sse2Half(H264Sse2RawRow(src + (dy >> 1) * stride));
  const __m128i v = H264Sse2Half(H264Sse2RawColumn(src + (dx >> 1), stride));
  return _mm_avg_epu8(b, v);
}

}  // namespace

void QelInterpolateLuma_SSE2(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                             QelUint dy, QelUint width, QelUint height) {
  const QelInt fx = static_cast<QelInt>(dx & 3), fy = static_cast<QelInt>(dy & 3);
  if ((width != 4 && width != 8 && width != 16) || (fx == 0 && fy == 0)) {
    QelInterpolateLuma_C(src, srcStride, dst, dstStride, dx, dy, width, height);
    return;
  }
  for (QelUint y = 0; y < height; ++y) {
    const QelUint8* row = src + static_cast<QelInt>(y) * srcStride;
    QelUint8* out = dst + static_cast<QelInt>(y) * dstStride;
    for (QelUint x = 0; x < width; x += 8) {
      const __m128i samples = H264Sse2LumaEight(row + x, srcStride, fx, fy);
      H264Sse2StoreBytes(out + x, samples, width == 4 ? 4 : 8);
    }
  }
}

namespace {

// First-pass sums carrying the +16 of their own 5-bit rounding.
inline __m128i H264Sse2iRounded(__m128i raw) { return _mm_add_epi16(raw, _mm_set1_epi16(16)); }

// Clip1(rounded >> 5) as bytes in the low half.
inline __m128i H264Sse2iHalf(__m128i rounded) {
  const __m128i v = _mm_srai_epi16(rounded, 5);
  return _mm_packus_epi16(v, v);
}

// The centre sample in 16-bit lanes from six rounded first-pass sums: the
// six weights add up to 32, so the second pass receives the +512 of its
// rounding with them, and ((((A - B) >> 2) - B + C) >> 2) + C is
// (A - 5B + 20C) >> 4 for the pair sums A (outer), B (-5 taps) and C
// (centre). Only the inner sum can leave 16 bits, and only where the
// sample is 0 or 255 anyway, so it saturates.
inline __m128i H264Sse2iCentre(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i r4, __m128i r5) {
  const __m128i a = _mm_add_epi16(r0, r5), b = _mm_add_epi16(r1, r4), c = _mm_add_epi16(r2, r3);
  __m128i t = _mm_sub_epi16(_mm_srai_epi16(_mm_sub_epi16(a, b), 2), b);
  t = _mm_add_epi16(_mm_srai_epi16(_mm_adds_epi16(t, c), 2), c);
  t = _mm_srai_epi16(t, 6);
  return _mm_packus_epi16(t, t);
}

inline __m128i H264Sse2iFull(const QelUint8* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The six rows a vertical filter reads, moved down by one.
inline void H264Sse2iPush(__m128i (&rows)[6], __m128i next) {
  for (QelInt k = 0; k < 5; ++k) rows[k] = rows[k + 1];
  rows[5] = next;
}

// One position of a block W (4 or 8) columns wide, rows kept in registers
// from one output row to the next where the filter runs down the block.
template <QelUint W, QelInt DX, QelInt DY>
void H264Sse2iLumaEntry(const QelUint8* src, QelInt stride, QelUint8* dst, QelInt dstStride, QelUint height) {
  if constexpr (DX == 0 && DY == 0) {
    // Full-sample blocks are the caller's to copy.
    return;
  } else if constexpr (DY == 0) {
    for (QelUint y = 0; y < height; ++y, src += stride, dst += dstStride) {
      const __m128i b = H264Sse2iHalf(H264Sse2iRounded(H264Sse2RawRow(src)));
      H264Sse2StoreBytes(dst, DX % 2 != 0 ? _mm_avg_epu8(b, H264Sse2iFull(src + DX / 2)) : b, W);
    }
  } else if constexpr (DX == 0) {
    __m128i rows[6];
    for (QelInt k = 0; k < 5; ++k) rows[k + 1] = H264Sse2Widen8(H264Sse2iFull(src + (k - 2) * stride));
    for (QelUint y = 0; y < height; ++y, src += stride, dst += dstStride) {
      H264Sse2iPush(rows, H264Sse2Widen8(H264Sse2iFull(src + 3 * stride)));
      const __m128i h =
          H264Sse2iHalf(H264Sse2iRounded(H264Sse2Taps16(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5])));
      H264Sse2StoreBytes(dst, DY % 2 != 0 ? _mm_avg_epu8(h, H264Sse2iFull(src + (DY / 2) * stride)) : h, W);
    }
  } else if constexpr (DY == 2) {
    for (QelUint y = 0; y < height; ++y, src += stride, dst += dstStride) {
      const __m128i lo = H264Sse2iRounded(H264Sse2RawColumn(src - 2, stride));
      const __m128i hi = H264Sse2iRounded(H264Sse2RawColumn(src + 6, stride));
      const __m128i j = H264Sse2iCentre(lo, H264Sse2Shift<1>(lo, hi), H264Sse2Shift<2>(lo, hi),
                                        H264Sse2Shift<3>(lo, hi), H264Sse2Shift<4>(lo, hi), H264Sse2Shift<5>(lo, hi));
      if constexpr (DX % 2 == 0)
        H264Sse2StoreBytes(dst, j, W);
      else
        H264Sse2StoreBytes(dst, _mm_avg_epu8(j, H264Sse2iHalf(H264Sse2Shift<2 + DX / 2>(lo, hi))), W);
    }
  } else if constexpr (DX == 2) {
    __m128i sums[6];
    for (QelInt k = 0; k < 5; ++k) sums[k + 1] = H264Sse2iRounded(H264Sse2RawRow(src + (k - 2) * stride));
    for (QelUint y = 0; y < height; ++y, src += stride, dst += dstStride) {
      H264Sse2iPush(sums, H264Sse2iRounded(H264Sse2RawRow(src + 3 * stride)));
      const __m128i j = H264Sse2iCentre(sums[0], sums[1], sums[2], sums[3], sums[4], sums[5]);
      H264Sse2StoreBytes(dst, _mm_avg_epu8(j, H264Sse2iHalf(sums[2 + DY / 2])), W);
    }
  } else {
    for (QelUint y = 0; y < height; ++y, src += stride, dst += dstStride) {
      const __m128i b = H264Sse2iHalf(H264Sse2iRounded(H264Sse2RawRow(src + (DY / 2) * stride)));
      const __m128i v = H264Sse2iHalf(H264Sse2iRounded(H264Sse2RawColumn(src + DX / 2, stride)));
      H264Sse2StoreBytes(dst, _mm_avg_epu8(b, v), W);
    }
  }
}

}  // namespace

#define QEL_H264_SSE2I_LUMA_ROW_(w, dy) \
  H264Sse2iLumaEntry<w, 0, dy>, H264Sse2iLumaEntry<w, 1, dy>, H264Sse2iLumaEntry<w, 2, dy>, H264Sse2iLumaEntry<w, 3, dy>
const QelH264LumaPositionFunction QelInterpolateLumaQuarterSampleTable[32] = {
    QEL_H264_SSE2I_LUMA_ROW_(4, 0), QEL_H264_SSE2I_LUMA_ROW_(4, 1), QEL_H264_SSE2I_LUMA_ROW_(4, 2),
    QEL_H264_SSE2I_LUMA_ROW_(4, 3), QEL_H264_SSE2I_LUMA_ROW_(8, 0), QEL_H264_SSE2I_LUMA_ROW_(8, 1),
    QEL_H264_SSE2I_LUMA_ROW_(8, 2), QEL_H264_SSE2I_LUMA_ROW_(8, 3)};
#undef QEL_H264_SSE2I_LUMA_ROW_

void QelInterpolateLuma_SSE2i(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                              QelUint dy, QelUint width, QelUint height) {
  const QelUint position = 4 * (dy & 3) + (dx & 3);
  if (width == 4) {
    QelInterpolateLumaQuarterSampleTable[position](src, srcStride, dst, dstStride, height);
  } else if (width == 8 || width == 16) {
    for (QelUint x = 0; x < width; x += 8)
      QelInterpolateLumaQuarterSampleTable[16 + position](src + x, srcStride, dst + x, dstStride, height);
  } else {
    QelInterpolateLuma_C(src, srcStride, dst, dstStride, dx, dy, width, height);
  }
}

void QelInterpolateChroma_SSE2i(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                                QelUint dy, QelUint width, QelUint height) {
  if (H264Sse2ChromaLeftToPlain(src, srcStride, dst, dstStride, dx, dy, width, height)) return;
  const QelInt fx = static_cast<QelInt>(dx & 7), fy = static_cast<QelInt>(dy & 7);
  if (fx == 0 && fy == 0) {
    for (QelUint y = 0; y < height; ++y, src += srcStride, dst += dstStride) std::memcpy(dst, src, width);
    return;
  }
  // 64 A + 8 dx (B - A) + 8 dy (C - A) + dx dy (A - B - C + D) + 32: every
  // partial sum stays within 16 bits.
  const __m128i wx = _mm_set1_epi16(static_cast<QelInt16>(8 * fx)), wy = _mm_set1_epi16(static_cast<QelInt16>(8 * fy));
  const __m128i wxy = _mm_set1_epi16(static_cast<QelInt16>(fx * fy)), rounding = _mm_set1_epi16(32);
  __m128i a = H264Sse2Widen8(H264Sse2iFull(src)), b = H264Sse2Widen8(H264Sse2iFull(src + 1));
  for (QelUint y = 0; y < height; ++y, dst += dstStride) {
    src += srcStride;
    const __m128i c = H264Sse2Widen8(H264Sse2iFull(src)), d = H264Sse2Widen8(H264Sse2iFull(src + 1));
    __m128i sum = _mm_add_epi16(_mm_slli_epi16(a, 6), rounding);
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_sub_epi16(b, a), wx));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_sub_epi16(c, a), wy));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_sub_epi16(_mm_add_epi16(a, d), _mm_add_epi16(b, c)), wxy));
    const __m128i samples = _mm_srai_epi16(sum, 6);
    H264Sse2StoreBytes(dst, _mm_packus_epi16(samples, samples), width);
    a = c;
    b = d;
  }
}

namespace {

// One output row of the residual upsampling: interior outputs 1 .. 2n - 2
// from madd pairs (near weights first), the two edge outputs from the
// first and last pair. near and far are source rows (far = near for the
// first and last output rows, whose weights then add up alike).
template <QelInt N>
void H264Sse2ResidueRow(const QelInt16* near, const QelInt16* far, bool edgeRow, QelInt16* out) {
  const __m128i n = N == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(near))
                           : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(near));
  const __m128i f = N == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(far))
                           : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(far));
  // Pairs (s[j], s[j + 1]) for j = 0 .. N - 2.
  const __m128i nPairsLo = _mm_unpacklo_epi16(n, _mm_srli_si128(n, 2));
  const __m128i nPairsHi = _mm_unpackhi_epi16(n, _mm_srli_si128(n, 2));
  const __m128i fPairsLo = _mm_unpacklo_epi16(f, _mm_srli_si128(f, 2));
  const __m128i fPairsHi = _mm_unpackhi_epi16(f, _mm_srli_si128(f, 2));
  __m128i oddLo, oddHi, evenLo, evenHi;
  if (edgeRow) {  // (12 a + 4 b + 8) >> 4 along the row only
    const __m128i w1 = _mm_set_epi16(4, 12, 4, 12, 4, 12, 4, 12), w2 = _mm_set_epi16(12, 4, 12, 4, 12, 4, 12, 4);
    const __m128i r = _mm_set1_epi32(8);
    oddLo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(nPairsLo, w1), r), 4);
    oddHi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(nPairsHi, w1), r), 4);
    evenLo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(nPairsLo, w2), r), 4);
    evenHi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(nPairsHi, w2), r), 4);
  } else {
    const __m128i nearOdd = _mm_set_epi16(48, 144, 48, 144, 48, 144, 48, 144);
    const __m128i farOdd = _mm_set_epi16(16, 48, 16, 48, 16, 48, 16, 48);
    const __m128i nearEven = _mm_set_epi16(144, 48, 144, 48, 144, 48, 144, 48);
    const __m128i farEven = _mm_set_epi16(48, 16, 48, 16, 48, 16, 48, 16);
    const __m128i r = _mm_set1_epi32(128);
    auto mix = [&](__m128i np, __m128i fp, __m128i wn, __m128i wf) {
      return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(np, wn), _mm_madd_epi16(fp, wf)), r), 8);
    };
    oddLo = mix(nPairsLo, fPairsLo, nearOdd, farOdd);
    oddHi = mix(nPairsHi, fPairsHi, nearOdd, farOdd);
    evenLo = mix(nPairsLo, fPairsLo, nearEven, farEven);
    evenHi = mix(nPairsHi, fPairsHi, nearEven, farEven);
  }
  alignas(16) QelInt16 interior[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(interior),
                  _mm_packs_epi32(_mm_unpacklo_epi32(oddLo, evenLo), _mm_unpackhi_epi32(oddLo, evenLo)));
  _mm_store_si128(reinterpret_cast<__m128i*>(interior + 8),
                  _mm_packs_epi32(_mm_unpacklo_epi32(oddHi, evenHi), _mm_unpackhi_epi32(oddHi, evenHi)));
  std::memcpy(out + 1, interior, sizeof(QelInt16) * (2 * N - 2));
  if (edgeRow) {
    out[0] = near[0];
    out[2 * N - 1] = near[N - 1];
  } else {
    out[0] = static_cast<QelInt16>((12 * near[0] + 4 * far[0] + 8) >> 4);
    out[2 * N - 1] = static_cast<QelInt16>((12 * near[N - 1] + 4 * far[N - 1] + 8) >> 4);
  }
}

// The rows of a 2n x 2n up-sampled block: the first and last from the
// first and last source rows alone, each inner pair from two neighbouring
// source rows, the nearer first. Row(near, far, edgeRow, out) makes one.
template <QelInt N, void (*Row)(const QelInt16*, const QelInt16*, bool, QelInt16*)>
void H264Sse2Residue(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  const QelInt16* last = src + (N - 1) * srcStride;
  Row(src, src, true, dst);
  Row(last, last, true, dst + (2 * N - 1) * dstStride);
  for (QelInt k = 0; k + 1 < N; ++k) {
    const QelInt16* upper = src + k * srcStride;
    Row(upper, upper + srcStride, false, dst + (2 * k + 1) * dstStride);
    Row(upper + srcStride, upper, false, dst + (2 * k + 2) * dstStride);
  }
}

// Residual up-sampling as two separable passes in 32-bit lanes: down the
// columns v = 3 near + far (4 s on the first and last output rows), then
// along the row (v[j - 1] + 3 v[j] + 8) >> 4 and (3 v[j] + v[j + 1] + 8)
// >> 4, the ends repeating the block's first and last column, which is the
// interior's (144, 48, 48, 16) / 256 and the edges' (12, 4) / 16 exactly.
template <QelInt N>
void H264Sse2iResidueRow(const QelInt16* near, const QelInt16* far, bool, QelInt16* out) {
  constexpr QelInt kGroups = N / 4;
  __m128i v[kGroups];
  for (QelInt g = 0; g < kGroups; ++g) {
    const __m128i a = H264Sse2Widen4(near + 4 * g), b = H264Sse2Widen4(far + 4 * g);
    v[g] = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(a, 1), a), b);
  }
  __m128i previous[kGroups], next[kGroups];
  previous[0] = _mm_shuffle_epi32(v[0], _MM_SHUFFLE(2, 1, 0, 0));
  next[kGroups - 1] = _mm_shuffle_epi32(v[kGroups - 1], _MM_SHUFFLE(3, 3, 2, 1));
  if constexpr (kGroups == 2) {
    previous[1] = _mm_or_si128(_mm_slli_si128(v[1], 4), _mm_srli_si128(v[0], 12));
    next[0] = _mm_or_si128(_mm_srli_si128(v[0], 4), _mm_slli_si128(v[1], 12));
  }
  const __m128i eight = _mm_set1_epi32(8);
  for (QelInt g = 0; g < kGroups; ++g) {
    const __m128i triple = _mm_add_epi32(_mm_slli_epi32(v[g], 1), v[g]);
    const __m128i even = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(previous[g], triple), eight), 4);
    const __m128i odd = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(triple, next[g]), eight), 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g),
                     _mm_packs_epi32(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd)));
  }
}

}  // namespace

#define QEL_H264_SSE2_RESIDUE_KERNELS_(suffix, row)                                                   \
  void QelResampleBlockResiduesLuma4x4_##suffix(const QelInt16* src, QelInt srcStride, QelInt16* dst, \
                                                QelInt dstStride) {                                   \
    H264Sse2Residue<4, row<4>>(src, srcStride, dst, dstStride);                                       \
  }                                                                                                   \
  void QelResampleBlockResiduesLuma8x8_##suffix(const QelInt16* src, QelInt srcStride, QelInt16* dst, \
                                                QelInt dstStride) {                                   \
    H264Sse2Residue<8, row<8>>(src, srcStride, dst, dstStride);                                       \
  }
QEL_H264_SSE2_RESIDUE_KERNELS_(SSE2, H264Sse2ResidueRow)
QEL_H264_SSE2_RESIDUE_KERNELS_(SSE2i, H264Sse2iResidueRow)
#undef QEL_H264_SSE2_RESIDUE_KERNELS_

namespace {

// The ratio-2 luma up-sampling in 16-bit lanes: an intermediate row from
// the vertical 4-tap filter of four source rows, kept unrounded.
inline void H264Sse2ResampleVertical(const __m128i (*rows)[2], bool second, __m128i (&out)[2]) {
  const QelInt16 t0 = second ? -3 : -1, t1 = second ? 28 : 8, t2 = second ? 8 : 28, t3 = second ? -1 : -3;
  for (QelInt h = 0; h < 2; ++h) {
    __m128i sum = _mm_mullo_epi16(rows[0][h], _mm_set1_epi16(t0));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(rows[1][h], _mm_set1_epi16(t1)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(rows[2][h], _mm_set1_epi16(t2)));
    out[h] = _mm_add_epi16(sum, _mm_mullo_epi16(rows[3][h], _mm_set1_epi16(t3)));
  }
}

// One output row of 16 samples from an intermediate row (lo, hi) by the
// horizontal pass in 32-bit lanes: even output k from intermediates k ..
// k + 3, odd output k from k + 1 .. k + 4.
inline void H264Sse2ResampleHorizontal(__m128i lo, __m128i hi, QelUint8* dst) {
  const __m128i first01 = _mm_set_epi16(8, -1, 8, -1, 8, -1, 8, -1),
                first23 = _mm_set_epi16(-3, 28, -3, 28, -3, 28, -3, 28);
  const __m128i second01 = _mm_set_epi16(28, -3, 28, -3, 28, -3, 28, -3),
                second23 = _mm_set_epi16(-1, 8, -1, 8, -1, 8, -1, 8);
  const __m128i rounding = _mm_set1_epi32(512);
  const __m128i i0 = lo, i1 = H264Sse2Shift<1>(lo, hi), i2 = H264Sse2Shift<2>(lo, hi), i3 = H264Sse2Shift<3>(lo, hi),
                i4 = H264Sse2Shift<4>(lo, hi);
  auto outputs = [&](__m128i a, __m128i b, __m128i c, __m128i d, __m128i w01, __m128i w23) {
    auto half = [&](bool high) {
      auto unpack = [high](__m128i x, __m128i y) { return high ? _mm_unpackhi_epi16(x, y) : _mm_unpacklo_epi16(x, y); };
      const __m128i sum = _mm_add_epi32(_mm_madd_epi16(unpack(a, b), w01), _mm_madd_epi16(unpack(c, d), w23));
      return _mm_srai_epi32(_mm_add_epi32(sum, rounding), 10);
    };
    return _mm_packs_epi32(half(false), half(true));
  };
  const __m128i even = outputs(i0, i1, i2, i3, first01, first23);
  const __m128i odd = outputs(i1, i2, i3, i4, second01, second23);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm_packus_epi16(_mm_unpacklo_epi16(even, odd), _mm_unpackhi_epi16(even, odd)));
}

// The layout the ratio-2 parameters give: each pair of outputs advances
// the source by one. Other steps take the plain path.
inline bool H264Sse2ResamplePairs(const QelH264IntraResampleParams* params) {
  return params->lumaStepX[0] == 1 && params->lumaStepX[1] == 0 && params->lumaStepY[0] == 1 &&
         params->lumaStepY[1] == 0;
}

// The twelve source rows widened to 16-bit lanes.
inline void H264Sse2ResampleSourceRows(const QelUint8* luma, __m128i (&rows)[12][2]) {
  for (QelInt r = 0; r < 12; ++r) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + r * QEL_H264_RESAMPLE_LUMA_SOURCE_STRIDE));
    rows[r][0] = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    rows[r][1] = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
  }
}

}  // namespace

namespace {

// kFused: each intermediate row filtered across as soon as it is made, so
// that no block of intermediate rows is kept (SSE2i); otherwise all sixteen
// intermediate rows first, then the sixteen output rows (SSE2).
template <bool kFused>
void H264Sse2ResampleIntra(const QelH264IntraResampleParams* params, QelInt16* scratch, const QelUint8* luma,
                           const QelUint8* cb, const QelUint8* cr, QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst,
                           QelInt lumaStride, QelInt chromaStride) {
  if (!H264Sse2ResamplePairs(params)) {
    QelResampleIntraPixels1To2Interpolate_C(params, scratch, luma, cb, cr, lumaDst, cbDst, crDst, lumaStride,
                                            chromaStride);
    return;
  }
  // Intermediate row 2k from source rows k .. k + 3, row 2k + 1 from rows
  // k + 1 .. k + 4.
  __m128i rows[12][2];
  H264Sse2ResampleSourceRows(luma, rows);
  if constexpr (kFused) {
    for (QelInt r = 0; r < 16; ++r) {
      __m128i line[2];
      H264Sse2ResampleVertical(rows + r / 2 + r % 2, r % 2 != 0, line);
      H264Sse2ResampleHorizontal(line[0], line[1], lumaDst + r * lumaStride);
    }
  } else {
    __m128i intermediate[16][2];
    for (QelInt r = 0; r < 16; ++r) H264Sse2ResampleVertical(rows + r / 2 + r % 2, r % 2 != 0, intermediate[r]);
    for (QelInt r = 0; r < 16; ++r)
      H264Sse2ResampleHorizontal(intermediate[r][0], intermediate[r][1], lumaDst + r * lumaStride);
  }
  qel::h264::ResampleIntraChroma(params, scratch, cb, cbDst, chromaStride);
  qel::h264::ResampleIntraChroma(params, scratch, cr, crDst, chromaStride);
}

}  // namespace

void QelResampleIntraPixels1To2Interpolate_SSE2(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                                const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                                QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                                QelInt chromaStride) {
  H264Sse2ResampleIntra<false>(params, scratch, luma, cb, cr, lumaDst, cbDst, crDst, lumaStride, chromaStride);
}

void QelResampleIntraPixels1To2Interpolate_SSE2i(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                                 const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                                 QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                                 QelInt chromaStride) {
  H264Sse2ResampleIntra<true>(params, scratch, luma, cb, cr, lumaDst, cbDst, crDst, lumaStride, chromaStride);
}

#endif

// Decimation in time on N/2 complex points: the real input's even and odd
// samples ride as one complex signal, and the two spectra are separated (or,
// for the inverse, recombined) with the twiddles of length N.
#include "AudioProcessing/QelAudioRFFT.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define RFFT_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Rfft, __VA_ARGS__)

bool RfftIsPowerOfTwo(QelUint n) { return n != 0 && (n & (n - 1)) == 0; }

void RfftDestroyTables(QelAudioRFFT* rfft) {
  if (rfft->inverseTwiddles == nullptr) return;
  for (QelInt s = 0; s < rfft->stages; ++s) QelAudioComplexArrayDestruct(&rfft->inverseTwiddles[s]);
}

void RfftRelease(QelAudioRFFT* rfft) {
  RfftDestroyTables(rfft);
  ReleaseArray(rfft->allocator, rfft->inverseTwiddles, rfft->stages);
  ReleaseArray(rfft->allocator, rfft->bitReversal, rfft->length);
}

bool QelAudioRFFTAllocateObjects(QelAudioRFFT* rfft) {
  rfft->inverseTwiddles = AllocateArray<QelAudioComplexArray>(rfft->allocator, rfft->stages);
  rfft->bitReversal = AllocateArray<QelUint>(rfft->allocator, rfft->length);
  if (rfft->inverseTwiddles && rfft->bitReversal) return true;
  RFFT_LOG(QEL_LOGLEVEL_Error, "problem with allocate objects function inside fft object.\n");
  return false;
}

bool QelAudioRFFTConstructWknArray(QelAudioRFFT* rfft) {
  const QelUint half = rfft->length / 2;
  QelFloat32* block = AllocateArray<QelFloat32>(rfft->allocator, 2 * static_cast<QelSizeT>(half));
  if (block == nullptr) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "problem with allocating inside construct wkn array");
    return false;
  }
  bool built = true;
  QelAudioComplexArray* tables = rfft->inverseTwiddles;
  QelInt stage = 0;
  for (QelUint c = 2; c <= rfft->length; c *= 2, ++stage) {
    for (QelUint k = 0; k < c / 2; ++k) {
      const QelFloat32 theta = static_cast<QelFloat32>(k) * 6.2831855f / static_cast<QelFloat32>(c);
      block[2 * k] = static_cast<QelFloat32>(std::cos(static_cast<double>(theta)));
      block[2 * k + 1] = static_cast<QelFloat32>(-std::sin(static_cast<double>(theta)));
    }
    if (QelAudioComplexArrayConstruct(&tables[stage], c / 2, rfft->allocator) == nullptr) {
      RFFT_LOG(QEL_LOGLEVEL_Error, "problem with building wkn array");
      built = false;
      break;
    }
    if (!QelAudioComplexArrayInsertComplexInput(&tables[stage], block, c / 2)) {
      RFFT_LOG(QEL_LOGLEVEL_Error, "problem with filling up wkn array");
      built = false;
      break;
    }
  }
  if (built && stage != rfft->stages) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "something went wrong with creating wkn's the numbers don't add up.");
    built = false;
  }
  ReleaseArray(rfft->allocator, block, 2 * static_cast<QelSizeT>(half));
  return built;
}

bool QelAudioRFFTConstructObjects(QelAudioRFFT* rfft) {
  if (QelAudioRFFTConstructWknArray(rfft)) return true;
  RFFT_LOG(QEL_LOGLEVEL_Error, "can't construct wkn array.");
  return false;
}

void QelAudioRFFTConstructIndexTables(QelAudioRFFT* rfft) {
  const QelUint n = rfft->length;
  rfft->bitReversal[0] = 0;
  for (QelUint a = 1; a < n; a *= 2) {
    for (QelUint i = 0; i < a; ++i) {
      rfft->bitReversal[i] *= 2;
      rfft->bitReversal[a + i] = rfft->bitReversal[i] + 1;
    }
  }
}

// The forward transform packs the N real samples into N/2 complex values
// (even samples real, odd samples imaginary), runs one complex transform of
// N/2 points and separates the two halves' spectra with the twiddles of
// length N; the inverse runs the same steps backwards. The complex transform
// keeps real and imaginary parts in separate arrays so that four butterflies
// run side by side in one SSE register; it fuses pairs of radix-2 stages into
// radix-4 passes to halve the trips through memory.
struct alignas(32) RfftWork {
  QelFloat32 re[kQelAudioRFFTMaxLength / 2];
  QelFloat32 im[kQelAudioRFFTMaxLength / 2];
};

struct RfftComplex4 {
  __m128 re;
  __m128 im;
};

// Four interleaved complex values from `at`, split into parts.
inline RfftComplex4 RfftLoadInterleaved(const QelFloat32* at) {
  const __m128 low = _mm_loadu_ps(at);
  const __m128 high = _mm_loadu_ps(at + 4);
  return {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void RfftStoreInterleaved(QelFloat32* at, RfftComplex4 v) {
  _mm_storeu_ps(at, _mm_unpacklo_ps(v.re, v.im));
  _mm_storeu_ps(at + 4, _mm_unpackhi_ps(v.re, v.im));
}

// Entries k .. k+3 of an interleaved (cos, -sin) table.
inline RfftComplex4 RfftLoadTwiddles(const QelFloat32* table, QelUint k) { return RfftLoadInterleaved(table + 2 * k); }

inline __m128 RfftReverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline RfftComplex4 RfftReverse(RfftComplex4 v) { return {RfftReverse(v.re), RfftReverse(v.im)}; }

inline RfftComplex4 RfftLoad(const QelFloat32* re, const QelFloat32* im) { return {_mm_load_ps(re), _mm_load_ps(im)}; }

inline void RfftStore(QelFloat32* re, QelFloat32* im, RfftComplex4 v) {
  _mm_store_ps(re, v.re);
  _mm_store_ps(im, v.im);
}

inline RfftComplex4 RfftMultiply(RfftComplex4 a, RfftComplex4 w) {
  return {_mm_sub_ps(_mm_mul_ps(a.re, w.re), _mm_mul_ps(a.im, w.im)),
          _mm_add_ps(_mm_mul_ps(a.re, w.im), _mm_mul_ps(a.im, w.re))};
}

inline RfftComplex4 RfftAdd(RfftComplex4 a, RfftComplex4 b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }

inline RfftComplex4 RfftSubtract(RfftComplex4 a, RfftComplex4 b) {
  return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)};
}

// The inverse twiddle table whose butterflies span c = 2h, checked for its
// count before a pass reads it.
const QelFloat32* RfftStageTable(const QelAudioRFFT* rfft, QelUint h) {
  QelInt stage = 0;
  while ((2u << stage) < 2 * h) ++stage;
  const QelAudioComplexArray& table = rfft->inverseTwiddles[stage];
  if (table.count != h) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "problem with wkn length");
    return nullptr;
  }
  return table.data;
}

// Butterfly spans 1 and 2 (twiddles 1 and -j: adds only) fused with the
// bit-reversed load: the group at g = bitrev(b) takes points b, b + m/2,
// b + m/4 and b + 3m/4 of the natural order, read through `at4` (four
// consecutive points) or `at` (one). Four groups run side by side and are
// transposed into place; N = 16 has only two groups, done one by one.
template <typename Load4, typename Load>
void RfftFirstRadix4(const QelAudioRFFT* rfft, RfftWork* w, QelUint m, Load4 at4, Load at) {
  const QelUint quarter = m / 4;
  QelUint b = 0;
  for (; b + 4 <= quarter; b += 4) {
    const RfftComplex4 x0 = at4(b), x1 = at4(b + 2 * quarter), x2 = at4(b + quarter), x3 = at4(b + 3 * quarter);
    const RfftComplex4 b0 = RfftAdd(x0, x1), b1 = RfftSubtract(x0, x1);
    const RfftComplex4 b2 = RfftAdd(x2, x3), b3 = RfftSubtract(x2, x3);
    __m128 r0 = _mm_add_ps(b0.re, b2.re), r1 = _mm_add_ps(b1.re, b3.im);
    __m128 r2 = _mm_sub_ps(b0.re, b2.re), r3 = _mm_sub_ps(b1.re, b3.im);
    __m128 i0 = _mm_add_ps(b0.im, b2.im), i1 = _mm_sub_ps(b1.im, b3.re);
    __m128 i2 = _mm_sub_ps(b0.im, b2.im), i3 = _mm_add_ps(b1.im, b3.re);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    // bitrev over N of 2b is bitrev over N/2 of b.
    const QelUint* groups = rfft->bitReversal + 2 * b;
    RfftStore(w->re + groups[0], w->im + groups[0], RfftComplex4{r0, i0});
    RfftStore(w->re + groups[2], w->im + groups[2], RfftComplex4{r1, i1});
    RfftStore(w->re + groups[4], w->im + groups[4], RfftComplex4{r2, i2});
    RfftStore(w->re + groups[6], w->im + groups[6], RfftComplex4{r3, i3});
  }
  for (; b < quarter; ++b) {
    QelFloat32 x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
    at(b, &x0r, &x0i);
    at(b + 2 * quarter, &x1r, &x1i);
    at(b + quarter, &x2r, &x2i);
    at(b + 3 * quarter, &x3r, &x3i);
    const QelFloat32 b0r = x0r + x1r, b0i = x0i + x1i;
    const QelFloat32 b1r = x0r - x1r, b1i = x0i - x1i;
    const QelFloat32 b2r = x2r + x3r, b2i = x2i + x3i;
    const QelFloat32 b3r = x2r - x3r, b3i = x2i - x3i;
    const QelUint g = rfft->bitReversal[2 * b];
    QelFloat32* re = w->re + g;
    QelFloat32* im = w->im + g;
    re[0] = b0r + b2r;
    im[0] = b0i + b2i;
    re[2] = b0r - b2r;
    im[2] = b0i - b2i;
    re[1] = b1r + b3i;
    im[1] = b1i - b3r;
    re[3] = b1r - b3i;
    im[3] = b1i + b3r;
  }
}

void RfftRadix2(RfftWork* w, QelUint m, QelUint h, const QelFloat32* table) {
  for (QelUint start = 0; start < m; start += 2 * h) {
    QelFloat32* re = w->re + start;
    QelFloat32* im = w->im + start;
    for (QelUint k = 0; k < h; k += 4) {
      const RfftComplex4 e = RfftLoad(re + k, im + k);
      const RfftComplex4 t = RfftMultiply(RfftLoad(re + k + h, im + k + h), RfftLoadTwiddles(table, k));
      RfftStore(re + k, im + k, RfftAdd(e, t));
      RfftStore(re + k + h, im + k + h, RfftSubtract(e, t));
    }
  }
}

// Spans h and 2h in one pass: the second span's twiddle for slot k + h is
// -j times that of slot k.
void RfftRadix4(RfftWork* w, QelUint m, QelUint h, const QelFloat32* inner, const QelFloat32* outer) {
  for (QelUint start = 0; start < m; start += 4 * h) {
    QelFloat32* re = w->re + start;
    QelFloat32* im = w->im + start;
    for (QelUint k = 0; k < h; k += 4) {
      const RfftComplex4 w1 = RfftLoadTwiddles(inner, k);
      const RfftComplex4 w2 = RfftLoadTwiddles(outer, k);
      const RfftComplex4 a = RfftLoad(re + k, im + k);
      const RfftComplex4 b = RfftMultiply(RfftLoad(re + k + h, im + k + h), w1);
      const RfftComplex4 c = RfftLoad(re + k + 2 * h, im + k + 2 * h);
      const RfftComplex4 d = RfftMultiply(RfftLoad(re + k + 3 * h, im + k + 3 * h), w1);
      const RfftComplex4 a0 = RfftAdd(a, b), a1 = RfftSubtract(a, b);
      const RfftComplex4 t = RfftMultiply(RfftAdd(c, d), w2);
      const RfftComplex4 v = RfftMultiply(RfftSubtract(c, d), w2);
      const RfftComplex4 u = {v.im, _mm_sub_ps(_mm_setzero_ps(), v.re)};
      RfftStore(re + k, im + k, RfftAdd(a0, t));
      RfftStore(re + k + 2 * h, im + k + 2 * h, RfftSubtract(a0, t));
      RfftStore(re + k + h, im + k + h, RfftAdd(a1, u));
      RfftStore(re + k + 3 * h, im + k + 3 * h, RfftSubtract(a1, u));
    }
  }
}

// Unscaled complex transform of m = N/2 points read in natural order through
// `at`, twiddles e^(-j 2 pi k / 2h) from the inverse tables (entry k of the
// stage whose butterflies span 2h: cos, -sin).
template <typename Load4, typename Load>
bool RfftComplexTransform(const QelAudioRFFT* rfft, RfftWork* w, QelUint m, Load4 at4, Load at) {
  RfftFirstRadix4(rfft, w, m, at4, at);
  QelUint h = 4;
  QelUint stagesLeft = static_cast<QelUint>(rfft->stages) - 3;
  if (stagesLeft % 2 != 0) {
    const QelFloat32* table = RfftStageTable(rfft, h);
    if (table == nullptr) return false;
    RfftRadix2(w, m, h, table);
    h *= 2;
    --stagesLeft;
  }
  for (; stagesLeft > 0; stagesLeft -= 2, h *= 4) {
    const QelFloat32* inner = RfftStageTable(rfft, h);
    const QelFloat32* outer = RfftStageTable(rfft, 2 * h);
    if (inner == nullptr || outer == nullptr) return false;
    RfftRadix4(w, m, h, inner, outer);
  }
  return true;
}

// Forward, k = k0 .. k0+3 and their mirrors m - k: A = Z[k],
// B = conj(Z[m - k]); E = (A + B) / 2, O = -j (A - B) / 2, X[k] = E + W^k O
// and X[m - k] = conj(E - W^k O). The mirrors are stored first so that at
// k = m/2, where both land on one bin, X[k] is what stays.
void RfftSeparate4(const RfftWork& work, QelUint m, QelUint k0, const QelFloat32* twiddles, QelFloat32* output) {
  const __m128 half = _mm_set1_ps(0.5f);
  const RfftComplex4 a = {_mm_loadu_ps(work.re + k0), _mm_loadu_ps(work.im + k0)};
  const RfftComplex4 mirror =
      RfftReverse(RfftComplex4{_mm_loadu_ps(work.re + m - k0 - 3), _mm_loadu_ps(work.im + m - k0 - 3)});
  const RfftComplex4 b = {mirror.re, _mm_sub_ps(_mm_setzero_ps(), mirror.im)};
  const RfftComplex4 e = {_mm_mul_ps(half, _mm_add_ps(a.re, b.re)), _mm_mul_ps(half, _mm_add_ps(a.im, b.im))};
  const RfftComplex4 o = {_mm_mul_ps(half, _mm_sub_ps(a.im, b.im)), _mm_mul_ps(half, _mm_sub_ps(b.re, a.re))};
  const RfftComplex4 t = RfftMultiply(o, RfftLoadTwiddles(twiddles, k0));
  const RfftComplex4 low = {_mm_sub_ps(e.re, t.re), _mm_sub_ps(t.im, e.im)};
  RfftStoreInterleaved(output + 2 * (m - k0 - 3) - 1, RfftReverse(low));
  RfftStoreInterleaved(output + 2 * k0 - 1, RfftAdd(e, t));
}

// Inverse, k = k0 .. k0+3 and their mirrors: 2 Z[k] = (X[k] + conj(X[m - k]))
// + j conj(W^k) (X[k] - conj(X[m - k])), conjugated (the inverse runs as a
// forward transform of the conjugate), in natural order.
inline RfftComplex4 RfftCombine(RfftComplex4 x, RfftComplex4 mirror, RfftComplex4 w) {
  const RfftComplex4 y = {mirror.re, _mm_sub_ps(_mm_setzero_ps(), mirror.im)};
  const RfftComplex4 s = RfftAdd(x, y);
  const RfftComplex4 t = RfftMultiply(RfftSubtract(x, y), RfftComplex4{w.re, _mm_sub_ps(_mm_setzero_ps(), w.im)});
  return {_mm_sub_ps(s.re, t.im), _mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), s.im), t.re)};
}

void RfftCombine4(const QelFloat32* input, QelUint m, QelUint k0, const QelFloat32* twiddles, RfftWork* natural) {
  const QelUint j0 = m - k0 - 3;
  const RfftComplex4 x = RfftLoadInterleaved(input + 2 * k0 - 1);
  const RfftComplex4 mirror = RfftReverse(RfftLoadInterleaved(input + 2 * j0 - 1));
  const RfftComplex4 low = RfftCombine(mirror, x, RfftReverse(RfftLoadTwiddles(twiddles, j0)));
  const RfftComplex4 high = RfftCombine(x, mirror, RfftLoadTwiddles(twiddles, k0));
  const RfftComplex4 lowAscending = RfftReverse(low);
  _mm_storeu_ps(natural->re + j0, lowAscending.re);
  _mm_storeu_ps(natural->im + j0, lowAscending.im);
  _mm_storeu_ps(natural->re + k0, high.re);
  _mm_storeu_ps(natural->im + k0, high.im);
}

}  // namespace

QelAudioComplexArray* QelAudioComplexArrayConstruct(QelAudioComplexArray* array, QelUint count,
                                                    QelAllocator* allocator) {
  Clear(array);
  array->count = count;
  array->floats = 2 * count;
  array->allocator = allocator;
  if (!QelAudioComplexArrayAllocateObjects(array)) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "can't allocate complex array objects.");
    Clear(array);
    return nullptr;
  }
  return array;
}

void QelAudioComplexArrayDestruct(QelAudioComplexArray* array) {
  QelAudioComplexArrayDeallocateObjects(array);
  Clear(array);
}

QelBool QelAudioComplexArrayAllocateObjects(QelAudioComplexArray* array) {
  array->data = AllocateArray<QelFloat32>(array->allocator, array->floats);
  if (array->data != nullptr) return true;
  RFFT_LOG(QEL_LOGLEVEL_Error, "can't allocate complex array data.");
  return false;
}

void QelAudioComplexArrayDeallocateObjects(QelAudioComplexArray* array) {
  ReleaseArray(array->allocator, array->data, array->floats);
}

QelBool QelAudioComplexArrayInsertComplexInput(QelAudioComplexArray* array, const QelFloat32* data, QelUint count) {
  if (count != array->count) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "complex array input length doesn't match.");
    return false;
  }
  std::memcpy(array->data, data, static_cast<QelSizeT>(array->floats) * sizeof(QelFloat32));
  return true;
}

QelFloat32* QelAudioComplexArrayGetData(QelAudioComplexArray* array, QelUint* count) {
  if (count != nullptr) *count = array->count;
  return array->data;
}

QelAudioRFFT* QelAudioRFFTConstruct(QelAudioRFFT* rfft, QelUint length, QelAllocator* allocator) {
  Clear(rfft);
  if (length > kQelAudioRFFTMaxLength) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length should be less than or equal to %u", kQelAudioRFFTMaxLength);
    return nullptr;
  }
  if (!RfftIsPowerOfTwo(length)) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length should be a power of 2");
    return nullptr;
  }
  if (length < kQelAudioRFFTMinLength) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length should be at least %u", kQelAudioRFFTMinLength);
    return nullptr;
  }
  rfft->allocator = allocator;
  rfft->length = length;
  rfft->scale = 1.0f / static_cast<QelFloat32>(length);
  while ((1u << rfft->stages) < length) ++rfft->stages;
  if (!QelAudioRFFTAllocateObjects(rfft)) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "can't allocate fft objects");
    RfftRelease(rfft);
    Clear(rfft);
    return nullptr;
  }
  if (!QelAudioRFFTConstructObjects(rfft)) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "can't construct fft objects.");
    RfftRelease(rfft);
    Clear(rfft);
    return nullptr;
  }
  QelAudioRFFTConstructIndexTables(rfft);
  return rfft;
}

void QelAudioRFFTDestruct(QelAudioRFFT* rfft) {
  if (rfft->length == 0) return;
  RFFT_LOG(QEL_LOGLEVEL_Info, "%llu forward, %llu inverse transforms.\n",
           static_cast<unsigned long long>(rfft->forwardCount), static_cast<unsigned long long>(rfft->inverseCount));
  RfftRelease(rfft);
  Clear(rfft);
}

void QelAudioRFFTSetScaleForward(QelAudioRFFT* rfft, QelBool scaleForward) { rfft->scaleForward = scaleForward; }

QelBool QelAudioRFFTForwardTransform(QelAudioRFFT* rfft, const QelFloat32* input, QelUint length, QelFloat32* output) {
  const QelUint n = rfft->length;
  if (length != n || n == 0) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length and fft length don't match.");
    return false;
  }
  ++rfft->forwardCount;
  const QelUint m = n / 2;
  RfftWork work;
  const QelFloat32 scale = rfft->scaleForward ? rfft->scale : 1.0f;
  const __m128 scale4 = _mm_set1_ps(scale);
  const auto at4 = [input, scale4](QelUint p) {
    const RfftComplex4 x = RfftLoadInterleaved(input + 2 * p);
    return RfftComplex4{_mm_mul_ps(x.re, scale4), _mm_mul_ps(x.im, scale4)};
  };
  const auto at = [input, scale](QelUint p, QelFloat32* re, QelFloat32* im) {
    *re = input[2 * p] * scale;
    *im = input[2 * p + 1] * scale;
  };
  if (!RfftComplexTransform(rfft, &work, m, at4, at)) return false;
  const QelFloat32* twiddles = rfft->inverseTwiddles[rfft->stages - 1].data;
  const QelFloat32 z0r = work.re[0], z0i = work.im[0];
  for (QelUint k0 = 1; k0 <= m / 2; k0 += 4) RfftSeparate4(work, m, k0, twiddles, output);
  output[0] = z0r + z0i;
  output[n - 1] = z0r - z0i;
  return true;
}

QelBool QelAudioRFFTInverseTransform(QelAudioRFFT* rfft, const QelFloat32* input, QelUint length, QelFloat32* output) {
  const QelUint n = rfft->length;
  if (length != n || n == 0) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length and fft length don't match.");
    return false;
  }
  ++rfft->inverseCount;
  const QelUint m = n / 2;
  RfftWork natural;
  const QelFloat32* twiddles = rfft->inverseTwiddles[rfft->stages - 1].data;
  natural.re[0] = input[0] + input[n - 1];
  natural.im[0] = -(input[0] - input[n - 1]);
  for (QelUint k0 = 1; k0 <= m / 2; k0 += 4) RfftCombine4(input, m, k0, twiddles, &natural);
  const auto at4 = [&natural](QelUint p) {
    return RfftComplex4{_mm_load_ps(natural.re + p), _mm_load_ps(natural.im + p)};
  };
  const auto at = [&natural](QelUint p, QelFloat32* re, QelFloat32* im) {
    *re = natural.re[p];
    *im = natural.im[p];
  };
  RfftWork work;
  if (!RfftComplexTransform(rfft, &work, m, at4, at)) return false;
  const QelFloat32 scale = rfft->scaleForward ? 1.0f : rfft->scale;
  const __m128 scaleRe = _mm_set1_ps(scale), scaleIm = _mm_set1_ps(-scale);
  for (QelUint p = 0; p < m; p += 4) {
    RfftStoreInterleaved(output + 2 * p, RfftComplex4{_mm_mul_ps(_mm_load_ps(work.re + p), scaleRe),
                                                      _mm_mul_ps(_mm_load_ps(work.im + p), scaleIm)});
  }
  return true;
}

// Radix-2 decimation in time. The forward pass keeps only the non-redundant
// half of every sub-transform of the real input; the inverse runs a full
// complex transform of the conjugated spectrum and keeps the real part.
#include "AudioProcessing/QelAudioRFFT.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define RFFT_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Rfft, __VA_ARGS__)

bool RfftIsPowerOfTwo(QelUint n) { return n != 0 && (n & (n - 1)) == 0; }

void RfftDestroyTables(QelAudioRFFT* rfft) {
  for (QelAudioComplexArray* tables : {rfft->forwardTwiddles, rfft->inverseTwiddles}) {
    if (tables == nullptr) continue;
    for (QelInt s = 0; s < rfft->stages; ++s) QelAudioComplexArrayDestruct(&tables[s]);
  }
}

void RfftRelease(QelAudioRFFT* rfft) {
  RfftDestroyTables(rfft);
  ReleaseArray(rfft->allocator, rfft->forwardTwiddles, rfft->stages);
  ReleaseArray(rfft->allocator, rfft->inverseTwiddles, rfft->stages);
  ReleaseArray(rfft->allocator, rfft->bitReversal, rfft->length);
  ReleaseArray(rfft->allocator, rfft->inverseIndex, rfft->length);
}

bool QelAudioRFFTAllocateObjects(QelAudioRFFT* rfft) {
  rfft->forwardTwiddles = AllocateArray<QelAudioComplexArray>(rfft->allocator, rfft->stages);
  rfft->inverseTwiddles = AllocateArray<QelAudioComplexArray>(rfft->allocator, rfft->stages);
  rfft->bitReversal = AllocateArray<QelUint>(rfft->allocator, rfft->length);
  rfft->inverseIndex = AllocateArray<QelUint>(rfft->allocator, rfft->length);
  if (rfft->forwardTwiddles && rfft->inverseTwiddles && rfft->bitReversal && rfft->inverseIndex) return true;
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
  for (int inverse = 0; inverse < 2 && built; ++inverse) {
    QelAudioComplexArray* tables = inverse ? rfft->inverseTwiddles : rfft->forwardTwiddles;
    QelInt stage = 0;
    for (QelUint c = 2; c <= rfft->length; c *= 2, ++stage) {
      for (QelUint k = 0; k < c / 2; ++k) {
        const QelFloat32 theta = static_cast<QelFloat32>(k) * 6.2831855f / static_cast<QelFloat32>(c);
        const double cosine = std::cos(static_cast<double>(theta));
        const double sine = std::sin(static_cast<double>(theta));
        block[2 * k] = static_cast<QelFloat32>(inverse ? cosine : std::fabs(cosine));
        block[2 * k + 1] = static_cast<QelFloat32>(inverse ? -sine : std::fabs(sine));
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
  for (QelUint i = 0; i < n; ++i) {
    rfft->inverseIndex[i] = (i % 2 == 0) ? 2 * rfft->bitReversal[i] : 2 * n - 2 * rfft->bitReversal[i];
  }
}

// The forward transform packs the N real samples into N/2 complex values
// (even samples real, odd samples imaginary), runs one complex transform of
// N/2 points and separates the two halves' spectra with the twiddles of
// length N; the inverse runs the same steps backwards. The complex transform
// keeps real and imaginary parts in separate arrays so that the butterflies
// of one stage run over contiguous elements (and vectorise).
struct alignas(32) RfftWork {
  QelFloat32 re[kQelAudioRFFTMaxLength / 2];
  QelFloat32 im[kQelAudioRFFTMaxLength / 2];
};

// Unscaled complex transform of m = N/2 points, input in bit-reversed order
// already, twiddles e^(-j 2 pi k / 2h) from the tables (entry k of the stage
// whose butterflies span 2h: cos, -sin).
bool RfftComplexTransform(const QelAudioRFFT* rfft, RfftWork* w, QelUint m) {
  QelFloat32* re = w->re;
  QelFloat32* im = w->im;
  for (QelUint start = 0; start < m; start += 2) {
    const QelFloat32 ar = re[start], ai = im[start], br = re[start + 1], bi = im[start + 1];
    re[start] = ar + br;
    im[start] = ai + bi;
    re[start + 1] = ar - br;
    im[start + 1] = ai - bi;
  }
  QelInt stage = 1;
  for (QelUint h = 2; h < m; h *= 2, ++stage) {
    const QelAudioComplexArray& table = rfft->inverseTwiddles[stage];
    if (table.count != h) {
      RFFT_LOG(QEL_LOGLEVEL_Error, "problem with wkn length");
      return false;
    }
    alignas(32) QelFloat32 cosine[kQelAudioRFFTMaxLength / 4];
    alignas(32) QelFloat32 sine[kQelAudioRFFTMaxLength / 4];
    for (QelUint k = 0; k < h; ++k) {
      cosine[k] = table.data[2 * k];
      sine[k] = table.data[2 * k + 1];
    }
    for (QelUint start = 0; start < m; start += 2 * h) {
      QelFloat32* __restrict er = re + start;
      QelFloat32* __restrict ei = im + start;
      QelFloat32* __restrict orr = re + start + h;
      QelFloat32* __restrict oi = im + start + h;
      for (QelUint k = 0; k < h; ++k) {
        const QelFloat32 tr = orr[k] * cosine[k] - oi[k] * sine[k];
        const QelFloat32 ti = orr[k] * sine[k] + oi[k] * cosine[k];
        orr[k] = er[k] - tr;
        oi[k] = ei[k] - ti;
        er[k] += tr;
        ei[k] += ti;
      }
    }
  }
  return true;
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
  for (QelUint p = 0; p < m; ++p) {
    // bitrev over N of 2p is bitrev over N/2 of p.
    const QelUint from = rfft->bitReversal[2 * p];
    work.re[p] = input[2 * from] * scale;
    work.im[p] = input[2 * from + 1] * scale;
  }
  if (!RfftComplexTransform(rfft, &work, m)) return false;
  const QelAudioComplexArray& twiddles = rfft->inverseTwiddles[rfft->stages - 1];
  const QelFloat32 z0r = work.re[0], z0i = work.im[0];
  for (QelUint k = 1; k <= m / 2; ++k) {
    // A = Z[k], B = conj(Z[m - k]); E = (A + B) / 2, O = -j (A - B) / 2,
    // X[k] = E + W^k O and X[m - k] = conj(E - W^k O) from the same pair.
    const QelFloat32 ar = work.re[k], ai = work.im[k];
    const QelFloat32 br = work.re[m - k], bi = -work.im[m - k];
    const QelFloat32 er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const QelFloat32 orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
    const QelFloat32 wr = twiddles.data[2 * k], wi = twiddles.data[2 * k + 1];
    const QelFloat32 tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    output[2 * k - 1] = er + tr;
    output[2 * k] = ei + ti;
    if (k != m - k) {
      output[2 * (m - k) - 1] = er - tr;
      output[2 * (m - k)] = -(ei - ti);
    }
  }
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
  RfftWork work;
  const QelAudioComplexArray& twiddles = rfft->inverseTwiddles[rfft->stages - 1];
  // 2 Z[k] = (X[k] + conj(X[m - k])) + j conj(W^k) (X[k] - conj(X[m - k])),
  // conjugated (the inverse runs as a forward transform of the conjugate)
  // and stored in bit-reversed order.
  const auto store = [&](QelUint k, QelFloat32 zr, QelFloat32 zi) {
    const QelUint to = rfft->bitReversal[2 * k];
    work.re[to] = zr;
    work.im[to] = -zi;
  };
  store(0, input[0] + input[n - 1], input[0] - input[n - 1]);
  for (QelUint k = 1; k < m; ++k) {
    const QelFloat32 xr = input[2 * k - 1], xi = input[2 * k];
    const QelFloat32 yr = input[2 * (m - k) - 1], yi = -input[2 * (m - k)];
    const QelFloat32 sr = xr + yr, si = xi + yi;
    const QelFloat32 dr = xr - yr, di = xi - yi;
    const QelFloat32 wr = twiddles.data[2 * k], wi = -twiddles.data[2 * k + 1];
    const QelFloat32 tr = wr * dr - wi * di, ti = wr * di + wi * dr;
    store(k, sr - ti, si + tr);
  }
  if (!RfftComplexTransform(rfft, &work, m)) return false;
  const QelFloat32 scale = rfft->scaleForward ? 1.0f : rfft->scale;
  for (QelUint p = 0; p < m; ++p) {
    output[2 * p] = work.re[p] * scale;
    output[2 * p + 1] = -work.im[p] * scale;
  }
  return true;
}

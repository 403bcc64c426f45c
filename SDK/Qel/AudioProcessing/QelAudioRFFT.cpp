// Radix-2 decimation in time. The forward pass keeps only the non-redundant
// half of every sub-transform of the real input; the inverse runs a full
// complex transform of the conjugated spectrum and keeps the real part.
#include "AudioProcessing/QelAudioRFFT.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <cmath>
#include <complex>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

using RfftComplex = std::complex<QelFloat32>;

#define RFFT_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Rfft, __VA_ARGS__)

bool RfftIsPowerOfTwo(QelUint n) { return n != 0 && (n & (n - 1)) == 0; }

// The twiddle e^(-j 2 pi k / c) of a stage, from its table.
RfftComplex RfftForwardTwiddle(const QelAudioComplexArray& table, QelUint k) {
  return {table.data[2 * k], -table.data[2 * k + 1]};
}
RfftComplex RfftInverseTwiddle(const QelAudioComplexArray& table, QelUint k) {
  return {table.data[2 * k], table.data[2 * k + 1]};
}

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

// Bin m (0 .. N/2) of a packed spectrum.
RfftComplex RfftPacked(const QelFloat32* packed, QelUint n, QelUint m) {
  if (m == 0) return {packed[0], 0.0f};
  if (m == n / 2) return {packed[n - 1], 0.0f};
  return {packed[2 * m - 1], packed[2 * m]};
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
  RfftComplex work[kQelAudioRFFTMaxLength];
  const QelFloat32 inputScale = rfft->scaleForward ? rfft->scale : 1.0f;
  for (QelUint p = 0; p < n / 2; ++p) {
    const QelFloat32 a = input[rfft->bitReversal[2 * p]] * inputScale;
    const QelFloat32 b = input[rfft->bitReversal[2 * p + 1]] * inputScale;
    work[2 * p] = {a + b, 0.0f};
    work[2 * p + 1] = {a - b, 0.0f};
  }
  QelInt stage = 1;
  for (QelUint c = 4; c <= n; c *= 2, ++stage) {
    const QelAudioComplexArray& table = rfft->forwardTwiddles[stage];
    if (table.count != c / 2) {
      RFFT_LOG(QEL_LOGLEVEL_Error, "problem with wkn length");
      return false;
    }
    for (QelUint group = 0; group < n; group += c) {
      RfftComplex* even = work + group;
      RfftComplex* odd = work + group + c / 2;
      const QelFloat32 e0 = even[0].real(), o0 = odd[0].real();
      const QelFloat32 eq = even[c / 4].real(), oq = odd[c / 4].real();
      for (QelUint k = 1; k < c / 4; ++k) {
        const RfftComplex t = odd[k] * RfftForwardTwiddle(table, k);
        const RfftComplex e = even[k];
        even[k] = e + t;
        even[c / 2 - k] = std::conj(e - t);
      }
      even[0] = {e0 + o0, 0.0f};
      even[c / 2] = {e0 - o0, 0.0f};
      even[c / 4] = {eq, -oq};
    }
  }
  output[0] = work[0].real();
  for (QelUint k = 1; k < n / 2; ++k) {
    output[2 * k - 1] = work[k].real();
    output[2 * k] = work[k].imag();
  }
  output[n - 1] = work[n / 2].real();
  return true;
}

QelBool QelAudioRFFTInverseTransform(QelAudioRFFT* rfft, const QelFloat32* input, QelUint length, QelFloat32* output) {
  const QelUint n = rfft->length;
  if (length != n || n == 0) {
    RFFT_LOG(QEL_LOGLEVEL_Error, "input length and fft length don't match.");
    return false;
  }
  ++rfft->inverseCount;
  RfftComplex work[kQelAudioRFFTMaxLength];
  for (QelUint p = 0; p < n / 2; ++p) {
    const RfftComplex a = std::conj(RfftPacked(input, n, rfft->inverseIndex[2 * p] / 2));
    const RfftComplex b = RfftPacked(input, n, rfft->inverseIndex[2 * p + 1] / 2);
    work[2 * p] = a + b;
    work[2 * p + 1] = a - b;
  }
  QelInt stage = 1;
  for (QelUint c = 4; c <= n; c *= 2, ++stage) {
    const QelAudioComplexArray& table = rfft->inverseTwiddles[stage];
    if (table.count != c / 2) {
      RFFT_LOG(QEL_LOGLEVEL_Error, "problem with wkn length");
      return false;
    }
    for (QelUint group = 0; group < n; group += c) {
      for (QelUint k = 0; k < c / 2; ++k) {
        const RfftComplex t = work[group + c / 2 + k] * RfftInverseTwiddle(table, k);
        const RfftComplex e = work[group + k];
        work[group + k] = e + t;
        work[group + c / 2 + k] = e - t;
      }
    }
  }
  const QelFloat32 scale = rfft->scaleForward ? 1.0f : rfft->scale;
  for (QelUint k = 0; k < n; ++k) output[k] = work[k].real() * scale;
  return true;
}

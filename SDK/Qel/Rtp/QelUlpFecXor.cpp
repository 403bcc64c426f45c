// The exclusive-or kernels of the FEC code, chosen once at start-up.
#include "Rtp/QelUlpFec.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

// Aligns the destination to 16 bytes, then works in aligned 16-byte blocks.
void XorAligned(QelUint8* destination, const QelUint8* source, QelSizeT n) {
  while (n != 0 && reinterpret_cast<std::uintptr_t>(destination) % 16 != 0) {
    *destination++ ^= *source++;
    --n;
  }
  for (; n >= 16; n -= 16, destination += 16, source += 16) {
    const __m128i value = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(destination)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    _mm_store_si128(reinterpret_cast<__m128i*>(destination), value);
  }
  while (n-- != 0) *destination++ ^= *source++;
}

// Unaligned 32-byte blocks as two 16-byte operations, then single bytes.
void XorUnaligned(QelUint8* destination, const QelUint8* source, QelSizeT n) {
  for (; n >= 32; n -= 32, destination += 32, source += 32) {
    for (int half = 0; half < 32; half += 16) {
      auto* d = reinterpret_cast<__m128i*>(destination + half);
      const auto* s = reinterpret_cast<const __m128i*>(source + half);
      _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), _mm_loadu_si128(s)));
    }
  }
  while (n-- != 0) *destination++ ^= *source++;
}

void (*xorKernel)(QelUint8*, const QelUint8*, QelSizeT) = XorUnaligned;

}  // namespace

QelBool QelProcessorHasSse2(const QelProcessorInfo* info) {
  const bool x86 =
      info->architecture == QEL_PROCESSORARCHITECTURE_X86 || info->architecture == QEL_PROCESSORARCHITECTURE_X86_64;
  const bool vendor = info->vendor == QEL_PROCESSORVENDOR_Intel || info->vendor == QEL_PROCESSORVENDOR_Amd;
  return x86 && vendor && info->family.x86.sse2;
}

QelBool QelUlpFecInitialize(void) {
  const QelProcessorInfo* info = QelProcessorGetInfo();
  xorKernel = info != nullptr && QelProcessorHasSse2(info) ? XorAligned : XorUnaligned;
  return true;
}

void QelUlpFecXor(QelUint8* destination, const QelUint8* source, QelSizeT n) { xorKernel(destination, source, n); }

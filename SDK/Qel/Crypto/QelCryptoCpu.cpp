#include "Crypto/QelCryptoCpu.h"
#include "Crypto/Private/QelCryptoCpuPrivate.h"

#include <cpuid.h>

namespace {

constexpr QelUint kLeafFeatures = 1;
constexpr QelUint kLeafExtendedFeatures = 7;
constexpr QelUint kEcxSsse3 = 1u << 9;
constexpr QelUint kEcxAesNi = 1u << 25;
constexpr QelUint kEcxOsXsave = 1u << 27;
constexpr QelUint kEcxAvx = 1u << 28;
constexpr QelUint kEbxAvx2 = 1u << 5;
constexpr QelUint kEbxShaExtensions = 1u << 29;
constexpr QelUint kEcxVaes = 1u << 9;
// XCR0 bits: the operating system saves the SSE and the upper AVX halves.
constexpr QelUint64 kXcr0SseAndAvxState = 0x6;

QelBool MaximumLeafAtLeast(QelUint leaf) {
  QelUint eax = 0, ebx = 0, ecx = 0, edx = 0;
  return QelCryptoCpuidChecked(0, &eax, &ebx, &ecx, &edx) && eax >= leaf;
}

QelUint FeatureEcx() {
  QelUint eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!MaximumLeafAtLeast(kLeafFeatures)) return 0;
  QelCryptoCpuid(kLeafFeatures, &eax, &ebx, &ecx, &edx);
  return ecx;
}

// EBX and ECX of leaf 7, zero when the processor has no such leaf.
void ExtendedFeatures(QelUint* ebx, QelUint* ecx) {
  QelUint eax = 0, edx = 0;
  *ebx = 0;
  *ecx = 0;
  if (MaximumLeafAtLeast(kLeafExtendedFeatures)) QelCryptoCpuid(kLeafExtendedFeatures, &eax, ebx, ecx, &edx);
}

// Only meaningful once OSXSAVE is known to be set: XGETBV faults without it.
QelUint64 ExtendedControlRegister0() {
  QelUint low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (QelUint64{high} << 32) | low;
}

}  // namespace

// Every x86-64 processor implements CPUID; the EFLAGS ID-bit test only tells
// 32-bit processors apart, and pushing flags from inline code would clobber
// the red zone of the calling function.
QelBool QelCryptoHasCpuid(void) { return true; }

void QelCryptoCpuid(QelUint leaf, QelUint* eax, QelUint* ebx, QelUint* ecx, QelUint* edx) {
  __cpuid_count(leaf, 0, *eax, *ebx, *ecx, *edx);
}

QelBool QelCryptoCpuidChecked(QelUint leaf, QelUint* eax, QelUint* ebx, QelUint* ecx, QelUint* edx) {
  if (!QelCryptoHasCpuid()) return false;
  QelCryptoCpuid(leaf, eax, ebx, ecx, edx);
  return true;
}

QelBool QelCryptoHasSsse3(void) { return (FeatureEcx() & kEcxSsse3) != 0; }

QelBool QelCryptoHasAesNi(void) { return (FeatureEcx() & kEcxAesNi) != 0; }

QelBool QelCryptoHasShaExtensions_(void) {
  if (!QelCryptoHasSsse3()) return false;
  QelUint ebx = 0, ecx = 0;
  ExtendedFeatures(&ebx, &ecx);
  return (ebx & kEbxShaExtensions) != 0;
}

QelBool QelCryptoHasVaesAvx2_(void) {
  const QelUint features = FeatureEcx();
  const QelUint needed = kEcxSsse3 | kEcxAesNi | kEcxOsXsave | kEcxAvx;
  if ((features & needed) != needed) return false;
  if ((ExtendedControlRegister0() & kXcr0SseAndAvxState) != kXcr0SseAndAvxState) return false;
  QelUint ebx = 0, ecx = 0;
  ExtendedFeatures(&ebx, &ecx);
  return (ebx & kEbxAvx2) != 0 && (ecx & kEcxVaes) != 0;
}

#include "Crypto/QelCryptoCpu.h"
#include "Crypto/Private/QelCryptoCpuPrivate.h"

#include <cpuid.h>

namespace {

constexpr QelUint kLeafFeatures = 1;
constexpr QelUint kLeafExtendedFeatures = 7;
constexpr QelUint kEcxSsse3 = 1u << 9;
constexpr QelUint kEcxAesNi = 1u << 25;
constexpr QelUint kEbxShaExtensions = 1u << 29;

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
  if (!QelCryptoHasSsse3() || !MaximumLeafAtLeast(kLeafExtendedFeatures)) return false;
  QelUint eax = 0, ebx = 0, ecx = 0, edx = 0;
  QelCryptoCpuid(kLeafExtendedFeatures, &eax, &ebx, &ecx, &edx);
  return (ebx & kEbxShaExtensions) != 0;
}

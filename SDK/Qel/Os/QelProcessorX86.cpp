#include "Os/Private/QelProcessorPrivate.h"
#include "Os/QelCStr.h"

#include <cpuid.h>

#include <cstring>

namespace {

constexpr QelUint kBrandFirstLeaf = 0x80000002;
constexpr QelUint kBrandLastLeaf = 0x80000004;
constexpr QelUint kAmdLegacyFamilies = 15;  // below it AMD has no extended family or model

// Leaf 1 register bits.
constexpr QelUint kEdxSse = 1u << 25, kEdxSse2 = 1u << 26, kEdxHtt = 1u << 28;
constexpr QelUint kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxSse42 = 1u << 20;
constexpr QelUint kEcxAes = 1u << 25, kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
// Leaf 7 EBX, and the SSE and AVX state bits of extended control register 0.
constexpr QelUint kEbxAvx2 = 1u << 5;
constexpr QelUint64 kXcr0SseAndAvx = 0x6;

enum : QelSizeT { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

void Cpuid(QelUint leaf, QelUint registers[4]) {
  __cpuid_count(leaf, 0, registers[kEax], registers[kEbx], registers[kEcx], registers[kEdx]);
}

QelUint64 ReadXcr0() {
  QelUint low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return QelUint64{high} << 32 | low;
}

}  // namespace

// Every x86-64 processor implements CPUID.
void QelProcessorReadCpuid_(QelProcessorCpuid_* cpuid) {
  *cpuid = {};
  QelUint registers[4];
  Cpuid(0, registers);
  cpuid->maxLeaf = registers[kEax];
  std::memcpy(cpuid->vendorId, &registers[kEbx], 4);
  std::memcpy(cpuid->vendorId + 4, &registers[kEdx], 4);
  std::memcpy(cpuid->vendorId + 8, &registers[kEcx], 4);
  if (cpuid->maxLeaf >= 1) Cpuid(1, cpuid->leaf1);
  if (cpuid->maxLeaf >= 7) {
    Cpuid(7, registers);
    cpuid->leaf7Ebx = registers[kEbx];
  }
  if ((cpuid->leaf1[kEcx] & kEcxOsxsave) != 0) cpuid->xcr0 = ReadXcr0();
  Cpuid(0x80000000, registers);
  cpuid->maxExtendedLeaf = registers[kEax];
  if (cpuid->maxExtendedLeaf >= kBrandLastLeaf) {
    for (QelUint leaf = kBrandFirstLeaf; leaf <= kBrandLastLeaf; ++leaf) {
      Cpuid(leaf, registers);
      std::memcpy(cpuid->brand + (leaf - kBrandFirstLeaf) * 16, registers, 16);
    }
  }
}

QelProcessorVendor QelProcessorVendorFromId_(const char* vendorId) {
  if (std::strcmp(vendorId, "GenuineIntel") == 0) return QEL_PROCESSORVENDOR_Intel;
  if (std::strcmp(vendorId, "AuthenticAMD") == 0) return QEL_PROCESSORVENDOR_Amd;
  return QEL_PROCESSORVENDOR_Unknown;
}

void QelProcessorDescribeX86_(QelProcessorX86Identification* x86, QelProcessorVendor vendor,
                              const QelProcessorCpuid_* cpuid) {
  *x86 = {};
  std::memcpy(x86->vendorId, cpuid->vendorId, sizeof x86->vendorId);
  const QelUint signature = cpuid->leaf1[kEax];
  const QelUint family = signature >> 8 & 0xF, model = signature >> 4 & 0xF;
  const QelUint extendedFamily = signature >> 20 & 0xFF, extendedModel = signature >> 16 & 0xF;
  const bool legacyAmd = vendor == QEL_PROCESSORVENDOR_Amd && family < kAmdLegacyFamilies;
  x86->familyId = family + (legacyAmd ? 0 : extendedFamily);
  x86->modelId = model + (legacyAmd ? 0 : extendedModel << 4);
  x86->stepping = signature & 0xF;

  const QelUint ecx = cpuid->leaf1[kEcx], edx = cpuid->leaf1[kEdx];
  x86->htt = (edx & kEdxHtt) != 0;
  x86->sse = (edx & kEdxSse) != 0;
  x86->sse2 = (edx & kEdxSse2) != 0;
  x86->sse3 = (ecx & kEcxSse3) != 0;
  x86->ssse3 = (ecx & kEcxSsse3) != 0;
  x86->sse41 = (ecx & kEcxSse41) != 0;
  x86->sse42 = (ecx & kEcxSse42) != 0;
  x86->aes = (ecx & kEcxAes) != 0;
  // The AVX registers are usable only when the system saves them.
  if ((ecx & kEcxOsxsave) != 0 && (cpuid->xcr0 & kXcr0SseAndAvx) == kXcr0SseAndAvx) {
    x86->avx = (ecx & kEcxAvx) != 0;
    x86->avx2 = (cpuid->leaf7Ebx & kEbxAvx2) != 0;
  }

  const char* brand = cpuid->brand;
  while (*brand == ' ') ++brand;
  QelCStrCopyBounded(x86->brandString, brand, sizeof x86->brandString);
}

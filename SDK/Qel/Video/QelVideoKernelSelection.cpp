#include "Video/QelVideoKernelSelection.h"

#include "Os/QelLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool Has(QelUint mask, QelProcessorX86Feature feature, QelBool present) {
  return present && (mask & (1u << feature)) != 0;
}

}  // namespace

QelVideoKernelFeatures QelVideoKernelFeaturesFromProcessor(const QelProcessorInfo* info, QelUint featureMask) {
  QelVideoKernelFeatures features{};
  features.x86 =
      info->architecture == QEL_PROCESSORARCHITECTURE_X86 || info->architecture == QEL_PROCESSORARCHITECTURE_X86_64;
  if (!features.x86) return features;
  const QelProcessorX86Identification& x86 = info->family.x86;
  features.sse = Has(featureMask, QEL_PROCESSORX86FEATURE_Sse, x86.sse);
  features.sse2 = Has(featureMask, QEL_PROCESSORX86FEATURE_Sse2, x86.sse2);
  features.ssse3 = Has(featureMask, QEL_PROCESSORX86FEATURE_Ssse3, x86.ssse3);
  features.sse41 = Has(featureMask, QEL_PROCESSORX86FEATURE_Sse41, x86.sse41);
  features.avx2 = Has(featureMask, QEL_PROCESSORX86FEATURE_Avx2, x86.avx2);
  return features;
}

QelBool QelVideoKernelFeaturesAllow(const QelVideoKernelFeatures* features, QelVideoKernelVariantKind kind) {
  if (kind == QEL_VIDEOKERNELVARIANTKIND_C) return true;
  if (!features->x86) return false;
  switch (kind) {
    case QEL_VIDEOKERNELVARIANTKIND_Sse: return features->sse;
    case QEL_VIDEOKERNELVARIANTKIND_Sse2i:
    case QEL_VIDEOKERNELVARIANTKIND_Sse2: return features->sse2;
    case QEL_VIDEOKERNELVARIANTKIND_Ssse3i:
    case QEL_VIDEOKERNELVARIANTKIND_Ssse3: return features->ssse3;
    case QEL_VIDEOKERNELVARIANTKIND_Sse41i: return features->sse41;
    case QEL_VIDEOKERNELVARIANTKIND_Avx2i: return features->avx2;
    default: return false;
  }
}

const char* QelVideoKernelVariantKindGetName(QelVideoKernelVariantKind kind) {
  static const char* const kNames[] = {"C", "SSE", "SSE2i", "SSE2", "SSSE3i", "SSSE3", "SSE4_1i", "AVX2i"};
  if (kind < 0 || kind >= static_cast<QelInt>(sizeof kNames / sizeof kNames[0])) return nullptr;
  return kNames[kind];
}

void QelVideoKernelTableWriteReport(QelInt logCategory, const char* source, const char* function, const char* heading,
                                    const QelVideoKernelReportRow* rows, QelSizeT count, const QelInt* heldKinds) {
  constexpr QelSizeT kMaxRows = 256;
  const QelVideoKernelReportRow* order[kMaxRows];
  count = std::min(count, kMaxRows);
  for (QelSizeT i = 0; i < count; ++i) order[i] = &rows[i];
  std::sort(order, order + count, [](const QelVideoKernelReportRow* a, const QelVideoKernelReportRow* b) {
    return std::strcmp(a->name, b->name) < 0;
  });
  QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, source, __LINE__, function, "%s", heading);
  for (QelSizeT i = 0; i < count; ++i) {
    const QelVideoKernelReportRow* row = order[i];
    char text[112];
    if (row->slot < 0) {
      std::snprintf(text, sizeof text, "%s: C (direct call)", row->name);
    } else if (heldKinds[row->slot] >= 0) {
      std::snprintf(text, sizeof text, "%s: %s (function pointer) ", row->name,
                    QelVideoKernelVariantKindGetName(static_cast<QelVideoKernelVariantKind>(heldKinds[row->slot])));
    } else {
      continue;
    }
    QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, source, __LINE__, function, "%s [%s]", text, row->bracket);
  }
}

QelInt QelVideoKernelTableFindVariant(const QelVideoKernelReportRow* rows, QelSizeT count, const QelInt* heldKinds,
                                      const char* kernelName) {
  for (QelSizeT i = 0; i < count; ++i)
    if (rows[i].slot >= 0 && std::strcmp(rows[i].name, kernelName) == 0) return heldKinds[rows[i].slot];
  return -1;
}

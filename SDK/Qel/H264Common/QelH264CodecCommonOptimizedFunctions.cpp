#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"

#include "H264Common/Private/QelH264KernelVariants.h"

#include "Os/QelLog.h"
#include "Video/QelVideoKernelSelection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

QelH264CodecCommonOptimizedFunctionsTable QelH264CodecCommonOptimizedFunctions;

namespace {

constexpr QelInt kH264CommonEmpty = -1;

#define QEL_H264_COMMON_SLOT_INDEX_(name, type, bracket) kH264CommonSlot_##name,
enum : QelSizeT { QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_SLOT_INDEX_) kH264CommonSlotCount };
#undef QEL_H264_COMMON_SLOT_INDEX_

template <class F>
void H264CommonOffer(F* slot, QelInt* held, QelVideoKernelVariantKind kind, F function,
                     const QelVideoKernelFeatures& features) {
  if (kind > *held && QelVideoKernelFeaturesAllow(&features, kind)) {
    *slot = function;
    *held = kind;
  }
}

void H264CommonHeldKinds(QelInt (&kinds)[kH264CommonSlotCount]) {
  const QelH264CodecCommonOptimizedFunctionsTable& table = QelH264CodecCommonOptimizedFunctions;
  std::fill(std::begin(kinds), std::end(kinds), kH264CommonEmpty);
#define QEL_H264_COMMON_HELD_PLAIN_(name, type, bracket) \
  if (table.name == name##C) kinds[kH264CommonSlot_##name] = QEL_VIDEOKERNELVARIANTKIND_C;
  QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_HELD_PLAIN_)
#undef QEL_H264_COMMON_HELD_PLAIN_
#define QEL_H264_COMMON_HELD_VARIANT_(name, kind, function) \
  if (table.name == function) kinds[kH264CommonSlot_##name] = kind;
  QEL_H264_COMMON_KERNEL_VARIANTS(QEL_H264_COMMON_HELD_VARIANT_)
#undef QEL_H264_COMMON_HELD_VARIANT_
}

struct H264CommonReportRow {
  const char* name;
  const char* bracket;
  QelInt slot;  // -1 for a kernel called directly
};

#define QEL_H264_COMMON_SLOT_ROW_(name, type, bracket) {#name, bracket, static_cast<QelInt>(kH264CommonSlot_##name)},
#define QEL_H264_COMMON_DIRECT_ROW_(name, bracket) {#name, bracket, -1},
constexpr H264CommonReportRow kH264CommonRows[] = {QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_SLOT_ROW_)
                                                       QEL_H264_COMMON_DIRECT_KERNELS(QEL_H264_COMMON_DIRECT_ROW_)};
#undef QEL_H264_COMMON_SLOT_ROW_
#undef QEL_H264_COMMON_DIRECT_ROW_

constexpr const char* kH264CommonReportSource = "QelH264CodecCommonOptimizedFunctionsAuto_";
constexpr const char* kH264CommonReportFunction = "QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo";

}  // namespace

void QelH264CodecCommonOptimizedFunctionsJumpTablesInitMasked(const QelProcessorInfo* processorInfo,
                                                              QelUint featureMask) {
  [[maybe_unused]] const QelVideoKernelFeatures features =
      QelVideoKernelFeaturesFromProcessor(processorInfo, featureMask);
  QelH264CodecCommonOptimizedFunctionsTable& table = QelH264CodecCommonOptimizedFunctions;
  [[maybe_unused]] QelInt held[kH264CommonSlotCount];
#define QEL_H264_COMMON_FILL_PLAIN_(name, type, bracket) \
  table.name = name##C;                                  \
  held[kH264CommonSlot_##name] = QEL_VIDEOKERNELVARIANTKIND_C;
  QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_FILL_PLAIN_)
#undef QEL_H264_COMMON_FILL_PLAIN_
#define QEL_H264_COMMON_OFFER_VARIANT_(name, kind, function) \
  H264CommonOffer(&table.name, &held[kH264CommonSlot_##name], kind, function, features);
  QEL_H264_COMMON_KERNEL_VARIANTS(QEL_H264_COMMON_OFFER_VARIANT_)
#undef QEL_H264_COMMON_OFFER_VARIANT_
}

void QelH264CodecCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo) {
  QelH264CodecCommonOptimizedFunctionsJumpTablesInitMasked(processorInfo, QEL_VIDEOKERNELFEATURES_All);
}

void QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  QelInt kinds[kH264CommonSlotCount];
  H264CommonHeldKinds(kinds);
  const H264CommonReportRow* order[std::size(kH264CommonRows)];
  for (QelSizeT i = 0; i < std::size(kH264CommonRows); ++i) order[i] = &kH264CommonRows[i];
  std::sort(std::begin(order), std::end(order), [](const H264CommonReportRow* a, const H264CommonReportRow* b) {
    return std::strcmp(a->name, b->name) < 0;
  });
  QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, kH264CommonReportSource, __LINE__, kH264CommonReportFunction, "%s",
               "*** QelH264CodecCommonOptimizedFunctions:");
  for (const H264CommonReportRow* row : order) {
    char text[112];
    if (row->slot < 0) {
      std::snprintf(text, sizeof text, "%s: C (direct call)", row->name);
    } else if (kinds[row->slot] != kH264CommonEmpty) {
      std::snprintf(text, sizeof text, "%s: %s (function pointer) ", row->name,
                    QelVideoKernelVariantKindGetName(static_cast<QelVideoKernelVariantKind>(kinds[row->slot])));
    } else {
      continue;
    }
    QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, kH264CommonReportSource, __LINE__, kH264CommonReportFunction,
                 "%s [%s]", text, row->bracket);
  }
}

QelInt QelH264CodecCommonOptimizedFunctionsGetVariant(const char* kernelName) {
  QelInt kinds[kH264CommonSlotCount];
  H264CommonHeldKinds(kinds);
  for (const H264CommonReportRow& row : kH264CommonRows)
    if (row.slot >= 0 && std::strcmp(row.name, kernelName) == 0) return kinds[row.slot];
  return kH264CommonEmpty;
}

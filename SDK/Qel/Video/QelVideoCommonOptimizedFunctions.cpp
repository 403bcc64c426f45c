#include "Video/QelVideoCommonOptimizedFunctions.h"

#include "Os/QelLog.h"
#include "Video/QelVideoKernelSelection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

QelVideoCommonOptimizedFunctionsTable QelVideoCommonOptimizedFunctions;

namespace {

constexpr QelInt kEmpty = -1;

#define QEL_VIDEO_SLOT_INDEX_(name, type, bracket) kSlot_##name,
enum : QelSizeT { QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_SLOT_INDEX_) kSlotCount };
#undef QEL_VIDEO_SLOT_INDEX_

// Offers a variant to a slot: it replaces what the slot holds when the
// processor allows it and it comes later in the order of kinds.
template <class F>
void Offer(F* slot, QelInt* held, QelVideoKernelVariantKind kind, F function, const QelVideoKernelFeatures& features) {
  if (kind > *held && QelVideoKernelFeaturesAllow(&features, kind)) {
    *slot = function;
    *held = kind;
  }
}

// The kind each slot holds now, by comparing it with every known variant.
void HeldKinds(QelInt (&kinds)[kSlotCount]) {
  const QelVideoCommonOptimizedFunctionsTable& table = QelVideoCommonOptimizedFunctions;
  std::fill(std::begin(kinds), std::end(kinds), kEmpty);
#define QEL_VIDEO_HELD_PLAIN_(name, type, bracket) \
  if (table.name == name##C) kinds[kSlot_##name] = QEL_VIDEOKERNELVARIANTKIND_C;
  QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_HELD_PLAIN_)
#undef QEL_VIDEO_HELD_PLAIN_
#define QEL_VIDEO_HELD_VARIANT_(name, kind, function) \
  if (table.name == function) kinds[kSlot_##name] = kind;
  QEL_VIDEO_KERNEL_VARIANTS(QEL_VIDEO_HELD_VARIANT_)
#undef QEL_VIDEO_HELD_VARIANT_
}

struct ReportRow {
  const char* name;
  const char* bracket;
  QelInt slot;  // -1 for a kernel called directly
};

#define QEL_VIDEO_SLOT_ROW_(name, type, bracket) {#name, bracket, static_cast<QelInt>(kSlot_##name)},
#define QEL_VIDEO_DIRECT_ROW_(name, bracket) {#name, bracket, -1},
constexpr ReportRow kRows[] = {QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_SLOT_ROW_)
                                   QEL_VIDEO_DIRECT_KERNELS(QEL_VIDEO_DIRECT_ROW_)};
#undef QEL_VIDEO_SLOT_ROW_
#undef QEL_VIDEO_DIRECT_ROW_

constexpr const char* kReportSource = "QelVideoCommonOptimizedFunctionsAuto_";
constexpr const char* kReportFunction = "QelVideoCommonOptimizedFunctionsJumpTablesGetInfo";

}  // namespace

void QelVideoCommonOptimizedFunctionsJumpTablesInitMasked(const QelProcessorInfo* processorInfo, QelUint featureMask) {
  // Both stay unread while the list holds no optimised variant.
  [[maybe_unused]] const QelVideoKernelFeatures features =
      QelVideoKernelFeaturesFromProcessor(processorInfo, featureMask);
  QelVideoCommonOptimizedFunctionsTable& table = QelVideoCommonOptimizedFunctions;
  [[maybe_unused]] QelInt held[kSlotCount];
#define QEL_VIDEO_FILL_PLAIN_(name, type, bracket) \
  table.name = name##C;                            \
  held[kSlot_##name] = QEL_VIDEOKERNELVARIANTKIND_C;
  QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_FILL_PLAIN_)
#undef QEL_VIDEO_FILL_PLAIN_
#define QEL_VIDEO_OFFER_VARIANT_(name, kind, function) \
  Offer(&table.name, &held[kSlot_##name], kind, function, features);
  QEL_VIDEO_KERNEL_VARIANTS(QEL_VIDEO_OFFER_VARIANT_)
#undef QEL_VIDEO_OFFER_VARIANT_
}

void QelVideoCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo) {
  QelVideoCommonOptimizedFunctionsJumpTablesInitMasked(processorInfo, QEL_VIDEOKERNELFEATURES_All);
}

void QelVideoCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  QelInt kinds[kSlotCount];
  HeldKinds(kinds);
  const ReportRow* order[sizeof kRows / sizeof kRows[0]];
  for (QelSizeT i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) order[i] = &kRows[i];
  std::sort(std::begin(order), std::end(order),
            [](const ReportRow* a, const ReportRow* b) { return std::strcmp(a->name, b->name) < 0; });
  QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, kReportSource, __LINE__, kReportFunction, "%s",
               "*** QelVideoCommonOptimizedFunctions:");
  for (const ReportRow* row : order) {
    char text[96];
    if (row->slot < 0) {
      std::snprintf(text, sizeof text, "%s: C (direct call)", row->name);
    } else if (kinds[row->slot] != kEmpty) {
      std::snprintf(text, sizeof text, "%s: %s (function pointer) ", row->name,
                    QelVideoKernelVariantKindGetName(static_cast<QelVideoKernelVariantKind>(kinds[row->slot])));
    } else {
      continue;
    }
    QelLogPrintf(QEL_LOGLEVEL_Info, logCategory, kReportSource, __LINE__, kReportFunction, "%s [%s]", text,
                 row->bracket);
  }
}

QelInt QelVideoCommonOptimizedFunctionsGetVariant(const char* kernelName) {
  QelInt kinds[kSlotCount];
  HeldKinds(kinds);
  for (const ReportRow& row : kRows) {
    if (row.slot >= 0 && std::strcmp(row.name, kernelName) == 0) return kinds[row.slot];
  }
  return kEmpty;
}

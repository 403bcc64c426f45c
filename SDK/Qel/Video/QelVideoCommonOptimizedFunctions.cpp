#include "Video/QelVideoCommonOptimizedFunctions.h"

#include "Video/QelVideoKernelSelection.h"

#include <algorithm>
#include <iterator>

QelVideoCommonOptimizedFunctionsTable QelVideoCommonOptimizedFunctions;

namespace {

constexpr QelInt kEmpty = -1;

#define QEL_VIDEO_SLOT_INDEX_(name, type, bracket) kSlot_##name,
enum : QelSizeT { QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_SLOT_INDEX_) kSlotCount };
#undef QEL_VIDEO_SLOT_INDEX_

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

#define QEL_VIDEO_SLOT_ROW_(name, type, bracket) {#name, bracket, static_cast<QelInt>(kSlot_##name)},
#define QEL_VIDEO_DIRECT_ROW_(name, bracket) {#name, bracket, -1},
constexpr QelVideoKernelReportRow kRows[] = {QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_SLOT_ROW_)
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
  QelVideoKernelOffer(&table.name, &held[kSlot_##name], kind, function, features);
  QEL_VIDEO_KERNEL_VARIANTS(QEL_VIDEO_OFFER_VARIANT_)
#undef QEL_VIDEO_OFFER_VARIANT_
}

void QelVideoCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo) {
  QelVideoCommonOptimizedFunctionsJumpTablesInitMasked(processorInfo, QEL_VIDEOKERNELFEATURES_All);
}

void QelVideoCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  QelInt kinds[kSlotCount];
  HeldKinds(kinds);
  QelVideoKernelTableWriteReport(logCategory, kReportSource, kReportFunction,
                                 "*** QelVideoCommonOptimizedFunctions:", kRows, std::size(kRows), kinds);
}

QelInt QelVideoCommonOptimizedFunctionsGetVariant(const char* kernelName) {
  QelInt kinds[kSlotCount];
  HeldKinds(kinds);
  return QelVideoKernelTableFindVariant(kRows, std::size(kRows), kinds, kernelName);
}

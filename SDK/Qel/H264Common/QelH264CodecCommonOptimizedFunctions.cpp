#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"

#include "H264Common/Private/QelH264KernelVariants.h"

#include "Video/QelVideoKernelSelection.h"

#include <algorithm>
#include <iterator>

QelH264CodecCommonOptimizedFunctionsTable QelH264CodecCommonOptimizedFunctions;

namespace {

constexpr QelInt kH264CommonEmpty = -1;

#define QEL_H264_COMMON_SLOT_INDEX_(name, type, bracket) kH264CommonSlot_##name,
enum : QelSizeT { QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_SLOT_INDEX_) kH264CommonSlotCount };
#undef QEL_H264_COMMON_SLOT_INDEX_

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

#define QEL_H264_COMMON_SLOT_ROW_(name, type, bracket) {#name, bracket, static_cast<QelInt>(kH264CommonSlot_##name)},
#define QEL_H264_COMMON_DIRECT_ROW_(name, bracket) {#name, bracket, -1},
constexpr QelVideoKernelReportRow kH264CommonRows[] = {QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_SLOT_ROW_)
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
  QelVideoKernelOffer(&table.name, &held[kH264CommonSlot_##name], kind, function, features);
  QEL_H264_COMMON_KERNEL_VARIANTS(QEL_H264_COMMON_OFFER_VARIANT_)
#undef QEL_H264_COMMON_OFFER_VARIANT_
}

void QelH264CodecCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo) {
  QelH264CodecCommonOptimizedFunctionsJumpTablesInitMasked(processorInfo, QEL_VIDEOKERNELFEATURES_All);
}

void QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  QelInt kinds[kH264CommonSlotCount];
  H264CommonHeldKinds(kinds);
  QelVideoKernelTableWriteReport(logCategory, kH264CommonReportSource, kH264CommonReportFunction,
                                 "*** QelH264CodecCommonOptimizedFunctions:", kH264CommonRows,
                                 std::size(kH264CommonRows), kinds);
}

QelInt QelH264CodecCommonOptimizedFunctionsGetVariant(const char* kernelName) {
  QelInt kinds[kH264CommonSlotCount];
  H264CommonHeldKinds(kinds);
  return QelVideoKernelTableFindVariant(kH264CommonRows, std::size(kH264CommonRows), kinds, kernelName);
}

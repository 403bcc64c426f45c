// The table through which callers reach the video kernels that have more than
// one variant: one slot per kernel of Video/QelVideoKernelList.h, typed with
// the kernel's exact signature (QelVideoCommonOptimizedFunctions.QelSad8x8_(
// ...)). The slots are empty until the video common module's start-up fills
// them for the processor the program runs on; after that they are only read,
// from any thread, without locking. Kernels without a slot are called by
// their own name.
#pragma once

#include "Os/QelProcessor.h"
#include "Video/QelVideoKernelList.h"

#define QEL_VIDEO_DECLARE_SLOT_(name, type, bracket) type name;
struct QelVideoCommonOptimizedFunctionsTable {
  QEL_VIDEO_SLOT_KERNELS(QEL_VIDEO_DECLARE_SLOT_)
};
#undef QEL_VIDEO_DECLARE_SLOT_

extern QelVideoCommonOptimizedFunctionsTable QelVideoCommonOptimizedFunctions;

// Fills every slot with the variant the processor runs best; cannot fail.
void QelVideoCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo);
// The same as if the processor lacked every feature outside featureMask (a
// bit per QelProcessorX86Feature), so that tests can run each variant that
// this machine has.
void QelVideoCommonOptimizedFunctionsJumpTablesInitMasked(const QelProcessorInfo* processorInfo, QelUint featureMask);
// Writes, at INFO into the given category, a heading and then one record per
// kernel in the byte order of the names: the variant a slot holds, or that a
// kernel is called directly, with the variant groups that exist for it in
// brackets. A slot that holds none of its variants (never filled) gives no
// record.
void QelVideoCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory);
// The variant kind a slot holds, by the kernel's name; -1 for an empty slot
// or a name without a slot.
QelInt QelVideoCommonOptimizedFunctionsGetVariant(const char* kernelName);

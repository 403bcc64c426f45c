// The table through which the decoder and the encoder reach the H.264
// codec-common kernels: one slot per kernel of
// H264Common/QelH264CodecCommonKernelList.h, typed with the kernel's exact
// signature. The slots are empty until the module's start-up fills them for
// the processor; after that they are only read, from any thread, without
// locking. Kernels without a slot are called by their own name.
#pragma once

#include "H264Common/QelH264CodecCommonKernelList.h"
#include "Os/QelProcessor.h"

#define QEL_H264_COMMON_DECLARE_SLOT_(name, type, bracket) type name;
struct QelH264CodecCommonOptimizedFunctionsTable {
  QEL_H264_COMMON_SLOT_KERNELS(QEL_H264_COMMON_DECLARE_SLOT_)
};
#undef QEL_H264_COMMON_DECLARE_SLOT_

extern QelH264CodecCommonOptimizedFunctionsTable QelH264CodecCommonOptimizedFunctions;

// Each slot gets its plain variant, then, on x86 only, every variant whose
// extension the processor has, in the order of kinds: the last one stays.
void QelH264CodecCommonOptimizedFunctionsJumpTablesInit(const QelProcessorInfo* processorInfo);
// The same as if the processor lacked every feature outside featureMask (a
// bit per QelProcessorX86Feature), so that tests can run each variant.
void QelH264CodecCommonOptimizedFunctionsJumpTablesInitMasked(const QelProcessorInfo* processorInfo,
                                                              QelUint featureMask);
// Writes, at INFO into the category, a heading and one record per kernel in
// the byte order of the names: the variant a slot holds (a slot holding none
// gives no record), or that a kernel is called directly.
void QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory);
// The variant kind a slot holds, by the kernel's name; -1 for an empty slot
// or a name without a slot.
QelInt QelH264CodecCommonOptimizedFunctionsGetVariant(const char* kernelName);

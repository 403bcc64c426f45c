// Which variant of a video kernel a processor may run. A variant uses no
// instruction beyond the extension its kind names; within a kernel a later
// kind replaces an earlier one when the processor has it, so the last kind
// the processor allows wins. Only the two x86 architecture kinds run
// optimised variants: any other description runs the plain ones, whatever
// its flags say. The processor vendor plays no part.
#pragma once

#include "Os/QelProcessor.h"
#include "Types/QelTypes.h"

// In the order in which a later kind replaces an earlier one.
enum QelVideoKernelVariantKind : QelInt {
  QEL_VIDEOKERNELVARIANTKIND_C = 0,
  QEL_VIDEOKERNELVARIANTKIND_Sse,
  QEL_VIDEOKERNELVARIANTKIND_Sse2i,
  QEL_VIDEOKERNELVARIANTKIND_Sse2,
  QEL_VIDEOKERNELVARIANTKIND_Ssse3i,
  QEL_VIDEOKERNELVARIANTKIND_Ssse3,
  QEL_VIDEOKERNELVARIANTKIND_Sse41i,
  QEL_VIDEOKERNELVARIANTKIND_Avx2i,
};

// The processor facts the selection reads.
struct QelVideoKernelFeatures {
  QelBool x86;
  QelBool sse;
  QelBool sse2;
  QelBool ssse3;
  QelBool sse41;
  QelBool avx2;
};

// Feature masks for tests that run every variant on one machine: a bit per
// QelProcessorX86Feature (1 << QEL_PROCESSORX86FEATURE_Sse2, ...).
constexpr QelUint QEL_VIDEOKERNELFEATURES_All = ~0u;

// The facts of an x86 description, with every flag outside featureMask
// cleared; no flags for another architecture.
QelVideoKernelFeatures QelVideoKernelFeaturesFromProcessor(const QelProcessorInfo* info, QelUint featureMask);
// Whether a variant of that kind may run: C always, the others on x86 with
// their extension's flag.
QelBool QelVideoKernelFeaturesAllow(const QelVideoKernelFeatures* features, QelVideoKernelVariantKind kind);
// "C", "SSE", "SSE2i", "SSE2", "SSSE3i", "SSSE3", "SSE4_1i", "AVX2i"; null
// for other values.
const char* QelVideoKernelVariantKindGetName(QelVideoKernelVariantKind kind);

// Offers a variant to a table slot: it replaces what the slot holds when the
// processor allows it and its kind comes later than the held one's.
template <class F>
void QelVideoKernelOffer(F* slot, QelInt* held, QelVideoKernelVariantKind kind, F function,
                         const QelVideoKernelFeatures& features) {
  if (kind > *held && QelVideoKernelFeaturesAllow(&features, kind)) {
    *slot = function;
    *held = kind;
  }
}

// A kernel of a table's listing: its name, the variant groups that exist
// for it, and its slot (-1 for a kernel called directly). heldKinds gives,
// per slot, the kind the slot holds or -1 when it holds none of its
// variants.
struct QelVideoKernelReportRow {
  const char* name;
  const char* bracket;
  QelInt slot;
};

// Writes, at INFO into the category with the given source file and function
// names, the heading and one record per kernel in the byte order of the
// names: "<name>: <kind> (function pointer) [<bracket>]" for a filled slot,
// "<name>: C (direct call) [<bracket>]" for a direct kernel.
void QelVideoKernelTableWriteReport(QelInt logCategory, const char* source, const char* function, const char* heading,
                                    const QelVideoKernelReportRow* rows, QelSizeT count, const QelInt* heldKinds);
// The kind the named kernel's slot holds; -1 for an empty slot or a name
// without a slot.
QelInt QelVideoKernelTableFindVariant(const QelVideoKernelReportRow* rows, QelSizeT count, const QelInt* heldKinds,
                                      const char* kernelName);

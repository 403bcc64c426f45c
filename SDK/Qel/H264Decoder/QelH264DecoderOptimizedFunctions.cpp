#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#include "Video/QelVideoKernelSelection.h"

#include <cstring>
#include <iterator>

QelH264DecoderOptimizedFunctionsTable QelH264DecoderOptimizedFunctions = {QelSliceResetBuf_C};

namespace {

// The scratch arrays lie one after another in the slice context.
static_assert(offsetof(QelH264SliceContext, chromaCoefficients) ==
              offsetof(QelH264SliceContext, lumaCoefficients) + sizeof(QelH264SliceContext::lumaCoefficients));
static_assert(offsetof(QelH264SliceContext, lumaDc) ==
              offsetof(QelH264SliceContext, chromaCoefficients) + sizeof(QelH264SliceContext::chromaCoefficients));
static_assert(offsetof(QelH264SliceContext, chromaDc) ==
              offsetof(QelH264SliceContext, lumaDc) + sizeof(QelH264SliceContext::lumaDc));
constexpr QelSizeT kH264DecKernelsScratchBytes = offsetof(QelH264SliceContext, chromaDc) +
                                                 sizeof(QelH264SliceContext::chromaDc) -
                                                 offsetof(QelH264SliceContext, lumaCoefficients);

constexpr QelVideoKernelReportRow kH264DecKernelsRows[] = {{"QelSliceResetBuf_", "C SSE2i", 0}};

}  // namespace

void QelSliceResetBuf_C(QelH264SliceContext* context) {
  std::memset(context->lumaCoefficients, 0, kH264DecKernelsScratchBytes);
}

void QelH264DecoderSetKernels(const QelProcessorInfo* processorInfo, QelUint featureMask) {
  [[maybe_unused]] const QelVideoKernelFeatures features =
      QelVideoKernelFeaturesFromProcessor(processorInfo, featureMask);
  QelH264DecoderOptimizedFunctionsTable& table = QelH264DecoderOptimizedFunctions;
  table.QelSliceResetBuf_ = QelSliceResetBuf_C;
  [[maybe_unused]] QelInt held = QEL_VIDEOKERNELVARIANTKIND_C;
#if defined(__x86_64__) || defined(__i386__)
  QelVideoKernelOffer(&table.QelSliceResetBuf_, &held, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelSliceResetBuf_SSE2i,
                      features);
#endif
}

void QelH264DecoderOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  const QelH264SliceResetBufFunction held = QelH264DecoderOptimizedFunctions.QelSliceResetBuf_;
  QelInt kinds[1] = {-1};
  if (held == QelSliceResetBuf_C) kinds[0] = QEL_VIDEOKERNELVARIANTKIND_C;
#if defined(__x86_64__) || defined(__i386__)
  if (held == QelSliceResetBuf_SSE2i) kinds[0] = QEL_VIDEOKERNELVARIANTKIND_Sse2i;
#endif
  QelVideoKernelTableWriteReport(
      logCategory, "QelH264DecoderOptimizedFunctionsAuto_", "QelH264DecoderOptimizedFunctionsJumpTablesGetInfo",
      "*** QelH264DecoderOptimizedFunctions:", kH264DecKernelsRows, std::size(kH264DecKernelsRows), kinds);
}

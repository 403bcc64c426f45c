#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#include "Video/QelVideoKernelSelection.h"

#include <cstring>
#include <iterator>

QelH264DecoderOptimizedFunctionsTable QelH264DecoderOptimizedFunctions = {QelMemSetResYCbCr_C, QelSliceResetBuf_C};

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

constexpr QelVideoKernelReportRow kH264DecKernelsRows[] = {{"QelMemSetResYCbCr_", "C Neoni,Neon SSE2i,SSE2", 0},
                                                           {"QelSliceResetBuf_", "C SSE2i", 1}};

}  // namespace

void QelSliceResetBuf_C(QelH264SliceContext* context) {
  std::memset(context->lumaCoefficients, 0, kH264DecKernelsScratchBytes);
}

void QelMemSetResYCbCr_C(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride) {
  for (int row = 0; row < 16; ++row) std::memset(luma + row * lumaStride, 0, 16 * sizeof(QelInt16));
  for (int row = 0; row < 8; ++row) {
    std::memset(cb + row * chromaStride, 0, 8 * sizeof(QelInt16));
    std::memset(cr + row * chromaStride, 0, 8 * sizeof(QelInt16));
  }
}

void QelH264DecoderSetKernels(const QelProcessorInfo* processorInfo, QelUint featureMask) {
  [[maybe_unused]] const QelVideoKernelFeatures features =
      QelVideoKernelFeaturesFromProcessor(processorInfo, featureMask);
  QelH264DecoderOptimizedFunctionsTable& table = QelH264DecoderOptimizedFunctions;
  table.QelSliceResetBuf_ = QelSliceResetBuf_C;
  table.QelMemSetResYCbCr_ = QelMemSetResYCbCr_C;
  [[maybe_unused]] QelInt held = QEL_VIDEOKERNELVARIANTKIND_C;
  [[maybe_unused]] QelInt heldResidual = QEL_VIDEOKERNELVARIANTKIND_C;
#if defined(__x86_64__) || defined(__i386__)
  QelVideoKernelOffer(&table.QelSliceResetBuf_, &held, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelSliceResetBuf_SSE2i,
                      features);
  QelVideoKernelOffer(&table.QelMemSetResYCbCr_, &heldResidual, QEL_VIDEOKERNELVARIANTKIND_Sse2i,
                      QelMemSetResYCbCr_SSE2i, features);
  QelVideoKernelOffer(&table.QelMemSetResYCbCr_, &heldResidual, QEL_VIDEOKERNELVARIANTKIND_Sse2, QelMemSetResYCbCr_SSE2,
                      features);
#endif
}

void QelH264DecoderOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory) {
  const QelH264DecoderOptimizedFunctionsTable& table = QelH264DecoderOptimizedFunctions;
  QelInt kinds[2] = {-1, -1};
  if (table.QelMemSetResYCbCr_ == QelMemSetResYCbCr_C) kinds[0] = QEL_VIDEOKERNELVARIANTKIND_C;
  if (table.QelSliceResetBuf_ == QelSliceResetBuf_C) kinds[1] = QEL_VIDEOKERNELVARIANTKIND_C;
#if defined(__x86_64__) || defined(__i386__)
  if (table.QelMemSetResYCbCr_ == QelMemSetResYCbCr_SSE2i) kinds[0] = QEL_VIDEOKERNELVARIANTKIND_Sse2i;
  if (table.QelMemSetResYCbCr_ == QelMemSetResYCbCr_SSE2) kinds[0] = QEL_VIDEOKERNELVARIANTKIND_Sse2;
  if (table.QelSliceResetBuf_ == QelSliceResetBuf_SSE2i) kinds[1] = QEL_VIDEOKERNELVARIANTKIND_Sse2i;
#endif
  QelVideoKernelTableWriteReport(
      logCategory, "QelH264DecoderOptimizedFunctionsAuto_", "QelH264DecoderOptimizedFunctionsJumpTablesGetInfo",
      "*** QelH264DecoderOptimizedFunctions:", kH264DecKernelsRows, std::size(kH264DecKernelsRows), kinds);
}

#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"
#include "Os/QelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

TEST(H264DecoderKernelsTest, EveryVariantClearsTheScratchAndNothingElse) {
  const QelH264SliceResetBufFunction variants[] = {QelSliceResetBuf_C, QelSliceResetBuf_SSE2i};
  for (QelH264SliceResetBufFunction reset : variants) {
    auto context = std::make_unique<QelH264SliceContext>();
    std::memset(context.get(), 0x5A, sizeof(QelH264SliceContext));
    reset(context.get());
    for (const auto& block : context->lumaCoefficients)
      for (QelInt16 v : block) ASSERT_EQ(0, v);
    for (const auto& block : context->chromaCoefficients)
      for (QelInt16 v : block) ASSERT_EQ(0, v);
    for (QelInt16 v : context->lumaDc) ASSERT_EQ(0, v);
    for (const auto& block : context->chromaDc)
      for (QelInt16 v : block) ASSERT_EQ(0, v);
    EXPECT_EQ(0x5A, context->baseLumaBlock[0]);
    EXPECT_EQ(0x5A, static_cast<QelUint8>(context->header.scaled_ref_layer_bottom_offset));
  }
}

// Residual pictures are wider than a macroblock: with strides of 80 luma
// and 48 chroma values, only the block's own values change.
TEST(H264DecoderKernelsTest, ResidualClearStaysInsideTheMacroblock) {
  const QelH264MemSetResYCbCrFunction variants[] = {QelMemSetResYCbCr_C, QelMemSetResYCbCr_SSE2i,
                                                    QelMemSetResYCbCr_SSE2};
  constexpr QelInt kLumaStride = 80, kChromaStride = 48;
  for (QelH264MemSetResYCbCrFunction clear : variants) {
    alignas(16) QelInt16 luma[18 * kLumaStride], cb[10 * kChromaStride], cr[10 * kChromaStride];
    std::fill(std::begin(luma), std::end(luma), QelInt16{-7});
    std::fill(std::begin(cb), std::end(cb), QelInt16{-7});
    std::fill(std::begin(cr), std::end(cr), QelInt16{-7});
    clear(luma + kLumaStride, cb + kChromaStride, cr + kChromaStride, kLumaStride, kChromaStride);
    for (QelInt i = 0; i < 18 * kLumaStride; ++i) {
      const QelInt row = i / kLumaStride - 1, column = i % kLumaStride;
      ASSERT_EQ(row >= 0 && row < 16 && column < 16 ? 0 : -7, luma[i]) << "luma " << i;
    }
    for (const QelInt16* plane : {cb, cr}) {
      for (QelInt i = 0; i < 10 * kChromaStride; ++i) {
        const QelInt row = i / kChromaStride - 1, column = i % kChromaStride;
        ASSERT_EQ(row >= 0 && row < 8 && column < 8 ? 0 : -7, plane[i]) << "chroma " << i;
      }
    }
  }
}

TEST(H264DecoderKernelsTest, SelectionFollowsTheProcessor) {
  QelH264DecoderSetKernels(QelProcessorGetInfo(), 0);
  EXPECT_EQ(QelSliceResetBuf_C, QelH264DecoderOptimizedFunctions.QelSliceResetBuf_);
  EXPECT_EQ(QelMemSetResYCbCr_C, QelH264DecoderOptimizedFunctions.QelMemSetResYCbCr_);
  QelH264DecoderSetKernels(QelProcessorGetInfo(), ~0u);
  EXPECT_EQ(QelSliceResetBuf_SSE2i, QelH264DecoderOptimizedFunctions.QelSliceResetBuf_);
  EXPECT_EQ(QelMemSetResYCbCr_SSE2, QelH264DecoderOptimizedFunctions.QelMemSetResYCbCr_);
}

}  // namespace

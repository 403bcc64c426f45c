#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"
#include "Os/QelProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(H264DecoderKernelsTest, SelectionFollowsTheProcessor) {
  QelH264DecoderSetKernels(QelProcessorGetInfo(), 0);
  EXPECT_EQ(QelSliceResetBuf_C, QelH264DecoderOptimizedFunctions.QelSliceResetBuf_);
  QelH264DecoderSetKernels(QelProcessorGetInfo(), ~0u);
  EXPECT_EQ(QelSliceResetBuf_SSE2i, QelH264DecoderOptimizedFunctions.QelSliceResetBuf_);
}

}  // namespace

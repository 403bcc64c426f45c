#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264Decoder.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(H264DecoderTest, ConstructsWithDefaults) {
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264Decoder* decoder = QelH264DecoderCreate(&cfg, QelAllocatorGetDefault());
  ASSERT_NE(nullptr, decoder);
  QelH264DecoderDestroy(decoder);
}

}  // namespace

// The three result code sets and their texts.
#include "VideoCodec/QelCodecResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodecResult, TextsFollowTheFixedNumbering) {
  struct Case {
    const char* (*toString)(QelUint);
    QelUint code;
    std::string text;
  };
  const Case cases[] = {
      {QelH264CodecResultToString, 0, "Ok"},
      {QelH264CodecResultToString, 2, "General invalid value"},
      {QelH264CodecResultToString, 12, "Data buffer size too small"},
      {QelH264CodecResultToString, 33, "Unsupported prediction type"},
      {QelH264CodecResultToString, 35, "Invalid bitstream"},
      {QelH264CodecResultToString, 48, "Invalid intra-refresh cycle"},
      {QelH264CodecResultToString, 53,
       "Decoder is currently using all of its available threads; need to wait until a thread is available"},
      {QelH264CodecResultToString, 60, "Unsupported codec version"},
      {QelH264CodecResultToString, 62, "Resolution in configuration does not match the input picture resolution"},
      {QelH264CodecResultToString, 64, "Unsupported input frame type. Must be I420."},
      {QelH264SpsResultToString, 6, "Scaling matix not supported"},
      {QelH264SpsResultToString, 12, "General error"},
      {QelH263CodecResultToString, 2, "Invalid codec"},
      {QelH263CodecResultToString, 3, "Memory allocation errror"},
      {QelH263CodecResultToString, 20, "Invalid Intra-refresh cycle"},
      {QelH263CodecResultToString, 26, "General error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.toString(c.code), c.text);
  }
}

TEST(CodecResult, CodesWithoutTextAreUnknown) {
  for (QelUint code : {1u, 34u, 61u, 65u, 1000u, static_cast<QelUint>(-1)}) {
    EXPECT_STREQ(QelH264CodecResultToString(code), "Unknown error") << code;
  }
  for (QelUint code : {13u, static_cast<QelUint>(-3)}) EXPECT_STREQ(QelH264SpsResultToString(code), "Unknown error");
  for (QelUint code : {1u, 21u, 22u, 23u, 24u, 27u}) EXPECT_STREQ(QelH263CodecResultToString(code), "Unknown error");
}

}  // namespace

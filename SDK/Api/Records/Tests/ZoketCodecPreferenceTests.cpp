// Codec preference entries: their texts, shared descriptions in copied
// lists, the redundancy codec's lifetime, and construction that leaves
// nothing behind when memory is refused.
#include "Api/Records/ZoketCodecPreference.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string Str(const QelString* text) { return std::string(QelStringCStr(text), text->length); }

TEST(ZoketCodecPreference, AudioAndVideoTexts) {
  CountingAllocator allocator;
  ZoketAudioCodec pcmu, red, speex;
  ASSERT_NE(nullptr,
            ZoketAudioCodecConstruct(&pcmu, "PCMU", nullptr, nullptr, nullptr, nullptr, 8000, 1, nullptr, allocator));
  ASSERT_NE(nullptr,
            ZoketAudioCodecConstruct(&red, "RED", nullptr, nullptr, nullptr, nullptr, 32000, 1, nullptr, allocator));
  int context = 0;
  ASSERT_NE(nullptr,
            ZoketAudioCodecConstruct(&speex, "SPEEX", nullptr, &context, nullptr, nullptr, 32000, 1, &red, allocator));
  struct Row {
    const ZoketAudioCodec* codec;
    const char* id;
    const char* description;
  };
  const Row rows[] = {{&pcmu, "PCMU_8000_1_", "PCMU 8000Hz 1ch "},
                      {&speex, "SPEEX_32000_1_RED", "SPEEX 32000Hz 1ch with RED"},
                      {&red, "RED_32000_1_", "RED 32000Hz 1ch "}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.id, Str(ZoketAudioCodecGetId(row.codec)));
    EXPECT_EQ(row.description, Str(ZoketAudioCodecGetDescription(row.codec)));
  }
  EXPECT_EQ(&context, ZoketAudioCodecGetEncoderContext(&speex));
  EXPECT_EQ(32000, ZoketAudioCodecGetSampleRate(&speex));
  EXPECT_EQ(nullptr, ZoketAudioCodecGetRedundancyCodec(&pcmu));
  // The carried codec keeps the RED record alive after the caller lets go.
  ZoketAudioCodecDestruct(&red);
  const ZoketAudioCodec* carrier = ZoketAudioCodecGetRedundancyCodec(&speex);
  ASSERT_NE(nullptr, carrier);
  EXPECT_STREQ("RED", ZoketAudioCodecGetName(carrier));
  ZoketAudioCodecDestruct(&speex);
  ZoketAudioCodecDestruct(&pcmu);
  EXPECT_EQ(0u, allocator.liveBlocks());

  QelVector_QelPair_QelString__QelString parameters, out;
  QelVector_QelPair_QelString__QelStringConstructDefault(&parameters, allocator);
  QelPair_QelString__QelString pair;
  QelStringConstructCStr(&pair.first, "profile", allocator);
  QelStringConstructCStr(&pair.second, "high", allocator);
  QelVector_QelPair_QelString__QelStringPushBack(&parameters, &pair);
  QelVector_QelPair_QelString__QelStringConstructN(&out, 3, &pair, allocator);
  ZoketVideoCodec h264;
  ASSERT_NE(nullptr,
            ZoketVideoCodecConstruct(&h264, "H264", nullptr, nullptr, nullptr, nullptr, &parameters, 90000, allocator));
  EXPECT_EQ("H264", Str(ZoketVideoCodecGetId(&h264)));
  EXPECT_EQ("H264", Str(ZoketVideoCodecGetDescription(&h264)));
  EXPECT_EQ(90000, ZoketVideoCodecGetClockRate(&h264));
  EXPECT_TRUE(ZoketVideoCodecGetParameters(&h264, &out));
  EXPECT_EQ(1u, QelVector_QelPair_QelString__QelStringSize(&out));
  ZoketVideoCodecDestruct(&h264);
  QelStringDestruct(&pair.second);
  QelStringDestruct(&pair.first);
  QelVector_QelPair_QelString__QelStringDestruct(&out);
  QelVector_QelPair_QelString__QelStringDestruct(&parameters);
}

TEST(ZoketCodecPreference, CopiedListsShareTheDescriptions) {
  CountingAllocator allocator;
  QelVector_ZoketAudioCodec first, second;
  QelVector_ZoketAudioCodecConstructDefault(&first, allocator);
  for (const char* name : {"OPUS", "PCMU"}) {
    ZoketAudioCodec codec;
    ZoketAudioCodecConstruct(&codec, name, nullptr, nullptr, nullptr, nullptr, 48000, 2, nullptr, allocator);
    QelVector_ZoketAudioCodecPushBack(&first, &codec);
    ZoketAudioCodecDestruct(&codec);
  }
  const size_t blocks = allocator.liveBlocks();
  ASSERT_NE(nullptr, QelVector_ZoketAudioCodecConstructCopy(&second, &first));
  EXPECT_EQ(first.begin[1].object, second.begin[1].object);
  QelVector_ZoketAudioCodecDestruct(&first);
  EXPECT_STREQ("PCMU", ZoketAudioCodecGetName(&second.begin[1]));
  EXPECT_EQ(blocks, allocator.liveBlocks());  // the second list's block came, the first's went
  QelVector_ZoketAudioCodecDestruct(&second);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

TEST(ZoketCodecPreference, RefusedMemoryLeavesNothing) {
  CountingAllocator outside;
  ZoketAudioCodec red;
  ZoketAudioCodecConstruct(&red, "RED", nullptr, nullptr, nullptr, nullptr, 16000, 1, nullptr, outside);
  const size_t runs = ForEachRefusal([&](RefusingAllocator& allocator) {
    ZoketAudioCodec codec;
    if (ZoketAudioCodecConstruct(&codec, "SPEEX", nullptr, nullptr, nullptr, nullptr, 16000, 1, &red, allocator) !=
        nullptr)
      ZoketAudioCodecDestruct(&codec);
    ZoketVideoCodec video;
    QelVector_QelPair_QelString__QelString none;
    QelVector_QelPair_QelString__QelStringConstructDefault(&none, allocator);
    if (ZoketVideoCodecConstruct(&video, "H264-SVC", nullptr, nullptr, nullptr, nullptr, &none, 90000, allocator) !=
        nullptr)
      ZoketVideoCodecDestruct(&video);
  });
  EXPECT_GE(runs, 5u);
  EXPECT_EQ(1, QelSharedPtrRefCountGetUseCount(red.ref));
  ZoketAudioCodecDestruct(&red);
}

}  // namespace

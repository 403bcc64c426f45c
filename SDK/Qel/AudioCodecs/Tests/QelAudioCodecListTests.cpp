#include "AudioCodecs/QelAudioCodecList.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/QelRedPlugIns.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioCodecListTest, EntriesInOrderWithTheirTexts) {
  CountingAllocator allocator;
  QelSizeT count = 0;
  const QelAudioCodecListEntry* entries = QelAudioCodecListGet(&count);
  std::vector<std::string> descriptions, ids;
  for (QelSizeT i = 0; i < count; ++i) {
    QelString text;
    ASSERT_NE(nullptr, QelAudioCodecListEntryDescribe(&entries[i], &text, allocator));
    descriptions.push_back(QelStringCStr(&text));
    QelStringDestruct(&text);
    ASSERT_NE(nullptr, QelAudioCodecListEntryId(&entries[i], &text, allocator));
    ids.push_back(QelStringCStr(&text));
    QelStringDestruct(&text);
  }
  EXPECT_EQ((std::vector<std::string>{"OPUS 48000Hz 2ch ", "OPUS 48000Hz 1ch ", "SPEEX 32000Hz 1ch with RED",
                                      "SPEEX 32000Hz 1ch ", "SPEEX 16000Hz 1ch with RED", "SPEEX 16000Hz 1ch ",
                                      "PCMU 8000Hz 1ch "}),
            descriptions);
  EXPECT_EQ((std::vector<std::string>{"OPUS_48000_2_", "OPUS_48000_1_", "SPEEX_32000_1_RED", "SPEEX_32000_1_",
                                      "SPEEX_16000_1_RED", "SPEEX_16000_1_", "PCMU_8000_1_"}),
            ids);
}

TEST(AudioCodecListTest, RedCarriesTheCodecTwice) {
  CountingAllocator allocator;
  QelSizeT count = 0;
  const QelAudioCodecListEntry* speex = QelAudioCodecListGet(&count) + 2;
  QelMediaCodec red, carried;
  ASSERT_NE(nullptr, QelAudioCodecListEntryMakeRedCodec(speex, &red, allocator));
  ASSERT_NE(nullptr, QelAudioCodecListEntryMakeCodec(speex, &carried, allocator));
  EXPECT_STREQ("RED", QelStringCStr(&red.object->encodingName));
  EXPECT_EQ(32000u, red.object->clockRate);
  ASSERT_EQ(2u, QelVector_QelMediaCodecSize(&red.object->subFormats));
  EXPECT_TRUE(QelMediaCodecEqual(&carried, red.object->subFormats.begin));
  EXPECT_TRUE(QelMediaCodecEqual(&carried, red.object->subFormats.begin + 1));
  QelMediaCodecDestruct(&carried);
  QelMediaCodecDestruct(&red);
  for (std::size_t refuse = 1; refuse < 12; ++refuse) {
    qel::test::RefusingAllocator refusing(refuse);
    if (QelAudioCodecListEntryMakeRedCodec(speex, &red, refusing) != nullptr) QelMediaCodecDestruct(&red);
  }
}

TEST(AudioCodecListTest, TablesByNameWithoutRegardToCase) {
  EXPECT_EQ(QelRedEncoderPlugInGetFunctions(), QelAudioCodecFindEncoderFunctions("red"));
  EXPECT_EQ(QelRedDecoderPlugInGetFunctions(), QelAudioCodecFindDecoderFunctions("RED"));
  EXPECT_EQ(QelOpusEncoderPlugInGetFunctions(), QelAudioCodecFindEncoderFunctions("Opus"));
  for (const char* name : {"SPEEX", "PCMU"}) {
    EXPECT_NE(nullptr, QelAudioCodecFindEncoderFunctions(name));
    EXPECT_NE(nullptr, QelAudioCodecFindDecoderFunctions(name));
  }
  for (const char* name : {"L16", "G722", ""}) EXPECT_EQ(nullptr, QelAudioCodecFindEncoderFunctions(name));
  EXPECT_EQ(nullptr, QelAudioCodecFindDecoderFunctions(nullptr));
}

}  // namespace

// Codecs: the text form, equality, order and hash, shared copies, the list
// operations and the feedback entries.
#include "Media/QelMediaCodec.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

// A codec handle destroyed with its scope.
class Codec {
 public:
  Codec(QelAllocator* allocator, QelMediaType type, const char* name, QelUint clockRate, QelUint channels,
        std::vector<const Codec*> subFormats = {}) {
    EXPECT_NE(nullptr, QelMediaCodecCreate(&codec_, type, name, allocator));
    codec_.object->clockRate = clockRate;
    codec_.object->channels = channels;
    for (const Codec* sub : subFormats)
      EXPECT_TRUE(QelVector_QelMediaCodecPushBack(&codec_.object->subFormats, sub->get()));
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  ~Codec() { QelMediaCodecDestruct(&codec_); }
  const QelMediaCodec* get() const { return &codec_; }
  QelMediaCodec* get() { return &codec_; }
  std::string Text(QelAllocator* allocator) const {
    QelString text;
    QelStringConstructDefault(&text, allocator);
    EXPECT_NE(nullptr, QelMediaCodecAppendToString(&codec_, &text));
    std::string result = QelStringCStr(&text);
    QelStringDestruct(&text);
    return result;
  }

 private:
  QelMediaCodec codec_{};
};

class CodecList {
 public:
  CodecList(QelAllocator* allocator, std::vector<const Codec*> codecs = {}) {
    QelVector_QelMediaCodecConstructDefault(&list_, allocator);
    for (const Codec* codec : codecs) EXPECT_TRUE(QelVector_QelMediaCodecPushBack(&list_, codec->get()));
  }
  ~CodecList() { QelVector_QelMediaCodecDestruct(&list_); }
  QelVector_QelMediaCodec* get() { return &list_; }
  std::vector<const QelMediaCodecImpl*> Bodies() const {
    std::vector<const QelMediaCodecImpl*> bodies;
    for (const QelMediaCodec* codec = list_.begin; codec != list_.end; ++codec) bodies.push_back(codec->object);
    return bodies;
  }

 private:
  QelVector_QelMediaCodec list_;
};

class MediaCodecTest : public ::testing::Test {
 protected:
  CountingAllocator allocator;
};

TEST_F(MediaCodecTest, TextForms) {
  Codec opus(allocator, QEL_MEDIATYPE_Audio, "opus", 48000, 2);
  Codec opusAgain(allocator, QEL_MEDIATYPE_Audio, "opus", 48000, 2);
  Codec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000, 1);
  Codec red(allocator, QEL_MEDIATYPE_Audio, "red", 48000, 2, {&opus, &opusAgain});
  Codec redUpper(allocator, QEL_MEDIATYPE_Audio, "RED", 48000, 2, {&opus});
  Codec redMixed(allocator, QEL_MEDIATYPE_Audio, "Red", 48000, 2, {});
  Codec rtx(allocator, QEL_MEDIATYPE_Video, "rtx", 90000, 1, {&h264});
  Codec unnamed(allocator, QEL_MEDIATYPE_Audio, "", 0, 1);
  const std::vector<std::pair<const Codec*, std::string>> cases = {
      {&h264, "H264/90000/1"},
      {&red, "red(opus/opus)/48000/2"},
      {&redUpper, "RED(opus)/48000/2"},
      {&redMixed, "Red()/48000/2"},
      {&rtx, "rtx/90000/1"},
      {&unnamed, "/0/1"},
  };
  for (const auto& [codec, text] : cases) EXPECT_EQ(text, codec->Text(allocator));
}

struct ComparisonCase {
  const char* name;
  QelMediaType typeA;
  const char* nameA;
  QelUint clockA, channelsA;
  QelMediaType typeB;
  const char* nameB;
  QelUint clockB, channelsB;
  bool equal;
  bool aLess;  // when not equal
};

const ComparisonCase kComparisons[] = {
    {"NameCaseIsFolded", QEL_MEDIATYPE_Video, "H264", 90000, 1, QEL_MEDIATYPE_Video, "h264", 90000, 1, true, false},
    {"MediaTypeFirst", QEL_MEDIATYPE_Audio, "zzz", 9, 9, QEL_MEDIATYPE_Video, "aaa", 1, 1, false, true},
    {"NameBeforeClockRate", QEL_MEDIATYPE_Audio, "PCMA", 16000, 1, QEL_MEDIATYPE_Audio, "pcmu", 8000, 1, false, true},
    {"ClockRate", QEL_MEDIATYPE_Audio, "opus", 16000, 2, QEL_MEDIATYPE_Audio, "opus", 48000, 1, false, true},
    {"Channels", QEL_MEDIATYPE_Audio, "opus", 48000, 2, QEL_MEDIATYPE_Audio, "opus", 48000, 1, false, false},
};

class MediaCodecComparisonTest : public MediaCodecTest, public ::testing::WithParamInterface<ComparisonCase> {};

TEST_P(MediaCodecComparisonTest, EqualLessAndHashAgree) {
  const ComparisonCase& c = GetParam();
  Codec a(allocator, c.typeA, c.nameA, c.clockA, c.channelsA);
  Codec b(allocator, c.typeB, c.nameB, c.clockB, c.channelsB);
  EXPECT_EQ(c.equal, QelMediaCodecEqual(a.get(), b.get()));
  EXPECT_EQ(c.equal, QelMediaCodecEqual(b.get(), a.get()));
  if (c.equal) {
    EXPECT_EQ(QelMediaCodecHash(a.get()), QelMediaCodecHash(b.get()));
    EXPECT_FALSE(QelMediaCodecLess(a.get(), b.get()));
    EXPECT_FALSE(QelMediaCodecLess(b.get(), a.get()));
  } else {
    EXPECT_EQ(c.aLess, QelMediaCodecLess(a.get(), b.get()));
    EXPECT_EQ(!c.aLess, QelMediaCodecLess(b.get(), a.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, MediaCodecComparisonTest, ::testing::ValuesIn(kComparisons),
                         [](const ::testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

TEST_F(MediaCodecTest, ParametersAndFeedbackTakeNoPartInEquality) {
  Codec a(allocator, QEL_MEDIATYPE_Video, "VP8", 90000, 1);
  Codec b(allocator, QEL_MEDIATYPE_Video, "VP8", 90000, 1);
  QelMediaFeedback nack;
  ASSERT_NE(nullptr, QelMediaFeedbackConstruct(&nack, "nack", allocator));
  ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(&a.get()->object->feedback, &nack));
  QelMediaFeedbackDestruct(&nack);
  EXPECT_TRUE(QelMediaCodecEqual(a.get(), b.get()));
  EXPECT_EQ(QelMediaCodecHash(a.get()), QelMediaCodecHash(b.get()));
}

TEST(MediaTypeTest, Names) {
  EXPECT_STREQ("audio", QelMediaTypeToString(QEL_MEDIATYPE_Audio));
  EXPECT_STREQ("video", QelMediaTypeToString(QEL_MEDIATYPE_Video));
  EXPECT_STREQ("application", QelMediaTypeToString(QEL_MEDIATYPE_Application));
  EXPECT_STREQ("", QelMediaTypeToString(static_cast<QelMediaType>(3)));
  EXPECT_STREQ("", QelMediaTypeToString(static_cast<QelMediaType>(-1)));
}

TEST_F(MediaCodecTest, HashOfAKnownName) {
  Codec codec(allocator, QEL_MEDIATYPE_Audio, "Ab", 8000, 1);
  EXPECT_EQ((97u * 33 + 98) + 1 + 8000, QelMediaCodecHash(codec.get()));
}

TEST_F(MediaCodecTest, CopiesShareTheBodyAndSubFormats) {
  Codec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000, 1);
  Codec rtx(allocator, QEL_MEDIATYPE_Video, "rtx", 90000, 1, {&h264});
  QelMediaCodec copy;
  QelMediaCodecConstructCopy(&copy, rtx.get());
  EXPECT_EQ(rtx.get()->object, copy.object);
  EXPECT_TRUE(QelMediaCodecEqual(&copy, rtx.get()));
  EXPECT_FALSE(QelMediaCodecLess(&copy, rtx.get()));
  ASSERT_TRUE(QelMediaCodecHasAssociated(&copy));
  EXPECT_EQ(h264.get()->object, QelMediaCodecGetAssociated(&copy)->object);
  QelMediaCodecImpl body;
  ASSERT_NE(nullptr, QelMediaCodecImplConstructCopy(&body, rtx.get()->object));
  EXPECT_TRUE(QelMediaCodecImplEqual(&body, rtx.get()->object));
  EXPECT_EQ(h264.get()->object, body.subFormats.begin->object);
  QelMediaCodecImplDestruct(&body);
  QelMediaCodecDestruct(&copy);
  EXPECT_STREQ("video", QelMediaCodecGetMediaTypeName(rtx.get()));
}

TEST_F(MediaCodecTest, RtxAndUlpfecLookUps) {
  Codec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000, 1);
  Codec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000, 1);
  Codec bareRtx(allocator, QEL_MEDIATYPE_Video, "rtx", 90000, 1);
  Codec rtxVp8(allocator, QEL_MEDIATYPE_Video, "RTX", 90000, 1, {&vp8});
  Codec fec(allocator, QEL_MEDIATYPE_Video, "ulpfec", 90000, 1);
  CodecList list(allocator, {&h264, &bareRtx, &vp8, &rtxVp8, &fec});
  EXPECT_FALSE(QelMediaCodecHasAssociated(bareRtx.get()));
  EXPECT_EQ(nullptr, QelMediaCodecGetAssociated(bareRtx.get()));
  QelMediaCodec found{};
  EXPECT_TRUE(QelVector_QelMediaCodecFindRtxFor(list.get(), vp8.get(), &found));
  EXPECT_EQ(rtxVp8.get()->object, found.object);
  EXPECT_FALSE(QelVector_QelMediaCodecFindRtxFor(list.get(), h264.get(), nullptr));
  EXPECT_TRUE(QelVector_QelMediaCodecFindUlpfec(list.get(), &found));
  EXPECT_EQ(fec.get()->object, found.object);
  QelMediaCodecDestruct(&found);
  QelVector_QelMediaCodecRemoveRtx(list.get());
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{h264.get()->object, vp8.get()->object, fec.get()->object}),
            list.Bodies());
}

TEST_F(MediaCodecTest, RemoveDuplicatesKeepsFirstOccurrences) {
  Codec a(allocator, QEL_MEDIATYPE_Audio, "opus", 48000, 2);
  Codec b(allocator, QEL_MEDIATYPE_Audio, "G722", 8000, 1);
  Codec aAgain(allocator, QEL_MEDIATYPE_Audio, "OPUS", 48000, 2);
  Codec c(allocator, QEL_MEDIATYPE_Audio, "PCMU", 8000, 1);
  CodecList list(allocator, {&a, &b, &aAgain, &c});
  QelVector_QelMediaCodecRemoveDuplicates(list.get());
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{a.get()->object, b.get()->object, c.get()->object}), list.Bodies());
}

TEST_F(MediaCodecTest, CompareSortsIntoAddedRemovedAndKept) {
  Codec a(allocator, QEL_MEDIATYPE_Audio, "opus", 48000, 2);
  Codec b(allocator, QEL_MEDIATYPE_Audio, "G722", 8000, 1);
  Codec c(allocator, QEL_MEDIATYPE_Audio, "PCMU", 8000, 1);
  Codec bAgain(allocator, QEL_MEDIATYPE_Audio, "g722", 8000, 1);
  CodecList oldList(allocator, {&a, &b}), newList(allocator, {&c, &bAgain});
  CodecList added(allocator), removed(allocator), kept(allocator);
  QelVector_QelMediaCodecCompare(oldList.get(), newList.get(), added.get(), removed.get(), kept.get());
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{c.get()->object}), added.Bodies());
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{a.get()->object}), removed.Bodies());
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{b.get()->object}), kept.Bodies());
  QelVector_QelMediaCodecCompare(oldList.get(), newList.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(2u, QelVector_QelMediaCodecSize(oldList.get()));
}

TEST_F(MediaCodecTest, FeedbackIntersectionFoldsCase) {
  QelVector_QelMediaFeedback mine, theirs;
  QelVector_QelMediaFeedbackConstructDefault(&mine, allocator);
  QelVector_QelMediaFeedbackConstructDefault(&theirs, allocator);
  for (const auto& [list, type] : std::vector<std::pair<QelVector_QelMediaFeedback*, const char*>>{
           {&mine, "nack"}, {&mine, "ccm fir"}, {&mine, "abafb"}, {&theirs, "CCM FIR"}, {&theirs, "nack pli"}}) {
    QelMediaFeedback entry;
    ASSERT_NE(nullptr, QelMediaFeedbackConstruct(&entry, type, allocator));
    ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(list, &entry));
    QelMediaFeedbackDestruct(&entry);
  }
  QelVector_QelMediaFeedbackIntersect(&mine, &theirs);
  ASSERT_EQ(1u, QelVector_QelMediaFeedbackSize(&mine));
  EXPECT_STREQ("ccm fir", QelStringCStr(&mine.begin->type));
  QelVector_QelMediaFeedbackDestruct(&mine);
  QelVector_QelMediaFeedbackDestruct(&theirs);
}

}  // namespace

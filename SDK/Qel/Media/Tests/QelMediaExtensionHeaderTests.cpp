// Header-extension entries: copies, the case-folded URI look-up and the answer.
#include "Media/QelMediaExtensionHeader.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using Entry = std::pair<std::string, QelMediaDirection>;

class ExtensionList {
 public:
  ExtensionList(const std::vector<Entry>& entries, QelAllocator* allocator) {
    QelVector_QelMediaExtensionHeaderConstructDefault(&list_, allocator);
    QelInt id = 1;
    for (const Entry& entry : entries) {
      QelMediaExtensionHeader header;
      EXPECT_NE(nullptr, QelMediaExtensionHeaderConstruct(&header, entry.first.c_str(), id++, allocator));
      QelMediaExtensionHeaderSetDirection(&header, entry.second);
      EXPECT_TRUE(QelVector_QelMediaExtensionHeaderPushBack(&list_, &header));
      QelMediaExtensionHeaderDestruct(&header);
    }
  }
  ~ExtensionList() { QelVector_QelMediaExtensionHeaderDestruct(&list_); }
  QelVector_QelMediaExtensionHeader* get() { return &list_; }
  std::vector<Entry> Entries() const {
    std::vector<Entry> entries;
    for (const QelMediaExtensionHeader* header = list_.begin; header != list_.end; ++header) {
      entries.emplace_back(QelStringCStr(&header->uri), header->direction);
    }
    return entries;
  }

 private:
  QelVector_QelMediaExtensionHeader list_;
};

constexpr QelMediaDirection kSendRecv = QEL_MEDIADIRECTION_SendRecv;
constexpr QelMediaDirection kInactive = QEL_MEDIADIRECTION_Inactive;
constexpr QelMediaDirection kRecvOnly = QEL_MEDIADIRECTION_RecvOnly;
constexpr QelMediaDirection kSendOnly = QEL_MEDIADIRECTION_SendOnly;

struct AnswerCase {
  const char* name;
  std::vector<Entry> supported;
  std::vector<Entry> offered;
  std::vector<Entry> answer;
};

const AnswerCase kAnswers[] = {
    {"OneWayDirectionsTurnAround",
     {{"urn:a", kRecvOnly}, {"urn:c", kSendRecv}},
     {{"URN:A", kSendOnly}, {"urn:b", kRecvOnly}},
     {{"urn:a", kSendOnly}}},
    {"BothWaysAndInactiveStay",
     {{"urn:a", kSendRecv}, {"urn:b", kInactive}, {"urn:c", kSendOnly}},
     {{"urn:c", kSendRecv}, {"urn:b", kSendRecv}, {"urn:a", kSendRecv}},
     {{"urn:a", kSendRecv}, {"urn:b", kInactive}, {"urn:c", kRecvOnly}}},
    {"NothingOffered", {{"urn:a", kSendRecv}, {"urn:b", kSendRecv}}, {}, {}},
    {"NeighboursDroppedTogether",
     {{"urn:x", kSendRecv}, {"urn:y", kSendRecv}, {"urn:a", kSendRecv}, {"urn:z", kSendRecv}},
     {{"urn:a", kSendRecv}},
     {{"urn:a", kSendRecv}}},
};

class ExtensionAnswerTest : public ::testing::TestWithParam<AnswerCase> {
 protected:
  CountingAllocator allocator;
};

TEST_P(ExtensionAnswerTest, KeepsWhatWasOfferedInItsOwnOrder) {
  const AnswerCase& param = GetParam();
  ExtensionList supported(param.supported, allocator);
  ExtensionList offered(param.offered, allocator);
  QelVector_QelMediaExtensionHeaderAnswer(supported.get(), offered.get());
  EXPECT_EQ(param.answer, supported.Entries());
}

INSTANTIATE_TEST_SUITE_P(Answers, ExtensionAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(MediaExtensionHeaderTest, StartsInactiveAndCopiesWhole) {
  CountingAllocator allocator;
  QelMediaExtensionHeader header;
  ASSERT_NE(nullptr, QelMediaExtensionHeaderConstruct(&header, "urn:ietf:params:rtp-hdrext:toffset", 6, allocator));
  EXPECT_EQ(kInactive, QelMediaExtensionHeaderGetDirection(&header));
  EXPECT_TRUE(QelMediaExtensionHeaderSetDirection(&header, kRecvOnly));
  QelMediaExtensionHeader copy;
  ASSERT_NE(nullptr, QelMediaExtensionHeaderConstructCopy(&copy, &header));
  QelMediaExtensionHeader assigned;
  ASSERT_NE(nullptr, QelMediaExtensionHeaderConstruct(&assigned, "", 1, allocator));
  ASSERT_NE(nullptr, QelMediaExtensionHeaderAssign(&assigned, &header));
  QelMediaExtensionHeaderDestruct(&header);
  for (const QelMediaExtensionHeader* back : {&copy, &assigned}) {
    EXPECT_STREQ("urn:ietf:params:rtp-hdrext:toffset", QelStringCStr(&back->uri));
    EXPECT_EQ(6, back->id);
    EXPECT_EQ(kRecvOnly, back->direction);
  }
  QelMediaExtensionHeaderDestruct(&copy);
  QelMediaExtensionHeaderDestruct(&assigned);
}

TEST(MediaExtensionHeaderTest, UriLookUpFoldsAsciiCaseOnly) {
  CountingAllocator allocator;
  ExtensionList list({{"http://Example.test/ext#Energy", kSendRecv}}, allocator);
  for (const auto& [uri, found] : std::vector<std::pair<const char*, bool>>{
           {"http://example.test/EXT#energy", true}, {"http://example.test/ext#energ", false}, {"", false}}) {
    QelMediaExtensionHeader probe;
    ASSERT_NE(nullptr, QelMediaExtensionHeaderConstruct(&probe, uri, 1, allocator));
    EXPECT_EQ(found, QelVector_QelMediaExtensionHeaderContainsUri(list.get(), &probe)) << uri;
    QelMediaExtensionHeaderDestruct(&probe);
  }
}

}  // namespace

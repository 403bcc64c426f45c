#include "Session/QelSessionDescription.h"

#include "Session/Tests/QelSessionTestLists.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

using qel::test::AppendMedia;
using qel::test::AppendSource;
using qel::test::Ids;
using Strings = std::vector<std::string>;
using Numbers = std::vector<QelInt>;

namespace {

class SessionDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelSessionDescriptionConstruct(&description_, allocator_);
    QelSessionDescriptionConstruct(&other_, allocator_);
  }
  void TearDown() override {
    QelSessionDescriptionDestruct(&other_);
    QelSessionDescriptionDestruct(&description_);
  }
  static void GiveSources(QelSessionDescription* d, Strings ids) {
    for (const auto& id : ids) AppendSource(&d->sources, id.c_str());
    d->hasSources = true;
  }
  static void GiveMedia(QelSessionDescription* d, Numbers ids) {
    for (QelInt id : ids) AppendMedia(&d->media, id);
    d->hasMedia = true;
  }

  qel::test::CountingAllocator allocator_;
  QelSessionDescription description_;
  QelSessionDescription other_;
};

TEST_F(SessionDescriptionTest, ConstructionSupportsIceRestartAndIsIncomplete) {
  EXPECT_TRUE(description_.iceRestartSupported);
  EXPECT_FALSE(description_.complete);
  EXPECT_FALSE(description_.hasSources || description_.hasMedia || description_.hasInfos);
  EXPECT_EQ(description_.bandwidth, 0);
  EXPECT_EQ(description_.index, 0);
}

TEST_F(SessionDescriptionTest, FromPartsMarksOnlyNonEmptyListsPresent) {
  QelVector_QelSourceDescription sources;
  QelVector_QelSourceDescriptionConstructDefault(&sources, allocator_);
  AppendSource(&sources, "a");
  QelVector_QelMediaDescription media;
  QelVector_QelMediaDescriptionConstructDefault(&media, allocator_);
  QelSessionDescription built;
  ASSERT_NE(QelSessionDescriptionConstructFromParts(&built, &sources, &media, 64000, true, allocator_), nullptr);
  EXPECT_TRUE(built.hasSources);
  EXPECT_FALSE(built.hasMedia);
  EXPECT_EQ(Ids(&built.sources), Strings({"a"}));
  EXPECT_EQ(built.bandwidth, 64000);
  EXPECT_TRUE(built.focus);
  EXPECT_TRUE(built.iceRestartSupported);
  QelSessionDescriptionDestruct(&built);
  QelVector_QelMediaDescriptionDestruct(&media);
  QelVector_QelSourceDescriptionDestruct(&sources);
}

TEST_F(SessionDescriptionTest, FromPartsLeavesNothingWhenMemoryFails) {
  GiveSources(&other_, {"a", "b"});
  GiveMedia(&other_, {1});
  const std::size_t runs = qel::test::ForEachRefusal([this](qel::test::RefusingAllocator& allocator) {
    QelSessionDescription built;
    if (QelSessionDescriptionConstructFromParts(&built, &other_.sources, &other_.media, 0, false, allocator) != nullptr)
      QelSessionDescriptionDestruct(&built);
  });
  EXPECT_GE(runs, 2u);
}

TEST_F(SessionDescriptionTest, CopyAndAssignCarryListsAndScalars) {
  GiveSources(&description_, {"a", "b"});
  GiveMedia(&description_, {1, 2});
  description_.bandwidth = 5;
  description_.index = -1;
  description_.complete = true;
  description_.iceRestartSupported = false;
  QelSessionDescription copy;
  ASSERT_NE(QelSessionDescriptionConstructCopy(&copy, &description_), nullptr);
  EXPECT_EQ(Ids(&copy.sources), Strings({"a", "b"}));
  EXPECT_EQ(Ids(&copy.media), Numbers({1, 2}));
  EXPECT_EQ(copy.index, -1);
  EXPECT_TRUE(copy.complete);
  EXPECT_FALSE(copy.iceRestartSupported);
  ASSERT_NE(QelSessionDescriptionAssign(&other_, &copy), nullptr);
  EXPECT_EQ(Ids(&other_.media), Numbers({1, 2}));
  EXPECT_EQ(other_.bandwidth, 5);
  QelSessionDescriptionSwap(&copy, &other_);
  QelSessionDescriptionDestruct(&copy);
}

TEST_F(SessionDescriptionTest, UpdatePutsTheUpdateFirstAndKeepsUnnamedOldEntries) {
  GiveSources(&description_, {"B", "C"});
  AppendSource(&other_.sources, "A");
  AppendSource(&other_.sources, "B", "new");
  other_.hasSources = true;
  GiveMedia(&description_, {2, 3});
  GiveMedia(&other_, {1, 2});
  ASSERT_TRUE(QelSessionDescriptionUpdate(&description_, &other_, allocator_));
  EXPECT_EQ(Ids(&description_.sources), Strings({"A", "B", "C"}));
  EXPECT_STREQ(QelStringCStr(&description_.sources.begin[1].name), "new");
  EXPECT_EQ(Ids(&description_.media), Numbers({1, 2, 3}));
}

TEST_F(SessionDescriptionTest, UpdateOfADescriptionWithoutListsTakesTheUpdatesLists) {
  GiveSources(&other_, {"x"});
  GiveMedia(&other_, {7});
  ASSERT_TRUE(QelSessionDescriptionUpdate(&description_, &other_, allocator_));
  EXPECT_TRUE(description_.hasSources);
  EXPECT_TRUE(description_.hasMedia);
  EXPECT_EQ(Ids(&description_.media), Numbers({7}));
}

TEST_F(SessionDescriptionTest, UpdateKeepsTheDescriptionWhenMemoryFails) {
  GiveSources(&other_, {"A"});
  for (std::size_t refused = 1;; ++refused) {
    qel::test::RefusingAllocator allocator;
    QelSessionDescription description;
    QelSessionDescriptionConstruct(&description, allocator);
    GiveSources(&description, {"B", "C"});
    allocator.RefuseRequest(refused);
    const bool done = QelSessionDescriptionUpdate(&description, &other_, allocator);
    EXPECT_EQ(Ids(&description.sources), done ? Strings({"A", "B", "C"}) : Strings({"B", "C"}));
    QelSessionDescriptionDestruct(&description);
    if (allocator.refused() == 0) {
      EXPECT_TRUE(done);
      EXPECT_GT(refused, 1u);
      break;
    }
  }
}

TEST_F(SessionDescriptionTest, AddNewAppendsOnlyMissingIds) {
  GiveSources(&description_, {"a"});
  GiveSources(&other_, {"a", "b"});
  GiveMedia(&other_, {1});
  EXPECT_TRUE(QelSessionDescriptionAddNew(&description_, &other_));
  EXPECT_EQ(Ids(&description_.sources), Strings({"a", "b"}));
  EXPECT_EQ(Ids(&description_.media), Numbers({1}));
  EXPECT_FALSE(description_.hasMedia);
  EXPECT_FALSE(QelSessionDescriptionAddNew(&description_, &other_));
}

TEST_F(SessionDescriptionTest, AddNewOntoNoSourcesTakesThemWithoutReportingAChange) {
  GiveSources(&other_, {"a"});
  EXPECT_FALSE(QelSessionDescriptionAddNew(&description_, &other_));
  EXPECT_TRUE(description_.hasSources);
  EXPECT_EQ(Ids(&description_.sources), Strings({"a"}));
}

TEST_F(SessionDescriptionTest, RemoveTakesTheFirstEntryOfEachNamedId) {
  GiveSources(&description_, {"a", "b", "a"});
  GiveMedia(&description_, {1, 2});
  GiveSources(&other_, {"a"});
  GiveMedia(&other_, {2, 9});
  EXPECT_TRUE(QelSessionDescriptionRemove(&description_, &other_));
  EXPECT_EQ(Ids(&description_.sources), Strings({"b", "a"}));
  EXPECT_EQ(Ids(&description_.media), Numbers({1}));
  QelSessionDescription nothing;
  QelSessionDescriptionConstruct(&nothing, allocator_);
  EXPECT_FALSE(QelSessionDescriptionRemove(&description_, &nothing));
  QelSessionDescriptionDestruct(&nothing);
}

class SessionDescriptionReplaceTest : public SessionDescriptionTest {
 protected:
  void SetUp() override {
    SessionDescriptionTest::SetUp();
    for (auto* list : {&added_, &removed_, &updated_}) QelVector_QelSourceDescriptionConstructDefault(list, allocator_);
    for (auto* list : {&addedMedia_, &removedMedia_, &updatedMedia_})
      QelVector_QelMediaDescriptionConstructDefault(list, allocator_);
  }
  void TearDown() override {
    for (auto* list : {&added_, &removed_, &updated_}) QelVector_QelSourceDescriptionDestruct(list);
    for (auto* list : {&addedMedia_, &removedMedia_, &updatedMedia_}) QelVector_QelMediaDescriptionDestruct(list);
    SessionDescriptionTest::TearDown();
  }
  bool Replace() {
    return QelSessionDescriptionReplace(&description_, &other_, &added_, &removed_, &updated_, &addedMedia_,
                                        &removedMedia_, &updatedMedia_);
  }
  QelVector_QelSourceDescription added_, removed_, updated_;
  QelVector_QelMediaDescription addedMedia_, removedMedia_, updatedMedia_;
};

TEST_F(SessionDescriptionReplaceTest, ReportsAddedRemovedAndUpdatedSources) {
  GiveSources(&description_, {"A", "B"});
  GiveSources(&other_, {"B", "C"});
  EXPECT_TRUE(Replace());
  EXPECT_EQ(Ids(&added_), Strings({"C"}));
  EXPECT_EQ(Ids(&removed_), Strings({"A"}));
  EXPECT_EQ(Ids(&updated_), Strings({"B"}));
  EXPECT_EQ(Ids(&description_.sources), Strings({"B", "C"}));
}

TEST_F(SessionDescriptionReplaceTest, NewMediaOntoNoneAreAllAdded) {
  GiveMedia(&other_, {1, 2});
  EXPECT_TRUE(Replace());
  EXPECT_EQ(Ids(&addedMedia_), Numbers({1, 2}));
  EXPECT_TRUE(description_.hasMedia);
  EXPECT_EQ(Ids(&description_.media), Numbers({1, 2}));
}

TEST_F(SessionDescriptionReplaceTest, ListsThatDisappearAreRemovedAndMarkedAbsent) {
  GiveSources(&description_, {"A"});
  GiveMedia(&description_, {4});
  EXPECT_TRUE(Replace());
  EXPECT_EQ(Ids(&removed_), Strings({"A"}));
  EXPECT_EQ(Ids(&removedMedia_), Numbers({4}));
  EXPECT_FALSE(description_.hasSources);
  EXPECT_FALSE(description_.hasMedia);
}

TEST_F(SessionDescriptionReplaceTest, EmptyReplacementOfEmptyListsChangesNothing) {
  description_.hasSources = other_.hasSources = true;
  EXPECT_FALSE(Replace());
}

}  // namespace

#include "Model/QelSourceDescription.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

class Description {
 public:
  Description(const char* id, QelAllocator* allocator, QelSourceType type = QEL_SOURCETYPE_InteractiveVideo) {
    OwnedString text(id, allocator);
    EXPECT_NE(QelSourceDescriptionConstruct(&description_, type, text, allocator), nullptr);
  }
  ~Description() { QelSourceDescriptionDestruct(&description_); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  QelSourceDescription* get() { return &description_; }
  QelSourceDescription* operator->() { return &description_; }

 private:
  QelSourceDescription description_;
};

std::vector<std::string> Ids(const QelVector_QelSourceDescription* descriptions) {
  std::vector<std::string> ids;
  for (const QelSourceDescription* d = descriptions->begin; d != descriptions->end; ++d) ids.push_back(Text(&d->id));
  return ids;
}

std::vector<std::string> ParameterIds(const QelSourceRemoteControl* control) {
  std::vector<std::string> ids;
  const auto* end = QelOrderedSet_QelSourceRemoteControlParameterEndConst(&control->parameters);
  for (const auto* node = QelOrderedSet_QelSourceRemoteControlParameterBeginConst(&control->parameters); node != end;
       node = QelOrderedSet_QelSourceRemoteControlParameterNext(node)) {
    ids.push_back(Text(&node->key.id) + "/" + Text(&node->key.mode));
  }
  return ids;
}

TEST(QelSourceDescription, AFreshDescriptionHasOneZeroSsrcAndIsDynamic) {
  CountingAllocator allocator;
  Description description("0", allocator, QEL_SOURCETYPE_InteractiveAudio);
  EXPECT_EQ(Text(&description->id), "0");
  EXPECT_EQ(description->type, QEL_SOURCETYPE_InteractiveAudio);
  ASSERT_EQ(QelVector_QelSourceSsrcSize(&description->ssrcs), 1u);
  EXPECT_EQ(description->ssrcs.begin->ssrc, 0u);
  EXPECT_FALSE(description->ssrcs.begin->hasSecondarySsrc);
  EXPECT_FALSE(description->ssrcs.begin->hasSsrcMapValue);
  EXPECT_TRUE(description->dynamic);
  EXPECT_FALSE(QelSourceRemoteControlIsPresent(&description->remoteControl));
  EXPECT_EQ(QelVector_QelPair_QelString__QelStringSize(&description->parameters), 0u);
  EXPECT_TRUE(QelStringIsEmpty(&description->name));
  EXPECT_TRUE(QelStringIsEmpty(&description->signal));
}

TEST(QelSourceDescription, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelString id;
    if (QelStringConstructCStr(&id, "1234", allocator) == nullptr) return;
    QelSourceDescription description;
    if (QelSourceDescriptionConstruct(&description, QEL_SOURCETYPE_InteractiveVideo, &id, allocator) != nullptr) {
      QelSourceDescriptionSetNameCStr(&description, "camera");
      QelSourceRemoteControlAddParameterCStr(&description.remoteControl, "pan", "nudge");
      QelStringAssignCStr(&description.remoteControl.name, "ptz");
      QelPair_QelString__QelString pair;
      QelStringConstructCStr(&pair.first, "k", allocator);
      QelStringConstructCStr(&pair.second, "v", allocator);
      QelSourceDescriptionSetParameter(&description, &pair);
      QelPair_QelString__QelStringDestruct(&pair);
      QelSourceDescription copy;
      if (QelSourceDescriptionConstructCopy(&copy, &description) != nullptr) {
        EXPECT_TRUE(QelSourceDescriptionEqual(&copy, &description));
        QelSourceDescriptionDestruct(&copy);
      }
      QelSourceDescriptionDestruct(&description);
    }
    QelStringDestruct(&id);
  });
}

TEST(QelSourceDescription, CopyAndAssignmentAreIndependent) {
  CountingAllocator allocator;
  Description assigned("9", allocator);
  QelSourceDescription copy;
  {
    Description source("1", allocator);
    QelSourceDescriptionSetNameCStr(source.get(), "front camera");
    QelSourceDescriptionSetSignalCStr(source.get(), "sig");
    QelSourceDescriptionSetPrimarySsrc(source.get(), 1111);
    QelSourceDescriptionSetSecondarySsrc(source.get(), 2222);
    QelSourceDescriptionSetDynamic(source.get(), false);
    QelSourceRemoteControlAddParameterRangeCStr(&source->remoteControl, "zoom", "nudge", 1, 10);
    ASSERT_NE(QelSourceDescriptionConstructCopy(&copy, source.get()), nullptr);
    ASSERT_NE(QelSourceDescriptionAssign(assigned.get(), source.get()), nullptr);
    EXPECT_TRUE(QelSourceDescriptionEqual(&copy, source.get()));
  }
  for (QelSourceDescription* d : {&copy, assigned.get()}) {
    EXPECT_EQ(Text(&d->name), "front camera");
    EXPECT_EQ(d->ssrcs.begin->secondarySsrc, 2222u);
    EXPECT_FALSE(d->dynamic);
    EXPECT_EQ(ParameterIds(&d->remoteControl), std::vector<std::string>{"zoom/nudge"});
  }
  EXPECT_TRUE(QelSourceDescriptionEqual(&copy, assigned.get()));
  QelSourceDescriptionDestruct(&copy);
}

TEST(QelSourceDescription, PrimarySsrcAppendsOnlyWhenThereIsNoEntry) {
  CountingAllocator allocator;
  Description description("0", allocator);
  QelSourceDescriptionSetPrimarySsrc(description.get(), 77);
  ASSERT_EQ(QelVector_QelSourceSsrcSize(&description->ssrcs), 1u);
  EXPECT_EQ(description->ssrcs.begin->ssrc, 77u);
  QelVector_QelSourceSsrcClear(&description->ssrcs);
  EXPECT_FALSE(QelSourceDescriptionSetSecondarySsrc(description.get(), 5));
  QelSourceDescriptionSetPrimarySsrc(description.get(), 88);
  ASSERT_EQ(QelVector_QelSourceSsrcSize(&description->ssrcs), 1u);
  EXPECT_EQ(description->ssrcs.begin->ssrc, 88u);
}

TEST(QelSourceDescription, SetParameterReplacesTheFirstPairOfThatName) {
  CountingAllocator allocator;
  Description description("0", allocator);
  auto set = [&](const char* name, const char* value) {
    QelPair_QelString__QelString pair;
    QelStringConstructCStr(&pair.first, name, allocator);
    QelStringConstructCStr(&pair.second, value, allocator);
    EXPECT_TRUE(QelSourceDescriptionSetParameter(description.get(), &pair));
    QelPair_QelString__QelStringDestruct(&pair);
  };
  set("a", "1");
  set("b", "2");
  set("a", "3");
  ASSERT_EQ(QelVector_QelPair_QelString__QelStringSize(&description->parameters), 2u);
  EXPECT_EQ(Text(&description->parameters.begin[0].second), "3");
  EXPECT_EQ(Text(&description->parameters.begin[1].second), "2");
}

TEST(QelSourceRemoteControl, AnExistingIdIsNotReplaced) {
  CountingAllocator allocator;
  QelSourceRemoteControl control;
  QelSourceRemoteControlConstructCStr(&control, "ptz", allocator);
  QelSourceRemoteControlAddParameterCStr(&control, "pan", "nudge");
  QelSourceRemoteControlAddParameterRangeCStr(&control, "pan", "absolute", 0, 1);
  QelSourceRemoteControlAddParameterCStr(&control, "tilt", "nudge");
  EXPECT_EQ(ParameterIds(&control), (std::vector<std::string>{"pan/nudge", "tilt/nudge"}));
  QelSourceRemoteControlDestruct(&control);
}

TEST(QelSourceRemoteControl, TreeOfThreeAscendingKeysIsRebalanced) {
  CountingAllocator allocator;
  QelSourceRemoteControl control;
  QelSourceRemoteControlConstructDefault(&control, allocator);
  for (const char* id : {"a", "b", "c"}) QelSourceRemoteControlAddParameterCStr(&control, id, "nudge");
  const auto* root = control.parameters.header.left;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Text(&root->key.id), "b");
  EXPECT_EQ(root->height, 2u);
  EXPECT_EQ(QelOrderedSet_QelSourceRemoteControlParameterSize(&control.parameters), 3u);
  QelSourceRemoteControlDestruct(&control);
}

TEST(QelSourceRemoteControl, ClearingTheBlockKeepsItsParameters) {
  CountingAllocator allocator;
  Description description("0", allocator);
  QelSourceRemoteControl control;
  QelSourceRemoteControlConstructCStr(&control, "ptz", allocator);
  QelSourceRemoteControlAddParameterCStr(&control, "zoom", "nudge");
  ASSERT_TRUE(QelSourceDescriptionSetRemoteControl(description.get(), &control));
  EXPECT_TRUE(QelSourceRemoteControlIsPresent(&description->remoteControl));
  EXPECT_TRUE(QelSourceRemoteControlEqual(&description->remoteControl, &control));
  ASSERT_TRUE(QelSourceDescriptionSetRemoteControl(description.get(), nullptr));
  EXPECT_FALSE(QelSourceRemoteControlIsPresent(&description->remoteControl));
  EXPECT_EQ(ParameterIds(&description->remoteControl), std::vector<std::string>{"zoom/nudge"});
  QelSourceRemoteControlDestruct(&control);
}

TEST(QelSourceRemoteControl, ParameterEquality) {
  CountingAllocator allocator;
  struct Case {
    bool range;
    double min, max;
    bool otherRange;
    double otherMin, otherMax;
    bool equal;
  } cases[] = {
      {false, 0, 0, false, 5, 5, true},  // bounds without a range do not count
      {true, 1, 2, true, 1, 2, true},      {true, 1, 2, true, 1, 3, false},
      {true, NAN, 2, true, NAN, 2, false}, {true, 1, 2, false, 1, 2, false},
  };
  for (const Case& c : cases) {
    QelSourceRemoteControlParameter a, b;
    if (c.range) {
      QelSourceRemoteControlParameterConstructRangeCStr(&a, "pan", "nudge", c.min, c.max, allocator);
    } else {
      QelSourceRemoteControlParameterConstructCStr(&a, "pan", "nudge", allocator);
    }
    if (c.otherRange) {
      QelSourceRemoteControlParameterConstructRangeCStr(&b, "pan", "nudge", c.otherMin, c.otherMax, allocator);
    } else {
      QelSourceRemoteControlParameterConstructCStr(&b, "pan", "nudge", allocator);
      b.min = c.otherMin;
      b.max = c.otherMax;
    }
    EXPECT_EQ(QelSourceRemoteControlParameterEqual(&a, &b), c.equal);
    QelSourceRemoteControlParameterDestruct(&a);
    QelSourceRemoteControlParameterDestruct(&b);
  }
}

TEST(QelSourceSsrc, FlaggedMembersCompareOnlyWhenFlagged) {
  QelSourceSsrc a, b;
  QelSourceSsrcConstruct(&a, 5);
  QelSourceSsrcConstruct(&b, 5);
  a.ssrcMapValue = 1;
  b.ssrcMapValue = 2;
  EXPECT_TRUE(QelSourceSsrcEqual(&a, &b));
  a.hasSsrcMapValue = b.hasSsrcMapValue = true;
  EXPECT_FALSE(QelSourceSsrcEqual(&a, &b));
  b.ssrcMapValue = 1;
  EXPECT_TRUE(QelSourceSsrcEqual(&a, &b));
  a.secondarySsrc = 9;
  EXPECT_TRUE(QelSourceSsrcEqual(&a, &b));
  a.hasSecondarySsrc = true;
  EXPECT_FALSE(QelSourceSsrcEqual(&a, &b));
}

class CompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* v : {&first, &second, &onlyInFirst, &changed, &onlyInSecond}) {
      QelVector_QelSourceDescriptionConstructDefault(v, allocator);
    }
  }
  void TearDown() override {
    for (auto* v : {&first, &second, &onlyInFirst, &changed, &onlyInSecond}) QelVector_QelSourceDescriptionDestruct(v);
  }
  void Add(QelVector_QelSourceDescription* list, const char* id, const char* name = "") {
    Description description(id, allocator);
    QelSourceDescriptionSetNameCStr(description.get(), name);
    QelVector_QelSourceDescriptionPushBack(list, description.get());
  }

  CountingAllocator allocator;
  QelVector_QelSourceDescription first, second, onlyInFirst, changed, onlyInSecond;
};

TEST_F(CompareTest, SplitsIntoOnlyInFirstChangedAndOnlyInSecond) {
  Add(&first, "B", "old");
  Add(&first, "A");
  Add(&second, "C");
  Add(&second, "B", "new");
  EXPECT_TRUE(QelSourceDescriptionsCompare(&first, &second, &onlyInFirst, &changed, &onlyInSecond));
  EXPECT_EQ(Ids(&onlyInFirst), std::vector<std::string>{"A"});
  EXPECT_EQ(Ids(&changed), std::vector<std::string>{"B"});
  EXPECT_EQ(Text(&changed.begin->name), "old");
  EXPECT_EQ(Ids(&onlyInSecond), std::vector<std::string>{"C"});
}

TEST_F(CompareTest, DuplicateIdsInFirstFailAndLeaveTheOutputsUntouched) {
  Add(&first, "A");
  Add(&first, "A");
  Add(&second, "B");
  EXPECT_FALSE(QelSourceDescriptionsCompare(&first, &second, &onlyInFirst, &changed, &onlyInSecond));
  EXPECT_TRUE(Ids(&onlyInSecond).empty());
  EXPECT_FALSE(QelSourceDescriptionsCompare(&first, nullptr, &onlyInFirst, &changed, &onlyInSecond));
}

TEST_F(CompareTest, FirstAloneIsSortedSecondAloneIsKeptAsItIs) {
  for (const char* id : {"m", "c", "x", "a", "q", "b", "z"}) Add(&first, id);
  for (const char* id : {"z", "a"}) Add(&second, id);
  EXPECT_TRUE(QelSourceDescriptionsCompare(&first, nullptr, &onlyInFirst, &changed, &onlyInSecond));
  EXPECT_EQ(Ids(&onlyInFirst), (std::vector<std::string>{"a", "b", "c", "m", "q", "x", "z"}));
  EXPECT_TRUE(QelSourceDescriptionsCompare(nullptr, &second, &onlyInFirst, &changed, &onlyInSecond));
  EXPECT_EQ(Ids(&onlyInSecond), (std::vector<std::string>{"z", "a"}));
  EXPECT_TRUE(QelSourceDescriptionsCompare(nullptr, nullptr, &onlyInFirst, &changed, &onlyInSecond));
}

}  // namespace

#include "Session/QelMediaState.h"
#include "Session/QelRegistrationTokens.h"
#include "Session/QelSessionProperty.h"
#include "Session/QelSessionReasons.h"
#include "Session/QelSessionSource.h"
#include "Session/Tests/QelSessionTestLists.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

struct PropertyList {
  explicit PropertyList(QelAllocator* allocator) { QelVector_QelSessionPropertyConstructDefault(&list, allocator); }
  ~PropertyList() { QelVector_QelSessionPropertyDestruct(&list); }
  void Add(const char* name, const char* value) {
    QelSessionProperty pair;
    QelSessionPropertyConstructCStr(&pair, name, value, list.allocator);
    QelVector_QelSessionPropertyPushBack(&list, &pair);
    QelSessionPropertyDestruct(&pair);
  }
  QelVector_QelSessionProperty list;
};

TEST(SessionProperty, LookupsConsultOnlyTheFirstPairOfAName) {
  qel::test::CountingAllocator allocator;
  PropertyList properties(allocator);
  properties.Add("x", "1");
  properties.Add("y", "2");
  properties.Add("x", "3");
  EXPECT_STREQ(QelVector_QelSessionPropertyFindCStr(&properties.list, "x"), "1");
  EXPECT_EQ(QelVector_QelSessionPropertyFindCStr(&properties.list, "z"), nullptr);
  EXPECT_TRUE(QelVector_QelSessionPropertyHasCStr(&properties.list, "x", "1"));
  EXPECT_FALSE(QelVector_QelSessionPropertyHasCStr(&properties.list, "x", "3"));
  EXPECT_FALSE(QelVector_QelSessionPropertyHasCStr(&properties.list, "z", ""));
  QelString name, value;
  QelStringConstructCStr(&name, "y", allocator);
  QelStringConstructCStr(&value, "2", allocator);
  EXPECT_TRUE(QelVector_QelSessionPropertyHas(&properties.list, &name, &value));
  EXPECT_STREQ(QelStringCStr(QelVector_QelSessionPropertyFind(&properties.list, &name)), "2");
  QelStringDestruct(&value);
  QelStringDestruct(&name);
}

TEST(SessionProperty, OrdersByNameThenValueAndSetsReturnTheStoredText) {
  qel::test::CountingAllocator allocator;
  QelSessionProperty a, b;
  QelSessionPropertyConstructCStr(&a, "n", "1", allocator);
  QelSessionPropertyConstructCStr(&b, "n", "2", allocator);
  EXPECT_TRUE(QelSessionPropertyLess(&a, &b));
  EXPECT_FALSE(QelSessionPropertyLess(&b, &a));
  EXPECT_FALSE(QelSessionPropertyEqual(&a, &b));
  EXPECT_STREQ(QelSessionPropertySetValueCStr(&b, "1"), "1");
  EXPECT_TRUE(QelSessionPropertyEqual(&a, &b));
  EXPECT_STREQ(QelSessionPropertySetNameCStr(&b, "m"), "m");
  EXPECT_TRUE(QelSessionPropertyLess(&b, &a));
  EXPECT_EQ(QelSessionPropertyGetName(nullptr), nullptr);
  EXPECT_STREQ(QelSessionPropertyGetValue(&a), "1");
  QelSessionPropertyDestruct(&b);
  QelSessionPropertyDestruct(&a);
}

TEST(RegistrationTokens, AccessTokenAloneHidesTheRefreshToken) {
  qel::test::CountingAllocator allocator;
  QelRegistrationTokens tokens;
  QelRegistrationTokensConstruct(&tokens, allocator);
  EXPECT_EQ(QelRegistrationTokensGetAccessToken(&tokens), nullptr);
  ASSERT_TRUE(QelRegistrationTokensSet(&tokens, "refresh", "access"));
  EXPECT_STREQ(QelStringCStr(QelRegistrationTokensGetRefreshToken(&tokens)), "refresh");
  EXPECT_STREQ(QelStringCStr(QelRegistrationTokensGetAccessToken(&tokens)), "access");
  ASSERT_TRUE(QelRegistrationTokensSetAccessToken(&tokens, "other"));
  EXPECT_STREQ(QelStringCStr(QelRegistrationTokensGetAccessToken(&tokens)), "other");
  EXPECT_EQ(QelRegistrationTokensGetRefreshToken(&tokens), nullptr);
  QelRegistrationTokens copy;
  ASSERT_NE(QelRegistrationTokensConstructCopy(&copy, &tokens), nullptr);
  EXPECT_EQ(copy.flags, tokens.flags);
  QelRegistrationTokensDestruct(&copy);
  QelRegistrationTokensDestruct(&tokens);
}

struct NameCase {
  QelInt value;
  const char* response;
  const char* reason;
};

TEST(SessionReasons, NamesAndTheirEnds) {
  const NameCase cases[] = {
      {0, "OK", "Connection failure"},
      {3, "Glare", "Unauthorized"},
      {6, "Miscellaneous error", "Remote reject"},
      {7, "?", "Remote terminated"},
      {11, "?", "Terminate completed"},
      {12, "?", "?"},
      {-1, "?", "?"},
  };
  for (const NameCase& c : cases) {
    EXPECT_STREQ(QelSessionResponseToString(static_cast<QelSessionResponse>(c.value)), c.response) << c.value;
    EXPECT_STREQ(QelSessionTerminateReasonToString(static_cast<QelSessionTerminateReason>(c.value)), c.reason)
        << c.value;
  }
}

TEST(MediaState, MergeTakesOnlyPresentValues) {
  QelMediaState state, change;
  QelMediaStateClear(&state);
  QelMediaStateClear(&change);
  EXPECT_TRUE(QelMediaStateIsEmpty(&state));
  state.value1 = 4;
  state.value1Present = 1;
  change.value1 = 9;  // not present: ignored
  change.value3 = 2;
  change.value3Present = 1;
  QelMediaStateMerge(&state, &change);
  EXPECT_EQ(state.value1, 4);
  EXPECT_EQ(state.value3, 2);
  EXPECT_TRUE(state.value3Present);
  QelMediaStateClearPresence(&state);
  EXPECT_TRUE(QelMediaStateIsEmpty(&state));
  EXPECT_EQ(state.value3, 2);
}

TEST(SessionSource, RefusesAnEmptyIdAndStartsSelectable) {
  qel::test::CountingAllocator allocator;
  QelSessionSource source;
  EXPECT_EQ(QelSessionSourceConstruct(&source, "", allocator), nullptr);
  EXPECT_EQ(QelSessionSourceConstruct(&source, nullptr, allocator), nullptr);
  ASSERT_NE(QelSessionSourceConstruct(&source, "p1", allocator), nullptr);
  EXPECT_EQ(source.isLocal, 0);
  EXPECT_EQ(source.recording, 0);
  EXPECT_EQ(source.hidden, 0);
  EXPECT_EQ(source.selectable, 1);
  qel::test::AppendSource(&source.sources, "s1");
  QelSessionSource copy;
  ASSERT_NE(QelSessionSourceConstructCopy(&copy, &source), nullptr);
  EXPECT_EQ(qel::test::Ids(&copy.sources), std::vector<std::string>({"s1"}));
  QelSessionSourceDestruct(&copy);
  QelSessionSourceDestruct(&source);
}

TEST(SessionSource, VectorsCompareIdsInOrder) {
  qel::test::CountingAllocator allocator;
  QelVector_QelSessionSource a, b;
  QelVector_QelSessionSourceConstructDefault(&a, allocator);
  QelVector_QelSessionSourceConstructDefault(&b, allocator);
  auto add = [&](QelVector_QelSessionSource* list, const char* id) {
    QelSessionSource source;
    QelSessionSourceConstruct(&source, id, allocator);
    QelVector_QelSessionSourcePushBack(list, &source);
    QelSessionSourceDestruct(&source);
  };
  add(&a, "1");
  add(&a, "2");
  add(&b, "2");
  EXPECT_FALSE(QelVector_QelSessionSourceEqualIds(&a, &b));
  add(&b, "1");
  EXPECT_FALSE(QelVector_QelSessionSourceEqualIds(&a, &b));
  QelVector_QelSessionSourceAssign(&b, &a);
  EXPECT_TRUE(QelVector_QelSessionSourceEqualIds(&a, &b));
  QelVector_QelSessionSourceDestruct(&b);
  QelVector_QelSessionSourceDestruct(&a);
}

TEST(SessionSource, ConstructionLeavesNothingWhenMemoryFails) {
  const std::size_t runs = qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelSessionSource source;
    if (QelSessionSourceConstruct(&source, "a long enough participant identifier", allocator) != nullptr)
      QelSessionSourceDestruct(&source);
  });
  EXPECT_GE(runs, 1u);
}

}  // namespace

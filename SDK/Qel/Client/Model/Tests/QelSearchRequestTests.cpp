#include "Model/Private/QelSearchRequestId.h"
#include "Model/QelSearch.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::search::TakeRequestId;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

TEST(QelSearchRequestId, RunsThroughTheNegativeValuesAndSkipsMinusOne) {
  const struct {
    QelInt start;
    std::vector<QelInt> taken;
  } cases[] = {
      {1, {1, 2, 3}},
      {2147483646, {2147483646, 2147483647, -2147483647 - 1, -2147483647}},
      {-3, {-3, -2, 1, 2}},
  };
  for (const auto& c : cases) {
    QelInt counter = c.start;
    std::vector<QelInt> taken;
    for (QelSizeT i = 0; i < c.taken.size(); ++i) taken.push_back(TakeRequestId(&counter));
    EXPECT_EQ(taken, c.taken) << c.start;
  }
}

void NoCallback(const QelRoomSearchRequest*, const QelSearchResult*, void*) {}
void NoUserCallback(const QelUserSearchRequest*, const QelSearchResult*, void*) {}

TEST(QelUserSearchRequest, ARequestIsAssembledFromTheFormAndCopiesKeepItsIdentifier) {
  CountingAllocator allocator;
  QelVector_QelSearchFieldValue form;
  QelVector_QelSearchFieldValueConstructDefault(&form, allocator);
  QelSearchFieldValue value;
  ASSERT_NE(QelSearchFieldValueConstruct(&value, "nameHint", "ann", allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSearchFieldValuePushBack(&form, &value));
  QelSearchFieldValueDestruct(&value);

  QelUserSearchRequest first, second, copy;
  ASSERT_NE(QelUserSearchRequestConstruct(&first, &form, 0, &NoUserCallback, nullptr, allocator), nullptr);
  OwnedString service("search.example.net", allocator);
  ASSERT_NE(QelUserSearchRequestConstructWithService(&second, service, &form, 5, &NoUserCallback, &first), nullptr);
  QelVector_QelSearchFieldValueDestruct(&form);
  EXPECT_EQ(second.requestId, first.requestId + 1);
  EXPECT_FALSE(first.hasService);
  EXPECT_TRUE(second.hasService);
  EXPECT_EQ(Text(&second.service), "search.example.net");
  ASSERT_EQ(QelVector_QelSearchFieldValueSize(&second.fieldValues), 1u);
  EXPECT_EQ(Text(&second.fieldValues.begin->name), "nameHint");
  EXPECT_EQ(Text(&second.fieldValues.begin->value), "ann");

  ASSERT_NE(QelUserSearchRequestConstructCopy(&copy, &second), nullptr);
  EXPECT_EQ(copy.requestId, second.requestId);
  ASSERT_NE(QelUserSearchRequestAssign(&first, &second), nullptr);
  EXPECT_EQ(first.requestId, second.requestId);
  EXPECT_EQ(first.userData, &first);
  for (auto* r : {&first, &second, &copy}) QelUserSearchRequestDestruct(r);
}

TEST(QelRoomSearchRequest, AbsentVectorsAreEmptyAndBoundToTheAllocator) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery query;
  ASSERT_NE(QelSearchQueryConstruct(&query, allocator), nullptr);
  QelRoomSearchRequest request;
  ASSERT_NE(QelRoomSearchRequestConstruct(&request, &query, nullptr, nullptr, 1, &NoCallback, nullptr, allocator),
            nullptr);
  EXPECT_EQ(request.resultFields.allocator, allocator.get());
  EXPECT_EQ(request.resultFields.begin, nullptr);
  EXPECT_EQ(request.sortKeys.allocator, allocator.get());
  EXPECT_EQ(request.sortKeys.begin, nullptr);
  EXPECT_FALSE(request.hasService);
  EXPECT_EQ(query.ref->useCount, 2);
  QelSharedPtr_QelSearchQueryDestruct(&query);
  QelRoomSearchRequestDestruct(&request);
  allocator.ExpectNoLeaks();
}

TEST(QelRoomSearchRequest, CopyAndAssignmentShareTheQueryAndKeepTheIdentifier) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery query, other;
  ASSERT_NE(QelSearchQueryConstruct(&query, allocator), nullptr);
  ASSERT_NE(QelSearchQueryConstruct(&other, allocator), nullptr);
  QelSharedPtr_QelSearchResultField field;
  ASSERT_NE(QelSearchResultFieldConstruct(&field, "id", allocator), nullptr);
  QelVector_QelSharedPtr_QelSearchResultField fields;
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchResultFieldConstructN(&fields, 1, &field, allocator), nullptr);
  OwnedString service("rooms.example.net", allocator);

  QelRoomSearchRequest request, copy, target;
  ASSERT_NE(QelRoomSearchRequestConstructWithService(&request, service, &query, &fields, nullptr, 10, &NoCallback,
                                                     nullptr, allocator),
            nullptr);
  ASSERT_NE(QelRoomSearchRequestConstructWithId(&target, nullptr, 77, &other, nullptr, nullptr, 0, nullptr, nullptr,
                                                allocator),
            nullptr);
  EXPECT_EQ(target.requestId, 77);
  ASSERT_NE(QelRoomSearchRequestConstructCopy(&copy, &request), nullptr);
  EXPECT_EQ(copy.requestId, request.requestId);
  EXPECT_EQ(query.ref->useCount, 3);
  EXPECT_EQ(field.ref->useCount, 4);  // the handle, the vector, the request and its copy
  ASSERT_NE(QelRoomSearchRequestAssign(&target, &request), nullptr);
  EXPECT_EQ(target.requestId, request.requestId);
  EXPECT_EQ(other.ref->useCount, 1);
  EXPECT_EQ(query.ref->useCount, 4);
  EXPECT_EQ(Text(&target.service), "rooms.example.net");
  EXPECT_TRUE(target.hasService);
  for (auto* r : {&request, &copy, &target}) QelRoomSearchRequestDestruct(r);
  EXPECT_EQ(query.ref->useCount, 1);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&fields);
  QelSharedPtr_QelSearchResultFieldRelease(&field);
  QelSharedPtr_QelSearchQueryDestruct(&query);
  QelSharedPtr_QelSearchQueryDestruct(&other);
}

TEST(QelRoomSearchRequest, AFailedConstructionUndoesEverythingAndTakesNoIdentifier) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchQuery query;
    QelSharedPtr_QelSearchSortKey key;
    if (QelSearchQueryConstruct(&query, allocator) == nullptr) return;
    if (QelSharedPtr_QelSearchSortKeyConstructDefault(&key, allocator) == nullptr) {
      QelSharedPtr_QelSearchQueryDestruct(&query);
      return;
    }
    QelVector_QelSharedPtr_QelSearchSortKey keys;
    QelVector_QelSharedPtr_QelSearchResultField fields;
    QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&fields, allocator);
    if (QelVector_QelSharedPtr_QelSearchSortKeyConstructN(&keys, 2, &key, allocator) != nullptr) {
      OwnedString service("s", allocator);
      const QelInt before = QelSearchRequestGetNextId();
      QelRoomSearchRequest request;
      if (QelRoomSearchRequestConstructWithService(&request, service, &query, &fields, &keys, 1, &NoCallback, nullptr,
                                                   allocator) != nullptr) {
        EXPECT_EQ(request.requestId, before + 1);
        QelRoomSearchRequestDestruct(&request);
      } else {
        EXPECT_EQ(QelSearchRequestGetNextId(), before + 1);
      }
      QelVector_QelSharedPtr_QelSearchSortKeyDestruct(&keys);
    }
    EXPECT_EQ(query.ref->useCount, 1);
    QelSharedPtr_QelSearchSortKeyRelease(&key);
    QelSharedPtr_QelSearchQueryDestruct(&query);
  });
}

TEST(QelSearchResult, AResultBuiltEmptyHasStatusAndCountZeroAndCopiesShareRecords) {
  CountingAllocator allocator;
  QelSearchResult result, copy;
  QelSearchResultConstruct(&result, allocator);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.count, 0);
  QelSharedPtr_QelSearchRecord record;
  ASSERT_NE(QelSharedPtr_QelSearchRecordConstructDefault(&record, allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchRecordPushBack(&result.records, &record));
  result.count = 1;
  result.status = QEL_SEARCHRESULTSTATUS_Success;
  ASSERT_NE(QelSearchResultConstructCopy(&copy, &result), nullptr);
  EXPECT_EQ(copy.count, 1);
  EXPECT_TRUE(QelSharedPtr_QelSearchRecordEqual(copy.records.begin, &record));
  EXPECT_FALSE(QelSearchResultEqual(&copy, &result));
  QelSearchResultDestruct(&copy);
  QelSearchResultDestruct(&result);
  QelSharedPtr_QelSearchRecordRelease(&record);
  allocator.ExpectNoLeaks();
}

}  // namespace

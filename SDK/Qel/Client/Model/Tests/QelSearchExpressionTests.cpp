#include "Model/QelSearch.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Model/Tests/QelSearchQueryText.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::QueryText;
using qel::test::RefusingAllocator;
using qel::test::Text;

QelInt UseCount(const auto* handle) { return handle->ref->useCount; }

// ------------------------------------------------------------ enumerations

TEST(QelSearchEnums, OperatorNamesAndTheirOutOfRangeText) {
  const struct {
    QelInt value;
    const char* name;
  } cases[] = {{0, "E"},  {1, "SE"}, {2, "SSE"}, {3, "NE"},  {4, "SNE"}, {5, "SSNE"},    {6, "LT"},     {7, "GT"},
               {8, "LE"}, {9, "GE"}, {10, "WM"}, {11, "IN"}, {12, "NI"}, {13, "ERROR!"}, {-1, "ERROR!"}};
  for (const auto& c : cases)
    EXPECT_STREQ(QelSearchOperatorGetName(static_cast<QelSearchOperator>(c.value)), c.name) << c.value;
}

TEST(QelSearchEnums, OperatorWriterAppendsOnlyNamedValues) {
  CountingAllocator allocator;
  OwnedString text("x", allocator);
  EXPECT_EQ(QelSearchOperatorAppendToString(QEL_SEARCHOPERATOR_SSNE, text.get()), text.get());
  EXPECT_EQ(QelSearchOperatorAppendToString(static_cast<QelSearchOperator>(13), text.get()), nullptr);
  EXPECT_EQ(Text(text.get()), "xSSNE");
}

TEST(QelSearchEnums, DirectionAndFieldTypeNames) {
  EXPECT_STREQ(QelSearchSortDirectionGetName(QEL_SEARCHSORTDIRECTION_Ascending), "ascending");
  EXPECT_STREQ(QelSearchSortDirectionGetName(QEL_SEARCHSORTDIRECTION_Descending), "descending");
  EXPECT_STREQ(QelSearchSortDirectionGetName(static_cast<QelSearchSortDirection>(2)), "ERROR!");
  EXPECT_STREQ(QelSearchSortDirectionGetName(static_cast<QelSearchSortDirection>(-1)), "ERROR!");
  EXPECT_STREQ(QelSearchFieldDescriptionTypeGetName(QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple), "simple");
  EXPECT_STREQ(QelSearchFieldDescriptionTypeGetName(QEL_SEARCHFIELDDESCRIPTIONTYPE_Records), "records");
  EXPECT_STREQ(QelSearchFieldDescriptionTypeGetName(static_cast<QelSearchFieldDescriptionType>(7)), "ERROR!");
}

TEST(QelSearchEnums, ChoiceKindNames) {
  EXPECT_STREQ(QelSearchQueryGetKindName(0), "Unknown enum");
  EXPECT_STREQ(QelSearchQueryGetKindName(1), "field");
  EXPECT_STREQ(QelSearchQueryGetKindName(2), "and");
  EXPECT_STREQ(QelSearchQueryGetKindName(3), "or");
  EXPECT_STREQ(QelSearchQueryGetKindName(4), "Unknown enum");
  EXPECT_STREQ(QelSearchOrItemGetKindName(2), "and");
  EXPECT_STREQ(QelSearchOrItemGetKindName(3), "Unknown enum");
  EXPECT_STREQ(QelSearchAndItemGetKindName(2), "or");
  EXPECT_STREQ(QelSearchResultItemsGetKindName(0), "Unknown enum");
  EXPECT_STREQ(QelSearchResultItemsGetKindName(2), "records");
  EXPECT_STREQ(QelSearchResultItemsGetKindName(3), "Unknown enum");
}

// ------------------------------------------------------------------ builders

// A term (with operator "E" when `compare` is set) or null.
QelSharedPtr_QelSearchFieldTerm* Term(QelSharedPtr_QelSearchFieldTerm* term, const char* name, const char* value,
                                      bool compare, QelAllocator* allocator) {
  if (QelSearchFieldTermConstruct(term, name, value, allocator) == nullptr) return nullptr;
  if (!compare || QelSearchFieldTermSetOperator(term, QEL_SEARCHOPERATOR_E) != nullptr) return term;
  QelSharedPtr_QelSearchFieldTermRelease(term);
  return nullptr;
}

// An "or" node of terms without operator on `names`, all with `value`.
QelSharedPtr_QelSearchOr* OrOfTerms(QelSharedPtr_QelSearchOr* node, const std::vector<const char*>& names,
                                    const char* value, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchOrItem items;
  QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(&items, allocator);
  bool ok = true;
  for (const char* name : names) {
    QelSharedPtr_QelSearchFieldTerm term;
    QelSharedPtr_QelSearchOrItem item;
    if (!ok || Term(&term, name, value, false, allocator) == nullptr) {
      ok = false;
      continue;
    }
    ok = QelSearchOrItemConstructField(&item, &term, allocator) != nullptr;
    QelSharedPtr_QelSearchFieldTermRelease(&term);
    if (!ok) continue;
    ok = QelVector_QelSharedPtr_QelSearchOrItemPushBack(&items, &item);
    QelSharedPtr_QelSearchOrItemRelease(&item);
  }
  QelSharedPtr_QelSearchOr* built = ok ? QelSearchOrConstruct(node, &items, allocator) : nullptr;
  QelVector_QelSharedPtr_QelSearchOrItemDestruct(&items);
  return built;
}

// Conversation rooms matching a text: and(or(name, subject, owner), type E CONVERSATION).
QelSharedPtr_QelSearchQuery* ConversationRooms(QelSharedPtr_QelSearchQuery* query, const char* text,
                                               QelAllocator* allocator) {
  QelSharedPtr_QelSearchOr orNode;
  if (OrOfTerms(&orNode, {"name", "subject", "owner"}, text, allocator) == nullptr) return nullptr;
  QelVector_QelSharedPtr_QelSearchAndItem items;
  QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&items, allocator);
  QelSharedPtr_QelSearchAndItem item;
  bool ok = QelSearchAndItemConstructOr(&item, &orNode, allocator) != nullptr;
  QelSharedPtr_QelSearchOrRelease(&orNode);
  if (ok) {
    ok = QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
    QelSharedPtr_QelSearchAndItemRelease(&item);
  }
  QelSharedPtr_QelSearchFieldTerm type;
  if (ok && (ok = Term(&type, "type", "CONVERSATION", true, allocator) != nullptr)) {
    ok = QelSearchAndItemConstructField(&item, &type, allocator) != nullptr;
    QelSharedPtr_QelSearchFieldTermRelease(&type);
    if (ok) {
      ok = QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
      QelSharedPtr_QelSearchAndItemRelease(&item);
    }
  }
  QelSharedPtr_QelSearchAnd andNode;
  if (ok) ok = QelSearchAndConstruct(&andNode, &items, allocator) != nullptr;
  QelVector_QelSharedPtr_QelSearchAndItemDestruct(&items);
  if (!ok) return nullptr;
  QelSharedPtr_QelSearchQuery* built = QelSearchQueryConstructAnd(query, &andNode, allocator);
  QelSharedPtr_QelSearchAndRelease(&andNode);
  return built;
}

// ------------------------------------------------------------------ queries

TEST(QelSearchQuery, BuiltTreesRenderInOrderWithOperatorsOnlyWhereSet) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery query;

  QelSharedPtr_QelSearchFieldTerm term;
  ASSERT_NE(Term(&term, "joined", "1", false, allocator), nullptr);
  ASSERT_NE(QelSearchQueryConstructField(&query, &term, allocator), nullptr);
  QelSharedPtr_QelSearchFieldTermRelease(&term);
  EXPECT_EQ(QueryText(&query), "<field name=\"joined\" value=\"1\"/>");
  QelSharedPtr_QelSearchQueryDestruct(&query);

  QelSharedPtr_QelSearchOr orNode;
  ASSERT_NE(OrOfTerms(&orNode, {"name", "subject", "owner"}, "bob", allocator), nullptr);
  ASSERT_NE(QelSearchQueryConstructOr(&query, &orNode, allocator), nullptr);
  QelSharedPtr_QelSearchOrRelease(&orNode);
  EXPECT_EQ(QueryText(&query),
            "<or><field name=\"name\" value=\"bob\"/><field name=\"subject\" value=\"bob\"/>"
            "<field name=\"owner\" value=\"bob\"/></or>");
  QelSharedPtr_QelSearchQueryDestruct(&query);

  ASSERT_NE(ConversationRooms(&query, "a \"quoted\" <b> & c", allocator), nullptr);
  EXPECT_EQ(QueryText(&query),
            "<and><or><field name=\"name\" value=\"a &quot;quoted&quot; &lt;b&gt; &amp; c\"/>"
            "<field name=\"subject\" value=\"a &quot;quoted&quot; &lt;b&gt; &amp; c\"/>"
            "<field name=\"owner\" value=\"a &quot;quoted&quot; &lt;b&gt; &amp; c\"/></or>"
            "<field name=\"type\" value=\"CONVERSATION\" compare=\"E\"/></and>");
  QelSharedPtr_QelSearchQueryDestruct(&query);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchQuery, AnEmptyNodeIsAValidMemberAndAnEmptyQueryHasNoMember) {
  CountingAllocator allocator;
  QelVector_QelSharedPtr_QelSearchAndItem none;
  QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&none, allocator);
  QelSharedPtr_QelSearchAnd node;
  ASSERT_NE(QelSearchAndConstruct(&node, &none, allocator), nullptr);
  QelSharedPtr_QelSearchQuery query;
  ASSERT_NE(QelSearchQueryConstructAnd(&query, &node, allocator), nullptr);
  EXPECT_EQ(QueryText(&query), "<and></and>");
  EXPECT_EQ(UseCount(&node), 2);
  QelSharedPtr_QelSearchAndRelease(&node);
  QelSharedPtr_QelSearchQueryDestruct(&query);

  ASSERT_NE(QelSearchQueryConstruct(&query, allocator), nullptr);
  EXPECT_EQ(QelSearchQueryGetKind(&query), QEL_SEARCHQUERY_None);
  EXPECT_EQ(QueryText(&query), "");
  QelSharedPtr_QelSearchQueryDestruct(&query);
}

TEST(QelSearchQuery, SettingAnotherKindReleasesTheFormerMember) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldTerm term;
  ASSERT_NE(Term(&term, "message", "hi", false, allocator), nullptr);
  QelSharedPtr_QelSearchAndItem item;
  ASSERT_NE(QelSearchAndItemConstructField(&item, &term, allocator), nullptr);
  QelSharedPtr_QelSearchFieldTermRelease(&term);
  const std::size_t withTerm = allocator.liveBlocks();

  QelSharedPtr_QelSearchOr orNode;
  ASSERT_NE(OrOfTerms(&orNode, {}, "", allocator), nullptr);
  ASSERT_NE(QelSearchAndItemSetOr(&item, &orNode), nullptr);
  EXPECT_EQ(QelSearchAndItemGetKind(&item), QEL_SEARCHANDITEM_Or);
  QelSharedPtr_QelSearchOrRelease(&orNode);
  // The term and its condition (two bodies, two count blocks, two strings) are gone; the node is there.
  EXPECT_LT(allocator.liveBlocks(), withTerm);
  QelSharedPtr_QelSearchAndItemRelease(&item);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchQuery, CloneSharesNothingAndLeavesTheSourceAlone) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery query;
  ASSERT_NE(ConversationRooms(&query, "x", allocator), nullptr);
  const std::string before = QueryText(&query);
  QelSharedPtr_QelSearchQuery clone;
  ASSERT_NE(QelSearchQueryClone(&clone, &query), nullptr);
  EXPECT_EQ(QueryText(&clone), before);
  EXPECT_FALSE(QelSharedPtr_QelSearchQueryEqual(&clone, &query));

  // Reach the "type" term of the clone and change it.
  QelSharedPtr_QelSearchAnd* andNode = &clone.object->member.andNode;
  QelSharedPtr_QelSearchAndItem* typeItem = QelVector_QelSharedPtr_QelSearchAndItemAt(&andNode->object->items, 1);
  EXPECT_EQ(UseCount(andNode), 1);
  EXPECT_EQ(UseCount(typeItem), 1);
  ASSERT_NE(QelSearchFieldTermSetValue(&typeItem->object->member.field, "TOPIC"), nullptr);
  EXPECT_EQ(QueryText(&query), before);
  EXPECT_NE(QueryText(&clone).find("TOPIC"), std::string::npos);
  QelSharedPtr_QelSearchQueryDestruct(&clone);
  QelSharedPtr_QelSearchQueryDestruct(&query);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchQuery, EqualTreesBuiltApartAreDifferentHandles) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery a, b, copy;
  ASSERT_NE(ConversationRooms(&a, "x", allocator), nullptr);
  ASSERT_NE(ConversationRooms(&b, "x", allocator), nullptr);
  QelSharedPtr_QelSearchQueryConstructCopy(&copy, &a);
  EXPECT_FALSE(QelSharedPtr_QelSearchQueryEqual(&a, &b));
  EXPECT_TRUE(QelSharedPtr_QelSearchQueryEqual(&a, &copy));
  for (auto* q : {&a, &b, &copy}) QelSharedPtr_QelSearchQueryDestruct(q);
}

TEST(QelSearchQuery, EveryRefusedAllocationOfBuildingAndCloningIsUndone) {
  EXPECT_GT(ForEachRefusal([](RefusingAllocator& allocator) {
              QelSharedPtr_QelSearchQuery query;
              if (ConversationRooms(&query, "text", allocator) == nullptr) return;
              QelSharedPtr_QelSearchQuery clone;
              if (QelSearchQueryClone(&clone, &query) != nullptr) {
                EXPECT_EQ(QueryText(&clone), QueryText(&query));
                QelSharedPtr_QelSearchQueryDestruct(&clone);
              } else {
                EXPECT_EQ(clone.ref, nullptr);
              }
              QelSharedPtr_QelSearchQueryDestruct(&query);
            }),
            20u);
}

TEST(QelSearchQuery, ARootCanBeReplacedByANodeFromItsOwnSubtree) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchQuery query;
  ASSERT_NE(ConversationRooms(&query, "x", allocator), nullptr);
  // The "and" root is held by the query alone: replacing it frees the items
  // that hold the "or" node passed in, which must be taken first.
  const QelSharedPtr_QelSearchAnd* root = &query.object->member.andNode;
  const QelSharedPtr_QelSearchOr* inner = &QelSearchAndGetItems(root)->begin[0].object->member.orNode;
  ASSERT_EQ(UseCount(root), 1);
  ASSERT_NE(QelSearchQuerySetOr(&query, inner), nullptr);
  EXPECT_EQ(QelSearchQueryGetKind(&query), QEL_SEARCHQUERY_Or);
  EXPECT_EQ(QueryText(&query),
            "<or><field name=\"name\" value=\"x\"/><field name=\"subject\" value=\"x\"/>"
            "<field name=\"owner\" value=\"x\"/></or>");
  QelSharedPtr_QelSearchQueryDestruct(&query);
  allocator.ExpectNoLeaks();
}

// --------------------------------------------------------- terms and conditions

TEST(QelSearchFieldTerm, WritingThroughOneSharerLeavesTheOtherAndTheOldConditionAlone) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldTerm term, sharer, neighbour;
  ASSERT_NE(QelSearchFieldTermConstruct(&term, "name", "old", allocator), nullptr);
  QelSharedPtr_QelSearchFieldTermConstructCopy(&sharer, &term);
  // A third term holding the same condition body.
  ASSERT_NE(QelSearchFieldTermConstruct(&neighbour, "", "", allocator), nullptr);
  ASSERT_NE(QelSearchFieldTermSetCondition(&neighbour, QelSearchFieldTermGetCondition(&term)), nullptr);
  const QelSearchFieldCondition* shared = QelSearchFieldTermGetCondition(&term)->object;

  ASSERT_NE(QelSearchFieldTermSetValue(&sharer, "new"), nullptr);
  EXPECT_EQ(Text(QelSearchFieldConditionGetValue(QelSearchFieldTermGetCondition(&term))), "old");
  EXPECT_EQ(Text(QelSearchFieldConditionGetValue(QelSearchFieldTermGetCondition(&sharer))), "new");
  EXPECT_EQ(QelSearchFieldTermGetCondition(&term)->object, shared);
  EXPECT_EQ(QelSearchFieldTermGetCondition(&neighbour)->object, shared);
  EXPECT_NE(QelSearchFieldTermGetCondition(&sharer)->object, shared);
  for (auto* t : {&term, &sharer, &neighbour}) QelSharedPtr_QelSearchFieldTermRelease(t);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchFieldTerm, SettersOfAnEmptyTermAnswerNull) {
  QelSharedPtr_QelSearchFieldTerm empty{};
  EXPECT_EQ(QelSearchFieldTermSetName(&empty, "n"), nullptr);
  EXPECT_EQ(QelSearchFieldTermSetValue(&empty, "v"), nullptr);
  EXPECT_EQ(QelSearchFieldTermSetOperator(&empty, QEL_SEARCHOPERATOR_E), nullptr);
  EXPECT_FALSE(QelSharedPtr_QelSearchFieldTermMakeUnique(&empty));
  EXPECT_FALSE(QelSharedPtr_QelSearchFieldTermIsUnique(&empty));
}

TEST(QelSearchFieldCondition, OperatorIsAbsentUntilSetAndKeepsTheLastValue) {
  CountingAllocator allocator;
  QelString unset;
  QelStringConstructDefault(&unset, allocator);
  QelSharedPtr_QelSearchFieldCondition condition, clone;
  ASSERT_NE(QelSearchFieldConditionConstructString(&condition, &unset, &unset, allocator), nullptr);
  EXPECT_EQ(Text(QelSearchFieldConditionGetName(&condition)), "");
  EXPECT_EQ(Text(QelSearchFieldConditionGetValue(&condition)), "");
  EXPECT_EQ(QelSearchFieldConditionGetOperator(&condition), nullptr);
  ASSERT_NE(QelSearchFieldConditionClone(&clone, &condition), nullptr);
  EXPECT_EQ(QelSearchFieldConditionGetOperator(&clone), nullptr);
  QelSearchFieldConditionSetOperator(&condition, QEL_SEARCHOPERATOR_GE);
  QelSearchFieldConditionSetOperator(&condition, QEL_SEARCHOPERATOR_WM);
  ASSERT_NE(QelSearchFieldConditionGetOperator(&condition), nullptr);
  EXPECT_EQ(*QelSearchFieldConditionGetOperator(&condition), QEL_SEARCHOPERATOR_WM);
  EXPECT_EQ(condition.object->present, 1u);
  QelSharedPtr_QelSearchFieldConditionRelease(&clone);
  QelSharedPtr_QelSearchFieldConditionRelease(&condition);
  QelStringDestruct(&unset);
}

TEST(QelSearchFieldTerm, ASetterThatCannotCopyChangesNothing) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchFieldTerm term, sharer;
    if (QelSearchFieldTermConstruct(&term, "name", "old", allocator) == nullptr) return;
    QelSharedPtr_QelSearchFieldTermConstructCopy(&sharer, &term);
    if (QelSearchFieldTermSetOperator(&sharer, QEL_SEARCHOPERATOR_E) == nullptr) {
      EXPECT_EQ(QelSearchFieldConditionGetOperator(QelSearchFieldTermGetCondition(&sharer)), nullptr);
    }
    EXPECT_EQ(QelSearchFieldConditionGetOperator(QelSearchFieldTermGetCondition(&term)), nullptr);
    QelSharedPtr_QelSearchFieldTermRelease(&sharer);
    QelSharedPtr_QelSearchFieldTermRelease(&term);
  });
}

// ------------------------------------------------------------------ handles

TEST(QelSearchHandle, CopyOnWriteKeepsAUniqueBodyAndGivesASharerItsOwn) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldCondition a, b;
  ASSERT_NE(QelSharedPtr_QelSearchFieldConditionConstructDefault(&a, allocator), nullptr);
  QelSearchFieldCondition* body = a.object;
  EXPECT_TRUE(QelSharedPtr_QelSearchFieldConditionMakeUnique(&a));
  EXPECT_EQ(a.object, body);
  QelSharedPtr_QelSearchFieldConditionConstructCopy(&b, &a);
  QelSharedPtr_QelSearchFieldConditionAssign(&b, &b);
  QelSharedPtr_QelSearchFieldConditionAssign(&b, &a);
  EXPECT_EQ(UseCount(&a), 2);
  ASSERT_NE(QelSearchFieldConditionSetName(&b, "changed"), nullptr);
  EXPECT_EQ(a.object, body);
  EXPECT_EQ(Text(QelSearchFieldConditionGetName(&a)), "");
  EXPECT_EQ(UseCount(&a), 1);
  EXPECT_EQ(UseCount(&b), 1);
  QelSharedPtr_QelSearchFieldConditionRelease(&a);
  QelSharedPtr_QelSearchFieldConditionRelease(&b);
}

TEST(QelSearchHandle, ReleasingTheLastUseKeepsACountBlockAWeakUnitStillHolds) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchOr node;
  ASSERT_NE(QelSharedPtr_QelSearchOrConstructDefault(&node, allocator), nullptr);
  QelSharedPtrRefCount* block = node.ref;
  QelSharedPtrRefCountIncWeakCount(block);
  QelSharedPtr_QelSearchOrRelease(&node);
  EXPECT_EQ(allocator.liveBlocks(), 1u);  // the count block alone
  EXPECT_EQ(block->useCount, 0);
  if (QelSharedPtrRefCountDecWeakCount(block)) QelAllocatorDeallocate(allocator, block, sizeof *block);
  allocator.ExpectNoLeaks();
}

}  // namespace

#include "Session/QelUserMap.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class UserMapTest : public ::testing::Test {
 protected:
  void SetUp() override { QelUserMapConstruct(&map_, allocator_); }
  void TearDown() override { QelUserMapDestruct(&map_); }

  // A contact of that id; destroyed by the caller.
  QelContact Contact(const char* id) {
    QelString text;
    QelStringConstructCStr(&text, id, allocator_);
    QelContact contact;
    QelContactConstruct(&contact, &text, allocator_);
    QelStringDestruct(&text);
    return contact;
  }
  void Insert(const char* id) {
    QelContact contact = Contact(id);
    EXPECT_TRUE(QelUserMapInsert(&map_, &contact).second) << id;
    QelContactDestruct(&contact);
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (QelUserMapNode* node = QelUserMapBegin(&map_); node != QelUserMapEnd(&map_); QelUserMapIteratorNext(&node))
      ids.emplace_back(QelStringCStr(&node->contact.id));
    return ids;
  }
  QelContact* Find(const char* id) {
    QelString text;
    QelStringConstructCStr(&text, id, allocator_);
    QelContact* found = QelUserMapFind(&map_, &text);
    QelStringDestruct(&text);
    return found;
  }
  // Checks the height invariants and returns the subtree's height.
  static QelUint CheckedHeight(const QelUserMapNode* node) {
    if (node == nullptr) return 0;
    const QelUint left = CheckedHeight(node->left);
    const QelUint right = CheckedHeight(node->right);
    EXPECT_LE(std::max(left, right) - std::min(left, right), 1u);
    EXPECT_EQ(node->height, 1 + std::max(left, right));
    if (node->left != nullptr) {
      EXPECT_EQ(node->left->parent, node);
    }
    if (node->right != nullptr) {
      EXPECT_EQ(node->right->parent, node);
    }
    EXPECT_EQ(*node->link, node);
    return node->height;
  }

  CountingAllocator allocator_;
  QelUserMap map_;
};

TEST_F(UserMapTest, WalksInIdOrderWhateverTheInsertionOrder) {
  const char* orders[][3] = {{"b", "a", "c"}, {"c", "b", "a"}, {"a", "c", "b"}};
  for (auto& order : orders) {
    QelUserMapClear(&map_);
    for (const char* id : order) Insert(id);
    EXPECT_EQ(Ids(), std::vector<std::string>({"a", "b", "c"}));
    CheckedHeight(map_.header.left);
  }
}

TEST_F(UserMapTest, StaysBalancedOverAscendingInsertsAndErases) {
  char id[8];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(id, sizeof id, "%04d", i);
    Insert(id);
  }
  EXPECT_EQ(QelUserMapSize(&map_), 1000u);
  const QelUint height = CheckedHeight(map_.header.left);
  EXPECT_LE(height, static_cast<QelUint>(1.4405 * std::log2(1002.0)));
  for (int i = 0; i < 1000; i += 3) {
    std::snprintf(id, sizeof id, "%04d", i);
    QelString key;
    QelStringConstructCStr(&key, id, allocator_);
    EXPECT_EQ(QelUserMapEraseKey(&map_, &key), 1u);
    QelStringDestruct(&key);
  }
  CheckedHeight(map_.header.left);
  EXPECT_EQ(QelUserMapSize(&map_), 666u);
}

TEST_F(UserMapTest, ErasingTheRootOfThreeNodesPromotesTheLeftSubtreesRightmost) {
  Insert("b");
  Insert("a");
  Insert("c");
  EXPECT_EQ(QelUserMapErase(&map_, map_.header.left), QelUserMapFindIterator(&map_, &Find("c")->id));
  ASSERT_NE(map_.header.left, nullptr);
  EXPECT_STREQ(QelStringCStr(&map_.header.left->contact.id), "a");
  EXPECT_EQ(Ids(), std::vector<std::string>({"a", "c"}));
  CheckedHeight(map_.header.left);
}

TEST_F(UserMapTest, LookupsOnMissingIds) {
  EXPECT_EQ(Find("x"), nullptr);
  EXPECT_EQ(QelUserMapFront(&map_), nullptr);
  QelString missing;
  QelStringConstructCStr(&missing, "m", allocator_);
  QelUserMapRange range = QelUserMapEqualRange(&map_, &missing);
  EXPECT_EQ(range.first, QelUserMapEnd(&map_));
  EXPECT_EQ(range.second, QelUserMapEnd(&map_));
  Insert("a");
  Insert("z");
  range = QelUserMapEqualRange(&map_, &missing);
  EXPECT_EQ(range.first, QelUserMapEnd(&map_));
  EXPECT_EQ(range.second, QelUserMapEnd(&map_));
  EXPECT_STREQ(QelStringCStr(&QelUserMapLowerBound(&map_, &missing)->contact.id), "z");
  EXPECT_EQ(QelUserMapCount(&map_, &missing), 0u);
  EXPECT_STREQ(QelStringCStr(&QelUserMapBack(&map_)->id), "z");
  QelStringDestruct(&missing);
}

TEST_F(UserMapTest, InsertKeepsTheStoredContactOfAnExistingId) {
  Insert("a");
  Find("a")->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed;
  QelContact again = Contact("a");
  const QelUserMapInsertResult result = QelUserMapInsert(&map_, &again);
  EXPECT_FALSE(result.second);
  EXPECT_EQ(result.first->contact.publicationState, QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed);
  QelContactDestruct(&again);
}

TEST_F(UserMapTest, CopySwapAndAssignKeepEveryContact) {
  for (const char* id : {"d", "b", "f", "a"}) Insert(id);
  QelUserMap copy;
  ASSERT_NE(QelUserMapConstructCopy(&copy, &map_), nullptr);
  CountingAllocator other;
  QelUserMap elsewhere;
  QelUserMapConstruct(&elsewhere, other);
  EXPECT_TRUE(QelUserMapSwap(&copy, &elsewhere));
  EXPECT_TRUE(QelUserMapEmpty(&copy));
  EXPECT_EQ(QelUserMapSize(&elsewhere), 4u);
  ASSERT_NE(QelUserMapAssign(&copy, &elsewhere), nullptr);
  EXPECT_EQ(QelUserMapSize(&copy), 4u);
  QelUserMapDestruct(&elsewhere);
  QelUserMapDestruct(&copy);
}

TEST_F(UserMapTest, MergeFillsEmptyTextsFromTheStoredContact) {
  QelContact stored = Contact("u@example.com");
  QelStringAssignCStr(&stored.name, "Stored Name");
  QelUserMapMerge(&map_, &stored);
  QelContactDestruct(&stored);
  QelContact given = Contact("u@example.com");
  QelStringAssignCStr(&given.nickname, "nick");
  QelUserMapMerge(&map_, &given);
  EXPECT_STREQ(QelStringCStr(&given.name), "Stored Name");
  EXPECT_STREQ(QelStringCStr(&Find("u@example.com")->name), "Stored Name");
  EXPECT_STREQ(QelStringCStr(&Find("u@example.com")->nickname), "nick");
  QelContactDestruct(&given);
}

struct TentativeCase {
  bool givenKnown, givenTentative;
  QelContactSubscriptionState givenValue;
  bool storedKnown, storedTentative;
  QelContactSubscriptionState storedValue;
  QelContactSubscriptionState mergedValue;
  bool mergedKnown, mergedTentative;
};

TEST_F(UserMapTest, MergeOfTheStateThatMayBeTentative) {
  using S = QelContactSubscriptionState;
  const S none = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
  const S awaiting = QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval;
  const S subscribed = QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed;
  const TentativeCase cases[] = {
      {true, false, subscribed, true, true, none, subscribed, true, false},  // confirmed wins
      {true, true, subscribed, false, false, none, subscribed, true, true},  // assumed over unknown
      {true, true, none, true, false, awaiting, awaiting, true, false},      // awaiting approval kept
      {true, true, subscribed, true, false, none, subscribed, true, true},   // assumed over confirmed
      {true, true, subscribed, true, true, none, none, true, true},          // both assumed: stored kept
      {false, false, none, true, true, subscribed, subscribed, true, true},  // unknown takes stored
  };
  for (const TentativeCase& c : cases) {
    QelUserMapClear(&map_);
    QelContact stored = Contact("x");
    stored.hasPublicationState = c.storedKnown;
    stored.publicationStateTentative = c.storedTentative;
    stored.publicationState = c.storedValue;
    QelUserMapInsert(&map_, &stored);
    QelContactDestruct(&stored);
    QelContact given = Contact("x");
    given.hasPublicationState = c.givenKnown;
    given.publicationStateTentative = c.givenTentative;
    given.publicationState = c.givenValue;
    QelUserMapMerge(&map_, &given);
    const QelContact* result = Find("x");
    const size_t index = static_cast<size_t>(&c - cases);
    EXPECT_EQ(result->publicationState, c.mergedValue) << index;
    EXPECT_EQ(result->hasPublicationState, c.mergedKnown) << index;
    EXPECT_EQ(result->publicationStateTentative, c.mergedTentative) << index;
    // Both records end up alike, unless both held an assumed state.
    const bool bothAssumed = c.givenKnown && c.givenTentative && c.storedKnown && c.storedTentative;
    if (!bothAssumed) {
      EXPECT_EQ(given.publicationState, result->publicationState) << index;
    }
    QelContactDestruct(&given);
  }
}

TEST_F(UserMapTest, MergeWithAnUnknownStateCopiesTheStoredOne) {
  QelContact stored = Contact("s");
  stored.hasSubscriptionState = true;
  stored.subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_Preapproved;
  QelUserMapInsert(&map_, &stored);
  QelContactDestruct(&stored);
  QelContact given = Contact("s");
  QelUserMapMerge(&map_, &given);
  EXPECT_TRUE(given.hasSubscriptionState);
  EXPECT_EQ(given.subscriptionState, QEL_CONTACTSUBSCRIPTIONSTATE_Preapproved);
  QelContactDestruct(&given);
}

TEST_F(UserMapTest, MemoryFailuresLeaveNothingBehind) {
  const std::size_t runs = qel::test::ForEachRefusal([this](qel::test::RefusingAllocator& allocator) {
    QelUserMap map;
    QelUserMapConstruct(&map, allocator);
    for (const char* id : {"a long contact id number one", "a long contact id number two"}) {
      QelContact contact = Contact(id);
      QelUserMapMerge(&map, &contact);
      QelContactDestruct(&contact);
    }
    QelUserMap copy;
    if (QelUserMapConstructCopy(&copy, &map) != nullptr) QelUserMapDestruct(&copy);
    QelUserMapDestruct(&map);
  });
  EXPECT_GE(runs, 4u);
}

}  // namespace

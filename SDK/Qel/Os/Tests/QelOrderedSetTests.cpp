#include "Os/QelOrderedStringSet.h"
#include "Os/Tests/QelOrderedInvariants.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qel::test::CheckOrdered;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using Set = QelOrderedSet_QelString;
using SetNode = QelOrderedSetNode_QelString;
using MultiSet = QelOrderedMultiSet_QelString;
using MultiNode = QelOrderedMultiSetNode_QelString;

// The prefix followed by the number in decimal.
std::string OrderedSetNumbered(const char* prefix, unsigned number) {
  return std::string(prefix).append(std::to_string(number));
}

std::string OrderedSetText(const QelString* string) { return std::string(QelStringCStr(string), string->length); }

// A QelString holding `text` for the duration of one look-up or insertion.
class Key {
 public:
  Key(const std::string& text, QelAllocator* allocator)
      : made_(QelStringConstructCStrLen(&string_, text.data(), text.size(), allocator) != nullptr) {}
  ~Key() {
    if (made_) QelStringDestruct(&string_);
  }
  bool made() const { return made_; }
  const QelString* get() const { return &string_; }

 private:
  QelString string_;
  bool made_;
};

// A string set destroyed at the end of its scope.
struct Strings {
  Set set{};
  QelAllocator* allocator;
  explicit Strings(QelAllocator* a, std::initializer_list<const char*> keys = {}) : allocator(a) {
    QelOrderedSet_QelStringConstruct(&set, a);
    for (const char* key : keys) EXPECT_TRUE(Insert(key).second) << key;
  }
  ~Strings() { QelOrderedSet_QelStringDestruct(&set); }

  // (end, false) also when the look-up key cannot be made.
  QelOrderedSetInsertResult_QelString Insert(const std::string& key) {
    const Key k(key, allocator);
    if (!k.made()) return {End(), false};
    return QelOrderedSet_QelStringInsert(&set, k.get());
  }
  SetNode* Find(const std::string& key) { return QelOrderedSet_QelStringFind(&set, Key(key, allocator).get()); }
  SetNode* LowerBound(const std::string& key) {
    return QelOrderedSet_QelStringLowerBound(&set, Key(key, allocator).get());
  }
  SetNode* UpperBound(const std::string& key) {
    return QelOrderedSet_QelStringUpperBound(&set, Key(key, allocator).get());
  }
  QelSizeT EraseKey(const std::string& key) { return QelOrderedSet_QelStringEraseKey(&set, Key(key, allocator).get()); }
  SetNode* End() { return QelOrderedSet_QelStringEnd(&set); }
  std::string KeyAt(SetNode* node) { return node == End() ? "<end>" : OrderedSetText(&node->key); }
  unsigned Check() {
    return CheckOrdered(&set, true, [](SetNode* node) { return OrderedSetText(&node->key); });
  }
};

std::vector<std::string> Keys(Set* set) {
  std::vector<std::string> keys;
  for (SetNode* node = QelOrderedSet_QelStringBegin(set); node != QelOrderedSet_QelStringEnd(set);
       node = QelOrderedSet_QelStringNext(node)) {
    keys.push_back(OrderedSetText(&node->key));
  }
  return keys;
}

std::vector<std::string> KeysBackward(Set* set) {
  std::vector<std::string> keys;
  for (SetNode* node = QelOrderedSet_QelStringEnd(set); node != QelOrderedSet_QelStringBegin(set);) {
    node = QelOrderedSet_QelStringPrev(node);
    keys.push_back(OrderedSetText(&node->key));
  }
  return keys;
}

// A string multiset destroyed at the end of its scope.
struct MultiStrings {
  MultiSet set{};
  QelAllocator* allocator;
  explicit MultiStrings(QelAllocator* a) : allocator(a) { QelOrderedMultiSet_QelStringConstruct(&set, a); }
  ~MultiStrings() { QelOrderedMultiSet_QelStringDestruct(&set); }

  MultiNode* Insert(const std::string& key) {
    return QelOrderedMultiSet_QelStringInsert(&set, Key(key, allocator).get());
  }
  MultiNode* Find(const std::string& key) { return QelOrderedMultiSet_QelStringFind(&set, Key(key, allocator).get()); }
  QelSizeT Count(const std::string& key) { return QelOrderedMultiSet_QelStringCount(&set, Key(key, allocator).get()); }
  QelOrderedMultiSetRange_QelString EqualRange(const std::string& key) {
    return QelOrderedMultiSet_QelStringEqualRange(&set, Key(key, allocator).get());
  }
  QelSizeT EraseKey(const std::string& key) {
    return QelOrderedMultiSet_QelStringEraseKey(&set, Key(key, allocator).get());
  }
  MultiNode* End() { return QelOrderedMultiSet_QelStringEnd(&set); }
  unsigned Check() {
    return CheckOrdered(&set, false, [](MultiNode* node) { return OrderedSetText(&node->key); });
  }
};

TEST(QelOrderedSet, KeepsKeysInOrderAndEachOnce) {
  CountingAllocator allocator;
  Strings set(allocator, {"b", "a", "c"});
  EXPECT_EQ(Keys(&set.set), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(KeysBackward(&set.set), (std::vector<std::string>{"c", "b", "a"}));
  SetNode* a = set.Find("a");
  const std::size_t allocations = allocator.allocations();
  const auto again = set.Insert("a");
  EXPECT_EQ(again.first, a);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(QelOrderedSet_QelStringSize(&set.set), 3u);
  EXPECT_EQ(allocator.allocations(), allocations + 1) << "only the look-up key was allocated";
  set.Check();
}

TEST(QelOrderedSet, EmptySet) {
  CountingAllocator allocator;
  Strings set(allocator);
  EXPECT_TRUE(QelOrderedSet_QelStringIsEmpty(&set.set));
  EXPECT_EQ(QelOrderedSet_QelStringBegin(&set.set), set.End());
  EXPECT_EQ(QelOrderedSet_QelStringFront(&set.set), nullptr);
  EXPECT_EQ(QelOrderedSet_QelStringBack(&set.set), nullptr);
  EXPECT_EQ(QelOrderedSet_QelStringPrev(set.End()), set.End());
  EXPECT_EQ(set.Find("x"), set.End());
  EXPECT_EQ(set.EraseKey("x"), 0u);
  EXPECT_EQ(QelOrderedSet_QelStringMaxSize(&set.set), 4294967295u);
  EXPECT_EQ(QelOrderedSet_QelStringGetAllocator(&set.set), allocator.get());
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelOrderedSet, SortedInsertionsStayBalanced) {
  CountingAllocator allocator;
  for (bool ascending : {true, false}) {
    Strings set(allocator);
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%04d", ascending ? i : 999 - i);
      ASSERT_TRUE(set.Insert(key).second);
      expected.push_back(key);
    }
    EXPECT_LE(set.Check(), 14u);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Keys(&set.set), expected);
    EXPECT_EQ(OrderedSetText(&QelOrderedSet_QelStringFront(&set.set)->key), "0000");
    EXPECT_EQ(OrderedSetText(&QelOrderedSet_QelStringBack(&set.set)->key), "0999");
  }
}

TEST(QelOrderedSet, ErasingTheRootOfThreeNodesPromotesItsLeftChild) {
  CountingAllocator allocator;
  Strings set(allocator, {"b", "a", "c"});
  SetNode* root = set.set.header.left;
  ASSERT_EQ(OrderedSetText(&root->key), "b");
  SetNode* next = QelOrderedSet_QelStringErase(&set.set, root);
  EXPECT_EQ(set.KeyAt(next), "c");
  EXPECT_EQ(OrderedSetText(&set.set.header.left->key), "a");
  set.Check();
  EXPECT_EQ(Keys(&set.set), (std::vector<std::string>{"a", "c"}));
}

TEST(QelOrderedSet, EraseReturnsTheSuccessor) {
  CountingAllocator allocator;
  Strings set(allocator, {"a", "b", "c", "d", "e"});
  EXPECT_EQ(set.KeyAt(QelOrderedSet_QelStringErase(&set.set, set.Find("e"))), "<end>");
  EXPECT_EQ(set.KeyAt(QelOrderedSet_QelStringEraseRange(&set.set, set.Find("b"), set.Find("d"))), "d");
  EXPECT_EQ(Keys(&set.set), (std::vector<std::string>{"a", "d"}));
  set.Check();
  QelOrderedSet_QelStringClear(&set.set);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
  EXPECT_TRUE(set.Insert("again").second);
}

TEST(QelOrderedSet, BoundsAndRanges) {
  CountingAllocator allocator;
  Strings set(allocator, {"b", "d", "f"});
  struct Case {
    const char* key;
    const char* lower;
    const char* upper;
    bool found;
  } cases[] = {
      {"a", "b", "b", false},    {"b", "b", "d", true},          {"c", "d", "d", false},
      {"f", "f", "<end>", true}, {"g", "<end>", "<end>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.KeyAt(set.LowerBound(c.key)), c.lower) << c.key;
    EXPECT_EQ(set.KeyAt(set.UpperBound(c.key)), c.upper) << c.key;
    Key key(c.key, allocator);
    EXPECT_EQ(QelOrderedSet_QelStringContains(&set.set, key.get()), c.found) << c.key;
    const auto range = QelOrderedSet_QelStringEqualRange(&set.set, key.get());
    EXPECT_EQ(set.KeyAt(range.first), c.found ? c.key : "<end>") << c.key;
    EXPECT_EQ(set.KeyAt(range.second), c.found ? c.upper : "<end>") << c.key;
    EXPECT_EQ(QelOrderedSet_QelStringLowerBoundConst(&set.set, key.get()), set.LowerBound(c.key));
    EXPECT_EQ(QelOrderedSet_QelStringUpperBoundConst(&set.set, key.get()), set.UpperBound(c.key));
  }
}

TEST(QelOrderedSet, KeysOrderByUnsignedBytesThenLength) {
  CountingAllocator allocator;
  Strings set(allocator);
  for (const std::string& key : {std::string("ab"), std::string("\x80"), std::string("a"), std::string("B"),
                                 std::string("\x7f"), std::string("a\0b", 3), std::string("")}) {
    ASSERT_TRUE(set.Insert(key).second);
  }
  EXPECT_EQ(Keys(&set.set), (std::vector<std::string>{"", "B", "a", std::string("a\0b", 3), "ab", "\x7f", "\x80"}));
}

TEST(QelOrderedSet, CopiesKeepTheShapeAndTheirAllocators) {
  CountingAllocator allocator, other;
  Strings source(allocator);
  for (int i = 0; i < 50; ++i) source.Insert(OrderedSetNumbered("k", i * 37 % 101));

  Set copy;
  ASSERT_NE(QelOrderedSet_QelStringConstructCopy(&copy, &source.set), nullptr);
  EXPECT_EQ(copy.allocator, allocator.get());
  EXPECT_EQ(Keys(&copy), Keys(&source.set));
  EXPECT_EQ(copy.header.left->height, source.set.header.left->height);
  CheckOrdered(&copy, true, [](SetNode* node) { return OrderedSetText(&node->key); });
  QelOrderedSet_QelStringDestruct(&copy);

  Strings target(other, {"stale"});
  ASSERT_NE(QelOrderedSet_QelStringAssign(&target.set, &source.set), nullptr);
  EXPECT_EQ(Keys(&target.set), Keys(&source.set));
  EXPECT_TRUE(other.owns(target.set.header.left)) << "nodes come from the target's allocator";
  target.Check();
  EXPECT_EQ(QelOrderedSet_QelStringAssign(&target.set, &target.set), &target.set);
  EXPECT_EQ(Keys(&target.set), Keys(&source.set));
}

TEST(QelOrderedSet, SwapExchangesContentsWithAnyAllocators) {
  CountingAllocator first, second;
  Strings a(first, {"a1", "a2", "a3"}), b(first, {"b1"}), c(second, {"c1", "c2"}), empty(second);
  const auto check = [](Strings& set, std::vector<std::string> keys, CountingAllocator& allocator) {
    EXPECT_EQ(Keys(&set.set), keys);
    set.Check();
    if (set.set.header.left != nullptr) {
      EXPECT_TRUE(allocator.owns(set.set.header.left));
    }
  };
  ASSERT_TRUE(QelOrderedSet_QelStringSwap(&a.set, &b.set));
  check(a, {"b1"}, first);
  check(b, {"a1", "a2", "a3"}, first);
  ASSERT_TRUE(QelOrderedSet_QelStringSwap(&b.set, &c.set));
  check(b, {"c1", "c2"}, first);
  check(c, {"a1", "a2", "a3"}, second);
  ASSERT_TRUE(QelOrderedSet_QelStringSwap(&c.set, &empty.set));
  check(c, {}, second);
  check(empty, {"a1", "a2", "a3"}, second);
}

// Random operations against std::set, with the invariants checked after each.
TEST(QelOrderedSet, BehavesLikeStdSet) {
  CountingAllocator allocator;
  Strings set(allocator);
  std::set<std::string> expected;
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const std::string key = OrderedSetNumbered("k", random() % 300);
    switch (random() % 6) {
      case 0:
      case 1: ASSERT_EQ(set.Insert(key).second, expected.insert(key).second); break;
      case 2: ASSERT_EQ(set.EraseKey(key), expected.erase(key)); break;
      case 3: {
        SetNode* node = set.LowerBound(key);
        const auto it = expected.lower_bound(key);
        ASSERT_EQ(set.KeyAt(node), it == expected.end() ? "<end>" : *it);
        if (node != set.End()) {
          const auto next = expected.erase(it);
          ASSERT_EQ(set.KeyAt(QelOrderedSet_QelStringErase(&set.set, node)), next == expected.end() ? "<end>" : *next);
        }
        break;
      }
      case 4: {
        const auto it = expected.upper_bound(key);
        ASSERT_EQ(set.KeyAt(set.UpperBound(key)), it == expected.end() ? "<end>" : *it);
        break;
      }
      case 5: ASSERT_EQ(set.Find(key) != set.End(), expected.count(key) == 1); break;
    }
    ASSERT_EQ(QelOrderedSet_QelStringSize(&set.set), expected.size());
    set.Check();
    if (HasFailure()) return;
  }
  EXPECT_EQ(Keys(&set.set), std::vector<std::string>(expected.begin(), expected.end()));
}

TEST(QelOrderedMultiSet, KeepsEqualKeysInInsertionOrder) {
  CountingAllocator allocator;
  MultiStrings set(allocator);
  set.Insert("w");
  std::vector<MultiNode*> xs;
  for (int i = 0; i < 3; ++i) xs.push_back(set.Insert("x"));
  set.Insert("y");
  EXPECT_EQ(set.Count("x"), 3u);
  const auto range = set.EqualRange("x");
  std::vector<MultiNode*> inRange;
  for (MultiNode* node = range.first; node != range.second; node = QelOrderedMultiSet_QelStringNext(node)) {
    inRange.push_back(node);
  }
  EXPECT_EQ(inRange, xs);
  EXPECT_EQ(OrderedSetText(&range.second->key), "y");
  const auto absent = set.EqualRange("v");
  EXPECT_EQ(absent.first, absent.second);
  EXPECT_EQ(set.EraseKey("x"), 3u);
  EXPECT_EQ(set.Count("x"), 0u);
  set.Check();
}

TEST(QelOrderedMultiSet, EraseKeyMayUseTheKeyOfAnErasedNode) {
  CountingAllocator allocator;
  MultiStrings set(allocator);
  for (const char* key : {"s", "s", "t", "s"}) set.Insert(key);
  MultiNode* node = set.Find("s");
  EXPECT_EQ(QelOrderedMultiSet_QelStringEraseKey(&set.set, &node->key), 3u);
  EXPECT_EQ(QelOrderedMultiSet_QelStringSize(&set.set), 1u);
  set.Check();
}

// Random operations against std::multimap from key to node, which keeps equal
// keys in insertion order as the multiset must.
TEST(QelOrderedMultiSet, BehavesLikeStdMultiset) {
  CountingAllocator allocator;
  MultiStrings set(allocator);
  std::multimap<std::string, MultiNode*> expected;
  std::mt19937 random(11);
  for (int step = 0; step < 4000; ++step) {
    const std::string key = OrderedSetNumbered("m", random() % 40);
    switch (random() % 5) {
      case 0:
      case 1: {
        MultiNode* node = set.Insert(key);
        ASSERT_NE(node, nullptr);
        expected.emplace(key, node);
        break;
      }
      case 2: ASSERT_EQ(set.EraseKey(key), expected.erase(key)); break;
      case 3: {
        MultiNode* node = set.Find(key);
        ASSERT_EQ(node != set.End(), expected.count(key) != 0);
        if (node == set.End()) break;
        const auto [first, last] = expected.equal_range(key);
        const auto it = std::find_if(first, last, [node](const auto& entry) { return entry.second == node; });
        ASSERT_NE(it, last);
        expected.erase(it);
        QelOrderedMultiSet_QelStringErase(&set.set, node);
        break;
      }
      case 4: ASSERT_EQ(set.Count(key), expected.count(key)); break;
    }
    set.Check();
    if (HasFailure()) return;
  }
  std::vector<MultiNode*> nodes, expectedNodes;
  for (MultiNode* node = QelOrderedMultiSet_QelStringBegin(&set.set); node != set.End();
       node = QelOrderedMultiSet_QelStringNext(node)) {
    nodes.push_back(node);
  }
  for (const auto& entry : expected) expectedNodes.push_back(entry.second);
  EXPECT_EQ(nodes, expectedNodes);
}

// Every allocation of each operation refused in turn: the operation reports
// the failure and the containers are as they were.
TEST(QelOrderedSet, RefusedAllocationsChangeNothing) {
  const std::vector<std::string> sourceKeys{"a", "b", "c", "d", "e", "f", "g"};
  const auto fill = [](Strings& set, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      if (!set.Insert(key).second) return false;
    }
    return true;
  };

  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings set(allocator);
    std::vector<std::string> inserted;
    for (const std::string& key : sourceKeys) {
      Key k(key, allocator);
      if (!k.made()) continue;
      const auto result = QelOrderedSet_QelStringInsert(&set.set, k.get());
      if (result.second) {
        inserted.push_back(key);
      } else {
        EXPECT_EQ(result.first, set.End());
      }
    }
    EXPECT_EQ(Keys(&set.set), inserted);
    set.Check();
  });

  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings source(allocator);
    if (!fill(source, sourceKeys)) return;
    Set copy;
    if (QelOrderedSet_QelStringConstructCopy(&copy, &source.set) == nullptr) return;
    EXPECT_EQ(Keys(&copy), sourceKeys);
    QelOrderedSet_QelStringDestruct(&copy);
  });

  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings source(allocator), target(allocator);
    if (!fill(source, sourceKeys) || !fill(target, {"x", "y"})) return;
    const std::vector<std::string> before{"x", "y"};
    const bool assigned = QelOrderedSet_QelStringAssign(&target.set, &source.set) != nullptr;
    EXPECT_EQ(Keys(&target.set), assigned ? sourceKeys : before);
    target.Check();
  });

  CountingAllocator stable;
  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings mine(allocator), theirs(stable);
    if (!fill(mine, sourceKeys) || !fill(theirs, {"x", "y"})) return;
    const std::vector<std::string> theirKeys{"x", "y"};
    const bool swapped = QelOrderedSet_QelStringSwap(&mine.set, &theirs.set);
    EXPECT_EQ(Keys(&mine.set), swapped ? theirKeys : sourceKeys);
    EXPECT_EQ(Keys(&theirs.set), swapped ? sourceKeys : theirKeys);
    mine.Check();
    theirs.Check();
  });
}

TEST(QelOrderedMultiSet, RefusedInsertReturnsNull) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    MultiStrings set(allocator);
    Key key("k", allocator);
    if (!key.made()) return;
    MultiNode* node = QelOrderedMultiSet_QelStringInsert(&set.set, key.get());
    EXPECT_EQ(node == nullptr, QelOrderedMultiSet_QelStringIsEmpty(&set.set));
  });
}

}  // namespace

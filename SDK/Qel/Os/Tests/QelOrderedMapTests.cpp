#include "Os/QelOrderedStringMap.h"
#include "Os/Tests/QelOrderedInvariants.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CheckOrdered;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using Map = QelOrderedMap_QelString__QelVoidPtr;
using Node = QelOrderedMapNode_QelString__QelVoidPtr;

// The prefix followed by the number in decimal.
std::string Numbered(const char* prefix, unsigned number) { return std::string(prefix).append(std::to_string(number)); }

std::string KeyOf(const Node* node) { return std::string(QelStringCStr(&node->entry.first), node->entry.first.length); }

// A string-keyed map destroyed at the end of its scope; keys are given as texts.
struct StringMap {
  Map map{};
  QelAllocator* allocator;
  explicit StringMap(QelAllocator* a) : allocator(a) { QelOrderedMap_QelString__QelVoidPtrConstruct(&map, a); }
  ~StringMap() { QelOrderedMap_QelString__QelVoidPtrDestruct(&map); }

  // Runs `use` with the key as a temporary QelString.
  template <class Use>
  auto WithKey(const std::string& key, Use use) {
    QelString k;
    QelStringConstructCStrLen(&k, key.data(), key.size(), allocator);
    auto result = use(&k);
    QelStringDestruct(&k);
    return result;
  }
  // (end, false) also when the key cannot be made.
  QelOrderedMapInsertResult_QelString__QelVoidPtr Insert(const std::string& key, QelVoidPtr value = nullptr) {
    QelPair_QelString__QelVoidPtr entry{{}, value};
    if (QelStringConstructCStrLen(&entry.first, key.data(), key.size(), allocator) == nullptr) return {End(), false};
    const auto result = QelOrderedMap_QelString__QelVoidPtrInsert(&map, &entry);
    QelStringDestruct(&entry.first);
    return result;
  }
  Node* Find(const std::string& key) {
    return WithKey(key, [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrFind(&map, k); });
  }
  Node* LowerBound(const std::string& key) {
    return WithKey(key, [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrLowerBound(&map, k); });
  }
  Node* UpperBound(const std::string& key) {
    return WithKey(key, [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrUpperBound(&map, k); });
  }
  QelSizeT EraseKey(const std::string& key) {
    return WithKey(key, [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrEraseKey(&map, k); });
  }
  QelSizeT Count(const std::string& key) {
    return WithKey(key, [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrCount(&map, k); });
  }
  Node* End() { return QelOrderedMap_QelString__QelVoidPtrEnd(&map); }
  std::string KeyAt(Node* node) { return node == End() ? "<end>" : KeyOf(node); }
  unsigned Check() { return CheckOrdered(&map, true, KeyOf); }
};

// The entries in iteration order, walked with the iterator operations.
std::vector<std::pair<std::string, QelVoidPtr>> Entries(Map* map) {
  std::vector<std::pair<std::string, QelVoidPtr>> entries;
  Node* it;
  QelOrderedMap_QelString__QelVoidPtrIteratorAssign(&it, QelOrderedMap_QelString__QelVoidPtrBegin(map));
  while (!QelOrderedMap_QelString__QelVoidPtrIteratorEqual(it, QelOrderedMap_QelString__QelVoidPtrEnd(map))) {
    const QelPair_QelString__QelVoidPtr* entry = QelOrderedMap_QelString__QelVoidPtrIteratorGet(it);
    entries.emplace_back(std::string(QelStringCStr(&entry->first), entry->first.length), entry->second);
    QelOrderedMap_QelString__QelVoidPtrIteratorNext(&it);
  }
  return entries;
}

int values[4];

TEST(QelOrderedMap, InsertKeepsTheValueOfAnExistingKey) {
  CountingAllocator allocator;
  StringMap map(allocator);
  const auto first = map.Insert("k", &values[0]);
  ASSERT_TRUE(first.second);
  const auto again = map.Insert("k", &values[1]);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(map.Find("k")->entry.second, &values[0]);
  EXPECT_EQ(map.Count("k"), 1u);
  EXPECT_EQ(map.Count("j"), 0u);
}

TEST(QelOrderedMap, EmptyMap) {
  CountingAllocator allocator;
  StringMap map(allocator);
  EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrBegin(&map.map), map.End());
  EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrFront(&map.map), nullptr);
  EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrBack(&map.map), nullptr);
  EXPECT_TRUE(QelOrderedMap_QelString__QelVoidPtrIsEmpty(&map.map));
  EXPECT_EQ(map.EraseKey("x"), 0u);
  const auto range =
      map.WithKey("x", [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrEqualRange(&map.map, k); });
  EXPECT_EQ(range.first, map.End());
  EXPECT_EQ(range.second, map.End());
}

TEST(QelOrderedMap, IncreasingKeysStayBalancedAndOrdered) {
  CountingAllocator allocator;
  StringMap map(allocator);
  for (int i = 0; i < 1000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d", i);
    ASSERT_TRUE(map.Insert(key, &values[i % 4]).second);
  }
  EXPECT_LE(map.Check(), 14u);
  const auto entries = Entries(&map.map);
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().first, "0000");
  EXPECT_EQ(entries.back().first, "0999");
  EXPECT_EQ(entries[7].second, &values[3]);
  EXPECT_EQ(KeyOf(QelOrderedMap_QelString__QelVoidPtrBack(&map.map)), "0999");
}

TEST(QelOrderedMap, EraseReturnsTheSuccessor) {
  CountingAllocator allocator;
  StringMap map(allocator);
  for (const char* key : {"a", "b", "c"}) map.Insert(key);
  EXPECT_EQ(map.KeyAt(QelOrderedMap_QelString__QelVoidPtrErase(&map.map, map.Find("a"))), "b");
  EXPECT_EQ(map.KeyAt(QelOrderedMap_QelString__QelVoidPtrErase(&map.map, map.Find("c"))), "<end>");
  EXPECT_EQ(map.KeyAt(QelOrderedMap_QelString__QelVoidPtrEraseRange(&map.map, map.Find("b"), map.End())), "<end>");
  EXPECT_TRUE(QelOrderedMap_QelString__QelVoidPtrIsEmpty(&map.map));
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelOrderedMap, BoundsAndKeyOrder) {
  CountingAllocator allocator;
  StringMap map(allocator);
  for (const char* key : {"ab", "a", "B", "m"}) map.Insert(key);
  std::vector<std::string> keys;
  for (const auto& entry : Entries(&map.map)) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "m"}));
  EXPECT_EQ(map.KeyAt(map.LowerBound("b")), "m");
  EXPECT_EQ(map.KeyAt(map.UpperBound("a")), "ab");
  EXPECT_EQ(map.KeyAt(map.UpperBound("m")), "<end>");
  EXPECT_EQ(map.KeyAt(map.LowerBound("n")), "<end>");
  const auto range =
      map.WithKey("ab", [&](const QelString* k) { return QelOrderedMap_QelString__QelVoidPtrEqualRange(&map.map, k); });
  EXPECT_EQ(map.KeyAt(range.first), "ab");
  EXPECT_EQ(map.KeyAt(range.second), "m");
}

TEST(QelOrderedMap, AssignCopiesWithTheTargetsAllocator) {
  CountingAllocator allocator, other;
  StringMap source(allocator), target(other);
  for (int i = 0; i < 20; ++i) source.Insert(Numbered("s", i), &values[i % 4]);
  target.Insert("stale");
  ASSERT_NE(QelOrderedMap_QelString__QelVoidPtrAssign(&target.map, &source.map), nullptr);
  EXPECT_EQ(Entries(&target.map), Entries(&source.map));
  EXPECT_TRUE(other.owns(target.map.header.left));
  target.Check();

  Map copy;
  ASSERT_NE(QelOrderedMap_QelString__QelVoidPtrConstructCopy(&copy, &source.map), nullptr);
  EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrGetAllocator(&copy), allocator.get());
  EXPECT_EQ(Entries(&copy), Entries(&source.map));
  QelOrderedMap_QelString__QelVoidPtrDestruct(&copy);
}

TEST(QelOrderedMap, BehavesLikeStdMap) {
  CountingAllocator allocator;
  StringMap map(allocator);
  std::map<std::string, QelVoidPtr> expected;
  std::mt19937 random(5);
  for (int step = 0; step < 3000; ++step) {
    const std::string key = std::to_string(random() % 200);
    QelVoidPtr value = &values[random() % 4];
    switch (random() % 3) {
      case 0: ASSERT_EQ(map.Insert(key, value).second, expected.emplace(key, value).second); break;
      case 1: ASSERT_EQ(map.EraseKey(key), expected.erase(key)); break;
      case 2: {
        Node* node = map.Find(key);
        const auto it = expected.find(key);
        ASSERT_EQ(node != map.End(), it != expected.end());
        if (node != map.End()) {
          ASSERT_EQ(node->entry.second, it->second);
        }
        break;
      }
    }
    map.Check();
    if (HasFailure()) return;
  }
  EXPECT_EQ(Entries(&map.map), (std::vector<std::pair<std::string, QelVoidPtr>>(expected.begin(), expected.end())));
}

TEST(QelOrderedMap, RefusedInsertLeavesTheMapUnchanged) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    StringMap map(allocator);
    std::vector<std::string> inserted;
    for (const char* key : {"one", "two", "three"}) {
      QelString k;
      if (QelStringConstructCStr(&k, key, allocator) == nullptr) continue;
      const QelPair_QelString__QelVoidPtr entry{k, nullptr};
      const auto result = QelOrderedMap_QelString__QelVoidPtrInsert(&map.map, &entry);
      QelStringDestruct(&k);
      if (result.second) {
        inserted.push_back(key);
      } else {
        EXPECT_EQ(result.first, map.End());
      }
    }
    EXPECT_EQ(QelOrderedMap_QelString__QelVoidPtrSize(&map.map), inserted.size());
    map.Check();
  });
}

TEST(QelOrderedMap, RefusedCopiesLeaveNothingBehind) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    StringMap source(allocator), target(allocator);
    for (const char* key : {"a", "b", "c", "d"}) {
      if (!source.Insert(key, &values[0]).second) return;
    }
    if (!target.Insert("old", &values[1]).second) return;
    const auto before = Entries(&target.map);
    if (QelOrderedMap_QelString__QelVoidPtrAssign(&target.map, &source.map) == nullptr) {
      EXPECT_EQ(Entries(&target.map), before);
    } else {
      EXPECT_EQ(Entries(&target.map), Entries(&source.map));
    }
    Map copy;
    if (QelOrderedMap_QelString__QelVoidPtrConstructCopy(&copy, &source.map) != nullptr) {
      EXPECT_EQ(Entries(&copy), Entries(&source.map));
      QelOrderedMap_QelString__QelVoidPtrDestruct(&copy);
    }
  });
}

}  // namespace

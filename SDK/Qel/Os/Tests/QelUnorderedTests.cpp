#include "Os/QelStringMap.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

using Map = QelUnordered_QelString__QelVoidPtr;
using Node = QelListNode_QelPair_QelString__QelVoidPtr;

std::string KeyOf(const Node* node) {
  return std::string(QelStringCStr(&node->element.first), node->element.first.length);
}

// Checks every structural invariant: each bucket's run is contiguous, starts
// at its first node and holds only keys that hash there; equal keys are
// adjacent; empty buckets point at the list head; the counts add up.
void ExpectConsistent(Map* map) {
  const QelSizeT buckets = QelUnordered_QelString__QelVoidPtrBucketCount(map);
  QelSizeT total = 0;
  for (QelSizeT i = 0; i < buckets; ++i) {
    const QelUnorderedBucket_QelString__QelVoidPtr* bucket = QelUnordered_QelString__QelVoidPtrBucketAt(map, i);
    if (bucket->count == 0) {
      EXPECT_EQ(bucket->first, QelUnordered_QelString__QelVoidPtrEnd(map)) << "empty bucket " << i;
      continue;
    }
    std::set<std::string> closed;
    std::string previous;
    Node* node = bucket->first;
    for (QelSizeT n = 0; n < bucket->count; ++n, node = QelUnordered_QelString__QelVoidPtrNext(node)) {
      ASSERT_NE(node, QelUnordered_QelString__QelVoidPtrEnd(map));
      EXPECT_EQ(QelStringHash(&node->element.first) % buckets, i);
      const std::string key = KeyOf(node);
      if (n > 0 && key != previous) {
        EXPECT_TRUE(closed.insert(previous).second);
        EXPECT_EQ(closed.count(key), 0u) << "equal keys apart: " << key;
      }
      previous = key;
    }
    total += bucket->count;
  }
  QelSizeT listed = 0;
  for (Node* node = QelUnordered_QelString__QelVoidPtrBegin(map); node != QelUnordered_QelString__QelVoidPtrEnd(map);
       node = QelUnordered_QelString__QelVoidPtrNext(node)) {
    ++listed;
  }
  EXPECT_EQ(total, map->size);
  EXPECT_EQ(listed, map->size);
}

std::vector<std::string> Keys(Map* map) {
  std::vector<std::string> keys;
  for (Node* node = QelUnordered_QelString__QelVoidPtrBegin(map); node != QelUnordered_QelString__QelVoidPtrEnd(map);
       node = QelUnordered_QelString__QelVoidPtrNext(node)) {
    keys.push_back(KeyOf(node));
  }
  return keys;
}

// A string-keyed map destroyed at the end of its scope.
struct StringMap {
  Map map{};
  CountingAllocator& allocator;
  StringMap(CountingAllocator& a, QelSizeT hint = 0) : allocator(a) {
    EXPECT_NE(QelUnordered_QelString__QelVoidPtrConstruct(&map, &QelStringHash, hint, a, a), nullptr);
  }
  ~StringMap() { QelUnordered_QelString__QelVoidPtrDestruct(&map); }
  Map* operator&() { return &map; }

  QelUnorderedInsertResult_QelString__QelVoidPtr Insert(const char* key, QelVoidPtr value = nullptr) {
    QelPair_QelString__QelVoidPtr element;
    QelStringConstructCStr(&element.first, key, allocator);
    element.second = value;
    auto result = QelUnordered_QelString__QelVoidPtrInsert(&map, &element);
    QelStringDestruct(&element.first);
    return result;
  }
  Node* InsertMulti(const char* key) {
    QelPair_QelString__QelVoidPtr element;
    QelStringConstructCStr(&element.first, key, allocator);
    element.second = nullptr;
    Node* node = QelUnordered_QelString__QelVoidPtrInsertMulti(&map, &element);
    QelStringDestruct(&element.first);
    return node;
  }
  // Runs `look` with a temporary QelString key.
  template <class Look>
  auto WithKey(const char* key, Look look) {
    QelString k;
    QelStringConstructCStr(&k, key, allocator);
    auto result = look(&k);
    QelStringDestruct(&k);
    return result;
  }
  Node* Find(const char* key) {
    return WithKey(key, [&](const QelString* k) { return QelUnordered_QelString__QelVoidPtrFind(&map, k); });
  }
  QelSizeT Count(const char* key) {
    return WithKey(key, [&](const QelString* k) { return QelUnordered_QelString__QelVoidPtrCount(&map, k); });
  }
  QelSizeT EraseKey(const char* key) {
    return WithKey(key, [&](const QelString* k) { return QelUnordered_QelString__QelVoidPtrEraseKey(&map, k); });
  }
  QelSizeT Buckets() { return QelUnordered_QelString__QelVoidPtrBucketCount(&map); }
  Node* End() { return QelUnordered_QelString__QelVoidPtrEnd(&map); }
};

TEST(QelUnordered, BucketCountFromTheHint) {
  CountingAllocator allocator;
  const std::pair<QelSizeT, QelSizeT> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {16, 17}, {18, 31}, {4000, 4093}};
  for (auto [hint, buckets] : cases) {
    StringMap map(allocator, hint);
    EXPECT_EQ(map.Buckets(), buckets) << "hint " << hint;
  }
  Map tooLarge;
  EXPECT_EQ(QelUnordered_QelString__QelVoidPtrConstruct(&tooLarge, &QelStringHash, 4294967292u, allocator, allocator),
            nullptr);
}

TEST(QelUnordered, GrowsBeforeHoldingMoreEntriesThanBuckets) {
  CountingAllocator allocator;
  StringMap map(allocator);
  const QelSizeT expected[] = {2, 2, 3, 7, 7, 7, 7, 17};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(map.Insert(std::to_string(i).c_str()).second);
    EXPECT_EQ(map.Buckets(), expected[i]) << "after key " << i;
    ExpectConsistent(&map);
  }
}

TEST(QelUnordered, InsertKeepsAnExistingEntry) {
  CountingAllocator allocator;
  StringMap map(allocator);
  int one = 1, two = 2;
  auto first = map.Insert("k", &one);
  auto again = map.Insert("k", &two);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(map.Find("k")->element.second, &one);
  EXPECT_EQ(map.map.size, 1u);
}

TEST(QelUnordered, LookupsInAnEmptyMap) {
  CountingAllocator allocator;
  StringMap map(allocator);
  EXPECT_EQ(map.Find("x"), map.End());
  EXPECT_EQ(map.Count("x"), 0u);
  QelString key;
  QelStringConstructCStr(&key, "x", allocator);
  auto range = QelUnordered_QelString__QelVoidPtrEqualRange(&map, &key);
  EXPECT_EQ(range.first, map.End());
  EXPECT_EQ(range.second, map.End());
  QelStringDestruct(&key);
  QelUnorderedBucketStatistics statistics;
  StringMap seventeen(allocator, 16);
  QelUnordered_QelString__QelVoidPtrGetBucketStatistics(&seventeen, &statistics);
  EXPECT_EQ(statistics.smallest, 0u);
  EXPECT_EQ(statistics.largest, 0u);
}

TEST(QelUnordered, EqualKeysStayTogetherNewestFirst) {
  CountingAllocator allocator;
  StringMap map(allocator, 100);
  int marker = 0;
  map.Insert("a");
  map.Insert("b", &marker);
  Node* newest = map.InsertMulti("b");
  map.InsertMulti("a");
  EXPECT_EQ(map.Count("b"), 2u);
  EXPECT_EQ(map.Find("b"), newest);
  QelString key;
  QelStringConstructCStr(&key, "b", allocator);
  auto range = QelUnordered_QelString__QelVoidPtrEqualRange(&map, &key);
  EXPECT_EQ(range.first, newest);
  EXPECT_EQ(QelUnordered_QelString__QelVoidPtrNext(range.first)->element.second, &marker);
  QelStringDestruct(&key);
  ExpectConsistent(&map);
  EXPECT_EQ(map.EraseKey("b"), 2u);
  EXPECT_EQ(map.EraseKey("b"), 0u);
  ExpectConsistent(&map);
}

TEST(QelUnordered, EraseKeepsBucketsPointingAtTheirRuns) {
  CountingAllocator allocator;
  StringMap map(allocator, 2);  // 2 buckets: collisions guaranteed
  map.Insert("a");
  map.Insert("d");  // "a" and "d" share a bucket once there are 3
  map.Insert("b");
  ExpectConsistent(&map);
  Node* next = QelUnordered_QelString__QelVoidPtrErase(&map, map.Find("a"));
  EXPECT_NE(next, nullptr);
  ExpectConsistent(&map);
  QelUnordered_QelString__QelVoidPtrErase(&map, map.Find("d"));
  QelUnordered_QelString__QelVoidPtrErase(&map, map.Find("b"));
  ExpectConsistent(&map);
  EXPECT_TRUE(QelUnordered_QelString__QelVoidPtrIsEmpty(&map));
}

TEST(QelUnordered, EraseKeyMayUseTheKeyOfAnErasedNode) {
  CountingAllocator allocator;
  StringMap map(allocator);
  map.InsertMulti("shared");
  map.InsertMulti("shared");
  map.Insert("other");
  Node* node = map.Find("shared");
  EXPECT_EQ(QelUnordered_QelString__QelVoidPtrEraseKey(&map, &node->element.first), 2u);
  ExpectConsistent(&map);
  EXPECT_EQ(Keys(&map), std::vector<std::string>{"other"});
}

TEST(QelUnordered, ClearKeepsTheBucketCount) {
  CountingAllocator allocator;
  StringMap map(allocator);
  for (const char* key : {"a", "b", "c", "d"}) map.Insert(key);
  const QelSizeT buckets = map.Buckets();
  QelUnordered_QelString__QelVoidPtrClear(&map);
  EXPECT_EQ(map.Buckets(), buckets);
  ExpectConsistent(&map);
  map.Insert("e");
  EXPECT_EQ(map.Buckets(), buckets);
  ExpectConsistent(&map);
}

TEST(QelUnordered, CopiesIterateInTheSameOrderAndOwnTheirHead) {
  CountingAllocator allocator, other;
  StringMap map(allocator);
  for (int i = 0; i < 20; ++i) map.Insert(std::to_string(i * 7).c_str());
  Map copy;
  ASSERT_NE(QelUnordered_QelString__QelVoidPtrConstructCopy(&copy, &map), nullptr);
  EXPECT_EQ(Keys(&copy), Keys(&map));
  ExpectConsistent(&copy);

  StringMap assigned(other);
  assigned.Insert("stale");
  ASSERT_NE(QelUnordered_QelString__QelVoidPtrAssign(&assigned, &map), nullptr);
  EXPECT_EQ(Keys(&assigned), Keys(&map));
  EXPECT_EQ(assigned.map.nodes.allocator, other.get());  // the target keeps its allocators
  ExpectConsistent(&assigned);
  QelUnordered_QelString__QelVoidPtrDestruct(&copy);
}

TEST(QelUnordered, SwapNeedsTheSameAllocators) {
  CountingAllocator first, second;
  StringMap a(first), b(first), c(second);
  a.Insert("x");
  b.Insert("y");
  b.Insert("z");
  EXPECT_FALSE(QelUnordered_QelString__QelVoidPtrSwap(&a, &c));
  EXPECT_EQ(Keys(&a), std::vector<std::string>{"x"});
  EXPECT_TRUE(QelUnordered_QelString__QelVoidPtrSwap(&a, &b));
  EXPECT_EQ(a.Count("y") + a.Count("z"), 2u);
  EXPECT_EQ(b.Count("x"), 1u);
  ExpectConsistent(&a);
  ExpectConsistent(&b);
  StringMap empty(first);
  EXPECT_TRUE(QelUnordered_QelString__QelVoidPtrSwap(&a, &empty));
  ExpectConsistent(&a);
  ExpectConsistent(&empty);
  EXPECT_EQ(a.map.size, 0u);
}

// Random inserts and erases against std::multimap, checking the invariants
// after every step.
TEST(QelUnordered, BehavesLikeAMultimap) {
  CountingAllocator allocator;
  StringMap map(allocator);
  std::multiset<std::string> expected;
  std::mt19937 random(3);
  for (int step = 0; step < 3000; ++step) {
    const std::string key = std::string("k").append(std::to_string(random() % 60));
    switch (random() % 5) {
      case 0:
        if (map.Insert(key.c_str()).second) expected.insert(key);
        break;
      case 1:
        map.InsertMulti(key.c_str());
        expected.insert(key);
        break;
      case 2: ASSERT_EQ(map.EraseKey(key.c_str()), expected.erase(key)); break;
      case 3: {
        Node* node = map.Find(key.c_str());
        if (node != map.End()) {
          QelUnordered_QelString__QelVoidPtrErase(&map, node);
          expected.erase(expected.find(key));
        }
        break;
      }
      case 4: ASSERT_EQ(map.Count(key.c_str()), expected.count(key)); break;
    }
    ExpectConsistent(&map);
    if (HasFailure()) return;
  }
  std::vector<std::string> keys = Keys(&map);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, std::vector<std::string>(expected.begin(), expected.end()));
}

TEST(QelUnordered, RefusedAllocationsLeaveTheMapUsable) {
  CountingAllocator stable;
  StringMap source(stable);
  for (int i = 0; i < 10; ++i) source.Insert(std::to_string(i).c_str());
  const auto sourceKeys = Keys(&source);

  ForEachRefusal([&](RefusingAllocator& allocator) {
    Map copy;
    QelUnordered_QelString__QelVoidPtrConstruct(&copy, &QelStringHash, 0, allocator, allocator);
    if (copy.buckets.begin == nullptr) return;
    if (QelUnordered_QelString__QelVoidPtrAssign(&copy, &source) != nullptr) {
      EXPECT_EQ(Keys(&copy), sourceKeys);
    } else {
      EXPECT_TRUE(Keys(&copy).empty());  // a failed assignment changes nothing
    }
    ExpectConsistent(&copy);
    QelUnordered_QelString__QelVoidPtrDestruct(&copy);
  });

  ForEachRefusal([&](RefusingAllocator& allocator) {
    Map map;
    if (QelUnordered_QelString__QelVoidPtrConstruct(&map, &QelStringHash, 0, allocator, allocator) == nullptr) return;
    std::vector<std::string> inserted;
    for (int i = 0; i < 12; ++i) {
      QelPair_QelString__QelVoidPtr element;
      QelStringConstructCStr(&element.first, std::to_string(i).c_str(), stable);
      element.second = nullptr;
      auto result = QelUnordered_QelString__QelVoidPtrInsert(&map, &element);
      QelStringDestruct(&element.first);
      if (result.second) {
        inserted.push_back(std::to_string(i));
      } else {
        EXPECT_EQ(result.first, nullptr);
      }
      ExpectConsistent(&map);
    }
    EXPECT_EQ(map.size, inserted.size());
    QelUnordered_QelString__QelVoidPtrDestruct(&map);
  });
}

}  // namespace

// The written order of object members follows the member map's placement
// and rebuild rules; every reply text of the script bridge depends on it.
#include "Json/Tests/QelJsonTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::vector<std::string> MemberNames(const QelJson* object) {
  std::vector<std::string> names;
  QelJsonObjectForEach(
      object,
      [](const QelString* name, const QelJson*, QelVoidPtr names) {
        static_cast<std::vector<std::string>*>(names)->emplace_back(QelStringCStr(name), name->length);
        return QelBool{true};
      },
      &names);
  return names;
}

QelSizeT BucketCount(const QelJson* object) {
  return QelUnordered_QelString__QelJsonBucketCount(static_cast<QelUnordered_QelString__QelJson*>(object->payload));
}

// The placement rules written out plainly: a node list in written order and
// buckets as (first node, count) runs of it.
class PlacementModel {
 public:
  void Set(const std::string& name) {
    if (list_.size() + 1 > buckets_.size()) Rebuild(PrimeAtLeast(list_.size() + 1));
    Bucket& bucket = buckets_[Hash(name) % buckets_.size()];
    auto node = bucket.first;
    for (std::size_t i = 0; i < bucket.count; ++i, ++node) {
      if (*node == name) return;
    }
    const auto placed = list_.insert(node, name);  // after the run, or at the end for an empty bucket
    if (bucket.count++ == 0) bucket.first = placed;
  }
  const std::list<std::string>& order() const { return list_; }
  std::size_t bucketCount() const { return buckets_.size(); }

 private:
  struct Bucket {
    std::list<std::string>::iterator first;
    std::size_t count;
  };

  static std::uint32_t Hash(const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name) h = h * 33 + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
    return h;
  }
  static std::size_t PrimeAtLeast(std::size_t n) {
    for (std::size_t prime : {2, 3, 7, 17, 31, 61, 127, 257, 509, 1021, 2053, 4093}) {
      if (prime >= n) return prime;
    }
    return 0;
  }
  void Rebuild(std::size_t count) {
    std::list<std::string> old;
    old.swap(list_);
    buckets_.assign(count, Bucket{list_.end(), 0});
    while (!old.empty()) {
      Bucket& bucket = buckets_[Hash(old.front()) % count];
      const auto at = bucket.count == 0 ? list_.end() : bucket.first;
      list_.splice(at, old, old.begin());
      bucket.first = std::prev(at);
      ++bucket.count;
    }
  }

  std::list<std::string> list_;
  std::vector<Bucket> buckets_ = std::vector<Bucket>(2, Bucket{list_.end(), 0});
};

TEST(QelJsonOrder, WorkedExamples) {
  struct Case {
    std::vector<const char*> names;
    const char* written;
  };
  const Case cases[] = {
      {{"a", "b"}, R"({"a":1,"b":2})"},
      {{"callback", "reason", "retValue"}, R"({"reason":2,"callback":1,"retValue":3})"},
      {{"a", "d"}, R"({"a":1,"d":2})"},
      // Setting "a" again first rebuilds the table with three buckets.
      {{"a", "d", "a"}, R"({"d":2,"a":3})"},
      {{"delayNormal", "delayRetransmit", "dropNormal", "packetsNormal", "packetsRetransmit"},
       R"({"dropNormal":3,"delayRetransmit":2,"delayNormal":1,"packetsRetransmit":5,"packetsNormal":4})"},
      {{"result", "data"}, R"({"result":1,"data":2})"},
      {{"objId", "objType"}, R"({"objId":1,"objType":2})"},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    QelJson object;
    ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      ASSERT_TRUE(QelJsonObjectSetInt64(&object, c.names[i], static_cast<QelInt64>(i + 1)));
    }
    EXPECT_EQ(Written(&object), c.written);
    QelJsonDestruct(&object);
  }
}

TEST(QelJsonOrder, BucketCountsGrowByThePrimeTable) {
  CountingAllocator allocator;
  QelJson object;
  ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
  EXPECT_EQ(BucketCount(&object), 2u);
  const char* names[] = {"delayNormal", "delayRetransmit", "dropNormal", "packetsNormal", "packetsRetransmit"};
  const QelSizeT expected[] = {2, 2, 3, 7, 7};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(QelJsonObjectSetNull(&object, names[i]));
    EXPECT_EQ(BucketCount(&object), expected[i]) << names[i];
  }
  QelJson copy;
  ASSERT_NE(QelJsonConstructCopy(&copy, &object), nullptr);
  EXPECT_EQ(BucketCount(&copy), 7u);
  EXPECT_EQ(Written(&copy), Written(&object));
  ASSERT_TRUE(QelJsonObjectSetNull(&copy, "later"));
  ASSERT_TRUE(QelJsonObjectSetNull(&object, "later"));
  EXPECT_EQ(Written(&copy), Written(&object));
  QelJsonDestruct(&copy);
  QelJsonDestruct(&object);
}

TEST(QelJsonOrder, ParsedObjectsArePlacedByTheSameRules) {
  struct Case {
    const char* text;
    std::vector<std::string> sourceOrder;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2})", {"b", "a"}},
      {R"({"callback":1,"reason":2,"retValue":3})", {"callback", "reason", "retValue"}},
      {R"({"a":1,"d":2,"a":3})", {"a", "d", "a"}},
      {R"({"z":0,"delayNormal":1,"delayRetransmit":2,"dropNormal":3,"packetsNormal":4,"x":5})",
       {"z", "delayNormal", "delayRetransmit", "dropNormal", "packetsNormal", "x"}},
  };
  CountingAllocator allocator;
  for (const Case& c : cases) {
    QelJson parsed;
    ASSERT_NE(QelJsonConstruct(&parsed, c.text, allocator), nullptr) << c.text;
    PlacementModel model;
    for (const std::string& name : c.sourceOrder) model.Set(name);
    EXPECT_EQ(MemberNames(&parsed), std::vector<std::string>(model.order().begin(), model.order().end())) << c.text;
    QelJsonDestruct(&parsed);
  }
  EXPECT_EQ(qel::test::Reparsed(R"({"b":1,"a":2})", allocator), R"({"b":1,"a":2})");
  EXPECT_EQ(qel::test::Reparsed(R"({"a":1,"a":2})", allocator), R"({"a":2})");
  EXPECT_EQ(qel::test::Reparsed(R"({"a":1,"d":2,"a":3})", allocator), R"({"d":2,"a":3})");
}

// A parse places an object's members when the object closes, with its
// buckets sized once: the result must be what setting the names one by one
// gives, for objects past the buckets a parse keeps at hand (127) too.
TEST(QelJsonOrder, LargeParsedObjectsFollowThePlacementModel) {
  std::mt19937 random(11);
  CountingAllocator allocator;
  for (int run = 0; run < 20; ++run) {
    const int members = static_cast<int>(random() % 400);
    std::string text = "{";
    PlacementModel model;
    for (int i = 0; i < members; ++i) {
      const std::string name = "m" + std::to_string(random() % 300);
      // Every fifth name written with an escape, which decodes to the same name.
      text += (i == 0 ? "\"" : ",\"") + (i % 5 == 0 ? "\\u006d" + name.substr(1) : name) + "\":" + std::to_string(i);
      model.Set(name);
    }
    text += "}";
    QelJson parsed;
    ASSERT_NE(QelJsonConstruct(&parsed, text.c_str(), allocator), nullptr) << text;
    EXPECT_EQ(MemberNames(&parsed), std::vector<std::string>(model.order().begin(), model.order().end()));
    EXPECT_EQ(BucketCount(&parsed), model.bucketCount());
    QelJsonDestruct(&parsed);
  }
}

// Random runs of sets, with repeated and non-ASCII names, against the model.
TEST(QelJsonOrder, RandomSetsFollowThePlacementModel) {
  std::mt19937 random(7);
  std::vector<std::string> pool;
  for (int i = 0; i < 60; ++i) {
    std::string name;
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) name.push_back(static_cast<char>(random() % 2 ? 'a' + random() % 26 : random()));
    pool.push_back(name);
  }
  CountingAllocator allocator;
  for (int run = 0; run < 50; ++run) {
    QelJson object;
    ASSERT_NE(QelJsonConstructObject(&object, allocator), nullptr);
    PlacementModel model;
    const int sets = static_cast<int>(random() % 120);
    for (int i = 0; i < sets; ++i) {
      const std::string& name = pool[random() % pool.size()];
      // Names are NUL-terminated: a NUL byte ends the name here as well.
      const std::string asSet(name.c_str());
      ASSERT_TRUE(QelJsonObjectSetBool(&object, asSet.c_str(), random() % 2 != 0));
      model.Set(asSet);
      ASSERT_EQ(BucketCount(&object), model.bucketCount());
    }
    EXPECT_EQ(MemberNames(&object), std::vector<std::string>(model.order().begin(), model.order().end()));
    QelJsonDestruct(&object);
  }
}

}  // namespace

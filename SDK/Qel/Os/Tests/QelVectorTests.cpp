#include "Os/QelBasicVectors.h"
#include "Os/QelStringPair.h"
#include "Os/QelStringVector.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

QelSizeT Capacity(const QelVector_QelInt* v) { return static_cast<QelSizeT>(v->capacityEnd - v->begin); }

std::vector<int> Contents(const QelVector_QelInt* v) { return std::vector<int>(v->begin, v->end); }

std::vector<std::string> Contents(const QelVector_QelString* v) {
  std::vector<std::string> out;
  for (const QelString* s = v->begin; s != v->end; ++s) out.emplace_back(QelStringCStr(s), s->length);
  return out;
}

// A vector of ints filled with 0..size-1 and a chosen capacity.
struct Ints {
  QelVector_QelInt v{};
  Ints(QelAllocator* allocator, int size, QelSizeT capacity = 0) {
    QelVector_QelIntConstructDefault(&v, allocator);
    EXPECT_TRUE(QelVector_QelIntReserve(&v, capacity));
    for (int i = 0; i < size; ++i) EXPECT_TRUE(QelVector_QelIntPushBack(&v, &i));
  }
  ~Ints() { QelVector_QelIntDestruct(&v); }
  QelVector_QelInt* operator&() { return &v; }
};

// A vector of strings destroyed at the end of its scope.
struct Strings {
  QelVector_QelString v{};
  Strings(QelAllocator* allocator, std::initializer_list<const char*> texts) {
    QelVector_QelStringConstructDefault(&v, allocator);
    for (const char* text : texts) EXPECT_TRUE(QelVector_QelStringAppendCStr(&v, text, false));
  }
  ~Strings() { QelVector_QelStringDestruct(&v); }
  QelVector_QelString* operator&() { return &v; }
};

TEST(QelVector, EmptyConstructionsOwnNoBlock) {
  CountingAllocator allocator;
  QelVector_QelInt v;
  const int value = 1;
  ASSERT_NE(QelVector_QelIntConstructN(&v, 0, &value, allocator), nullptr);
  EXPECT_EQ(v.begin, nullptr);
  QelVector_QelIntDestruct(&v);
  ASSERT_NE(QelVector_QelIntConstructRange(&v, &value, &value, allocator), nullptr);
  EXPECT_EQ(v.capacityEnd, nullptr);
  QelVector_QelInt copy;
  ASSERT_NE(QelVector_QelIntConstructCopy(&copy, &v), nullptr);
  EXPECT_EQ(copy.end, nullptr);
  QelVector_QelIntDestruct(&copy);
  QelVector_QelIntDestruct(&v);
  EXPECT_EQ(allocator.allocations(), 0u);
}

TEST(QelVector, GrowthRules) {
  CountingAllocator allocator;
  {  // push back: 2, then doubling
    Ints v(allocator, 0);
    const QelSizeT expected[] = {2, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(QelVector_QelIntPushBack(&v, &i));
      EXPECT_EQ(Capacity(&v), expected[i]);
      EXPECT_EQ(allocator.sizeOf(v.v.begin), expected[i] * sizeof(QelInt));
    }
  }
  {  // insert into a full vector of 3 doubles
    Ints v(allocator, 3, 3);
    const int value = 9;
    QelInt* inserted = QelVector_QelIntInsert(&v, v.v.begin + 1, &value);
    EXPECT_EQ(inserted, v.v.begin + 1);
    EXPECT_EQ(Capacity(&v), 6u);
    EXPECT_EQ(Contents(&v), (std::vector<int>{0, 9, 1, 2}));
  }
  {  // insert into a vector without a block
    Ints v(allocator, 0);
    const int value = 4;
    QelInt* inserted = QelVector_QelIntInsert(&v, v.v.end, &value);
    EXPECT_EQ(inserted, v.v.begin);
    EXPECT_EQ(Capacity(&v), 2u);
  }
  struct InsertNCase {
    int size;
    QelSizeT capacity;
    QelSizeT n;
    QelSizeT grown;
  } cases[] = {{0, 0, 5, 10}, {4, 4, 10, 14}, {4, 4, 1, 8}, {2, 4, 2, 4}};
  for (const InsertNCase& c : cases) {
    Ints v(allocator, c.size, c.capacity);
    const int value = 7;
    ASSERT_TRUE(QelVector_QelIntInsertN(&v, v.v.begin, c.n, &value));
    EXPECT_EQ(Capacity(&v), c.grown) << c.size << "+" << c.n;
  }
}

TEST(QelVector, EmptyInsertionsChangeNothing) {
  CountingAllocator allocator;
  Ints v(allocator, 2);
  const int value = 1;
  EXPECT_TRUE(QelVector_QelIntInsertN(&v, v.v.begin, 0, &value));
  EXPECT_TRUE(QelVector_QelIntInsertRange(&v, v.v.begin, &value, &value));
  EXPECT_EQ(Contents(&v), (std::vector<int>{0, 1}));
}

TEST(QelVector, ReserveResizeAndErase) {
  CountingAllocator allocator;
  Ints v(allocator, 3, 3);
  QelInt* block = v.v.begin;
  EXPECT_TRUE(QelVector_QelIntReserve(&v, 2));
  EXPECT_EQ(v.v.begin, block);
  EXPECT_TRUE(QelVector_QelIntReserve(&v, 3));
  EXPECT_EQ(v.v.begin, block);
  const int fill = 5;
  ASSERT_TRUE(QelVector_QelIntResize(&v, 5, &fill));
  EXPECT_EQ(Capacity(&v), 5u);
  EXPECT_EQ(Contents(&v), (std::vector<int>{0, 1, 2, 5, 5}));
  ASSERT_TRUE(QelVector_QelIntResize(&v, 1, &fill));
  EXPECT_EQ(Capacity(&v), 5u);
  EXPECT_TRUE(QelVector_QelIntReserve(&v, 9));
  EXPECT_EQ(Capacity(&v), 9u);

  Ints w(allocator, 4);
  QelInt* last = w.v.end - 1;
  EXPECT_EQ(QelVector_QelIntErase(&w, last), last);
  EXPECT_EQ(w.v.end, last);
  EXPECT_EQ(QelVector_QelIntEraseRange(&w, w.v.begin + 1, w.v.begin + 1), w.v.begin + 1);
  EXPECT_EQ(Contents(&w), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(QelVector_QelIntErase(&w, w.v.begin), w.v.begin);
  EXPECT_EQ(Contents(&w), (std::vector<int>{1, 2}));
  EXPECT_EQ(QelVector_QelIntEraseRange(&w, w.v.begin, w.v.end), w.v.begin);
  EXPECT_TRUE(QelVector_QelIntIsEmpty(&w));
}

TEST(QelVector, CopyAndAssign) {
  CountingAllocator mine, theirs;
  Ints source(theirs, 3, 8);
  QelVector_QelInt copy;
  ASSERT_NE(QelVector_QelIntConstructCopy(&copy, &source), nullptr);
  EXPECT_EQ(Capacity(&copy), 3u);
  EXPECT_EQ(copy.allocator, theirs.get());
  EXPECT_EQ(QelVector_QelIntAssign(&copy, &copy), &copy);
  QelVector_QelIntDestruct(&copy);

  Ints target(mine, 1, 6);
  QelInt* block = target.v.begin;
  ASSERT_NE(QelVector_QelIntAssign(&target, &source), nullptr);
  EXPECT_EQ(target.v.begin, block);
  EXPECT_EQ(Capacity(&target), 6u);
  EXPECT_EQ(target.v.allocator, mine.get());
  EXPECT_EQ(Contents(&target), (std::vector<int>{0, 1, 2}));
  Ints big(theirs, 9);
  ASSERT_NE(QelVector_QelIntAssign(&target, &big), nullptr);
  EXPECT_EQ(Capacity(&target), 9u);
}

TEST(QelVector, Swap) {
  CountingAllocator first, second;
  {  // both empty: nothing moves, not even the allocators
    Ints a(first, 0), b(second, 0, 4);
    EXPECT_TRUE(QelVector_QelIntSwap(&a, &b));
    EXPECT_EQ(a.v.allocator, first.get());
    EXPECT_EQ(Capacity(&b), 4u);
  }
  {  // same allocator: the records change places with their capacities
    Ints a(first, 2, 8), b(first, 1);
    EXPECT_TRUE(QelVector_QelIntSwap(&a, &b));
    EXPECT_EQ(Capacity(&a), 2u);
    EXPECT_EQ(Capacity(&b), 8u);
    EXPECT_EQ(Contents(&a), (std::vector<int>{0}));
  }
  {  // different allocators: each keeps its own, the smaller gets an exact block
    Ints a(first, 1, 8), b(second, 3, 3);
    EXPECT_TRUE(QelVector_QelIntSwap(&a, &b));
    EXPECT_EQ(a.v.allocator, first.get());
    EXPECT_EQ(b.v.allocator, second.get());
    EXPECT_EQ(Contents(&a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Capacity(&a), 3u);
    EXPECT_EQ(Contents(&b), (std::vector<int>{0}));
    EXPECT_EQ(Capacity(&b), 3u);
    EXPECT_TRUE(first.owns(a.v.begin));
    EXPECT_TRUE(second.owns(b.v.begin));
  }
}

TEST(QelVector, EqualityAndOrder) {
  CountingAllocator allocator;
  Strings empty(allocator, {}), x(allocator, {"x"}), a(allocator, {"a"}), ab(allocator, {"a", "b"}),
      ab2(allocator, {"a", "b"});
  EXPECT_TRUE(QelVector_QelStringEqual(&empty, &empty));
  EXPECT_FALSE(QelVector_QelStringEqual(&a, &ab));
  EXPECT_TRUE(QelVector_QelStringEqual(&ab, &ab2));
  EXPECT_TRUE(QelVector_QelStringLess(&empty, &x));
  EXPECT_TRUE(QelVector_QelStringLess(&a, &ab));
  EXPECT_FALSE(QelVector_QelStringLess(&ab, &ab2));
  EXPECT_FALSE(QelVector_QelStringLess(&ab2, &ab));

  auto less64 = [&](QelInt64 l, QelInt64 r) {
    QelVector_QelInt64 a1, b1;
    QelVector_QelInt64ConstructN(&a1, 1, &l, allocator);
    QelVector_QelInt64ConstructN(&b1, 1, &r, allocator);
    const bool result = QelVector_QelInt64Less(&a1, &b1);
    QelVector_QelInt64Destruct(&a1);
    QelVector_QelInt64Destruct(&b1);
    return result;
  };
  EXPECT_TRUE(less64(-1, 0));
  EXPECT_TRUE(less64(2147483647, 2147483648));
  EXPECT_FALSE(less64(2147483648, 2147483647));

  const QelFloat32 nan = std::nanf("");
  const QelFloat32 left[] = {nan, 1}, right[] = {nan, 2};
  QelVector_QelFloat32 l, r;
  QelVector_QelFloat32ConstructRange(&l, left, left + 2, allocator);
  QelVector_QelFloat32ConstructRange(&r, right, right + 2, allocator);
  EXPECT_TRUE(QelVector_QelFloat32Less(&l, &r));
  EXPECT_FALSE(QelVector_QelFloat32Less(&r, &l));
  QelVector_QelFloat32Destruct(&l);
  QelVector_QelFloat32Destruct(&r);
}

TEST(QelVector, StringVectorOperations) {
  CountingAllocator allocator, other;
  Strings v(allocator, {"a", "b", "a"});
  EXPECT_TRUE(QelVector_QelStringAppendCStr(&v, "b", true));
  EXPECT_EQ(QelVector_QelStringSize(&v), 3u);
  EXPECT_TRUE(QelVector_QelStringAppendCStr(&v, "b", false));
  EXPECT_EQ(QelVector_QelStringSize(&v), 4u);
  EXPECT_TRUE(QelVector_QelStringContainsCStr(&v, "a"));
  EXPECT_FALSE(QelVector_QelStringRemoveCStr(&v, "z"));
  EXPECT_TRUE(QelVector_QelStringRemoveCStr(&v, "a"));
  EXPECT_EQ(Contents(&v), (std::vector<std::string>{"b", "a", "b"}));

  QelString s;
  QelStringConstructCStr(&s, "c", other);
  EXPECT_TRUE(QelVector_QelStringAppend(&v, &s, false));
  EXPECT_EQ(QelVector_QelStringBack(&v)->allocator, other.get());  // copies keep the string's allocator
  EXPECT_TRUE(QelVector_QelStringContains(&v, &s));
  EXPECT_TRUE(QelVector_QelStringRemove(&v, &s));
  EXPECT_FALSE(QelVector_QelStringContains(&v, &s));
  QelStringDestruct(&s);
}

TEST(QelVector, PairVectorSwapKeepsEachAllocator) {
  CountingAllocator first, second;
  QelVector_QelPair_QelString__QelString a, b;
  QelPair_QelString__QelString pair;
  QelStringConstructCStr(&pair.first, "name", first);
  QelStringConstructCStr(&pair.second, "value", first);
  ASSERT_NE(QelVector_QelPair_QelString__QelStringConstructN(&a, 2, &pair, first), nullptr);
  QelVector_QelPair_QelString__QelStringConstructDefault(&b, second);
  EXPECT_TRUE(QelVector_QelPair_QelString__QelStringSwap(&a, &b));
  EXPECT_EQ(a.allocator, first.get());
  EXPECT_EQ(b.allocator, second.get());
  EXPECT_EQ(QelVector_QelPair_QelString__QelStringSize(&b), 2u);
  EXPECT_STREQ(QelStringCStr(&b.begin[1].second), "value");
  QelPair_QelString__QelStringDestruct(&pair);
  QelVector_QelPair_QelString__QelStringDestruct(&a);
  QelVector_QelPair_QelString__QelStringDestruct(&b);
}

TEST(QelVector, ElementCountsThatWouldWrapAreRefused) {
  CountingAllocator allocator;
  Ints v(allocator, 1);
  EXPECT_FALSE(QelVector_QelIntReserve(&v, SIZE_MAX / 2));
  const int value = 0;
  EXPECT_FALSE(QelVector_QelIntInsertN(&v, v.v.begin, SIZE_MAX, &value));
  EXPECT_EQ(Contents(&v), (std::vector<int>{0}));
}

// Values and ranges taken from the vector itself, inserted in every position
// and with and without room, against std::vector.
TEST(QelVector, ValuesFromTheVectorItselfMatchStdVector) {
  CountingAllocator allocator;
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const int size = static_cast<int>(random() % 6) + 1;
    std::vector<std::string> expected;
    Strings v(allocator, {});
    for (int i = 0; i < size; ++i) {
      expected.push_back(std::string(i + 1, static_cast<char>('a' + i)));
      ASSERT_TRUE(QelVector_QelStringAppendCStr(&v, expected.back().c_str(), false));
    }
    if (random() % 2) {
      ASSERT_TRUE(QelVector_QelStringReserve(&v, 16));
    }
    const auto at = static_cast<QelSizeT>(random() % (size + 1));
    const auto from = static_cast<QelSizeT>(random() % size);
    const auto n = static_cast<QelSizeT>(random() % 4);
    const auto to = from + random() % (size - from + 1);
    const std::vector<std::string> source(expected.begin() + from, expected.begin() + to);
    switch (round % 5) {
      case 0:
        expected.insert(expected.begin() + at, expected[from]);
        ASSERT_NE(QelVector_QelStringInsert(&v, v.v.begin + at, v.v.begin + from), nullptr);
        break;
      case 1:
        expected.insert(expected.begin() + at, n, std::string(expected[from]));
        ASSERT_TRUE(QelVector_QelStringInsertN(&v, v.v.begin + at, n, v.v.begin + from));
        break;
      case 2:
        expected.insert(expected.begin() + at, source.begin(), source.end());
        ASSERT_TRUE(QelVector_QelStringInsertRange(&v, v.v.begin + at, v.v.begin + from, v.v.begin + to));
        break;
      case 3:
        expected.push_back(std::string(expected[from]));
        ASSERT_TRUE(QelVector_QelStringPushBack(&v, v.v.begin + from));
        break;
      case 4:
        expected.resize(size + n, std::string(expected[from]));
        ASSERT_TRUE(QelVector_QelStringResize(&v, size + n, v.v.begin + from));
        break;
    }
    ASSERT_EQ(Contents(&v), expected) << "round " << round;
  }
}

// Every allocation inside copy, insert, assign and swap of string vectors
// refused in turn: nothing leaks and the vectors are in the specified state.
TEST(QelVector, RefusedAllocationsInStringVectors) {
  CountingAllocator stable;
  Strings source(stable, {"one", "two", "three"});
  const auto sourceContents = Contents(&source);

  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelVector_QelString copy{};
    copy.allocator = allocator;
    QelVector_QelString* made = QelVector_QelStringConstructRange(&copy, source.v.begin, source.v.end, allocator);
    if (made == nullptr) return;  // nothing to destroy
    EXPECT_EQ(Contents(&copy), sourceContents);
    QelVector_QelStringDestruct(&copy);
  });

  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelVector_QelString v;
    QelVector_QelStringConstructDefault(&v, allocator);
    std::vector<std::string> expected;
    for (const char* text : {"a", "b", "c", "d", "e"}) {
      if (QelVector_QelStringAppendCStr(&v, text, false)) expected.emplace_back(text);
      ASSERT_EQ(Contents(&v), expected);
    }
    const bool hasRoom = static_cast<QelSizeT>(v.capacityEnd - v.end) >= sourceContents.size();
    if (QelVector_QelStringInsertRange(&v, v.begin + 1, source.v.begin, source.v.end)) {
      expected.insert(expected.begin() + 1, sourceContents.begin(), sourceContents.end());
      EXPECT_EQ(Contents(&v), expected);
    } else if (!hasRoom) {
      EXPECT_EQ(Contents(&v), expected);  // a failed growth changes nothing
    } else {
      // Shifting in place failed part-way: the content is unspecified, but
      // every element is whole and the vector can still be destroyed.
      EXPECT_GE(Contents(&v).size(), expected.size());
    }
    QelVector_QelStringDestruct(&v);
  });

  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelVector_QelString v;
    QelVector_QelStringConstructDefault(&v, allocator);
    if (QelVector_QelStringAssign(&v, &source) != nullptr) {
      EXPECT_EQ(Contents(&v), sourceContents);
    } else {
      for (const QelString* s = v.begin; s != v.end; ++s) EXPECT_NE(QelStringCStr(s), nullptr);
    }
    QelVector_QelStringDestruct(&v);
  });

  // Swap across allocators, the larger vector on the refusing side: only
  // the copies of its strings can be refused, and then nothing changes.
  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings other(stable, {"x"});
    QelVector_QelString mine;
    QelVector_QelStringConstructDefault(&mine, allocator);
    bool built = true;
    for (const char* text : {"one", "two", "three"}) built = built && QelVector_QelStringAppendCStr(&mine, text, false);
    if (built) {
      if (QelVector_QelStringSwap(&mine, &other)) {
        EXPECT_EQ(Contents(&mine), (std::vector<std::string>{"x"}));
        EXPECT_EQ(Contents(&other), sourceContents);
      } else {
        EXPECT_EQ(Contents(&mine), sourceContents);
        EXPECT_EQ(Contents(&other), (std::vector<std::string>{"x"}));
      }
    }
    QelVector_QelStringDestruct(&mine);
  });

  // The smaller vector on the refusing side: its new block or the copy of
  // its string into the larger one's block can be refused.
  ForEachRefusal([&](RefusingAllocator& allocator) {
    Strings large(stable, {"one", "two", "three"});
    QelVector_QelString mine;
    QelVector_QelStringConstructDefault(&mine, allocator);
    if (QelVector_QelStringAppendCStr(&mine, "x", false)) {
      if (QelVector_QelStringSwap(&mine, &large)) {
        EXPECT_EQ(Contents(&mine), sourceContents);
        EXPECT_EQ(Contents(&large), (std::vector<std::string>{"x"}));
      } else {
        EXPECT_EQ(Contents(&mine), (std::vector<std::string>{"x"}));
        const auto left = Contents(&large);
        EXPECT_TRUE(left == sourceContents || left.empty());
      }
    }
    QelVector_QelStringDestruct(&mine);
  });
}

}  // namespace

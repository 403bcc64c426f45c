#include "Support/QelTestAllocators.h"
#include "Utils/QelWideString.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using Units = std::basic_string<QelInt>;

Units Of(const QelWideString* s) { return Units(QelWideStringCStrAt(s, 0), s->length); }

// A wide string destroyed at the end of its scope.
struct Wide {
  QelWideString s{};
  explicit Wide(QelAllocator* allocator) { QelWideStringConstructDefault(&s, allocator); }
  Wide(QelAllocator* allocator, const Units& units) {
    EXPECT_NE(QelWideStringConstructUtf32CStrLen(&s, units.data(), units.size(), allocator), nullptr);
  }
  ~Wide() { QelWideStringDestruct(&s); }
  QelWideString* get() { return &s; }
};

TEST(QelWideString, ConvertsFromUtf8AndUtf16) {
  CountingAllocator allocator;
  QelWideString s;
  ASSERT_NE(QelWideStringConstructCStr(&s, "\xC3\x84", allocator), nullptr);
  EXPECT_EQ(Of(&s), Units({0xC4}));
  EXPECT_EQ(allocator.sizeOf(s.buffer), 8u);
  QelWideStringDestruct(&s);
  const char16_t smiley[] = {0xD83D, 0xDE00, 0};
  ASSERT_NE(QelWideStringConstructWCStr(&s, smiley, allocator), nullptr);
  EXPECT_EQ(Of(&s), Units({0x1F600}));
  ASSERT_NE(QelWideStringAssignCStrLen(&s, "a\0b\xE2\x82\xAC", 6), nullptr);
  EXPECT_EQ(Of(&s), Units({'a', 0, 'b', 0x20AC}));
  ASSERT_NE(QelWideStringAssignCStr(&s, "long enough to grow the buffer"), nullptr);
  EXPECT_EQ(s.length, 30u);
  QelString back;
  QelStringConstructDefault(&back, allocator);
  ASSERT_NE(QelStringAssignUtf32CStr(&back, s.buffer), nullptr);
  EXPECT_STREQ(QelStringCStr(&back), "long enough to grow the buffer");
  QelStringDestruct(&back);
  QelWideStringDestruct(&s);
}

TEST(QelWideString, MalformedInputLeavesAnEmptyString) {
  CountingAllocator allocator;
  QelWideString s;
  EXPECT_EQ(QelWideStringConstructCStr(&s, "\xC0\x80", allocator), nullptr);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(*QelWideStringCStrAt(&s, 0), 0);
  QelWideStringDestruct(&s);
  const char16_t lone[] = {0xDC00, 0};
  EXPECT_EQ(QelWideStringConstructWCStr(&s, lone, allocator), nullptr);
  QelWideStringDestruct(&s);
  ASSERT_NE(QelWideStringConstructCStr(&s, "abc", allocator), nullptr);
  EXPECT_EQ(QelWideStringAssignCStr(&s, "x\xFF"), nullptr);
  EXPECT_EQ(s.length, 0u);
  QelWideStringDestruct(&s);
}

TEST(QelWideString, TheAllocatorMaximumBoundsTheByteSize) {
  CountingAllocator allocator(16);
  QelWideString s;
  ASSERT_NE(QelWideStringConstructCStr(&s, "abcd", allocator), nullptr);
  EXPECT_EQ(allocator.sizeOf(s.buffer), 20u);
  EXPECT_EQ(QelWideStringAppendChar(&s, 'e'), nullptr);
  EXPECT_EQ(Of(&s), Units({'a', 'b', 'c', 'd'}));
  QelWideStringDestruct(&s);
  EXPECT_EQ(QelWideStringConstructCStr(&s, "abcde", allocator), nullptr);
  QelWideStringDestruct(&s);
}

TEST(QelWideString, GrowthDoublesInUnits) {
  CountingAllocator allocator;
  Wide s(allocator);
  const QelSizeT expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (QelSizeT capacity : expected) {
    ASSERT_NE(QelWideStringPushBack(s.get(), 0x10FFFF), nullptr);
    EXPECT_EQ(QelWideStringCapacity(s.get()), capacity);
    EXPECT_EQ(allocator.sizeOf(s.get()->buffer), (capacity + 1) * 4);
  }
  ASSERT_TRUE(QelWideStringReserve(s.get(), 100));
  EXPECT_EQ(allocator.sizeOf(s.get()->buffer), 404u);
}

TEST(QelWideString, ComparisonFollowsTheBytesInMemory) {
  CountingAllocator allocator;
  Wide high(allocator, {0x100}), low(allocator, {0x1}), ab(allocator, {'a', 'b'}), abc(allocator, {'a', 'b', 'c'});
  EXPECT_EQ(QelWideStringCompare(high.get(), low.get()), -1);
  const QelInt highText[] = {0x100, 0}, lowText[] = {0x1, 0}, minus[] = {-1, 0};
  EXPECT_EQ(QelUtf32CStrCompare(highText, lowText), 1);
  EXPECT_EQ(QelUtf32CStrCompare(minus, lowText), -1);
  EXPECT_EQ(QelUtf32CStrCompare(lowText, lowText), 0);
  EXPECT_EQ(QelUtf32CStrCompare(lowText + 1, minus), -1);
  EXPECT_EQ(QelWideStringCompare(ab.get(), abc.get()), -1);
  EXPECT_EQ(QelWideStringCompareUtf32CStr(abc.get(), highText), 1);  // 0x61 before 0x00 in the low byte
  EXPECT_EQ(QelWideStringCompareUtf32CStrLen(ab.get(), ab.get()->buffer, 2), 0);
  EXPECT_TRUE(QelWideStringEqualUtf32CStrLen(ab.get(), ab.get()->buffer, 2));
  EXPECT_FALSE(QelWideStringEqual(ab.get(), abc.get()));
  EXPECT_TRUE(QelWideStringEqualUtf32CStr(low.get(), lowText));
}

TEST(QelWideString, Hash) {
  CountingAllocator allocator;
  Wide e9(allocator, {0xE9}), pair(allocator, {1, 2}), empty(allocator);
  EXPECT_EQ(QelWideStringHash(e9.get()), 233u);
  EXPECT_EQ(QelWideStringHash(pair.get()), 35u);
  EXPECT_EQ(QelWideStringHash(empty.get()), 0u);
}

TEST(QelWideString, Searches) {
  CountingAllocator allocator;
  Wide s(allocator, {'a', 0x1F600, 'c', 'a', 0x1F600, 'c'});
  const QelInt set[] = {'c', 0x1F600};
  Wide setString(allocator, {'c', 0x1F600});
  EXPECT_EQ(QelWideStringFindChar(s.get(), 2, 0x1F600), 4u);
  EXPECT_EQ(QelWideStringFindChar(s.get(), 6, 'a'), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelWideStringFindFirstNotChar(s.get(), 0, 'a'), 1u);
  EXPECT_EQ(QelWideStringFindFirstOfChars(s.get(), 0, set, 2), 1u);
  EXPECT_EQ(QelWideStringFindFirstOf(s.get(), 2, setString.get()), 2u);
  EXPECT_EQ(QelWideStringFindFirstNotOfChars(s.get(), 1, set, 2), 3u);
  EXPECT_EQ(QelWideStringFindFirstNotOf(s.get(), 4, setString.get()), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelWideStringFindLastChar(s.get(), 100, 'a'), 3u);
  EXPECT_EQ(QelWideStringFindLastOfChars(s.get(), 3, set, 2), 2u);
  EXPECT_EQ(QelWideStringCStrAt(s.get(), 7), nullptr);
  EXPECT_EQ(*QelWideStringCStrAt(s.get(), 6), 0);
}

TEST(QelWideString, BoundedTextHelpers) {
  const QelInt source[] = {'x', 'y', 'z', 0};
  QelInt buffer[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(QelUtf32CStrLength(source), 3u);
  EXPECT_EQ(QelUtf32CStrCopyBounded(buffer, source, 2), 3u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 7);
  EXPECT_EQ(QelUtf32CStrCopyBounded(buffer, source, 0), 3u);
  EXPECT_EQ(QelUtf32CStrAppendBounded(buffer, source, 5), 4u);
  EXPECT_EQ(Units(buffer), Units({'x', 'x', 'y', 'z'}));
  EXPECT_EQ(QelUtf32CStrAppendBounded(buffer, source, 6), 7u);  // cut: room for one more
  EXPECT_EQ(Units(buffer), Units({'x', 'x', 'y', 'z', 'x'}));
  QelInt full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(QelUtf32CStrAppendBounded(full, source, 3), 6u);  // no terminator within the capacity
  EXPECT_EQ(full[2], 'c');
}

TEST(QelWideString, PositionChecksAndPointerForms) {
  CountingAllocator allocator;
  Wide s(allocator, {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(QelWideStringErase(s.get(), 6, 1), nullptr);
  EXPECT_NE(QelWideStringErase(s.get(), 3, 100), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'h', 'e', 'l'}));
  EXPECT_EQ(QelWideStringInsertChar(s.get(), 4, 'x'), nullptr);
  const QelInt p = 'p';
  QelInt* at = QelWideStringInsertCharAt(s.get(), s.get()->buffer + 3, &p);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, 'p');
  const QelInt tail[] = {'!', '?'};
  ASSERT_TRUE(QelWideStringInsertRangeAt(s.get(), s.get()->buffer + 4, tail, tail + 2));
  EXPECT_EQ(Of(s.get()), Units({'h', 'e', 'l', 'p', '!', '?'}));
  QelWideStringEraseAt(s.get(), s.get()->buffer + 5);
  QelWideStringEraseRange(s.get(), s.get()->buffer, s.get()->buffer + 1);
  EXPECT_EQ(Of(s.get()), Units({'e', 'l', 'p', '!'}));
  ASSERT_NE(QelWideStringReplaceRange(s.get(), s.get()->buffer, s.get()->buffer + 2, tail, tail + 1), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'!', 'p', '!'}));
  const QelInt fill = '.';
  ASSERT_TRUE(QelWideStringResize(s.get(), 5, &fill));
  EXPECT_EQ(Of(s.get()), Units({'!', 'p', '!', '.', '.'}));
  ASSERT_TRUE(QelWideStringResize(s.get(), 1, &fill));
  EXPECT_EQ(QelWideStringSetLength(s.get(), 100), nullptr);
  ASSERT_NE(QelWideStringSetLength(s.get(), 0), nullptr);
  ASSERT_TRUE(QelWideStringReserve(s.get(), 8));
  s.get()->buffer[0] = 'q';
  ASSERT_NE(QelWideStringIncreaseLength(s.get(), 1), nullptr);
  EXPECT_EQ(QelWideStringIncreaseLength(s.get(), 8), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'q'}));
}

TEST(QelWideString, ConstructionFromBuffersAndRanges) {
  CountingAllocator allocator;
  auto* block = static_cast<QelInt*>(QelAllocatorAllocate(allocator, 4 * sizeof(QelInt)));
  block[0] = 'o';
  block[1] = 'k';
  QelWideString s, t;
  ASSERT_NE(QelWideStringConstructFromBuffer(&s, block, 2, 4, allocator), nullptr);
  EXPECT_EQ(QelWideStringCapacity(&s), 3u);
  EXPECT_EQ(*QelWideStringCStrAt(&s, 2), 0);
  ASSERT_NE(QelWideStringConstructSubstring(&t, &s, 1, 9, allocator), nullptr);
  EXPECT_EQ(Of(&t), Units({'k'}));
  QelWideStringDestruct(&t);
  EXPECT_EQ(QelWideStringConstructSubstring(&t, &s, 3, 1, allocator), nullptr);
  QelWideStringDestruct(&t);
  ASSERT_NE(QelWideStringConstructRange(&t, s.buffer, s.buffer + 2, allocator), nullptr);
  QelWideString u;
  ASSERT_NE(QelWideStringConstructUtf32CStr(&u, t.buffer, allocator), nullptr);
  EXPECT_TRUE(QelWideStringEqual(&u, &s));
  EXPECT_TRUE(QelWideStringSwap(&s, &u));
  QelWideStringDestruct(&u);
  QelWideStringDestruct(&s);
  QelWideStringDestruct(&t);
}

// The family's operations, with sources inside and outside the string and
// with and without room, against std::basic_string.
TEST(QelWideString, EditsMatchStdBasicString) {
  CountingAllocator allocator;
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    Units expected;
    for (std::size_t i = random() % 10; i > 0; --i) expected += static_cast<QelInt>(0x1F600 + random() % 5);
    Wide s(allocator, expected);
    if (random() % 2) QelWideStringReserve(s.get(), 24);
    Wide other(allocator, {'x', 'y', 'z'});
    const QelSizeT length = expected.size();
    const QelSizeT position = random() % (length + 1);
    const QelSizeT count = random() % 4;
    const bool self = random() % 2;
    const Units sourceUnits = self ? expected : Of(other.get());
    const QelSizeT sourcePosition = random() % (sourceUnits.size() + 1);
    const QelSizeT sourceCount = random() % 4;
    const QelWideString* source = self ? s.get() : other.get();
    const Units piece = sourceUnits.substr(sourcePosition, sourceCount);
    switch (random() % 6) {
      case 0:
        ASSERT_NE(QelWideStringReplaceSubstring(s.get(), position, count, source, sourcePosition, sourceCount),
                  nullptr);
        expected.replace(position, count, piece);
        break;
      case 1:
        ASSERT_NE(QelWideStringInsertSubstring(s.get(), position, source, sourcePosition, sourceCount), nullptr);
        expected.insert(position, piece);
        break;
      case 2:
        ASSERT_NE(QelWideStringAppendSubstring(s.get(), source, sourcePosition, sourceCount), nullptr);
        expected += piece;
        break;
      case 3:
        ASSERT_NE(QelWideStringAssignSubstring(s.get(), source, sourcePosition, sourceCount), nullptr);
        expected = piece;
        break;
      case 4:
        ASSERT_NE(QelWideStringReplaceChar(s.get(), position, count, 'c'), nullptr);
        expected.replace(position, count, Units(1, 'c'));
        break;
      default:
        ASSERT_NE(QelWideStringAppendN(s.get(), count, 'n'), nullptr);
        expected.append(count, 'n');
        break;
    }
    ASSERT_EQ(Of(s.get()), expected) << "round " << round;
    ASSERT_EQ(*QelWideStringCStrAt(s.get(), expected.size()), 0);
  }
}

TEST(QelWideString, AssignAppendInsertAndReplaceForms) {
  CountingAllocator allocator;
  Wide s(allocator), other(allocator, {'1', '2'});
  const QelInt text[] = {'a', 'b', 0};
  ASSERT_NE(QelWideStringAssignUtf32CStr(s.get(), text), nullptr);
  ASSERT_NE(QelWideStringAppendUtf32CStr(s.get(), text), nullptr);
  ASSERT_NE(QelWideStringAppendUtf32CStrLen(s.get(), text, 1), nullptr);
  ASSERT_NE(QelWideStringAppend(s.get(), other.get()), nullptr);
  ASSERT_NE(QelWideStringAppendRange(s.get(), text, text + 2), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'a', 'b', 'a', 'b', 'a', '1', '2', 'a', 'b'}));
  ASSERT_NE(QelWideStringInsert(s.get(), 0, other.get()), nullptr);
  ASSERT_NE(QelWideStringInsertUtf32CStr(s.get(), 1, text), nullptr);
  ASSERT_NE(QelWideStringInsertUtf32CStrLen(s.get(), 0, text + 1, 1), nullptr);
  EXPECT_EQ(Of(s.get()).substr(0, 6), Units({'b', '1', 'a', 'b', '2', 'a'}));
  ASSERT_NE(QelWideStringReplace(s.get(), 0, 100, other.get()), nullptr);
  ASSERT_NE(QelWideStringReplaceUtf32CStr(s.get(), 1, 1, text), nullptr);
  ASSERT_NE(QelWideStringReplaceUtf32CStrLen(s.get(), 0, 1, text, 0), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'a', 'b'}));
  ASSERT_NE(QelWideStringAssignChar(s.get(), 'z'), nullptr);
  ASSERT_NE(QelWideStringAssignRange(s.get(), text, text + 1), nullptr);
  ASSERT_NE(QelWideStringAssignUtf32CStrLen(s.get(), text + 1, 1), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'b'}));
  ASSERT_NE(QelWideStringAssign(s.get(), other.get()), nullptr);
  const char16_t wide[] = {'w', 0};
  ASSERT_NE(QelWideStringAssignWCStr(s.get(), wide), nullptr);
  EXPECT_EQ(Of(s.get()), Units({'w'}));
}

TEST(QelWideString, ConstructorsThatRunOutOfMemoryLeaveADestructibleString) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelWideString s, copy;
    if (QelWideStringConstructCStr(&s, "conversions in two passes \xE2\x82\xAC", allocator) == nullptr) {
      EXPECT_EQ(s.length, 0u);
      QelWideStringDestruct(&s);
      return;
    }
    EXPECT_EQ(s.length, 27u);
    if (QelWideStringConstructCopy(&copy, &s) != nullptr) {
      EXPECT_TRUE(QelWideStringEqual(&copy, &s));
      if (QelWideStringAppend(&copy, &s) == nullptr) {
        EXPECT_EQ(copy.length, 27u);
      }
    }
    QelWideStringDestruct(&copy);
    QelWideStringDestruct(&s);
  });
}

}  // namespace

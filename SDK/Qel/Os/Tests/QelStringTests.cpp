#include "Os/QelString.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// A QelString destroyed at the end of its scope.
struct Text {
  QelString s{};
  Text(QelAllocator* allocator, const char* text) { EXPECT_NE(QelStringConstructCStr(&s, text, allocator), nullptr); }
  explicit Text(QelAllocator* allocator) { QelStringConstructDefault(&s, allocator); }
  ~Text() { QelStringDestruct(&s); }
  QelString* operator->() { return &s; }
  QelString* get() { return &s; }
  std::string str() const { return std::string(QelStringCStr(&s), s.length); }
};

TEST(QelString, DefaultStringReadsAsEmptyAndOwnsNothing) {
  CountingAllocator allocator;
  Text text(allocator);
  EXPECT_STREQ(QelStringCStr(text.get()), "");
  EXPECT_EQ(QelStringLength(text.get()), 0u);
  EXPECT_EQ(*QelStringCStrAt(text.get(), 0), '\0');
  EXPECT_EQ(QelStringCStrAt(text.get(), 1), nullptr);
  EXPECT_EQ(allocator.allocations(), 0u);
}

TEST(QelString, AppendingByteByByteDoublesTheCapacity) {
  CountingAllocator allocator;
  Text text(allocator);
  const QelSizeT expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (QelSizeT capacity : expected) {
    ASSERT_NE(QelStringAppendChar(text.get(), 'x'), nullptr);
    EXPECT_EQ(text->capacity, capacity);
    EXPECT_EQ(allocator.sizeOf(text->buffer), capacity + 1);
  }
  EXPECT_EQ(text.str(), "xxxxxxxxx");
}

TEST(QelString, AJumpBeyondTwiceTheCapacityTakesExactlyWhatItNeeds) {
  CountingAllocator allocator;
  Text text(allocator, "abcd");
  ASSERT_NE(QelStringAppendCStr(text.get(), "0123456789"), nullptr);
  EXPECT_EQ(text->capacity, 14u);
  EXPECT_EQ(text.str(), "abcd0123456789");
}

TEST(QelString, ReserveSetsTheCapacity) {
  CountingAllocator allocator;
  struct Case {
    const char* text;
    QelSizeT request;
    QelSizeT capacity;
  } cases[] = {{"abc", 10, 10}, {"abcdef", 10, 12}, {"abcdef", 2, 6}, {"abcdef", 100, 100}};
  for (const Case& c : cases) {
    Text text(allocator, c.text);
    ASSERT_TRUE(QelStringReserve(text.get(), c.request));
    EXPECT_EQ(text->capacity, c.capacity) << c.text << " " << c.request;
    EXPECT_EQ(text.str(), c.text);
  }
  Text empty(allocator, "x");
  QelStringErase(empty.get(), 0, 1);
  ASSERT_TRUE(QelStringReserve(empty.get(), 0));
  EXPECT_EQ(empty->capacity, 0u);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
  EXPECT_STREQ(QelStringCStr(empty.get()), "");
}

TEST(QelString, TheAllocatorMaximumBoundsTheLength) {
  CountingAllocator allocator(5);
  QelString s;
  EXPECT_NE(QelStringConstructCStr(&s, "12345", allocator), nullptr);
  EXPECT_EQ(allocator.sizeOf(s.buffer), 6u);
  EXPECT_EQ(QelStringAppendChar(&s, '6'), nullptr);
  EXPECT_STREQ(QelStringCStr(&s), "12345");
  QelStringDestruct(&s);
  EXPECT_EQ(QelStringConstructCStr(&s, "123456", allocator), nullptr);
  QelStringDestruct(&s);  // a failed construction is still destructible
}

TEST(QelString, GrowthNeverAsksForMoreThanTheAllocatorAllows) {
  CountingAllocator allocator(10);
  Text text(allocator);
  for (int i = 0; i < 10; ++i) ASSERT_NE(QelStringAppendChar(text.get(), 'a'), nullptr);
  EXPECT_LE(text->capacity, 10u);
}

TEST(QelString, SizeArithmeticThatWouldWrapFailsCleanly) {
  CountingAllocator allocator;
  Text text(allocator, "ab");
  const char* bytes = "x";
  volatile QelSizeT huge = SIZE_MAX;  // not a constant: the compiler would warn about the copy it never makes
  EXPECT_EQ(QelStringAppendCStrLen(text.get(), bytes, huge), nullptr);
  EXPECT_FALSE(QelStringReserve(text.get(), SIZE_MAX));
  EXPECT_EQ(text.str(), "ab");
}

TEST(QelString, PositionChecksAndClipping) {
  CountingAllocator allocator;
  Text text(allocator, "hello");
  EXPECT_NE(QelStringErase(text.get(), 5, 5), nullptr);
  EXPECT_EQ(text.str(), "hello");
  EXPECT_EQ(QelStringErase(text.get(), 6, 1), nullptr);
  EXPECT_NE(QelStringErase(text.get(), 3, 100), nullptr);
  EXPECT_EQ(text.str(), "hel");
  EXPECT_EQ(QelStringInsertCStr(text.get(), 4, "x"), nullptr);
  EXPECT_NE(QelStringInsertCStr(text.get(), 3, "p"), nullptr);
  EXPECT_EQ(text.str(), "help");
  EXPECT_NE(QelStringReplaceCStr(text.get(), 1, 100, "i"), nullptr);
  EXPECT_EQ(text.str(), "hi");
  Text other(allocator, "abc");
  QelString sub;
  EXPECT_EQ(QelStringConstructSubstring(&sub, other.get(), 4, 1, allocator), nullptr);
  QelStringDestruct(&sub);
  ASSERT_NE(QelStringConstructSubstring(&sub, other.get(), 1, 99, allocator), nullptr);
  EXPECT_STREQ(QelStringCStr(&sub), "bc");
  QelStringDestruct(&sub);
}

TEST(QelString, Searches) {
  CountingAllocator allocator;
  Text text(allocator, "abcabc");
  Text empty(allocator);
  EXPECT_EQ(QelStringFindChar(text.get(), 1, 'a'), 3u);
  EXPECT_EQ(QelStringFindChar(text.get(), 6, 'a'), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelStringFindFirstNotChar(text.get(), 0, 'a'), 1u);
  EXPECT_EQ(QelStringFindFirstOfChars(text.get(), 0, "cb", 2), 1u);
  EXPECT_EQ(QelStringFindFirstNotOfChars(text.get(), 2, "", 0), 2u);
  EXPECT_EQ(QelStringFindFirstNotOfChars(text.get(), 0, "abc", 3), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelStringFindLastChar(text.get(), 100, 'c'), 5u);
  EXPECT_EQ(QelStringFindLastChar(text.get(), 4, 'c'), 2u);
  EXPECT_EQ(QelStringFindLastChar(empty.get(), 0, 'c'), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelStringFindLastNotChar(text.get(), 5, 'c'), 4u);
  EXPECT_EQ(QelStringFindLastOfChars(text.get(), 100, "a", 1), 3u);
  EXPECT_EQ(QelStringFindLastNotOfChars(text.get(), 100, "bc", 2), 3u);
  EXPECT_EQ(QelStringFindCStr(text.get(), "ca"), 2u);
  EXPECT_EQ(QelStringFindCStr(text.get(), "cb"), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelStringFindCStr(text.get(), ""), 0u);
  EXPECT_EQ(QelStringFindCStr(empty.get(), ""), QEL_STRING_NOT_FOUND);
  EXPECT_EQ(QelStringFindCStrLen(text.get(), "c\0", 2), QEL_STRING_NOT_FOUND);
}

TEST(QelString, ComparisonAndHash) {
  CountingAllocator allocator;
  Text ab(allocator, "ab"), abc(allocator, "abc"), b(allocator, "b"), e9(allocator, "\xE9");
  EXPECT_EQ(QelStringCompare(ab.get(), abc.get()), -1);
  EXPECT_EQ(QelStringCompare(b.get(), abc.get()), 1);
  EXPECT_EQ(QelStringCompare(abc.get(), ab.get()), 1);
  EXPECT_EQ(QelStringCompareCStr(e9.get(), "a"), 1);  // bytes compare as unsigned
  EXPECT_EQ(QelStringCompareCStrLen(ab.get(), "ab", 2), 0);
  EXPECT_TRUE(QelStringEqualCStrLen(ab.get(), "ab", 2));
  EXPECT_FALSE(QelStringEqual(ab.get(), abc.get()));
  EXPECT_EQ(QelStringHash(e9.get()), 0xFFFFFFE9u);
  EXPECT_EQ(QelStringHash(ab.get()), 3299u);
}

TEST(QelString, EmbeddedNulBytesAreContent) {
  CountingAllocator allocator;
  QelString s;
  ASSERT_NE(QelStringConstructCStrLen(&s, "a\0b", 3, allocator), nullptr);
  EXPECT_EQ(s.length, 3u);
  EXPECT_TRUE(QelStringEqualCStrLen(&s, "a\0b", 3));
  EXPECT_FALSE(QelStringEqualCStr(&s, "a"));
  EXPECT_EQ(QelStringFindChar(&s, 0, 'b'), 2u);
  QelStringDestruct(&s);
}

TEST(QelString, SelfSubstringAssignmentStaysInPlace) {
  CountingAllocator allocator;
  Text text(allocator, "abcdef");
  const std::size_t before = allocator.allocations();
  ASSERT_NE(QelStringAssignSubstring(text.get(), text.get(), 3, 3), nullptr);
  EXPECT_EQ(text.str(), "def");
  EXPECT_EQ(allocator.allocations(), before);
  EXPECT_EQ(QelStringAssign(text.get(), text.get()), text.get());
  EXPECT_EQ(text.str(), "def");
}

// Replacements whose source lies inside the string itself, in every relative
// position, with and without room, against std::string.
TEST(QelString, ReplacementsFromTheStringItselfMatchStdString) {
  CountingAllocator allocator;
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % 12 + 1;
    std::string expected;
    for (std::size_t i = 0; i < length; ++i) expected += static_cast<char>('a' + i);
    Text text(allocator, expected.c_str());
    if (random() % 2) {
      ASSERT_TRUE(QelStringReserve(text.get(), 40));
    }
    const std::size_t position = random() % (length + 1);
    const std::size_t count = random() % (length - position + 1);
    const std::size_t from = random() % (length + 1);
    const std::size_t taken = random() % (length - from + 1);
    const std::string source = expected.substr(from, taken);
    expected.replace(position, count, source);
    ASSERT_NE(QelStringReplaceCStrLen(text.get(), position, count, text->buffer + from, taken), nullptr);
    ASSERT_EQ(text.str(), expected) << "replace " << position << "," << count << " by " << from << "," << taken;
    ASSERT_EQ(text->buffer[text->length], '\0');
  }
}

TEST(QelString, AppendingTheStringToItselfWhileGrowing) {
  CountingAllocator allocator;
  Text text(allocator, "abc");
  ASSERT_NE(QelStringAppend(text.get(), text.get()), nullptr);
  EXPECT_EQ(text.str(), "abcabc");
  ASSERT_NE(QelStringInsert(text.get(), 3, text.get()), nullptr);
  EXPECT_EQ(text.str(), "abcabcabcabc");
  char* inserted = QelStringInsertCharAt(text.get(), text->buffer + 1, text->buffer);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted, text->buffer + 1);
  EXPECT_EQ(text.str(), "aabcabcabcabc");
}

TEST(QelString, FormattedTextMayReadTheStringItself) {
  CountingAllocator allocator;
  Text text(allocator, "ab");
  ASSERT_NE(QelStringAppendPrintf(text.get(), "[%s]", QelStringCStr(text.get())), nullptr);
  EXPECT_EQ(text.str(), "ab[ab]");
  ASSERT_TRUE(QelStringReserve(text.get(), 64));
  ASSERT_NE(QelStringAppendPrintf(text.get(), "%s", QelStringCStr(text.get())), nullptr);
  EXPECT_EQ(text.str(), "ab[ab]ab[ab]");
  ASSERT_NE(QelStringInsertPrintf(text.get(), 2, "<%zu>", text->length), nullptr);
  EXPECT_EQ(text.str(), "ab<12>[ab]ab[ab]");
  ASSERT_NE(QelStringReplacePrintf(text.get(), 0, 6, "%d", -5), nullptr);
  EXPECT_EQ(text.str(), "-5[ab]ab[ab]");
  ASSERT_NE(QelStringPrintf(text.get(), "%s", ""), nullptr);
  EXPECT_EQ(text.str(), "");
}

TEST(QelString, LongFormattedText) {
  CountingAllocator allocator;
  const std::string long1(700, 'x');
  Text text(allocator, "<");
  ASSERT_NE(QelStringAppendPrintf(text.get(), "%s>", long1.c_str()), nullptr);
  EXPECT_EQ(text.str(), "<" + long1 + ">");
  QelString built;
  ASSERT_NE(QelStringConstructFormat(&built, allocator, "%s-%d", long1.c_str(), 7), nullptr);
  EXPECT_EQ(std::string(QelStringCStr(&built)), long1 + "-7");
  EXPECT_EQ(built.capacity, built.length);
  QelStringDestruct(&built);
  ASSERT_NE(QelStringConstructFormat(&built, allocator, "%s", ""), nullptr);
  EXPECT_EQ(built.buffer, nullptr);
  QelStringDestruct(&built);
}

TEST(QelString, Utf16AndCodePointConversions) {
  CountingAllocator allocator;
  const char16_t smiley[] = {u'a', 0xD83D, 0xDE00, 0};
  Text text(allocator, "old");
  ASSERT_NE(QelStringAssignWCStr(text.get(), smiley), nullptr);
  EXPECT_EQ(text.str(), "a\xF0\x9F\x98\x80");
  ASSERT_NE(QelStringAppendWCStr(text.get(), u"\u00e9"), nullptr);
  EXPECT_EQ(text.str(), "a\xF0\x9F\x98\x80\xC3\xA9");
  const QelInt points[] = {0x41, 0x10FFFF, 0};
  ASSERT_NE(QelStringAppendUtf32CStr(text.get(), points), nullptr);
  EXPECT_EQ(text.str(),
            "a\xF0\x9F\x98\x80\xC3\xA9"
            "A\xF4\x8F\xBF\xBF");

  QelSizeT needed = 0;
  ASSERT_TRUE(QelStringGetWCStr(text.get(), nullptr, 0, &needed));
  EXPECT_EQ(needed, 7u);
  std::vector<char16_t> wide(needed + 1);
  ASSERT_TRUE(QelStringGetWCStr(text.get(), wide.data(), wide.size(), &needed));
  EXPECT_EQ(wide[1], 0xD83D);
  EXPECT_EQ(wide[7], 0);

  QelString converted;
  ASSERT_NE(QelStringConstructUtf32CStr(&converted, points, allocator), nullptr);
  EXPECT_STREQ(QelStringCStr(&converted), "A\xF4\x8F\xBF\xBF");
  QelStringDestruct(&converted);
}

TEST(QelString, MalformedUtf16EmptiesAnAssignmentAndKeepsAnAppendedString) {
  CountingAllocator allocator;
  const char16_t lone[] = {u'x', 0xD83D, 0};
  Text text(allocator, "keep");
  EXPECT_EQ(QelStringAppendWCStr(text.get(), lone), nullptr);
  EXPECT_EQ(text.str(), "keep");
  EXPECT_EQ(QelStringAssignWCStr(text.get(), lone), nullptr);
  EXPECT_EQ(text.str(), "");
  EXPECT_NE(text->buffer, nullptr);  // the buffer is kept
}

TEST(QelString, BufferTakeOverAndLengthSettersStayInsideTheBuffer) {
  CountingAllocator allocator;
  QelString s;
  auto* block = static_cast<char*>(QelAllocatorAllocate(allocator, 8));
  EXPECT_EQ(QelStringConstructFromBuffer(&s, block, 8, 8, allocator), nullptr);
  EXPECT_EQ(QelStringConstructFromBuffer(&s, block, 0, 0, allocator), nullptr);
  std::memcpy(block, "abcdefgh", 8);
  ASSERT_EQ(QelStringConstructFromBuffer(&s, block, 3, 8, allocator), &s);
  EXPECT_STREQ(QelStringCStr(&s), "abc");
  EXPECT_EQ(s.capacity, 7u);
  EXPECT_EQ(QelStringSetLength(&s, 8), nullptr);
  EXPECT_EQ(QelStringIncreaseLength(&s, 5), nullptr);
  ASSERT_NE(QelStringIncreaseLength(&s, 4), nullptr);
  EXPECT_EQ(std::string(QelStringCStr(&s), s.length), std::string("abc\0efg", 7));
  ASSERT_NE(QelStringSetLength(&s, 2), nullptr);
  EXPECT_STREQ(QelStringCStr(&s), "ab");
  QelStringDestruct(&s);  // gives back the 8 bytes

  Text unset(allocator);
  EXPECT_NE(QelStringSetLength(unset.get(), 0), nullptr);
  EXPECT_EQ(QelStringSetLength(unset.get(), 1), nullptr);
  EXPECT_NE(QelStringIncreaseLength(unset.get(), 0), nullptr);
}

TEST(QelString, ResizeCutsOrFills) {
  CountingAllocator allocator;
  Text text(allocator, "abc");
  ASSERT_TRUE(QelStringResize(text.get(), 6, text->buffer + 1));  // the fill byte lives in the string
  EXPECT_EQ(text.str(), "abcbbb");
  ASSERT_TRUE(QelStringResize(text.get(), 2, "z"));
  EXPECT_EQ(text.str(), "ab");
  EXPECT_NE(QelStringAppendN(text.get(), 0, 'q'), nullptr);
  EXPECT_NE(QelStringAppendN(text.get(), 3, 'q'), nullptr);
  EXPECT_EQ(text.str(), "abqqq");
}

TEST(QelString, PointerFormsEditAtTheirOffset) {
  CountingAllocator allocator;
  Text text(allocator, "abcdef");
  EXPECT_EQ(QelStringEraseAt(text.get(), text->buffer + 1), text->buffer + 1);
  EXPECT_EQ(text.str(), "acdef");
  EXPECT_EQ(QelStringEraseRange(text.get(), text->buffer + 1, text->buffer + 3), text->buffer + 1);
  EXPECT_EQ(text.str(), "aef");
  const char insert[] = "XY";
  EXPECT_TRUE(QelStringInsertRangeAt(text.get(), text->buffer + 3, insert, insert + 2));
  EXPECT_EQ(text.str(), "aefXY");
  ASSERT_NE(QelStringReplaceRange(text.get(), text->buffer, text->buffer + 3, insert, insert + 1), nullptr);
  EXPECT_EQ(text.str(), "XXY");
}

TEST(QelString, SwapExchangesEverythingIncludingAllocators) {
  CountingAllocator first, second;
  Text a(first, "one"), b(second, "two!");
  EXPECT_TRUE(QelStringSwap(a.get(), b.get()));
  EXPECT_EQ(a.str(), "two!");
  EXPECT_EQ(a->allocator, second.get());
  EXPECT_EQ(b->allocator, first.get());
}

TEST(QelString, RefusedAllocationsLeaveTheStringAsItWas) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelString s;
    if (QelStringConstructCStr(&s, "seed", allocator) == nullptr) {
      EXPECT_EQ(s.buffer, nullptr);
      QelStringDestruct(&s);
      return;
    }
    std::string expected = "seed";
    const char* pieces[] = {"a", "bcdefgh", "ijklmnopqrstuvwxyz"};
    for (const char* piece : pieces) {
      if (QelStringAppendCStr(&s, piece) != nullptr) {
        expected += piece;
      }
      ASSERT_EQ(std::string(QelStringCStr(&s)), expected);
    }
    if (QelStringInsertPrintf(&s, 1, "%0600d", 1) == nullptr) {
      EXPECT_EQ(std::string(QelStringCStr(&s)), expected);
    }
    QelStringDestruct(&s);
  });
}

}  // namespace

#include "Support/QelTestAllocators.h"
#include "Utils/QelStringMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

constexpr QelUint kHostFlags = QEL_STRING_MATCH_IGNORE_CASE | QEL_STRING_MATCH_LITERAL_QUESTION;

bool Match(QelAllocator* allocator, const std::string& pattern, QelUint flags, const std::string& text) {
  QelString p, t;
  QelStringConstructCStrLen(&p, pattern.data(), pattern.size(), allocator);
  QelStringConstructCStrLen(&t, text.data(), text.size(), allocator);
  const bool matched = QelStringMatchPattern(&p, flags, &t);
  EXPECT_EQ(QelStringMatchPattern_(&p, &t, flags), matched);
  QelStringDestruct(&t);
  QelStringDestruct(&p);
  return matched;
}

TEST(QelStringMatch, Patterns) {
  CountingAllocator allocator;
  const struct {
    const char* pattern;
    QelUint flags;
    std::string text;
    bool matches;
  } cases[] = {
      {"*", 0, "anything", true},
      {"*", 0, "", true},
      {"**", 0, "", true},
      {"", 0, "", true},
      {"", 0, "a", false},
      {"*Ab*", kHostFlags, "xxaByy", true},
      {"a?c", kHostFlags, "a?c", true},
      {"a?c", kHostFlags, "abc", false},
      {"a?c", 0, "abc", true},
      {"a?c", 0, "ac", false},
      {"??", 0, "a", false},
      {"?*", 0, "", false},
      {"a*b*c", 0, "axxbyyc", true},
      {"a*b*c", 0, "abc", true},
      {"a*b*c", 0, "axxbyy", false},
      {"a*b*c", 0, "abcbc", true},
      {"*.example.com", kHostFlags, "www.EXAMPLE.com", true},
      {"*.example.com", kHostFlags, "example.com", false},
      {"ABC", 0, "abc", false},
      {"ABC", QEL_STRING_MATCH_IGNORE_CASE, "abc", true},
      {"\xC4", QEL_STRING_MATCH_IGNORE_CASE, "\xE4", false},  // no folding beyond ASCII
      {"[", QEL_STRING_MATCH_IGNORE_CASE, "{", false},
      {"*a*a*a*a*a*a*a*a*b", 0, std::string(60, 'a'), false},  // no exponential backtracking
      {"*?", 0, "x", true},
      {"*x", 0, "xxxx", true},
      {"a*", 0, "b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(allocator, c.pattern, c.flags, c.text), c.matches) << c.pattern << " / " << c.text;
  }
  // Bytes behind an embedded NUL are content on both sides.
  EXPECT_FALSE(Match(allocator, std::string("a\0", 2), 0, "a"));
  EXPECT_TRUE(Match(allocator, std::string("a\0*", 3), 0, std::string("a\0z", 3)));
  EXPECT_EQ(allocator.allocations(), allocator.deallocations());
}

TEST(QelStringMatch, Helpers) {
  CountingAllocator allocator;
  QelString pattern, text;
  QelStringConstructCStr(&pattern, "a**b*", allocator);
  QelStringConstructCStr(&text, "xAbA", allocator);
  EXPECT_EQ(QelStringSkipStars_(&pattern, 1), 3u);
  EXPECT_EQ(QelStringSkipStars_(&pattern, 4), 5u);
  EXPECT_EQ(QelStringSkipStars_(&pattern, 9), 9u);
  EXPECT_EQ(QelStringFindPatternChar_('a', &text, 0, 0), QelSizeT(-1));
  EXPECT_EQ(QelStringFindPatternChar_('a', &text, 2, QEL_STRING_MATCH_IGNORE_CASE), 3u);
  EXPECT_EQ(QelStringFindPatternChar_('?', &text, 1, 0), 1u);
  EXPECT_EQ(QelStringFindPatternChar_('?', &text, 1, QEL_STRING_MATCH_LITERAL_QUESTION), QelSizeT(-1));
  EXPECT_EQ(QelStringFindPatternChar_('?', &text, 4, 0), QelSizeT(-1));
  EXPECT_EQ(QelCharToLowerAscii('Q'), 'q');
  EXPECT_EQ(QelCharToLowerAscii('@'), '@');
  EXPECT_TRUE(QelCharEqual('Z', 'z', true));
  EXPECT_FALSE(QelCharEqual('Z', 'z', false));
  QelStringDestruct(&text);
  QelStringDestruct(&pattern);
}

}  // namespace

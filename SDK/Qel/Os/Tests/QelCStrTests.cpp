#include "Os/QelCStr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kUntouched = '#';

// Formats into a buffer of `size` bytes that sits inside a larger one filled
// with a marker, so that a write past `size` shows.
struct Formatted {
  int result;
  std::string text;
  bool tailUntouched;
};

Formatted FormatInto(QelSizeT size, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
Formatted FormatInto(QelSizeT size, const char* format, ...) {
  std::vector<char> buffer(size + 16, kUntouched);
  va_list arguments;
  va_start(arguments, format);
  int result = QelVsnprintf(size == 0 ? nullptr : buffer.data(), size, format, arguments);
  va_end(arguments);
  bool tailUntouched = true;
  for (QelSizeT i = size; i < buffer.size(); ++i) {
    tailUntouched = tailUntouched && buffer[i] == kUntouched;
  }
  return {result, size == 0 ? std::string() : std::string(buffer.data()), tailUntouched};
}

struct CutCase {
  QelSizeT size;
  const char* text;
};

TEST(QelSnprintf, CutsAtSizeMinusOneAndReturnsTheFullLength) {
  const CutCase cases[] = {
      {0, ""},                       // nothing written, even with a null buffer
      {1, ""},                       // room for the terminator only
      {4, "abc"},     {6, "abcde"},  // output of exactly size bytes loses its last one
      {7, "abcdef"},                 // output of exactly size - 1 bytes is complete
      {64, "abcdef"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.size);
    Formatted f = FormatInto(c.size, "%s", "abcdef");
    EXPECT_EQ(f.result, 6);
    EXPECT_EQ(f.text, c.text);
    EXPECT_TRUE(f.tailUntouched);
  }
}

TEST(QelSnprintf, SizeZeroWithABufferWritesNothing) {
  char buffer[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  EXPECT_EQ(QelSnprintf(buffer, 0, "%d", 12345), 5);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

#define QEL_TEST_LONG_PREFIX                                                                             \
  "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789" \
  "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789" \
  "0123456789012345678901234567890123456789012345678901234567890123456789"

TEST(QelSnprintf, FormatsTheConversionsTheSystemUses) {
  EXPECT_EQ(FormatInto(64, "%zu", static_cast<QelSizeT>(42)).text, "42");
  EXPECT_EQ(FormatInto(64, "100%%").text, "100%");
  EXPECT_EQ(FormatInto(64, "zip %zu z", static_cast<QelSizeT>(7)).text, "zip 7 z");
  EXPECT_EQ(FormatInto(64, "%lld|%09ld|%-5.3s|", -5LL, 42L, "abcdef").text, "-5|000000042|abc  |");
  EXPECT_EQ(FormatInto(64, "%.*s|%#x|%08lX|%+.6f", 2, "xyz", 255u, 0xBEEFUL, 1.5).text, "xy|0xff|0000BEEF|+1.500000");

  Formatted longFormat = FormatInto(300, QEL_TEST_LONG_PREFIX "%zu", static_cast<QelSizeT>(42));
  ASSERT_GT(sizeof(QEL_TEST_LONG_PREFIX), 256u);
  EXPECT_EQ(longFormat.text, QEL_TEST_LONG_PREFIX "42");
}

// The string code measures first and then formats with the same list.
int MeasureThenFormat(std::string* out, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
int MeasureThenFormat(std::string* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = QelVsnprintf(nullptr, 0, format, arguments);
  std::vector<char> buffer(static_cast<QelSizeT>(length) + 1);
  QelVsnprintf(buffer.data(), buffer.size(), format, arguments);
  va_end(arguments);
  *out = buffer.data();
  return length;
}

TEST(QelVsnprintf, LeavesTheCallersArgumentListUnconsumed) {
  std::string text;
  EXPECT_EQ(MeasureThenFormat(&text, "%s-%d-%s", "first", 2, "third"), 13);
  EXPECT_EQ(text, "first-2-third");
}

struct CopyCase {
  const char* destination;
  const char* source;
  QelSizeT size;
  const char* expected;
  QelSizeT result;
};

TEST(QelCStrCopyBounded, CopiesWhatFitsAndReturnsTheSourceLength) {
  const CopyCase cases[] = {
      {"", "hello", 0, "", 5},     {"", "hello", 1, "", 5},      {"", "hello", 3, "he", 5},
      {"", "hello", 5, "hell", 5}, {"", "hello", 6, "hello", 5}, {"", "", 4, "", 0},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[16];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(QelCStrCopyBounded(buffer, c.source, c.size), c.result);
    EXPECT_EQ(c.size == 0 ? std::string() : std::string(buffer), c.expected);
    EXPECT_EQ(buffer[c.size], kUntouched);
  }
}

TEST(QelCStrAppendBounded, AppendsWithinTheTotalSize) {
  const CopyCase cases[] = {
      {"ab", "cdef", 5, "abcd", 6},
      {"ab", "cdef", 7, "abcdef", 6},
      {"ab", "cdef", 3, "ab", 6},
      {"ab", "", 3, "ab", 2},
      {"", "cdef", 3, "cd", 4},
      {"abcdef", "gh", 3, "abcdef", 5},  // no NUL within the size: untouched, size + source length
      {"ab", "cdef", 0, "ab", 4},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + "+" + c.source + " in " + std::to_string(c.size));
    char buffer[16];
    std::memset(buffer, kUntouched, sizeof buffer);
    std::memcpy(buffer, c.destination, std::strlen(c.destination) + 1);
    const std::string beyondSize(buffer + c.size, sizeof buffer - c.size);
    EXPECT_EQ(QelCStrAppendBounded(buffer, c.source, c.size), c.result);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(std::string(buffer + c.size, sizeof buffer - c.size), beyondSize);
  }
}

struct CompareCase {
  const char* a;
  const char* b;
  int result;
};

TEST(QelCStrCompareNoCase, FoldsOnlyAsciiLettersAndComparesUnsignedBytes) {
  const CompareCase cases[] = {
      {"Hello", "hELLO", 0},     {"a", "B", -1},      {"[", "a", -6},        {"", "", 0},
      {"abc", "ab", 'c'},        {"ab", "ABC", -'c'}, {"@", "`", '@' - '`'}, {"\xC4", "\xE4", 0xC4 - 0xE4},
      {"\xFF", "a", 0xFF - 'a'},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(QelCStrCompareNoCase(c.a, c.b), c.result);
  }
}

TEST(QelCStrCase, ChangesOnlyAsciiLettersInPlace) {
  char upper[] = "Hello, [World] @`{} \xE4z";
  EXPECT_EQ(QelCStrToUpper(upper), upper);
  EXPECT_STREQ(upper, "HELLO, [WORLD] @`{} \xE4Z");
  char lower[] = "Hello, [World] @`{} \xC4Z";
  EXPECT_EQ(QelCStrToLower(lower), lower);
  EXPECT_STREQ(lower, "hello, [world] @`{} \xC4z");
  EXPECT_EQ(QelCharToUpper('q'), 'Q');
  EXPECT_EQ(QelCharToUpper('{'), '{');
  EXPECT_EQ(QelCharToLower('Q'), 'q');
  EXPECT_EQ(QelCharToLower('@'), '@');
  EXPECT_EQ(QelCharToLower('\xC4'), '\xC4');
}

struct FloatCase {
  const char* text;
  double value;
  bool outOfRange;
  QelSizeT consumed;
};

TEST(QelCStrToFloat, ReportsRangeErrorsOnlyThroughTheFlag) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const FloatCase cases64[] = {
      {"1.5", 1.5, false, 3},    {"1e999", kInf, true, 5}, {"-1e999", -kInf, true, 6},
      {"2.5xyz", 2.5, false, 3}, {"abc", 0.0, false, 0},   {"1e-999", 0.0, true, 6},
  };
  for (const FloatCase& c : cases64) {
    SCOPED_TRACE(c.text);
    char* end = nullptr;
    QelBool outOfRange = !c.outOfRange;
    errno = EINVAL;
    EXPECT_EQ(QelCStrToFloat64(c.text, &end, &outOfRange), c.value);
    EXPECT_EQ(outOfRange, c.outOfRange);
    EXPECT_EQ(end, c.text + c.consumed);
    EXPECT_EQ(errno, 0);
  }
  const FloatCase cases32[] = {{"1.5", 1.5, false, 3}, {"1e39", kInf, true, 4}, {"1e-50", 0.0, true, 5}};
  for (const FloatCase& c : cases32) {
    SCOPED_TRACE(c.text);
    char* end = nullptr;
    QelBool outOfRange = !c.outOfRange;
    errno = EINVAL;
    EXPECT_EQ(QelCStrToFloat32(c.text, &end, &outOfRange), static_cast<float>(c.value));
    EXPECT_EQ(outOfRange, c.outOfRange);
    EXPECT_EQ(end, c.text + c.consumed);
    EXPECT_EQ(errno, 0);
  }
  EXPECT_EQ(QelCStrToFloat64("0.25", nullptr, nullptr), 0.25);
}

// Sets the process's LC_NUMERIC, as a host process may, to a locale whose
// decimal separator is a comma. The locale is built for the test so that it
// does not depend on the locales a machine happens to have generated.
class CommaDecimalLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("QelCStrTests-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / "comma.def") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                               "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                                               "grouping -1\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -i '" + (directory_ / "comma.def").string() + "' -f ANSI_X3.4-1968 '" +
                                (directory_ / "comma").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns (non-zero) about the categories left out
    setenv("LOCPATH", directory_.c_str(), 1);
    const bool inForce = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    if (!inForce) {
      GTEST_SKIP() << "localedef could not build a comma-decimal locale";
    }
  }

  void TearDown() override {
    std::setlocale(LC_NUMERIC, "C");
    std::filesystem::remove_all(directory_);
  }

 private:
  std::filesystem::path directory_;
};

TEST_F(CommaDecimalLocale, NumbersParseWithTheDecimalPointWhateverTheLocale) {
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the comma locale is not in force";
  char* end = nullptr;
  const char text[] = "1.5;";
  EXPECT_EQ(QelCStrToFloat64(text, &end, nullptr), 1.5);
  EXPECT_EQ(end, text + 3);
  EXPECT_EQ(QelCStrToFloat32(text, nullptr, nullptr), 1.5f);
}

TEST(QelWCStrToAsciiCStr, KeepsAsciiUnitsAmongTheFirstSizeMinusOne) {
  const char16_t text[] = u"h\u00E9llo \U0001F600!";
  struct {
    QelSizeT size;
    const char* expected;
  } const cases[] = {{1, ""}, {3, "h"}, {4, "hl"}, {32, "hllo !"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[32];
    EXPECT_EQ(QelWCStrToAsciiCStr(buffer, text, c.size), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
  char untouched = kUntouched;
  EXPECT_EQ(QelWCStrToAsciiCStr(&untouched, text, 0), &untouched);
  EXPECT_EQ(untouched, kUntouched);
}

struct FindCase {
  std::string haystack;
  std::string needle;
  std::ptrdiff_t offset;  // -1: not found
};

TEST(QelMemoryFind, FindsTheFirstOccurrence) {
  using namespace std::string_literals;
  const FindCase cases[] = {
      {"", "", 0},          {"abcd", "", 0},         {"abcd", "bc", 1},   {"abcd", "cd", 2},
      {"abcd", "abcd", 0},  {"abcd", "x", -1},       {"ab", "abc", -1},   {"abcabd", "abd", 3},
      {"aaaaab", "aab", 3}, {"a\0b\0c"s, "\0c"s, 3}, {"xyzxyz", "yz", 1}, {std::string(300, 'a') + "b", "ab", 299},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.haystack + "/" + c.needle);
    const void* found = QelMemoryFind(c.haystack.data(), c.haystack.size(), c.needle.data(), c.needle.size());
    EXPECT_EQ(found, c.offset < 0 ? nullptr : c.haystack.data() + c.offset);
  }
}

TEST(QelMemoryFind, AcceptsNullForEmptyRanges) {
  EXPECT_EQ(QelMemoryFind(nullptr, 0, nullptr, 0), nullptr);
  EXPECT_EQ(QelMemoryFind(nullptr, 0, "a", 1), nullptr);
  const char haystack[] = "abc";
  EXPECT_EQ(QelMemoryFind(haystack, 3, nullptr, 0), haystack);
}

TEST(QelMemoryCompare, AnswersTheSignOfTheFirstDifferenceOverUnsignedBytes) {
  EXPECT_EQ(QelMemoryCompare("abc", "abc", 3), 0);
  EXPECT_EQ(QelMemoryCompare("abc", "abd", 2), 0);
  EXPECT_EQ(QelMemoryCompare("a", "z", 1), -1);
  EXPECT_EQ(QelMemoryCompare("z", "a", 1), 1);
  EXPECT_EQ(QelMemoryCompare("\x80", "\x01", 1), 1);
  EXPECT_EQ(QelMemoryCompare(nullptr, nullptr, 0), 0);
}

TEST(QelMemoryMove, HandlesOverlapAndEmptyRanges) {
  char text[] = "abcdef";
  EXPECT_EQ(QelMemoryMove(text + 1, text, 4), text + 1);
  EXPECT_STREQ(text, "aabcdf");
  EXPECT_EQ(QelMemoryMove(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(QelCStrLength("abc"), 3u);
}

struct TokenizerCase {
  const char* text;
  const char* delimiters;
  bool skipLeading;
  bool escapes;
  std::vector<std::string> tokens;
};

std::vector<std::string> Tokens(const TokenizerCase& c) {
  std::string text = c.text;
  QelCStrTokenizer tokenizer;
  QelCStrTokenizerConstruct(&tokenizer, text.data());
  std::vector<std::string> tokens;
  while (char* token = QelCStrTokenizerNext(&tokenizer, c.delimiters, c.skipLeading, c.escapes)) {
    tokens.emplace_back(token);
  }
  EXPECT_EQ(QelCStrTokenizerNext(&tokenizer, c.delimiters, c.skipLeading, c.escapes), nullptr);
  QelCStrTokenizerDestruct(&tokenizer);
  return tokens;
}

TEST(QelCStrTokenizer, SplitsInPlace) {
  const TokenizerCase cases[] = {
      {"a,,b", ",", false, false, {"a", "", "b"}},
      {"a,,b", ",", true, false, {"a", "b"}},
      {"a,b,", ",", false, false, {"a", "b", ""}},
      {",a", ",", false, false, {"", "a"}},
      {",a", ",", true, false, {"a"}},
      {"", ",", false, false, {""}},
      {"", ",", true, false, {}},
      {",,,", ",", true, false, {}},
      {"x y\tz", " \t", false, false, {"x", "y", "z"}},
      {"a\xFF"
       "b",
       "\xFF",
       false,
       false,
       {"a", "b"}},
      {"a\\,b,c", ",", false, true, {"a,b", "c"}},
      {"ab\\", ",", false, true, {"ab"}},
      {"a\\\\b", ",", false, true, {"a\\b"}},
      {"a\\,b", ",", false, false, {"a\\", "b"}},
      {",\\,a", ",", true, true, {",a"}},
      {"a\\,b,c\\,d,e", ",", false, true, {"a,b", "c,d", "e"}},
      {"\\\\\\,,", ",", false, true, {"\\,", ""}},
  };
  for (const TokenizerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" skip=" << c.skipLeading << " escapes=" << c.escapes);
    EXPECT_EQ(Tokens(c), c.tokens);
  }
}

TEST(QelCStrTokenizer, TokensPointIntoTheText) {
  char text[] = "key=value";
  QelCStrTokenizer tokenizer;
  QelCStrTokenizerConstruct(&tokenizer, text);
  EXPECT_EQ(QelCStrTokenizerNext(&tokenizer, "=", false, false), text);
  EXPECT_EQ(QelCStrTokenizerNext(&tokenizer, "=", false, false), text + 4);
  EXPECT_EQ(tokenizer.cursor, nullptr);

  QelCStrTokenizerConstruct(&tokenizer, nullptr);
  EXPECT_EQ(QelCStrTokenizerNext(&tokenizer, "=", true, true), nullptr);
}

}  // namespace

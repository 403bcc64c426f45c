#include "Os/QelTimeFields.h"
#include "Os/QelTimeInline.h"
#include "Os/QelTimeRange.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr QelTime kSecond = 1000000000;
constexpr QelTime kMinute = 60 * kSecond;
constexpr QelTime kHour = 60 * kMinute;
constexpr QelTime kDay = 24 * kHour;

std::string Duration(QelTime duration) {
  char buffer[64];
  return QelTimeFormatDuration(duration, buffer, sizeof buffer);
}

// Runs with SHELL unset (the "us" unit) and puts it back afterwards.
class QelTimeDuration : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* shell = std::getenv("SHELL");
    if (shell != nullptr) saved_ = shell;
    hadShell_ = shell != nullptr;
    unsetenv("SHELL");
    ASSERT_TRUE(QelTimeInitialize());
  }
  void TearDown() override {
    if (hadShell_) setenv("SHELL", saved_.c_str(), 1);
    QelTimeInitialize();
  }

 private:
  bool hadShell_ = false;
  std::string saved_;
};

TEST_F(QelTimeDuration, OneOrTwoUnitsWithThreeDigitsCutNotRounded) {
  const struct {
    QelTime duration;
    const char* text;
  } cases[] = {
      {0, "0 ns"},
      {999, "999 ns"},
      {1000, "1.00 us"},
      {1999, "1.99 us"},
      {12345, "12.3 us"},
      {999999, "999 us"},
      {1234567, "1.23 ms"},
      {999999999, "999 ms"},
      {kSecond, "1.00 s"},
      {59 * kSecond + 999999999, "59.9 s"},
      {61 * kSecond, "1 m 1 s"},
      {3661 * kSecond, "1 h 1 m"},
      {25 * kHour, "1 d 1 h"},
      {99 * kDay + 23 * kHour, "99 d 23 h"},
      {100 * kDay, "100 d"},
      {-1500, "-1.50 us"},
      {-61 * kSecond, "-1 m 1 s"},
      {INT64_MIN, "-106751 d"},
      {INT64_MAX, "106751 d"},
  };
  for (const auto& c : cases) EXPECT_EQ(Duration(c.duration), c.text) << c.duration;
}

TEST_F(QelTimeDuration, MicrosecondsUseTheMicroSignWhenShellIsSet) {
  setenv("SHELL", "/bin/sh", 1);
  ASSERT_TRUE(QelTimeInitialize());
  EXPECT_EQ(Duration(1000), "1.00 \xC2\xB5s");
}

TEST_F(QelTimeDuration, SmallBuffersAreCutAndTerminated) {
  char buffer[4] = "xyz";
  EXPECT_STREQ(QelTimeFormatDuration(-1500, buffer, sizeof buffer), "-1.");
  char one[1] = {'x'};
  EXPECT_STREQ(QelTimeFormatDuration(-1500, one, 1), "");
  EXPECT_EQ(QelTimeFormatDuration(5, nullptr, 0), nullptr);
}

struct Fields {
  int year, month, day, hour, minute, second;
  QelInt64 nanoseconds;
};

Fields Read(const QelTimeFields& f) {
  return {f.year, f.month, f.day, f.hour, f.minute, f.second, QelTimeFieldsGetNanoseconds(&f)};
}

bool operator==(const Fields& a, const Fields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.nanoseconds == b.nanoseconds;
}

std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':' << f.second << '+'
             << f.nanoseconds << "ns";
}

TEST(QelTimeFields, Iso8601TextsParseToUtc) {
  const struct {
    const char* text;
    bool parses;
    Fields utc;
  } cases[] = {
      {"2016-02-29T12:00:00Z", true, {2016, 2, 29, 12, 0, 0, 0}},
      {"2016-02-29 12:00:00.5+01:00", true, {2016, 2, 29, 11, 0, 0, 500000000}},
      {"2016-02-29T12:00:00.123456789123Z", true, {2016, 2, 29, 12, 0, 0, 123456789}},
      {"2016-02-29T12:00:00.Z", true, {2016, 2, 29, 12, 0, 0, 0}},
      {"2016-03-01T01:30:00+0200", true, {2016, 2, 29, 23, 30, 0, 0}},
      {"2016-02-29T23:00:00-01", true, {2016, 3, 1, 0, 0, 0, 0}},
      {"2016-02-29T23:00:00-01:30", true, {2016, 3, 1, 0, 30, 0, 0}},
      {"2016-12-31T23:59:60Z", true, {2016, 12, 31, 23, 59, 60, 0}},
      {"2015-02-29T12:00:00Z", false, {}},
      {"2016-02-29T24:00:00Z", false, {}},
      {"2016-02-29T12:00:00", false, {}},
      {"2016-2-29T12:00:00Z", false, {}},
      {"2016-02-29X12:00:00Z", false, {}},
      {"2016-02-29T12:00:00Zjunk", false, {}},
      {"2016-02-29T12:00:00+1", false, {}},
      {"2016-02-29T12:00:00+01:3", false, {}},
      {"2016-02-29T12:00:00+01:", false, {}},
      {"2016-02-29T12:00:00+013", false, {}},
      {"+016-02-29T12:00:00Z", false, {}},
      {"2016-02-29T12:60:00Z", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    QelTimeFields fields;
    const QelTimeFields* parsed = QelTimeFieldsConstructFromCStr(&fields, c.text);
    EXPECT_EQ(parsed != nullptr, c.parses) << c.text;
    if (parsed != nullptr && c.parses) {
      EXPECT_EQ(Read(fields), c.utc) << c.text;
    }
  }
}

TEST(QelTimeFields, ConstructValidatesEveryComponent) {
  const struct {
    Fields f;
    bool valid;
  } cases[] = {
      {{2016, 2, 29, 0, 0, 0, 0}, true},  {{2015, 2, 29, 0, 0, 0, 0}, false},
      {{2000, 2, 29, 0, 0, 0, 0}, true},  {{1900, 2, 29, 0, 0, 0, 0}, false},
      {{2016, 4, 31, 0, 0, 0, 0}, false}, {{2016, 4, 30, 23, 59, 60, 999999999}, true},
      {{2016, 1, 1, 0, 0, 61, 0}, false}, {{2016, 1, 1, 0, 0, 0, 1000000000}, false},
      {{2016, 1, 1, 24, 0, 0, 0}, false}, {{2016, 1, 1, 0, 60, 0, 0}, false},
      {{2016, 1, 1, -1, 0, 0, 0}, false}, {{2016, 1, 1, 0, 0, 0, -1}, false},
      {{2016, 0, 1, 0, 0, 0, 0}, false},  {{2016, 13, 1, 0, 0, 0, 0}, false},
      {{2016, 1, 0, 0, 0, 0, 0}, false},  {{-4, 2, 29, 0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    QelTimeFields fields;
    const bool built = QelTimeFieldsConstruct(&fields, c.f.year, c.f.month, c.f.day, c.f.hour, c.f.minute, c.f.second,
                                              c.f.nanoseconds) != nullptr;
    EXPECT_EQ(built, c.valid) << c.f;
    if (built) {
      EXPECT_EQ(fields.dayOfWeek, 0);
      EXPECT_EQ(fields.millisecond, c.f.nanoseconds / 1000000);
    }
  }
}

TEST(QelTimeFields, GetTimeRefusesWhatTheCalendarCannotHold) {
  QelTimeFields fields;
  ASSERT_NE(QelTimeFieldsConstruct(&fields, 2016, 12, 31, 23, 59, 60, 0), nullptr);
  EXPECT_EQ(QelTimeFieldsGetTime(&fields), QEL_TIME_INFINITE);
  const int years[] = {1600, 30828};
  for (int year : years) {
    ASSERT_NE(QelTimeFieldsConstruct(&fields, year, 1, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(QelTimeFieldsGetTime(&fields), QEL_TIME_INFINITE) << year;
  }
  // Within the calendar but beyond 64-bit nanoseconds: no wrap-around.
  ASSERT_NE(QelTimeFieldsConstruct(&fields, 2263, 1, 1, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(QelTimeFieldsGetTime(&fields), QEL_TIME_INFINITE);
  ASSERT_NE(QelTimeFieldsConstruct(&fields, 1601, 1, 1, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(QelTimeFieldsGetTime(&fields), QEL_TIME_INFINITE);
  ASSERT_NE(QelTimeFieldsConstruct(&fields, 1970, 1, 1, 0, 0, 1, 5), nullptr);
  EXPECT_EQ(QelTimeFieldsGetTime(&fields), kSecond + 5);
}

TEST(QelTimeFields, TimesConvertToFieldsAndBack) {
  const struct {
    QelTime time;
    Fields utc;
    int dayOfWeek;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}, 4},
      {951782400 * kSecond + 5, {2000, 2, 29, 0, 0, 0, 5}, 2},
      {-1, {1970, 1, 1, 0, 0, 0, -1}, 4},
      {-1000150, {1969, 12, 31, 23, 59, 59, 999000000 - 150}, 3},
      {INT64_MAX - 1, {2262, 4, 11, 23, 47, 16, 854775806}, 5},
      {INT64_MIN, {1677, 9, 21, 0, 12, 43, 145224192}, 2},
  };
  for (const auto& c : cases) {
    QelTimeFields fields;
    ASSERT_NE(QelTimeFieldsConstructFromTime(&fields, c.time), nullptr);
    EXPECT_EQ(Read(fields), c.utc) << c.time;
    EXPECT_EQ(fields.dayOfWeek, c.dayOfWeek) << c.time;
    EXPECT_EQ(QelTimeFieldsGetTime(&fields), c.time);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const auto time = static_cast<QelTime>(random() >> 1) * (i % 2 == 0 ? 1 : -1);
    QelTimeFields fields;
    ASSERT_NE(QelTimeFieldsConstructFromTime(&fields, time), nullptr);
    ASSERT_EQ(QelTimeFieldsGetTime(&fields), time);
  }
}

TEST(QelTimeFields, LocalFieldsFollowTheTimeZone) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  QelTimeFields winter, summer;
  ASSERT_NE(QelTimeFieldsConstructLocalFromTime(&winter, 1451649600 * kSecond + 7), nullptr);  // 2016-01-01 12:00 UTC
  EXPECT_EQ(Read(winter), (Fields{2016, 1, 1, 13, 0, 0, 7}));
  ASSERT_NE(QelTimeFieldsConstructLocalFromTime(&summer, 1467374400 * kSecond), nullptr);  // 2016-07-01 12:00 UTC
  EXPECT_EQ(Read(summer), (Fields{2016, 7, 1, 14, 0, 0, 0}));
  EXPECT_EQ(summer.dayOfWeek, 5);
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(QelTimeFields, ComparisonIgnoresTheDayOfWeek) {
  QelTimeFields a, b;
  ASSERT_NE(QelTimeFieldsConstruct(&a, 2016, 2, 29, 12, 0, 0, 5), nullptr);
  b = a;
  b.dayOfWeek = 3;
  EXPECT_TRUE(QelTimeFieldsEqual(&a, &b));
  EXPECT_FALSE(QelTimeFieldsLess(&a, &b));
  b.nanoseconds = 6;
  EXPECT_TRUE(QelTimeFieldsLess(&a, &b));
  b = a;
  b.month = 1;
  b.day = 31;
  EXPECT_TRUE(QelTimeFieldsLess(&b, &a));
  EXPECT_FALSE(QelTimeFieldsEqual(&a, &b));
}

TEST(QelTimeFields, FormatNeedsRoomForTheWholeText) {
  QelTimeFields fields;
  ASSERT_NE(QelTimeFieldsConstruct(&fields, 2016, 2, 29, 12, 0, 0, 5000000), nullptr);
  char buffer[24];
  EXPECT_EQ(QelTimeFieldsFormat(&fields, buffer, 23), nullptr);
  EXPECT_STREQ(buffer, "2016-02-29 12:00:00.00");
  EXPECT_EQ(QelTimeFieldsFormat(&fields, buffer, 24), buffer);
  EXPECT_STREQ(buffer, "2016-02-29 12:00:00.005");
}

TEST(QelTime, ConversionsSaturateInsteadOfWrapping) {
  EXPECT_EQ(QelTimeFromMilliseconds(1500), 1500000000);
  EXPECT_EQ(QelTimeFromSeconds(-2), -2 * kSecond);
  EXPECT_EQ(QelTimeFromSeconds(9223372037), QEL_TIME_INFINITE);
  EXPECT_EQ(QelTimeFromSeconds(-9223372037), QEL_TIME_INFINITE);
  EXPECT_EQ(QelTimeFromMilliseconds(INT64_MAX), QEL_TIME_INFINITE);
  EXPECT_EQ(QelTimeFromFileTime(116444736000000000ULL), 0);
  EXPECT_EQ(QelTimeFromFileTime(116444736000000001ULL), 100);
  EXPECT_EQ(QelTimeFromFileTime(0), QEL_TIME_INFINITE);
  EXPECT_EQ(QelTimeFromFileTime(UINT64_MAX), QEL_TIME_INFINITE);
  EXPECT_EQ(QelTimeToFileTime(0), 116444736000000000ULL);
  EXPECT_EQ(QelTimeToFileTime(-199), 116444736000000000ULL - 1);
  EXPECT_EQ(QelTimeFromFileTime(QelTimeToFileTime(123456789 * kSecond + 300)), 123456789 * kSecond + 300);
}

TEST(QelTime, ClocksRead) {
  ASSERT_TRUE(QelTimeInitialize());
  const QelTime first = QelTimeGetCurrentMonotonicTime();
  EXPECT_GE(QelTimeGetCurrentMonotonicTime(), first);
  // Some time after 2020 and before 2200.
  EXPECT_GT(QelTimeGetCurrentWallClockTime(), 1577836800 * kSecond);
  EXPECT_LT(QelTimeGetCurrentWallClockTime(), 7258118400 * kSecond);
}

TEST(QelTimeRange, VectorsCopyAndCompareRanges) {
  qel::test::CountingAllocator allocator;
  const QelTimeRange range = {kSecond / 30, kSecond / 5};
  QelVector_QelTimeRange a, b;
  ASSERT_NE(QelVector_QelTimeRangeConstructN(&a, 3, &range, allocator), nullptr);
  ASSERT_NE(QelVector_QelTimeRangeConstructCopy(&b, &a), nullptr);
  EXPECT_TRUE(QelVector_QelTimeRangeEqual(&a, &b));
  QelVector_QelTimeRangeAt(&b, 1)->maximum = kSecond;
  EXPECT_FALSE(QelVector_QelTimeRangeEqual(&a, &b));
  QelVector_QelTimeRangeDestruct(&b);
  QelVector_QelTimeRangeDestruct(&a);
}

TEST(QelTimeRange, HelpersReadByPositionSwapAndTestTheEnd) {
  QelTimeRange longer = {kSecond / 5, kSecond / 30};
  QelTimeRange fixed = {kSecond / 15, kSecond / 15};
  EXPECT_EQ(QelTimeRangeGetBegin(&longer), kSecond / 5);
  EXPECT_EQ(QelTimeRangeGetEnd(&longer), kSecond / 30);
  EXPECT_FALSE(QelTimeRangeEqual(&longer, &fixed));
  QelTimeRangeSwap(&longer, &fixed);
  EXPECT_EQ(QelTimeRangeGetBegin(&fixed), kSecond / 5);
  EXPECT_EQ(QelTimeRangeGetEnd(&longer), kSecond / 15);
  const QelTimeRange copy = fixed;
  EXPECT_TRUE(QelTimeRangeEqual(&copy, &fixed));
  // The end itself is not before the end.
  EXPECT_TRUE(QelTimeRangeEndsBefore(&fixed, kSecond / 30 + 1));
  EXPECT_FALSE(QelTimeRangeEndsBefore(&fixed, kSecond / 30));
}

}  // namespace

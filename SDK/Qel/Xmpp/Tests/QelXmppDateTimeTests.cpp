#include "Xmpp/QelXmppDateTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr QelTime kSecond = 1000000000;

struct DateTimeParseCase {
  const char* text;
  bool ok;
  QelTime time;
};

TEST(QelXmppDateTime, ParsesFieldsFractionsAndZones) {
  constexpr QelTime kNewYear2016 = 1451606400LL * kSecond;
  constexpr QelTime kLeapNoon = (1451606400LL + 59 * 86400 + 12 * 3600) * kSecond;
  const DateTimeParseCase cases[] = {
      {"2016-01-01T00:00:00Z", true, kNewYear2016},
      {"2016-02-29T12:00:00Z", true, kLeapNoon},
      {"2016-03-01T00:00:00+12:00", true, kLeapNoon},
      {"2016-03-01T00:00:00+1200", true, kLeapNoon},
      {"2016-03-01T00:00:00+12", true, kLeapNoon},
      {"2016-02-29T11:30:00-00:30", true, kLeapNoon},
      {"2016-01-01T00:00:00.5Z", true, kNewYear2016 + 500000000},
      {"2016-01-01T00:00:00.1234567891Z", true, kNewYear2016 + 123456789},
      {"2016-01-01T00:00:00.Z", true, kNewYear2016},
      {"2015-12-31T24:00:00Z", true, kNewYear2016},
      {"2015-12-31T23:59:60Z", true, kNewYear2016},
      {"2000-02-29T00:00:00Z", true, 951782400LL * kSecond},
      {"2100-03-01T00:00:00Z", true, 4107542400LL * kSecond},
      {"1970-01-01T00:00:00Z", true, 0},
      {"1969-12-31T23:59:59Z", false, 0},
      {"2016-01-01T00:00:00", false, 0},
      {"2016-01-01T00:00:00Zx", false, 0},
      {"2016-13-01T00:00:00Z", false, 0},
      {"2016-01-32T00:00:00Z", false, 0},
      {"2016-01-01T25:00:00Z", false, 0},
      {"2016-01-01T00:60:00Z", false, 0},
      {"2016-01-01T00:00:61Z", false, 0},
      {"2016-1-01T00:00:00Z", false, 0},
      {"2016-01-01 00:00:00Z", false, 0},
      {"2016-01-01T00:00:00+1", false, 0},
      {"2016-01-01T00:00:00+12:3", false, 0},
      {"+016-01-01T00:00:00Z", false, 0},
      {"2263-01-01T00:00:00Z", false, 0},
      {"9999-12-31T23:59:59Z", false, 0},
      {"", false, 0},
  };
  for (const DateTimeParseCase& c : cases) {
    QelTime time = -1;
    const QelTime* result = QelXmppDateTimeParse(&time, c.text);
    EXPECT_EQ(result != nullptr, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(time, c.time) << c.text;
    }
  }
}

TEST(QelXmppDateTime, FormatsWholeSecondsAndCutsToTheBuffer) {
  char buffer[32];
  EXPECT_STREQ(QelXmppDateTimeFormat(1451606400LL * kSecond + 999999999, buffer, sizeof buffer),
               "2016-01-01T00:00:00Z");
  EXPECT_STREQ(QelXmppDateTimeFormat(0, buffer, sizeof buffer), "1970-01-01T00:00:00Z");
  EXPECT_STREQ(QelXmppDateTimeFormat(-1, buffer, sizeof buffer), "1969-12-31T23:59:59Z");
  EXPECT_STREQ(QelXmppDateTimeFormat(1451606400LL * kSecond, buffer, 11), "2016-01-01");
  char untouched[1] = {'x'};
  QelXmppDateTimeFormat(0, untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
}

TEST(QelXmppDateTime, EveryRepresentableDayRoundTrips) {
  char buffer[32];
  // 106750 days reach April 2262, the end of the nanosecond count.
  for (QelInt64 day = 0; day < 106750; ++day) {
    const QelTime time = (day * 86400 + 3723) * kSecond;
    QelXmppDateTimeFormat(time, buffer, sizeof buffer);
    QelTime back = 0;
    ASSERT_NE(QelXmppDateTimeParse(&back, buffer), nullptr) << buffer;
    ASSERT_EQ(back, time) << buffer;
  }
}

}  // namespace

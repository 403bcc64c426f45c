#include "Xmpp/QelXmppDateTime.h"

#include <cstdio>

namespace {

constexpr QelInt64 kXmppDateTimeNanosecondsPerSecond = 1000000000;
constexpr QelInt64 kXmppDateTimeSecondsPerDay = 86400;

// Days from 1970-01-01 to the Gregorian date, counting eras of 400 years so
// that the arithmetic needs no tables and no platform calendar.
QelInt64 XmppDateTimeDaysFromCivil(QelInt64 year, QelInt month, QelInt day) {
  year -= month <= 2 ? 1 : 0;
  const QelInt64 era = (year >= 0 ? year : year - 399) / 400;
  const QelInt64 yearOfEra = year - era * 400;
  const QelInt64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const QelInt64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct XmppCivilDate {
  QelInt64 year;
  QelInt month;
  QelInt day;
};

XmppCivilDate XmppDateTimeCivilFromDays(QelInt64 days) {
  days += 719468;
  const QelInt64 era = (days >= 0 ? days : days - 146096) / 146097;
  const QelInt64 dayOfEra = days - era * 146097;
  const QelInt64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const QelInt64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const QelInt64 monthIndex = (5 * dayOfYear + 2) / 153;
  const QelInt day = static_cast<QelInt>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const QelInt month = static_cast<QelInt>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Reads exactly `width` decimal digits.
bool XmppDateTimeReadField(const char*& text, int width, QelInt* value) {
  QelInt result = 0;
  for (int i = 0; i < width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  text += width;
  *value = result;
  return true;
}

bool XmppDateTimeReadBounded(const char*& text, int width, QelInt low, QelInt high, QelInt* value) {
  return XmppDateTimeReadField(text, width, value) && *value >= low && *value <= high;
}

bool XmppDateTimeExpect(const char*& text, char c) {
  if (*text != c) return false;
  ++text;
  return true;
}

// The first nine digits count, padded on the right; further digits are skipped.
QelInt XmppDateTimeReadFraction(const char*& text) {
  QelInt nanoseconds = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    if (digits < 9) nanoseconds = nanoseconds * 10 + (*text - '0');
  }
  for (; digits < 9; ++digits) nanoseconds *= 10;
  return nanoseconds;
}

bool XmppDateTimeReadZone(const char*& text, QelInt* hours, QelInt* minutes) {
  *hours = 0;
  *minutes = 0;
  if (XmppDateTimeExpect(text, 'Z')) return true;
  const char sign = *text;
  if (sign != '+' && sign != '-') return false;
  ++text;
  QelInt value = 0;
  const char* start = text;
  if (XmppDateTimeReadField(start, 4, &value)) {
    text = start;
    *hours = value / 100;
    *minutes = value % 100;
  } else {
    if (!XmppDateTimeReadField(text, 2, hours)) return false;
    if (XmppDateTimeExpect(text, ':') && !XmppDateTimeReadField(text, 2, minutes)) return false;
  }
  if (sign == '-') {
    *hours = -*hours;
    *minutes = -*minutes;
  }
  return true;
}

}  // namespace

QelTime* QelXmppDateTimeParse(QelTime* out, const char* text) {
  if (text == nullptr) return nullptr;
  QelInt year, month, day, hour, minute, second;
  if (!XmppDateTimeReadField(text, 4, &year) || !XmppDateTimeExpect(text, '-') ||
      !XmppDateTimeReadBounded(text, 2, 1, 12, &month) || !XmppDateTimeExpect(text, '-') ||
      !XmppDateTimeReadBounded(text, 2, 1, 31, &day) || !XmppDateTimeExpect(text, 'T') ||
      !XmppDateTimeReadBounded(text, 2, 0, 24, &hour) || !XmppDateTimeExpect(text, ':') ||
      !XmppDateTimeReadBounded(text, 2, 0, 59, &minute) || !XmppDateTimeExpect(text, ':') ||
      !XmppDateTimeReadBounded(text, 2, 0, 60, &second)) {
    return nullptr;
  }
  const QelInt nanoseconds = XmppDateTimeExpect(text, '.') ? XmppDateTimeReadFraction(text) : 0;
  QelInt zoneHours, zoneMinutes;
  if (!XmppDateTimeReadZone(text, &zoneHours, &zoneMinutes) || *text != '\0') return nullptr;
  return QelXmppDateTimeCompose(out, year, month, day, hour, minute, second, nanoseconds, zoneHours, zoneMinutes);
}

QelTime* QelXmppDateTimeCompose(QelTime* out, QelInt year, QelInt month, QelInt day, QelInt hour, QelInt minute,
                                QelInt second, QelInt nanoseconds, QelInt zoneHours, QelInt zoneMinutes) {
  if (year < 1970 || month < 1 || month > 12) return nullptr;
  const QelInt64 days = XmppDateTimeDaysFromCivil(year, month, day);
  const QelInt64 seconds = ((days * 24 + hour - zoneHours) * 60 + minute - zoneMinutes) * 60 + second;
  // Beyond 2262 the nanosecond count no longer fits.
  QelInt64 time;
  if (__builtin_mul_overflow(seconds, kXmppDateTimeNanosecondsPerSecond, &time) ||
      __builtin_add_overflow(time, static_cast<QelInt64>(nanoseconds), &time)) {
    return nullptr;
  }
  *out = time;
  return out;
}

char* QelXmppDateTimeFormat(QelTime time, char* buffer, QelSizeT size) {
  if (size == 0) return buffer;
  // Floor division, so that times before 1970 land on the right second.
  QelInt64 seconds = time / kXmppDateTimeNanosecondsPerSecond;
  if (time % kXmppDateTimeNanosecondsPerSecond < 0) --seconds;
  QelInt64 days = seconds / kXmppDateTimeSecondsPerDay;
  QelInt64 secondOfDay = seconds % kXmppDateTimeSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kXmppDateTimeSecondsPerDay;
    --days;
  }
  const XmppCivilDate date = XmppDateTimeCivilFromDays(days);
  std::snprintf(buffer, size, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(date.year), date.month,
                date.day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60));
  return buffer;
}

// Calendar arithmetic on the proleptic Gregorian calendar, counted in days
// from 1970-01-01, without the C library's time-zone state for UTC.
#include "Os/QelTimeFields.h"

#include "Os/QelCStr.h"

#include <cstring>
#include <ctime>

namespace {

constexpr QelInt64 kTimeFieldsNanosecondsPerMillisecond = 1000000;
constexpr QelInt64 kMillisecondsPerDay = 86400000;
// The calendar range that the system's file-time conversions accept.
constexpr QelInt kFirstYear = 1601;
constexpr QelInt kLastYear = 30827;

constexpr QelInt64 FloorDivide(QelInt64 a, QelInt64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

constexpr bool IsLeapYear(QelInt64 year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr QelInt DaysInMonth(QelInt64 year, QelInt month) {
  constexpr QelInt kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (a year starts in March here, so that the
// leap day ends it).
constexpr QelInt64 DaysFromCivil(QelInt64 year, QelInt month, QelInt day) {
  year -= month <= 2;
  const QelInt64 era = FloorDivide(year, 400);
  const QelInt64 yearOfEra = year - era * 400;
  const QelInt64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const QelInt64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  QelInt64 year;
  QelInt month;
  QelInt day;
};

constexpr CivilDate CivilFromDays(QelInt64 days) {
  days += 719468;
  const QelInt64 era = FloorDivide(days, 146097);
  const QelInt64 dayOfEra = days - era * 146097;
  const QelInt64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const QelInt64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const QelInt64 shiftedMonth = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<QelInt>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<QelInt>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(CivilFromDays(DaysFromCivil(2016, 2, 29)).day == 29);

bool Validate(QelInt year, QelInt month, QelInt day, QelInt hour, QelInt minute, QelInt second, QelInt64 nanoseconds) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  return static_cast<QelUint>(hour) <= 23 && static_cast<QelUint>(minute) <= 59 && static_cast<QelUint>(second) <= 60 &&
         static_cast<QelUint64>(nanoseconds) <= 999999999;
}

void StoreDate(QelTimeFields* fields, QelInt64 days) {
  const CivilDate date = CivilFromDays(days);
  fields->year = static_cast<QelUint16>(date.year);
  fields->month = static_cast<QelUint16>(date.month);
  fields->day = static_cast<QelUint16>(date.day);
  const QelInt64 fromSunday = days + 4;  // 1970-01-01 was a Thursday
  fields->dayOfWeek = static_cast<QelUint16>(fromSunday - FloorDivide(fromSunday, 7) * 7);
}

// Reads exactly `count` decimal digits.
bool ReadDigits(const char** text, int count, QelInt* value) {
  QelInt result = 0;
  for (int i = 0; i < count; ++i) {
    const char c = (*text)[i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *text += count;
  *value = result;
  return true;
}

bool ReadDigitsThen(const char** text, int count, QelInt* value, const char* followers) {
  if (!ReadDigits(text, count, value) || **text == '\0' || std::strchr(followers, **text) == nullptr) return false;
  ++*text;
  return true;
}

// ".fraction": the first nine digits count, later ones are skipped.
QelInt64 ReadFraction(const char** text) {
  QelInt64 nanoseconds = 0;
  int digits = 0;
  for (; **text >= '0' && **text <= '9'; ++*text, ++digits) {
    if (digits < 9) nanoseconds = nanoseconds * 10 + (**text - '0');
  }
  for (; digits < 9; ++digits) nanoseconds *= 10;
  return nanoseconds;
}

// "Z", "±hhmm", "±hh" or "±hh:mm" ending the text; the offset in seconds east of UTC.
bool ReadZone(const char* text, QelInt64* offsetSeconds) {
  if (text[0] == 'Z') {
    *offsetSeconds = 0;
    return text[1] == '\0';
  }
  if (text[0] != '+' && text[0] != '-') return false;
  const QelInt64 sign = text[0] == '-' ? -1 : 1;
  ++text;
  QelInt hours = 0, minutes = 0;
  if (!ReadDigits(&text, 2, &hours)) return false;
  const bool colon = *text == ':';
  if (colon) ++text;
  if ((colon || *text != '\0') && !ReadDigits(&text, 2, &minutes)) return false;
  *offsetSeconds = sign * (hours * 3600 + minutes * 60);
  return *text == '\0';
}

}  // namespace

QelTimeFields* QelTimeFieldsConstruct(QelTimeFields* fields, QelInt year, QelInt month, QelInt day, QelInt hour,
                                      QelInt minute, QelInt second, QelInt64 nanoseconds) {
  if (!Validate(year, month, day, hour, minute, second, nanoseconds)) return nullptr;
  *fields = QelTimeFields{};
  fields->year = static_cast<QelUint16>(year);
  fields->month = static_cast<QelUint16>(month);
  fields->day = static_cast<QelUint16>(day);
  fields->hour = static_cast<QelUint16>(hour);
  fields->minute = static_cast<QelUint16>(minute);
  fields->second = static_cast<QelUint16>(second);
  fields->millisecond = static_cast<QelUint16>(nanoseconds / kTimeFieldsNanosecondsPerMillisecond);
  fields->nanoseconds = static_cast<QelInt>(nanoseconds % kTimeFieldsNanosecondsPerMillisecond);
  return fields;
}

// The calendar fields come from the whole milliseconds toward zero, the rest
// stays in nanoseconds (negative before 1970), so that every time converts
// back to itself.
QelTimeFields* QelTimeFieldsConstructFromTime(QelTimeFields* fields, QelTime time) {
  const QelInt64 milliseconds = time / kTimeFieldsNanosecondsPerMillisecond;
  const QelInt64 days = FloorDivide(milliseconds, kMillisecondsPerDay);
  QelInt64 ofDay = milliseconds - days * kMillisecondsPerDay;
  StoreDate(fields, days);
  fields->millisecond = static_cast<QelUint16>(ofDay % 1000);
  ofDay /= 1000;
  fields->second = static_cast<QelUint16>(ofDay % 60);
  fields->minute = static_cast<QelUint16>(ofDay / 60 % 60);
  fields->hour = static_cast<QelUint16>(ofDay / 3600);
  fields->nanoseconds = static_cast<QelInt>(time - milliseconds * kTimeFieldsNanosecondsPerMillisecond);
  return fields;
}

QelTimeFields* QelTimeFieldsConstructLocalFromTime(QelTimeFields* fields, QelTime time) {
  const QelInt64 milliseconds = time / kTimeFieldsNanosecondsPerMillisecond;
  const auto seconds = static_cast<time_t>(FloorDivide(milliseconds, 1000));
  tm local;
  if (localtime_r(&seconds, &local) == nullptr) return nullptr;
  fields->year = static_cast<QelUint16>(local.tm_year + 1900);
  fields->month = static_cast<QelUint16>(local.tm_mon + 1);
  fields->dayOfWeek = static_cast<QelUint16>(local.tm_wday);
  fields->day = static_cast<QelUint16>(local.tm_mday);
  fields->hour = static_cast<QelUint16>(local.tm_hour);
  fields->minute = static_cast<QelUint16>(local.tm_min);
  fields->second = static_cast<QelUint16>(local.tm_sec);
  fields->millisecond = static_cast<QelUint16>(milliseconds - QelInt64{seconds} * 1000);
  fields->nanoseconds = static_cast<QelInt>(time - milliseconds * kTimeFieldsNanosecondsPerMillisecond);
  return fields;
}

QelTime QelTimeFieldsGetTime(const QelTimeFields* fields) {
  if (fields->year < kFirstYear || fields->year > kLastYear || fields->month < 1 || fields->month > 12 ||
      fields->day < 1 || fields->day > DaysInMonth(fields->year, fields->month) || fields->hour > 23 ||
      fields->minute > 59 || fields->second > 59 || fields->millisecond > 999) {
    return QEL_TIME_INFINITE;
  }
  const QelInt64 seconds = DaysFromCivil(fields->year, fields->month, fields->day) * 86400 + fields->hour * 3600 +
                           fields->minute * 60 + fields->second;
  const __int128 nanoseconds =
      (static_cast<__int128>(seconds) * 1000 + fields->millisecond) * kTimeFieldsNanosecondsPerMillisecond +
      fields->nanoseconds;
  if (nanoseconds >= INT64_MAX || nanoseconds < INT64_MIN) return QEL_TIME_INFINITE;
  return static_cast<QelTime>(nanoseconds);
}

QelTimeFields* QelTimeFieldsConstructFromCStr(QelTimeFields* fields, const char* text) {
  QelInt year, month, day, hour, minute, second;
  if (!ReadDigitsThen(&text, 4, &year, "-") || !ReadDigitsThen(&text, 2, &month, "-") || month < 1 || month > 12 ||
      !ReadDigitsThen(&text, 2, &day, "T ") || day < 1 || day > 31 || !ReadDigitsThen(&text, 2, &hour, ":") ||
      hour > 24 || !ReadDigitsThen(&text, 2, &minute, ":") || minute > 59 || !ReadDigits(&text, 2, &second) ||
      second > 60) {
    return nullptr;
  }
  QelInt64 nanoseconds = 0;
  if (*text == '.') {
    ++text;
    nanoseconds = ReadFraction(&text);
  }
  QelInt64 offsetSeconds;
  if (!ReadZone(text, &offsetSeconds)) return nullptr;
  if (offsetSeconds == 0) return QelTimeFieldsConstruct(fields, year, month, day, hour, minute, second, nanoseconds);

  QelTimeFields local;
  if (QelTimeFieldsConstruct(&local, year, month, day, hour, minute, second, nanoseconds) == nullptr) return nullptr;
  const QelTime time = QelTimeFieldsGetTime(&local);
  if (time == QEL_TIME_INFINITE) return nullptr;
  const __int128 utc = static_cast<__int128>(time) - static_cast<__int128>(offsetSeconds) * 1000000000;
  if (utc >= INT64_MAX || utc < INT64_MIN) return nullptr;
  return QelTimeFieldsConstructFromTime(fields, static_cast<QelTime>(utc));
}

QelBool QelTimeFieldsEqual(const QelTimeFields* a, const QelTimeFields* b) {
  return !QelTimeFieldsLess(a, b) && !QelTimeFieldsLess(b, a);
}

QelBool QelTimeFieldsLess(const QelTimeFields* a, const QelTimeFields* b) {
  const QelInt64 left[] = {a->year, a->month, a->day, a->hour, a->minute, a->second, QelTimeFieldsGetNanoseconds(a)};
  const QelInt64 right[] = {b->year, b->month, b->day, b->hour, b->minute, b->second, QelTimeFieldsGetNanoseconds(b)};
  for (QelSizeT i = 0; i < sizeof left / sizeof left[0]; ++i) {
    if (left[i] != right[i]) return left[i] < right[i];
  }
  return false;
}

QelInt QelTimeFieldsGetYear(const QelTimeFields* fields) { return fields->year; }
QelInt QelTimeFieldsGetMonth(const QelTimeFields* fields) { return fields->month; }
QelInt QelTimeFieldsGetDay(const QelTimeFields* fields) { return fields->day; }
QelInt QelTimeFieldsGetHour(const QelTimeFields* fields) { return fields->hour; }
QelInt QelTimeFieldsGetMinute(const QelTimeFields* fields) { return fields->minute; }
QelInt QelTimeFieldsGetSecond(const QelTimeFields* fields) { return fields->second; }

QelInt64 QelTimeFieldsGetNanoseconds(const QelTimeFields* fields) {
  return QelInt64{fields->millisecond} * kTimeFieldsNanosecondsPerMillisecond + fields->nanoseconds;
}

char* QelTimeFieldsFormat(const QelTimeFields* fields, char* buffer, QelSizeT size) {
  const int length =
      QelSnprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", fields->year, fields->month, fields->day,
                  fields->hour, fields->minute, fields->second,
                  static_cast<int>(QelTimeFieldsGetNanoseconds(fields) / kTimeFieldsNanosecondsPerMillisecond));
  return length >= 0 && static_cast<QelSizeT>(length) < size ? buffer : nullptr;
}

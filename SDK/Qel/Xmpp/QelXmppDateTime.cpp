#include "Xmpp/QelXmppDateTime.h"

#include "Os/QelTimeFields.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr QelInt64 kXmppDateTimeNanosecondsPerSecond = 1000000000;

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
  // The day is not checked against the month, and hour 24 and second 60
  // carry over: only the first of the month goes through the calendar.
  QelTimeFields first;
  if (QelTimeFieldsConstruct(&first, year, month, 1, 0, 0, 0, 0) == nullptr) return nullptr;
  const QelTime monthStart = QelTimeFieldsGetTime(&first);
  if (monthStart == QEL_TIME_INFINITE) return nullptr;
  const QelInt64 seconds =
      ((static_cast<QelInt64>(day - 1) * 24 + hour - zoneHours) * 60 + minute - zoneMinutes) * 60 + second;
  // Beyond 2262 the nanosecond count no longer fits.
  QelInt64 time;
  if (__builtin_mul_overflow(seconds, kXmppDateTimeNanosecondsPerSecond, &time) ||
      __builtin_add_overflow(time, static_cast<QelInt64>(nanoseconds), &time) ||
      __builtin_add_overflow(time, monthStart, &time)) {
    return nullptr;
  }
  *out = time;
  return out;
}

char* QelXmppDateTimeFormat(QelTime time, char* buffer, QelSizeT size) {
  if (size == 0) return buffer;
  buffer[0] = '\0';
  // Whole seconds, rounded down, so that times before 1970 land on the right second.
  QelTime whole = time / kXmppDateTimeNanosecondsPerSecond * kXmppDateTimeNanosecondsPerSecond;
  if (whole > time) {
    if (whole < INT64_MIN + kXmppDateTimeNanosecondsPerSecond) return buffer;
    whole -= kXmppDateTimeNanosecondsPerSecond;
  }
  QelTimeFields fields;
  if (QelTimeFieldsConstructFromTime(&fields, whole) == nullptr) return buffer;
  std::snprintf(buffer, size, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.year, fields.month, fields.day, fields.hour,
                fields.minute, fields.second);
  return buffer;
}

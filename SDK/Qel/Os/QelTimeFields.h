// Broken-down calendar time in UTC or local time, the ISO 8601 date-time
// parser and the date-time text of log records.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelTimeFields {
  QelUint16 year;
  QelUint16 month;      // 1..12
  QelUint16 dayOfWeek;  // 0 = Sunday; filled only by conversions from a time
  QelUint16 day;        // 1..31
  QelUint16 hour;       // 0..23
  QelUint16 minute;     // 0..59
  QelUint16 second;     // 0..60 (a leap second)
  QelUint16 millisecond;
  // Below the millisecond: 0..999,999, negative for times before 1970 that
  // are not whole milliseconds.
  QelInt nanoseconds;
};

// Null when a component is out of range (the day for its month and year
// included); nanoseconds are those within the second.
QelTimeFields* QelTimeFieldsConstruct(QelTimeFields* fields, QelInt year, QelInt month, QelInt day, QelInt hour,
                                      QelInt minute, QelInt second, QelInt64 nanoseconds);
QelTimeFields* QelTimeFieldsConstructFromTime(QelTimeFields* fields, QelTime time);
// With the time-zone rules in force at that date.
QelTimeFields* QelTimeFieldsConstructLocalFromTime(QelTimeFields* fields, QelTime time);
// Parses "YYYY-MM-DDThh:mm:ss[.fraction](Z|±hh[:mm]|±hhmm)" (a blank may stand
// for the T) into UTC fields; null on any deviation.
QelTimeFields* QelTimeFieldsConstructFromCStr(QelTimeFields* fields, const char* text);
// The fields read as UTC; QEL_TIME_INFINITE for years outside 1601..30827,
// second 60 and other values the calendar refuses, or results out of range.
QelTime QelTimeFieldsGetTime(const QelTimeFields* fields);

// Compare the date and time of day down to the nanosecond; dayOfWeek is ignored.
QelBool QelTimeFieldsEqual(const QelTimeFields* a, const QelTimeFields* b);
QelBool QelTimeFieldsLess(const QelTimeFields* a, const QelTimeFields* b);

QelInt QelTimeFieldsGetYear(const QelTimeFields* fields);
QelInt QelTimeFieldsGetMonth(const QelTimeFields* fields);
QelInt QelTimeFieldsGetDay(const QelTimeFields* fields);
QelInt QelTimeFieldsGetHour(const QelTimeFields* fields);
QelInt QelTimeFieldsGetMinute(const QelTimeFields* fields);
QelInt QelTimeFieldsGetSecond(const QelTimeFields* fields);
// Nanoseconds within the second.
QelInt64 QelTimeFieldsGetNanoseconds(const QelTimeFields* fields);

// "YYYY-MM-DD hh:mm:ss.mmm"; null when the text needs size bytes or more (the
// buffer then holds the cut text).
char* QelTimeFieldsFormat(const QelTimeFields* fields, char* buffer, QelSizeT size);

// Time values: signed 64-bit nanoseconds. Wall-clock times count from
// 1970-01-01 00:00:00 UTC, monotonic times from an arbitrary origin, durations
// are differences. QEL_TIME_INFINITE means never, no limit or not
// representable; conversions that would leave the range return it.
#pragma once

#include "Types/QelTypes.h"

#include <cstdint>

typedef QelInt64 QelTime;

constexpr QelTime QEL_TIME_INFINITE = INT64_MAX;

// Checks the monotonic clock and chooses the microsecond unit of duration
// texts ("µs" when SHELL is set, else "us"). False when the clock cannot be read.
QelBool QelTimeInitialize(void);

QelTime QelTimeGetCurrentWallClockTime(void);

// System file times: unsigned 100-nanosecond intervals since 1601-01-01 UTC.
QelTime QelTimeFromFileTime(QelUint64 fileTime);
QelUint64 QelTimeToFileTime(QelTime time);

QelTime QelTimeFromMilliseconds(QelInt64 milliseconds);
QelTime QelTimeFromSeconds(QelInt64 seconds);

// The duration in words of one or two units with three significant digits,
// cut rather than rounded ("1.23 ms", "1 m 1 s", "100 d"). Always terminated
// when size > 0; returns buffer.
char* QelTimeFormatDuration(QelTime duration, char* buffer, QelSizeT size);

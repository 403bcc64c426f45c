#include "Os/QelTime.h"

#include "Os/QelCStr.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

constexpr QelInt64 kNanosecondsPerFileTimeUnit = 100;
// 1601-01-01 to 1970-01-01 in file-time units.
constexpr QelUint64 kEpochOffsetFileTime = 116444736000000000ULL;

// "µs" until start-up has looked at the environment.
std::atomic<const char*> microUnit{"\xC2\xB5s"};

QelTime ToTimeOrInfinite(__int128 nanoseconds) {
  if (nanoseconds >= INT64_MAX || nanoseconds < INT64_MIN) return QEL_TIME_INFINITE;
  return static_cast<QelTime>(nanoseconds);
}

// Whole >= 100: "123 ms"; >= 10: "12.3 ms"; else "1.23 ms". Cut, not rounded.
void FormatUnits(char* buffer, QelSizeT size, const char* unit, QelUint whole, QelUint thousandths) {
  if (whole >= 100) {
    QelSnprintf(buffer, size, "%u %s", whole, unit);
  } else if (whole >= 10) {
    QelSnprintf(buffer, size, "%u.%u %s", whole, thousandths / 100, unit);
  } else {
    QelSnprintf(buffer, size, "%u.%02u %s", whole, thousandths / 10, unit);
  }
}

}  // namespace

QelBool QelTimeInitialize(void) {
  timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
  microUnit.store(std::getenv("SHELL") != nullptr ? "\xC2\xB5s" : "us", std::memory_order_relaxed);
  return true;
}

QelTime QelTimeGetCurrentWallClockTime(void) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return QelTime{now.tv_sec} * 1000000000 + now.tv_nsec;
}

QelTime QelTimeFromFileTime(QelUint64 fileTime) {
  return ToTimeOrInfinite((static_cast<__int128>(fileTime) - kEpochOffsetFileTime) * kNanosecondsPerFileTimeUnit);
}

QelUint64 QelTimeToFileTime(QelTime time) {
  return static_cast<QelUint64>(time / kNanosecondsPerFileTimeUnit) + kEpochOffsetFileTime;
}

QelTime QelTimeFromMilliseconds(QelInt64 milliseconds) {
  return ToTimeOrInfinite(static_cast<__int128>(milliseconds) * 1000000);
}

QelTime QelTimeFromSeconds(QelInt64 seconds) { return ToTimeOrInfinite(static_cast<__int128>(seconds) * 1000000000); }

char* QelTimeFormatDuration(QelTime duration, char* buffer, QelSizeT size) {
  // The magnitude is unsigned so that -2^63 ns still has one ("-106751 d").
  const bool negative = duration < 0;
  const QelUint64 d = negative ? 0 - static_cast<QelUint64>(duration) : static_cast<QelUint64>(duration);
  const QelUint64 microseconds = d / 1000;
  const QelUint64 milliseconds = microseconds / 1000;
  const QelUint64 seconds = milliseconds / 1000;
  const QelUint64 minutes = seconds / 60;
  const QelUint64 hours = minutes / 60;
  const QelUint64 days = hours / 24;
  const auto ns = static_cast<QelUint>(d % 1000);
  const auto us = static_cast<QelUint>(microseconds % 1000);
  const auto ms = static_cast<QelUint>(milliseconds % 1000);
  const auto s = static_cast<QelUint>(seconds % 60);
  const auto m = static_cast<QelUint>(minutes % 60);
  const auto h = static_cast<QelUint>(hours % 24);

  char text[64];
  if (microseconds == 0) {
    QelSnprintf(text, sizeof text, "%u ns", ns);
  } else if (milliseconds == 0) {
    FormatUnits(text, sizeof text, microUnit.load(std::memory_order_relaxed), us, ns);
  } else if (seconds == 0) {
    FormatUnits(text, sizeof text, "ms", ms, us);
  } else if (minutes == 0) {
    FormatUnits(text, sizeof text, "s", s, ms);
  } else if (hours == 0) {
    QelSnprintf(text, sizeof text, "%u m %u s", m, s);
  } else if (days == 0) {
    QelSnprintf(text, sizeof text, "%u h %u m", h, m);
  } else if (days < 100) {
    QelSnprintf(text, sizeof text, "%u d %u h", static_cast<QelUint>(days), h);
  } else {
    QelSnprintf(text, sizeof text, "%u d", static_cast<QelUint>(days));
  }
  QelSnprintf(buffer, size, "%s%s", negative ? "-" : "", text);
  return buffer;
}

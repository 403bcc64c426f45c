// NTP timestamps (seconds since 1900 in the high word, binary fraction in the
// low word) to and from our nanosecond times. Products are taken on 128 bits
// so that long spans neither wrap nor lose their sign.
#pragma once

#include "Os/QelTime.h"
#include "Rtp/QelRtcpMemberData.h"

namespace qel::rtp {

constexpr QelInt64 kNanosecondsPerSecond = 1000000000;

// A duration in ns as an NTP difference: elapsed × 2^32 / 10^9.
inline QelUint64 NtpFromDuration(QelTime elapsed) {
  return static_cast<QelUint64>((static_cast<__int128>(elapsed) << 32) / kNanosecondsPerSecond);
}

// An NTP difference (signed) in ns.
inline QelTime DurationFromNtp(QelInt64 ntp) {
  return static_cast<QelTime>((static_cast<__int128>(ntp) * kNanosecondsPerSecond) >> 32);
}

inline QelUint64 NtpFromWallClock(QelTime wallClock) {
  const QelUint64 seconds = static_cast<QelUint64>(wallClock / kNanosecondsPerSecond);
  const QelUint64 fraction =
      (static_cast<QelUint64>(wallClock - static_cast<QelTime>(seconds) * kNanosecondsPerSecond) << 32) /
      kNanosecondsPerSecond;
  return (seconds + QEL_RTCP_NTP_UNIX_OFFSET) << 32 | fraction;
}

// The full NTP time of a report's middle 32 bits, its missing high seconds
// taken from a nearby reference and corrected across a 16-bit wrap.
inline QelUint64 NtpFromMiddle(QelUint middle, QelUint64 reference) {
  const QelUint referenceSeconds = static_cast<QelUint>(reference >> 32);
  QelUint seconds = (middle >> 16) | (referenceSeconds & 0xFFFF0000u);
  const QelInt64 difference = static_cast<QelInt64>(seconds) - static_cast<QelInt64>(referenceSeconds);
  if (difference >= 0x8000) {
    seconds -= 0x10000;
  } else if (-difference > 0x8000) {
    seconds += 0x10000;
  }
  return static_cast<QelUint64>(seconds) << 32 | static_cast<QelUint64>(middle & 0xFFFFu) << 16;
}

// The middle 32 bits that travel as a report block's LSR.
inline QelUint NtpMiddle(QelUint64 ntp) { return static_cast<QelUint>(ntp >> 16); }

inline unsigned long NtpHigh(QelUint64 ntp) { return static_cast<unsigned long>(ntp >> 32); }
inline unsigned long NtpLow(QelUint64 ntp) { return static_cast<unsigned long>(ntp & 0xFFFFFFFFu); }

}  // namespace qel::rtp

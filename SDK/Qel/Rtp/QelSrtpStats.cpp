#include "Rtp/QelSrtpStats.h"

#include "Os/QelLog.h"
#include "Os/QelMutex.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelSrtpModule.h"

namespace {

constexpr QelTime kReportInterval = 1000000000;  // ns

struct Stats {
  QelMutex lock;
  SrtpStatsCounters totals;
  SrtpStatsCounters lastReported;
  QelTime lastReportTime;
};

Stats stats;

class StatsLock {
 public:
  StatsLock() { QelMutexLock(&stats.lock); }
  ~StatsLock() { QelMutexUnlock(&stats.lock); }
  StatsLock(const StatsLock&) = delete;
  StatsLock& operator=(const StatsLock&) = delete;
};

void Count(QelUint* packets, QelUint* bytes, QelSizeT length) {
  StatsLock guard;
  ++*packets;
  *bytes += static_cast<QelUint>(length);
  LogSrtpStats();
}

unsigned long Since(QelUint now, QelUint then) { return static_cast<QelUint>(now - then); }

}  // namespace

QelBool SrtpStatsInitialize(void) {
  if (QelMutexConstruct(&stats.lock) == nullptr) return false;
  stats.totals = {};
  stats.lastReported = {};
  stats.lastReportTime = QEL_TIME_INFINITE;
  return true;
}

void SrtpStatsUninitialize(void) { QelMutexDestruct(&stats.lock); }

void SrtpStatsCountRtpEncrypted(QelSizeT bytes) {
  Count(&stats.totals.rtpPacketsEncrypted, &stats.totals.rtpBytesEncrypted, bytes);
}

void SrtpStatsCountRtcpEncrypted(QelSizeT bytes) {
  Count(&stats.totals.rtcpPacketsEncrypted, &stats.totals.rtcpBytesEncrypted, bytes);
}

void SrtpStatsCountRtpDecrypted(QelSizeT bytes) {
  Count(&stats.totals.rtpPacketsDecrypted, &stats.totals.rtpBytesDecrypted, bytes);
}

void SrtpStatsCountRtcpDecrypted(QelSizeT bytes) {
  Count(&stats.totals.rtcpPacketsDecrypted, &stats.totals.rtcpBytesDecrypted, bytes);
}

void LogSrtpStats(void) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (stats.lastReportTime == QEL_TIME_INFINITE) {
    stats.lastReportTime = now;
    return;
  }
  if (now < stats.lastReportTime || now - stats.lastReportTime < kReportInterval) return;
  const QelTime elapsed = now - stats.lastReportTime;
  const SrtpStatsCounters& t = stats.totals;
  const SrtpStatsCounters& r = stats.lastReported;
  QEL_LOG(QEL_LOGLEVEL_Info, SrtpPlugInLogCategory(),
          "SRTP: %lu RTP packets / %lu RTCP packets (%lu RTP bytes / %lu RTCP bytes) decoded, %lu RTP packets / %lu "
          "RTCP packets (%lu RTP bytes / %lu RTCP bytes) encoded total; %lu RTP packets / %lu RTCP packets (%lu RTP "
          "bytes / %lu RTCP bytes) decoded, %lu RTP packets / %lu RTCP packets (%lu RTP bytes / %lu RTCP bytes) "
          "encoded in previous %lld.%09ld sec.",
          static_cast<unsigned long>(t.rtpPacketsDecrypted), static_cast<unsigned long>(t.rtcpPacketsDecrypted),
          static_cast<unsigned long>(t.rtpBytesDecrypted), static_cast<unsigned long>(t.rtcpBytesDecrypted),
          static_cast<unsigned long>(t.rtpPacketsEncrypted), static_cast<unsigned long>(t.rtcpPacketsEncrypted),
          static_cast<unsigned long>(t.rtpBytesEncrypted), static_cast<unsigned long>(t.rtcpBytesEncrypted),
          Since(t.rtpPacketsDecrypted, r.rtpPacketsDecrypted), Since(t.rtcpPacketsDecrypted, r.rtcpPacketsDecrypted),
          Since(t.rtpBytesDecrypted, r.rtpBytesDecrypted), Since(t.rtcpBytesDecrypted, r.rtcpBytesDecrypted),
          Since(t.rtpPacketsEncrypted, r.rtpPacketsEncrypted), Since(t.rtcpPacketsEncrypted, r.rtcpPacketsEncrypted),
          Since(t.rtpBytesEncrypted, r.rtpBytesEncrypted), Since(t.rtcpBytesEncrypted, r.rtcpBytesEncrypted),
          static_cast<long long>(elapsed / kReportInterval), static_cast<long>(elapsed % kReportInterval));
  stats.lastReported = stats.totals;
  stats.lastReportTime = now;
}

SrtpStatsCounters SrtpStatsGetTotals(void) {
  StatsLock guard;
  return stats.totals;
}

void SrtpStatsSetLastReportTime_(QelTime time) {
  StatsLock guard;
  stats.lastReportTime = time;
}

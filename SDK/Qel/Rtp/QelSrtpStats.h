// Process-wide SRTP counters, guarded by one lock and logged at most once a
// second, when a packet is processed.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct SrtpStatsCounters {
  QelUint rtpPacketsDecrypted;
  QelUint rtcpPacketsDecrypted;
  QelUint rtpBytesDecrypted;
  QelUint rtcpBytesDecrypted;
  QelUint rtpPacketsEncrypted;
  QelUint rtcpPacketsEncrypted;
  QelUint rtpBytesEncrypted;
  QelUint rtcpBytesEncrypted;
};

// Module steps: lock made, counters 0, no report yet; lock deleted.
QelBool SrtpStatsInitialize(void);
void SrtpStatsUninitialize(void);

// Count one processed packet of `bytes` bytes, then LogSrtpStats.
void SrtpStatsCountRtpEncrypted(QelSizeT bytes);
void SrtpStatsCountRtcpEncrypted(QelSizeT bytes);
void SrtpStatsCountRtpDecrypted(QelSizeT bytes);
void SrtpStatsCountRtcpDecrypted(QelSizeT bytes);

// Reports the totals and the change since the last report when at least a
// second has passed; the first call only starts the period. Called under the
// statistics lock.
void LogSrtpStats(void);

// A copy of the totals.
SrtpStatsCounters SrtpStatsGetTotals(void);
// Test hook: moves the time of the last report (QEL_TIME_INFINITE: none yet).
void SrtpStatsSetLastReportTime_(QelTime time);

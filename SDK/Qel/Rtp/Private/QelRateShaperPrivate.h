// What the rate shaper's files share: its queue rings, clock, settings, delay
// statistics and logging macros.
#pragma once

#include "Rtp/Private/QelRateLog.h"
#include "Rtp/QelRateShaper.h"

// A shaper message: through the shaper's filter, with its prefix as the first
// "%s". The arguments are evaluated only when the level is logged: several
// per-packet messages read queues and rate trackers, each under a lock.
#define QEL_SHAPER_LOG(shaper, level, category, format, ...)                               \
  do {                                                                                     \
    const QelInt qelShaperLogCategory = ::qel::rate::LogRateShaper(::qel::rate::category); \
    if (::qel::rate::ShaperLogWanted((level), qelShaperLogCategory))                       \
      QelRateShaperLog_((shaper), (level), qelShaperLogCategory, (format),                 \
                        (shaper)->prefix __VA_OPT__(, ) __VA_ARGS__);                      \
  } while (false)
// A per-packet message, also through the source-id and queue filters.
#define QEL_SHAPER_PACKET_LOG(shaper, sourceId, queue, level, category, format, ...)   \
  do {                                                                                 \
    if (QelRateShaperLogSourceAccepts((sourceId), (queue)))                            \
      QEL_SHAPER_LOG((shaper), (level), category, (format)__VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

namespace qel::rate {

constexpr QelTime kMillisecond = 1000000;
constexpr QelTime kMicrosecond = 1000;
constexpr QelUint kNoBandwidthDelay = 4294967295u;

QelTime Now(const QelRateShaper* shaper);
// Whether a shaper message of this level and category would be written.
inline bool ShaperLogWanted(QelInt level, QelInt category) {
  return level >= QEL_LOGLEVEL_Error && level <= QEL_LOGLEVEL_Debug && QelLogIsEnabled(level, category);
}
inline QelUint Kbps(QelUint rate) { return rate / 1000; }
inline QelUint AvailableBandwidth(const QelRateShaper* shaper) {
  return __atomic_load_n(&shaper->availableBandwidth, __ATOMIC_ACQUIRE);
}
inline bool IsStopped(const QelRateShaper* shaper) { return __atomic_load_n(&shaper->stopped, __ATOMIC_ACQUIRE); }
// The flag a running timer callback publishes; Destruct sets it from another thread.
inline bool IsDestroyed(const QelBool* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
// Whole milliseconds from a to b, 0 when negative.
inline QelUint MsBetween(QelTime a, QelTime b) { return b > a ? static_cast<QelUint>((b - a) / kMillisecond) : 0; }

// Queues.
bool QueueConstruct(QelRateShaperQueue* queue, QelUint index, QelUint capacity, bool statistics,
                    QelAllocator* allocator);
void QueueDestruct(QelRateShaperQueue* queue, bool statistics);
QelUint QueueCount(QelRateShaperQueue* queue);
QelUint QueueBytes(QelRateShaperQueue* queue);
bool QueueIsFull(QelRateShaperQueue* queue);
bool QueuePush(QelRateShaper* shaper, QelUint q, const QelRateShaperEntry& entry);
bool QueuePop(QelRateShaper* shaper, QelUint q, QelRateShaperEntry* entry);
enum EraseMode : QelUint { kEraseSequence = 0, kEraseSource = 1, kEraseDropCategory = 2 };
QelUint QueueErase(QelRateShaper* shaper, QelUint q, EraseMode mode, QelUint value, QelUint* bytes);
// Hands a packet to the drop callback; without one the packet cannot be released (ERROR).
void DropPacket(QelRateShaper* shaper, void* packet);
// Pops every entry to the drop callback; stops early when destroyed is set.
QelUint QueueDropAll(QelRateShaper* shaper, QelUint q, const QelBool* destroyed);

// Thresholds (Normal queue only).
void EvaluateThresholds(QelRateShaper* shaper);
void NotifyQueueEmptied(QelRateShaper* shaper);

// Process-wide settings.
QelTime MinTimerSleep();
QelTime TimerDelayWarning();
QelTime TimerJitter();  // 0 unless a test range is set
QelTime ReportPeriod();

// Delay statistics.
enum DelayHistogram { kTimerSkew, kTxQueue, kSendCallback };
void ResetDelayStats();
void RecordDelay(DelayHistogram histogram, QelTime delay);
void PrintDelayStats(QelTime now);

}  // namespace qel::rate

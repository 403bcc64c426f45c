// Process-wide settings of every rate shaper: the log filter, timer tuning,
// the test jitter and the delay histograms, and the shaper's log call.
#include "Rtp/Private/QelRateShaperPrivate.h"

#include "Os/QelCStr.h"
#include "Os/QelRandom.h"

#include <cstdarg>
#include <cstring>

namespace {

using namespace qel::rate;
using qel::MutexLock;

constexpr QelUint kAnyType = 3;
constexpr QelUint kAnySource = 4294967295u;
constexpr QelUint kAnyQueue = 3;
constexpr QelUint kMaxJitterMs = 255;
constexpr QelSizeT kMessageBytes = 512;

// Written by the application, read by every shaper: plain relaxed values.
struct Settings {
  char pattern[65];
  QelUint shaperType = kAnyType;
  QelUint sourceId = kAnySource;
  QelUint queue = kAnyQueue;
  QelUint reportPeriodMs = 500;
  QelUint minTimerSleepMs = 5;
  QelUint timerDelayWarningMs = 1000;
  QelUint jitterMinMs = 0;
  QelUint jitterMaxMs = 0;
  QelBool delayStats = false;
  QelUint delayStatsPeriodS = 10;
};
Settings settings;

QelMutex delayStatsMutex = QEL_MUTEX_INITIALIZER;
QelRateShaperDelayStats delayStats;

template <typename T>
T Load(const T& value) {
  return __atomic_load_n(&value, __ATOMIC_RELAXED);
}
template <typename T>
void Store(T& value, T next) {
  __atomic_store_n(&value, next, __ATOMIC_RELAXED);
}

QelUint Bucket(QelUint ms) {
  if (ms < 4) return 0;
  QelUint log2 = 31 - static_cast<QelUint>(__builtin_clz(ms));
  return log2 - 1 < QEL_RATESHAPER_DELAY_BUCKETS - 1 ? log2 - 1 : QEL_RATESHAPER_DELAY_BUCKETS - 1;
}

void Percentages(const QelRateShaperDelayHistogram& histogram, QelUint out[QEL_RATESHAPER_DELAY_BUCKETS]) {
  for (QelUint b = 0; b < QEL_RATESHAPER_DELAY_BUCKETS; ++b) {
    out[b] = histogram.total == 0 ? 0 : static_cast<QelUint>(histogram.buckets[b] * 10000 / histogram.total);
  }
}

void GetHistogram(QelRateShaperDelayHistogram QelRateShaperDelayStats::*member,
                  QelUint out[QEL_RATESHAPER_DELAY_BUCKETS]) {
  std::memset(out, 0, sizeof(QelUint) * QEL_RATESHAPER_DELAY_BUCKETS);
  if (!Load(settings.delayStats)) return;
  MutexLock lock(&delayStatsMutex);
  Percentages(delayStats.*member, out);
}

QelUint GetMaximum(QelRateShaperDelayHistogram QelRateShaperDelayStats::*member) {
  if (!Load(settings.delayStats)) return 0;
  MutexLock lock(&delayStatsMutex);
  return (delayStats.*member).maximum;
}

}  // namespace

namespace qel::rate {

QelTime MinTimerSleep() { return QelTime{Load(settings.minTimerSleepMs)} * kMillisecond; }
QelTime TimerDelayWarning() { return QelTime{Load(settings.timerDelayWarningMs)} * kMillisecond; }
QelTime ReportPeriod() { return QelTime{Load(settings.reportPeriodMs)} * kMillisecond; }

QelTime TimerJitter() {
  const QelUint minimum = Load(settings.jitterMinMs);
  const QelUint maximum = Load(settings.jitterMaxMs);
  if (maximum == 0) return 0;
  QelUint r = 0;
  QelRandomGetBytes(&r, sizeof r);
  const QelUint64 ms = QelUint64{minimum} * 4294967295u + QelUint64{maximum - minimum} * r;
  return static_cast<QelTime>(ms * kMillisecond / 4294967295u);
}

void ResetDelayStats() {
  MutexLock lock(&delayStatsMutex);
  delayStats = QelRateShaperDelayStats{};
}

void RecordDelay(DelayHistogram histogram, QelTime delay) {
  if (!Load(settings.delayStats)) return;
  const QelUint ms = delay <= 0 ? 0 : static_cast<QelUint>(delay / kMillisecond);
  MutexLock lock(&delayStatsMutex);
  QelRateShaperDelayHistogram& h = histogram == kTimerSkew ? delayStats.tmrSkew
                                   : histogram == kTxQueue ? delayStats.txQueue
                                                           : delayStats.sendCb;
  h.buckets[Bucket(ms)]++;
  h.total++;
  if (ms > h.maximum) h.maximum = ms;
}

void PrintDelayStats(QelTime now) {
  const QelUint period = Load(settings.delayStatsPeriodS);
  if (!Load(settings.delayStats) || period == 0) return;
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Debug, LogRateShaper(kShaperDelayStats))) return;
  QelUint tables[3][QEL_RATESHAPER_DELAY_BUCKETS];
  {
    MutexLock lock(&delayStatsMutex);
    if (now < delayStats.nextPrintTime) return;
    Percentages(delayStats.txQueue, tables[0]);
    Percentages(delayStats.tmrSkew, tables[1]);
    Percentages(delayStats.sendCb, tables[2]);
    delayStats = QelRateShaperDelayStats{};
    delayStats.nextPrintTime = now + QelTime{period} * 1000000000;
  }
  char text[1024];
  QelSizeT used = static_cast<QelSizeT>(
      QelSnprintf(text, sizeof text, "\n    range  \t  %s\t  %s\t  %s\n", "txQueue", "tmrSkew", "sendCb"));
  for (QelUint b = 0; b < QEL_RATESHAPER_DELAY_BUCKETS && used < sizeof text; ++b) {
    const QelUint lower = b == 0 ? 0 : 1u << (b + 1);
    used += static_cast<QelSizeT>(QelSnprintf(
        text + used, sizeof text - used, "%5u+ ms:\t %3u.%02u%%\t %3u.%02u%%\t %3u.%02u%%\n", lower, tables[0][b] / 100,
        tables[0][b] % 100, tables[1][b] / 100, tables[1][b] % 100, tables[2][b] / 100, tables[2][b] % 100));
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, LogRateShaper(kShaperDelayStats), "%s", text);
}

}  // namespace qel::rate

void QelRateShaperEnableDelayStats(QelBool enable) { Store(settings.delayStats, enable); }

void QelRateShaperSetDelayStatsPeriod(QelUint seconds) { Store(settings.delayStatsPeriodS, seconds); }

void QelRateShaperResetDelayStats(void) { ResetDelayStats(); }

void QelRateShaperGetTimerSkewHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]) {
  GetHistogram(&QelRateShaperDelayStats::tmrSkew, percentages);
}

void QelRateShaperGetTxQueueHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]) {
  GetHistogram(&QelRateShaperDelayStats::txQueue, percentages);
}

void QelRateShaperGetSendCallbackHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]) {
  GetHistogram(&QelRateShaperDelayStats::sendCb, percentages);
}

QelUint QelRateShaperGetMaxTimerSkew(void) { return GetMaximum(&QelRateShaperDelayStats::tmrSkew); }

QelUint QelRateShaperGetMaxTxQueueDelay(void) { return GetMaximum(&QelRateShaperDelayStats::txQueue); }

void QelRateShaperGetDelayHistogram(QelUint histogram, QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]) {
  switch (histogram) {
    case QEL_RATESHAPERDELAY_TimerSkew: QelRateShaperGetTimerSkewHistogram(percentages); break;
    case QEL_RATESHAPERDELAY_TxQueue: QelRateShaperGetTxQueueHistogram(percentages); break;
    case QEL_RATESHAPERDELAY_SendCallback: QelRateShaperGetSendCallbackHistogram(percentages); break;
    default: std::memset(percentages, 0, sizeof(QelUint) * QEL_RATESHAPER_DELAY_BUCKETS);
  }
}

QelUint QelRateShaperGetMaxDelay(QelUint histogram) {
  switch (histogram) {
    case QEL_RATESHAPERDELAY_TimerSkew: return QelRateShaperGetMaxTimerSkew();
    case QEL_RATESHAPERDELAY_TxQueue: return QelRateShaperGetMaxTxQueueDelay();
    default: return 0;
  }
}

QelBool QelRateShaperCopyDelayStats(QelRateShaperDelayStats* stats) {
  if (!Load(settings.delayStats)) return false;
  MutexLock lock(&delayStatsMutex);
  *stats = delayStats;
  return true;
}

void QelRateShaperSetLogFilter(const char* pattern, QelUint shaperType, QelUint sourceId, QelUint queue,
                               QelUint reportPeriodMs) {
  QelCStrCopyBounded(settings.pattern, pattern == nullptr ? "" : pattern, sizeof settings.pattern);
  Store(settings.shaperType, shaperType);
  Store(settings.sourceId, sourceId);
  Store(settings.queue, queue);
  if (reportPeriodMs != 0) Store(settings.reportPeriodMs, reportPeriodMs);
}

void QelRateShaperGetLogFilter(char pattern[65], QelUint* shaperType, QelUint* sourceId, QelUint* queue,
                               QelUint* reportPeriodMs) {
  QelCStrCopyBounded(pattern, settings.pattern, sizeof settings.pattern);
  *shaperType = Load(settings.shaperType);
  *sourceId = Load(settings.sourceId);
  *queue = Load(settings.queue);
  *reportPeriodMs = Load(settings.reportPeriodMs);
}

void QelRateShaperSetMinTimerSleep(QelUint milliseconds) { Store(settings.minTimerSleepMs, milliseconds); }

void QelRateShaperSetTimerDelayWarning(QelUint milliseconds) { Store(settings.timerDelayWarningMs, milliseconds); }

QelUint QelRateShaperGetTimerDelayWarning(void) { return Load(settings.timerDelayWarningMs); }

QelBool QelRateShaperSetTimerJitter(QelUint minimumMs, QelUint maximumMs) {
  if (minimumMs > maximumMs || maximumMs > kMaxJitterMs) return false;
  Store(settings.jitterMinMs, minimumMs);
  Store(settings.jitterMaxMs, maximumMs);
  return true;
}

QelBool QelRateShaperLogFilterAccepts(const QelRateShaper* shaper) {
  const char* pattern = settings.pattern;
  const bool anyName = pattern[0] == '\0' || std::strcmp(pattern, "*") == 0;
  if (!anyName && shaper->name[0] != '\0' && std::strstr(shaper->name, pattern) == nullptr) return false;
  const QelUint type = Load(settings.shaperType);
  return type == kAnyType || type == shaper->type;
}

QelBool QelRateShaperLogSourceAccepts(QelUint sourceId, QelUint queue) {
  const QelUint sourceFilter = Load(settings.sourceId);
  const QelUint queueFilter = Load(settings.queue);
  const bool source = sourceFilter == kAnySource || sourceId == kAnySource || sourceId == sourceFilter;
  return source && (queueFilter == kAnyQueue || queue == kAnyQueue || queue == queueFilter);
}

void QelRateShaperLog_(const QelRateShaper* shaper, QelInt level, QelInt category, const char* format, ...) {
  if (level < QEL_LOGLEVEL_Error || level > QEL_LOGLEVEL_Debug) return;
  if (!QelLogIsEnabled(level, category)) return;
  if (shaper->hasName && !QelRateShaperLogFilterAccepts(shaper)) return;
  char message[kMessageBytes];
  va_list arguments;
  va_start(arguments, format);
  QelVsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  QelLogWrite(level, category, "QelRateShaper", 0, "QelRateShaperLog_", message);
}

// The shaper's thresholds, queue statistics and periodic status report.
#include "Rtp/Private/QelRateShaperPrivate.h"

#include <algorithm>

namespace {

using namespace qel::rate;
using qel::MutexLock;

constexpr QelUint kCongestionDelay = 500;  // ms of a-delay
constexpr QelUint kNone = 4294967295u;

enum DelayKind : QelUint { kPredicted = 0, kHeadAge = 1 };
enum Statistic : QelUint { kCurrent = 0, kAverage = 1, kWindowMaximum = 2, kAllTimeMaximum = 3 };

bool Measurable(QelRateShaper* shaper, QelUint q) { return shaper->constructed && q <= QEL_RATESHAPERQUEUE_High; }

QelUint Delay(QelRateShaper* shaper, QelUint q, QelUint kind, QelTime now) {
  return kind == kPredicted ? QelRateShaperGetPredictedDelay(shaper, q) : QelRateShaperGetHeadAge(shaper, q, now);
}

}  // namespace

void QelRateShaperRegisterThreshold(QelRateShaper* shaper, QelUint type, QelUint value,
                                    QelRateShaperThresholdCallback callback, void* context) {
  if (type > QEL_RATESHAPERTHRESHOLD_Fill) return;
  QelRateShaperQueue* queue = &shaper->queues[QEL_RATESHAPERQUEUE_Normal];
  {
    MutexLock lock(&queue->mutex);
    shaper->thresholds[type] = QelRateShaperThreshold{type, value, false, callback, context};
  }
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperThresh, "%s Threshold registered: type %u, value %u", type, value);
}

void QelRateShaperResetThreshold(QelRateShaper* shaper, QelUint type) {
  // The shaper's thread evaluates the thresholds under the normal queue's lock.
  MutexLock lock(&shaper->queues[QEL_RATESHAPERQUEUE_Normal].mutex);
  for (QelUint t = 0; t < 3; ++t) {
    if (type != QEL_RATESHAPERTHRESHOLD_All && type != t) continue;
    QelRateShaperThreshold& slot = shaper->thresholds[t];
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperThresh, "%s Threshold reset: type %u, value %u, crossed %u",
                   slot.type, slot.value, slot.crossed);
    slot = QelRateShaperThreshold{slot.type, 0, false, nullptr, nullptr};
  }
}

QelBool QelRateShaperIsThresholdCrossed(QelRateShaper* shaper, QelUint type, QelUint value) {
  if (!shaper->constructed) return value == 0;
  QelRateShaperQueue* queue = &shaper->queues[QEL_RATESHAPERQUEUE_Normal];
  QelUint measure = 0;
  switch (type) {
    case QEL_RATESHAPERTHRESHOLD_Bytes: measure = QueueBytes(queue); break;
    case QEL_RATESHAPERTHRESHOLD_Frames: {
      MutexLock lock(&queue->mutex);
      measure = queue->frameCount;
      break;
    }
    case QEL_RATESHAPERTHRESHOLD_Fill:
      if (QelRateShaperIsRunning(shaper)) measure = QueueCount(queue) * 100 / queue->capacity;
      break;
    default: break;
  }
  return value <= measure;
}

QelUint QelRateShaperGetQueueLength(QelRateShaper* shaper, QelUint queue) {
  return Measurable(shaper, queue) ? QueueCount(&shaper->queues[queue]) : 0;
}

QelUint QelRateShaperGetQueueFill(QelRateShaper* shaper, QelUint queue, QelUint* permille, QelUint* bytes) {
  if (!Measurable(shaper, queue) || !QelRateShaperIsRunning(shaper)) return 0;
  QelRateShaperQueue* rq = &shaper->queues[queue];
  const QelUint entries = QueueCount(rq);
  // Either out may be null: callers asking for the percentage alone pass none.
  if (permille != nullptr) *permille = entries * 1000 / rq->capacity;
  if (bytes != nullptr) *bytes = QueueBytes(rq);
  return entries * 100 / rq->capacity;
}

QelUint QelRateShaperGetQueueDelay(QelRateShaper* shaper, QelUint queue, QelUint kind, QelUint statistic, QelTime now) {
  if (!Measurable(shaper, queue) || !QelRateShaperIsRunning(shaper)) return 0;
  QelRateShaperQueue* rq = &shaper->queues[queue];
  if (rq->capacity == 0 || QueueCount(rq) == 0 || kind > kHeadAge) return 0;
  const QelUint value = Delay(shaper, queue, kind, now);
  if (!shaper->config.statistics) return value;
  QelRateTracker* tracker = kind == kPredicted ? &rq->pDelayTracker : &rq->aDelayTracker;
  QelRateTrackerUpdate(tracker, value, now);
  switch (statistic) {
    case kAverage: return QelRateTrackerGetAverage(tracker, now);
    case kWindowMaximum: return QelRateTrackerGetMax(tracker, now);
    case kAllTimeMaximum: {
      MutexLock lock(&rq->mutex);
      return kind == kHeadAge ? rq->maxADelay : rq->maxPDelay;
    }
    default: return value;
  }
}

void QelRateShaperGetQueueStats(QelRateShaper* shaper, QelUint queue, QelUint kind, QelUint statistic, QelUint* delay,
                                QelUint* count, QelUint* dropped, QelUint* dropLevel) {
  *dropped = shaper->droppedCount;
  *delay = 0;
  *count = 0;
  if (!Measurable(shaper, queue) || !QelRateShaperIsRunning(shaper) || !shaper->config.statistics) return;
  QelRateShaperQueue* rq = &shaper->queues[queue];
  if (QueueCount(rq) == 0) return;
  if (kind == kPredicted && AvailableBandwidth(shaper) == 0) return;
  if (kind > kHeadAge) return;
  const QelTime now = Now(shaper);
  const QelUint value = Delay(shaper, queue, kind, now);
  QelRateTracker* delays = kind == kPredicted ? &rq->pDelayTracker : &rq->aDelayTracker;
  QelUint entries, frames, maxDelay, maxEntries;
  {
    MutexLock lock(&rq->mutex);
    entries = (rq->writePosition + rq->capacity + 1 - rq->readPosition) % (rq->capacity + 1);
    frames = rq->frameCount;
    maxDelay = kind == kHeadAge ? rq->maxADelay : rq->maxPDelay;
    maxEntries = rq->maxEntries;
  }
  QelRateTrackerUpdate(delays, value, now);
  QelRateTrackerUpdate(&rq->frameTracker, frames, now);
  QelRateTrackerUpdate(&rq->entryTracker, entries, now);
  switch (statistic) {
    case kCurrent:
      *delay = value;
      *count = entries;
      break;
    case kAverage:
      *delay = QelRateTrackerGetAverage(delays, now);
      *count = QelRateTrackerGetAverage(&rq->entryTracker, now);
      break;
    case kWindowMaximum:
      *delay = QelRateTrackerGetMax(delays, now);
      *count = QelRateTrackerGetMax(&rq->entryTracker, now);
      break;
    case kAllTimeMaximum:
      *delay = maxDelay;
      *count = maxEntries;
      break;
    default: *count = entries; break;
  }
  MutexLock lock(&shaper->mutex);
  *dropLevel = shaper->dropLevel;
}

void QelRateShaperUpdateQueueStats(QelRateShaper* shaper, QelUint queue, QelTime now) {
  if (!shaper->config.statistics || !Measurable(shaper, queue)) return;
  QelRateShaperQueue* rq = &shaper->queues[queue];
  // The queues above first, so that the queue's own figures come from one
  // lock section (a packet takes this path twice).
  const QelUint64 above = BytesAbove(shaper, queue);
  QelUint pDelay, aDelay, entries, frames;
  {
    MutexLock lock(&rq->mutex);
    entries = (rq->writePosition + rq->capacity + 1 - rq->readPosition) % (rq->capacity + 1);
    frames = rq->frameCount;
    pDelay = PredictedDelayOf(shaper, above + rq->byteTotal);
    aDelay = entries == 0 || now == 0 ? 0 : MsBetween(rq->headTime, now);
    // Feeds and releases run on different threads: the maxima move under the mutex.
    // A p-delay without bandwidth is no delay measurement.
    if (pDelay != kNone) rq->maxPDelay = std::max(rq->maxPDelay, pDelay);
    rq->maxADelay = std::max(rq->maxADelay, aDelay);
    rq->maxEntries = std::max(rq->maxEntries, entries);
    rq->maxFrames = std::max(rq->maxFrames, frames);
  }
  QelRateTrackerUpdate(&rq->pDelayTracker, pDelay, now);
  QelRateTrackerUpdate(&rq->aDelayTracker, aDelay, now);
  QelRateTrackerUpdate(&rq->entryTracker, entries, now);
  QelRateTrackerUpdate(&rq->frameTracker, frames, now);
}

void QelRateShaperReportStatus(QelRateShaper* shaper, QelTime now) {
  if (shaper->lastReportTime != 0 && now - shaper->lastReportTime < ReportPeriod()) return;
  const QelUint av = Kbps(AvailableBandwidth(shaper));
  const QelUint rx = Kbps(QelRateTrackerGetRateAt(&shaper->rxTracker, now));
  const QelUint tx = Kbps(QelRateTrackerGetRateAt(&shaper->txTracker, now));
  const QelUint aDelay = QelRateShaperGetHeadAge(shaper, QEL_RATESHAPERQUEUE_Normal, now);
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaper,
                 "%s  NORM packets %3u, p-delay %4u, a-delay %4u\t BR: av %4u, rx %4u, tx %4u  dropLevel %u  burst %u",
                 QueueCount(&shaper->queues[QEL_RATESHAPERQUEUE_Normal]),
                 QelRateShaperGetPredictedDelay(shaper, QEL_RATESHAPERQUEUE_Normal), aDelay, av, rx, tx,
                 shaper->dropLevel, shaper->largestBurst);
  if (aDelay >= kCongestionDelay && !shaper->congested) {
    shaper->congested = true;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Warning, kShaper, "%s  Congestion: delay %u ms, BR: av %4u, rx %4u, tx %4u",
                   aDelay, av, rx, tx);
  } else if (aDelay < kCongestionDelay && shaper->congested) {
    shaper->congested = false;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Warning, kShaper,
                   "%s  Congestion cleared: delay %u ms, BR: av %4u, rx %4u, tx %4u", aDelay, av, rx, tx);
  }
  shaper->largestBurst = 0;
  for (QelUint q : {QEL_RATESHAPERQUEUE_High, QEL_RATESHAPERQUEUE_Low}) {
    const QelUint entries = QueueCount(&shaper->queues[q]);
    if (entries == 0) continue;
    QelRateShaperLog_(shaper, QEL_LOGLEVEL_Debug, LogRateShaper(kShaper),
                      q == QEL_RATESHAPERQUEUE_High ? "%s  HIGH packets %3u, p-delay %4u, a-delay %4u"
                                                    : "%s  LOW  packets %3u, p-delay %4u, a-delay %4u",
                      shaper->prefix, entries, QelRateShaperGetPredictedDelay(shaper, q),
                      QelRateShaperGetHeadAge(shaper, q, now));
  }
  shaper->lastReportTime = now;
}

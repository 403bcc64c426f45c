// The shaper's life cycle, feeding, release, removal and naming.
#include "Rtp/Private/QelRateShaperPrivate.h"

#include "Os/QelCStr.h"
#include "Os/QelTimeInline.h"

#include <cstring>

namespace {

using namespace qel::rate;
using qel::MutexLock;

constexpr QelUint kTopDropLevel = 8;
constexpr QelUint kLowestDropLevel = 2;
constexpr QelTime kDropLevelHold = 250 * kMillisecond;
constexpr QelTime kCategoryIdle = 1000 * kMillisecond;
constexpr QelUint kThinningFillPercent = 80;
constexpr QelUint kLowQueuePDelayLimit = 500;
constexpr QelUint kInitialBandwidth = 100000000;
constexpr QelUint16 kSequenceLagLimit = 1024;

bool IsValidQueue(QelUint q) { return q <= QEL_RATESHAPERQUEUE_High; }

QelUint FillOf(const QelRateShaperQueue* queue, QelUint entries) {
  return queue->capacity == 0 ? 0 : entries * 100 / queue->capacity;
}

void MarkCategoryActive(QelRateShaper* shaper, QelUint category, QelTime now) {
  shaper->categoryLastFeed[category] = now;
  shaper->categoryActive[category] = true;
  if (category >= 2) return;
  for (QelUint c = 0; c < QEL_RATESHAPER_DROP_CATEGORIES; ++c) {
    if (now - shaper->categoryLastFeed[c] > kCategoryIdle) shaper->categoryActive[c] = false;
  }
}

void RaiseDropLevel(QelRateShaper* shaper, QelUint aDelay, QelTime now) {
  if (aDelay >= shaper->config.thresholds[shaper->dropLevel]) {
    shaper->dropLevelRaiseTime = 0;
    return;
  }
  if (shaper->dropLevelRaiseTime == 0) {
    shaper->dropLevelRaiseTime = now;
    shaper->dropLevelLowerTime = 0;
  } else if (now - shaper->dropLevelRaiseTime > kDropLevelHold) {
    shaper->dropLevel++;
    shaper->dropLevelRaiseTime = 0;
    shaper->dropLevelLowerTime = 0;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperDrop, "%s Drop level set to %u", shaper->dropLevel);
  }
}

struct FeedState {
  QelUint entries;
  QelUint pDelay;
  QelUint aDelay;
  QelUint fill;
  QelUint threshold;      // of the packet's drop category
  QelUint thinThreshold;  // of the expendable categories
  QelUint rx;
  QelUint tx;
  QelUint txInst;
};

void LogFeedDrop(QelRateShaper* shaper, bool full, const QelRateShaperEntry& entry, QelUint q, const FeedState& state) {
  if (!QelRateShaperLogSourceAccepts(entry.sourceId, q)) return;
  QelRateShaperLog_(shaper, QEL_LOGLEVEL_Debug, LogRateShaper(kShaperDrop),
                    full ? "%s Drop due (BufferIsFull): len %4u, seq# %u, srcId %u, category %u, prio %u, dropLevel "
                           "%u, p-delay %4u, a-delay %4u, thresh %u, avBw %4u, rxBr %u, txBr %4u"
                         : "%s Drop (feed): len %4u, seq# %u, srcId %u, category %u, prio %u, dropLevel %u, p-delay "
                           "%4u, a-delay %4u, thresh %u, avBw %4u, rxBr %u, txBr %4u",
                    shaper->prefix, entry.length, entry.sequenceNumber, entry.sourceId, entry.dropCategory, q,
                    shaper->dropLevel, state.pDelay, state.aDelay, state.threshold, Kbps(AvailableBandwidth(shaper)),
                    Kbps(state.rx), Kbps(state.tx));
}

// Erases the expendable entries of a queue whose wait has grown too long.
void Thin(QelRateShaper* shaper, QelUint q, const FeedState& state, QelTime now) {
  const bool late = state.aDelay > state.thinThreshold && state.pDelay > shaper->config.thinningPDelay;
  if (!late && state.fill <= kThinningFillPercent) return;
  QelUint bytes = 0;
  const QelUint erased = QueueErase(shaper, q, kEraseDropCategory, 2, &bytes);
  if (erased == 0) return;
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperClean,
                 "%s Queue %u thinned, %u packets removed. p-delay %u -> %u, a-delay %u -> %u  BR: av %4u, rx %4u, "
                 "tx %4u, txInst %4u",
                 q, erased, state.pDelay, QelRateShaperGetPredictedDelay(shaper, q), state.aDelay,
                 QelRateShaperGetHeadAge(shaper, QEL_RATESHAPERQUEUE_Normal, now), Kbps(AvailableBandwidth(shaper)),
                 Kbps(state.rx), Kbps(state.tx), Kbps(state.txInst));
}

enum class Admission { kThin, kFullTest, kRefuse };

Admission Admit(const QelRateShaper* shaper, QelUint q, QelUint category, const FeedState& state) {
  if (!shaper->config.feedDrop) return q == QEL_RATESHAPERQUEUE_Low ? Admission::kFullTest : Admission::kThin;
  switch (q) {
    case QEL_RATESHAPERQUEUE_Normal: return category >= shaper->dropLevel ? Admission::kRefuse : Admission::kThin;
    case QEL_RATESHAPERQUEUE_Low: {
      const QelUint64 txLimit = QelUint64{AvailableBandwidth(shaper)} * 95 / 100;
      const bool roomy = state.pDelay <= kLowQueuePDelayLimit || state.tx <= txLimit;
      const bool keep = category < shaper->dropLevel && state.aDelay <= state.threshold && roomy;
      return keep ? Admission::kFullTest : Admission::kRefuse;
    }
    default: return Admission::kThin;
  }
}

bool Enqueue(QelRateShaper* shaper, const QelRateShaperEntry& entry, QelUint q, QelUint category,
             const FeedState& state, QelTime now) {
  switch (Admit(shaper, q, category, state)) {
    case Admission::kRefuse: LogFeedDrop(shaper, false, entry, q, state); return false;
    case Admission::kFullTest:
      if (QueueIsFull(&shaper->queues[q])) {
        LogFeedDrop(shaper, true, entry, q, state);
        return false;
      }
      break;
    case Admission::kThin: Thin(shaper, q, state, now); break;
  }
  if (!QueuePush(shaper, q, entry)) {
    QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperDrop,
                          "%s Drop (overflow): len %4u, seq# %u, srcId %u, prio %u (p-delay %4u, a-delay %4u) avBw "
                          "%4u, rxBr %4u, txBr %4u",
                          entry.length, entry.sequenceNumber, entry.sourceId, q, state.pDelay, state.aDelay,
                          Kbps(AvailableBandwidth(shaper)), Kbps(state.rx), Kbps(state.tx));
    return false;
  }
  QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperFeed,
                        "%s Feed: len %4u, seq# %4u, srcId %3u, category %u, prio %u, packets %4u, p-delay %4u, "
                        "a-delay %4u  BR: av %4u, rx %4u, tx %4u, txInst %4u",
                        entry.length, entry.sequenceNumber, entry.sourceId, category, q, state.entries + 1,
                        state.pDelay, state.aDelay, Kbps(AvailableBandwidth(shaper)), Kbps(state.rx), Kbps(state.tx),
                        Kbps(state.txInst));
  return true;
}

// The top active category under the drop level, not below 2.
QelUint TopCategory(const QelRateShaper* shaper) {
  QelUint top = shaper->dropLevel - 1;
  while (!shaper->categoryActive[top] && top > kLowestDropLevel) top--;
  return top;
}

void LowerDropLevel(QelRateShaper* shaper, bool dropped, QelTime now) {
  if (!dropped) {
    shaper->dropLevelLowerTime = 0;
    return;
  }
  if (shaper->dropLevelLowerTime == 0) {
    shaper->dropLevelLowerTime = now;
    shaper->dropLevelRaiseTime = 0;
    return;
  }
  if (now - shaper->dropLevelLowerTime <= kDropLevelHold || shaper->dropLevel <= kLowestDropLevel) return;
  shaper->dropLevel--;
  shaper->dropLevelRaiseTime = 0;
  shaper->dropLevelLowerTime = 0;
  QelUint bytes = 0;
  const QelUint erased = QueueErase(shaper, QEL_RATESHAPERQUEUE_Normal, kEraseDropCategory, shaper->dropLevel, &bytes);
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperDrop, "%s Drop level set to %u, %u packets erased from queue %u",
                 shaper->dropLevel, erased, QEL_RATESHAPERQUEUE_Normal);
}

void NoteSent(QelRateShaper* shaper, QelUint q, const QelRateShaperEntry& entry) {
  if (entry.sourceId >= QEL_RATESHAPER_SEQUENCE_SOURCES) return;
  if (q != QEL_RATESHAPERQUEUE_Low) {
    shaper->sentSequence[entry.sourceId] = entry.sequenceNumber;
    return;
  }
  const QelUint sent = shaper->sentSequence[entry.sourceId];
  if (entry.sequenceNumber < 65535 - kSequenceLagLimit && sent > QelUint{entry.sequenceNumber} + kSequenceLagLimit) {
    QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperSeqNum,
                          "%s The low-priority packet's sequence number is more than %u behind (ssrc %u, low-prio sn "
                          "%u, norm-prio sn %u)",
                          kSequenceLagLimit, entry.sourceId, entry.sequenceNumber, sent);
  }
}

void InitializeState(QelRateShaper* shaper) {
  shaper->droppedCount = 0;
  shaper->dropLevel = kTopDropLevel;
  shaper->dropLevelRaiseTime = 0;
  shaper->dropLevelLowerTime = 0;
  for (QelUint c = 0; c < QEL_RATESHAPER_DROP_CATEGORIES; ++c) shaper->categoryActive[c] = false;
  for (QelRateShaperQueue& queue : shaper->queues) {
    MutexLock lock(&queue.mutex);
    queue.maxADelay = queue.maxPDelay = queue.maxEntries = queue.maxFrames = 0;
  }
}

void DestroyQueues(QelRateShaper* shaper, QelUint built) {
  for (QelUint q = built; q > 0; --q) QueueDestruct(&shaper->queues[q - 1], shaper->config.statistics);
}

}  // namespace

namespace qel::rate {

QelTime Now(const QelRateShaper* shaper) {
  return shaper->clock != nullptr ? shaper->clock(shaper->clockContext) : QelTimeGetCurrentMonotonicTime();
}

}  // namespace qel::rate

QelRateShaper* QelRateShaperConstructDisabled(QelRateShaper* shaper) {
  std::memset(static_cast<void*>(shaper), 0, sizeof *shaper);
  shaper->stopped = true;
  return shaper;
}

QelRateShaper* QelRateShaperConstruct(QelRateShaper* shaper, const QelRateShaperConfig* config,
                                      QelTimerManager* timerManager, void* context,
                                      QelRateShaperSendCallback sendCallback, QelRateShaperDropCallback dropCallback,
                                      QelAllocator* allocator) {
  QelRateShaperConstructDisabled(shaper);
  if (config->queueSize == 0) return shaper;
  shaper->sendCallback = sendCallback;
  shaper->dropCallback = dropCallback;
  shaper->context = context;
  shaper->allocator = allocator;
  shaper->availableBandwidth = kInitialBandwidth;
  shaper->type = 3;
  QelCStrCopyBounded(shaper->tag, "invalid", sizeof shaper->tag);
  shaper->config = *config;
  const QelUint base = config->thresholds[QEL_RATESHAPER_DROP_CATEGORIES - 1];
  for (QelUint c = 0; c < QEL_RATESHAPER_DROP_CATEGORIES; ++c) {
    shaper->percent[c] =
        base == 0 ? 0 : static_cast<QelUint>((QelUint64{config->thresholds[c]} * 100 + base / 2) / base);
  }
  for (QelUint q = 0; q < 3; ++q) {
    if (!QueueConstruct(&shaper->queues[q], q, config->queueSize, config->statistics, allocator)) {
      DestroyQueues(shaper, q);
      QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Error, kShaper, "%s Rate Shaper construction failed");
      QelRateShaperConstructDisabled(shaper);
      return nullptr;
    }
  }
  QelRateTrackerConstruct(&shaper->rxTracker, 2000000000, allocator);
  QelRateTrackerConstruct(&shaper->txTracker, 1000000000, allocator);
  QelRateTrackerConstruct(&shaper->txInstTracker, 60000000, allocator);
  QelTimerConstruct(&shaper->timer, QelRateShaperOnTimer, shaper, timerManager);
  const bool locks = QelMutexConstruct(&shaper->mutex) != nullptr;
  if (!locks || QelMutexConstruct(&shaper->timerMutex) == nullptr) {
    if (locks) QelMutexDestruct(&shaper->mutex);
    QelTimerDestruct(&shaper->timer);
    QelRateTrackerDestruct(&shaper->txInstTracker);
    QelRateTrackerDestruct(&shaper->txTracker);
    QelRateTrackerDestruct(&shaper->rxTracker);
    DestroyQueues(shaper, 3);
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Error, kShaper, "%s Rate Shaper construction failed");
    QelRateShaperConstructDisabled(shaper);
    return nullptr;
  }
  shaper->dropLevel = kTopDropLevel;
  shaper->constructed = true;
  shaper->stopped = false;
  for (QelUint type = 0; type < 3; ++type) {
    shaper->thresholds[type].type = type;
    QelRateShaperResetThreshold(shaper, type);
  }
  return shaper;
}

void QelRateShaperDestruct(QelRateShaper* shaper) {
  if (!shaper->constructed) return;
  {
    MutexLock lock(&shaper->mutex);
    if (shaper->destroyedFlag != nullptr) __atomic_store_n(shaper->destroyedFlag, true, __ATOMIC_RELEASE);
    __atomic_store_n(&shaper->stopped, true, __ATOMIC_RELEASE);
  }
  QelTimerDestruct(&shaper->timer);
  for (QelUint q = 0; q < 3; ++q) QueueDropAll(shaper, q, nullptr);
  DestroyQueues(shaper, 3);
  QelRateTrackerDestruct(&shaper->txInstTracker);
  QelRateTrackerDestruct(&shaper->txTracker);
  QelRateTrackerDestruct(&shaper->rxTracker);
  shaper->constructed = false;
  QelMutexDestruct(&shaper->timerMutex);
  QelMutexDestruct(&shaper->mutex);
}

void QelRateShaperSetClock(QelRateShaper* shaper, QelRateShaperClock clock, void* context) {
  shaper->clock = clock;
  shaper->clockContext = context;
}

void QelRateShaperStart(QelRateShaper* shaper) {
  if (!shaper->constructed) return;
  MutexLock lock(&shaper->mutex);
  InitializeState(shaper);
  __atomic_store_n(&shaper->stopped, false, __ATOMIC_RELEASE);
}

void QelRateShaperStop(QelRateShaper* shaper) {
  if (!QelRateShaperIsRunning(shaper)) return;
  MutexLock lock(&shaper->mutex);
  __atomic_store_n(&shaper->stopped, true, __ATOMIC_RELEASE);
  shaper->droppedCount = 0;
  shaper->congested = false;
}

QelBool QelRateShaperIsRunning(const QelRateShaper* shaper) { return shaper->constructed && !IsStopped(shaper); }

QelBool QelRateShaperFeed(QelRateShaper* shaper, void* packet, QelUint length, QelUint rtpTimestamp,
                          QelUint16 sequenceNumber, QelUint queue, QelUint dropCategory, QelUint sourceId) {
  if (!shaper->constructed || !IsValidQueue(queue)) return false;
  const QelTime now = Now(shaper);
  if (IsStopped(shaper)) {
    QEL_SHAPER_PACKET_LOG(shaper, sourceId, queue, QEL_LOGLEVEL_Info, kShaperFeed,
                          "%s Failed to feed packet: seq# %4u, srcId %3u (Rate Shaper is stopped)", sequenceNumber,
                          sourceId);
    return false;
  }
  if (dropCategory >= QEL_RATESHAPER_DROP_CATEGORIES) {
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Error, kShaperFeed, "%s Invalid drop category %u", dropCategory);
    return false;
  }
  FeedState state;
  // The fed queue's figures in one look; the normal queue's age comes with
  // them when it is the one fed, as it mostly is.
  const QelUint64 above = BytesAbove(shaper, queue);
  const QueueFigures fed = QueueLook(&shaper->queues[queue], now);
  state.entries = fed.entries;
  state.pDelay = PredictedDelayOf(shaper, above + fed.bytes);
  state.aDelay = queue == QEL_RATESHAPERQUEUE_Normal ? fed.headAge
                                                     : QelRateShaperGetHeadAge(shaper, QEL_RATESHAPERQUEUE_Normal, now);
  state.fill = FillOf(&shaper->queues[queue], state.entries);
  state.rx = QelRateTrackerUpdateAndGetRate(&shaper->rxTracker, length * 8, now);
  state.tx = QelRateTrackerGetRateAt(&shaper->txTracker, now);
  state.txInst = QelRateTrackerGetRateAt(&shaper->txInstTracker, now);
  {
    MutexLock lock(&shaper->mutex);
    // The thresholds follow the bandwidth, set under this lock by another
    // thread (QelRateShaperSetDropThresholdBase).
    state.threshold = shaper->config.thresholds[dropCategory];
    state.thinThreshold = shaper->config.thresholds[2];
    MarkCategoryActive(shaper, dropCategory, now);
    if (dropCategory > 1 && shaper->dropLevel < kTopDropLevel && queue == QEL_RATESHAPERQUEUE_Normal) {
      RaiseDropLevel(shaper, state.aDelay, now);
    }
  }
  QelRateShaperEntry entry{};
  entry.packet = packet;
  entry.length = length;
  entry.rtpTimestamp = rtpTimestamp;
  entry.dropCategory = static_cast<QelUint8>(dropCategory);
  entry.enqueueTime = now;
  entry.sourceId = sourceId;
  entry.sequenceNumber = sequenceNumber;
  const bool queued = Enqueue(shaper, entry, queue, dropCategory, state, now);
  QelRateShaperUpdateQueueStats(shaper, queue, now);
  QelRateShaperStartTimer(shaper, now);
  return queued;
}

QelUint QelRateShaperRelease(QelRateShaper* shaper, QelUint q, QelTime now, QelBool* destroyed) {
  QelRateShaperEntry entry;
  if (!QueuePop(shaper, q, &entry)) {
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Error, kShaper, "%s Falied to pop from %u queue", q);
    return 0;
  }
  const bool normal = q == QEL_RATESHAPERQUEUE_Normal;
  if (entry.erased) {
    if (normal) shaper->droppedCount++;
    DropPacket(shaper, entry.packet);
    return 0;
  }
  const QelUint category = entry.dropCategory;
  const QelUint aDelay = QelRateShaperGetHeadAge(shaper, QEL_RATESHAPERQUEUE_Normal, now);
  QelUint top;
  bool drop;
  {
    MutexLock lock(&shaper->mutex);
    drop = category >= shaper->dropLevel ||
           (category > 1 && shaper->queues[q].frameCount >= shaper->config.minimumFrames &&
            aDelay > shaper->config.thresholds[category]);
    top = TopCategory(shaper);
  }
  if (drop && normal && category < top) drop = false;
  QelUint sent = 0;
  if (drop) {
    if (normal) shaper->droppedCount++;
    DropPacket(shaper, entry.packet);
    if (IsDestroyed(destroyed)) return 0;
    QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperDrop,
                          "%s Drop (release): len %4u, seq# %u, srcId %u, category %u, prio %u, dropLevel %u, p-delay "
                          "%4u, a-delay %4u  BR: av %4u, rx %4u, tx %4u, txInst %4u",
                          entry.length, entry.sequenceNumber, entry.sourceId, category, q, shaper->dropLevel,
                          QelRateShaperGetPredictedDelay(shaper, q), aDelay, Kbps(AvailableBandwidth(shaper)),
                          Kbps(QelRateTrackerGetRateAt(&shaper->rxTracker, now)),
                          Kbps(QelRateTrackerGetRateAt(&shaper->txTracker, now)),
                          Kbps(QelRateTrackerGetRateAt(&shaper->txInstTracker, now)));
  } else {
    const bool ok = shaper->sendCallback(shaper->context, entry.packet, q, entry.rtpTimestamp);
    if (IsDestroyed(destroyed)) return 0;
    if (ok) {
      RecordDelay(kTxQueue, now - entry.enqueueTime);
      PrintDelayStats(now);
      const QelUint tx = QelRateTrackerUpdateAndGetRate(&shaper->txTracker, entry.length * 8, now);
      const QelUint txInst = QelRateTrackerUpdateAndGetRate(&shaper->txInstTracker, entry.length * 8, now);
      shaper->lastSendTime = now;
      NoteSent(shaper, q, entry);
      QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperSend,
                            "%s Send: len %4u, seq# %4u, srcId %3u, category %u, prio %u, packets %u, p-delay %u, "
                            "a-delay %u  BR: av %4u, rx %4u, tx %4u, txInst %4u",
                            entry.length, entry.sequenceNumber, entry.sourceId, category, q,
                            QueueCount(&shaper->queues[q]), QelRateShaperGetPredictedDelay(shaper, q), aDelay,
                            Kbps(AvailableBandwidth(shaper)), Kbps(QelRateTrackerGetRateAt(&shaper->rxTracker, now)),
                            Kbps(tx), Kbps(txInst));
      sent = entry.length;
    }
  }
  if (normal && category == top) {
    MutexLock lock(&shaper->mutex);
    LowerDropLevel(shaper, drop, now);
  }
  QelRateShaperUpdateQueueStats(shaper, q, now);
  return sent;
}

void QelRateShaperFlush(QelRateShaper* shaper) {
  if (!shaper->constructed) return;
  __atomic_store_n(&shaper->stopped, true, __ATOMIC_RELEASE);
  QelTimerStop(&shaper->timer);
  for (QelUint q = 0; q < 3; ++q) {
    if (shaper->queues[q].capacity == 0) continue;
    // Dropped with the shaper's lock released: the drop callback takes its
    // owner's locks, which the owner holds while feeding (and feeding takes
    // the shaper's lock). The queue pops under its own lock.
    const QelUint dropped = QueueDropAll(shaper, q, nullptr);
    {
      MutexLock lock(&shaper->mutex);
      shaper->droppedCount += dropped;
    }
    if (dropped != 0) {
      QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaper, "%s Queue %u has been flushed, %u packets removed", q,
                     dropped);
    }
  }
}

void QelRateShaperRequestFlush(QelRateShaper* shaper, QelUint queue) {
  if (!shaper->constructed || !IsValidQueue(queue)) return;
  MutexLock lock(&shaper->queues[queue].mutex);
  shaper->queues[queue].flushRequested = true;
}

void QelRateShaperSetAvailableBandwidth(QelRateShaper* shaper, QelUint bitsPerSecond) {
  __atomic_store_n(&shaper->availableBandwidth, bitsPerSecond, __ATOMIC_RELEASE);
}

QelUint QelRateShaperGetAvailableBandwidth(const QelRateShaper* shaper) { return AvailableBandwidth(shaper); }

QelUint QelRateShaperRemoveSourcePackets(QelRateShaper* shaper, QelUint queue, QelUint sourceId,
                                         QelUint protectedRtpTimestamp, QelUint16 sequenceNumber,
                                         QelUint dropCategory) {
  if (!QelRateShaperIsRunning(shaper)) return 0;
  QelUint total = 0;
  for (QelUint q = 0; q < 3; ++q) {
    if (queue != QEL_RATESHAPERQUEUE_All && queue != q) continue;
    QelRateShaperQueue* rq = &shaper->queues[q];
    if (QueueCount(rq) == 0) continue;
    const QelUint sizeBefore = QueueBytes(rq);
    const QelUint pDelayBefore = QelRateShaperGetPredictedDelay(shaper, q);
    QelUint erased = 0;
    {
      MutexLock lock(&rq->mutex);
      for (QelUint i = rq->readPosition; i != rq->writePosition; i = (i + 1) % (rq->capacity + 1)) {
        QelRateShaperEntry& entry = rq->ring[i];
        if (entry.erased || entry.sourceId != sourceId || entry.dropCategory <= dropCategory) continue;
        const bool before = static_cast<QelInt16>(entry.sequenceNumber - sequenceNumber) < 0;
        if (protectedRtpTimestamp != 0 && (entry.rtpTimestamp == protectedRtpTimestamp || !before)) continue;
        entry.erased = true;
        rq->byteTotal -= entry.length;
        entry.length = 0;
        erased++;
        QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperClean,
                              "%s Packet erased from queue %u. Reason SOURCE, srcId %u, seq# %u, category %u", q,
                              entry.sourceId, entry.sequenceNumber, entry.dropCategory);
      }
    }
    if (erased != 0) {
      QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperClean,
                     "%s %u packets (src %u) removed from queue %u. Protected: rtpTs %u, dropCat %u, seqNum %u. Size: "
                     "%u -> %u, p-delay: %u -> %u",
                     erased, sourceId, q, protectedRtpTimestamp, dropCategory, sequenceNumber, sizeBefore,
                     QueueBytes(rq), pDelayBefore, QelRateShaperGetPredictedDelay(shaper, q));
    }
    total += erased;
  }
  return total;
}

QelUint QelRateShaperRemoveDuplicates(QelRateShaper* shaper, QelUint queue, QelUint16 sequenceNumber) {
  if (!shaper->constructed || !IsValidQueue(queue)) return 0;
  const QelUint sizeBefore = QueueBytes(&shaper->queues[queue]);
  const QelUint pDelayBefore = QelRateShaperGetPredictedDelay(shaper, queue);
  QelUint bytes = 0;
  const QelUint erased = QueueErase(shaper, queue, kEraseSequence, sequenceNumber, &bytes);
  if (erased != 0) {
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperClean,
                   "%s: %u duplicated seq# %u removed from queue %u. Removed size: %u. Size: %u --> %u, p-delay: %u "
                   "--> %u",
                   erased, sequenceNumber, queue, bytes, sizeBefore, QueueBytes(&shaper->queues[queue]), pDelayBefore,
                   QelRateShaperGetPredictedDelay(shaper, queue));
  }
  return erased;
}

void QelRateShaperSetName(QelRateShaper* shaper, const char* name, QelUint type) {
  if (!shaper->constructed) return;
  const char* tag = type == 1 ? "[L]" : type == 2 ? "[H]" : "[Unsupported]";
  QelCStrCopyBounded(shaper->tag, tag, sizeof shaper->tag);
  QelCStrCopyBounded(shaper->prefix, tag, sizeof shaper->prefix);
  shaper->type = type;
  if (name == nullptr || name[0] == '\0') return;
  QelCStrCopyBounded(shaper->name, name, sizeof shaper->name);
  QelSnprintf(shaper->prefix, sizeof shaper->prefix, "%s %s : ", tag, shaper->name);
  shaper->hasName = true;
}

const char* QelRateShaperGetName(const QelRateShaper* shaper) { return shaper->prefix; }

QelBool QelRateShaperHasName(const QelRateShaper* shaper) { return shaper->hasName; }

QelUint QelRateShaperGetDropThreshold(const QelRateShaper* shaper, QelUint category) {
  return category < QEL_RATESHAPER_DROP_CATEGORIES ? shaper->config.thresholds[category] : 0;
}

void QelRateShaperSetDropThresholdBase(QelRateShaper* shaper, QelUint base) {
  if (!shaper->constructed) return;
  // The shaper's thread reads the thresholds under the same lock.
  MutexLock lock(&shaper->mutex);
  for (QelUint c = 2; c < QEL_RATESHAPER_DROP_CATEGORIES; ++c) {
    shaper->config.thresholds[c] = static_cast<QelUint>(QelUint64{shaper->percent[c]} * base / 100);
  }
}

void QelRateShaperResetDropLevel(QelRateShaper* shaper) {
  if (!shaper->constructed) return;
  MutexLock lock(&shaper->mutex);
  shaper->dropLevel = kTopDropLevel;
  shaper->dropLevelRaiseTime = 0;
  shaper->dropLevelLowerTime = 0;
}

QelUint QelRateShaperGetDropLevel(const QelRateShaper* shaper) { return shaper->dropLevel; }

QelUint QelRateShaperGetDroppedCount(const QelRateShaper* shaper) { return shaper->droppedCount; }

QelUint64 qel::rate::BytesAbove(QelRateShaper* shaper, QelUint q) {
  QelUint64 bytes = 0;
  for (QelUint above = q + 1; above <= QEL_RATESHAPERQUEUE_High; ++above) bytes += QueueBytes(&shaper->queues[above]);
  return bytes;
}

QelUint qel::rate::PredictedDelayOf(const QelRateShaper* shaper, QelUint64 bytes) {
  if (bytes == 0) return 0;
  const QelUint bandwidth = AvailableBandwidth(shaper);
  if (bandwidth == 0) return kNoBandwidthDelay;
  return static_cast<QelUint>(bytes * 8 * 1000 / bandwidth);
}

QelUint QelRateShaperGetPredictedDelay(QelRateShaper* shaper, QelUint queue) {
  if (!shaper->constructed || !IsValidQueue(queue)) return 0;
  return PredictedDelayOf(shaper, QueueBytes(&shaper->queues[queue]) + BytesAbove(shaper, queue));
}

QelUint QelRateShaperGetHeadAge(QelRateShaper* shaper, QelUint queue, QelTime now) {
  if (!shaper->constructed || !IsValidQueue(queue) || now == 0) return 0;
  QelRateShaperQueue* rq = &shaper->queues[queue];
  MutexLock lock(&rq->mutex);
  if (rq->readPosition == rq->writePosition) return 0;
  return MsBetween(rq->headTime, now);
}

QelUint QelRateShaperSelectQueue(QelRateShaper* shaper) {
  for (QelUint q = QEL_RATESHAPERQUEUE_High + 1; q-- > 0;) {
    if (QueueCount(&shaper->queues[q]) != 0) return q;
  }
  return QEL_RATESHAPERQUEUE_All;
}

// The shaper's priority queues: fixed rings of entries copied by value, each
// under its own mutex, and the thresholds evaluated on the normal queue.
#include "Rtp/Private/QelRateShaperPrivate.h"

#include <cstring>

namespace qel::rate {
namespace {

constexpr QelTime kStatisticsWindow = 1000000000;

QelSizeT RingBytes(const QelRateShaperQueue* queue) { return sizeof(QelRateShaperEntry) * (queue->capacity + 1); }

QelUint Advance(const QelRateShaperQueue* queue, QelUint position) { return (position + 1) % (queue->capacity + 1); }

QelUint CountLocked(const QelRateShaperQueue* queue) {
  const QelUint size = queue->capacity + 1;
  return (queue->writePosition + size - queue->readPosition) % size;
}

bool FullLocked(const QelRateShaperQueue* queue) { return Advance(queue, queue->writePosition) == queue->readPosition; }

QelUint Measure(const QelRateShaperQueue* queue, QelUint type) {
  switch (type) {
    case QEL_RATESHAPERTHRESHOLD_Bytes: return queue->byteTotal;
    case QEL_RATESHAPERTHRESHOLD_Frames: return queue->frameCount;
    case QEL_RATESHAPERTHRESHOLD_Fill: return queue->capacity == 0 ? 0 : CountLocked(queue) * 100 / queue->capacity;
    default: return 0;
  }
}

void NoteSequence(QelRateShaper* shaper, QelUint q, const QelRateShaperEntry& entry) {
  if (q != QEL_RATESHAPERQUEUE_Normal || entry.sourceId >= QEL_RATESHAPER_SEQUENCE_SOURCES) return;
  const QelUint16 previous = shaper->fedSequence[entry.sourceId];
  if (entry.sequenceNumber != static_cast<QelUint16>(previous + 1)) {
    QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperSeqNum,
                          "%s Sequence number misordered for src %u: prev %u, this %u", entry.sourceId, previous,
                          entry.sequenceNumber);
  }
  shaper->fedSequence[entry.sourceId] = entry.sequenceNumber;
}

}  // namespace

bool QueueConstruct(QelRateShaperQueue* queue, QelUint index, QelUint capacity, bool statistics,
                    QelAllocator* allocator) {
  *queue = QelRateShaperQueue{};
  queue->index = index;
  queue->capacity = capacity;
  queue->allocator = allocator;
  queue->ring = static_cast<QelRateShaperEntry*>(QelAllocatorAllocate(allocator, RingBytes(queue)));
  if (queue->ring == nullptr) return false;
  std::memset(queue->ring, 0, RingBytes(queue));
  if (QelMutexConstruct(&queue->mutex) == nullptr) {
    QelAllocatorDeallocate(allocator, queue->ring, RingBytes(queue));
    queue->ring = nullptr;
    return false;
  }
  if (statistics) {
    QelRateTrackerConstruct(&queue->pDelayTracker, kStatisticsWindow, allocator);
    QelRateTrackerConstruct(&queue->aDelayTracker, kStatisticsWindow, allocator);
    QelRateTrackerConstruct(&queue->frameTracker, kStatisticsWindow, allocator);
    QelRateTrackerConstruct(&queue->entryTracker, kStatisticsWindow, allocator);
  }
  return true;
}

void QueueDestruct(QelRateShaperQueue* queue, bool statistics) {
  if (queue->ring == nullptr) return;
  if (statistics) {
    QelRateTrackerDestruct(&queue->pDelayTracker);
    QelRateTrackerDestruct(&queue->aDelayTracker);
    QelRateTrackerDestruct(&queue->frameTracker);
    QelRateTrackerDestruct(&queue->entryTracker);
  }
  QelMutexDestruct(&queue->mutex);
  QelAllocatorDeallocate(queue->allocator, queue->ring, RingBytes(queue));
  queue->ring = nullptr;
}

QelUint QueueCount(QelRateShaperQueue* queue) {
  if (queue->ring == nullptr) return 0;
  MutexLock lock(&queue->mutex);
  return CountLocked(queue);
}

QelUint QueueBytes(QelRateShaperQueue* queue) {
  if (queue->ring == nullptr) return 0;
  MutexLock lock(&queue->mutex);
  return queue->byteTotal;
}

QueueFigures QueueLook(QelRateShaperQueue* queue, QelTime now) {
  if (queue->ring == nullptr) return QueueFigures{};
  MutexLock lock(&queue->mutex);
  const QelUint entries = CountLocked(queue);
  return QueueFigures{entries, queue->byteTotal, entries == 0 || now == 0 ? 0 : MsBetween(queue->headTime, now)};
}

bool QueueIsFull(QelRateShaperQueue* queue) {
  MutexLock lock(&queue->mutex);
  return FullLocked(queue);
}

bool QueuePush(QelRateShaper* shaper, QelUint q, const QelRateShaperEntry& entry) {
  QelRateShaperQueue* queue = &shaper->queues[q];
  {
    MutexLock lock(&queue->mutex);
    if (FullLocked(queue)) return false;
    NoteSequence(shaper, q, entry);
    const QelUint previousTimestamp = queue->hasLastPushed ? queue->lastPushedRtpTimestamp : 0;
    if (entry.rtpTimestamp != previousTimestamp) queue->frameCount++;
    if (queue->writePosition == queue->readPosition) queue->headTime = entry.enqueueTime;
    queue->ring[queue->writePosition] = entry;
    queue->writePosition = Advance(queue, queue->writePosition);
    queue->byteTotal += entry.length;
    queue->hasLastPushed = true;
    queue->lastPushedRtpTimestamp = entry.rtpTimestamp;
  }
  if (q == QEL_RATESHAPERQUEUE_Normal) EvaluateThresholds(shaper);
  return true;
}

bool QueuePop(QelRateShaper* shaper, QelUint q, QelRateShaperEntry* entry) {
  QelRateShaperQueue* queue = &shaper->queues[q];
  bool emptied;
  {
    MutexLock lock(&queue->mutex);
    if (queue->ring == nullptr || queue->readPosition == queue->writePosition) return false;
    *entry = queue->ring[queue->readPosition];
    queue->ring[queue->readPosition] = QelRateShaperEntry{};
    queue->readPosition = Advance(queue, queue->readPosition);
    queue->byteTotal -= entry->length;
    emptied = queue->readPosition == queue->writePosition;
    if (emptied) {
      queue->headTime = 0;
      queue->hasLastPushed = false;
      queue->lastPushedRtpTimestamp = 0;
      queue->frameCount = 0;
    } else {
      const QelRateShaperEntry& head = queue->ring[queue->readPosition];
      queue->headTime = head.enqueueTime;
      if (head.rtpTimestamp != entry->rtpTimestamp && queue->frameCount > 0) queue->frameCount--;
    }
  }
  if (q == QEL_RATESHAPERQUEUE_Normal) {
    if (emptied) {
      NotifyQueueEmptied(shaper);
    } else {
      EvaluateThresholds(shaper);
    }
  }
  return true;
}

QelUint QueueErase(QelRateShaper* shaper, QelUint q, EraseMode mode, QelUint value, QelUint* bytes) {
  static const char* const kReasons[] = {"seqNum", "srcId", "dropCategory"};
  QelRateShaperQueue* queue = &shaper->queues[q];
  QelUint erased = 0;
  MutexLock lock(&queue->mutex);
  for (QelUint i = queue->readPosition; i != queue->writePosition; i = Advance(queue, i)) {
    QelRateShaperEntry& entry = queue->ring[i];
    if (entry.erased) continue;
    const bool match = (mode == kEraseSequence && entry.sequenceNumber == value) ||
                       (mode == kEraseSource && entry.sourceId == value) ||
                       (mode == kEraseDropCategory && entry.dropCategory >= value);
    if (!match) continue;
    entry.erased = true;
    queue->byteTotal -= entry.length;
    *bytes += entry.length;
    entry.length = 0;
    erased++;
    QEL_SHAPER_PACKET_LOG(shaper, entry.sourceId, q, QEL_LOGLEVEL_Debug, kShaperClean,
                          "%s Packet erased from queue %u. Reason %s, srcId %u, seq# %u, category %u", q,
                          kReasons[mode], entry.sourceId, entry.sequenceNumber, entry.dropCategory);
  }
  return erased;
}

void DropPacket(QelRateShaper* shaper, void* packet) {
  if (shaper->dropCallback == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, LogRateShaper(kShaper), "Drop callback not defined");
    return;
  }
  shaper->dropCallback(shaper->context, packet);
}

QelUint QueueDropAll(QelRateShaper* shaper, QelUint q, const QelBool* destroyed) {
  QelUint dropped = 0;
  QelRateShaperEntry entry;
  while (QueuePop(shaper, q, &entry)) {
    dropped++;
    DropPacket(shaper, entry.packet);
    if (destroyed != nullptr && IsDestroyed(destroyed)) return dropped;
  }
  return dropped;
}

void EvaluateThresholds(QelRateShaper* shaper) {
  QelRateShaperQueue* queue = &shaper->queues[QEL_RATESHAPERQUEUE_Normal];
  QelRateShaperThreshold copies[3];
  bool crossed[3];
  {
    MutexLock lock(&queue->mutex);
    for (QelUint i = 0; i < 3; ++i) {
      copies[i] = shaper->thresholds[i];
      crossed[i] = copies[i].callback != nullptr && copies[i].value <= Measure(queue, copies[i].type);
    }
  }
  for (QelUint i = 0; i < 3; ++i) {
    const QelRateShaperThreshold& slot = copies[i];
    if (slot.callback == nullptr || crossed[i] == slot.crossed) continue;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperThresh,
                   "%s Threshold notified: type %u, value %u, crossed %u -> %u, changeOnly %u", slot.type, slot.value,
                   slot.crossed, crossed[i], 1u);
    {
      // The mark is read under the queue's lock by the other side's thread.
      MutexLock lock(&queue->mutex);
      shaper->thresholds[i].crossed = crossed[i];
    }
    slot.callback(slot.context, slot.type, shaper->type, crossed[i]);
  }
}

void NotifyQueueEmptied(QelRateShaper* shaper) {
  QelRateShaperQueue* queue = &shaper->queues[QEL_RATESHAPERQUEUE_Normal];
  QelRateShaperThreshold copies[3];
  {
    MutexLock lock(&queue->mutex);
    queue->frameCount = 0;
    for (QelUint i = 0; i < 3; ++i) copies[i] = shaper->thresholds[i];
  }
  for (QelUint i = 0; i < 3; ++i) {
    const QelRateShaperThreshold& slot = copies[i];
    if (slot.callback == nullptr) continue;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperThresh,
                   "%s Threshold notified: type %u, value %u, crossed %u -> %u, changeOnly %u", slot.type, slot.value,
                   slot.crossed, 0u, 0u);
    {
      MutexLock lock(&queue->mutex);
      shaper->thresholds[i].crossed = false;
    }
    slot.callback(slot.context, slot.type, shaper->type, false);
  }
}

}  // namespace qel::rate

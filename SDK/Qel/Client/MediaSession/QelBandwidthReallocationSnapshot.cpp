#include "MediaSession/QelBandwidthReallocationSnapshot.h"

#include <atomic>
#include <cstdio>

namespace {

// QEL_TIME_INFINITE: no record yet.
std::atomic<QelTime> reallocationSnapshotLastRecord{QEL_TIME_INFINITE};

}  // namespace

QelBandwidthReallocationSnapshot* QelBandwidthReallocationSnapshotConstruct(
    QelBandwidthReallocationSnapshot* snapshot, QelUint audioTransmit, QelUint audioAllocated, QelUint audioEncoder,
    QelUint audioTarget, QelUint audioMaximum, QelUint audioSources, QelUint interactiveTransmit,
    QelUint interactiveAllocated, QelUint interactiveEncoder, QelUint interactiveTarget, QelUint interactiveMaximum,
    QelUint interactiveSources, QelUint interactiveDelay, QelUint nonInteractiveTransmit,
    QelUint nonInteractiveAllocated, QelUint nonInteractiveEncoder, QelUint nonInteractiveTarget,
    QelUint nonInteractiveMaximum, QelUint nonInteractiveSources, QelUint nonInteractiveDelay,
    QelUint nonInteractiveProspectiveDelay, QelUint nonInteractiveQuality, QelUint totalTransmit,
    QelUint totalAllocated, QelUint totalEncoder, QelUint maximumBandwidth, QelUint remoteBandwidth,
    QelUint availableBandwidth) {
  const QelUint rows[6][QEL_BANDWIDTHREALLOCATION_CATEGORIES] = {
      {audioTransmit, interactiveTransmit, nonInteractiveTransmit},
      {audioAllocated, interactiveAllocated, nonInteractiveAllocated},
      {audioEncoder, interactiveEncoder, nonInteractiveEncoder},
      {audioTarget, interactiveTarget, nonInteractiveTarget},
      {audioMaximum, interactiveMaximum, nonInteractiveMaximum},
      {audioSources, interactiveSources, nonInteractiveSources},
  };
  QelUint* const fields[6] = {snapshot->transmitBitRate, snapshot->allocatedBitRate, snapshot->encoderBitRate,
                              snapshot->targetBitRate,   snapshot->maximumBitRate,   snapshot->sourceCount};
  for (QelUint row = 0; row < 6; ++row) {
    for (QelUint category = 0; category < QEL_BANDWIDTHREALLOCATION_CATEGORIES; ++category)
      fields[row][category] = rows[row][category];
  }
  snapshot->interactiveVideoDelay = interactiveDelay;
  snapshot->nonInteractiveVideoDelay = nonInteractiveDelay;
  snapshot->nonInteractiveVideoProspectiveDelay = nonInteractiveProspectiveDelay;
  snapshot->nonInteractiveVideoQuality = nonInteractiveQuality;
  snapshot->totalTransmitBitRate = totalTransmit;
  snapshot->totalAllocatedBitRate = totalAllocated;
  snapshot->totalEncoderBitRate = totalEncoder;
  snapshot->maximumBandwidth = maximumBandwidth;
  snapshot->remoteBandwidth = remoteBandwidth;
  snapshot->availableBandwidth = availableBandwidth;
  return snapshot;
}

QelBandwidthReallocationSnapshot* QelBandwidthReallocationSnapshotConstructCopy(
    QelBandwidthReallocationSnapshot* snapshot, const QelBandwidthReallocationSnapshot* source) {
  *snapshot = *source;
  return snapshot;
}

void QelBandwidthReallocationSnapshotDestruct(QelBandwidthReallocationSnapshot*) {}

const char* QelBandwidthReallocationSnapshotFormat(const QelBandwidthReallocationSnapshot* s, char* buffer,
                                                   QelSizeT size) {
  if (size == 0) return buffer;
  std::snprintf(
      buffer, size,
      "\nAudio       : tx-br %5u, alloc %5u, enc-br %5u (tar %5u, max %5u), sources %u"
      "\nIntVideo    : tx-br %5u, alloc %5u, enc-br %5u (tar %5u, max %5u), sources %u, delay %4u"
      "\nNonintVideo : tx-br %5u, alloc %5u, enc-br %5u (tar %5u, max %5u), sources %u, delay %4u "
      "(prosp %4u), quality %u"
      "\nTotal       : tx-br %5u, alloc %5u, enc-br %5u, maxBw %5u, remoteBw %5u, availBw %6u",
      s->transmitBitRate[0], s->allocatedBitRate[0], s->encoderBitRate[0], s->targetBitRate[0], s->maximumBitRate[0],
      s->sourceCount[0], s->transmitBitRate[1], s->allocatedBitRate[1], s->encoderBitRate[1], s->targetBitRate[1],
      s->maximumBitRate[1], s->sourceCount[1], s->interactiveVideoDelay, s->transmitBitRate[2], s->allocatedBitRate[2],
      s->encoderBitRate[2], s->targetBitRate[2], s->maximumBitRate[2], s->sourceCount[2], s->nonInteractiveVideoDelay,
      s->nonInteractiveVideoProspectiveDelay, s->nonInteractiveVideoQuality, s->totalTransmitBitRate,
      s->totalAllocatedBitRate, s->totalEncoderBitRate, s->maximumBandwidth, s->remoteBandwidth, s->availableBandwidth);
  return buffer;
}

QelBandwidthReallocationHistory* QelBandwidthReallocationHistoryConstruct(QelBandwidthReallocationHistory* history) {
  history->next = 0;
  history->count = 0;
  return history;
}

void QelBandwidthReallocationHistoryAdd(QelBandwidthReallocationHistory* history,
                                        const QelBandwidthReallocationSnapshot* snapshot) {
  QelBandwidthReallocationSnapshotConstructCopy(&history->snapshots[history->next], snapshot);
  history->next = (history->next + 1) % QEL_BANDWIDTHREALLOCATION_HISTORY;
  if (history->count < QEL_BANDWIDTHREALLOCATION_HISTORY) ++history->count;
}

const QelBandwidthReallocationSnapshot* QelBandwidthReallocationHistoryAt(
    const QelBandwidthReallocationHistory* history, QelUint index) {
  if (index >= history->count) return nullptr;
  const QelUint oldest =
      (history->next + QEL_BANDWIDTHREALLOCATION_HISTORY - history->count) % QEL_BANDWIDTHREALLOCATION_HISTORY;
  return &history->snapshots[(oldest + index) % QEL_BANDWIDTHREALLOCATION_HISTORY];
}

QelBool QelBandwidthReallocationHistoryClaim(QelTime now) {
  QelTime last = reallocationSnapshotLastRecord.load(std::memory_order_relaxed);
  for (;;) {
    if (last != QEL_TIME_INFINITE && now - last < QEL_BANDWIDTHREALLOCATION_HISTORY_INTERVAL) return false;
    if (reallocationSnapshotLastRecord.compare_exchange_weak(last, now, std::memory_order_relaxed)) return true;
  }
}

void QelBandwidthReallocationHistoryResetClaim(void) {
  reallocationSnapshotLastRecord.store(QEL_TIME_INFINITE, std::memory_order_relaxed);
}

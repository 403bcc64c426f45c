// What one bandwidth reallocation saw and decided, per category (audio,
// interactive video, non-interactive video) and in total. The session keeps
// the last few in a ring so that a log of a bad call shows how the rates
// moved before it.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

constexpr QelUint QEL_BANDWIDTHREALLOCATION_CATEGORIES = 3;
constexpr QelUint QEL_BANDWIDTHREALLOCATION_HISTORY = 10;
// Reallocations of every session in the process keep at most one record per interval.
constexpr QelTime QEL_BANDWIDTHREALLOCATION_HISTORY_INTERVAL = 500000000;
// Enough for the formatted text of a snapshot with every value at its widest.
constexpr QelSizeT QEL_BANDWIDTHREALLOCATIONSNAPSHOT_TEXT_SIZE = 640;

struct QelBandwidthReallocationSnapshot {
  QelUint transmitBitRate[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint allocatedBitRate[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint encoderBitRate[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint targetBitRate[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint maximumBitRate[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint sourceCount[QEL_BANDWIDTHREALLOCATION_CATEGORIES];
  QelUint interactiveVideoDelay;
  QelUint nonInteractiveVideoDelay;
  QelUint nonInteractiveVideoProspectiveDelay;
  QelUint nonInteractiveVideoQuality;
  QelUint totalTransmitBitRate;
  QelUint totalAllocatedBitRate;
  QelUint totalEncoderBitRate;
  QelUint maximumBandwidth;
  QelUint remoteBandwidth;
  QelUint availableBandwidth;
};

// The values in the order of the log line: each category in turn (transmit,
// allocated, encoder, target, maximum, sources, then the category's delays
// and quality), then the totals.
QelBandwidthReallocationSnapshot* QelBandwidthReallocationSnapshotConstruct(
    QelBandwidthReallocationSnapshot* snapshot, QelUint audioTransmit, QelUint audioAllocated, QelUint audioEncoder,
    QelUint audioTarget, QelUint audioMaximum, QelUint audioSources, QelUint interactiveTransmit,
    QelUint interactiveAllocated, QelUint interactiveEncoder, QelUint interactiveTarget, QelUint interactiveMaximum,
    QelUint interactiveSources, QelUint interactiveDelay, QelUint nonInteractiveTransmit,
    QelUint nonInteractiveAllocated, QelUint nonInteractiveEncoder, QelUint nonInteractiveTarget,
    QelUint nonInteractiveMaximum, QelUint nonInteractiveSources, QelUint nonInteractiveDelay,
    QelUint nonInteractiveProspectiveDelay, QelUint nonInteractiveQuality, QelUint totalTransmit,
    QelUint totalAllocated, QelUint totalEncoder, QelUint maximumBandwidth, QelUint remoteBandwidth,
    QelUint availableBandwidth);
QelBandwidthReallocationSnapshot* QelBandwidthReallocationSnapshotConstructCopy(
    QelBandwidthReallocationSnapshot* snapshot, const QelBandwidthReallocationSnapshot* source);
void QelBandwidthReallocationSnapshotDestruct(QelBandwidthReallocationSnapshot* snapshot);
// The snapshot's lines as the session logs them; the text is cut to the
// buffer when it is too small. Returns the buffer.
const char* QelBandwidthReallocationSnapshotFormat(const QelBandwidthReallocationSnapshot* snapshot, char* buffer,
                                                   QelSizeT size);

// The last snapshots, oldest overwritten first.
struct QelBandwidthReallocationHistory {
  QelBandwidthReallocationSnapshot snapshots[QEL_BANDWIDTHREALLOCATION_HISTORY];
  QelUint next;   // the slot the next snapshot goes to
  QelUint count;  // slots written, at most the ring's size
};

QelBandwidthReallocationHistory* QelBandwidthReallocationHistoryConstruct(QelBandwidthReallocationHistory* history);
void QelBandwidthReallocationHistoryAdd(QelBandwidthReallocationHistory* history,
                                        const QelBandwidthReallocationSnapshot* snapshot);
// Index 0 is the oldest kept snapshot; null past the last.
const QelBandwidthReallocationSnapshot* QelBandwidthReallocationHistoryAt(
    const QelBandwidthReallocationHistory* history, QelUint index);

// Whether a reallocation at `now` (monotonic ns) records its snapshot: true
// for the first claim of the process and then for the first claim at least
// one interval after the last successful one. Sessions reallocate on timer,
// network and owner threads at once, so the process-wide time of the last
// record is claimed atomically: of several claims in one interval exactly
// one wins.
QelBool QelBandwidthReallocationHistoryClaim(QelTime now);
// Forgets the last record, as at process start.
void QelBandwidthReallocationHistoryResetClaim(void);

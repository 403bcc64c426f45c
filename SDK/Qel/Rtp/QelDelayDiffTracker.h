// QelDelayDiffTracker: on the receiving side of the bandwidth adjustment,
// how much the arrival spacing of packets exceeds the spacing of their send
// timestamps. A growing delay difference means a queue builds up on the
// path. Only packets of the stream kind that currently sends the most count,
// and head-of-line blocking (one very late packet followed by a burst that
// arrives too fast, as a stalled reliable transport makes) is kept out of the
// averages. Times are nanoseconds unless µs are stated; no lock (the owner
// serialises calls).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelTime.h"

constexpr QelUint QEL_DELAYDIFFTRACKER_KINDS = 3;
constexpr QelUint QEL_PACKETACTIVITY_BINS = 64;

// Packets of one kind during the last 64 bins of 2^24 ns (about 1.07 s).
struct QelPacketActivity {
  QelUint bins[QEL_PACKETACTIVITY_BINS];
  QelUint currentBin;
  QelInt64 lastCountTime;   // in bins
  QelInt64 currentBinTime;  // in bins
  QelUint binShift;         // ns to bins
  QelUint binCount;
  QelUint total;
  QelBool started;
};

struct QelDelayDiffSample {
  QelTime arrival;
  QelUint timestamp;  // µs
};

struct QelDelayDiffKind {
  QelUint lastTimestamp;  // µs; 0: no packet yet
  QelTime lastArrival;
  QelUint holbCount;  // 0: not blocked, else 1 + the packets held back
  QelUint delayed;
  QelUint recovery;
  QelUint startTimestamp;
  QelTime startTime;
};

struct QelDelayDiffTracker {
  QelTime startTime;
  QelUint timestampWindow;  // µs
  QelTime minSampleSpacing;
  QelTime avgDelayDiff;
  QelBool clampedAverageInUse;
  QelTime clampedAvgDelayDiff;
  QelTime upperClamp;
  QelTime lowerClamp;
  QelTime highAverageTime;
  QelTime highAverageHold;
  QelTime highThreshold;
  QelTime lowThreshold;
  QelTime thirdThreshold;
  QelUint sampleCount;
  QelDelayDiffSample* samples;  // ring, grown by doubling
  QelUint capacity;
  QelUint first;
  QelUint count;
  QelDelayDiffSample reference;
  QelDelayDiffSample last;
  QelTime avgArrivalDiff;
  QelDelayDiffKind kinds[QEL_DELAYDIFFTRACKER_KINDS];
  QelTime holbTrigger;
  QelTime holbRecovery;
  QelTime recoveryLowerBound;
  QelUint maxDelayedWhileBlocked;
  QelPacketActivity activity[QEL_DELAYDIFFTRACKER_KINDS];
  QelTime avgKindTimestampDiff;  // kinds 1 and 0, for a diagnostic only
  QelAllocator* allocator;
};

QelDelayDiffTracker* QelDelayDiffTrackerConstruct(QelDelayDiffTracker* tracker, QelAllocator* allocator);
void QelDelayDiffTrackerDestruct(QelDelayDiffTracker* tracker);
// Start values again (clamps ±1 s), keeping the level, the ring and its samples.
void QelDelayDiffTrackerReset(QelDelayDiffTracker* tracker);
void QelDelayDiffTrackerSetLevel(QelDelayDiffTracker* tracker, QelUint level);
// Process-wide, taken by trackers constructed or reset later (ns).
void QelDelayDiffTrackerSetHolbThreshold(QelTime trigger, QelTime recovery);
// ts: send timestamp (µs); receiveTime: when the socket received the packet
// (null or QEL_TIME_INFINITE when unknown); kind 0 to 2; rtt in ns. True when
// the packet produced a new sample.
QelBool QelDelayDiffTrackerCalculateDelayDiff(QelDelayDiffTracker* tracker, QelUint ts, const char* name, QelTime now,
                                              const QelTime* receiveTime, QelUint kind, QelTime rtt);
// The average the bandwidth adjustment uses: the clamped one while its flag is set.
QelTime QelDelayDiffTrackerGetAvgDelayDiff(const QelDelayDiffTracker* tracker);
QelTime QelDelayDiffTrackerGetPlainAvgDelayDiff(const QelDelayDiffTracker* tracker);
QelTime QelDelayDiffTrackerGetClampedAvgDelayDiff(const QelDelayDiffTracker* tracker);
QelTime QelDelayDiffTrackerGetAvgArrivalDiff(const QelDelayDiffTracker* tracker);
QelUint QelDelayDiffTrackerGetSampleCount(const QelDelayDiffTracker* tracker);
QelUint QelDelayDiffTrackerGetRingLength(const QelDelayDiffTracker* tracker);

void QelPacketActivityCount(QelPacketActivity* activity, QelTime time);
void QelPacketActivityAdvance(QelPacketActivity* activity, QelTime time);

// QelRateTracker: the rate (per second) and simple statistics of values
// sampled over a sliding time window. Samples fall into 50 slots, each a
// fiftieth of the window, so memory and the cost of expiry stay fixed however
// many samples arrive. The history is allocated at the first non-zero update.
// Updates and reads take the tracker's mutex; construction, first use and
// destruction take the module-wide mutex first.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTime.h"

constexpr QelUint QEL_RATETRACKER_SLOT_COUNT = 50;

struct QelRateTrackerSlot {
  QelTime firstSampleTime;
  QelTime lastSampleTime;
  QelUint sum;
  QelUint maximum;
  QelUint minimum;
  QelUint count;
};

struct QelRateTracker {
  QelRateTrackerSlot* history;  // QEL_RATETRACKER_SLOT_COUNT slots, or null
  QelBool constructed;          // the mutex and the history exist
  QelBool destructing;
  QelUint writeIndex;
  QelUint oldestIndex;
  QelUint totalSum;  // over the slots in the window
  QelUint totalCount;
  QelUint slotsInUse;
  QelMutex mutex;
  QelTime window;
  QelAllocator* allocator;
};

// Registers "QelRateTracker" and "QelBandwidthManager". Use-counted.
QelBool QelRateTrackerInitialize(void);
void QelRateTrackerUninitialize(void);

// Does not fail; allocates nothing.
QelRateTracker* QelRateTrackerConstruct(QelRateTracker* tracker, QelTime window, QelAllocator* allocator);
QelRateTracker* QelRateTrackerConstructCopy(QelRateTracker* tracker, const QelRateTracker* other);
void QelRateTrackerDestruct(QelRateTracker* tracker);

// A value of 0 records nothing. The rate forms return the rate at now.
void QelRateTrackerUpdate(QelRateTracker* tracker, QelUint value, QelTime now);
QelUint QelRateTrackerUpdateAndGetRate(QelRateTracker* tracker, QelUint value, QelTime now);
void QelRateTrackerUpdateNow(QelRateTracker* tracker, QelUint value);

// The sum of the samples in the window per second, divided by the whole
// window even before it has filled; 0 before the first sample.
QelUint QelRateTrackerGetRate(QelRateTracker* tracker);
QelUint QelRateTrackerGetRateAt(QelRateTracker* tracker, QelTime now);
// The sum per second over the time the samples in the window actually span.
QelUint QelRateTrackerGetRateOverSpan(QelRateTracker* tracker);
QelUint QelRateTrackerGetAverage(QelRateTracker* tracker, QelTime now);
// Over the completed slots only (the slot being filled is left out): 0 and
// 4294967295 when there is none.
QelUint QelRateTrackerGetMax(QelRateTracker* tracker, QelTime now);
QelUint QelRateTrackerGetMin(QelRateTracker* tracker, QelTime now);
QelUint QelRateTrackerGetSum(QelRateTracker* tracker);
QelTime QelRateTrackerGetWindow(QelRateTracker* tracker);
void QelRateTrackerReset(QelRateTracker* tracker);

QelBool QelRateTrackerAllocate(QelRateTracker* tracker);
void QelRateTrackerFree(QelRateTracker* tracker, QelBool alreadyLocked);

// The first 32-bit word of a record: a key function for hash maps.
QelUint QelKeyOfUint32(const void* record);

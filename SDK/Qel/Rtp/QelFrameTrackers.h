// Two small media tools. QelFrameRateTracker measures a frame rate as the
// number of distinct frames seen during the last second (a fixed ring of 120
// frames). QelFrameHistoryTracker remembers for a short time a small record
// per (frame number, sub-number), so that a later stage can ask whether a
// frame was relayed or dropped; entries older than 2.5 s are cleaned up at
// most once a second. Each tracker takes its own mutex.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelTime.h"
#include "Os/QelUnordered.h"

constexpr QelUint QEL_FRAMERATETRACKER_FRAMES = 120;
constexpr QelSizeT QEL_FRAMEHISTORY_RECORD_BYTES = 12;

struct QelFrameRateTrackerEntry {
  QelUint frameId;
  QelTime time;
};

struct QelFrameRateTracker {
  QelFrameRateTrackerEntry* ring;  // QEL_FRAMERATETRACKER_FRAMES entries, or null
  QelUint head;                    // oldest
  QelUint tail;                    // newest
  QelUint count;
  QelMutex mutex;
  QelAllocator* allocator;
};

struct QelFrameHistoryEntry {
  QelUint frameNumber;
  QelTime time;
  QelUint subNumber;
  QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES];  // the caller's, opaque here
};

QEL_PLAIN_ELEMENT(QelFrameHistoryEntry)
QEL_PAIR_DECLARE(QelUint, QelFrameHistoryEntry)
QEL_LIST_DECLARE(QelPair_QelUint__QelFrameHistoryEntry)
QEL_UNORDERED_DECLARE(QelUint, QelFrameHistoryEntry)

struct QelFrameHistoryTracker {
  QelUnordered_QelUint__QelFrameHistoryEntry map;  // several entries per frame number
  QelTime lastCleanUp;
  QelTime oldestAtCleanUp;
  QelAllocator pool;  // the map's nodes
  QelAllocator* allocator;
  QelMutex mutex;
};

QelFrameRateTracker* QelFrameRateTrackerConstruct(QelFrameRateTracker* tracker, QelAllocator* allocator);
QelFrameRateTracker* QelFrameRateTrackerConstructCopy(QelFrameRateTracker* tracker, QelFrameRateTracker* other);
void QelFrameRateTrackerDestruct(QelFrameRateTracker* tracker);
void QelFrameRateTrackerFree(QelFrameRateTracker* tracker);
QelBool QelFrameRateTrackerAllocate(QelFrameRateTracker* tracker);
QelBool QelFrameRateTrackerUpdateWithTime(QelFrameRateTracker* tracker, QelUint frameId, QelTime now);
QelBool QelFrameRateTrackerUpdate(QelFrameRateTracker* tracker, QelUint frameId);
QelUint QelFrameRateTrackerGetFrameRate(QelFrameRateTracker* tracker, QelTime now);
QelUint QelFrameRateTrackerGetCurrentFrameRate(QelFrameRateTracker* tracker);
// No lock: the caller holds the tracker's mutex.
QelBool QelFrameRateTrackerFindFrame(QelFrameRateTracker* tracker, QelUint frameId, QelFrameRateTrackerEntry* entry);

QelFrameHistoryTracker* QelFrameHistoryTrackerConstruct(QelFrameHistoryTracker* tracker, QelAllocator* allocator);
QelFrameHistoryTracker* QelFrameHistoryTrackerConstructCopy(QelFrameHistoryTracker* tracker,
                                                            QelFrameHistoryTracker* other);
QelFrameHistoryTracker* QelFrameHistoryTrackerAssign(QelFrameHistoryTracker* tracker, QelFrameHistoryTracker* other);
void QelFrameHistoryTrackerDestruct(QelFrameHistoryTracker* tracker);
QelAllocator* QelFrameHistoryTrackerGetAllocator(const QelFrameHistoryTracker* tracker);
QelBool QelFrameHistoryTrackerAddFrame(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                       const QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES], QelTime now);
QelBool QelFrameHistoryTrackerHasFrame(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                       QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES], QelTime now);
QelBool QelFrameHistoryTrackerLookUp(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                     QelFrameHistoryEntry* entry, QelTime now);

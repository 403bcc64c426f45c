#include "Os/QelPoolAllocator.h"
#include "Os/QelUnorderedDefine.h"
#include "Rtp/Private/QelRateLog.h"
#include "Rtp/QelFrameTrackers.h"

#include <cstring>

QEL_UNORDERED_DEFINE(QelUint, QelFrameHistoryEntry)

namespace {

using qel::MutexLock;
using FrameHistoryTrackerNode = QEL_UNORDERED_NODE_(QelUint, QelFrameHistoryEntry);
using Pair = QelPair_QelUint__QelFrameHistoryEntry;

constexpr QelTime kFrameHistoryTrackerSecond = 1000000000;
constexpr QelTime kKeep = 2500000000;
constexpr QelSizeT kBlocksPerPage = 200;
constexpr QelSizeT kBucketHint = 16;

QelUint HashOfKey(const QelUint* key) { return *key; }

unsigned long U(QelUint value) { return value; }

// The pool and the map; each failure undoes the earlier step.
bool ConstructStorage(QelFrameHistoryTracker* tracker, QelAllocator* allocator) {
  if (QelPoolAllocatorConstruct(&tracker->pool, allocator, allocator, sizeof(FrameHistoryTrackerNode),
                                kBlocksPerPage) == nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Pool Allocator construction failed for Frame Track buffer");
    return false;
  }
  if (QelUnordered_QelUint__QelFrameHistoryEntryConstruct(&tracker->map, HashOfKey, kBucketHint, allocator,
                                                          &tracker->pool) == nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Map construction failed for Frame Track buffer ");
    QelPoolAllocatorDestruct(&tracker->pool);
    return false;
  }
  return true;
}

void DestructStorage(QelFrameHistoryTracker* tracker) {
  QelUnordered_QelUint__QelFrameHistoryEntryDestruct(&tracker->map);
  QelPoolAllocatorDestruct(&tracker->pool);
}

bool ConstructMutex(QelFrameHistoryTracker* tracker) {
  if (QelMutexConstruct(&tracker->mutex) != nullptr) return true;
  QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Mutex construction failed for Frame Track buffer ");
  DestructStorage(tracker);
  return false;
}

bool Insert(QelFrameHistoryTracker* tracker, const QelFrameHistoryEntry& entry) {
  const Pair pair{entry.frameNumber, entry};
  if (QelUnordered_QelUint__QelFrameHistoryEntryInsertMulti(&tracker->map, &pair) != nullptr) return true;
  QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Media Frame Track buffer entry insertion failed");
  return false;
}

bool CopyEntries(QelFrameHistoryTracker* tracker, QelFrameHistoryTracker* other) {
  if (tracker->map.size != 0) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Frame Track map is not empty");
    return false;
  }
  for (FrameHistoryTrackerNode* node = QelUnordered_QelUint__QelFrameHistoryEntryBegin(&other->map);
       node != QelUnordered_QelUint__QelFrameHistoryEntryEnd(&other->map);
       node = QelList_QelPair_QelUint__QelFrameHistoryEntryNext(node)) {
    if (!Insert(tracker, node->element.second)) return false;
  }
  return true;
}

void CleanUp(QelFrameHistoryTracker* tracker, QelTime now) {
  if (now - tracker->lastCleanUp < kFrameHistoryTrackerSecond) return;
  tracker->oldestAtCleanUp = now;
  FrameHistoryTrackerNode* node = QelUnordered_QelUint__QelFrameHistoryEntryBegin(&tracker->map);
  FrameHistoryTrackerNode* const end = QelUnordered_QelUint__QelFrameHistoryEntryEnd(&tracker->map);
  while (node != end) {
    const QelFrameHistoryEntry& entry = node->element.second;
    if (now - entry.time > kKeep) {
      QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameTracker, "Removing outdated frame %lu:%lu from Frame tracker",
                   U(entry.frameNumber), U(entry.subNumber));
      node = QelUnordered_QelUint__QelFrameHistoryEntryErase(&tracker->map, node);
      continue;
    }
    if (entry.time < tracker->oldestAtCleanUp) tracker->oldestAtCleanUp = entry.time;
    node = QelList_QelPair_QelUint__QelFrameHistoryEntryNext(node);
  }
  tracker->lastCleanUp = now;
}

// Under the tracker's mutex, after the clean-up at now.
const QelFrameHistoryEntry* Search(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                   QelTime now) {
  CleanUp(tracker, now);
  const auto range = QelUnordered_QelUint__QelFrameHistoryEntryEqualRange(&tracker->map, &frameNumber);
  for (FrameHistoryTrackerNode* node = range.first; node != range.second;
       node = QelList_QelPair_QelUint__QelFrameHistoryEntryNext(node)) {
    if (node->element.second.subNumber == subNumber) return &node->element.second;
  }
  return nullptr;
}

}  // namespace

QelFrameHistoryTracker* QelFrameHistoryTrackerConstruct(QelFrameHistoryTracker* tracker, QelAllocator* allocator) {
  tracker->allocator = allocator;
  tracker->lastCleanUp = 0;
  tracker->oldestAtCleanUp = 0;
  if (!ConstructStorage(tracker, allocator) || !ConstructMutex(tracker)) return nullptr;
  return tracker;
}

QelFrameHistoryTracker* QelFrameHistoryTrackerConstructCopy(QelFrameHistoryTracker* tracker,
                                                            QelFrameHistoryTracker* other) {
  MutexLock lock(&other->mutex);
  tracker->allocator = other->allocator;
  tracker->lastCleanUp = other->lastCleanUp;
  tracker->oldestAtCleanUp = other->oldestAtCleanUp;
  if (!ConstructStorage(tracker, other->allocator)) return nullptr;
  if (!CopyEntries(tracker, other)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Map copy failed for Frame Track buffer ");
    DestructStorage(tracker);
    return nullptr;
  }
  return ConstructMutex(tracker) ? tracker : nullptr;
}

QelFrameHistoryTracker* QelFrameHistoryTrackerAssign(QelFrameHistoryTracker* tracker, QelFrameHistoryTracker* other) {
  if (tracker == other) return tracker;
  QelFrameHistoryTrackerDestruct(tracker);
  return QelFrameHistoryTrackerConstructCopy(tracker, other);
}

void QelFrameHistoryTrackerDestruct(QelFrameHistoryTracker* tracker) {
  DestructStorage(tracker);
  QelMutexDestruct(&tracker->mutex);
}

QelAllocator* QelFrameHistoryTrackerGetAllocator(const QelFrameHistoryTracker* tracker) { return tracker->allocator; }

QelBool QelFrameHistoryTrackerAddFrame(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                       const QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES], QelTime now) {
  MutexLock lock(&tracker->mutex);
  if (Search(tracker, frameNumber, subNumber, now) != nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameTracker, "frame %lu:%lu already in Frame tracker, not added",
                 U(frameNumber), U(subNumber));
    return true;
  }
  QelFrameHistoryEntry entry{frameNumber, now, subNumber, {}};
  std::memcpy(entry.record, record, QEL_FRAMEHISTORY_RECORD_BYTES);
  if (!Insert(tracker, entry)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameTracker, "Failed to add frame to Frame Track buffer");
    return false;
  }
  QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameTracker, "frame %lu:%lu added to Frame tracker", U(frameNumber),
               U(subNumber));
  return true;
}

QelBool QelFrameHistoryTrackerHasFrame(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                       QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES], QelTime now) {
  MutexLock lock(&tracker->mutex);
  const QelFrameHistoryEntry* entry = Search(tracker, frameNumber, subNumber, now);
  if (entry == nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameTracker, "frame %lu:%lu NOT found if the Frame history tracker",
                 U(frameNumber), U(subNumber));
    return false;
  }
  std::memcpy(record, entry->record, QEL_FRAMEHISTORY_RECORD_BYTES);
  QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameTracker, "frame %lu:%lu found if the Frame history tracker", U(frameNumber),
               U(subNumber));
  return true;
}

QelBool QelFrameHistoryTrackerLookUp(QelFrameHistoryTracker* tracker, QelUint frameNumber, QelUint subNumber,
                                     QelFrameHistoryEntry* entry, QelTime now) {
  MutexLock lock(&tracker->mutex);
  const QelFrameHistoryEntry* found = Search(tracker, frameNumber, subNumber, now);
  if (found == nullptr) return false;
  *entry = *found;
  return true;
}

#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRateLog.h"
#include "Rtp/QelFrameTrackers.h"

#include <cstring>

namespace {

using qel::MutexLock;

constexpr QelTime kFrameRateTrackerSecond = 1000000000;
constexpr QelSizeT kRingBytes = sizeof(QelFrameRateTrackerEntry) * QEL_FRAMERATETRACKER_FRAMES;

// Guards construction, allocation and destruction of every frame-rate tracker.
QelMutex moduleMutex = QEL_MUTEX_INITIALIZER;

QelUint Next(QelUint index) { return index + 1 == QEL_FRAMERATETRACKER_FRAMES ? 0 : index + 1; }

bool AllocateRing(QelFrameRateTracker* tracker) {
  if (tracker->ring != nullptr) return false;
  tracker->ring = static_cast<QelFrameRateTrackerEntry*>(QelAllocatorAllocate(tracker->allocator, kRingBytes));
  if (tracker->ring == nullptr) return false;
  std::memset(tracker->ring, 0, kRingBytes);
  return true;
}

void FreeRing(QelFrameRateTracker* tracker) {
  if (tracker->ring == nullptr) return;
  QelAllocatorDeallocate(tracker->allocator, tracker->ring, kRingBytes);
  tracker->ring = nullptr;
}

bool Add(QelFrameRateTracker* tracker, QelUint frameId, QelTime now) {
  if (tracker->count != 0) tracker->tail = Next(tracker->tail);
  if (tracker->count > 1 && tracker->tail == tracker->head) {
    tracker->count--;
    tracker->head = Next(tracker->head);
  }
  tracker->ring[tracker->tail] = QelFrameRateTrackerEntry{frameId, now};
  if (tracker->count > QEL_FRAMERATETRACKER_FRAMES - 1) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameRateTracker,
                 "Frame Rate Buffer overflow [count:%lu tailIdx:%lu headIdx:%lu]",
                 static_cast<unsigned long>(tracker->count), static_cast<unsigned long>(tracker->tail),
                 static_cast<unsigned long>(tracker->head));
    return false;
  }
  tracker->count++;
  return true;
}

void CleanUp(QelFrameRateTracker* tracker, QelTime now) {
  if (tracker->count == 0) return;
  if (now - tracker->ring[tracker->tail].time > kFrameRateTrackerSecond) {
    tracker->head = tracker->tail = tracker->count = 0;
    std::memset(tracker->ring, 0, kRingBytes);
    return;
  }
  const QelUint oldHead = tracker->head;
  while (now - tracker->ring[tracker->head].time > kFrameRateTrackerSecond) {
    if (tracker->count == 0) {
      QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameRateTracker, "Invalid FrameRate Buffer count");
      break;
    }
    tracker->count--;
    tracker->head = Next(tracker->head);
  }
  for (QelUint i = oldHead; i != tracker->head; i = Next(i)) tracker->ring[i] = QelFrameRateTrackerEntry{};
}

}  // namespace

QelFrameRateTracker* QelFrameRateTrackerConstruct(QelFrameRateTracker* tracker, QelAllocator* allocator) {
  MutexLock module(&moduleMutex);
  *tracker = QelFrameRateTracker{};
  tracker->allocator = allocator;
  if (QelMutexConstruct(&tracker->mutex) == nullptr) return nullptr;
  if (!AllocateRing(tracker)) {
    QelMutexDestruct(&tracker->mutex);
    return nullptr;
  }
  return tracker;
}

QelFrameRateTracker* QelFrameRateTrackerConstructCopy(QelFrameRateTracker* tracker, QelFrameRateTracker* other) {
  MutexLock module(&moduleMutex);
  MutexLock lock(&other->mutex);
  *tracker = QelFrameRateTracker{};
  tracker->allocator = other->allocator;
  tracker->head = other->head;
  tracker->tail = other->tail;
  tracker->count = other->count;
  if (QelMutexConstruct(&tracker->mutex) == nullptr) return nullptr;
  if (other->ring != nullptr) {
    if (!AllocateRing(tracker)) {
      QelMutexDestruct(&tracker->mutex);
      return nullptr;
    }
    std::memcpy(tracker->ring, other->ring, kRingBytes);
  }
  return tracker;
}

void QelFrameRateTrackerDestruct(QelFrameRateTracker* tracker) {
  MutexLock module(&moduleMutex);
  {
    MutexLock lock(&tracker->mutex);
    FreeRing(tracker);
  }
  QelMutexDestruct(&tracker->mutex);
}

void QelFrameRateTrackerFree(QelFrameRateTracker* tracker) {
  MutexLock module(&moduleMutex);
  MutexLock lock(&tracker->mutex);
  FreeRing(tracker);
  tracker->head = tracker->tail = tracker->count = 0;
}

QelBool QelFrameRateTrackerAllocate(QelFrameRateTracker* tracker) {
  MutexLock module(&moduleMutex);
  MutexLock lock(&tracker->mutex);
  return AllocateRing(tracker);
}

QelBool QelFrameRateTrackerFindFrame(QelFrameRateTracker* tracker, QelUint frameId, QelFrameRateTrackerEntry* entry) {
  QelUint index = tracker->head;
  for (QelUint k = 0; k < tracker->count; ++k, index = Next(index)) {
    if (tracker->ring[index].frameId != frameId) continue;
    if (entry != nullptr) *entry = tracker->ring[index];
    return true;
  }
  return false;
}

QelBool QelFrameRateTrackerUpdateWithTime(QelFrameRateTracker* tracker, QelUint frameId, QelTime now) {
  MutexLock lock(&tracker->mutex);
  if (tracker->ring == nullptr) return false;
  // Every packet of a frame reports it: the newest entry answers most calls
  // without a walk through the ring.
  const bool newest = tracker->count != 0 && tracker->ring[tracker->tail].frameId == frameId;
  if (newest || QelFrameRateTrackerFindFrame(tracker, frameId, nullptr)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogFrameRateTracker,
                 "FrameRate Buffer update: frame [%u] was found in the buffer, not added", frameId);
    return true;
  }
  if (!Add(tracker, frameId, now)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogFrameRateTracker, "Frame insertion failed");
    return false;
  }
  return true;
}

QelBool QelFrameRateTrackerUpdate(QelFrameRateTracker* tracker, QelUint frameId) {
  return QelFrameRateTrackerUpdateWithTime(tracker, frameId, QelTimeGetCurrentMonotonicTime());
}

QelUint QelFrameRateTrackerGetFrameRate(QelFrameRateTracker* tracker, QelTime now) {
  MutexLock lock(&tracker->mutex);
  if (tracker->ring == nullptr) return 0;
  CleanUp(tracker, now);
  return tracker->count;
}

QelUint QelFrameRateTrackerGetCurrentFrameRate(QelFrameRateTracker* tracker) {
  return QelFrameRateTrackerGetFrameRate(tracker, QelTimeGetCurrentMonotonicTime());
}

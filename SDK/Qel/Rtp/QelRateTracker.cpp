#include "Rtp/QelRateTracker.h"

#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRateLog.h"

#include <algorithm>
#include <cstring>

namespace {

using qel::MutexLock;

constexpr QelSizeT kHistoryBytes = sizeof(QelRateTrackerSlot) * QEL_RATETRACKER_SLOT_COUNT;

// Readers test the flag before the tracker's mutex exists: first use publishes it.
bool IsConstructed(const QelRateTracker* tracker) { return __atomic_load_n(&tracker->constructed, __ATOMIC_ACQUIRE); }
bool IsDestructing(const QelRateTracker* tracker) { return __atomic_load_n(&tracker->destructing, __ATOMIC_ACQUIRE); }
void SetConstructed(QelRateTracker* tracker, bool constructed) {
  __atomic_store_n(&tracker->constructed, constructed, __ATOMIC_RELEASE);
}

QelUint RateTrackerNext(QelUint index) { return (index + 1) % QEL_RATETRACKER_SLOT_COUNT; }

QelTime SlotLength(const QelRateTracker* tracker) { return tracker->window / QEL_RATETRACKER_SLOT_COUNT; }

void ClearCounts(QelRateTracker* tracker) {
  tracker->writeIndex = 0;
  tracker->oldestIndex = 0;
  tracker->totalSum = 0;
  tracker->totalCount = 0;
  tracker->slotsInUse = 0;
}

void Forget(QelRateTracker* tracker) {
  ClearCounts(tracker);
  std::memset(tracker->history, 0, kHistoryBytes);
}

// Under the tracker's mutex.
bool AllocateLocked(QelRateTracker* tracker) {
  if (tracker->history != nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogRateTracker, "Double memory allocation attempt");
    return false;
  }
  tracker->history = static_cast<QelRateTrackerSlot*>(QelAllocatorAllocate(tracker->allocator, kHistoryBytes));
  if (tracker->history == nullptr) return false;
  Forget(tracker);
  return true;
}

void FreeLocked(QelRateTracker* tracker) {
  if (tracker->history == nullptr) return;
  QelAllocatorDeallocate(tracker->allocator, tracker->history, kHistoryBytes);
  tracker->history = nullptr;
  ClearCounts(tracker);
}

// The mutex and the history, at the first update; under the module mutex.
bool ConstructInternal(QelRateTracker* tracker) {
  MutexLock module(qel::rate::RateTrackerModuleMutex());
  if (IsConstructed(tracker)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogRateTracker, "Double construction for Rate Tracker");
    return false;
  }
  if (IsDestructing(tracker)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogRateTracker,
                 "Rate Tracker internal construction failed: the object is being destructed");
    return false;
  }
  if (QelMutexConstruct(&tracker->mutex) == nullptr) return false;
  bool allocated;
  {
    MutexLock lock(&tracker->mutex);
    allocated = AllocateLocked(tracker);
  }
  if (!allocated) {
    QelMutexDestruct(&tracker->mutex);
    return false;
  }
  SetConstructed(tracker, true);
  return true;
}

// Drops the slots that left the window at now; under the tracker's mutex.
void Expire(QelRateTracker* tracker, QelTime now) {
  if (tracker->slotsInUse == 0) return;
  const QelRateTrackerSlot& current = tracker->history[tracker->writeIndex];
  const QelTime latest = std::max(now, current.lastSampleTime);
  if (latest - current.lastSampleTime > tracker->window) {
    Forget(tracker);
    return;
  }
  while (tracker->slotsInUse > 0) {
    QelRateTrackerSlot& oldest = tracker->history[tracker->oldestIndex];
    if (latest - oldest.firstSampleTime <= tracker->window) break;
    tracker->totalSum -= oldest.sum;
    tracker->totalCount -= oldest.count;
    oldest = QelRateTrackerSlot{};
    tracker->slotsInUse--;
    // With every slot gone the indexes restart together, so that the next
    // sample's slot is also the oldest one.
    if (tracker->slotsInUse == 0) {
      Forget(tracker);
      return;
    }
    tracker->oldestIndex = RateTrackerNext(tracker->oldestIndex);
  }
}

QelUint RateLocked(QelRateTracker* tracker, QelTime now) {
  Expire(tracker, now);
  if (tracker->slotsInUse == 0 || tracker->window <= 0) return 0;
  return static_cast<QelUint>(QelUint64{tracker->totalSum} * 1000000000u / static_cast<QelUint64>(tracker->window));
}

void Record(QelRateTracker* tracker, QelUint value, QelTime now) {
  if (tracker->slotsInUse > 0 && now - tracker->history[tracker->writeIndex].firstSampleTime > SlotLength(tracker)) {
    tracker->writeIndex = RateTrackerNext(tracker->writeIndex);
    if (tracker->writeIndex == tracker->oldestIndex) {
      const QelRateTrackerSlot& oldest = tracker->history[tracker->oldestIndex];
      tracker->totalSum -= oldest.sum;
      tracker->totalCount -= oldest.count;
      tracker->slotsInUse--;
      tracker->oldestIndex = RateTrackerNext(tracker->oldestIndex);
    }
    tracker->history[tracker->writeIndex] = QelRateTrackerSlot{};
  }
  QelRateTrackerSlot& slot = tracker->history[tracker->writeIndex];
  slot.lastSampleTime = now;
  if (slot.count == 0) {
    slot.firstSampleTime = now;
    slot.minimum = value;
    tracker->slotsInUse++;
  }
  slot.count++;
  slot.sum += value;
  slot.maximum = std::max(slot.maximum, value);
  slot.minimum = std::min(slot.minimum, value);
  tracker->totalCount++;
  tracker->totalSum += value;
}

QelUint DoUpdate(QelRateTracker* tracker, QelUint value, QelTime now, bool wantRate) {
  // Zero samples record nothing, so they need no history either, nor the
  // lock when no rate is wanted (queue statistics sample many zeros).
  if (value == 0 && (!wantRate || !IsConstructed(tracker))) return 0;
  if (!IsConstructed(tracker) && !IsDestructing(tracker) && !ConstructInternal(tracker)) return 0;
  if (!IsConstructed(tracker)) return 0;
  MutexLock lock(&tracker->mutex);
  if (!IsConstructed(tracker)) return 0;
  if (tracker->history == nullptr) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogRateTracker, "Failed to update Rate Tracker: buffer is not allocated");
    return 0;
  }
  const QelTime behind = tracker->history[tracker->writeIndex].lastSampleTime - now;
  if (tracker->slotsInUse > 0 && behind > SlotLength(tracker)) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogRateTracker, "Time has gone backwards by %d.%03d ms",
                 static_cast<int>(behind / 1000000), static_cast<int>(behind / 1000 % 1000));
  }
  if (value != 0) Record(tracker, value, now);
  return wantRate ? RateLocked(tracker, now) : 0;
}

// Runs body under the tracker's mutex when the tracker has samples to read.
template <typename Body>
QelUint Read(QelRateTracker* tracker, QelUint empty, Body body) {
  if (!IsConstructed(tracker)) return empty;
  MutexLock lock(&tracker->mutex);
  if (!IsConstructed(tracker) || tracker->history == nullptr) return empty;
  return body();
}

}  // namespace

QelRateTracker* QelRateTrackerConstruct(QelRateTracker* tracker, QelTime window, QelAllocator* allocator) {
  MutexLock module(qel::rate::RateTrackerModuleMutex());
  *tracker = QelRateTracker{};
  tracker->window = window;
  tracker->allocator = allocator;
  return tracker;
}

QelRateTracker* QelRateTrackerConstructCopy(QelRateTracker* tracker, const QelRateTracker* other) {
  QelRateTrackerConstruct(tracker, other->window, other->allocator);
  if (other->history == nullptr) return tracker;
  if (!ConstructInternal(tracker)) return nullptr;
  std::memcpy(tracker->history, other->history, kHistoryBytes);
  tracker->writeIndex = other->writeIndex;
  tracker->oldestIndex = other->oldestIndex;
  tracker->totalSum = other->totalSum;
  tracker->totalCount = other->totalCount;
  tracker->slotsInUse = other->slotsInUse;
  return tracker;
}

void QelRateTrackerDestruct(QelRateTracker* tracker) {
  MutexLock module(qel::rate::RateTrackerModuleMutex());
  __atomic_store_n(&tracker->destructing, true, __ATOMIC_RELEASE);
  if (!IsConstructed(tracker)) return;
  {
    MutexLock lock(&tracker->mutex);
    FreeLocked(tracker);
    SetConstructed(tracker, false);
  }
  QelMutexDestruct(&tracker->mutex);
}

void QelRateTrackerUpdate(QelRateTracker* tracker, QelUint value, QelTime now) { DoUpdate(tracker, value, now, false); }

QelUint QelRateTrackerUpdateAndGetRate(QelRateTracker* tracker, QelUint value, QelTime now) {
  return DoUpdate(tracker, value, now, true);
}

void QelRateTrackerUpdateNow(QelRateTracker* tracker, QelUint value) {
  DoUpdate(tracker, value, QelTimeGetCurrentMonotonicTime(), false);
}

QelUint QelRateTrackerGetRate(QelRateTracker* tracker) {
  return QelRateTrackerGetRateAt(tracker, QelTimeGetCurrentMonotonicTime());
}

QelUint QelRateTrackerGetRateAt(QelRateTracker* tracker, QelTime now) {
  return Read(tracker, 0, [&] { return RateLocked(tracker, now); });
}

QelUint QelRateTrackerGetRateOverSpan(QelRateTracker* tracker) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  return Read(tracker, 0, [&]() -> QelUint {
    Expire(tracker, now);
    if (tracker->slotsInUse == 0) return 0;
    const QelTime span =
        tracker->history[tracker->writeIndex].lastSampleTime - tracker->history[tracker->oldestIndex].firstSampleTime;
    if (span <= 0) return 0;
    return static_cast<QelUint>(QelUint64{tracker->totalSum} * 1000000000u / static_cast<QelUint64>(span));
  });
}

QelUint QelRateTrackerGetAverage(QelRateTracker* tracker, QelTime now) {
  return Read(tracker, 0, [&]() -> QelUint {
    Expire(tracker, now);
    return tracker->totalCount == 0 ? 0 : tracker->totalSum / tracker->totalCount;
  });
}

QelUint QelRateTrackerGetMax(QelRateTracker* tracker, QelTime now) {
  return Read(tracker, 0, [&]() -> QelUint {
    Expire(tracker, now);
    QelUint largest = 0;
    if (tracker->slotsInUse == 0) return largest;
    for (QelUint i = tracker->oldestIndex; i != tracker->writeIndex; i = RateTrackerNext(i)) {
      largest = std::max(largest, tracker->history[i].maximum);
    }
    return largest;
  });
}

QelUint QelRateTrackerGetMin(QelRateTracker* tracker, QelTime now) {
  constexpr QelUint kNone = 4294967295u;
  return Read(tracker, kNone, [&]() -> QelUint {
    Expire(tracker, now);
    QelUint smallest = kNone;
    if (tracker->slotsInUse == 0) return smallest;
    for (QelUint i = tracker->oldestIndex; i != tracker->writeIndex; i = RateTrackerNext(i)) {
      smallest = std::min(smallest, tracker->history[i].minimum);
    }
    return smallest;
  });
}

QelUint QelRateTrackerGetSum(QelRateTracker* tracker) { return tracker->totalSum; }

QelTime QelRateTrackerGetWindow(QelRateTracker* tracker) { return tracker->window; }

void QelRateTrackerReset(QelRateTracker* tracker) {
  if (!IsConstructed(tracker) || tracker->slotsInUse == 0) return;
  MutexLock lock(&tracker->mutex);
  if (tracker->history != nullptr) Forget(tracker);
}

QelBool QelRateTrackerAllocate(QelRateTracker* tracker) {
  MutexLock module(qel::rate::RateTrackerModuleMutex());
  if (!IsConstructed(tracker)) return false;
  MutexLock lock(&tracker->mutex);
  return AllocateLocked(tracker);
}

void QelRateTrackerFree(QelRateTracker* tracker, QelBool alreadyLocked) {
  if (alreadyLocked) {
    FreeLocked(tracker);
    return;
  }
  MutexLock module(qel::rate::RateTrackerModuleMutex());
  if (!IsConstructed(tracker)) return;
  MutexLock lock(&tracker->mutex);
  FreeLocked(tracker);
}

QelUint QelKeyOfUint32(const void* record) {
  QelUint key;
  std::memcpy(&key, record, sizeof key);
  return key;
}

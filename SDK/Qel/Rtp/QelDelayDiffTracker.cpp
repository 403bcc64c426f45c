#include "Rtp/QelDelayDiffTracker.h"

#include "Rtp/Private/QelRateLog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr QelTime kDelayDiffTrackerMs = 1000000;
constexpr QelTime kDelayDiffTrackerSecond = 1000000000;
constexpr QelTime kSystemDelayLimit = 50 * kDelayDiffTrackerMs;
constexpr QelTime kMinSpan = 200 * kDelayDiffTrackerMs;
constexpr QelUint kMinSamples = 4;
constexpr QelUint kFirstGrowth = 32;

QelTime holbTriggerSetting = 200 * kDelayDiffTrackerMs;
QelTime holbRecoverySetting = 2 * kDelayDiffTrackerMs;

struct Level {
  QelTime high, low, third;
};
constexpr Level kLevels[] = {{20 * kDelayDiffTrackerMs, 10 * kDelayDiffTrackerMs, 10 * kDelayDiffTrackerMs},
                             {50 * kDelayDiffTrackerMs, 25 * kDelayDiffTrackerMs, 50 * kDelayDiffTrackerMs},
                             {80 * kDelayDiffTrackerMs, 40 * kDelayDiffTrackerMs, 80 * kDelayDiffTrackerMs}};

int Ms(QelTime t) { return static_cast<int>(t / kDelayDiffTrackerMs); }

QelTime TimestampDiff(QelUint a, QelUint b) { return QelTime{static_cast<QelInt>(a - b)} * 1000; }

void StartValues(QelDelayDiffTracker* t, QelTime clamp) {
  t->startTime = 0;
  t->timestampWindow = 1000000;
  t->minSampleSpacing = 10 * kDelayDiffTrackerMs;
  t->avgDelayDiff = 0;
  t->clampedAverageInUse = true;
  t->clampedAvgDelayDiff = 0;
  t->upperClamp = clamp;
  t->lowerClamp = -clamp;
  t->highAverageTime = 0;
  t->highAverageHold = 200 * kDelayDiffTrackerMs;
  t->sampleCount = 0;
  t->avgArrivalDiff = kDelayDiffTrackerSecond;
  std::memset(t->kinds, 0, sizeof t->kinds);
  t->holbTrigger = __atomic_load_n(&holbTriggerSetting, __ATOMIC_RELAXED);
  t->holbRecovery = __atomic_load_n(&holbRecoverySetting, __ATOMIC_RELAXED);
  t->recoveryLowerBound = -5 * kDelayDiffTrackerMs;
  t->maxDelayedWhileBlocked = 1;
  for (QelPacketActivity& activity : t->activity) {
    activity = QelPacketActivity{};
    activity.binShift = 24;
    activity.binCount = QEL_PACKETACTIVITY_BINS;
  }
  t->avgKindTimestampDiff = 0;
}

// Clears the bins from the current one up to d later, which becomes current.
void MoveOn(QelPacketActivity* a, QelInt64 bin) {
  const QelInt64 d = bin - a->currentBinTime;
  if (d > QelInt64{a->binCount} - 1) {
    std::memset(a->bins, 0, sizeof a->bins);
    a->total = 0;
  } else {
    for (QelInt64 k = 0; k < d; ++k) {
      a->currentBin = (a->currentBin + 1) % a->binCount;
      a->total -= a->bins[a->currentBin];
      a->bins[a->currentBin] = 0;
    }
  }
  a->currentBinTime = bin;
}

bool Grow(QelDelayDiffTracker* t) {
  const QelUint capacity = std::max(kFirstGrowth, t->capacity * 2);
  auto* samples =
      static_cast<QelDelayDiffSample*>(QelAllocatorAllocate(t->allocator, sizeof(QelDelayDiffSample) * capacity));
  if (samples == nullptr) return false;
  for (QelUint k = 0; k < t->count; ++k) samples[k] = t->samples[(t->first + k) % t->capacity];
  if (t->samples != nullptr) QelAllocatorDeallocate(t->allocator, t->samples, sizeof(QelDelayDiffSample) * t->capacity);
  t->samples = samples;
  t->capacity = capacity;
  t->first = 0;
  return true;
}

bool Store(QelDelayDiffTracker* t, const QelDelayDiffSample& sample) {
  if (t->count == t->capacity && !Grow(t)) return false;
  t->samples[(t->first + t->count) % t->capacity] = sample;
  t->count++;
  return true;
}

const QelDelayDiffSample& Oldest(const QelDelayDiffTracker* t) { return t->samples[t->first]; }

bool AddPacket(QelDelayDiffTracker* t, QelUint ts, QelTime now, const QelTime* receiveTime) {
  if (receiveTime != nullptr && *receiveTime != QEL_TIME_INFINITE && now - *receiveTime > kSystemDelayLimit) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogDelayDiffTracker, "Packet discarded due to system delay of %d ms",
                 Ms(now - *receiveTime));
    return false;
  }
  const QelDelayDiffSample sample{now, ts};
  if (t->count == 0) {
    t->reference = t->last = sample;
    Store(t, sample);
    return false;
  }
  if (now < t->last.arrival) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogDelayDiffTracker, "packet being discarded. OOO packet");
    return false;
  }
  if (now - t->last.arrival < t->minSampleSpacing) return false;
  if (!Store(t, sample)) return false;
  t->last = sample;
  while (t->count >= 2 && ts - Oldest(t).timestamp > t->timestampWindow) {
    t->first = (t->first + 1) % t->capacity;
    t->count--;
  }
  t->reference = Oldest(t);
  return t->count > kMinSamples && t->last.arrival - t->reference.arrival >= kMinSpan;
}

// The kind that sent the most packets lately, ties to the lower kind.
QelUint UpdateActivity(QelDelayDiffTracker* t, QelUint kind, QelTime now) {
  QelUint dominant = 0;
  for (QelUint k = 0; k < QEL_DELAYDIFFTRACKER_KINDS; ++k) {
    if (k == kind) {
      QelPacketActivityCount(&t->activity[k], now);
    } else {
      QelPacketActivityAdvance(&t->activity[k], now);
    }
    if (t->activity[k].total > t->activity[dominant].total) dominant = k;
  }
  return dominant;
}

void KindOrderDiagnostic(QelDelayDiffTracker* t, QelUint ts, const char* name, QelTime now, QelTime rtt) {
  const QelDelayDiffKind& video = t->kinds[1];
  const QelDelayDiffKind& audio = t->kinds[0];
  if (video.lastArrival == 0 || audio.lastArrival == 0) return;
  if (t->kinds[2].lastArrival > audio.lastArrival || now - audio.lastArrival >= kDelayDiffTrackerSecond) return;
  const QelTime x = TimestampDiff(ts, audio.lastTimestamp);
  const QelTime previous = t->avgKindTimestampDiff;
  const QelTime average = (x + 3 * previous) / 4;
  const QelTime bound = std::clamp(rtt, 500 * kDelayDiffTrackerMs, kDelayDiffTrackerSecond);
  if (x < previous && average < -bound) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogDelayDiffTracker,
                 "[%s]: out of order delay between source types increasing. rtt = %d ms for type %d vs. type %d: "
                 "avgTsDiff = %d ms, \tconsecutivePacketArrivalDiff = %d, dd = %d ms",
                 name, Ms(rtt), 1, 0, Ms(average), Ms(now - audio.lastArrival), Ms(x));
  }
  t->avgKindTimestampDiff = average;
}

QelUint DetectHolb(QelDelayDiffTracker* t, QelUint ts, const char* name, QelTime now, QelUint kind, QelTime rtt) {
  if (kind == 1) KindOrderDiagnostic(t, ts, name, now, rtt);
  QelDelayDiffKind& k = t->kinds[kind];
  if (k.lastTimestamp != 0) {
    const QelTime gap = now - k.lastArrival;
    if (gap > kDelayDiffTrackerSecond) {
      k = QelDelayDiffKind{ts, now, 0, 0, 0, 0, 0};
      return 0;
    }
    const QelTime tsGap = TimestampDiff(ts, k.lastTimestamp);
    const QelTime dd = gap - tsGap;
    if (tsGap < 0 || gap < 0) {
      QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogDelayDiffTracker,
                   "[%s]: out of order packets??? for type %u: tsDiff = %d, consecutivePacketArrivalDiff = %lld, dd = "
                   "%lld ms",
                   name, kind, static_cast<int>(tsGap / 1000), static_cast<long long>(gap),
                   static_cast<long long>(dd / kDelayDiffTrackerMs));
      return 0;
    }
    const QelTime threshold = std::max(t->holbTrigger, std::min(rtt, 400 * kDelayDiffTrackerMs));
    const long long ddMs = static_cast<long long>(dd / kDelayDiffTrackerMs);
    if (k.holbCount == 0) {
      if (dd > threshold) {
        k.startTime = now;
        k.startTimestamp = ts;
        k.holbCount = 1;
        k.delayed = k.recovery = 0;
        QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogDelayDiffTracker,
                     "[%s]: potential HOLB[src%d]: dd = %lld ms, thresh = %u ms", name, static_cast<int>(kind), ddMs,
                     static_cast<QelUint>(threshold / kDelayDiffTrackerMs));
      }
    } else if (dd > t->holbRecovery) {
      k.delayed++;
      k.recovery = 0;
      QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogDelayDiffTracker,
                   "[%s]: HOLB[src%d]: consecutiveDelayAfterBlocking = %d, # of discarded packets = %d, dd = %lld ms",
                   name, static_cast<int>(kind), static_cast<int>(k.delayed), static_cast<int>(k.holbCount - 1), ddMs);
      if (k.delayed > t->maxDelayedWhileBlocked) {
        QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogDelayDiffTracker,
                     "[%s]: HOLB[src%d] recovering since this might be real congestion: # of discarded packets = %d",
                     name, static_cast<int>(kind), static_cast<int>(k.holbCount - 1));
        k.holbCount = k.delayed = 0;
      }
    } else if (dd < t->recoveryLowerBound) {
      k.holbCount++;
      k.delayed = k.recovery = 0;
    } else {
      k.recovery++;
      QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogDelayDiffTracker, "[%s]: HOLB[src%d] recovered: # of discarded packets = %d",
                   name, static_cast<int>(kind), static_cast<int>(k.holbCount - 1));
      k.holbCount = k.delayed = k.recovery = 0;
    }
  }
  k.lastArrival = now;
  k.lastTimestamp = ts;
  return k.holbCount;
}

void UpdateClampFlag(QelDelayDiffTracker* t, QelTime now) {
  if (t->highThreshold == kLevels[0].high) {
    t->clampedAverageInUse = false;
    return;
  }
  if (t->clampedAvgDelayDiff <= t->highThreshold && t->clampedAvgDelayDiff < t->lowThreshold) {
    t->highAverageTime = 0;
    t->clampedAverageInUse = true;
  } else if (t->clampedAvgDelayDiff > t->highThreshold) {
    if (t->highAverageTime == 0) {
      t->highAverageTime = now;
    } else if (now - t->highAverageTime >= t->highAverageHold) {
      t->clampedAverageInUse = false;
    }
  }
}

}  // namespace

void QelPacketActivityCount(QelPacketActivity* a, QelTime time) {
  const QelInt64 bin = time >> a->binShift;
  if (!a->started) {
    std::memset(a->bins, 0, sizeof a->bins);
    a->currentBin = 0;
    a->currentBinTime = a->lastCountTime = bin;
    a->bins[0] = 1;
    a->total = 1;
    a->started = true;
    return;
  }
  if (bin < a->lastCountTime) return;
  MoveOn(a, bin);
  a->bins[a->currentBin]++;
  a->total++;
  a->lastCountTime = bin;
}

void QelPacketActivityAdvance(QelPacketActivity* a, QelTime time) {
  const QelInt64 bin = time >> a->binShift;
  if (!a->started || bin < a->currentBinTime) return;
  MoveOn(a, bin);
}

QelDelayDiffTracker* QelDelayDiffTrackerConstruct(QelDelayDiffTracker* tracker, QelAllocator* allocator) {
  *tracker = QelDelayDiffTracker{};
  tracker->allocator = allocator;
  tracker->samples = static_cast<QelDelayDiffSample*>(QelAllocatorAllocate(allocator, sizeof(QelDelayDiffSample)));
  if (tracker->samples == nullptr) return nullptr;
  tracker->capacity = 1;
  StartValues(tracker, 100 * kDelayDiffTrackerMs);
  QelDelayDiffTrackerSetLevel(tracker, 0);
  return tracker;
}

void QelDelayDiffTrackerDestruct(QelDelayDiffTracker* tracker) {
  if (tracker->samples != nullptr) {
    QelAllocatorDeallocate(tracker->allocator, tracker->samples, sizeof(QelDelayDiffSample) * tracker->capacity);
  }
  QelAllocator* allocator = tracker->allocator;
  *tracker = QelDelayDiffTracker{};
  tracker->allocator = allocator;
  StartValues(tracker, 100 * kDelayDiffTrackerMs);
  QelDelayDiffTrackerSetLevel(tracker, 0);
}

void QelDelayDiffTrackerReset(QelDelayDiffTracker* tracker) { StartValues(tracker, kDelayDiffTrackerSecond); }

void QelDelayDiffTrackerSetLevel(QelDelayDiffTracker* tracker, QelUint level) {
  const Level& chosen = level == 0 ? kLevels[0] : level == 2 ? kLevels[2] : kLevels[1];
  tracker->highThreshold = chosen.high;
  tracker->lowThreshold = chosen.low;
  tracker->thirdThreshold = chosen.third;
}

void QelDelayDiffTrackerSetHolbThreshold(QelTime trigger, QelTime recovery) {
  __atomic_store_n(&holbTriggerSetting, trigger, __ATOMIC_RELAXED);
  __atomic_store_n(&holbRecoverySetting, recovery, __ATOMIC_RELAXED);
  QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogDelayDiffTracker, "HOLB trigger threshold = %d and recovery threshold = %d",
               static_cast<int>(trigger), static_cast<int>(recovery));
}

QelBool QelDelayDiffTrackerCalculateDelayDiff(QelDelayDiffTracker* t, QelUint ts, const char* name, QelTime now,
                                              const QelTime* receiveTime, QelUint kind, QelTime rtt) {
  if (kind >= QEL_DELAYDIFFTRACKER_KINDS) return false;
  if (t->sampleCount == 0) t->startTime = now;
  if (DetectHolb(t, ts, name, now, kind, rtt) != 0) return false;
  if (UpdateActivity(t, kind, now) != kind) return false;
  if (!AddPacket(t, ts, now, receiveTime)) return false;
  const QelTime tsDiff = TimestampDiff(ts, t->reference.timestamp);
  const QelTime arrivalDiff = now - t->reference.arrival;
  QelTime dd = arrivalDiff - tsDiff;
  if (dd > kDelayDiffTrackerSecond) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogDelayDiffTracker,
                 "[%s]: Delay difference is too large: dd = %lld ns: tsDiff = %lld ns (%u us - %u us); arrivalDiff = "
                 "%lld ns (%lld ns - %lld ns)",
                 name, static_cast<long long>(dd), static_cast<long long>(tsDiff), ts, t->reference.timestamp,
                 static_cast<long long>(arrivalDiff), static_cast<long long>(now),
                 static_cast<long long>(t->reference.arrival));
  }
  dd = std::clamp(dd, -kDelayDiffTrackerSecond, kDelayDiffTrackerSecond);
  const QelTime clamped = std::clamp(dd, t->lowerClamp, t->upperClamp);
  t->sampleCount++;
  // Divided, not shifted: a shift rounds negative differences away from zero.
  t->clampedAvgDelayDiff = (15 * t->clampedAvgDelayDiff + clamped) / 16;
  t->avgDelayDiff = (15 * t->avgDelayDiff + dd) / 16;
  t->avgArrivalDiff = (15 * t->avgArrivalDiff + arrivalDiff) >> 4;
  UpdateClampFlag(t, now);
  return true;
}

QelTime QelDelayDiffTrackerGetAvgDelayDiff(const QelDelayDiffTracker* tracker) {
  return tracker->clampedAverageInUse ? tracker->clampedAvgDelayDiff : tracker->avgDelayDiff;
}
QelTime QelDelayDiffTrackerGetPlainAvgDelayDiff(const QelDelayDiffTracker* tracker) { return tracker->avgDelayDiff; }
QelTime QelDelayDiffTrackerGetClampedAvgDelayDiff(const QelDelayDiffTracker* tracker) {
  return tracker->clampedAvgDelayDiff;
}
QelTime QelDelayDiffTrackerGetAvgArrivalDiff(const QelDelayDiffTracker* tracker) { return tracker->avgArrivalDiff; }
QelUint QelDelayDiffTrackerGetSampleCount(const QelDelayDiffTracker* tracker) { return tracker->sampleCount; }
QelUint QelDelayDiffTrackerGetRingLength(const QelDelayDiffTracker* tracker) { return tracker->count; }

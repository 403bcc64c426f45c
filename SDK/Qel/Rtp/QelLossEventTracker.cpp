#include "Rtp/QelLossEventTracker.h"

#include "Rtp/Private/QelRateLog.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr QelUint kMask = 0xffffff;
constexpr QelUint64 kCycle = 1u << 24;
constexpr QelUint kWeights[] = {10, 10, 10, 10, 8, 6, 4, 2};
constexpr QelUint kLargeGap = 65535;
constexpr QelUint kLossEventTrackerMaxDropout = 3000;
constexpr QelUint kLossEventTrackerMaxMisorder = 100;

using Packet = QelLossEventTrackerPacket;

QelLossEventTrackerInterval& Current(QelLossEventTracker* t) { return t->intervals[t->currentInterval]; }

QelUint Slot(const QelLossEventTracker* t, QelUint sequence) {
  const QelUint newest = t->recent[t->newestIndex].sequence;
  return (t->newestIndex + QEL_LOSSEVENTTRACKER_RECENT * 2 -
          QelLossEventTrackerForwardDistance(sequence, newest) % QEL_LOSSEVENTTRACKER_RECENT) %
         QEL_LOSSEVENTTRACKER_RECENT;
}

QelUint LatestSequence(const QelLossEventTracker* t) {
  return t->recentCount > 0 ? t->recent[t->newestIndex].sequence : t->beforeRecent.sequence;
}

void RestartSequence(QelLossEventTracker* t, QelUint sequence) {
  t->firstSequence = sequence;
  t->highestSequence = QelLossEventTrackerPreviousSequence(sequence);
  t->cycles = 0;
  t->badSequence = QEL_LOSSEVENTTRACKER_NO_SEQUENCE;
  t->packetsCounted = 0;
}

void UpdateSequence(QelLossEventTracker* t, QelUint sequence) {
  if (t->packetsCounted == 0) RestartSequence(t, sequence);
  const QelUint delta = QelLossEventTrackerForwardDistance(t->highestSequence, sequence);
  if (delta < kLossEventTrackerMaxDropout) {
    if (sequence < t->highestSequence) t->cycles += kCycle;
    t->highestSequence = sequence;
  } else if (delta < kCycle - kLossEventTrackerMaxMisorder) {
    if (sequence == t->badSequence) {
      RestartSequence(t, sequence);
      t->highestSequence = sequence;
    } else {
      t->badSequence = QelLossEventTrackerNextSequence(sequence);
    }
  }
  t->packetsCounted++;
}

// Lost sequence between the packets before and after it.
void OnLoss(QelLossEventTracker* t, QelUint lost, const Packet& before, const Packet& after, QelBool* newLossEvent) {
  const QelUint span = QelLossEventTrackerForwardDistance(before.sequence, after.sequence);
  const QelTime offset = QelLossEventTrackerForwardDistance(before.sequence, lost);
  const QelTime lostTime = span == 0 ? before.time : before.time + offset * (after.time - before.time) / span;
  if (t->intervalCount > 1 && lostTime <= Current(t).startTime + QelTime{t->eventRtt} * 1000) {
    Current(t).end = lost;
    return;
  }
  t->currentInterval = (t->currentInterval + 1) % QEL_LOSSEVENTTRACKER_INTERVALS;
  t->intervalCount = std::min(t->intervalCount + 1, QEL_LOSSEVENTTRACKER_INTERVALS);
  Current(t) = QelLossEventTrackerInterval{lost, lost, lostTime};
  t->eventRtt = after.rtt;
  *newLossEvent = true;
}

void Accept(QelLossEventTracker* t, const Packet& packet) {
  t->beforeRecent = packet;
  Current(t).end = packet.sequence;
}

// The window entry at index leaves it: a received one is accepted, a missing one lost.
void Retire(QelLossEventTracker* t, QelUint index, const Packet& incoming, QelBool* newLossEvent) {
  const Packet& entry = t->recent[index];
  if (entry.received) {
    Accept(t, entry);
    return;
  }
  const Packet* after = &incoming;
  for (QelUint k = 1; k < t->recentCount; ++k) {
    const Packet& candidate = t->recent[(index + k) % QEL_LOSSEVENTTRACKER_RECENT];
    if (candidate.received) {
      after = &candidate;
      break;
    }
  }
  OnLoss(t, entry.sequence, t->beforeRecent, *after, newLossEvent);
}

void ReleaseFront(QelLossEventTracker* t) {
  while (t->recentCount > 0) {
    const QelUint oldest =
        (t->newestIndex + QEL_LOSSEVENTTRACKER_RECENT + 1 - t->recentCount) % QEL_LOSSEVENTTRACKER_RECENT;
    if (!t->recent[oldest].received) return;
    Accept(t, t->recent[oldest]);
    t->recentCount--;
  }
}

void LogIgnored(const QelLossEventTracker* t, QelUint sequence) {
  QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogTfrcLoss,
               "t=%p: ignoring out-of-order or duplicate packet %lu: t->numRecent=%lu, t->beforeRecent.seq=%lu, "
               "t->latestRecent.seq=%lu",
               static_cast<const void*>(t), static_cast<unsigned long>(sequence),
               static_cast<unsigned long>(t->recentCount), static_cast<unsigned long>(t->beforeRecent.sequence),
               static_cast<unsigned long>(LatestSequence(t)));
}

}  // namespace

QelUint QelLossEventTrackerNextSequence(QelUint sequence) { return (sequence + 1) & kMask; }
QelUint QelLossEventTrackerPreviousSequence(QelUint sequence) { return (sequence - 1) & kMask; }
QelUint QelLossEventTrackerForwardDistance(QelUint a, QelUint b) { return (b - a) & kMask; }
QelUint QelLossEventTrackerAbsoluteDistance(QelUint a, QelUint b) {
  return std::min(QelLossEventTrackerForwardDistance(a, b), QelLossEventTrackerForwardDistance(b, a));
}
QelBool QelLossEventTrackerPrecedes(QelUint a, QelUint b) { return (((a - b) & kMask) & 0x800000) != 0; }
QelBool QelLossEventTrackerPrecedesOrEqual(QelUint a, QelUint b) {
  return ((a ^ b) & kMask) == 0 || QelLossEventTrackerPrecedes(a, b);
}

QelLossEventTracker* QelLossEventTrackerConstruct(QelLossEventTracker* tracker) {
  QelLossEventTrackerReset(tracker);
  return tracker;
}

void QelLossEventTrackerReset(QelLossEventTracker* tracker) {
  *tracker = QelLossEventTracker{};
  tracker->badSequence = QEL_LOSSEVENTTRACKER_NO_SEQUENCE;
}

void QelLossEventTrackerUpdate(QelLossEventTracker* t, QelUint sequence, QelUint rtt, QelTime now,
                               QelBool* newLossEvent) {
  sequence &= kMask;
  QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogTfrcLoss,
               "t=%p: packet %lu received, rtt=%u.  t->numRecent=%lu, t->numIntervals=%lu, t->beforeRecent.seq=%lu, "
               "t->latestRecent.seq=%lu",
               static_cast<void*>(t), static_cast<unsigned long>(sequence), rtt,
               static_cast<unsigned long>(t->recentCount), static_cast<unsigned long>(t->intervalCount),
               static_cast<unsigned long>(t->beforeRecent.sequence), static_cast<unsigned long>(LatestSequence(t)));
  *newLossEvent = false;
  const Packet incoming{sequence, now, rtt, true};
  if (!t->beforeRecent.received) {
    t->intervalCount = 1;
    t->currentInterval = 0;
    t->beforeRecent = incoming;
    Current(t) = QelLossEventTrackerInterval{sequence, sequence, now};
    t->eventRtt = rtt;
    UpdateSequence(t, sequence);
    return;
  }
  UpdateSequence(t, sequence);
  const Packet& last = t->recentCount > 0 ? t->recent[t->newestIndex] : t->beforeRecent;
  if (QelLossEventTrackerAbsoluteDistance(last.sequence, sequence) > kLargeGap) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogTfrcLoss,
                 "Session sequence number gap of %lu (> 65535) seen in loss event tracker %p: latest packet %lu "
                 "received at time %lld.%09ld, previous packet %lu received at time %lld.%09ld.",
                 static_cast<unsigned long>(QelLossEventTrackerAbsoluteDistance(last.sequence, sequence)),
                 static_cast<void*>(t), static_cast<unsigned long>(sequence), static_cast<long long>(now / 1000000000),
                 static_cast<long>(now % 1000000000), static_cast<unsigned long>(last.sequence),
                 static_cast<long long>(last.time / 1000000000), static_cast<long>(last.time % 1000000000));
  }
  if (QelLossEventTrackerPrecedesOrEqual(sequence, t->beforeRecent.sequence)) return LogIgnored(t, sequence);

  if (t->recentCount > 0) {
    const QelUint newest = t->recent[t->newestIndex].sequence;
    if (QelLossEventTrackerPrecedesOrEqual(sequence, newest)) {
      if (QelLossEventTrackerForwardDistance(sequence, newest) > 2) return LogIgnored(t, sequence);
      Packet& slot = t->recent[Slot(t, sequence)];
      if (!slot.received) slot = incoming;
    } else {
      for (QelUint s = QelLossEventTrackerNextSequence(newest);; s = QelLossEventTrackerNextSequence(s)) {
        t->newestIndex = (t->newestIndex + 1) % QEL_LOSSEVENTTRACKER_RECENT;
        if (t->recentCount < QEL_LOSSEVENTTRACKER_RECENT) {
          t->recentCount++;
        } else {
          Retire(t, t->newestIndex, incoming, newLossEvent);
        }
        t->recent[t->newestIndex] = s == sequence ? incoming : Packet{s, 0, 0, false};
        if (s == sequence) break;
      }
    }
    ReleaseFront(t);
    return;
  }

  if (sequence == QelLossEventTrackerNextSequence(t->beforeRecent.sequence)) return Accept(t, incoming);
  const QelUint distance = QelLossEventTrackerForwardDistance(t->beforeRecent.sequence, sequence);
  t->recent[t->newestIndex] = incoming;
  t->recentCount = std::min(distance, QEL_LOSSEVENTTRACKER_RECENT);
  for (QelUint s = QelLossEventTrackerNextSequence(t->beforeRecent.sequence); s != sequence;
       s = QelLossEventTrackerNextSequence(s)) {
    const QelUint behind = QelLossEventTrackerForwardDistance(s, sequence);
    if (behind < QEL_LOSSEVENTTRACKER_RECENT) {
      t->recent[(t->newestIndex + QEL_LOSSEVENTTRACKER_RECENT - behind) % QEL_LOSSEVENTTRACKER_RECENT] =
          Packet{s, 0, 0, false};
    } else {
      OnLoss(t, s, t->beforeRecent, incoming, newLossEvent);
    }
  }
}

QelUint QelLossEventTrackerGetIntervalLength(const QelLossEventTracker* tracker, QelUint k) {
  const QelLossEventTrackerInterval& interval =
      tracker
          ->intervals[(tracker->currentInterval + QEL_LOSSEVENTTRACKER_INTERVALS - k % QEL_LOSSEVENTTRACKER_INTERVALS) %
                      QEL_LOSSEVENTTRACKER_INTERVALS];
  return QelLossEventTrackerForwardDistance(interval.start, interval.end) + 1;
}

QelUint QelLossEventTrackerGetLossEventRate(const QelLossEventTracker* tracker) {
  const QelUint n = tracker->intervalCount;
  if (n <= 1) return 0;
  QelUint64 w = 0, i0 = 0, i1 = 0;
  for (QelUint i = 0; i + 1 < n && i < std::size(kWeights); ++i) {
    w += kWeights[i];
    i0 += QelUint64{kWeights[i]} * QelLossEventTrackerGetIntervalLength(tracker, i);
    i1 += QelUint64{kWeights[i]} * QelLossEventTrackerGetIntervalLength(tracker, i + 1);
  }
  const QelUint64 weighted = std::max(i0, i1);
  if (weighted <= w) return 4294967295u;
  return static_cast<QelUint>((w << 32) / weighted);
}

QelUint64 QelLossEventTrackerGetReceived(const QelLossEventTracker* tracker) { return tracker->packetsCounted; }

QelUint64 QelLossEventTrackerGetExpected(const QelLossEventTracker* tracker) {
  if (tracker->packetsCounted == 0) return 0;
  // Signed: after a wrap the highest number lies below the first, and the cycles make up for it.
  const QelInt64 span = QelInt64{tracker->highestSequence} - QelInt64{tracker->firstSequence};
  return static_cast<QelUint64>(span + static_cast<QelInt64>(tracker->cycles) + 1);
}

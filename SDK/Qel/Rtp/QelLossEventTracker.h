// QelLossEventTracker: the TFRC loss event rate of a receiver, over the
// 24-bit session sequence numbers that every packet of a session carries. A
// packet is lost once three later ones have arrived; losses within one round
// trip of the first loss of an event belong to that event; the rate is the
// inverse of the weighted average length of the last eight loss intervals.
// Fixed memory; no lock (the owner serialises calls).
#pragma once

#include "Os/QelTime.h"

constexpr QelUint QEL_LOSSEVENTTRACKER_RECENT = 3;
constexpr QelUint QEL_LOSSEVENTTRACKER_INTERVALS = 9;
constexpr QelUint QEL_LOSSEVENTTRACKER_NO_SEQUENCE = 16777217;

struct QelLossEventTrackerPacket {
  QelUint sequence;  // 24 bits
  QelTime time;
  QelUint rtt;  // µs
  QelBool received;
};

struct QelLossEventTrackerInterval {
  QelUint start;
  QelUint end;
  QelTime startTime;
};

struct QelLossEventTracker {
  QelLossEventTrackerPacket recent[QEL_LOSSEVENTTRACKER_RECENT];
  QelUint recentCount;
  QelUint newestIndex;
  QelLossEventTrackerPacket beforeRecent;  // its received flag tells that the tracker has started
  QelLossEventTrackerInterval intervals[QEL_LOSSEVENTTRACKER_INTERVALS];
  QelUint intervalCount;
  QelUint currentInterval;
  QelUint eventRtt;  // µs
  QelUint64 cycles;
  QelUint firstSequence;
  QelUint64 packetsCounted;
  QelUint badSequence;
  QelUint highestSequence;
};

QelLossEventTracker* QelLossEventTrackerConstruct(QelLossEventTracker* tracker);
void QelLossEventTrackerReset(QelLossEventTracker* tracker);
// rtt in µs; newLossEvent is set when this packet revealed a loss that opened a new loss event.
void QelLossEventTrackerUpdate(QelLossEventTracker* tracker, QelUint sequence, QelUint rtt, QelTime now,
                               QelBool* newLossEvent);
// A fraction of 2^32: 0 before any loss event, 4294967295 when every packet is lost.
QelUint QelLossEventTrackerGetLossEventRate(const QelLossEventTracker* tracker);
QelUint64 QelLossEventTrackerGetReceived(const QelLossEventTracker* tracker);
QelUint64 QelLossEventTrackerGetExpected(const QelLossEventTracker* tracker);
// The length of the interval k places before the current one.
QelUint QelLossEventTrackerGetIntervalLength(const QelLossEventTracker* tracker, QelUint k);

// 24-bit sequence arithmetic.
QelUint QelLossEventTrackerNextSequence(QelUint sequence);
QelUint QelLossEventTrackerPreviousSequence(QelUint sequence);
QelUint QelLossEventTrackerForwardDistance(QelUint a, QelUint b);  // (b - a) mod 2^24
QelUint QelLossEventTrackerAbsoluteDistance(QelUint a, QelUint b);
QelBool QelLossEventTrackerPrecedes(QelUint a, QelUint b);
QelBool QelLossEventTrackerPrecedesOrEqual(QelUint a, QelUint b);

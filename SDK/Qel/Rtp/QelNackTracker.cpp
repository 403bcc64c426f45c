// The NACK tracker. Numbers are compared in 16-bit serial arithmetic; the
// ring is indexed by the number counted on across wraps, so that the window
// can have any size.
#include "Rtp/QelNackTracker.h"

#include "Rtp/Private/QelRtpLog.h"

namespace {

using qel::rtp::LogRtpNack;

// The count latest starts from: far enough from 0 that the window's start
// never goes below it, and a multiple of 2^16 so that its low 16 bits are
// the number itself.
constexpr QelUint64 kExtendedBase = QelUint64{1} << 32;

QelUint Window(const QelNackTracker* tracker) { return static_cast<QelUint>(QelVector_QelUintSize(&tracker->states)); }

bool WindowAccepted(QelUint window) { return window > 0 && window <= QEL_NACK_TRACKER_MAX_WINDOW; }

// How far the number lies behind latest: negative when newer.
QelInt BehindLatest(const QelNackTracker* tracker, QelUint16 sequence) {
  return static_cast<QelInt16>(static_cast<QelUint16>(tracker->latest - sequence));
}

bool OlderThanWindow(const QelNackTracker* tracker, QelUint16 sequence) {
  return tracker->initialised && BehindLatest(tracker, sequence) >= static_cast<QelInt>(Window(tracker));
}

bool InsideWindow(const QelNackTracker* tracker, QelUint16 sequence) {
  if (!tracker->initialised) return false;
  const QelInt behind = BehindLatest(tracker, sequence);
  return behind >= 0 && behind < static_cast<QelInt>(Window(tracker));
}

QelUint16 WindowStart(const QelNackTracker* tracker) {
  return static_cast<QelUint16>(tracker->latest - Window(tracker) + 1);
}

QelUint64 Extended(const QelNackTracker* tracker, QelUint16 sequence) {
  return tracker->latestExtended - BehindLatest(tracker, sequence);
}

QelUint* EntryAt(const QelNackTracker* tracker, QelUint64 extended) {
  return tracker->states.begin + extended % Window(tracker);
}

QelUint* Entry(const QelNackTracker* tracker, QelUint16 sequence) {
  return EntryAt(tracker, Extended(tracker, sequence));
}

bool IsRequested(QelUint state) { return state == QEL_NACKTRACKERSTATE_Wanted || state == QEL_NACKTRACKERSTATE_Nacked; }

// Forgets the entry: it leaves the window or its request is withdrawn.
void Forget(QelNackTracker* tracker, QelUint* entry) {
  if (IsRequested(*entry)) --tracker->needed;
  if (*entry == QEL_NACKTRACKERSTATE_Received) --tracker->received;
  *entry = QEL_NACKTRACKERSTATE_Unknown;
}

// Makes a number newer than latest the latest, moving the window on; a jump
// past the whole window starts afresh.
void MoveLatestTo(QelNackTracker* tracker, QelUint16 sequence) {
  if (tracker->initialised) {
    const QelUint64 newest = Extended(tracker, sequence);
    const QelUint64 newStart = newest - Window(tracker) + 1;
    if (newStart > tracker->latestExtended) {
      QelNackTrackerReset(tracker);
    } else {
      for (QelUint64 old = tracker->latestExtended - Window(tracker) + 1; old < newStart; ++old) {
        Forget(tracker, EntryAt(tracker, old));
      }
      tracker->latestExtended = newest;
    }
  }
  if (!tracker->initialised) tracker->latestExtended = kExtendedBase + sequence;
  tracker->initialised = true;
  tracker->latest = sequence;
}

bool AppendNack(QelRtcpSubpacket* nack, QelUint senderSsrc, QelUint mediaSsrc, QelUint16 pid, QelUint16 blp,
                QelRtcpPacket* packets) {
  QelRtcpRtpfbNackSetPid(nack, pid);
  QelRtcpRtpfbNackSetBlp(nack, blp);
  if (!QelRtcpPacketAddSubpacket(packets, nack)) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack,
              "Inserted NACK feedback packet: sender %lu source %lu seq %d subsequent 0x%04x.",
              static_cast<unsigned long>(senderSsrc), static_cast<unsigned long>(mediaSsrc), static_cast<int>(pid),
              static_cast<unsigned>(blp));
  return true;
}

}  // namespace

QelNackTracker* QelNackTrackerConstruct(QelNackTracker* tracker, QelUint window, QelAllocator* allocator) {
  if (!WindowAccepted(window)) return nullptr;
  const QelUint unknown = QEL_NACKTRACKERSTATE_Unknown;
  if (QelVector_QelUintConstructN(&tracker->states, window, &unknown, allocator) == nullptr) return nullptr;
  tracker->needed = tracker->received = tracker->nackedCount = 0;
  tracker->earliest = tracker->latest = 0;
  tracker->initialised = tracker->earliestValid = false;
  tracker->latestExtended = 0;
  return tracker;
}

QelNackTracker* QelNackTrackerConstructCopy(QelNackTracker* tracker, const QelNackTracker* other) {
  QelVector_QelUint states;
  if (QelVector_QelUintConstructCopy(&states, &other->states) == nullptr) return nullptr;
  *tracker = *other;
  tracker->states = states;
  return tracker;
}

QelNackTracker* QelNackTrackerAssign(QelNackTracker* tracker, const QelNackTracker* other) {
  if (tracker == other) return tracker;
  if (QelVector_QelUintAssign(&tracker->states, &other->states) == nullptr) return nullptr;
  const QelVector_QelUint states = tracker->states;
  *tracker = *other;
  tracker->states = states;
  return tracker;
}

void QelNackTrackerDestruct(QelNackTracker* tracker) { QelVector_QelUintDestruct(&tracker->states); }

void QelNackTrackerReset(QelNackTracker* tracker) {
  for (QelUint* entry = tracker->states.begin; entry != tracker->states.end; ++entry) {
    *entry = QEL_NACKTRACKERSTATE_Unknown;
  }
  tracker->needed = tracker->received = tracker->nackedCount = 0;
  tracker->initialised = tracker->earliestValid = false;
}

QelBool QelNackTrackerResize(QelNackTracker* tracker, QelUint window) {
  if (!WindowAccepted(window)) return false;
  const QelUint old = Window(tracker);
  if (window == old) return true;
  QelVector_QelUint ring;
  const QelUint unknown = QEL_NACKTRACKERSTATE_Unknown;
  if (QelVector_QelUintConstructN(&ring, window, &unknown, tracker->states.allocator) == nullptr) return false;
  QelUint needed = 0, received = 0;
  bool anyReceived = false;
  QelUint16 oldestReceived = 0;
  if (tracker->initialised) {
    const QelUint kept = window < old ? window : old;
    for (QelUint64 number = tracker->latestExtended - kept + 1; number <= tracker->latestExtended; ++number) {
      const QelUint state = *EntryAt(tracker, number);
      ring.begin[number % window] = state;
      if (IsRequested(state)) ++needed;
      if (state == QEL_NACKTRACKERSTATE_Received) {
        ++received;
        if (!anyReceived) oldestReceived = static_cast<QelUint16>(number);
        anyReceived = true;
      }
    }
  }
  QelVector_QelUintDestruct(&tracker->states);
  tracker->states = ring;
  tracker->needed = needed;
  tracker->received = received;
  tracker->earliestValid = anyReceived;
  if (anyReceived) tracker->earliest = oldestReceived;
  return true;
}

QelBool QelNackTrackerPacketReceived(QelNackTracker* tracker, QelUint16 sequence) {
  if (OlderThanWindow(tracker, sequence)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Not tracking packet, s=%p, seq=%d: not in range (latest seen=%d)",
                static_cast<void*>(tracker), static_cast<int>(sequence), static_cast<int>(tracker->latest));
    return false;
  }
  if (!tracker->earliestValid || static_cast<QelInt16>(static_cast<QelUint16>(sequence - tracker->earliest)) < 0) {
    tracker->earliest = sequence;
  }
  if (InsideWindow(tracker, sequence)) {
    QelUint* entry = Entry(tracker, sequence);
    if (*entry == QEL_NACKTRACKERSTATE_Received) return true;
    if (*entry == QEL_NACKTRACKERSTATE_Unknown) {
      *entry = QEL_NACKTRACKERSTATE_Received;
      ++tracker->received;
      tracker->earliestValid = true;
      return true;
    }
  } else {
    MoveLatestTo(tracker, sequence);
  }
  const QelInt span = static_cast<QelInt16>(static_cast<QelUint16>(tracker->latest - tracker->earliest));
  if (span < 0 || span >= static_cast<QelInt>(Window(tracker))) tracker->earliest = WindowStart(tracker);
  QelUint* entry = Entry(tracker, sequence);
  if (IsRequested(*entry)) --tracker->needed;
  *entry = QEL_NACKTRACKERSTATE_Received;
  ++tracker->received;
  tracker->earliestValid = true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack,
              "Missing or new packet received, s=%p, seq=%d, earliest=%d, latest=%d, received=%lu, needed=%lu",
              static_cast<void*>(tracker), static_cast<int>(sequence), static_cast<int>(tracker->earliest),
              static_cast<int>(tracker->latest), static_cast<unsigned long>(tracker->received),
              static_cast<unsigned long>(tracker->needed));
  return true;
}

QelBool QelNackTrackerSendNack(QelNackTracker* tracker, QelUint16 sequence) {
  if (OlderThanWindow(tracker, sequence)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack,
                "Not sending NACK for packet, s=%p, seq=%d: not in range (latest seen=%d)", static_cast<void*>(tracker),
                static_cast<int>(sequence), static_cast<int>(tracker->latest));
    return false;
  }
  if (!InsideWindow(tracker, sequence)) MoveLatestTo(tracker, sequence);
  QelUint* entry = Entry(tracker, sequence);
  if (*entry == QEL_NACKTRACKERSTATE_Received) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Packet was already received, s=%p, seq=%d",
                static_cast<void*>(tracker), static_cast<int>(sequence));
  } else if (IsRequested(*entry)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Packet was already being NACKed, s=%p, seq=%d",
                static_cast<void*>(tracker), static_cast<int>(sequence));
  } else {
    *entry = QEL_NACKTRACKERSTATE_Wanted;
    ++tracker->needed;
  }
  return true;
}

QelBool QelNackTrackerClearNack(QelNackTracker* tracker, QelUint16 sequence) {
  if (!tracker->initialised) return true;
  if (!InsideWindow(tracker, sequence)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Ignoring clear nack, s=%p, seq=%d: not in range (latest seen=%d)",
                static_cast<void*>(tracker), static_cast<int>(sequence), static_cast<int>(tracker->latest));
    return true;
  }
  QelUint* entry = Entry(tracker, sequence);
  if (IsRequested(*entry)) Forget(tracker, entry);
  return true;
}

QelBool QelNackTrackerClearNacks(QelNackTracker* tracker, QelUint16 first, QelUint16 last) {
  if (!tracker->initialised) return true;
  const QelUint16 start = WindowStart(tracker);
  if (static_cast<QelInt16>(static_cast<QelUint16>(last - start)) < 0) return true;
  if (static_cast<QelInt16>(static_cast<QelUint16>(first - start)) < 0) first = start;
  if (static_cast<QelInt16>(static_cast<QelUint16>(last - tracker->latest)) > 0) last = tracker->latest;
  for (QelUint16 sequence = first; static_cast<QelInt16>(static_cast<QelUint16>(last - sequence)) > 0; ++sequence) {
    QelNackTrackerClearNack(tracker, sequence);
  }
  return true;
}

QelBool QelNackTrackerClearNacksBefore(QelNackTracker* tracker, QelUint16 last) {
  if (!tracker->initialised) return true;
  return QelNackTrackerClearNacks(tracker, WindowStart(tracker), last);
}

QelBool QelNackTrackerIsNacked(const QelNackTracker* tracker, QelUint16 sequence) {
  return InsideWindow(tracker, sequence) && IsRequested(*Entry(tracker, sequence));
}

QelBool QelNackTrackerAppendNackPackets(QelNackTracker* tracker, QelUint senderSsrc, QelUint mediaSsrc,
                                        QelRtcpPacket* packets) {
  if (!tracker->initialised || tracker->needed == 0) return true;
  QelRtcpSubpacket nack;
  QelRtcpRtpfbNackConstruct(&nack, senderSsrc, mediaSsrc, 0, 0);
  QelUint seen = 0;
  bool open = false;
  QelUint16 pid = 0, blp = 0;
  for (QelUint64 number = tracker->latestExtended - Window(tracker) + 1;
       number <= tracker->latestExtended && seen < tracker->needed; ++number) {
    QelUint* entry = EntryAt(tracker, number);
    if (!IsRequested(*entry)) continue;
    if (*entry == QEL_NACKTRACKERSTATE_Wanted) {
      *entry = QEL_NACKTRACKERSTATE_Nacked;
      ++tracker->nackedCount;
    }
    ++seen;
    const QelUint16 sequence = static_cast<QelUint16>(number);
    const QelUint16 after = static_cast<QelUint16>(sequence - pid);
    if (open && after >= 1 && after <= 16) {
      blp = static_cast<QelUint16>(blp | 1u << (after - 1));
      continue;
    }
    if (open && !AppendNack(&nack, senderSsrc, mediaSsrc, pid, blp, packets)) return false;
    open = true;
    pid = sequence;
    blp = 0;
  }
  return !open || AppendNack(&nack, senderSsrc, mediaSsrc, pid, blp, packets);
}

QelUint QelNackTrackerGetLossFraction(const QelNackTracker* tracker) {
  if (!tracker->earliestValid) return 0;
  const QelUint64 expected = static_cast<QelUint16>(tracker->latest - tracker->earliest) + QelUint64{1};
  if (tracker->received >= expected) return 0;
  const QelUint64 fraction = ((expected - tracker->received) << 32) / expected;
  return fraction > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<QelUint>(fraction);
}

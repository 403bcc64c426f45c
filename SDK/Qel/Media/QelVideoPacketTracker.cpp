#include "Media/QelVideoPacketTracker.h"
#include "Media/Private/QelMediaLog.h"
#include "Media/Private/QelVideoPacketTrackerRing.h"

namespace qel::media::ring {

namespace {

void MakeNotNeeded(QelVideoPacketTracker* tracker, QelUint index) {
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  entry.state = QEL_VIDEOPACKETTRACKERSTATE_NotNeeded;
  entry.needsRequest = false;
  Withdraw(tracker, index, QEL_VIDEOPACKETTRACKERREASON_NotNeeded);
}

// Between received a and b (a before b) nothing else is needed when both
// belong to one IDR period and the step from a to b stays inside a TL0
// picture's higher temporal layers or goes from the end of one TL0 picture
// to the start of the next.
void CompleteBetween(QelVideoPacketTracker* tracker, QelUint a, QelUint b) {
  const QelVideoPacketTrackerEntry& first = tracker->entries[a];
  const QelVideoPacketTrackerEntry& last = tracker->entries[b];
  if (Next(tracker, a) == b || first.idrPicId != last.idrPicId) return;
  if (first.temporalId == 0 && !EndsAtEndDq(first)) return;
  if (last.temporalId == 0) {
    if (!StartsAtStartDq(last) || last.tl0PicIdx != static_cast<QelUint8>(first.tl0PicIdx + 1)) return;
  } else if (last.tl0PicIdx != first.tl0PicIdx) {
    return;
  }
  for (QelUint index = Next(tracker, a); index != b; index = Next(tracker, index)) {
    if (!IsState(tracker->entries[index], QEL_VIDEOPACKETTRACKERSTATE_Received)) MakeNotNeeded(tracker, index);
  }
}

}  // namespace

void ClearEntry(QelVideoPacketTrackerEntry* entry) {
  *entry = QelVideoPacketTrackerEntry{};
  entry->startDq = QEL_VIDEOPACKETTRACKER_NO_DQ_ID;
  entry->endDq = QEL_VIDEOPACKETTRACKER_NO_DQ_ID;
}

void Withdraw(QelVideoPacketTracker* tracker, QelUint index, QelVideoPacketTrackerReason reason) {
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  if (!entry.requested) return;
  entry.requested = false;
  tracker->packetNotNeeded(tracker, SeqAt(tracker, index), reason);
}

void PropagateBounds(QelVideoPacketTracker* tracker, QelUint index) {
  if (index == tracker->lastCompleted) return;
  QelUint nearest = Previous(tracker, index);
  for (;; nearest = Previous(tracker, nearest)) {
    // Past the oldest slot: nothing before the entry was received.
    if (nearest == tracker->head && index != tracker->head) return;
    if (IsState(tracker->entries[nearest], QEL_VIDEOPACKETTRACKERSTATE_Received)) break;
    if (nearest == tracker->lastCompleted) return;
  }
  const QelVideoPacketTrackerEntry& before = tracker->entries[nearest];
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  if (!HasBounds(before) || before.idrPicId != entry.idrPicId) return;
  const bool sameTl0Picture = before.tl0PicIdx == entry.tl0PicIdx;
  const bool opensNextPicture = entry.tl0PicIdx == static_cast<QelUint8>(before.tl0PicIdx + 1) &&
                                entry.temporalId == 0 && entry.start && entry.dqId == before.startDq;
  if (!sameTl0Picture && !opensNextPicture) return;
  entry.startDq = before.startDq;
  entry.endDq = before.endDq;
}

void AdvanceHead(QelVideoPacketTracker* tracker, QelUint index) {
  const bool sseiInRing = tracker->dqValid && tracker->sseiReceived;
  const QelUint sseiIndex = sseiInRing ? Offset(tracker, tracker->head,
                                                static_cast<QelInt16>(static_cast<QelUint16>(tracker->sseiSeq) -
                                                                      tracker->entries[tracker->head].seq))
                                       : 0;
  for (QelUint slot = index; slot != tracker->head; slot = Previous(tracker, slot)) {
    QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    if (tracker->hasCompleted && slot == tracker->lastCompleted) {
      tracker->hasCompleted = false;
      tracker->lastCompleted = Next(tracker, index);
    }
    // SeqAt still counts from the old head: these are the previous lap's numbers.
    if (IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Missing)) {
      Withdraw(tracker, slot, QEL_VIDEOPACKETTRACKERREASON_Purged);
    } else if (IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing)) {
      Withdraw(tracker, slot, QEL_VIDEOPACKETTRACKERREASON_TentativePurged);
    }
    if (sseiInRing && slot == sseiIndex) tracker->sseiReceived = false;
    if (slot != index) {
      ClearEntry(&entry);
      entry.state = QEL_VIDEOPACKETTRACKERSTATE_Missing;
      entry.needsRequest = true;
    }
  }
  tracker->head = index;
}

void MarkNotNeededBefore(QelVideoPacketTracker* tracker, QelUint index) {
  const QelUint stop = tracker->hasCompleted ? tracker->lastCompleted : tracker->head;
  for (QelUint slot = Previous(tracker, index); slot != stop && slot != index; slot = Previous(tracker, slot)) {
    if (IsMissingOrTentative(tracker->entries[slot])) MakeNotNeeded(tracker, slot);
  }
}

void ConfirmMissingAfter(QelVideoPacketTracker* tracker, QelUint index) {
  for (QelUint slot = index; slot != tracker->head;) {
    slot = Next(tracker, slot);
    QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    if (slot != tracker->head && IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing)) {
      entry.state = QEL_VIDEOPACKETTRACKERSTATE_Missing;
    }
  }
}

void CompleteBackward(QelVideoPacketTracker* tracker, QelUint index) {
  // The walk ends at the oldest slot (the one after the head) or, once there
  // is a decodable point, at lastCompleted.
  for (QelUint slot = Previous(tracker, index); slot != tracker->head; slot = Previous(tracker, slot)) {
    if (IsState(tracker->entries[slot], QEL_VIDEOPACKETTRACKERSTATE_Received)) {
      CompleteBetween(tracker, slot, index);
      return;
    }
    if (tracker->hasCompleted && slot == tracker->lastCompleted) return;
  }
}

void CompleteForward(QelVideoPacketTracker* tracker, QelUint index) {
  for (QelUint slot = index; slot != tracker->head;) {
    slot = Next(tracker, slot);
    if (IsState(tracker->entries[slot], QEL_VIDEOPACKETTRACKERSTATE_Received)) {
      CompleteBetween(tracker, index, slot);
      return;
    }
  }
}

void RequestMissing(QelVideoPacketTracker* tracker) {
  for (QelUint slot = tracker->lastCompleted; slot != tracker->head; slot = Next(tracker, slot)) {
    QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    if (!entry.needsRequest) continue;
    entry.needsRequest = false;
    entry.requested = true;
    tracker->packetNeeded(tracker, SeqAt(tracker, slot));
  }
}

}  // namespace qel::media::ring

using namespace qel::media::ring;

QelBool QelVideoPacketTrackerUpdateLastCompleted(QelVideoPacketTracker* tracker, QelUint index) {
  if (!tracker->hasCompleted) {
    if (IsAfter(SeqAt(tracker, tracker->lastCompleted), SeqAt(tracker, index))) tracker->lastCompleted = index;
    // A loss before the earliest packet needs a slot to be recorded in.
    for (QelUint slot = tracker->lastCompleted; slot != tracker->head; slot = Previous(tracker, slot)) {
      if (IsMissingOrTentative(tracker->entries[slot])) return true;
    }
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogVideoPacketTracker,
                  "No space for missing or tentative-missing packet found before earliest received packet %d when "
                  "no completed packets",
                  SeqAt(tracker, tracker->lastCompleted));
    return false;
  }
  for (QelUint slot = tracker->lastCompleted; slot != tracker->head;) {
    slot = Next(tracker, slot);
    const QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    if (IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Missing)) return true;
    if (!IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Received)) continue;
    if (!HasBounds(entry)) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogVideoPacketTracker,
                    "Received packet %d with no earlier missing packets does not have bounding DQ info", entry.seq);
      return false;
    }
    tracker->lastCompleted = slot;
  }
  return true;
}

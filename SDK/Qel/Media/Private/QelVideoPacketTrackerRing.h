// The ring operations of the video packet tracker that the scalable H.264
// tracker builds on. Indices are ring slots; "before" and "after" follow
// sequence order, wrapping at the ring's end.
#pragma once

#include "Media/QelVideoPacketTracker.h"

namespace qel::media::ring {

inline QelUint Next(const QelVideoPacketTracker* tracker, QelUint index) {
  return index + 1 == tracker->size ? 0 : index + 1;
}

inline QelUint Previous(const QelVideoPacketTracker* tracker, QelUint index) {
  return index == 0 ? tracker->size - 1 : index - 1;
}

// The slot `offset` places after (or, negative, before) the index.
inline QelUint Offset(const QelVideoPacketTracker* tracker, QelUint index, QelInt offset) {
  const QelInt size = static_cast<QelInt>(tracker->size);
  return static_cast<QelUint>(((static_cast<QelInt>(index) + offset) % size + size) % size);
}

// The sequence number that the slot stands for: that of the head, less the
// slots between them.
inline QelUint16 SeqAt(const QelVideoPacketTracker* tracker, QelUint index) {
  const QelUint back = (tracker->head + tracker->size - index) % tracker->size;
  return static_cast<QelUint16>(tracker->entries[tracker->head].seq - back);
}

// Whether a comes after b in sequence order (RTP numbers wrap at 16 bits).
inline bool IsAfter(QelUint16 a, QelUint16 b) { return static_cast<QelInt16>(a - b) > 0; }

inline bool IsState(const QelVideoPacketTrackerEntry& entry, QelVideoPacketTrackerState state) {
  return entry.state == state;
}

inline bool IsMissingOrTentative(const QelVideoPacketTrackerEntry& entry) {
  return entry.state == QEL_VIDEOPACKETTRACKERSTATE_Missing ||
         entry.state == QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing;
}

inline bool HasBounds(const QelVideoPacketTrackerEntry& entry) {
  return entry.startDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID || entry.endDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID;
}

// The packet opens its picture with the picture's first DQ layer.
inline bool StartsAtStartDq(const QelVideoPacketTrackerEntry& entry) {
  return entry.start && entry.startDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID && entry.startDq == entry.dqId;
}

// The packet closes its picture with the picture's last DQ layer.
inline bool EndsAtEndDq(const QelVideoPacketTrackerEntry& entry) {
  return entry.end && entry.endDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID && entry.endDq == entry.dqId;
}

// The slot becomes unmentioned, every flag cleared and no DQ bounds.
void ClearEntry(QelVideoPacketTrackerEntry* entry);
// Tells the owner that a requested packet is no longer needed.
void Withdraw(QelVideoPacketTracker* tracker, QelUint index, QelVideoPacketTrackerReason reason);
// Gives the entry the DQ bounds of the nearest received entry before it when
// both belong to the same TL0 picture, or the entry opens the next one.
void PropagateBounds(QelVideoPacketTracker* tracker, QelUint index);
// Makes index the head: the slots passed over become missing (their requests
// from the previous lap withdrawn as purged); index itself is left for the
// caller to fill.
void AdvanceHead(QelVideoPacketTracker* tracker, QelUint index);
// Every missing or tentative entry before the index (back to lastCompleted,
// or to the head before a decodable point) becomes not needed.
void MarkNotNeededBefore(QelVideoPacketTracker* tracker, QelUint index);
// Every tentative entry after the index (up to the head) becomes missing.
void ConfirmMissingAfter(QelVideoPacketTracker* tracker, QelUint index);
// Entries between received neighbours that cannot matter for decoding
// become not needed.
void CompleteBackward(QelVideoPacketTracker* tracker, QelUint index);
void CompleteForward(QelVideoPacketTracker* tracker, QelUint index);
// Asks the owner for every missing entry not asked for yet.
void RequestMissing(QelVideoPacketTracker* tracker);

}  // namespace qel::media::ring

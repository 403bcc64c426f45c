#include "Media/QelH264SvcPacketTracker.h"
#include "Media/Private/QelH264SvcDqBounds.h"
#include "Media/Private/QelVideoPacketTrackerRing.h"

using namespace qel::media::ring;
using namespace qel::media::svc;

namespace {

void SetEntry(QelH264SvcPacketTracker* tracker, QelUint index, QelUint16 seq, const QelH264Pacsi* pacsi,
              const QelDqTable* dqTable) {
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  ClearEntry(&entry);
  entry.state = QEL_VIDEOPACKETTRACKERSTATE_Received;
  entry.seq = seq;
  entry.idrPicId = pacsi->idrPicId;
  entry.tl0PicIdx = pacsi->tl0PicIdx;
  entry.start = pacsi->s;
  entry.end = pacsi->e;
  entry.temporalId = pacsi->header.temporalId;
  entry.dependencyId = pacsi->header.dependencyId;
  entry.qualityId = pacsi->header.qualityId;
  entry.dqId = static_cast<QelUint8>(pacsi->header.dependencyId * 16 + pacsi->header.qualityId);
  entry.intra = pacsi->header.idrFlag != 0;
  if (dqTable != nullptr) {
    QelDqTableCopy(&tracker->dqTables[index], dqTable);
    entry.hasDqTable = true;
  }
}

// An intra packet opening its picture with the first DQ layer: decoding can
// start here.
bool IsDecodableStart(const QelVideoPacketTrackerEntry& entry) { return entry.intra && StartsAtStartDq(entry); }

// The first packet of a stream (or after a jump): everything before it is
// either not needed, when decoding can start here, or tentatively missing.
bool FirstPacketReceived(QelH264SvcPacketTracker* tracker, QelUint16 seq, const QelH264Pacsi* pacsi,
                         const QelSsei* ssei, const QelDqTable* dqTable) {
  SetEntry(tracker, tracker->head, seq, pacsi, dqTable);
  if (ssei != nullptr && !InsertSsei(tracker, tracker->head, ssei)) return false;
  if (IsDecodableStart(tracker->entries[tracker->head])) {
    tracker->hasCompleted = true;
    tracker->lastCompleted = tracker->head;
    MarkNotNeededBefore(tracker, tracker->head);
    return true;
  }
  for (QelUint slot = Previous(tracker, tracker->head); slot != tracker->lastCompleted;
       slot = Previous(tracker, slot)) {
    QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    entry.state = QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing;
    entry.requested = true;
    tracker->packetNeeded(tracker, SeqAt(tracker, slot));
  }
  return true;
}

// The packet's DQ bounds: from its own SEI, from its DQ table, or from the
// packets before it.
bool FindBounds(QelH264SvcPacketTracker* tracker, QelUint index, const QelSsei* ssei, const QelDqTable* dqTable) {
  if (ssei != nullptr) return InsertSsei(tracker, index, ssei);
  if (dqTable == nullptr || !tracker->dqValid) {
    PropagateBounds(tracker, index);
    return true;
  }
  return CalcDqBounds(tracker, index);
}

}  // namespace

QelH264SvcPacketTracker* QelH264SvcPacketTrackerConstruct(QelH264SvcPacketTracker* tracker, QelUint size,
                                                          QelVideoPacketTrackerPacketNeeded packetNeeded,
                                                          QelVideoPacketTrackerPacketNotNeeded packetNotNeeded,
                                                          void* owner, QelAllocator* allocator) {
  // An empty ring would have no slot for the head.
  if (size == 0 || size > QEL_VIDEOPACKETTRACKER_MAX_SIZE) return nullptr;
  auto* entries = static_cast<QelVideoPacketTrackerEntry*>(
      QelAllocatorAllocate(allocator, size * sizeof(QelVideoPacketTrackerEntry)));
  if (entries == nullptr) return nullptr;
  auto* dqTables = static_cast<QelDqTable*>(QelAllocatorAllocate(allocator, size * sizeof(QelDqTable)));
  if (dqTables == nullptr) {
    QelAllocatorDeallocate(allocator, entries, size * sizeof(QelVideoPacketTrackerEntry));
    return nullptr;
  }
  *tracker = QelH264SvcPacketTracker{};
  tracker->entries = entries;
  tracker->packetNeeded = packetNeeded;
  tracker->packetNotNeeded = packetNotNeeded;
  tracker->size = size;
  tracker->owner = owner;
  tracker->allocator = allocator;
  tracker->dqTables = dqTables;
  for (QelUint index = 0; index < size; ++index) ClearEntry(&entries[index]);
  QelH264SvcPacketTrackerReset(tracker, false, false);
  return tracker;
}

void QelH264SvcPacketTrackerDestruct(QelH264SvcPacketTracker* tracker) {
  QelH264SvcPacketTrackerReset(tracker, true, true);
  QelAllocatorDeallocate(tracker->allocator, tracker->dqTables, tracker->size * sizeof(QelDqTable));
  QelAllocatorDeallocate(tracker->allocator, tracker->entries, tracker->size * sizeof(QelVideoPacketTrackerEntry));
}

void QelH264SvcPacketTrackerReset(QelH264SvcPacketTracker* tracker, QelBool notify, QelBool destructing) {
  if (tracker->dqValid) QelSseiModelReset(&tracker->ssei);
  tracker->dqValid = false;
  tracker->sseiReceived = false;
  if (notify) {
    // All notified before any slot is cleared: their numbers count from the head's.
    for (QelUint index = 0; index < tracker->size; ++index) {
      const QelVideoPacketTrackerEntry& entry = tracker->entries[index];
      if (!IsMissingOrTentative(entry)) continue;
      Withdraw(tracker, index,
               destructing                                           ? QEL_VIDEOPACKETTRACKERREASON_Destructed
               : IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Missing) ? QEL_VIDEOPACKETTRACKERREASON_Purged
                                                                     : QEL_VIDEOPACKETTRACKERREASON_TentativePurged);
    }
  }
  for (QelUint index = 0; index < tracker->size; ++index) ClearEntry(&tracker->entries[index]);
  tracker->hasCompleted = false;
  tracker->lastCompleted = 0;
  tracker->head = 0;
}

QelBool QelH264SvcPacketTrackerPacketReceived(QelH264SvcPacketTracker* tracker, QelUint16 seq,
                                              const QelH264Pacsi* pacsi, const QelSsei* ssei, const QelDqTable* dqTable,
                                              QelBool* ignored) {
  *ignored = false;
  if (IsState(tracker->entries[tracker->head], QEL_VIDEOPACKETTRACKERSTATE_Unmentioned)) {
    return FirstPacketReceived(tracker, seq, pacsi, ssei, dqTable);
  }
  const QelInt diff = static_cast<QelInt16>(seq - tracker->entries[tracker->head].seq);
  const QelInt span = static_cast<QelInt>(tracker->size) - 1;
  if (diff < -span) {
    *ignored = true;
    return true;
  }
  if (diff > span) {
    QelH264SvcPacketTrackerReset(tracker, true, false);
    return FirstPacketReceived(tracker, seq, pacsi, ssei, dqTable);
  }
  const QelUint index = Offset(tracker, tracker->head, diff);
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  if (diff < 0 && IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_NotNeeded)) {
    SetEntry(tracker, index, seq, pacsi, dqTable);
    PropagateBounds(tracker, index);
    return true;
  }
  if (IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Received) && entry.seq == seq) {
    *ignored = true;
    return true;
  }
  if (diff < 0) {
    Withdraw(tracker, index, QEL_VIDEOPACKETTRACKERREASON_Received);
  } else {
    AdvanceHead(tracker, index);
  }
  SetEntry(tracker, index, seq, pacsi, dqTable);
  if (!FindBounds(tracker, index, ssei, dqTable)) return false;
  if (entry.temporalId == 0 && entry.startDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID &&
      !SetDqBoundsForward(tracker, index)) {
    return false;
  }
  if (IsDecodableStart(entry) && (!tracker->hasCompleted || IsAfter(seq, SeqAt(tracker, tracker->lastCompleted)))) {
    MarkNotNeededBefore(tracker, index);
    if (!tracker->hasCompleted) ConfirmMissingAfter(tracker, index);
    tracker->hasCompleted = true;
    tracker->lastCompleted = index;
  }
  CompleteBackward(tracker, index);
  CompleteForward(tracker, index);
  const QelBool result = QelVideoPacketTrackerUpdateLastCompleted(tracker, index);
  RequestMissing(tracker);
  return result;
}

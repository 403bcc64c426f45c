#include "Media/Private/QelH264SvcDqBounds.h"
#include "Media/Private/QelMediaLog.h"
#include "Media/Private/QelVideoPacketTrackerRing.h"

namespace qel::media::svc {

using namespace qel::media::ring;

bool CalcDqBounds(QelH264SvcPacketTracker* tracker, QelUint index) {
  if (!tracker->dqValid) return false;
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  QelDqList list;
  if (!QelSseiModelGetDqList(&tracker->ssei, entry.hasDqTable ? &tracker->dqTables[index] : nullptr, &list)) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264SvcPacketTracker, "Error constructing DQ table");
    return false;
  }
  const QelUint count = QelDqListGetDqCount(&list, 0);
  if (count == 0) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264SvcPacketTracker, "Zero TL0 layers");
    return false;
  }
  const QelInt8 start = static_cast<QelInt8>(QelDqListGetDqId(&list, 0, 0));
  const QelInt8 end = static_cast<QelInt8>(QelDqListGetDqId(&list, 0, count - 1));
  if (start < 0 || end < 0) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264SvcPacketTracker, "Error getting start/end TL0 dq (start = %d, end = %d)",
                  start, end);
    return false;
  }
  entry.startDq = static_cast<QelUint8>(start);
  entry.endDq = static_cast<QelUint8>(end);
  return true;
}

bool InsertSsei(QelH264SvcPacketTracker* tracker, QelUint index, const QelSsei* ssei) {
  const QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  if (!entry.intra) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker, "Received packet %d has SSEI but is not Intra",
                  entry.seq);
    return false;
  }
  if (tracker->dqValid) {
    if (tracker->sseiReceived && !IsAfter(entry.seq, static_cast<QelUint16>(tracker->sseiSeq))) return true;
    if (QelSseiModelAssignSsei(&tracker->ssei, ssei) == nullptr) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264SvcPacketTracker, "Error assigning copy of ssei");
      return false;
    }
  } else if (QelSseiModelConstructFromSsei(&tracker->ssei, ssei) == nullptr) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264SvcPacketTracker, "Error constructing copy of ssei");
    return false;
  }
  tracker->sseiReceived = true;
  tracker->dqValid = true;
  tracker->sseiSeq = static_cast<QelInt16>(entry.seq);
  return CalcDqBounds(tracker, index);
}

namespace {

// Where the forward walk stands: the bounds being carried and the picture
// they belong to.
struct Carried {
  QelUint16 idrPicId;
  QelUint8 tl0PicIdx;
  QelUint8 startDq;
  QelUint8 endDq;
};

enum class Step { Continue, StopGood, StopBad };

// With a loss before the packet the contradiction may be explained by it:
// the walk ends well instead of failing.
Step Contradiction(bool gap) { return gap ? Step::StopGood : Step::StopBad; }

Step CarryInto(QelH264SvcPacketTracker* tracker, QelUint index, Carried* carried, bool gap) {
  QelVideoPacketTrackerEntry& entry = tracker->entries[index];
  bool first = false;
  if (entry.idrPicId == carried->idrPicId) {
    if (entry.tl0PicIdx != carried->tl0PicIdx) {
      if (entry.tl0PicIdx != static_cast<QelUint8>(carried->tl0PicIdx + 1)) {
        if (!gap) {
          QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker,
                        "Packet %d has tl0 %d when previous tl0 was %d with no missing packets.", entry.seq,
                        entry.tl0PicIdx, carried->tl0PicIdx);
        }
        return Contradiction(gap);
      }
      if (entry.temporalId != 0) {
        if (!gap) {
          QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker,
                        "Packet %d has tl0 %d incremented from previous tl0 %d, but is t layer %d with no missing "
                        "packets.",
                        entry.seq, entry.tl0PicIdx, carried->tl0PicIdx, entry.temporalId);
        }
        return Contradiction(gap);
      }
      first = true;
    }
  } else {
    if (!entry.intra) {
      if (!gap) {
        QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker,
                      "Non-Intra packet %d has idr pic id %d when previous idr pic id was %d with no missing packets.",
                      entry.seq, entry.idrPicId, carried->idrPicId);
      }
      return Contradiction(gap);
    }
    first = true;
  }
  if (entry.startDq != QEL_VIDEOPACKETTRACKER_NO_DQ_ID) return Step::StopGood;
  carried->tl0PicIdx = entry.tl0PicIdx;
  if (entry.hasDqTable) {
    if (!CalcDqBounds(tracker, index)) return Step::StopBad;
    *carried = {entry.idrPicId, entry.tl0PicIdx, entry.startDq, entry.endDq};
    return Step::Continue;
  }
  if (first && !entry.start) {
    if (!gap) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker,
                    "Packet %d is first with tl0 %d / idr %d, but is not start with no missing packets", entry.seq,
                    entry.tl0PicIdx, entry.idrPicId);
    }
    return Contradiction(gap);
  }
  if (first && entry.dqId != carried->startDq) {
    if (!gap) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264SvcPacketTracker,
                    "Packet %d is first with tl0 %d / idr %d, but its d/q layers %d/%d do not match startDq 0x%02x "
                    "with no missing packets",
                    entry.seq, entry.tl0PicIdx, entry.idrPicId, entry.dependencyId, entry.qualityId, carried->startDq);
    }
    return Contradiction(gap);
  }
  entry.startDq = carried->startDq;
  entry.endDq = carried->endDq;
  if (entry.temporalId == 0) {
    if (StartsAtStartDq(entry)) CompleteBackward(tracker, index);
    if (EndsAtEndDq(entry)) CompleteForward(tracker, index);
  }
  carried->idrPicId = entry.idrPicId;
  return Step::Continue;
}

}  // namespace

bool SetDqBoundsForward(QelH264SvcPacketTracker* tracker, QelUint index) {
  const QelVideoPacketTrackerEntry& from = tracker->entries[index];
  Carried carried = {from.idrPicId, from.tl0PicIdx, from.startDq, from.endDq};
  bool gap = false;
  for (QelUint slot = index; slot != tracker->head;) {
    slot = Next(tracker, slot);
    const QelVideoPacketTrackerEntry& entry = tracker->entries[slot];
    if (IsMissingOrTentative(entry)) {
      gap = true;
    } else if (IsState(entry, QEL_VIDEOPACKETTRACKERSTATE_Received)) {
      const Step step = CarryInto(tracker, slot, &carried, gap);
      if (step != Step::Continue) return step == Step::StopGood;
    }
  }
  return true;
}

}  // namespace qel::media::svc

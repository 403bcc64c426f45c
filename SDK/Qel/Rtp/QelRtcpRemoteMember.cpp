// A source heard from the network: reception statistics, round-trip time,
// CNAME and the feedback state kept for it.
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpNtp.h"
#include "Rtp/Private/QelRtpLog.h"
#include "Rtp/QelRtcpMemberData.h"

using namespace qel::rtp;

namespace {

constexpr QelUint kMaxDropout = 3000;
constexpr QelUint kMaxMisorder = 100;
constexpr QelUint kNoBadSeq = 65537;
constexpr QelSizeT kLirBucketHint = 16;

QelAllocator* RtcpRemoteMemberAllocatorOf(const QelRtcpRemoteMember* member) { return member->cname.allocator; }

void RestartRun(QelRtcpRemoteMember* member, QelUint16 seq) {
  member->baseSeq = seq;
  member->badSeq = kNoBadSeq;
  member->cycles = 0;
  member->received = 0;
  member->receivedPrior = 0;
  member->expectedPrior = 0;
}

// Cumulative loss as its 24 signed bits travel.
QelUint ClampCumulativeLost(QelInt64 lost) {
  if (lost < -8388608) return 0x800000;
  if (lost > 0x7FFFFF) return 0x7FFFFF;
  return static_cast<QelUint>(lost) & 0xFFFFFF;
}

void CopyPlainFields(QelRtcpRemoteMember* member, const QelRtcpRemoteMember* other) {
  member->ssrc = other->ssrc;
  member->clockRate = other->clockRate;
  member->lastSrNtp = other->lastSrNtp;
  member->lastSrTime = other->lastSrTime;
  member->createdTime = other->createdTime;
  member->rttEstimate = other->rttEstimate;
  member->cycles = other->cycles;
  member->baseSeq = other->baseSeq;
  member->badSeq = other->badSeq;
  member->received = other->received;
  member->expectedPrior = other->expectedPrior;
  member->receivedPrior = other->receivedPrior;
  member->transit = other->transit;
  member->jitter = other->jitter;
  member->maxSeq = other->maxSeq;
  member->newSinceReport = other->newSinceReport;
  member->firPending = other->firPending;
  member->requestSeq = other->requestSeq;
  member->showPending = other->showPending;
  member->showSeq = other->showSeq;
  member->lossFraction = other->lossFraction;
}

}  // namespace

QelRtcpRemoteMember* QelRtcpRemoteMemberConstruct(QelRtcpRemoteMember* member, QelUint ssrc, QelUint clockRate,
                                                  QelAllocator* allocator) {
  if (QelUnordered_QelUint__QelRtcpLirRequestConstruct(&member->lirRequests, QelRtcpSsrcHash, kLirBucketHint, allocator,
                                                       allocator) == nullptr) {
    return nullptr;
  }
  member->ssrc = ssrc;
  member->clockRate = clockRate;
  member->lastSrNtp = 0;
  member->lastSrTime = QEL_TIME_INFINITE;
  member->createdTime = QelTimeGetCurrentMonotonicTime();
  member->rttEstimate = QEL_TIME_INFINITE;
  member->cycles = 0;
  member->baseSeq = 0;
  member->badSeq = kNoBadSeq;
  member->received = 0;
  member->expectedPrior = 0;
  member->receivedPrior = 0;
  member->transit = 0;
  member->jitter = 0;
  member->maxSeq = 0;
  QelStringConstructDefault(&member->cname, allocator);
  member->nackTracking = false;
  member->newSinceReport = false;
  member->firPending = false;
  member->requestSeq = 255;
  member->showPending = false;
  member->showSeq = 255;
  QelVector_QelRtcpShowParameterConstructDefault(&member->showData, allocator);
  member->lossFraction = 0;
  return member;
}

QelRtcpRemoteMember* QelRtcpRemoteMemberConstructCopy(QelRtcpRemoteMember* member, const QelRtcpRemoteMember* other) {
  if (QelRtcpRemoteMemberConstruct(member, other->ssrc, other->clockRate, RtcpRemoteMemberAllocatorOf(other)) ==
      nullptr) {
    return nullptr;
  }
  if (QelRtcpRemoteMemberAssign(member, other) != nullptr) return member;
  QelRtcpRemoteMemberDestruct(member);
  return nullptr;
}

QelRtcpRemoteMember* QelRtcpRemoteMemberAssign(QelRtcpRemoteMember* member, const QelRtcpRemoteMember* other) {
  if (member == other) return member;
  if (QelStringAssign(&member->cname, &other->cname) == nullptr ||
      QelVector_QelRtcpShowParameterAssign(&member->showData, &other->showData) == nullptr ||
      QelUnordered_QelUint__QelRtcpLirRequestAssign(&member->lirRequests, &other->lirRequests) == nullptr) {
    return nullptr;
  }
  if (other->nackTracking) {
    if (member->nackTracking) {
      if (QelNackTrackerAssign(&member->nackTracker, &other->nackTracker) == nullptr) return nullptr;
    } else if (QelNackTrackerConstructCopy(&member->nackTracker, &other->nackTracker) == nullptr) {
      return nullptr;
    }
  } else if (member->nackTracking) {
    QelNackTrackerDestruct(&member->nackTracker);
  }
  member->nackTracking = other->nackTracking;
  CopyPlainFields(member, other);
  return member;
}

void QelRtcpRemoteMemberDestruct(QelRtcpRemoteMember* member) {
  if (member->nackTracking) QelNackTrackerDestruct(&member->nackTracker);
  QelVector_QelRtcpShowParameterDestruct(&member->showData);
  QelStringDestruct(&member->cname);
  QelUnordered_QelUint__QelRtcpLirRequestDestruct(&member->lirRequests);
}

QelBool QelRtcpRemoteMemberUpdateFromRtp(QelRtcpRemoteMember* member, const QelRtpPacket* packet, QelUint clockRate) {
  const QelUint16 seq = packet->sequenceNumber;
  bool justInitialised = false;
  if (member->received == 0 && !member->newSinceReport) {
    RestartRun(member, seq);
    member->maxSeq = static_cast<QelUint16>(seq - 1);
    justInitialised = true;
  }
  const QelUint udelta = static_cast<QelUint16>(seq - member->maxSeq);
  if (udelta < kMaxDropout) {
    if (seq < member->maxSeq) member->cycles += 65536;
    member->maxSeq = seq;
  } else if (udelta <= 65536 - kMaxMisorder) {
    if (seq == member->badSeq) {
      RestartRun(member, seq);
      member->maxSeq = seq;
      justInitialised = true;
    } else {
      member->badSeq = (seq + 1u) & 0xFFFFu;
    }
  }
  member->received += 1;
  member->newSinceReport = true;
  if (clockRate != 0) member->clockRate = clockRate;

  const QelTime sinceCreated = QelTimeGetCurrentMonotonicTime() - member->createdTime;
  const QelUint arrival =
      static_cast<QelUint>(static_cast<QelUint64>(sinceCreated) * member->clockRate / kNanosecondsPerSecond);
  const QelInt transit = static_cast<QelInt>(arrival - packet->timestamp);
  // Transit times differ modulo 2^32 (timestamps start anywhere and wrap):
  // their difference is taken in unsigned arithmetic, then its magnitude.
  const QelUint difference = static_cast<QelUint>(transit) - static_cast<QelUint>(member->transit);
  const QelUint d = static_cast<QelInt>(difference) < 0 ? 0u - difference : difference;
  member->transit = transit;
  if (!justInitialised) member->jitter += d - ((member->jitter + 8) >> 4);

  if (member->nackTracking) QelNackTrackerPacketReceived(&member->nackTracker, seq);
  return true;
}

QelBool QelRtcpRemoteMemberPopulateReportBlock(QelRtcpRemoteMember* member, QelRtcpReportBlock* block) {
  if (!member->newSinceReport) return false;
  const QelUint extendedMax = member->cycles + member->maxSeq;
  const QelUint expected = extendedMax - member->baseSeq + 1;
  const QelInt64 cumulativeLost = static_cast<QelInt>(expected - member->received);
  const QelUint expectedInterval = expected - member->expectedPrior;
  const QelUint receivedInterval = member->received - member->receivedPrior;
  const QelInt lostInterval = static_cast<QelInt>(expectedInterval - receivedInterval);
  member->expectedPrior = expected;
  member->receivedPrior = member->received;
  QelUint8 fractionLost = 0;
  member->lossFraction = 0;
  if (expectedInterval != 0 && lostInterval > 0) {
    fractionLost = static_cast<QelUint8>((static_cast<QelUint>(lostInterval) << 8) / expectedInterval);
    const QelUint64 fraction = (static_cast<QelUint64>(lostInterval) << 32) / expectedInterval;
    member->lossFraction = fraction > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<QelUint>(fraction);
  }
  QelUint lsr = 0;
  QelUint dlsr = 0;
  if (member->lastSrTime != QEL_TIME_INFINITE) {
    lsr = NtpMiddle(member->lastSrNtp);
    const QelTime since = QelTimeGetCurrentMonotonicTime() - member->lastSrTime;
    dlsr = static_cast<QelUint>(static_cast<QelInt64>((static_cast<__int128>(since) << 16) / kNanosecondsPerSecond));
  }
  block->ssrc = member->ssrc;
  block->fractionLost = fractionLost;
  block->cumulativeLost = ClampCumulativeLost(cumulativeLost);
  block->extendedHighestSequence = extendedMax;
  block->jitter = member->jitter >> 4;
  block->lastSr = lsr;
  block->delaySinceLastSr = dlsr;
  member->newSinceReport = false;
  return true;
}

void QelRtcpRemoteMemberUpdateRoundTripTime(QelRtcpRemoteMember* member, QelTime roundTripTime) {
  if (roundTripTime == QEL_TIME_INFINITE) return;
  if (member->rttEstimate == QEL_TIME_INFINITE) {
    member->rttEstimate = roundTripTime * 8;
  } else {
    member->rttEstimate = member->rttEstimate + roundTripTime - member->rttEstimate / 8;
  }
  const QelTime estimate = member->rttEstimate / 8;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "Updating round-trip time for member %p: new = %lld.%09ld, est = %lld.%09ld",
              static_cast<void*>(member), static_cast<long long>(roundTripTime / kNanosecondsPerSecond),
              static_cast<long>(roundTripTime % kNanosecondsPerSecond),
              static_cast<long long>(estimate / kNanosecondsPerSecond),
              static_cast<long>(estimate % kNanosecondsPerSecond));
}

QelBool QelRtcpRemoteMemberSetCname(QelRtcpRemoteMember* member, const char* text, QelBool* changed,
                                    QelString* oldCname) {
  *changed = false;
  if (QelStringIsEmpty(&member->cname)) return QelStringAssignCStr(&member->cname, text) != nullptr;
  if (QelStringEqualCStr(&member->cname, text)) return true;
  if (QelStringAssign(oldCname, &member->cname) == nullptr) return false;
  if (QelStringAssignCStr(&member->cname, text) == nullptr) return false;
  *changed = true;
  return true;
}

QelBool QelRtcpRemoteMemberAddLir(QelRtcpRemoteMember* member, QelUint layerIndex, QelUint8 payloadType,
                                  const QelString* data) {
  const QelUint8 previous = member->requestSeq;
  member->requestSeq = static_cast<QelUint8>(previous + 1);
  QelPair_QelUint__QelRtcpLirRequest entry{layerIndex, {layerIndex, member->requestSeq, payloadType, {}}};
  if (QelStringConstructCopy(&entry.second.data, data) == nullptr) {
    member->requestSeq = previous;
    return false;
  }
  const QelUnorderedInsertResult_QelUint__QelRtcpLirRequest result =
      QelUnordered_QelUint__QelRtcpLirRequestInsert(&member->lirRequests, &entry);
  QelStringDestruct(&entry.second.data);
  if (result.first == nullptr) {
    member->requestSeq = previous;
    return false;
  }
  if (!result.second) result.first->element.second.requestSeq = member->requestSeq;
  return true;
}

QelBool QelRtcpRemoteMemberSetNackHistory(QelRtcpRemoteMember* member, QelUint length) {
  if (length == 0) {
    if (member->nackTracking) QelNackTrackerDestruct(&member->nackTracker);
    member->nackTracking = false;
    return true;
  }
  if (member->nackTracking) return QelNackTrackerResize(&member->nackTracker, length);
  if (QelNackTrackerConstruct(&member->nackTracker, length, RtcpRemoteMemberAllocatorOf(member)) == nullptr)
    return false;
  member->nackTracking = true;
  return true;
}

QelBool QelRtcpRemoteMemberAppendNackPackets(QelRtcpRemoteMember* member, QelUint senderSsrc, QelRtcpPacket* packets) {
  return member->nackTracking &&
         QelNackTrackerAppendNackPackets(&member->nackTracker, senderSsrc, member->ssrc, packets);
}

QelBool QelRtcpRemoteMemberSendNack(QelRtcpRemoteMember* member, QelUint16 sequence) {
  return member->nackTracking && QelNackTrackerSendNack(&member->nackTracker, sequence);
}

QelBool QelRtcpRemoteMemberClearNack(QelRtcpRemoteMember* member, QelUint16 sequence) {
  return member->nackTracking && QelNackTrackerClearNack(&member->nackTracker, sequence);
}

QelBool QelRtcpRemoteMemberClearNacks(QelRtcpRemoteMember* member, QelUint16 first, QelUint16 end) {
  return member->nackTracking && QelNackTrackerClearNacks(&member->nackTracker, first, end);
}

QelBool QelRtcpRemoteMemberClearNacksBefore(QelRtcpRemoteMember* member, QelUint16 sequence) {
  return member->nackTracking && QelNackTrackerClearNacksBefore(&member->nackTracker, sequence);
}

QelBool QelRtcpRemoteMemberIsNacking(const QelRtcpRemoteMember* member, QelUint16 sequence) {
  return member->nackTracking && QelNackTrackerIsNacked(&member->nackTracker, sequence);
}

QelBool QelRtcpRemoteMemberNacksActive(const QelRtcpRemoteMember* member) {
  return member->nackTracking && member->nackTracker.initialised && member->nackTracker.needed != 0;
}

QelUint QelRtcpRemoteMemberGetLossFraction(const QelRtcpRemoteMember* member) {
  return member->nackTracking ? QelNackTrackerGetLossFraction(&member->nackTracker) : member->lossFraction;
}

QelBool QelRtcpSerial8Older(QelUint8 a, QelUint8 b) { return ((a - b) & 0x80) != 0; }

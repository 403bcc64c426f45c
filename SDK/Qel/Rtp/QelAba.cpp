#include "Rtp/QelAba.h"

#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRateLog.h"
#include "Rtp/QelRtcpApplicationFeedback.h"

#include <algorithm>

namespace {

using qel::MutexLock;

constexpr QelUint kDefaultRate = 100000000;
constexpr QelTime kStartUp = 1000000000;
constexpr QelTime kLongestInterval = 500000000;
constexpr QelUint kLargestRtt = 16777215;  // µs

QelUint Effective(QelUint rate) { return rate == QEL_ABA_RATE_NOT_SET ? kDefaultRate : rate; }

const char* Name(const QelAba* aba) { return QelStringCStr(&aba->name); }

void ClearState(QelAba* aba) {
  aba->senderRate = aba->receiverRate = QEL_ABA_RATE_NOT_SET;
  aba->lastFeedbackTime = 0;
  aba->lastLossRate = 0;
  aba->lastDelayDiff = 0;
  aba->rtt = 0;
  aba->work = 0;
  aba->receiverComputed = aba->senderComputed = false;
  aba->lastTransit = 0;
  aba->jitter16 = 0;
  aba->startTime = 0;
  aba->startingUp = true;
}

void UpdateJitter(QelAba* aba, QelUint timestamp, QelTime now) {
  const QelInt transit = static_cast<QelInt>(static_cast<QelUint>(now / 1000) - timestamp);
  if (aba->startTime == 0) {
    aba->lastTransit = transit;
    return;
  }
  const QelInt64 d = std::abs(QelInt64{transit} - aba->lastTransit);
  aba->lastTransit = transit;
  aba->jitter16 = static_cast<QelUint>(aba->jitter16 + d - (aba->jitter16 + 8) / 16);
}

// The round-trip time of an echoed timestamp: 0 when implausible.
QelUint RoundTrip(QelUint timestamp, QelUint delay, QelTime now) {
  const QelUint rtt = static_cast<QelUint>(now / 1000) - delay - timestamp;
  return rtt > kLargestRtt ? 0 : rtt;
}

}  // namespace

QelAba* QelAbaConstruct(QelAba* aba, QelAbaFeedbackCallback callback, const char* name, void* context,
                        QelAllocator* allocator) {
  aba->allocator = allocator;
  aba->callback = callback;
  aba->context = context;
  aba->senderEnabled = aba->receiverEnabled = true;
  aba->feedbackVersion = 1;
  aba->followReceiver = false;
  aba->sessionSequence = 0;
  ClearState(aba);
  if (QelMutexConstruct(&aba->mutex) == nullptr) return nullptr;
  QelAbaAlgorithmConstruct(&aba->receiverState);
  QelAbaAlgorithmConstruct(&aba->senderState);
  QelLossEventTrackerConstruct(&aba->lossEventTracker);
  if (QelStringConstructCStr(&aba->name, name != nullptr ? name : "", allocator) == nullptr) {
    QelMutexDestruct(&aba->mutex);
    return nullptr;
  }
  if (QelDelayDiffTrackerConstruct(&aba->delayDiffTracker, allocator) == nullptr) {
    QelStringDestruct(&aba->name);
    QelMutexDestruct(&aba->mutex);
    return nullptr;
  }
  return aba;
}

void QelAbaDestruct(QelAba* aba) {
  QelMutexDestruct(&aba->mutex);
  QelDelayDiffTrackerDestruct(&aba->delayDiffTracker);
  QelStringDestruct(&aba->name);
  ClearState(aba);
  aba->callback = nullptr;
}

QelBool QelAbaReset(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  ClearState(aba);
  QelAbaAlgorithmReset(&aba->receiverState);
  QelAbaAlgorithmReset(&aba->senderState);
  QelDelayDiffTrackerReset(&aba->delayDiffTracker);
  QelLossEventTrackerReset(&aba->lossEventTracker);
  return true;
}

void QelAbaRtpPacketReceived(QelAba* aba, const QelAbaTfrc* tfrc, const QelUint* sessionSequence, QelTime now,
                             QelUint receiveRate, const QelTime* receiveTime, QelUint, QelUint kind) {
  const QelUint ts = tfrc->timestamp;
  const QelTime rtt = QelTime{tfrc->rtt} * 1000;
  QelUint lossRate, abaRate;
  QelTime avgDelayDiff, avgArrivalDiff;
  {
    MutexLock lock(&aba->mutex);
    QelBool newLossEvent = false;
    if (sessionSequence != nullptr) {
      QelLossEventTrackerUpdate(&aba->lossEventTracker, *sessionSequence, tfrc->rtt, now, &newLossEvent);
    }
    UpdateJitter(aba, ts, now);
    if (!aba->receiverEnabled) return;
    if (aba->startTime == 0) {
      aba->startTime = now;
    } else if (now - aba->startTime >= kStartUp) {
      aba->startingUp = false;
    }
    QelDelayDiffTrackerCalculateDelayDiff(&aba->delayDiffTracker, ts, Name(aba), now, receiveTime, kind, rtt);
    avgDelayDiff = QelDelayDiffTrackerGetAvgDelayDiff(&aba->delayDiffTracker);
    avgArrivalDiff = QelDelayDiffTrackerGetAvgArrivalDiff(&aba->delayDiffTracker);
    const QelTime interval = std::min(rtt, kLongestInterval);
    if (aba->startingUp) return;
    const QelTime sinceFeedback = std::max<QelTime>(0, now - aba->lastFeedbackTime);
    if (!newLossEvent && sinceFeedback <= interval) return;
    lossRate = QelLossEventTrackerGetLossEventRate(&aba->lossEventTracker);
    if (aba->receiverRate == QEL_ABA_RATE_NOT_SET) aba->receiverRate = kDefaultRate;
    const QelUint previous = aba->receiverComputed ? aba->receiverRate : kDefaultRate;
    aba->lastFeedbackTime = now;
    QelUint rate = 0;
    const bool decided = QelAbaAlgorithmCalculateBandwidth(&aba->receiverState, receiveRate, previous, Name(aba), &rate,
                                                           nullptr, now, 0, avgDelayDiff, avgArrivalDiff, lossRate);
    aba->receiverComputed = true;
    if (decided) aba->receiverRate = rate;
    abaRate = aba->receiverRate;
  }
  if (avgArrivalDiff < 1000) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogAba, "arrivalDifference is < 1 us (%lld ns) in the feedback message being sent",
                 static_cast<long long>(avgArrivalDiff));
  }
  if (aba->callback != nullptr) {
    aba->callback(aba->context, ts, 0, receiveRate, lossRate, abaRate, static_cast<QelInt>(avgDelayDiff / 1000),
                  static_cast<QelUint>(avgArrivalDiff / 1000), aba->feedbackVersion);
  }
}

QelBool QelAbaFeedbackReceived(QelAba* aba, const QelRtcpSubpacket* report) {
  return QelAbaFeedbackReceivedAt(aba, report, QelTimeGetCurrentMonotonicTime());
}

QelBool QelAbaFeedbackReceivedAt(QelAba* aba, const QelRtcpSubpacket* report, QelTime now) {
  const QelRtcpPsfbAfbAbafb& r = report->psfb.afb.abafb;
  const QelUint delay = QelRtcpPsfbAfbAbafbGetDelay(report);
  MutexLock lock(&aba->mutex);
  if (aba->senderRate == QEL_ABA_RATE_NOT_SET) aba->senderRate = kDefaultRate;
  aba->rtt = RoundTrip(r.timestamp, delay, now);
  aba->lastLossRate = r.loss;
  aba->lastDelayDiff = r.averageDelayDifference;
  const QelTime arrivalDiff = QelTime{r.averageArrivalDifference} * 1000;
  if (arrivalDiff == 0) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogAba, "average_arrival_difference is zero; not using the ABA feedback");
    return true;
  }
  const QelUint before = aba->senderRate;
  QelUint newRate = 0;
  const bool decided =
      QelAbaAlgorithmCalculateBandwidth(&aba->senderState, r.rate, before, Name(aba), &newRate, "sender", now,
                                        r.timestamp, QelTime{r.averageDelayDifference} * 1000, arrivalDiff, r.loss);
  aba->senderComputed = true;
  if (decided) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogAba,
                 "[%s]: ABA recL delDif %d us, arrDf %u us, rec rate %u, recABA rate %u, plocal ABArate %u, local "
                 "ABArate %u (unchng)",
                 Name(aba), r.averageDelayDifference, r.averageArrivalDifference, r.rate, r.abaRate, before, newRate);
  } else {
    QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogAba,
                 "[%s]: ABA rec0 delDif %d us, arrDf %u us, rec rate %u, recvABA rate %u  plocal ABArate %u  local "
                 "ABArate %u (unchng)",
                 Name(aba), r.averageDelayDifference, r.averageArrivalDifference, r.rate, r.abaRate, before, before);
  }
  if (aba->followReceiver) {
    aba->senderRate = r.abaRate;
  } else if (decided) {
    aba->senderRate = newRate;
  }
  return true;
}

QelBool QelAbaOldFeedbackReceived(QelAba* aba, const QelRtcpSubpacket* oldReport) {
  return QelAbaOldFeedbackReceivedAt(aba, oldReport, QelTimeGetCurrentMonotonicTime());
}

QelBool QelAbaOldFeedbackReceivedAt(QelAba* aba, const QelRtcpSubpacket* oldReport, QelTime now) {
  const QelRtcpRtpfbOldAbafb& r = oldReport->rtpfb.oldAbafb;
  const QelUint delay = QelRtcpRtpfbOldAbafbGetDelay(oldReport);
  MutexLock lock(&aba->mutex);
  aba->rtt = RoundTrip(r.timestamp, delay, now);
  QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogAba, "[%s]: Old ABA Feedback received with bandwidth %u", Name(aba), r.extra);
  aba->senderRate = r.extra;
  return true;
}

QelUint QelAbaGetSenderRate(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return Effective(aba->senderRate);
}

QelUint QelAbaGetReceiverRate(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return Effective(aba->receiverRate);
}

QelUint QelAbaGetRoundTripTime(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return aba->rtt;
}

QelUint QelAbaNextSessionSequence(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  aba->sessionSequence = (aba->sessionSequence + 1) & 0xFFFFFFu;
  return aba->sessionSequence;
}

QelUint QelAbaGetJitter(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return aba->jitter16 / 16;
}

QelTime QelAbaGetAvgDelayDiff(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return QelDelayDiffTrackerGetAvgDelayDiff(&aba->delayDiffTracker);
}

QelTime QelAbaGetAvgArrivalDiff(QelAba* aba) {
  MutexLock lock(&aba->mutex);
  return QelDelayDiffTrackerGetAvgArrivalDiff(&aba->delayDiffTracker);
}

void QelAbaSetFollowReceiver(QelAba* aba, QelBool follow) {
  MutexLock lock(&aba->mutex);
  aba->followReceiver = follow;
}

void QelAbaSetEnabled(QelAba* aba, QelBool sender, QelBool receiver) {
  MutexLock lock(&aba->mutex);
  aba->senderEnabled = sender;
  aba->receiverEnabled = receiver;
}

// Construction, start and stop, the bandwidth, and the schedule of regular
// reports: a randomised grid of short intervals set by packet size and
// bandwidth, the first grid point at or after a randomised minimum interval.
#include "Os/QelRandomGenerator.h"
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpSessionPrivate.h"
#include "Rtp/Private/QelRtpLog.h"

using namespace qel::rtp;

namespace {

constexpr QelTime kAvpMinInterval = 5000000000;
constexpr QelUint kDefaultOverhead = 28;
constexpr QelSizeT kMemberBucketHint = 1;

QelTime Max(QelTime a, QelTime b) { return a > b ? a : b; }

}  // namespace

QelRtcpSession* QelRtcpSessionConstruct(QelRtcpSession* session, QelInt profile, QelInt version,
                                        QelRtcpSessionSendPacketCallback sendPacket,
                                        QelRtcpSessionSubpacketCallback subpacketReceived,
                                        QelRtcpSessionSsrcCallback localMemberRemoved,
                                        QelRtcpSessionSsrcCallback remoteMemberRemoved, QelTimerManager* timerManager,
                                        QelTime avpfMinInterval, QelBool reducedSize, QelUint64 bandwidth,
                                        void* userData, QelMutex* mutex, QelAllocator* allocator) {
  if ((profile != QEL_RTCPPROFILE_Avp && profile != QEL_RTCPPROFILE_Avpf) || version != 1) return nullptr;
  QelRtcpPacketConstruct(&session->outgoing, allocator);
  QelRtcpPacketConstruct(&session->incoming, allocator);
  QelRtcpPacketConstruct(&session->pendingFeedback, allocator);
  QelStringConstructDefault(&session->buffer, allocator);
  QelTimerConstruct(&session->regularTimer, SendRegularRtcp, session, timerManager);
  QelTimerConstruct(&session->feedbackTimer, SendRtcpFeedback, session, timerManager);
  if (QelUnordered_QelUint__QelRtcpLocalMemberConstruct(&session->localMembers, QelRtcpSsrcHash, kMemberBucketHint,
                                                        allocator, allocator) == nullptr) {
    QelTimerDestruct(&session->feedbackTimer);
    QelTimerDestruct(&session->regularTimer);
    QelStringDestruct(&session->buffer);
    QelRtcpPacketDestruct(&session->pendingFeedback);
    QelRtcpPacketDestruct(&session->incoming);
    QelRtcpPacketDestruct(&session->outgoing);
    return nullptr;
  }
  if (QelUnordered_QelUint__QelRtcpRemoteMemberConstruct(&session->remoteMembers, QelRtcpSsrcHash, kMemberBucketHint,
                                                         allocator, allocator) == nullptr) {
    QelUnordered_QelUint__QelRtcpLocalMemberDestruct(&session->localMembers);
    QelTimerDestruct(&session->feedbackTimer);
    QelTimerDestruct(&session->regularTimer);
    QelStringDestruct(&session->buffer);
    QelRtcpPacketDestruct(&session->pendingFeedback);
    QelRtcpPacketDestruct(&session->incoming);
    QelRtcpPacketDestruct(&session->outgoing);
    return nullptr;
  }
  const QelTime seed = QelTimeGetCurrentMonotonicTime();
  session->random = (static_cast<QelUint64>(seed) & 0xFFFFFFFFFFFFull);
  session->mutex = mutex;
  session->sendPacket = sendPacket;
  session->subpacketReceived = subpacketReceived;
  session->compoundReceived = nullptr;
  session->abandonedFeedback = nullptr;
  session->localMemberRemoved = localMemberRemoved;
  session->remoteMemberRemoved = remoteMemberRemoved;
  session->timerManager = timerManager;
  session->userData = userData;
  session->localReceiver = 0;
  session->bandwidth = bandwidth;
  session->averageSize = 0;
  session->profile = profile;
  session->version = version;
  session->minInterval = profile == QEL_RTCPPROFILE_Avpf ? avpfMinInterval : kAvpMinInterval;
  session->reducedSize = profile == QEL_RTCPPROFILE_Avpf && reducedSize;
  session->previousTime = QEL_TIME_INFINITE;
  session->nextRegular = QEL_TIME_INFINITE;
  session->gridPoint = QEL_TIME_INFINITE;
  session->nextFeedback = QEL_TIME_INFINITE;
  session->overhead = kDefaultOverhead;
  session->started = false;
  session->receiverChosen = false;
  session->skipNextRegular = false;
  session->firCount = 0;
  session->nackCount = 0;
  session->showCount = 0;
  session->lirCount = 0;
  return session;
}

void QelRtcpSessionDestruct(QelRtcpSession* session) {
  QelTimerDestruct(&session->feedbackTimer);
  QelTimerDestruct(&session->regularTimer);
  QelUnordered_QelUint__QelRtcpRemoteMemberDestruct(&session->remoteMembers);
  QelUnordered_QelUint__QelRtcpLocalMemberDestruct(&session->localMembers);
  QelStringDestruct(&session->buffer);
  QelRtcpPacketDestruct(&session->pendingFeedback);
  QelRtcpPacketDestruct(&session->incoming);
  QelRtcpPacketDestruct(&session->outgoing);
}

namespace qel::rtp {

QelTime GetRtcpInterval(QelRtcpSession* session) {
  const QelUint64 bits = static_cast<QelUint64>((session->averageSize + 8) >> 4) * 8;
  const QelTime interval =
      session->bandwidth == 0 ? QEL_TIME_INFINITE : static_cast<QelTime>(bits * 1000000000ull / session->bandwidth);
  if (interval > session->minInterval) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcpFeedback,
                "Session %p: RTCP feedback interval %lld.%09ld is greater than regular interval %lld.%09ld, "
                "avgRtcpBits=%lu, bw=%lu",
                static_cast<void*>(session), Seconds(interval), Nanos(interval), Seconds(session->minInterval),
                Nanos(session->minInterval), static_cast<unsigned long>(bits),
                static_cast<unsigned long>(static_cast<QelUint>(session->bandwidth)));
  }
  return interval;
}

QelTime RandomStep(QelRtcpSession* session, QelTime length) {
  const QelTime r = QelLcgNext(&session->random) >> 16;
  return (r * length) / 65536 + length / 2;
}

void CalcNextRegularRtcpTime(QelRtcpSession* session) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (session->previousTime == QEL_TIME_INFINITE) {
    session->nextRegular = now;
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
                "Session %p: never sent RTCP, scheduling regular packet immediately, currentTime=%lld.%09ld",
                static_cast<void*>(session), Seconds(now), Nanos(now));
    return;
  }
  const QelTime interval = GetRtcpInterval(session);
  const QelTime randomizedRegular = RandomStep(session, session->minInterval);
  const QelTime cutoff = Max(session->previousTime + randomizedRegular, now);
  QelTime t = Max(cutoff - 2 * interval, session->previousTime);
  QelTime step = 0;
  do {
    session->gridPoint = t;
    step = RandomStep(session, interval);
    // An interval of zero length would never reach the cutoff.
    t += step > 0 ? step : cutoff - t;
  } while (t < cutoff);
  session->nextRegular = t;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
              "Session=%p: avgRtcpSize=%lu, bw=%lu, interval=%lld.%09ld, randomized=%lld.%09ld, "
              "regularInterval=%lld.%09ld, randomizedRegular=%lld.%09ld, previousTime=%lld.%09ld, "
              "currentTime=%lld.%09ld, cutoffTime=%lld.%09ld, nextTime=%lld.%09ld",
              static_cast<void*>(session), static_cast<unsigned long>((session->averageSize + 8) >> 4),
              static_cast<unsigned long>(static_cast<QelUint>(session->bandwidth)), Seconds(interval), Nanos(interval),
              Seconds(step), Nanos(step), Seconds(session->minInterval), Nanos(session->minInterval),
              Seconds(randomizedRegular), Nanos(randomizedRegular), Seconds(session->previousTime),
              Nanos(session->previousTime), Seconds(now), Nanos(now), Seconds(cutoff), Nanos(cutoff), Seconds(t),
              Nanos(t));
}

void StopRtcpAndUnlock(QelRtcpSession* session) {
  session->started = false;
  QelUnordered_QelUint__QelRtcpRemoteMemberClear(&session->remoteMembers);
  session->firCount = 0;
  session->nackCount = 0;
  session->showCount = 0;
  session->lirCount = 0;
  session->previousTime = QEL_TIME_INFINITE;
  session->nextRegular = QEL_TIME_INFINITE;
  session->gridPoint = QEL_TIME_INFINITE;
  session->nextFeedback = QEL_TIME_INFINITE;
  session->averageSize = 0;
  QelMutexUnlock(session->mutex);
  QelTimerStop(&session->feedbackTimer);
  QelTimerStop(&session->regularTimer);
}

void SendRegularRtcp(QelTimer*, void* data) {
  QelRtcpSession* session = static_cast<QelRtcpSession*>(data);
  QelMutexLock(session->mutex);
  if (session->skipNextRegular) {
    if (!QelTimerStartAt(&session->regularTimer, session->nextRegular, nullptr)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Timer reset failed");
    }
    session->skipNextRegular = false;
    QelMutexUnlock(session->mutex);
    return;
  }
  if (!session->started) {
    QelMutexUnlock(session->mutex);
    return;
  }
  QelVector_QelUint abandoned;
  QelVector_QelUintConstructDefault(&abandoned, AllocatorOf(session));
  if (BuildRegularRtcpPacket(session, &abandoned)) {
    SendRtcpPacket(session, &session->outgoing);
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't build RTCP packet");
  }
  CalcNextFeedbackTime(session);
  if (SomethingOutstanding(session) && !QelTimerIsPending(&session->feedbackTimer) && ScheduleEarlyFeedback(session) &&
      !QelTimerStartAt(&session->feedbackTimer, session->nextFeedback, nullptr)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Timer reset failed for feedback");
  }
  session->previousTime = session->nextRegular;
  CalcNextRegularRtcpTime(session);
  if (!QelTimerStartAt(&session->regularTimer, session->nextRegular, nullptr)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Timer reset failed");
  }
  const QelRtcpSessionSsrcCallback abandonedFeedback = session->abandonedFeedback;
  QelMutexUnlock(session->mutex);
  if (abandonedFeedback != nullptr) {
    for (const QelUint* ssrc = abandoned.begin; ssrc != abandoned.end; ++ssrc) abandonedFeedback(session, *ssrc);
  }
  QelVector_QelUintDestruct(&abandoned);
}

}  // namespace qel::rtp

QelBool QelRtcpSessionStartRtcp(QelRtcpSession* session) {
  QelMutexLock(session->mutex);
  if (session->bandwidth == 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "Session %p: session bandwidth == 0, RTCP not started",
                static_cast<void*>(session));
    QelMutexUnlock(session->mutex);
    return false;
  }
  if (session->started) {
    QelMutexUnlock(session->mutex);
    return true;
  }
  session->started = true;
  CalcNextRegularRtcpTime(session);
  QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp, "Session %p: RTCP started, next regular RTCP=%lld.%09ld",
              static_cast<void*>(session), Seconds(session->nextRegular), Nanos(session->nextRegular));
  const bool feedbackDue = SomethingOutstanding(session) && ScheduleEarlyFeedback(session);
  const QelTime nextRegular = session->nextRegular;
  const QelTime nextFeedback = session->nextFeedback;
  QelMutexUnlock(session->mutex);
  QelBool result = QelTimerStartAt(&session->regularTimer, nextRegular, nullptr);
  if (feedbackDue) result = QelTimerStartAt(&session->feedbackTimer, nextFeedback, nullptr) && result;
  return result;
}

QelBool QelRtcpSessionStopRtcp(QelRtcpSession* session) {
  QelMutexLock(session->mutex);
  if (session->started) {
    StopRtcpAndUnlock(session);
  } else {
    QelMutexUnlock(session->mutex);
  }
  return true;
}

QelBool QelRtcpSessionSetSessionBandwidth(QelRtcpSession* session, QelUint64 bandwidth) {
  QelMutexLock(session->mutex);
  const QelUint64 old = session->bandwidth;
  if (old == bandwidth) {
    QelMutexUnlock(session->mutex);
    return true;
  }
  session->bandwidth = bandwidth;
  if (old == 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp, "Starting RTCP session %p due to bandwidth change, old bw=%lu, new bw=%lu",
                static_cast<void*>(session), static_cast<unsigned long>(static_cast<QelUint>(old)),
                static_cast<unsigned long>(static_cast<QelUint>(bandwidth)));
    QelMutexUnlock(session->mutex);
    return QelRtcpSessionStartRtcp(session);
  }
  if (bandwidth == 0 && session->started) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp, "Stopping RTCP session %p due to bandwidth change, old bw=%lu, new bw=%lu",
                static_cast<void*>(session), static_cast<unsigned long>(static_cast<QelUint>(old)),
                static_cast<unsigned long>(static_cast<QelUint>(bandwidth)));
    StopRtcpAndUnlock(session);
    return true;
  }
  QelMutexUnlock(session->mutex);
  return true;
}

// Early feedback: outstanding requests per remote member (FIR, layer intra
// requests, NACKs, SHOW) repeated until cleared, one-shot packets waiting in
// the pending vector, and the feedback timer that sends them between
// regular reports.
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpSessionPrivate.h"
#include "Rtp/Private/QelRtpLog.h"

using namespace qel::rtp;

namespace {

class Locked {
 public:
  explicit Locked(QelRtcpSession* session) : mutex_(session->mutex) { QelMutexLock(mutex_); }
  ~Locked() { QelMutexUnlock(mutex_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  QelMutex* mutex_;
};

bool IsAvpf(const QelRtcpSession* session) { return session->profile == QEL_RTCPPROFILE_Avpf; }

QelSizeT PendingCount(const QelRtcpSession* session) {
  return QelVector_QelRtcpSubpacketSize(&session->pendingFeedback.subpackets);
}

const char* PendingWord(QelRtcpSession* session) {
  return QelTimerIsPending(&session->feedbackTimer) ? "is" : "is not";
}

// The timer rule every new request follows.
QelBool ArmForRequest(QelRtcpSession* session) {
  if (QelTimerIsPending(&session->feedbackTimer) || !ScheduleEarlyFeedback(session)) return true;
  return QelTimerStartAt(&session->feedbackTimer, session->nextFeedback, nullptr);
}

// Adjusts nackCount after an operation that may change a member's NACK activity.
void TrackNackActivity(QelRtcpSession* session, bool wasActive, const QelRtcpRemoteMember* member) {
  const bool isActive = QelRtcpRemoteMemberNacksActive(member);
  if (wasActive && !isActive) --session->nackCount;
  if (!wasActive && isActive) ++session->nackCount;
}

QelBool ClearLirs(QelRtcpSession* session, QelRtcpRemoteMember* member) {
  if (QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) == 0) return false;
  QelUnordered_QelUint__QelRtcpLirRequestClear(&member->lirRequests);
  --session->lirCount;
  return true;
}

bool AddOutstandingFir(QelRtcpSession* session) {
  if (session->firCount == 0) return true;
  QelRtcpSubpacket fir;
  fir.psfb.fir.type = QEL_RTCPPACKETTYPE_Psfb;
  fir.psfb.fir.fmt = 4;
  fir.psfb.fir.senderSsrc = session->localReceiver;
  fir.psfb.fir.mediaSsrc = 0;
  QelVector_QelRtcpPsfbFirEntryConstructDefault(&fir.psfb.fir.entries, AllocatorOf(session));
  bool ok = true;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       ok && node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    const QelRtcpRemoteMember* member = &node->element.second;
    if (!member->firPending) continue;
    const QelRtcpPsfbFirEntry entry{member->ssrc, member->requestSeq};
    ok = QelVector_QelRtcpPsfbFirEntryPushBack(&fir.psfb.fir.entries, &entry);
  }
  ok = ok && QelRtcpPacketAddSubpacket(&session->pendingFeedback, &fir);
  QelRtcpSubpacketDestruct(&fir);
  return ok;
}

bool AddOutstandingNack(QelRtcpSession* session) {
  if (session->nackCount == 0) return true;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    QelRtcpRemoteMember* member = &node->element.second;
    if (QelRtcpRemoteMemberNacksActive(member) &&
        !QelRtcpRemoteMemberAppendNackPackets(member, session->localReceiver, &session->pendingFeedback)) {
      return false;
    }
  }
  return true;
}

bool AddOutstandingShow(QelRtcpSession* session) {
  if (session->showCount == 0) return true;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    const QelRtcpRemoteMember* member = &node->element.second;
    if (!member->showPending) continue;
    QelRtcpSubpacket show;
    show.psfb.afb.show =
        QelRtcpPsfbAfbShow{QEL_RTCPPACKETTYPE_Psfb, 15, session->localReceiver, member->ssrc, QEL_RTCPPSFBAFBKIND_Show,
                           member->showSeq,         {}};
    if (QelVector_QelRtcpShowParameterConstructCopy(&show.psfb.afb.show.parameters, &member->showData) == nullptr) {
      return false;
    }
    const bool ok = QelRtcpPacketAddSubpacket(&session->pendingFeedback, &show);
    QelRtcpSubpacketDestruct(&show);
    if (!ok) return false;
  }
  return true;
}

bool AddOutstandingLir(QelRtcpSession* session) {
  if (session->lirCount == 0) return true;
  QelRtcpSubpacket lir;
  lir.psfb.afb.lir.type = QEL_RTCPPACKETTYPE_Psfb;
  lir.psfb.afb.lir.fmt = 15;
  lir.psfb.afb.lir.senderSsrc = session->localReceiver;
  lir.psfb.afb.lir.mediaSsrc = 0;
  lir.psfb.afb.lir.afbKind = QEL_RTCPPSFBAFBKIND_Lir;
  QelVector_QelRtcpPsfbAfbLirEntryConstructDefault(&lir.psfb.afb.lir.entries, AllocatorOf(session));
  bool ok = true;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       ok && node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    QelRtcpRemoteMember* member = &node->element.second;
    for (auto* request = QelUnordered_QelUint__QelRtcpLirRequestBegin(&member->lirRequests);
         ok && request != QelUnordered_QelUint__QelRtcpLirRequestEnd(&member->lirRequests);
         request = QelList_QelPair_QelUint__QelRtcpLirRequestNext(request)) {
      const QelRtcpLirRequest* value = &request->element.second;
      if (value->payloadType >= 128) {
        ok = false;
        break;
      }
      QelRtcpPsfbAfbLirEntry entry{member->ssrc, value->requestSeq, value->payloadType, value->data};
      ok = QelVector_QelRtcpPsfbAfbLirEntryPushBack(&lir.psfb.afb.lir.entries, &entry);
    }
  }
  ok = ok && QelRtcpPacketAddSubpacket(&session->pendingFeedback, &lir);
  QelRtcpSubpacketDestruct(&lir);
  return ok;
}

QelRtcpSubpacket* FindPendingAfb(QelRtcpSession* session, QelUint kind) {
  for (QelRtcpSubpacket* p = session->pendingFeedback.subpackets.begin; p != session->pendingFeedback.subpackets.end;
       ++p) {
    if (p->type == QEL_RTCPPACKETTYPE_Psfb && p->psfb.header.fmt == 15 && p->psfb.afb.unknown.afbKind == kind) {
      return p;
    }
  }
  return nullptr;
}

QelRtcpSubpacket* FindPendingShowAck(QelRtcpSession* session, QelUint acknowledged) {
  for (QelRtcpSubpacket* p = session->pendingFeedback.subpackets.begin; p != session->pendingFeedback.subpackets.end;
       ++p) {
    if (p->type == QEL_RTCPPACKETTYPE_Psfb && p->psfb.header.fmt == 15 &&
        p->psfb.afb.unknown.afbKind == QEL_RTCPPSFBAFBKIND_ShowAck && p->psfb.afb.showAck.senderSsrc == acknowledged) {
      return p;
    }
  }
  return nullptr;
}

void DoSendShowAck(QelRtcpSession* session, QelUint acknowledged, QelUint showSender, QelUint8 seq) {
  QelRtcpSubpacket* pending = FindPendingShowAck(session, acknowledged);
  if (pending == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: sending SHOW ACK mediaSource:%lu seq:%d",
                static_cast<void*>(session), static_cast<unsigned long>(acknowledged), seq);
    QelRtcpSubpacket ack;
    ack.psfb.afb.showAck = QelRtcpPsfbAfbShowAck{QEL_RTCPPACKETTYPE_Psfb,     15,  acknowledged, 0,
                                                 QEL_RTCPPSFBAFBKIND_ShowAck, seq, showSender};
    DoSendFeedbackPacket(session, &ack);
    return;
  }
  QelRtcpPsfbAfbShowAck* old = &pending->psfb.afb.showAck;
  if (old->showSender == showSender) {
    if (seq == old->sequenceNumber || QelRtcpSerial8Older(seq, old->sequenceNumber)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
                  "Session %p: not acknowledging a SHOW for ssrc %lu with seq %d, when an ACK for a SHOW with seq %d "
                  "is already pending.",
                  static_cast<void*>(session), static_cast<unsigned long>(acknowledged), seq, old->sequenceNumber);
      return;
    }
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
                "Session %p: sending acknowledgment for SHOW for ssrc %lu with seq %d, updating pending "
                "acknowledgment with seq %d.",
                static_cast<void*>(session), static_cast<unsigned long>(acknowledged), seq, old->sequenceNumber);
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp,
                "Session %p: acknowledging a SHOW for ssrc %lu from remote SHOW sender %lu (seq %d), when an ACK for "
                "a SHOW from sender %lu (seq %d) is already pending.  Ignoring old SHOW.",
                static_cast<void*>(session), static_cast<unsigned long>(acknowledged),
                static_cast<unsigned long>(showSender), seq, static_cast<unsigned long>(old->showSender),
                old->sequenceNumber);
  }
  old->sequenceNumber = seq;
  old->showSender = showSender;
}

bool BuildRtcpFeedbackPacket(QelRtcpSession* session) {
  if (GetLocalReceiver(session) == nullptr) return false;
  QelVector_QelRtcpSubpacketClear(&session->outgoing.subpackets);
  if (!session->reducedSize) {
    QelRtcpSubpacket rr;
    ConstructEmptyRr(&rr, session->localReceiver, AllocatorOf(session));
    const bool added = QelRtcpPacketAddSubpacket(&session->outgoing, &rr);
    QelRtcpSubpacketDestruct(&rr);
    QelRtcpSubpacket sdes;
    if (!added || !ConstructMinimalSdes(session, &sdes)) return false;
    const bool sdesAdded = QelRtcpPacketAddSubpacket(&session->outgoing, &sdes);
    QelRtcpSubpacketDestruct(&sdes);
    if (!sdesAdded) return false;
  }
  if (!QelRtcpPacketAppendPacket(&session->outgoing, &session->pendingFeedback)) return false;
  const QelSizeT pending = PendingCount(session);
  QelVector_QelRtcpSubpacketClear(&session->pendingFeedback.subpackets);
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
              "Session=%p: Built RTCP feedback packet, %lu subpackets: %lu outstanding FIR, %lu outstanding NACK, "
              "%lu outstanding SHOW, %lu outstanding LIR, %lu pending feedback.",
              static_cast<void*>(session),
              static_cast<unsigned long>(QelVector_QelRtcpSubpacketSize(&session->outgoing.subpackets)),
              static_cast<unsigned long>(session->firCount), static_cast<unsigned long>(session->nackCount),
              static_cast<unsigned long>(session->showCount), static_cast<unsigned long>(session->lirCount),
              static_cast<unsigned long>(pending));
  return true;
}

}  // namespace

namespace qel::rtp {

QelBool SomethingOutstanding(const QelRtcpSession* session) {
  return PendingCount(session) != 0 || session->firCount != 0 || session->nackCount != 0 || session->showCount != 0 ||
         session->lirCount != 0;
}

QelBool ScheduleEarlyFeedback(QelRtcpSession* session) {
  if (session->nextFeedback != QEL_TIME_INFINITE && session->nextFeedback >= session->nextRegular) return false;
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (session->nextFeedback == QEL_TIME_INFINITE || session->nextFeedback < now) {
    session->nextFeedback = now + kFeedbackDelay;
  }
  return true;
}

void CalcNextFeedbackTime(QelRtcpSession* session) {
  const QelTime interval = GetRtcpInterval(session);
  if (session->gridPoint == QEL_TIME_INFINITE || session->nextFeedback >= session->gridPoint) {
    session->gridPoint = session->nextRegular;
    session->nextRegular += RandomStep(session, interval);
    session->skipNextRegular = true;
    session->nextFeedback = session->nextRegular;
    return;
  }
  QelTime t = session->nextFeedback - 2 * interval;
  if (t < session->previousTime) t = session->previousTime;
  while (t < session->nextFeedback) {
    const QelTime step = RandomStep(session, interval);
    t += step > 0 ? step : session->nextFeedback - t;
  }
  t += RandomStep(session, interval);
  session->nextFeedback = t < session->nextRegular ? t : session->nextRegular;
}

QelBool DoSendFeedbackPacket(QelRtcpSession* session, const QelRtcpSubpacket* packet) {
  if (PendingCount(session) > kStuckFeedbackWarning) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcpFeedback,
                "Session %p: %lu pending RTCP feedback packets.  RTCP feedback stuck?", static_cast<void*>(session),
                static_cast<unsigned long>(PendingCount(session)));
  }
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
              "Session %p: feedback timer %s pending, %lu pending feedback packets, %lu outstanding FIR requests, %lu "
              "members with outstanding NACK requests, %lu outstanding SHOW requests, %lu outstanding LIR requests, "
              "now=%lld.%09ld, nextFeedback=%lld.%09ld, nextRegular=%lld.%09ld",
              static_cast<void*>(session), PendingWord(session), static_cast<unsigned long>(PendingCount(session)),
              static_cast<unsigned long>(session->firCount), static_cast<unsigned long>(session->nackCount),
              static_cast<unsigned long>(session->showCount), static_cast<unsigned long>(session->lirCount),
              Seconds(now), Nanos(now), Seconds(session->nextFeedback), Nanos(session->nextFeedback),
              Seconds(session->nextRegular), Nanos(session->nextRegular));
  if (!QelRtcpPacketAddSubpacket(&session->pendingFeedback, packet)) return false;
  return ArmForRequest(session);
}

QelBool AddOutstandingFeedback(QelRtcpSession* session) {
  if (!AddOutstandingFir(session)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Couldn't add outstanding FIR packets");
    return false;
  }
  if (!AddOutstandingNack(session)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Couldn't add outstanding NACK packets");
    return false;
  }
  if (!AddOutstandingShow(session)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Couldn't add outstanding SHOW packets");
    return false;
  }
  if (!AddOutstandingLir(session)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Couldn't add outstanding LIR packets");
    return false;
  }
  return true;
}

QelBool AbandonFeedback(QelRtcpSession* session, QelRtcpRemoteMember* member, QelBool) {
  bool dropped = false;
  if (member->firPending) {
    member->firPending = false;
    --session->firCount;
    dropped = true;
  }
  if (QelRtcpRemoteMemberNacksActive(member)) {
    QelNackTrackerReset(&member->nackTracker);
    --session->nackCount;
    dropped = true;
  } else if (member->nackTracking) {
    QelNackTrackerReset(&member->nackTracker);
  }
  if (ClearLirs(session, member)) dropped = true;
  return dropped;
}

void TakeBackFeedbackCounts(QelRtcpSession* session, const QelRtcpRemoteMember* member) {
  if (member->firPending) --session->firCount;
  if (QelRtcpRemoteMemberNacksActive(member)) --session->nackCount;
  if (member->showPending) --session->showCount;
  if (QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) != 0) --session->lirCount;
}

void HandleShow(QelRtcpSession* session, const QelRtcpSubpacket* show) {
  const QelRtcpPsfbAfbShow* request = &show->psfb.afb.show;
  DoSendShowAck(session, request->mediaSsrc, request->senderSsrc, request->sequenceNumber);
}

void HandleShowAck(QelRtcpSession* session, const QelRtcpSubpacket* subpacket) {
  const QelRtcpPsfbAfbShowAck* ack = &subpacket->psfb.afb.showAck;
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ack->senderSsrc);
  if (member == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Got SHOW ACK for unknown remote source %lu; ignoring.", static_cast<void*>(session),
                static_cast<unsigned long>(ack->senderSsrc));
    return;
  }
  if (ack->showSender != session->localReceiver) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcpFeedback,
                "Session %p: Received SHOW ACK with show sender %lu when local receiver is %lu.  Local receiver "
                "change?",
                static_cast<void*>(session), static_cast<unsigned long>(ack->showSender),
                static_cast<unsigned long>(session->localReceiver));
  }
  if (!member->showPending) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Got SHOW ACK for remote source %lu which is not sending show; ignoring.",
                static_cast<void*>(session), static_cast<unsigned long>(member->ssrc));
    return;
  }
  if (ack->sequenceNumber != member->showSeq) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Got SHOW ACK for remote source %lu seq %d when latest seq is %d; ignoring.",
                static_cast<void*>(session), static_cast<unsigned long>(member->ssrc), ack->sequenceNumber,
                member->showSeq);
    return;
  }
  QelVector_QelRtcpShowParameterClear(&member->showData);
  member->showPending = false;
  --session->showCount;
}

void SendRtcpFeedback(QelTimer*, void* data) {
  QelRtcpSession* session = static_cast<QelRtcpSession*>(data);
  Locked lock(session);
  if (!session->started || !SomethingOutstanding(session)) return;
  if (!AddOutstandingFeedback(session)) return;
  if (!BuildRtcpFeedbackPacket(session)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Couldn't build RTCP packet");
    return;
  }
  SendRtcpPacket(session, &session->outgoing);
  CalcNextFeedbackTime(session);
  if (SomethingOutstanding(session) && ScheduleEarlyFeedback(session) &&
      !QelTimerStartAt(&session->feedbackTimer, session->nextFeedback, nullptr)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Timer reset failed for feedback");
  }
}

}  // namespace qel::rtp

QelBool QelRtcpSessionSendFir(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  if (!IsAvpf(session)) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
              "Session %p: sending FIR for source %lu, feedback timer %s pending, %lu pending feedback packets, %lu "
              "outstanding FIR requests, %lu members with outstanding NACK requests, %lu outstanding SHOW requests, "
              "%lu outstanding LIR requests, nextFeedback=%lld.%09ld",
              static_cast<void*>(session), static_cast<unsigned long>(ssrc), PendingWord(session),
              static_cast<unsigned long>(PendingCount(session)), static_cast<unsigned long>(session->firCount),
              static_cast<unsigned long>(session->nackCount), static_cast<unsigned long>(session->showCount),
              static_cast<unsigned long>(session->lirCount), Seconds(session->nextFeedback),
              Nanos(session->nextFeedback));
  QelRtcpRemoteMember* member = QelRtcpSessionGetOrAddRemoteMember(session, ssrc);
  if (member == nullptr) return false;
  if (!member->firPending) ++session->firCount;
  member->requestSeq = static_cast<QelUint8>(member->requestSeq + 1);
  member->firPending = true;
  if (QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Clearing pending LIRs when sending FIR for source %lu", static_cast<void*>(session),
                static_cast<unsigned long>(ssrc));
    ClearLirs(session, member);
  }
  return ArmForRequest(session);
}

QelBool QelRtcpSessionClearFir(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member == nullptr) return true;
  if (QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Clearing pending LIRs when clearing FIR for source %lu", static_cast<void*>(session),
                static_cast<unsigned long>(ssrc));
    ClearLirs(session, member);
  }
  if (member->firPending) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: Got Intra, stopping FIR for source %lu",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc));
    member->firPending = false;
    --session->firCount;
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: Got Intra, no FIR pending for source %lu",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc));
  }
  return true;
}

QelBool QelRtcpSessionIsFirPending(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member != nullptr && member->firPending;
}

QelBool QelRtcpSessionSendLir(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex, QelUint8 payloadType,
                              const QelString* data) {
  Locked lock(session);
  if (!IsAvpf(session)) return false;
  QelRtcpRemoteMember* member = QelRtcpSessionGetOrAddRemoteMember(session, ssrc);
  if (member == nullptr) return false;
  if (member->firPending) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Not sending LIR (idx %u) when FIR pending for source %lu", static_cast<void*>(session),
                layerIndex, static_cast<unsigned long>(ssrc));
    return false;
  }
  const bool first = QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) == 0;
  if (first) ++session->lirCount;
  if (!QelRtcpRemoteMemberAddLir(member, layerIndex, payloadType, data)) {
    if (first) --session->lirCount;
    return false;
  }
  return ArmForRequest(session);
}

QelBool QelRtcpSessionClearLir(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member == nullptr) return true;
  if (QelUnordered_QelUint__QelRtcpLirRequestEraseKey(&member->lirRequests, &layerIndex) == 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
                "Session %p: Got Layer Intra, no LIR pending for source %lu layer %u", static_cast<void*>(session),
                static_cast<unsigned long>(ssrc), layerIndex);
    return true;
  }
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: Got Layer Intra, stopping LIR for source %lu layer %u",
              static_cast<void*>(session), static_cast<unsigned long>(ssrc), layerIndex);
  if (QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) == 0) --session->lirCount;
  return true;
}

QelBool QelRtcpSessionClearAllLir(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member == nullptr) return true;
  const bool cleared = ClearLirs(session, member);
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
              cleared ? "Session %p: Got All-Layer Intra, stopping all LIRs for source %lu"
                      : "Session %p: Got All-Layer Intra, no LIRs pending for source %lu",
              static_cast<void*>(session), static_cast<unsigned long>(ssrc));
  return true;
}

QelBool QelRtcpSessionIsLirPending(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member != nullptr && QelUnordered_QelUint__QelRtcpLirRequestCount(&member->lirRequests, &layerIndex) != 0;
}

QelBool QelRtcpSessionHasLirPending(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member != nullptr && QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) != 0;
}

QelBool QelRtcpSessionSetNackHistory(QelRtcpSession* session, QelUint ssrc, QelUint length) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (!IsAvpf(session) || member == nullptr) return false;
  const bool wasActive = QelRtcpRemoteMemberNacksActive(member);
  const QelBool result = QelRtcpRemoteMemberSetNackHistory(member, length);
  TrackNackActivity(session, wasActive, member);
  return result;
}

QelBool QelRtcpSessionSendNack(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member == nullptr) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Session %p: Sending NACKs for source %lu packet %d",
              static_cast<void*>(session), static_cast<unsigned long>(ssrc), sequence);
  const bool wasActive = QelRtcpRemoteMemberNacksActive(member);
  const QelBool result = QelRtcpRemoteMemberSendNack(member, sequence);
  TrackNackActivity(session, wasActive, member);
  return result;
}

namespace {

template <class Clear>
QelBool ClearNacksWith(QelRtcpSession* session, QelUint ssrc, Clear clear) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member == nullptr) return false;
  if (!QelRtcpRemoteMemberNacksActive(member)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Session %p: No active NACKs for source %lu",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc));
    return true;
  }
  const QelBool result = clear(member);
  TrackNackActivity(session, true, member);
  return result;
}

}  // namespace

QelBool QelRtcpSessionClearNack(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence) {
  return ClearNacksWith(session, ssrc, [&](QelRtcpRemoteMember* member) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Session %p: Clearing NACKs for source %lu packet %d",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc), sequence);
    return QelRtcpRemoteMemberClearNack(member, sequence);
  });
}

QelBool QelRtcpSessionClearNacks(QelRtcpSession* session, QelUint ssrc, QelUint16 first, QelUint16 end) {
  return ClearNacksWith(session, ssrc, [&](QelRtcpRemoteMember* member) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Session %p: Clearing NACKs for source %lu packets [%d-%d)",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc), first, end);
    return QelRtcpRemoteMemberClearNacks(member, first, end);
  });
}

QelBool QelRtcpSessionClearNacksBefore(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence) {
  return ClearNacksWith(session, ssrc, [&](QelRtcpRemoteMember* member) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtpNack, "Session %p: Clearing NACKs for source %lu packets before %d",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc), sequence);
    return QelRtcpRemoteMemberClearNacksBefore(member, sequence);
  });
}

QelBool QelRtcpSessionIsNackPending(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member != nullptr && QelRtcpRemoteMemberIsNacking(member, sequence);
}

QelUint QelRtcpSessionGetNackCount(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member == nullptr || !member->nackTracking ? 0 : member->nackTracker.nackedCount;
}

QelUint QelRtcpSessionGetLossFraction(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member == nullptr ? 0 : QelRtcpRemoteMemberGetLossFraction(member);
}

QelBool QelRtcpSessionClearFeedback(QelRtcpSession* session, QelUint ssrc) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member != nullptr) AbandonFeedback(session, member, false);
  return true;
}

QelBool QelRtcpSessionSendShow(QelRtcpSession* session, QelUint ssrc, const QelVector_QelRtcpShowParameter* entries) {
  Locked lock(session);
  QelRtcpRemoteMember* member = QelRtcpSessionGetOrAddRemoteMember(session, ssrc);
  if (member == nullptr || QelVector_QelRtcpShowParameterAssign(&member->showData, entries) == nullptr) return false;
  member->showSeq = static_cast<QelUint8>(member->showSeq + 1);
  if (!member->showPending) ++session->showCount;
  member->showPending = true;
  ArmForRequest(session);
  return true;
}

QelBool QelRtcpSessionSendAbaFeedback(QelRtcpSession* session, QelUint timestamp, QelUint delay, QelUint rate,
                                      QelUint loss, QelUint abaRate, QelInt averageDelayDifference,
                                      QelUint averageArrivalDifference) {
  Locked lock(session);
  if (!IsAvpf(session)) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback,
              "Session %p: sending ABAFB ts:%lu delay:%lu rate:%lu loss:%lu aba rate:%lu avg dd:%ld "
              "avg_arrival_diff:%lu",
              static_cast<void*>(session), static_cast<unsigned long>(timestamp), static_cast<unsigned long>(delay),
              static_cast<unsigned long>(rate), static_cast<unsigned long>(loss), static_cast<unsigned long>(abaRate),
              static_cast<long>(averageDelayDifference), static_cast<unsigned long>(averageArrivalDifference));
  QelRtcpSubpacket packet;
  if (delay == 0) {
    QelRtcpPsfbAfbAbafbConstructWithTime(&packet, session->localReceiver, timestamp, QelTimeGetCurrentMonotonicTime(),
                                         rate, loss, abaRate, averageDelayDifference, averageArrivalDifference);
  } else {
    QelRtcpPsfbAfbAbafbConstructWithDelay(&packet, session->localReceiver, timestamp, delay, rate, loss, abaRate,
                                          averageDelayDifference, averageArrivalDifference);
  }
  QelRtcpSubpacket* pending = FindPendingAfb(session, QEL_RTCPPSFBAFBKIND_Abafb);
  const QelBool result =
      pending != nullptr ? QelRtcpSubpacketAssign(pending, &packet) : DoSendFeedbackPacket(session, &packet);
  QelRtcpSubpacketDestruct(&packet);
  return result;
}

QelBool QelRtcpSessionSendOldAbaFeedback(QelRtcpSession* session, QelUint timestamp, QelUint delay, QelUint rate,
                                         QelUint loss, QelUint abaRate) {
  Locked lock(session);
  if (!IsAvpf(session)) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: sending Old ABAFB ts:%lu delay:%lu rate:%lu loss:%lu",
              static_cast<void*>(session), static_cast<unsigned long>(timestamp), static_cast<unsigned long>(delay),
              static_cast<unsigned long>(rate), static_cast<unsigned long>(loss));
  QelRtcpSubpacket packet;
  if (delay == 0) {
    QelRtcpRtpfbOldAbafbConstructWithTime(&packet, session->localReceiver, timestamp, QelTimeGetCurrentMonotonicTime(),
                                          rate, loss, abaRate);
  } else {
    QelRtcpRtpfbOldAbafbConstructWithDelay(&packet, session->localReceiver, timestamp, delay, rate, loss, abaRate);
  }
  const QelBool result = DoSendFeedbackPacket(session, &packet);
  QelRtcpSubpacketDestruct(&packet);
  return result;
}

QelBool QelRtcpSessionSendAvailableLinkBitrate(QelRtcpSession* session, QelUint bitrate) {
  Locked lock(session);
  if (!IsAvpf(session)) return false;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcpFeedback, "Session %p: sending ALBR br:%lu", static_cast<void*>(session),
              static_cast<unsigned long>(bitrate));
  QelRtcpSubpacket* pending = FindPendingAfb(session, QEL_RTCPPSFBAFBKIND_Albr);
  if (pending != nullptr) {
    pending->psfb.afb.albr.bitrate = bitrate;
    pending->psfb.afb.albr.senderSsrc = session->localReceiver;
    return true;
  }
  QelRtcpSubpacket packet;
  QelRtcpPsfbAfbAlbrConstruct(&packet, session->localReceiver, bitrate);
  const QelBool result = DoSendFeedbackPacket(session, &packet);
  QelRtcpSubpacketDestruct(&packet);
  return result;
}

QelBool QelRtcpSessionSendFeedbackPacket(QelRtcpSession* session, const QelRtcpSubpacket* packet) {
  Locked lock(session);
  return IsAvpf(session) && DoSendFeedbackPacket(session, packet);
}

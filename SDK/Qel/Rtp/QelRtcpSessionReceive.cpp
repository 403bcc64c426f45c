// What arrives and leaves: RTP packets feed the member statistics, received
// compounds update the remote members (reports, CNAMEs, BYE, SHOW).
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpSessionPrivate.h"
#include "Rtp/Private/QelRtpLog.h"

using namespace qel::rtp;

namespace {

void UpdateRoundTripTimes(QelRtcpSession* session, QelRtcpRemoteMember* sender,
                          const QelVector_QelRtcpReportBlock* blocks) {
  for (const QelRtcpReportBlock* block = blocks->begin; block != blocks->end; ++block) {
    const QelRtcpLocalMember* local = QelRtcpSessionFindLocalMember(session, block->ssrc);
    if (local == nullptr) continue;
    QelRtcpRemoteMemberUpdateRoundTripTime(
        sender, QelRtcpLocalMemberCalculateRoundTripTime(local, block->lastSr, block->delaySinceLastSr));
  }
}

QelRtcpRemoteMember* SenderOf(QelRtcpSession* session, QelUint ssrc) {
  QelRtcpRemoteMember* member = QelRtcpSessionGetOrAddRemoteMember(session, ssrc);
  if (member == nullptr) QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't get/add remote member");
  return member;
}

void HandleSr(QelRtcpSession* session, const QelRtcpSr* sr) {
  QelRtcpRemoteMember* member = SenderOf(session, sr->ssrc);
  if (member == nullptr) return;
  member->lastSrNtp = sr->ntpTimestamp;
  member->lastSrTime = QelTimeGetCurrentMonotonicTime();
  UpdateRoundTripTimes(session, member, &sr->reportBlocks);
}

void HandleRr(QelRtcpSession* session, const QelRtcpRr* rr) {
  if (QelVector_QelRtcpReportBlockSize(&rr->reportBlocks) == 0) return;
  QelRtcpRemoteMember* member = SenderOf(session, rr->ssrc);
  if (member != nullptr) UpdateRoundTripTimes(session, member, &rr->reportBlocks);
}

void HandleSdes(QelRtcpSession* session, const QelRtcpSdes* sdes) {
  QelString old;
  if (QelStringConstructDefault(&old, AllocatorOf(session)) == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't construct QelString for old Cname");
    return;
  }
  for (const QelRtcpSdesChunk* chunk = sdes->chunks.begin; chunk != sdes->chunks.end; ++chunk) {
    QelRtcpRemoteMember* member = SenderOf(session, chunk->ssrc);
    if (member == nullptr) continue;
    for (const QelRtcpSdesItem* item = chunk->items.begin; item != chunk->items.end; ++item) {
      if (item->type != QEL_RTCPSDESITEMTYPE_Cname) continue;
      QelBool changed = false;
      if (!QelRtcpRemoteMemberSetCname(member, QelStringCStr(&item->text), &changed, &old)) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't set remote member SDES");
      } else if (changed) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcp,
                    "Remote member %lu changed CNAMEs (was %s, now %s) -- SSRC collision?",
                    static_cast<unsigned long>(chunk->ssrc), QelStringCStr(&old), QelStringCStr(&item->text));
      }
    }
  }
  QelStringDestruct(&old);
}

void HandleBye(QelRtcpSession* session, const QelRtcpBye* bye) {
  for (const QelRtcpSsrc* ssrc = bye->sources.begin; ssrc != bye->sources.end; ++ssrc) {
    const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, *ssrc);
    if (member == nullptr) continue;
    TakeBackFeedbackCounts(session, member);
    QelUnordered_QelUint__QelRtcpRemoteMemberEraseKey(&session->remoteMembers, ssrc);
    session->remoteMemberRemoved(session, *ssrc);
  }
}

void HandleApplicationFeedback(QelRtcpSession* session, const QelRtcpSubpacket* subpacket) {
  if (subpacket->psfb.header.fmt != 15) return;
  const QelUint kind = subpacket->psfb.afb.unknown.afbKind;
  if (kind == QEL_RTCPPSFBAFBKIND_Show) {
    HandleShow(session, subpacket);
  } else if (kind == QEL_RTCPPSFBAFBKIND_ShowAck) {
    HandleShowAck(session, subpacket);
  }
}

}  // namespace

void QelRtcpSessionRtpSent(QelRtcpSession* session, const QelRtpPacket* packet, const void*, QelUint payloadOctets,
                           QelTime captureTime, QelUint clockRate) {
  QelMutexLock(session->mutex);
  QelRtcpLocalMember* member = QelRtcpSessionGetOrAddLocalMember(session, packet->ssrc);
  if (member == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't get/add local member");
  } else {
    QelRtcpLocalMemberUpdateFromRtp(member, packet, payloadOctets, captureTime, clockRate);
  }
  QelMutexUnlock(session->mutex);
}

QelBool QelRtcpSessionRtpReceived(QelRtcpSession* session, const QelRtpPacket* packet, const void*, QelUint clockRate) {
  QelMutexLock(session->mutex);
  QelRtcpRemoteMember* member = SenderOf(session, packet->ssrc);
  if (member == nullptr) {
    QelMutexUnlock(session->mutex);
    return false;
  }
  const bool wasActive = QelRtcpRemoteMemberNacksActive(member);
  QelRtcpRemoteMemberUpdateFromRtp(member, packet, clockRate);
  const bool isActive = QelRtcpRemoteMemberNacksActive(member);
  if (wasActive != isActive) {
    if (isActive) {
      ++session->nackCount;
    } else {
      --session->nackCount;
    }
  }
  QelBool result = true;
  if (session->nackCount != 0 && !QelTimerIsPending(&session->feedbackTimer) && ScheduleEarlyFeedback(session)) {
    result = QelTimerStartAt(&session->feedbackTimer, session->nextFeedback, nullptr);
  }
  QelMutexUnlock(session->mutex);
  return result;
}

void QelRtcpSessionRtcpReceived(QelRtcpSession* session, const QelDataBuffer* received, void* pass1, void* pass2) {
  QelMutexLock(session->mutex);
  const QelRtcpSessionCompoundCallback compoundReceived = session->compoundReceived;
  if (QelStringAssignCStrLen(&session->buffer, reinterpret_cast<const char*>(received->data), received->length) ==
      nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "Couldn't assign RTCP packet string.");
    QelMutexUnlock(session->mutex);
    return;
  }
  if (!QelRtcpPacketAssignFromNetworkPacket(&session->incoming, &session->buffer)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "RTCP packet failed to parse.");
    QelMutexUnlock(session->mutex);
    return;
  }
  const QelRtcpSubpacket* begin = session->incoming.subpackets.begin;
  const QelRtcpSubpacket* end = session->incoming.subpackets.end;
  for (const QelRtcpSubpacket* subpacket = begin; subpacket != end; ++subpacket) {
    switch (subpacket->type) {
      case QEL_RTCPPACKETTYPE_Sr: HandleSr(session, &subpacket->sr); break;
      case QEL_RTCPPACKETTYPE_Rr: HandleRr(session, &subpacket->rr); break;
      case QEL_RTCPPACKETTYPE_Sdes: HandleSdes(session, &subpacket->sdes); break;
      case QEL_RTCPPACKETTYPE_Bye: HandleBye(session, &subpacket->bye); break;
      case QEL_RTCPPACKETTYPE_Psfb: HandleApplicationFeedback(session, subpacket); break;
      default: break;
    }
  }
  QelMutexUnlock(session->mutex);
  // The incoming list is only rewritten by the next arrival, which the
  // owner's transport delivers on the same receive path.
  if (compoundReceived != nullptr) compoundReceived(session, &session->incoming, pass1, pass2);
  for (const QelRtcpSubpacket* subpacket = begin; subpacket != end; ++subpacket) {
    session->subpacketReceived(session, subpacket);
  }
}

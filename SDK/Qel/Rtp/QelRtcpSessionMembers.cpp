// The member operations of the RTCP session: lookups, SDES items, the local
// receiver, timestamps and extensions, and members leaving.
#include "Rtp/Private/QelRtcpSessionPrivate.h"
#include "Rtp/Private/QelRtpLog.h"

using namespace qel::rtp;

namespace {

// Holds the session mutex for one public operation.
class RtcpSessionMembersLocked {
 public:
  explicit RtcpSessionMembersLocked(QelRtcpSession* session) : mutex_(session->mutex) { QelMutexLock(mutex_); }
  ~RtcpSessionMembersLocked() { QelMutexUnlock(mutex_); }
  RtcpSessionMembersLocked(const RtcpSessionMembersLocked&) = delete;
  RtcpSessionMembersLocked& operator=(const RtcpSessionMembersLocked&) = delete;

 private:
  QelMutex* mutex_;
};

}  // namespace

QelRtcpLocalMember* QelRtcpSessionFindLocalMember(QelRtcpSession* session, QelUint ssrc) {
  auto* node = QelUnordered_QelUint__QelRtcpLocalMemberFind(&session->localMembers, &ssrc);
  return node == QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers) || node == nullptr
             ? nullptr
             : &node->element.second;
}

QelRtcpRemoteMember* QelRtcpSessionFindRemoteMember(QelRtcpSession* session, QelUint ssrc) {
  auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberFind(&session->remoteMembers, &ssrc);
  return node == QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers) || node == nullptr
             ? nullptr
             : &node->element.second;
}

QelRtcpLocalMember* QelRtcpSessionGetOrAddLocalMember(QelRtcpSession* session, QelUint ssrc) {
  QelRtcpLocalMember* found = QelRtcpSessionFindLocalMember(session, ssrc);
  if (found != nullptr) return found;
  QelPair_QelUint__QelRtcpLocalMember entry;
  entry.first = ssrc;
  QelRtcpLocalMemberConstruct(&entry.second, ssrc, AllocatorOf(session));
  auto result = QelUnordered_QelUint__QelRtcpLocalMemberInsert(&session->localMembers, &entry);
  QelRtcpLocalMemberDestruct(&entry.second);
  return result.first == nullptr ? nullptr : &result.first->element.second;
}

QelRtcpRemoteMember* QelRtcpSessionGetOrAddRemoteMember(QelRtcpSession* session, QelUint ssrc) {
  QelRtcpRemoteMember* found = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (found != nullptr) return found;
  QelPair_QelUint__QelRtcpRemoteMember entry;
  entry.first = ssrc;
  if (QelRtcpRemoteMemberConstruct(&entry.second, ssrc, 0, AllocatorOf(session)) == nullptr) return nullptr;
  auto result = QelUnordered_QelUint__QelRtcpRemoteMemberInsert(&session->remoteMembers, &entry);
  QelRtcpRemoteMemberDestruct(&entry.second);
  return result.first == nullptr ? nullptr : &result.first->element.second;
}

QelBool QelRtcpSessionSetLocalMemberSdesItem(QelRtcpSession* session, QelUint ssrc, QelInt type, const char* text) {
  QelMutexLock(session->mutex);
  QelRtcpLocalMember* member = QelRtcpSessionGetOrAddLocalMember(session, ssrc);
  if (member == nullptr) {
    QelMutexUnlock(session->mutex);
    return false;
  }
  QelString old;
  QelStringConstructDefault(&old, AllocatorOf(session));
  const QelString* current = QelRtcpLocalMemberGetSdesItem(member, type);
  const bool hadCname = type == QEL_RTCPSDESITEMTYPE_Cname && current != nullptr;
  if (hadCname && QelStringAssign(&old, current) == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't construct QelString for old Cname");
    QelStringDestruct(&old);
    QelMutexUnlock(session->mutex);
    return false;
  }
  QelBool changed = false;
  const QelBool result = QelRtcpLocalMemberSetSdesItem(member, type, text, &changed);
  QelMutexUnlock(session->mutex);
  if (hadCname && changed && text != nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcp, "RTCP session %p: local source %lu changed CNAME (was %s, now %s)",
                static_cast<void*>(session), static_cast<unsigned long>(ssrc), QelStringCStr(&old), text);
  }
  QelStringDestruct(&old);
  return result;
}

QelBool QelRtcpSessionGetLocalMemberSdesItem(QelRtcpSession* session, QelUint ssrc, QelInt type, QelString* out) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(session, ssrc);
  const QelString* text = member == nullptr ? nullptr : QelRtcpLocalMemberGetSdesItem(member, type);
  return text != nullptr && QelStringAssign(out, text) != nullptr;
}

QelBool QelRtcpSessionGetRemoteMemberCname(QelRtcpSession* session, QelUint ssrc, QelString* out) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member != nullptr && QelStringAssign(out, &member->cname) != nullptr;
}

QelBool QelRtcpSessionSetLocalMemberTimestamps(QelRtcpSession* session, QelUint ssrc, QelUint rtpTimestamp,
                                               QelUint64 ntpTimestamp) {
  RtcpSessionMembersLocked lock(session);
  QelRtcpLocalMember* member = QelRtcpSessionGetOrAddLocalMember(session, ssrc);
  if (member == nullptr) return false;
  QelRtcpLocalMemberSetTimestamps(member, rtpTimestamp, ntpTimestamp);
  return true;
}

QelBool QelRtcpSessionSetLocalMemberExtension(QelRtcpSession* session, QelUint ssrc, const QelString* extension,
                                              QelBool append) {
  RtcpSessionMembersLocked lock(session);
  QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(session, ssrc);
  return member != nullptr && QelRtcpLocalMemberSetProfileExtension(member, extension, append);
}

QelBool QelRtcpSessionSetLocalMemberExtensionData(QelRtcpSession* session, QelUint ssrc, const void* bytes,
                                                  QelSizeT length, QelBool append) {
  RtcpSessionMembersLocked lock(session);
  QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(session, ssrc);
  return member != nullptr && QelRtcpLocalMemberSetProfileExtensionData(member, bytes, length, append);
}

QelUint QelRtcpSessionGetLocalMemberClockRate(QelRtcpSession* session, QelUint ssrc) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(session, ssrc);
  return member == nullptr ? 0 : member->clockRate;
}

QelUint QelRtcpSessionGetRemoteMemberClockRate(QelRtcpSession* session, QelUint ssrc) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  return member == nullptr ? 0 : member->clockRate;
}

QelBool QelRtcpSessionSetLocalReceiver(QelRtcpSession* session, QelUint ssrc) {
  RtcpSessionMembersLocked lock(session);
  if (QelRtcpSessionGetOrAddLocalMember(session, ssrc) == nullptr) return false;
  session->localReceiver = ssrc;
  session->receiverChosen = true;
  return true;
}

QelBool QelRtcpSessionGetLocalReceiver(QelRtcpSession* session, QelUint* ssrc) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpLocalMember* receiver = GetLocalReceiver(session);
  if (receiver == nullptr) return false;
  *ssrc = receiver->ssrc;
  return true;
}

QelUint QelRtcpSessionGetNumLocalMembers(QelRtcpSession* session) {
  RtcpSessionMembersLocked lock(session);
  return static_cast<QelUint>(QelUnordered_QelUint__QelRtcpLocalMemberSize(&session->localMembers));
}

QelBool QelRtcpSessionRemoveLocalMember(QelRtcpSession* session, QelUint ssrc, const char* reason) {
  QelMutexLock(session->mutex);
  QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(session, ssrc);
  if (member == nullptr || !QelRtcpLocalMemberSetBye(member, reason)) {
    QelMutexUnlock(session->mutex);
    return false;
  }
  if (session->started && BuildByePacket(session)) SendRtcpPacket(session, &session->outgoing);
  if (session->receiverChosen && session->localReceiver == ssrc) session->receiverChosen = false;
  QelUnordered_QelUint__QelRtcpLocalMemberEraseKey(&session->localMembers, &ssrc);
  session->localMemberRemoved(session, ssrc);
  if (QelUnordered_QelUint__QelRtcpLocalMemberSize(&session->localMembers) == 0) {
    StopRtcpAndUnlock(session);
  } else {
    QelMutexUnlock(session->mutex);
  }
  return true;
}

QelBool QelRtcpSessionRemoveAllLocalMembers(QelRtcpSession* session, const char* reason) {
  QelMutexLock(session->mutex);
  bool ok = QelUnordered_QelUint__QelRtcpLocalMemberSize(&session->localMembers) != 0;
  for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
       ok && node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
       node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node)) {
    ok = QelRtcpLocalMemberSetBye(&node->element.second, reason);
  }
  if (!ok) {
    QelMutexUnlock(session->mutex);
    return false;
  }
  if (session->started && BuildByePacket(session)) SendRtcpPacket(session, &session->outgoing);
  session->receiverChosen = false;
  QelUnordered_QelUint__QelRtcpLocalMemberClear(&session->localMembers);
  StopRtcpAndUnlock(session);
  return true;
}

QelBool QelRtcpSessionRemoveRemoteMember(QelRtcpSession* session, QelUint ssrc) {
  RtcpSessionMembersLocked lock(session);
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(session, ssrc);
  if (member != nullptr) {
    TakeBackFeedbackCounts(session, member);
    QelUnordered_QelUint__QelRtcpRemoteMemberEraseKey(&session->remoteMembers, &ssrc);
    session->remoteMemberRemoved(session, ssrc);
  }
  return true;
}

// A room's conference session once its media route is known: the Jingle
// session to the reflector, then the conference member inside it; how both
// end; and the room's conference controls passed to the member while it is
// connected.
#include "Client/Model/QelMediaReflector.h"
#include "Os/QelLog.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionProperty.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"

#include <limits>

namespace {

QelXmppMembership* SessionOfCall(QelCallListener* listener) {
  return reinterpret_cast<QelXmppMembershipCallListener*>(listener)->owner;
}

QelXmppMembership* SessionOfMember(QelXmppConferenceMemberListener* listener) {
  return reinterpret_cast<QelXmppMembershipMemberListener*>(listener)->owner;
}

template <class Call>
void SessionTellRoom(QelXmppMembership* m, Call call) {
  QelMutexLock(&m->lock);
  QelRoomListener* listener = m->listener;
  QelMutexUnlock(&m->lock);
  if (listener == nullptr || !QelUsageGuardAcquire(&m->listenerGuard)) return;
  call(listener);
  QelUsageGuardRelease(&m->listenerGuard);
}

// A reference on the session or the member, taken under the lock.
QelCallSignalingInterface* SessionTakeCall(QelXmppMembership* m) {
  QelCallSignalingInterface* call = m->call;
  if (call != nullptr) QelRefCountIncrement(call->refCount);
  return call;
}
QelXmppConferenceMember* SessionTakeMember(QelXmppMembership* m) {
  QelXmppConferenceMember* member = m->member;
  if (member != nullptr) QelRefCountIncrement(member->refCount);
  return member;
}

// The member's termination reasons as the room knows them.
QelInt SessionTerminationReason(QelInt reason) {
  switch (reason) {
    case 0: return 1;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: return reason;
    default: return 6;
  }
}

// Entered with the lock held; releases it. Reports the end and lets both
// parts go.
void SessionEnded(QelXmppMembership* m) {
  m->session = QEL_XMPPROOMSESSION_Idle;
  const bool connected = m->connected;
  const QelInt reason = connected ? m->terminationReason : m->failureReason;
  QelCallSignalingInterface* call = m->call;
  QelXmppConferenceMember* member = m->member;
  m->call = nullptr;
  m->member = nullptr;
  m->connected = false;
  QelMutexUnlock(&m->lock);
  QelXmppMembershipAddReference(m);
  SessionTellRoom(m, [m, connected, reason](QelRoomListener* l) {
    if (connected) {
      l->functions->mediaDisabled(l, &m->room.signaling, reason);
    } else {
      l->functions->mediaEnableFailed(l, &m->room.signaling, reason);
    }
  });
  QelXmppMembershipRelease(m);
  if (member != nullptr) {
    member->functions->stop(member);
    QelRefCountDecrement(member->refCount);
  }
  if (call != nullptr) {
    call->functions->stop(call);
    QelRefCountDecrement(call->refCount);
  }
}

// Terminates the Jingle session; when there was nothing to terminate the
// session ends here.
void SessionTerminate(QelXmppMembership* m, QelCallSignalingInterface* call) {
  const bool terminating = call != nullptr && call->functions->terminate(call);
  if (call != nullptr) QelRefCountDecrement(call->refCount);
  if (terminating) return;
  QelMutexLock(&m->lock);
  if (m->session == QEL_XMPPROOMSESSION_Terminating) {
    SessionEnded(m);
  } else {
    QelMutexUnlock(&m->lock);
  }
}

void SessionReportRemote(QelXmppMembership* m, QelCallSignalingInterface* call) {
  QelSessionDescription remote;
  if (QelSessionDescriptionConstruct(&remote, m->allocator) == nullptr) return;
  if (call->functions->getRemoteCapabilities(call, &remote)) {
    SessionTellRoom(
        m, [m, &remote](QelRoomListener* l) { l->functions->remoteDescription(l, &m->room.signaling, &remote); });
  }
  QelSessionDescriptionDestruct(&remote);
}

void SessionAccepted(QelCallListener* listener, QelCallSignalingInterface* call) {
  QelXmppMembership* m = SessionOfCall(listener);
  QelMutexLock(&m->lock);
  if (m->session != QEL_XMPPROOMSESSION_Initiating || call != m->call) {
    QelMutexUnlock(&m->lock);
    return;
  }
  if (!m->mediaWanted) {
    m->session = QEL_XMPPROOMSESSION_Terminating;
    QelCallSignalingInterface* taken = SessionTakeCall(m);
    QelMutexUnlock(&m->lock);
    SessionTerminate(m, taken);
    return;
  }
  m->session = QEL_XMPPROOMSESSION_Joining;
  QelString reflector;
  QelString conference;
  QelStringConstructCStr(&reflector, m->reflector.c_str(), m->allocator);
  QelStringConstructCStr(&conference, m->conferenceId.c_str(), m->allocator);
  m->member = m->host.functions->createConferenceMember(m->host.object, call, &reflector, &conference);
  QelStringDestruct(&conference);
  QelStringDestruct(&reflector);
  QelXmppConferenceMember* member = SessionTakeMember(m);
  const std::string name = m->displayName.empty() ? m->nickname : m->displayName;
  const QelInt value = m->conferenceValue;
  QelMediaState state = m->mediaState;
  QelCallSignalingInterface* held = SessionTakeCall(m);
  if (member == nullptr) {
    // Nothing can join the conference: the session ends as a failed join.
    m->session = QEL_XMPPROOMSESSION_Terminating;
    m->failureReason = 2;
    QelMutexUnlock(&m->lock);
    SessionTerminate(m, held);
    return;
  }
  QelMutexUnlock(&m->lock);
  member->functions->setName(member, name.c_str());
  member->functions->setValue(member, value);
  member->functions->setMediaState(member, &state);
  SessionReportRemote(m, held);
  QelRefCountDecrement(held->refCount);
  member->functions->start(member, &m->memberListener.listener);
  QelRefCountDecrement(member->refCount);
}

// The Jingle session ended, before or after it was active.
void SessionGone(QelCallListener* listener, QelCallSignalingInterface* call) {
  QelXmppMembership* m = SessionOfCall(listener);
  QelMutexLock(&m->lock);
  const bool ours = call == m->call && m->call != nullptr;
  const std::string to = m->occupantAddress;
  QelMutexUnlock(&m->lock);
  if (!ours) return;
  QelXmppMembershipSendIqText(m,
                              "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(to) +
                                  "'><stop xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'/></iq>",
                              nullptr);
  QelMutexLock(&m->lock);
  if (call == m->call) {
    SessionEnded(m);
  } else {
    QelMutexUnlock(&m->lock);
  }
}

void SessionTerminated(QelCallListener* listener, QelCallSignalingInterface* call, QelSessionTerminateReason) {
  SessionGone(listener, call);
}
void SessionEndedSlot(QelCallListener* listener, QelCallSignalingInterface* call) { SessionGone(listener, call); }

void SessionRemoteUpdated(QelCallListener* listener, QelCallSignalingInterface* call, QelBool offer) {
  QelXmppMembership* m = SessionOfCall(listener);
  SessionReportRemote(m, call);
  if (!offer) return;
  SessionTellRoom(m, [](QelRoomListener* l) { l->functions->descriptionRequested(l); });
  call->functions->answerUpdate(call, true);
}

void SessionUpdateAnswered(QelCallListener* listener, QelCallSignalingInterface* call, QelBool) {
  SessionReportRemote(SessionOfCall(listener), call);
}

void SessionShowReceived(QelCallListener* listener, QelCallSignalingInterface*, const QelString* sourceId,
                         const QelShowParameters* parameters) {
  QelXmppMembership* m = SessionOfCall(listener);
  SessionTellRoom(m, [m, sourceId, parameters](QelRoomListener* l) {
    l->functions->showLocalSource(l, &m->room.signaling, sourceId, parameters);
  });
}

void SessionHideReceived(QelCallListener* listener, QelCallSignalingInterface*, const QelString* sourceId) {
  QelXmppMembership* m = SessionOfCall(listener);
  SessionTellRoom(
      m, [m, sourceId](QelRoomListener* l) { l->functions->hideLocalSource(l, &m->room.signaling, sourceId); });
}

void SessionReserved(QelCallListener*, QelCallSignalingInterface*) {}

void SessionAlive(QelCallListener* listener, QelCallSignalingInterface*) {
  SessionTellRoom(SessionOfCall(listener), [](QelRoomListener* l) { l->functions->sessionAlive(l); });
}

QelTime SessionWatchdog(QelCallListener* listener, QelCallSignalingInterface*) {
  QelTime duration = std::numeric_limits<QelTime>::max();
  SessionTellRoom(SessionOfCall(listener),
                  [&duration](QelRoomListener* l) { duration = l->functions->sessionWatchdogDuration(l); });
  return duration;
}

void MemberJoinCompleted(QelXmppConferenceMemberListener* listener, QelInt result) {
  QelXmppMembership* m = SessionOfMember(listener);
  QelMutexLock(&m->lock);
  if (m->session != QEL_XMPPROOMSESSION_Joining) {
    QelMutexUnlock(&m->lock);
    return;
  }
  if (result != 0) {
    QelXmppConferenceMember* member = m->member;
    m->member = nullptr;
    m->session = QEL_XMPPROOMSESSION_Terminating;
    m->failureReason = result == 5 || result == 8 ? 3 : 2;
    QelCallSignalingInterface* call = SessionTakeCall(m);
    QelMutexUnlock(&m->lock);
    if (member != nullptr) {
      member->functions->stop(member);
      QelRefCountDecrement(member->refCount);
    }
    SessionTerminate(m, call);
    return;
  }
  QelXmppConferenceMember* member = SessionTakeMember(m);
  if (!m->mediaWanted) {
    m->session = QEL_XMPPROOMSESSION_Leaving;
    QelMutexUnlock(&m->lock);
    if (member != nullptr) {
      member->functions->leave(member);
      QelRefCountDecrement(member->refCount);
    }
    return;
  }
  m->session = QEL_XMPPROOMSESSION_Connected;
  m->connected = true;
  const QelUint maxAudio = m->maxAudioSources;
  const QelInt mode = m->conferenceMode;
  const QelInt flag = m->conferenceFlag;
  QelMutexUnlock(&m->lock);
  SessionTellRoom(m, [](QelRoomListener* l) { l->functions->mediaEnabled(l); });
  if (member == nullptr) return;
  // Settings the room changed before the member joined.
  if (maxAudio != 0) member->functions->setMaxAudioSources(member, maxAudio);
  if (mode != 2) member->functions->setMode(member, mode);
  if (flag != 1) member->functions->setFlag(member, flag);
  QelRefCountDecrement(member->refCount);
}

// The member is done: it left, or the conference put it out.
void MemberGone(QelXmppMembership* m, QelInt fromState, const QelInt* terminationReason) {
  QelMutexLock(&m->lock);
  if (m->session != fromState) {
    QelMutexUnlock(&m->lock);
    return;
  }
  QelXmppConferenceMember* member = m->member;
  m->member = nullptr;
  m->session = QEL_XMPPROOMSESSION_Terminating;
  if (terminationReason != nullptr) m->terminationReason = *terminationReason;
  QelCallSignalingInterface* call = SessionTakeCall(m);
  QelMutexUnlock(&m->lock);
  if (member != nullptr) {
    member->functions->stop(member);
    QelRefCountDecrement(member->refCount);
  }
  SessionTerminate(m, call);
}

void MemberLeaveCompleted(QelXmppConferenceMemberListener* listener) {
  MemberGone(SessionOfMember(listener), QEL_XMPPROOMSESSION_Leaving, nullptr);
}

void MemberTerminated(QelXmppConferenceMemberListener* listener, QelInt reason) {
  const QelInt mapped = SessionTerminationReason(reason);
  MemberGone(SessionOfMember(listener), QEL_XMPPROOMSESSION_Connected, &mapped);
}

void MemberSourcesAdded(QelXmppConferenceMemberListener* listener, const QelVector_QelSessionSource* sources) {
  QelXmppMembership* m = SessionOfMember(listener);
  SessionTellRoom(m, [m, sources](QelRoomListener* l) {
    l->functions->sourcesChanged(l, &m->room.signaling, sources, nullptr, nullptr);
  });
}

void MemberSourcesChanged(QelXmppConferenceMemberListener* listener, const QelVector_QelSessionSource* complete,
                          const QelVector_QelSessionSource* updates, const QelVector_QelSessionSource* cleared) {
  QelXmppMembership* m = SessionOfMember(listener);
  SessionTellRoom(m, [m, complete, updates, cleared](QelRoomListener* l) {
    l->functions->sourcesChanged(l, &m->room.signaling, complete, updates, cleared);
  });
}

void MemberSelected(QelXmppConferenceMemberListener* listener, const QelString* ids, QelUint count) {
  QelXmppMembership* m = SessionOfMember(listener);
  SessionTellRoom(m, [m, ids, count](QelRoomListener* l) {
    l->functions->selectedParticipantsChanged(l, &m->room.signaling, ids, count);
  });
}

// Mesh rosters, generic data and member keep-alives mean nothing to rooms.
void MemberSetMeshRoster(QelXmppConferenceMemberListener*) {
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "QelXmppMembershipSetMeshRoster");
}
void MemberModifyMeshRoster(QelXmppConferenceMemberListener*) {
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "QelXmppMembershipModifyMeshRoster");
}
void MemberGenericData(QelXmppConferenceMemberListener*) {
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "QelXmppMembershipGenericDataReceived");
}
void MemberAlive(QelXmppConferenceMemberListener*) {
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "QelXmppMembershipConfMembershipAlive");
}

// The member while connected, with a reference; null otherwise.
QelXmppConferenceMember* SessionConnectedMember(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  QelXmppConferenceMember* member = m->session == QEL_XMPPROOMSESSION_Connected ? SessionTakeMember(m) : nullptr;
  QelMutexUnlock(&m->lock);
  return member;
}

template <class Call>
QelBool SessionForward(QelRoomSignalingInterface* signaling, Call call) {
  QelXmppConferenceMember* member = SessionConnectedMember(signaling);
  if (member == nullptr) return false;
  const QelBool result = call(member);
  QelRefCountDecrement(member->refCount);
  return result;
}

// A setting kept for a member that joins later and passed to a connected one.
template <class Store, class Call>
QelBool SessionSetting(QelRoomSignalingInterface* signaling, Store store, Call call) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  store(m);
  QelMutexUnlock(&m->lock);
  SessionForward(signaling, [&call](QelXmppConferenceMember* member) {
    call(member);
    return true;
  });
  return true;
}

// The mode, flag and value: one stored number and its member operation.
QelBool SessionIntSetting(QelRoomSignalingInterface* signaling, QelInt QelXmppMembership::*field, QelInt value,
                          void (*QelXmppConferenceMemberFunctions::*slot)(QelXmppConferenceMember*, QelInt)) {
  return SessionSetting(
      signaling, [field, value](QelXmppMembership* m) { m->*field = value; },
      [slot, value](QelXmppConferenceMember* member) { (member->functions->*slot)(member, value); });
}

}  // namespace

const QelCallListenerFunctions QelXmppMembershipSessionListenerFunctions = {
    &SessionAccepted,     &SessionTerminated,   &SessionEndedSlot, &SessionRemoteUpdated, &SessionUpdateAnswered,
    &SessionShowReceived, &SessionHideReceived, &SessionReserved,  &SessionAlive,         &SessionWatchdog,
};

const QelXmppConferenceMemberListenerFunctions QelXmppMembershipMemberListenerFunctions = {
    &MemberJoinCompleted, &MemberLeaveCompleted, &MemberTerminated,       &MemberSourcesAdded, &MemberSourcesChanged,
    &MemberSelected,      &MemberSetMeshRoster,  &MemberModifyMeshRoster, &MemberGenericData,  &MemberAlive,
};

void QelXmppMembershipEndConferenceLocked(QelXmppMembership* m) {
  switch (m->session) {
    case QEL_XMPPROOMSESSION_WaitConnected:
    case QEL_XMPPROOMSESSION_GettingConf:
    case QEL_XMPPROOMSESSION_WaitStart: m->session = QEL_XMPPROOMSESSION_Idle; break;
    case QEL_XMPPROOMSESSION_Initiating: {
      m->session = QEL_XMPPROOMSESSION_Terminating;
      QelCallSignalingInterface* call = SessionTakeCall(m);
      QelMutexUnlock(&m->lock);
      SessionTerminate(m, call);
      return;
    }
    case QEL_XMPPROOMSESSION_Joining:
    case QEL_XMPPROOMSESSION_Connected: {
      m->session = QEL_XMPPROOMSESSION_Leaving;
      m->terminationReason = 0;
      m->mediaWanted = false;
      QelXmppConferenceMember* member = SessionTakeMember(m);
      QelMutexUnlock(&m->lock);
      if (member != nullptr) {
        member->functions->leave(member);
        QelRefCountDecrement(member->refCount);
      }
      return;
    }
    default: break;
  }
  QelMutexUnlock(&m->lock);
}

void QelXmppMembershipReleaseConference(QelXmppMembership* m) {
  if (m->member != nullptr) {
    m->member->functions->stop(m->member);
    QelRefCountDecrement(m->member->refCount);
    m->member = nullptr;
  }
  if (m->call != nullptr) {
    m->call->functions->stop(m->call);
    QelRefCountDecrement(m->call->refCount);
    m->call = nullptr;
  }
}

QelBool QelXmppMembershipEnableMedia(QelRoomSignalingInterface* signaling, const QelSessionDescription* local,
                                     const QelMediaReflector*) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  if (m->session != QEL_XMPPROOMSESSION_WaitStart) {
    QelMutexUnlock(&m->lock);
    return true;
  }
  QelString reflector;
  QelStringConstructCStr(&reflector, m->reflector.c_str(), m->allocator);
  QelCallSignalingInterface* call = m->host.functions->createJingleSession(m->host.object, &reflector);
  QelStringDestruct(&reflector);
  if (call == nullptr) {
    QelMutexUnlock(&m->lock);
    return true;
  }
  m->call = call;
  const std::string name = m->displayName.empty() ? m->nickname : m->displayName;
  m->session = QEL_XMPPROOMSESSION_Initiating;
  m->mediaWanted = true;
  QelRefCountIncrement(call->refCount);
  QelVector_QelSessionProperty identities;
  const bool withIdentities = QelVector_QelSessionPropertySize(&m->sessionProperties) > 0 &&
                              QelVector_QelSessionPropertyConstructCopy(&identities, &m->sessionProperties) != nullptr;
  QelMutexUnlock(&m->lock);
  call->functions->setLocalName(call, name.c_str());
  if (withIdentities) {
    call->functions->setLocalIdentities(call, &identities);
    QelVector_QelSessionPropertyDestruct(&identities);
  }
  if (local != nullptr) call->functions->setLocalCapabilities(call, local);
  if (!call->functions->initiate(call, &m->sessionListener.listener)) {
    // The session stopped without a word: it ends here, as a failed start.
    QelMutexLock(&m->lock);
    if (m->call == call) {
      m->session = QEL_XMPPROOMSESSION_Terminating;
      SessionEnded(m);
    } else {
      QelMutexUnlock(&m->lock);
    }
  }
  QelRefCountDecrement(call->refCount);
  return true;
}

QelBool QelXmppMembershipDisableMediaSession(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  m->mediaWanted = false;
  switch (m->session) {
    case QEL_XMPPROOMSESSION_Initiating:
    case QEL_XMPPROOMSESSION_Joining: m->failureReason = 0; break;
    case QEL_XMPPROOMSESSION_Connected: {
      m->session = QEL_XMPPROOMSESSION_Leaving;
      m->terminationReason = 0;
      QelXmppConferenceMember* member = SessionTakeMember(m);
      QelMutexUnlock(&m->lock);
      if (member != nullptr) {
        member->functions->leave(member);
        QelRefCountDecrement(member->refCount);
      }
      return true;
    }
    default: break;
  }
  QelMutexUnlock(&m->lock);
  return true;
}

QelBool QelXmppMembershipGetConferenceProperties(QelRoomSignalingInterface* signaling,
                                                 QelVector_QelSessionProperty* properties) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  QelCallSignalingInterface* call = m->session == QEL_XMPPROOMSESSION_Connected ? SessionTakeCall(m) : nullptr;
  QelMutexUnlock(&m->lock);
  if (call == nullptr) return false;
  call->functions->getRemoteIdentities(call, properties);
  QelRefCountDecrement(call->refCount);
  return true;
}

QelBool QelXmppMembershipSetLocalCapabilities(QelRoomSignalingInterface* signaling,
                                              const QelSessionDescription* local) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool live = m->session >= QEL_XMPPROOMSESSION_Initiating && m->session <= QEL_XMPPROOMSESSION_Connected;
  QelCallSignalingInterface* call = live ? SessionTakeCall(m) : nullptr;
  QelMutexUnlock(&m->lock);
  if (call == nullptr) return false;
  call->functions->setLocalCapabilities(call, local);
  QelRefCountDecrement(call->refCount);
  return true;
}

QelBool QelXmppMembershipShowSource(QelRoomSignalingInterface* signaling, const QelSourceDescription* source,
                                    const QelShowParameters* parameters) {
  return SessionForward(signaling, [source, parameters](QelXmppConferenceMember* member) {
    return member->functions->showSource(member, source, parameters);
  });
}

QelBool QelXmppMembershipHideSource(QelRoomSignalingInterface* signaling, const QelSourceDescription* source) {
  return SessionForward(
      signaling, [source](QelXmppConferenceMember* member) { return member->functions->hideSource(member, source); });
}

QelBool QelXmppMembershipShowSourceAuto(QelRoomSignalingInterface* signaling, const QelSourceDescription* source) {
  return SessionForward(signaling, [source](QelXmppConferenceMember* member) {
    return member->functions->showSourceAuto(member, source);
  });
}

QelBool QelXmppMembershipShow(QelRoomSignalingInterface* signaling, const QelRoomShowTarget* target, QelBool flag1,
                              QelBool flag2, const QelShowParameters* parameters, QelInt value1, QelInt value2) {
  return SessionForward(signaling, [=](QelXmppConferenceMember* member) {
    return member->functions->show(member, target, flag1, flag2, parameters, value1, value2);
  });
}

QelBool QelXmppMembershipSetMaxAudioSources(QelRoomSignalingInterface* signaling, QelUint count) {
  return SessionSetting(
      signaling, [count](QelXmppMembership* m) { m->maxAudioSources = count; },
      [count](QelXmppConferenceMember* member) { member->functions->setMaxAudioSources(member, count); });
}

QelBool QelXmppMembershipSetConferenceMode(QelRoomSignalingInterface* signaling, QelInt mode) {
  return SessionIntSetting(signaling, &QelXmppMembership::conferenceMode, mode,
                           &QelXmppConferenceMemberFunctions::setMode);
}

QelBool QelXmppMembershipSetConferenceFlag(QelRoomSignalingInterface* signaling, QelInt flag) {
  return SessionIntSetting(signaling, &QelXmppMembership::conferenceFlag, flag,
                           &QelXmppConferenceMemberFunctions::setFlag);
}

QelBool QelXmppMembershipSetConferenceValue(QelRoomSignalingInterface* signaling, QelInt value) {
  return SessionIntSetting(signaling, &QelXmppMembership::conferenceValue, value,
                           &QelXmppConferenceMemberFunctions::setValue);
}

QelBool QelXmppMembershipSetSourceLists(QelRoomSignalingInterface* signaling, const QelVector_QelString* add,
                                        const QelVector_QelString* remove) {
  SessionForward(signaling, [add, remove](QelXmppConferenceMember* member) {
    member->functions->setSourceLists(member, add, remove);
    return true;
  });
  return true;
}

QelBool QelXmppMembershipSetMediaState(QelRoomSignalingInterface* signaling, const QelMediaState* state) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (state == nullptr) return false;
  QelMutexLock(&m->lock);
  QelMediaStateMerge(&m->mediaState, state);
  const QelMediaState merged = m->mediaState;
  QelXmppConferenceMember* member = SessionTakeMember(m);
  QelMutexUnlock(&m->lock);
  if (member == nullptr) return true;
  const QelBool result = member->functions->setMediaState(member, &merged);
  QelRefCountDecrement(member->refCount);
  return result;
}

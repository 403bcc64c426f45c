// The conference view a local participant runs over a call whose far end
// is a conference: the view's reports become the participant's callbacks,
// its failures end the call, and the conference requests of the
// application reach the view's session while the call is CONNECTED.
#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "Os/QelRefCount.h"
#include "Session/QelMediaState.h"

#include <cstring>

namespace {

QelLocalParticipant* LocalParticipantConferenceOwner(void* owner) { return static_cast<QelLocalParticipant*>(owner); }

void LocalParticipantConferenceJoinFinished(QelClientConference*, QelInt failed, void* owner) {
  QelLocalParticipant* p = LocalParticipantConferenceOwner(owner);
  if (failed != 0) {
    QelLocalParticipantEnd(p, true, QelLocalParticipantMapJoinFailure(static_cast<QelUint>(failed)));
    return;
  }
  QelMutexLock(&p->lock);
  const QelBool outgoing = p->outgoing;
  QelMutexUnlock(&p->lock);
  if (outgoing) QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::callConnected, static_cast<QelBool>(true));
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::conferenceJoined);
}

// The leave asked for by the disconnection finished: the call goes now.
void LocalParticipantConferenceLeft(QelClientConference*, QelInt, void* owner) {
  QelLocalParticipant* p = LocalParticipantConferenceOwner(owner);
  QelLocalParticipantConferenceStopped(p);
  QelLocalParticipantReleaseCall(p);
}

void LocalParticipantConferenceEnded(QelClientConference*, QelInt reason, void* owner) {
  QelLocalParticipantEnd(LocalParticipantConferenceOwner(owner), true,
                         QelLocalParticipantMapConferenceEnd(static_cast<QelUint>(reason)));
}

template <void (*QelLocalParticipantCallbacks::*Slot)(QelLocalParticipant*, const QelRemoteParticipant*, void*)>
void LocalParticipantConferenceParticipant(QelClientConference*, const QelRemoteParticipant* participant, void* owner) {
  QelLocalParticipantRaise(LocalParticipantConferenceOwner(owner), Slot, participant);
}

template <void (*QelLocalParticipantCallbacks::*Slot)(QelLocalParticipant*, const QelSourceDescription*,
                                                      const QelRemoteSource*, void*)>
void LocalParticipantConferenceSource(QelClientConference*, const QelRemoteSource* source, void* owner) {
  QelLocalParticipantRaise(LocalParticipantConferenceOwner(owner), Slot, QelRemoteSourceGetSourceDescription(source),
                           source);
}

void LocalParticipantConferenceSelection(QelClientConference*, const QelRemoteParticipant* participants,
                                         const QelInt* oldPositions, const QelInt* newPositions, QelSizeT changes,
                                         QelSizeT selectionCount, void* owner) {
  QelLocalParticipantRaise(LocalParticipantConferenceOwner(owner), &QelLocalParticipantCallbacks::selectionChanged,
                           participants, oldPositions, newPositions, changes, selectionCount);
}

void LocalParticipantConferenceNotice(QelClientConference*, QelInt v1, QelInt, QelInt v3, QelInt v4, void* owner) {
  QelLocalParticipantRaise(LocalParticipantConferenceOwner(owner), &QelLocalParticipantCallbacks::conferenceNotice, v1,
                           v3, v4);
}

constexpr QelClientConferenceCallbacks kLocalParticipantConferenceCallbacks = {
    LocalParticipantConferenceJoinFinished,
    LocalParticipantConferenceLeft,
    LocalParticipantConferenceEnded,
    LocalParticipantConferenceParticipant<&QelLocalParticipantCallbacks::participantAdded>,
    LocalParticipantConferenceParticipant<&QelLocalParticipantCallbacks::participantRemoved>,
    LocalParticipantConferenceParticipant<&QelLocalParticipantCallbacks::participantUpdated>,
    LocalParticipantConferenceSource<&QelLocalParticipantCallbacks::remoteSourceAdded>,
    LocalParticipantConferenceSource<&QelLocalParticipantCallbacks::remoteSourceRemoved>,
    LocalParticipantConferenceSource<&QelLocalParticipantCallbacks::remoteSourceUpdated>,
    LocalParticipantConferenceSelection,
    LocalParticipantConferenceNotice,
};

// Only a CONNECTED call gets a conference-control session.
QelConferenceControlSession* LocalParticipantConferenceProvide(const char* name, void* context) {
  auto* p = static_cast<QelLocalParticipant*>(context);
  QelMutexLock(&p->lock);
  QelUserSignalingInterface* user = p->user;
  QelCallSignalingInterface* call = p->call;
  const QelBool connected =
      p->progress.state == QEL_LOCALPARTICIPANTSTATE_Connected && user != nullptr && call != nullptr;
  if (connected) {
    QelRefCountIncrement(user->refCount);
    QelRefCountIncrement(call->refCount);
  }
  QelMediaState state = p->mediaState;
  QelMutexUnlock(&p->lock);
  if (!connected) return nullptr;
  QelConferenceControlSession* session = user->functions->createConferenceControl(user, call, 0, 0, name, 0);
  QelRefCountDecrement(call->refCount);
  QelRefCountDecrement(user->refCount);
  if (session != nullptr) {
    session->functions->setMode(session, 2);
    session->functions->sendMediaState(session, &state);
  }
  return session;
}

// The view's session with a reference, under a unit of the participant's
// while CONNECTED; null otherwise (and no unit taken).
QelConferenceControlSession* LocalParticipantConferenceSession(QelLocalParticipant* p) {
  if (!QelLocalParticipantBeginConnectedOperation(p)) return nullptr;
  QelMutexLock(&p->lock);
  QelClientConference* conference = p->conference;
  QelMutexUnlock(&p->lock);
  QelConferenceControlSession* session = nullptr;
  if (conference != nullptr) {
    QelMutexLock(&conference->lock);
    session = conference->session;
    if (session != nullptr) QelRefCountIncrement(session->refCount);
    QelMutexUnlock(&conference->lock);
  }
  if (session == nullptr) QelLocalParticipantEndOperation(p);
  return session;
}

void LocalParticipantConferenceSessionDone(QelLocalParticipant* p, QelConferenceControlSession* session) {
  QelRefCountDecrement(session->refCount);
  QelLocalParticipantEndOperation(p);
}

// Runs `body` on the view while CONNECTED with one, under a unit.
template <class Body>
auto LocalParticipantWithConference(QelLocalParticipant* p, Body body) -> decltype(body(nullptr)) {
  if (!QelLocalParticipantBeginConnectedOperation(p)) return {};
  QelMutexLock(&p->lock);
  QelClientConference* conference = p->conference;
  QelMutexUnlock(&p->lock);
  // The view stays until the return to IDLE, which this unit holds off.
  auto result = conference != nullptr ? body(conference) : decltype(body(nullptr)){};
  QelLocalParticipantEndOperation(p);
  return result;
}

void LocalParticipantSetMediaStateValue(QelLocalParticipant* p, QelUint8 QelMediaState::*value,
                                        QelUint8 QelMediaState::*present, QelUint8 set) {
  QelMediaState change;
  QelMediaStateClear(&change);
  change.*value = set;
  change.*present = 1;
  QelMutexLock(&p->lock);
  QelMediaStateMerge(&p->mediaState, &change);
  QelMutexUnlock(&p->lock);
  QelConferenceControlSession* session = LocalParticipantConferenceSession(p);
  if (session == nullptr) return;
  session->functions->sendMediaState(session, &change);
  LocalParticipantConferenceSessionDone(p, session);
}

}  // namespace

QelBool QelLocalParticipantStartConference(QelLocalParticipant* participant, const char* name) {
  QelLocalParticipant* p = participant;
  auto* conference = static_cast<QelClientConference*>(QelAllocatorAllocate(p->allocator, sizeof(QelClientConference)));
  if (conference == nullptr) return false;
  if (QelClientConferenceConstruct(conference, name, &kLocalParticipantConferenceCallbacks, p,
                                   LocalParticipantConferenceProvide, p, &p->sessionMedia.media, &p->remoteSourceOwner,
                                   p->allocator) == nullptr) {
    QelAllocatorDeallocate(p->allocator, conference, sizeof *conference);
    return false;
  }
  QelMutexLock(&p->lock);
  p->conference = conference;
  QelMutexUnlock(&p->lock);
  return QelClientConferenceStart(conference);
}

void QelLocalParticipantDestroyConference(QelLocalParticipant* participant, QelClientConference* conference) {
  if (conference == nullptr) return;
  QelClientConferenceDestruct(conference);
  QelAllocatorDeallocate(participant->allocator, conference, sizeof *conference);
}

QelBool QelLocalParticipantGetParticipants(QelLocalParticipant* participant,
                                           QelVector_QelRemoteParticipant* participants) {
  QelLocalParticipant* p = participant;
  if (!QelLocalParticipantBeginConnectedOperation(p)) return false;
  QelMutexLock(&p->lock);
  QelClientConference* conference = p->conference;
  QelBool done = conference == nullptr && p->peer.ref != nullptr;
  if (done) done = QelVector_QelRemoteParticipantPushBack(participants, &p->peer);
  QelMutexUnlock(&p->lock);
  if (conference != nullptr) done = QelClientConferenceGetParticipants(conference, participants);
  QelLocalParticipantEndOperation(p);
  return done;
}

QelRemoteParticipant* QelLocalParticipantFindParticipant(QelLocalParticipant* participant, const char* id,
                                                         QelRemoteParticipant* found) {
  QelLocalParticipant* p = participant;
  if (!QelLocalParticipantBeginConnectedOperation(p)) return nullptr;
  QelMutexLock(&p->lock);
  QelClientConference* conference = p->conference;
  QelRemoteParticipant* result = nullptr;
  if (conference == nullptr && p->peer.ref != nullptr && std::strcmp(QelRemoteParticipantGetId(&p->peer), id) == 0) {
    QelSharedPtr_QelRemoteParticipantImplConstructCopy(found, &p->peer);
    result = found;
  }
  QelMutexUnlock(&p->lock);
  if (conference != nullptr) result = QelClientConferenceFindParticipant(conference, id, found);
  QelLocalParticipantEndOperation(p);
  return result;
}

QelBool QelLocalParticipantIsConference(QelLocalParticipant* participant, QelBool* offered) {
  QelMutexLock(&participant->lock);
  const QelBool connected = participant->progress.state == QEL_LOCALPARTICIPANTSTATE_Connected;
  if (connected) *offered = participant->conferenceOffered;
  QelMutexUnlock(&participant->lock);
  return connected;
}

QelBool QelLocalParticipantGetConferenceName(QelLocalParticipant* participant, char* buffer, QelSizeT size) {
  if (size == 0) return false;
  return LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    const char* name = QelStringCStr(&conference->name);
    const QelSizeT length = std::strlen(name) < size - 1 ? std::strlen(name) : size - 1;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return true;
  });
}

QelBool QelLocalParticipantSelect(QelLocalParticipant* participant, const QelVector_QelString* add,
                                  const QelVector_QelString* remove) {
  return LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    return QelClientConferenceSelect(conference, add, remove);
  });
}

void QelLocalParticipantSetMaxSelected(QelLocalParticipant* participant, QelUint count) {
  LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    QelClientConferenceSetMaxSelected(conference, count);
    return true;
  });
}

void QelLocalParticipantSetSelectionMode(QelLocalParticipant* participant, QelInt mode) {
  LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    QelClientConferenceSetSelectionMode(conference, mode);
    return true;
  });
}

QelBool QelLocalParticipantConferenceRequestWithResult(QelLocalParticipant* participant, QelInt value) {
  return LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    return QelClientConferenceRequestWithResult(conference, value);
  });
}

void QelLocalParticipantConferenceRequest(QelLocalParticipant* participant, QelInt value) {
  LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    QelClientConferenceRequest(conference, value);
    return true;
  });
}

QelBool QelLocalParticipantConferenceControl(QelLocalParticipant* participant, QelInt v1, QelInt v2, QelInt v3,
                                             QelInt v4, QelInt v5, QelInt v6) {
  return LocalParticipantWithConference(participant, [&](QelClientConference* conference) -> QelBool {
    return QelClientConferenceControl(conference, v1, v2, v3, v4, v5, v6);
  });
}

QelInt QelLocalParticipantSendChatMessage(QelLocalParticipant* participant, const QelRemoteParticipant* recipient,
                                          QelInt value, const char* text) {
  QelConferenceControlSession* session = LocalParticipantConferenceSession(participant);
  if (session == nullptr) return 2;
  const QelString* to = recipient != nullptr ? QelRemoteParticipantGetIdString(recipient) : nullptr;
  const QelBool sent = session->functions->sendMessage != nullptr &&
                       session->functions->sendMessage(session, 0, to, value, text, std::strlen(text));
  LocalParticipantConferenceSessionDone(participant, session);
  return sent ? 0 : 3;
}

void QelLocalParticipantSetMediaState1(QelLocalParticipant* participant, QelUint8 value) {
  LocalParticipantSetMediaStateValue(participant, &QelMediaState::value1, &QelMediaState::value1Present, value);
}

void QelLocalParticipantSetMediaState2(QelLocalParticipant* participant, QelUint8 value) {
  LocalParticipantSetMediaStateValue(participant, &QelMediaState::value2, &QelMediaState::value2Present, value);
}

void QelLocalParticipantSetMediaState3(QelLocalParticipant* participant, QelUint8 value) {
  LocalParticipantSetMediaStateValue(participant, &QelMediaState::value3, &QelMediaState::value3Present, value);
}

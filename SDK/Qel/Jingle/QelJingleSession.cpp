#include "Jingle/QelJingleSession.h"

#include "Jingle/Private/QelJingleSessionParts.h"
#include "Jingle/QelJingleTranslation.h"
#include "Os/QelLog.h"

#include <cstddef>
#include <new>
#include <string>

using qel::jingle::SessionLock;

namespace qel::jingle {

QelInt SessionCategory() {
  const QelInt found = QelLogCategoryFind("QelJingleSession");
  return found >= 0 ? found : QelLogRegisterCategory("QelJingleSession", "Jingle Session");
}

const char* SessionStateName(QelJingleSessionState state) {
  constexpr const char* kNames[] = {"idle", "initiating", "wait local accept", "active", "terminating", "terminated"};
  return state >= 0 && state <= QEL_JINGLESESSIONSTATE_Terminated ? kNames[state] : "?";
}

const char* SessionUpdateStateName(QelJingleSessionUpdateState state) {
  constexpr const char* kNames[] = {"idle", "initiating", "wait local answer", "wait local accept",
                                    "wait remote accept"};
  return state >= 0 && state <= QEL_JINGLESESSIONUPDATESTATE_WaitRemoteAccept ? kNames[state] : "?";
}

void SessionNotify(QelJingleSession* session, const std::function<void(QelCallListener*)>& call) {
  QelCallListener* listener = nullptr;
  {
    SessionLock lock(session);
    listener = session->listener;
  }
  if (listener == nullptr || !QelUsageGuardAcquire(&session->listenerGuard)) return;
  call(listener);
  QelUsageGuardRelease(&session->listenerGuard);
}

void SessionDoTerminate(QelJingleSession* session, QelSessionTerminateReason reason, bool report) {
  QelJingleSessionState previous;
  {
    SessionLock lock(session);
    previous = session->state;
    if (previous == QEL_JINGLESESSIONSTATE_Terminated) return;
    session->state = QEL_JINGLESESSIONSTATE_Terminated;
  }
  const bool completed = previous == QEL_JINGLESESSIONSTATE_Terminating;
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Terminating session. reason:%s. (%s %s) %s",
                         QelSessionTerminateReasonToString(reason), report ? "reporting" : "not reporting",
                         completed ? "terminate completed" : "terminated", QelStringCStr(&session->logTag));
  if (report) {
    QelCallSignalingInterface* iface = &session->callInterface;
    SessionNotify(session, [&](QelCallListener* listener) {
      if (completed)
        listener->functions->ended(listener, iface);
      else
        listener->functions->terminated(listener, iface, reason);
    });
  }
  session->host->functions->unregisterCall(session->host, &session->sid);
}

bool SessionTakePostponed(QelJingleSession* session, QelSessionDescription* capabilities) {
  if (!session->reinitiatePostponed) return false;
  session->reinitiatePostponed = false;
  QelSessionDescriptionConstruct(capabilities, session->allocator);
  QelSessionDescriptionSwap(capabilities, &session->postponedCapabilities);
  return true;
}

bool SessionTranslate(QelJingleSession* session, const QelJingle* jingle, QelSessionDescription* description,
                      QelVector_QelString* names) {
  const QelJingleSequence* sequence = QelJingleGetSequence(jingle);
  return QelSessionDescriptionConstructFromJingle(description,
                                                  sequence != nullptr ? QelJingleSequenceGetContent(sequence) : nullptr,
                                                  names, session->transports, false, session->allocator) != nullptr;
}

}  // namespace qel::jingle

namespace {

using qel::jingle::SessionDoTerminate;
using qel::jingle::SessionNotify;
using qel::jingle::SessionStateName;

QelJingleSession* JingleSessionOf(QelCallSignalingInterface* iface) {
  return reinterpret_cast<QelJingleSession*>(reinterpret_cast<char*>(iface) -
                                             offsetof(QelJingleSession, callInterface));
}

// The members after the lock and the listener guard, each destructible as
// soon as it is built empty.
void JingleSessionDestructMembers(QelJingleSession* session) {
  QelStringDestruct(&session->logTag);
  QelVector_QelSessionPropertyDestruct(&session->remoteIdentities);
  QelVector_QelSessionPropertyDestruct(&session->localIdentities);
  QelStringDestruct(&session->remoteAddress);
  if (session->hasContact) QelContactDestruct(&session->contact);
  QelStringDestruct(&session->remoteName);
  QelStringDestruct(&session->localName);
  QelVector_QelStringDestruct(&session->remoteContentNames);
  QelSessionDescriptionDestruct(&session->postponedCapabilities);
  QelSessionDescriptionDestruct(&session->remoteCapabilities);
  QelSessionDescriptionDestruct(&session->localCapabilities);
  QelStringDestruct(&session->localAddress);
  QelStringDestruct(&session->sid);
}

void JingleSessionFree(QelJingleSession* session) {
  QelAllocator* allocator = session->allocator;
  QelUsageGuardDestruct(&session->listenerGuard);
  QelRefCountDestruct(&session->refCount);
  QelMutexDestruct(&session->lock);
  session->~QelJingleSession();
  QelAllocatorDeallocate(allocator, session, sizeof *session);
}

void JingleSessionDelete(QelRefCount* count) {
  auto* session =
      reinterpret_cast<QelJingleSession*>(reinterpret_cast<char*>(count) - offsetof(QelJingleSession, refCount));
  JingleSessionDestructMembers(session);
  JingleSessionFree(session);
}

// Holds a jingle element for a scope.
struct JingleSessionMessage {
  JingleSessionMessage(QelJingleSession* session, QelJingleAttrsAction action) {
    built = QelJingleConstructDefault(&jingle, session->allocator) != nullptr;
    built =
        built && QelJingleSetAction(&jingle, action) != nullptr && QelJingleSetSid(&jingle, &session->sid) != nullptr;
  }
  ~JingleSessionMessage() { QelJingleDestruct(&jingle); }
  JingleSessionMessage(const JingleSessionMessage&) = delete;
  JingleSessionMessage& operator=(const JingleSessionMessage&) = delete;

  QelJingle jingle;
  bool built = false;
};

bool JingleSessionSetContents(QelJingle* jingle, const QelSessionDescription* capabilities,
                              const QelVector_QelString* names, QelAllocator* allocator) {
  QelVector_QelJingleContent contents;
  if (QelVector_QelJingleContentConstructFromGeneric(&contents, capabilities, names, allocator) == nullptr) return true;
  const bool set = QelJingleSetContent(jingle, &contents) != nullptr;
  QelVector_QelJingleContentDestruct(&contents);
  return set;
}

// The session-level part of session-initiate and session-accept, under the lock.
bool JingleSessionSetSessionParts(QelJingleSession* session, QelJingle* jingle) {
  bool built =
      JingleSessionSetContents(jingle, &session->localCapabilities, &session->remoteContentNames, session->allocator);
  QelJingleConferenceInfo info;
  if (built && QelJingleConferenceInfoConstructDefault(&info, session->allocator) != nullptr) {
    built = QelJingleConferenceInfoSetIsfocus(&info, session->localCapabilities.focus) != nullptr &&
            QelJingleSetConferenceInfo(jingle, &info) != nullptr;
    QelJingleConferenceInfoDestruct(&info);
  }
  if (built && QelStringLength(&session->localName) != 0)
    built = QelJingleSetName(jingle, &session->localName) != nullptr;
  if (built && session->localIdentities.begin != session->localIdentities.end) {
    QelVector_QelProtocolIdentity identities;
    QelVector_QelProtocolIdentityConstructDefault(&identities, session->allocator);
    for (const QelSessionProperty* property = session->localIdentities.begin;
         built && property != session->localIdentities.end; ++property) {
      QelProtocolIdentity identity;
      built = QelProtocolIdentityConstructWithNameVersion(&identity, &property->name, &property->value,
                                                          session->allocator) != nullptr;
      if (!built) break;
      built = QelVector_QelProtocolIdentityPushBack(&identities, &identity);
      QelProtocolIdentityDestruct(&identity);
    }
    built = built && QelJingleSetId(jingle, &identities) != nullptr;
    QelVector_QelProtocolIdentityDestruct(&identities);
  }
  return built;
}

}  // namespace

// Defined with the incoming half: the results of our requests.
void QelJingleSessionOnInitiateAck(void* context, QelJingleResultKind kind, const char* errorCondition);
void QelJingleSessionOnAcceptAck(void* context, QelJingleResultKind kind, const char* errorCondition);
void QelJingleSessionContentAddRemoveModifyAck(void* context, QelJingleResultKind kind, const char* errorCondition);
void QelJingleSessionOnTerminateAck(void* context, QelJingleResultKind kind, const char* errorCondition);

namespace {

bool JingleSessionSendIq(QelJingleSession* session, const QelJingle* jingle, QelJingleResultHandler handler) {
  const QelString* from = QelStringLength(&session->localAddress) != 0 ? &session->localAddress : nullptr;
  // The pending result holds a reference until its handler has run.
  if (handler != nullptr) QelRefCountIncrement(&session->refCount);
  const bool sent =
      session->host->functions->sendIq(session->host, from, &session->remoteAddress, jingle, handler, session);
  if (!sent && handler != nullptr) QelRefCountDecrement(&session->refCount);
  return sent;
}

// session-initiate (initiator: our address) or session-accept (responder).
bool JingleSessionSendSessionLevel(QelJingleSession* session, bool initiate) {
  JingleSessionMessage message(
      session, initiate ? QEL_JINGLEATTRSACTION_session_initiate : QEL_JINGLEATTRSACTION_session_accept);
  bool built = message.built;
  {
    SessionLock lock(session);
    QelString self;
    QelStringConstructDefault(&self, session->allocator);
    const bool known = QelStringLength(&session->localAddress) != 0
                           ? QelStringAssign(&self, &session->localAddress) != nullptr
                           : session->host->functions->getLocalAddress(session->host, &self);
    if (built && known)
      built = (initiate ? QelJingleSetInitiator(&message.jingle, &self)
                        : QelJingleSetResponder(&message.jingle, &self)) != nullptr;
    QelStringDestruct(&self);
    built = built && JingleSessionSetSessionParts(session, &message.jingle);
  }
  return built && JingleSessionSendIq(session, &message.jingle,
                                      initiate ? QelJingleSessionOnInitiateAck : QelJingleSessionOnAcceptAck);
}

bool JingleSessionSendInitiate(QelJingleSession* session) {
  const bool sent = JingleSessionSendSessionLevel(session, true);
  if (sent)
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent an initiate. %s", QelStringCStr(&session->logTag));
  else
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as SendInitiate failed. %s",
                           QelStringCStr(&session->logTag));
  return sent;
}

bool JingleSessionSendAccept(QelJingleSession* session) {
  if (JingleSessionSendSessionLevel(session, false)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent an accept. %s", QelStringCStr(&session->logTag));
  } else {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as SendAccept failed. %s",
                           QelStringCStr(&session->logTag));
    SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, true);
  }
  return true;
}

// Drops the peer's media lines of the contents these local lines name.
void JingleSessionForgetRemoteMedia(QelJingleSession* session, const QelVector_QelMediaDescription* media) {
  for (const QelMediaDescription* gone = media->begin; gone != media->end; ++gone) {
    for (QelMediaDescription* remote = session->remoteCapabilities.media.begin;
         remote != session->remoteCapabilities.media.end; ++remote) {
      if (remote->id != gone->id) continue;
      QelVector_QelMediaDescriptionErase(&session->remoteCapabilities.media, remote);
      break;
    }
  }
}

bool JingleSessionSendContentUpdate(QelJingleSession* session, QelJingleAttrsAction action,
                                    const QelVector_QelSourceDescription* sources,
                                    const QelVector_QelMediaDescription* media) {
  QelSessionDescription part;
  bool built = QelSessionDescriptionConstructFromParts(&part, sources, media, 0, false, session->allocator) != nullptr;
  JingleSessionMessage message(session, action);
  if (built) {
    {
      SessionLock lock(session);
      built = message.built &&
              JingleSessionSetContents(&message.jingle, &part, &session->remoteContentNames, session->allocator);
      // A removed content leaves the session for both parties: the peer's
      // answer will not name it again.
      if (built && action == QEL_JINGLEATTRSACTION_content_remove) JingleSessionForgetRemoteMedia(session, media);
    }
    QelSessionDescriptionDestruct(&part);
  }
  if (built && JingleSessionSendIq(session, &message.jingle, QelJingleSessionContentAddRemoveModifyAck)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent a %s. %s",
                           action == QEL_JINGLEATTRSACTION_content_add      ? "content-add"
                           : action == QEL_JINGLEATTRSACTION_content_remove ? "content-remove"
                                                                            : "content-modify",
                           QelStringCStr(&session->logTag));
    return true;
  }
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as SendContentAdd failed. %s",
                         QelStringCStr(&session->logTag));
  SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, true);
  return false;
}

bool JingleSessionSendTerminate(QelJingleSession* session) {
  JingleSessionMessage message(session, QEL_JINGLEATTRSACTION_session_terminate);
  bool built = message.built;
  QelJingleReasonElementChoice condition;
  if (built && QelJingleReasonElementChoiceConstructSuccess(&condition, 0, session->allocator) != nullptr) {
    QelJingleReasonElement reason;
    built = QelJingleReasonElementConstruct(&reason, &condition, session->allocator) != nullptr;
    if (built) {
      built = QelJingleSetReason(&message.jingle, &reason) != nullptr;
      QelJingleReasonElementDestruct(&reason);
    }
    QelJingleReasonElementChoiceDestruct(&condition);
  } else {
    built = false;
  }
  const bool sent = built && JingleSessionSendIq(session, &message.jingle, QelJingleSessionOnTerminateAck);
  if (sent)
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent a terminate. %s", QelStringCStr(&session->logTag));
  else
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as SendTerminate failed. %s",
                           QelStringCStr(&session->logTag));
  return sent;
}

bool JingleSessionSendShow(QelJingleSession* session, const QelString* sourceId, const QelShowParameters* parameters,
                           bool enable) {
  QelAllocator* allocator = session->allocator;
  JingleSessionMessage message(session, QEL_JINGLEATTRSACTION_session_info);
  QelJingleViewSource source;
  bool built = message.built && QelJingleViewSourceConstruct(&source, sourceId, allocator) != nullptr;
  if (!built) return false;
  built = QelJingleViewSourceSetEnable(&source, enable) != nullptr;
  if (built && parameters != nullptr && (parameters->presence & 0x3FF) != 0) {
    QelJingleViewParameters params;
    built = QelJingleViewParametersConstructDefault(&params, allocator) != nullptr;
    if (built) {
      const QelUint bits = parameters->presence;
      auto set = [&](QelUint bit, auto setter, QelUint value) {
        if ((bits & bit) != 0 && setter(&params, value) == nullptr) built = false;
      };
      set(QEL_SHOWPARAMETERS_WindowSize, QelJingleViewParametersSetWidth, parameters->windowSize.width);
      set(QEL_SHOWPARAMETERS_WindowSize, QelJingleViewParametersSetHeight, parameters->windowSize.height);
      set(QEL_SHOWPARAMETERS_FramesPerSec, QelJingleViewParametersSetFramerate, parameters->framesPerSec);
      set(QEL_SHOWPARAMETERS_PixelRate, QelJingleViewParametersSetPixelrate, parameters->pixelRate);
      set(QEL_SHOWPARAMETERS_Bandwidth, QelJingleViewParametersSetBandwidth, parameters->bandwidth);
      set(QEL_SHOWPARAMETERS_Preference, QelJingleViewParametersSetPreference, parameters->preference);
      set(QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, QelJingleViewParametersSetTsto,
          parameters->temporalSpatialTradeoff);
      set(QEL_SHOWPARAMETERS_MinWindowSize, QelJingleViewParametersSetMinWidth, parameters->minWindowSize.width);
      set(QEL_SHOWPARAMETERS_MinWindowSize, QelJingleViewParametersSetMinHeight, parameters->minWindowSize.height);
      set(QEL_SHOWPARAMETERS_MinFramesPerSec, QelJingleViewParametersSetMinFrameRate, parameters->minFramesPerSec);
      set(QEL_SHOWPARAMETERS_MinPixelRate, QelJingleViewParametersSetMinPixelRate, parameters->minPixelRate);
      set(QEL_SHOWPARAMETERS_MinBandwidth, QelJingleViewParametersSetMinBandwidth, parameters->minBandwidth);
      built = built && QelJingleViewSourceSetParams(&source, &params) != nullptr;
      QelJingleViewParametersDestruct(&params);
    }
  }
  QelVector_QelJingleViewSource sources;
  QelVector_QelJingleViewSourceConstructDefault(&sources, allocator);
  QelJingleView view;
  built = built && QelVector_QelJingleViewSourcePushBack(&sources, &source) &&
          QelJingleViewConstructDefault(&view, allocator) != nullptr;
  if (built) {
    built = QelJingleViewSetSource(&view, &sources) != nullptr && QelJingleSetView(&message.jingle, &view) != nullptr;
    QelJingleViewDestruct(&view);
  }
  QelVector_QelJingleViewSourceDestruct(&sources);
  QelJingleViewSourceDestruct(&source);
  if (built && JingleSessionSendIq(session, &message.jingle, nullptr)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent a view command. %s", QelStringCStr(&session->logTag));
  } else {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as view command failed. %s",
                           QelStringCStr(&session->logTag));
    SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, true);
  }
  return true;
}

// Which ids of `next` are new, gone or kept against `current`.
template <class Entry, class Same>
void JingleSessionSplit(const Entry* currentFirst, const Entry* currentLast, const Entry* nextFirst,
                        const Entry* nextLast, Same same, std::vector<const Entry*>* added,
                        std::vector<const Entry*>* removed, std::vector<const Entry*>* kept) {
  for (const Entry* entry = nextFirst; entry != nextLast; ++entry) {
    bool found = false;
    for (const Entry* old = currentFirst; !found && old != currentLast; ++old) found = same(old, entry);
    (found ? kept : added)->push_back(entry);
  }
  for (const Entry* old = currentFirst; old != currentLast; ++old) {
    bool found = false;
    for (const Entry* entry = nextFirst; !found && entry != nextLast; ++entry) found = same(old, entry);
    if (!found) removed->push_back(old);
  }
}

// The content a media line is written as, or "" when it cannot be written.
std::string JingleSessionContentText(const QelMediaDescription* media, QelAllocator* allocator) {
  QelJingleContent content;
  if (QelJingleContentConstructFromGeneric(&content, media, nullptr, "", allocator) == nullptr) return "";
  QelString text;
  QelStringConstructDefault(&text, allocator);
  std::string written;
  if (QelJingleContentSerialize(&content, "content", nullptr, "urn:xmpp:jingle:1", nullptr, 0, &text))
    written = QelStringCStr(&text);
  QelStringDestruct(&text);
  QelJingleContentDestruct(&content);
  return written;
}

// Whether a media line kept by a change is written as it was before: the
// peer need not hear of it. Every request of a change asks the peer for an
// answer, and one that arrives after the peer answered the first starts a
// change of its own.
bool JingleSessionMediaUnchanged(const QelSessionDescription* current, const QelMediaDescription* next,
                                 QelAllocator* allocator) {
  for (const QelMediaDescription* old = current->media.begin; old != current->media.end; ++old) {
    if (old->id != next->id) continue;
    const std::string before = JingleSessionContentText(old, allocator);
    return !before.empty() && before == JingleSessionContentText(next, allocator);
  }
  return false;
}

// The three content updates of a re-initiate, built while the old local
// capabilities are still at hand.
struct JingleSessionUpdate {
  explicit JingleSessionUpdate(QelAllocator* allocator) {
    for (auto* list : {&addedSources, &removedSources, &keptSources})
      QelVector_QelSourceDescriptionConstructDefault(list, allocator);
    for (auto* list : {&addedMedia, &removedMedia, &keptMedia})
      QelVector_QelMediaDescriptionConstructDefault(list, allocator);
  }
  ~JingleSessionUpdate() {
    for (auto* list : {&addedSources, &removedSources, &keptSources}) QelVector_QelSourceDescriptionDestruct(list);
    for (auto* list : {&addedMedia, &removedMedia, &keptMedia}) QelVector_QelMediaDescriptionDestruct(list);
  }
  JingleSessionUpdate(const JingleSessionUpdate&) = delete;
  JingleSessionUpdate& operator=(const JingleSessionUpdate&) = delete;

  bool Compute(const QelSessionDescription* current, const QelSessionDescription* next, QelAllocator* allocator) {
    std::vector<const QelSourceDescription*> sources[3];
    JingleSessionSplit(
        current->sources.begin, current->sources.end, next->sources.begin, next->sources.end,
        [](const QelSourceDescription* a, const QelSourceDescription* b) {
          return QelStringCompare(&a->id, &b->id) == 0;
        },
        &sources[0], &sources[1], &sources[2]);
    std::vector<const QelMediaDescription*> media[3];
    JingleSessionSplit(
        current->media.begin, current->media.end, next->media.begin, next->media.end,
        [](const QelMediaDescription* a, const QelMediaDescription* b) { return a->id == b->id; }, &media[0], &media[1],
        &media[2]);
    QelVector_QelSourceDescription* sourceLists[] = {&addedSources, &removedSources, &keptSources};
    QelVector_QelMediaDescription* mediaLists[] = {&addedMedia, &removedMedia, &keptMedia};
    for (int i = 0; i < 3; ++i) {
      for (const QelSourceDescription* entry : sources[i]) {
        if (!QelVector_QelSourceDescriptionPushBack(sourceLists[i], entry)) return false;
      }
      for (const QelMediaDescription* entry : media[i]) {
        if (i == 2 && JingleSessionMediaUnchanged(current, entry, allocator)) continue;
        if (!QelVector_QelMediaDescriptionPushBack(mediaLists[i], entry)) return false;
      }
    }
    return true;
  }

  bool Empty() const {
    return addedSources.begin == addedSources.end && removedSources.begin == removedSources.end &&
           keptSources.begin == keptSources.end && addedMedia.begin == addedMedia.end &&
           removedMedia.begin == removedMedia.end && keptMedia.begin == keptMedia.end;
  }

  QelVector_QelSourceDescription addedSources, removedSources, keptSources;
  QelVector_QelMediaDescription addedMedia, removedMedia, keptMedia;
};

}  // namespace

// The call signalling interface, in slot order.

QelBool QelJingleSessionGetId(QelCallSignalingInterface* iface, QelString* id) {
  return QelStringAssign(id, &JingleSessionOf(iface)->sid) != nullptr;
}

void QelJingleSessionSetLocalCapabilities(QelCallSignalingInterface* iface, const QelSessionDescription* capabilities) {
  QelJingleSession* session = JingleSessionOf(iface);
  const char* tag = QelStringCStr(&session->logTag);
  JingleSessionUpdate update(session->allocator);
  bool send = false;
  {
    SessionLock lock(session);
    const bool answering =
        session->inUpdatePending && session->inUpdateState == QEL_JINGLESESSIONUPDATESTATE_WaitLocalAnswer;
    if (session->state == QEL_JINGLESESSIONSTATE_Active && !answering && session->outUpdatePending) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug,
                             "SetLocalCapabilities called while outgoing update pending; Postponing re-initiate. %s",
                             tag);
      session->reinitiatePostponed = true;
      QelSessionDescriptionAssign(&session->postponedCapabilities, capabilities);
      return;
    }
    if (session->state == QEL_JINGLESESSIONSTATE_Initiating) {
      QEL_JINGLE_SESSION_LOG(
          QEL_LOGLEVEL_Debug,
          "SetLocalCapabilities called while session is being setup; Postponing a new re-initiate. %s", tag);
      session->reinitiatePostponed = true;
      QelSessionDescriptionAssign(&session->postponedCapabilities, capabilities);
      return;
    }
    if (session->state == QEL_JINGLESESSIONSTATE_Active && !answering) {
      QEL_JINGLE_SESSION_LOG(
          QEL_LOGLEVEL_Debug,
          "SetLocalCapabilities called while no outgoing update pending; Starting a new re-initiate. %s", tag);
      if (!update.Compute(&session->localCapabilities, capabilities, session->allocator)) return;
      // Nothing to announce is no update: nothing would ever answer it.
      send = !update.Empty();
      if (send) {
        session->outUpdateState = QEL_JINGLESESSIONUPDATESTATE_WaitRemoteAccept;
        session->outUpdatePending = true;
      }
    } else if (answering) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Incoming re-initiate pending; Sending an answer. %s", tag);
      session->inUpdateState = QEL_JINGLESESSIONUPDATESTATE_WaitLocalAccept;
    }
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Updating local capabilities. %s", tag);
    QelSessionDescriptionAssign(&session->localCapabilities, capabilities);
  }
  if (!send) return;
  const struct {
    QelJingleAttrsAction action;
    const QelVector_QelSourceDescription* sources;
    const QelVector_QelMediaDescription* media;
  } parts[] = {{QEL_JINGLEATTRSACTION_content_add, &update.addedSources, &update.addedMedia},
               {QEL_JINGLEATTRSACTION_content_remove, &update.removedSources, &update.removedMedia},
               {QEL_JINGLEATTRSACTION_content_modify, &update.keptSources, &update.keptMedia}};
  for (const auto& part : parts) {
    if (part.sources->begin == part.sources->end && part.media->begin == part.media->end) continue;
    if (!JingleSessionSendContentUpdate(session, part.action, part.sources, part.media)) return;
  }
}

void QelJingleSessionSetLocalName(QelCallSignalingInterface* iface, const char* name) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  QelStringAssignCStr(&session->localName, name != nullptr ? name : "");
}

void QelJingleSessionSetLocalIdentities(QelCallSignalingInterface* iface,
                                        const QelVector_QelSessionProperty* identities) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  QelVector_QelSessionPropertyAssign(&session->localIdentities, identities);
}

const QelContact* QelJingleSessionGetContact(QelCallSignalingInterface* iface) {
  QelJingleSession* session = JingleSessionOf(iface);
  return session->hasContact ? &session->contact : nullptr;
}

QelBool QelJingleSessionGetRemoteAddress(QelCallSignalingInterface* iface, QelString* address) {
  return QelStringAssign(address, &JingleSessionOf(iface)->remoteAddress) != nullptr;
}

namespace {
QelBool JingleSessionFalse(QelCallSignalingInterface*) { return false; }
QelBool JingleSessionTrue(QelCallSignalingInterface*) { return true; }

bool JingleSessionPeerKnown(const QelJingleSession* session) {
  return session->state != QEL_JINGLESESSIONSTATE_Idle && session->state != QEL_JINGLESESSIONSTATE_Initiating;
}
}  // namespace

QelBool QelJingleSessionGetRemoteCapabilities(QelCallSignalingInterface* iface, QelSessionDescription* capabilities) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  if (!JingleSessionPeerKnown(session) || session->state == QEL_JINGLESESSIONSTATE_Terminated) return false;
  return QelSessionDescriptionAssign(capabilities, &session->remoteCapabilities) != nullptr;
}

QelBool QelJingleSessionGetRemoteName(QelCallSignalingInterface* iface, QelString* name) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  return JingleSessionPeerKnown(session) && QelStringAssign(name, &session->remoteName) != nullptr;
}

QelBool QelJingleSessionGetRemoteIdentities(QelCallSignalingInterface* iface,
                                            QelVector_QelSessionProperty* identities) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  return JingleSessionPeerKnown(session) &&
         QelVector_QelSessionPropertyAssign(identities, &session->remoteIdentities) != nullptr;
}

QelBool QelJingleSessionHasRemoteIdentity(QelCallSignalingInterface* iface, const char* name, const char* value) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  if (!JingleSessionPeerKnown(session)) return false;
  const char* found = QelVector_QelSessionPropertyFindCStr(&session->remoteIdentities, name);
  return found != nullptr && value != nullptr && std::string(found) == value;
}

QelBool QelJingleSessionInitiate_(QelCallSignalingInterface* iface, QelCallListener* listener) {
  QelJingleSession* session = JingleSessionOf(iface);
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Idle) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Initiate() called in an invalid state (%s); No action. %s",
                             SessionStateName(session->state), QelStringCStr(&session->logTag));
      return false;
    }
    session->state = QEL_JINGLESESSIONSTATE_Initiating;
    session->listener = listener;
  }
  if (JingleSessionSendInitiate(session)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sending a new initiate. %s", QelStringCStr(&session->logTag));
    return true;
  }
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session on SendInitiate failed. %s",
                         QelStringCStr(&session->logTag));
  SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, false);
  return false;
}

QelBool QelJingleSessionSetListener(QelCallSignalingInterface* iface, QelCallListener* listener) {
  QelJingleSession* session = JingleSessionOf(iface);
  SessionLock lock(session);
  if (session->state != QEL_JINGLESESSIONSTATE_WaitLocalAccept) return false;
  session->listener = listener;
  return true;
}

QelBool QelJingleSessionAccept(QelCallSignalingInterface* iface) {
  QelJingleSession* session = JingleSessionOf(iface);
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_WaitLocalAccept) return false;
    session->state = QEL_JINGLESESSIONSTATE_Active;
  }
  return JingleSessionSendAccept(session);
}

QelBool QelJingleSessionTerminate_(QelCallSignalingInterface* iface) {
  QelJingleSession* session = JingleSessionOf(iface);
  QelJingleSessionState previous;
  {
    SessionLock lock(session);
    previous = session->state;
    if (previous != QEL_JINGLESESSIONSTATE_Initiating && previous != QEL_JINGLESESSIONSTATE_WaitLocalAccept &&
        previous != QEL_JINGLESESSIONSTATE_Active) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminate() called in invalid state (%s). %s",
                             SessionStateName(previous), QelStringCStr(&session->logTag));
      return false;
    }
    session->state = QEL_JINGLESESSIONSTATE_Terminating;
  }
  if (!JingleSessionSendTerminate(session)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Error, "Failed to send terminate in invalid state (%s). %s",
                           SessionStateName(QEL_JINGLESESSIONSTATE_Terminating), QelStringCStr(&session->logTag));
    SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_TerminateCompleted, false);
    return false;
  }
  return previous != QEL_JINGLESESSIONSTATE_WaitLocalAccept;
}

void QelJingleSessionStop(QelCallSignalingInterface* iface) {
  QelJingleSession* session = JingleSessionOf(iface);
  QelUsageGuardStop(&session->listenerGuard);
  QelJingleSessionState previous;
  {
    SessionLock lock(session);
    previous = session->state;
    session->state = QEL_JINGLESESSIONSTATE_Terminated;
    session->listener = nullptr;
  }
  if (previous == QEL_JINGLESESSIONSTATE_Terminated) return;
  session->host->functions->unregisterCall(session->host, &session->sid);
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Stopped session. %s", QelStringCStr(&session->logTag));
}

QelBool QelJingleSessionAnswerUpdate(QelCallSignalingInterface* iface, QelBool accept) {
  QelJingleSession* session = JingleSessionOf(iface);
  QelSessionDescription postponed;
  bool answer = false;
  bool taken = false;
  {
    SessionLock lock(session);
    if (session->inUpdatePending && session->inUpdateState == QEL_JINGLESESSIONUPDATESTATE_WaitLocalAccept) {
      session->inUpdateState = QEL_JINGLESESSIONUPDATESTATE_Idle;
      session->inUpdatePending = false;
      taken = qel::jingle::SessionTakePostponed(session, &postponed);
      answer = true;
    }
  }
  if (answer) qel::jingle::SessionSendContentAcceptReject(session, accept);
  if (taken) qel::jingle::SessionRunPostponed(session, &postponed);
  return true;
}

QelBool JingleSessionShowOrHide(QelCallSignalingInterface* iface, const QelString* sourceId,
                                const QelShowParameters* parameters, bool enable) {
  QelJingleSession* session = JingleSessionOf(iface);
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Active) return false;
  }
  return JingleSessionSendShow(session, sourceId, parameters, enable);
}

QelBool QelJingleSessionShow(QelCallSignalingInterface* iface, const QelString* sourceId,
                             const QelShowParameters* parameters) {
  return JingleSessionShowOrHide(iface, sourceId, parameters, true);
}

QelBool QelJingleSessionHide(QelCallSignalingInterface* iface, const QelString* sourceId) {
  return JingleSessionShowOrHide(iface, sourceId, nullptr, false);
}

QelUserSignalingInterface* QelJingleSessionGetUserSignalingInterface(QelCallSignalingInterface* iface) {
  QelJingleSession* session = JingleSessionOf(iface);
  return session->host->functions->getUserSignalingInterface(session->host);
}

namespace qel::jingle {

void SessionRunPostponed(QelJingleSession* session, QelSessionDescription* capabilities) {
  QelJingleSessionSetLocalCapabilities(&session->callInterface, capabilities);
  QelSessionDescriptionDestruct(capabilities);
}

bool SessionSendContentAcceptReject(QelJingleSession* session, bool accept) {
  JingleSessionMessage message(session,
                               accept ? QEL_JINGLEATTRSACTION_content_accept : QEL_JINGLEATTRSACTION_content_reject);
  bool built = message.built;
  if (built && accept) {
    SessionLock lock(session);
    built = JingleSessionSetContents(&message.jingle, &session->localCapabilities, &session->remoteContentNames,
                                     session->allocator);
  }
  if (built && JingleSessionSendIq(session, &message.jingle, nullptr)) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Sent a %s. %s", accept ? "content-accept" : "content-reject",
                           QelStringCStr(&session->logTag));
  } else {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session as SendAcceptReject failed. %s",
                           QelStringCStr(&session->logTag));
    SessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, true);
  }
  return true;
}

}  // namespace qel::jingle

const QelCallSignalingInterfaceFunctions QelJingleSessionCallFunctions = {
    QelJingleSessionGetId,
    QelJingleSessionSetLocalCapabilities,
    QelJingleSessionSetLocalName,
    QelJingleSessionSetLocalIdentities,
    QelJingleSessionGetContact,
    QelJingleSessionGetRemoteAddress,
    JingleSessionFalse,
    QelJingleSessionGetRemoteCapabilities,
    QelJingleSessionGetRemoteName,
    QelJingleSessionGetRemoteIdentities,
    QelJingleSessionHasRemoteIdentity,
    QelJingleSessionInitiate_,
    QelJingleSessionSetListener,
    QelJingleSessionAccept,
    QelJingleSessionTerminate_,
    QelJingleSessionStop,
    QelJingleSessionAnswerUpdate,
    QelJingleSessionShow,
    QelJingleSessionHide,
    JingleSessionTrue,
    JingleSessionTrue,
    QelJingleSessionGetUserSignalingInterface,
};

QelJingleSession* QelJingleSessionCreate(const char* sid, const QelContact* contact, const QelString* remoteAddress,
                                         QelJingleSessionHost* host, QelTransportManager* transports,
                                         QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(QelJingleSession));
  if (block == nullptr) return nullptr;
  auto* session = new (block) QelJingleSession{};
  session->allocator = allocator;
  if (QelMutexConstruct(&session->lock) == nullptr) {
    session->~QelJingleSession();
    QelAllocatorDeallocate(allocator, block, sizeof(QelJingleSession));
    return nullptr;
  }
  QelRefCountConstruct(&session->refCount, JingleSessionDelete);
  if (QelUsageGuardConstruct(&session->listenerGuard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator) == nullptr) {
    QelMutexDestruct(&session->lock);
    session->~QelJingleSession();
    QelAllocatorDeallocate(allocator, block, sizeof(QelJingleSession));
    return nullptr;
  }
  // Everything starts empty, so that a failure below undoes it all alike.
  QelStringConstructDefault(&session->sid, allocator);
  QelStringConstructDefault(&session->localAddress, allocator);
  QelSessionDescriptionConstruct(&session->localCapabilities, allocator);
  QelSessionDescriptionConstruct(&session->remoteCapabilities, allocator);
  QelSessionDescriptionConstruct(&session->postponedCapabilities, allocator);
  QelVector_QelStringConstructDefault(&session->remoteContentNames, allocator);
  QelStringConstructDefault(&session->localName, allocator);
  QelStringConstructDefault(&session->remoteName, allocator);
  QelStringConstructDefault(&session->remoteAddress, allocator);
  QelVector_QelSessionPropertyConstructDefault(&session->localIdentities, allocator);
  QelVector_QelSessionPropertyConstructDefault(&session->remoteIdentities, allocator);
  QelStringConstructDefault(&session->logTag, allocator);
  session->hasContact = contact != nullptr && QelContactConstructCopy(&session->contact, contact) != nullptr;
  const bool built = (contact == nullptr || session->hasContact) &&
                     QelStringAssignCStr(&session->sid, sid) != nullptr &&
                     QelStringAssign(&session->remoteAddress, remoteAddress) != nullptr &&
                     QelStringAppendPrintf(&session->logTag, "[%s, %s]", sid, QelStringCStr(remoteAddress)) != nullptr;
  if (!built) {
    JingleSessionDestructMembers(session);
    JingleSessionFree(session);
    return nullptr;
  }
  session->callInterface.refCount = &session->refCount;
  session->callInterface.functions = &QelJingleSessionCallFunctions;
  session->host = host;
  session->transports = transports;
  return session;
}

QelCallSignalingInterface* QelJingleSessionGetCallInterface(QelJingleSession* session) {
  return &session->callInterface;
}

void QelJingleSessionAddReference(QelJingleSession* session) { QelRefCountIncrement(&session->refCount); }

void QelJingleSessionRelease(QelJingleSession* session) { QelRefCountDecrement(&session->refCount); }

QelJingleSession* QelJingleSessionFromCallInterface(QelCallSignalingInterface* callInterface) {
  return JingleSessionOf(callInterface);
}

// The peer's requests to a session and the results of the session's own.
#include "Jingle/Private/QelJingleSessionParts.h"
#include "Jingle/QelJingleTranslation.h"

#include <cstring>
#include <string>

using qel::jingle::SessionDoTerminate;
using qel::jingle::SessionLock;
using qel::jingle::SessionNotify;

namespace {

constexpr const char* kJingleIncomingBadRequest = "bad-request";
constexpr const char* kJingleIncomingUnexpected = "unexpected-request";

// What a session-initiate or session-accept says of the peer.
struct JingleIncomingPeer {
  explicit JingleIncomingPeer(QelAllocator* allocator) {
    QelVector_QelSessionPropertyConstructDefault(&identities, allocator);
  }
  ~JingleIncomingPeer() { QelVector_QelSessionPropertyDestruct(&identities); }
  JingleIncomingPeer(const JingleIncomingPeer&) = delete;
  JingleIncomingPeer& operator=(const JingleIncomingPeer&) = delete;

  const QelString* name = nullptr;
  QelVector_QelSessionProperty identities;
  bool focus = false;
};

void JingleIncomingReadPeer(const QelJingle* jingle, JingleIncomingPeer* peer, QelAllocator* allocator) {
  const QelJingleSequence* sequence = QelJingleGetSequence(jingle);
  if (sequence == nullptr) return;
  peer->name = QelJingleSequenceGetName(sequence);
  if (const QelVector_QelProtocolIdentity* ids = QelJingleSequenceGetId(sequence)) {
    for (const QelProtocolIdentity* id = ids->begin; id != ids->end; ++id) {
      const QelProtocolIdentityContent* content = QelProtocolIdentityGetContent(id);
      const QelString* name = content != nullptr ? QelProtocolIdentityContentGetName(content) : nullptr;
      const QelString* version = content != nullptr ? QelProtocolIdentityContentGetVersion(content) : nullptr;
      QelSessionProperty property;
      if (QelSessionPropertyConstructCStr(&property, name != nullptr ? QelStringCStr(name) : "",
                                          version != nullptr ? QelStringCStr(version) : "", allocator) == nullptr)
        continue;
      QelVector_QelSessionPropertyPushBack(&peer->identities, &property);
      QelSessionPropertyDestruct(&property);
    }
  }
  if (const QelJingleConferenceInfo* info = QelJingleSequenceGetConferenceInfo(sequence)) {
    const QelJingleConferenceInfoAttrs* attrs = QelJingleConferenceInfoGetAttrs(info);
    const QelBool* isFocus = attrs != nullptr ? QelJingleConferenceInfoAttrsGetIsfocus(attrs) : nullptr;
    peer->focus = isFocus != nullptr && *isFocus;
  }
}

// Stores the peer's data and capabilities (under the lock).
void JingleIncomingStorePeer(QelJingleSession* session, const QelJingle* jingle, const char* from,
                             const JingleIncomingPeer& peer) {
  QelSessionDescription remote;
  QelVector_QelStringClear(&session->remoteContentNames);
  if (qel::jingle::SessionTranslate(session, jingle, &remote, &session->remoteContentNames)) {
    remote.focus = peer.focus;
    QelSessionDescriptionSwap(&session->remoteCapabilities, &remote);
    QelSessionDescriptionDestruct(&remote);
  }
  if (peer.name != nullptr)
    QelStringAssign(&session->remoteName, peer.name);
  else if (from != nullptr)
    QelStringAssignCStr(&session->remoteName, from);
  for (const QelSessionProperty* property = peer.identities.begin; property != peer.identities.end; ++property)
    QelVector_QelSessionPropertyPushBack(&session->remoteIdentities, property);
}

const char* JingleIncomingInitiatedCondition(QelSessionResponse response) {
  switch (response) {
    case QEL_SESSIONRESPONSE_Unauthorized: return "not-authorized";
    case QEL_SESSIONRESPONSE_Busy:
    case QEL_SESSIONRESPONSE_ShuttingDown: return "recipient-unavailable";
    case QEL_SESSIONRESPONSE_OutOfResources: return "resource-constraint";
    default: return kJingleIncomingBadRequest;
  }
}

QelSessionTerminateReason JingleIncomingInitiateErrorReason(const char* condition) {
  const std::string text = condition != nullptr ? condition : "";
  if (text == "feature-not-implemented" || text == "internal-server-error")
    return QEL_SESSIONTERMINATEREASON_MiscellaneousRemoteError;
  if (text == "forbidden" || text == "not-authorized" || text == "not-allowed")
    return QEL_SESSIONTERMINATEREASON_Unauthorized;
  if (text == "gone" || text == "item-not-found" || text == "jid-malformed" || text == "recipient-unavailable" ||
      text == "service-unavailable")
    return QEL_SESSIONTERMINATEREASON_ConnectionFailure;
  return QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError;
}

void JingleIncomingInitiate(QelJingleSession* session, const char* from, const char* to, const QelJingle* jingle,
                            QelJingleSessionReply* reply) {
  JingleIncomingPeer peer(session->allocator);
  JingleIncomingReadPeer(jingle, &peer, session->allocator);
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Idle) {
      reply->condition = kJingleIncomingUnexpected;
      return;
    }
    if (to != nullptr) QelStringAssignCStr(&session->localAddress, to);
    JingleIncomingStorePeer(session, jingle, from, peer);
    session->state = QEL_JINGLESESSIONSTATE_WaitLocalAccept;
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received a new initiate for session from %s",
                           from != nullptr ? from : "");
  }
  const QelSessionResponse response =
      session->host->functions->callInitiated(session->host, &session->callInterface, peer.focus);
  if (response == QEL_SESSIONRESPONSE_Ok) return;
  bool leave = false;
  {
    SessionLock lock(session);
    if (session->state == QEL_JINGLESESSIONSTATE_WaitLocalAccept) {
      session->state = QEL_JINGLESESSIONSTATE_Terminated;
      leave = true;
    }
  }
  reply->condition = JingleIncomingInitiatedCondition(response);
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Initiated callback returned failure, terminating session. %s",
                         QelStringCStr(&session->logTag));
  if (leave) session->host->functions->unregisterCall(session->host, &session->sid);
}

void JingleIncomingAccept(QelJingleSession* session, const char* from, const QelJingle* jingle) {
  JingleIncomingPeer peer(session->allocator);
  JingleIncomingReadPeer(jingle, &peer, session->allocator);
  QelSessionDescription postponed;
  bool taken = false;
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Initiating) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Error, "Received accept for initiate in an invalid state (%s). %s",
                             qel::jingle::SessionStateName(session->state), QelStringCStr(&session->logTag));
      return;
    }
    session->state = QEL_JINGLESESSIONSTATE_Active;
    JingleIncomingStorePeer(session, jingle, from, peer);
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received accept for initiate. %s", QelStringCStr(&session->logTag));
    taken = qel::jingle::SessionTakePostponed(session, &postponed);
  }
  QelCallSignalingInterface* iface = &session->callInterface;
  SessionNotify(session, [&](QelCallListener* listener) { listener->functions->accepted(listener, iface); });
  if (taken) qel::jingle::SessionRunPostponed(session, &postponed);
}

void JingleIncomingTerminate(QelJingleSession* session) {
  QelJingleSessionState state;
  {
    SessionLock lock(session);
    state = session->state;
  }
  if (state == QEL_JINGLESESSIONSTATE_Terminating || state == QEL_JINGLESESSIONSTATE_Terminated) return;
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received terminate for session, Terminating the session. %s",
                         QelStringCStr(&session->logTag));
  SessionDoTerminate(session,
                     state == QEL_JINGLESESSIONSTATE_Initiating ? QEL_SESSIONTERMINATEREASON_RemoteReject
                                                                : QEL_SESSIONTERMINATEREASON_RemoteTerminated,
                     true);
}

// Gives each media line of an update the id of its content name in the
// session, as the initiate numbered them; a name not seen before becomes
// the next content, unless it is being removed (its line then names no
// content: -1).
void JingleIncomingNumberByName(QelJingleSession* session, QelJingleAttrsAction action, QelSessionDescription* update,
                                const QelVector_QelString* names) {
  for (QelMediaDescription* media = update->media.begin; media != update->media.end; ++media) {
    const QelSizeT position = static_cast<QelSizeT>(media->id);
    media->id = -1;
    if (position >= QelVector_QelStringSize(names)) continue;
    const QelString* name = &names->begin[position];
    const QelSizeT known = QelVector_QelStringSize(&session->remoteContentNames);
    QelSizeT id = 0;
    while (id < known && QelStringCompare(&session->remoteContentNames.begin[id], name) != 0) ++id;
    if (id == known && (action == QEL_JINGLEATTRSACTION_content_remove ||
                        !QelVector_QelStringPushBack(&session->remoteContentNames, name)))
      continue;
    media->id = static_cast<QelInt>(id);
  }
}

// Applies a content update to the remote capabilities (under the lock).
void JingleIncomingApply(QelJingleSession* session, QelJingleAttrsAction action, const QelJingle* jingle) {
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, session->allocator);
  QelSessionDescription update;
  if (!qel::jingle::SessionTranslate(session, jingle, &update, &names)) {
    QelVector_QelStringDestruct(&names);
    return;
  }
  JingleIncomingNumberByName(session, action, &update, &names);
  QelVector_QelStringDestruct(&names);
  if (action == QEL_JINGLEATTRSACTION_content_add)
    QelSessionDescriptionAddNew(&session->remoteCapabilities, &update);
  else if (action == QEL_JINGLEATTRSACTION_content_remove)
    QelSessionDescriptionRemove(&session->remoteCapabilities, &update);
  else
    QelSessionDescriptionUpdate(&session->remoteCapabilities, &update, session->allocator);
  QelSessionDescriptionDestruct(&update);
}

// A peer announces one change as up to three requests (content-add,
// content-remove, content-modify) before we answer: the later ones join
// the update that is waiting for the call's answer.
void JingleIncomingContentUpdate(QelJingleSession* session, QelJingleAttrsAction action, const QelJingle* jingle,
                                 QelJingleSessionReply* reply) {
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Active) return;
    if (session->inUpdatePending && session->inUpdateState == QEL_JINGLESESSIONUPDATESTATE_WaitLocalAnswer) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Received a further content update. %s",
                             QelStringCStr(&session->logTag));
      JingleIncomingApply(session, action, jingle);
      return;
    }
    if (session->inUpdateState != QEL_JINGLESESSIONUPDATESTATE_Idle || session->inUpdatePending) {
      QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Error, "Received a content update in an invalid IN update state (%s). %s",
                             qel::jingle::SessionUpdateStateName(session->inUpdateState),
                             QelStringCStr(&session->logTag));
      reply->condition = kJingleIncomingBadRequest;
      return;
    }
    session->inUpdateState = QEL_JINGLESESSIONUPDATESTATE_WaitLocalAnswer;
    session->inUpdatePending = true;
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Received a content update. %s", QelStringCStr(&session->logTag));
    JingleIncomingApply(session, action, jingle);
  }
  QelCallSignalingInterface* iface = &session->callInterface;
  SessionNotify(session, [&](QelCallListener* listener) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Calling RemoteUpdated with offer set to TRUE. %s",
                           QelStringCStr(&session->logTag));
    listener->functions->remoteUpdated(listener, iface, true);
  });
}

void JingleIncomingContentAnswer(QelJingleSession* session, bool accept, const QelJingle* jingle,
                                 QelJingleSessionReply* reply) {
  QelSessionDescription postponed;
  bool taken = false;
  {
    SessionLock lock(session);
    if (!session->outUpdatePending) return;
    if (session->outUpdateState != QEL_JINGLESESSIONUPDATESTATE_WaitRemoteAccept) {
      QEL_JINGLE_SESSION_LOG(
          QEL_LOGLEVEL_Error, "Received accept for re-initiate in an invalid OUT update state (%s). %s",
          qel::jingle::SessionUpdateStateName(session->outUpdateState), QelStringCStr(&session->logTag));
      reply->condition = kJingleIncomingBadRequest;
      return;
    }
    session->outUpdatePending = false;
    session->outUpdateState = QEL_JINGLESESSIONUPDATESTATE_Idle;
    taken = qel::jingle::SessionTakePostponed(session, &postponed);
    if (accept) JingleIncomingApply(session, QEL_JINGLEATTRSACTION_content_modify, jingle);
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received accept for re-initiate. %s", QelStringCStr(&session->logTag));
  }
  QelCallSignalingInterface* iface = &session->callInterface;
  SessionNotify(session,
                [&](QelCallListener* listener) { listener->functions->updateAnswered(listener, iface, accept); });
  if (taken) qel::jingle::SessionRunPostponed(session, &postponed);
}

// Trickled candidates: appended to the addresses of the media line their
// content names, then the call hears an update that is no offer. Peers
// trickle contents that carry only their transport, so the candidates are
// read from the transport whatever else the content holds.
void JingleIncomingTransportInfo(QelJingleSession* session, const QelJingle* jingle) {
  const QelJingleSequence* sequence = QelJingleGetSequence(jingle);
  const QelVector_QelJingleContent* contents = sequence != nullptr ? QelJingleSequenceGetContent(sequence) : nullptr;
  bool changed = false;
  {
    SessionLock lock(session);
    if (session->state != QEL_JINGLESESSIONSTATE_Active && session->state != QEL_JINGLESESSIONSTATE_Initiating &&
        session->state != QEL_JINGLESESSIONSTATE_WaitLocalAccept)
      return;
    const QelSizeT count = contents != nullptr ? QelVector_QelJingleContentSize(contents) : 0;
    for (QelSizeT i = 0; i < count; ++i) {
      const QelJingleContentAttrs* attrs = QelJingleContentGetAttrs(&contents->begin[i]);
      const QelString* name = attrs != nullptr ? QelJingleContentAttrsGetName(attrs) : nullptr;
      QelMediaDescription* target = nullptr;
      for (QelMediaDescription* remote = session->remoteCapabilities.media.begin;
           name != nullptr && remote != session->remoteCapabilities.media.end; ++remote) {
        const QelSizeT id = static_cast<QelSizeT>(remote->id);
        if (id < QelVector_QelStringSize(&session->remoteContentNames) &&
            QelStringCompare(&session->remoteContentNames.begin[id], name) == 0)
          target = remote;
      }
      QelMediaDescription media;
      if (target == nullptr ||
          QelMediaDescriptionConstructFromJingleTransport(&media, target->id, target->mediaType, &contents->begin[i],
                                                          session->transports, false, session->allocator) == nullptr)
        continue;
      for (const QelMediaComponent* component = media.components.begin; component != media.components.end;
           ++component) {
        QelMediaComponent* into = QelMediaDescriptionFindComponent(target, component->kind);
        if (into == nullptr) {
          changed = QelVector_QelMediaComponentPushBack(&target->components, component) || changed;
          continue;
        }
        for (const QelTransportAddress* address = component->addresses.begin; address != component->addresses.end;
             ++address)
          changed = QelVector_QelTransportAddressPushBack(&into->addresses, address) || changed;
      }
      QelMediaDescriptionDestruct(&media);
    }
  }
  if (!changed) return;
  QelCallSignalingInterface* iface = &session->callInterface;
  SessionNotify(session,
                [&](QelCallListener* listener) { listener->functions->remoteUpdated(listener, iface, false); });
}

void JingleIncomingShowParameters(const QelJingleViewParameters* params, QelShowParameters* out) {
  *out = QelShowParameters{};
  const QelJingleViewParametersAttrs* attrs = params != nullptr ? QelJingleViewParametersGetAttrs(params) : nullptr;
  if (attrs == nullptr) return;
  const QelUint* width = QelJingleViewParametersAttrsGetWidth(attrs);
  const QelUint* height = QelJingleViewParametersAttrsGetHeight(attrs);
  if (width != nullptr && height != nullptr) {
    out->presence |= QEL_SHOWPARAMETERS_WindowSize;
    out->windowSize = {*width, *height};
  }
  const QelUint* minWidth = QelJingleViewParametersAttrsGetMinWidth(attrs);
  const QelUint* minHeight = QelJingleViewParametersAttrsGetMinHeight(attrs);
  if (minWidth != nullptr && minHeight != nullptr) {
    out->presence |= QEL_SHOWPARAMETERS_MinWindowSize;
    out->minWindowSize = {*minWidth, *minHeight};
  }
  const struct {
    const QelUint* value;
    QelUint bit;
    QelUint* field;
  } singles[] = {
      {QelJingleViewParametersAttrsGetFramerate(attrs), QEL_SHOWPARAMETERS_FramesPerSec, &out->framesPerSec},
      {QelJingleViewParametersAttrsGetPixelrate(attrs), QEL_SHOWPARAMETERS_PixelRate, &out->pixelRate},
      {QelJingleViewParametersAttrsGetBandwidth(attrs), QEL_SHOWPARAMETERS_Bandwidth, &out->bandwidth},
      {QelJingleViewParametersAttrsGetPreference(attrs), QEL_SHOWPARAMETERS_Preference, &out->preference},
      {QelJingleViewParametersAttrsGetTsto(attrs), QEL_SHOWPARAMETERS_TemporalSpatialTradeoff,
       &out->temporalSpatialTradeoff},
      {QelJingleViewParametersAttrsGetMinFrameRate(attrs), QEL_SHOWPARAMETERS_MinFramesPerSec, &out->minFramesPerSec},
      {QelJingleViewParametersAttrsGetMinPixelRate(attrs), QEL_SHOWPARAMETERS_MinPixelRate, &out->minPixelRate},
      {QelJingleViewParametersAttrsGetMinBandwidth(attrs), QEL_SHOWPARAMETERS_MinBandwidth, &out->minBandwidth},
  };
  for (const auto& single : singles) {
    if (single.value == nullptr) continue;
    out->presence |= single.bit;
    *single.field = *single.value;
  }
}

void JingleIncomingInfo(QelJingleSession* session, const QelJingle* jingle) {
  const QelJingleSequence* sequence = QelJingleGetSequence(jingle);
  const QelJingleView* view = sequence != nullptr ? QelJingleSequenceGetView(sequence) : nullptr;
  const QelJingleViewSequence* viewSequence = view != nullptr ? QelJingleViewGetSequence(view) : nullptr;
  const QelVector_QelJingleViewSource* sources =
      viewSequence != nullptr ? QelJingleViewSequenceGetSource(viewSequence) : nullptr;
  if (sources == nullptr) return;
  QelCallSignalingInterface* iface = &session->callInterface;
  for (const QelJingleViewSource* source = sources->begin; source != sources->end; ++source) {
    const QelJingleViewSourceAttrs* attrs = QelJingleViewSourceGetAttrs(source);
    const QelBool* enable = attrs != nullptr ? QelJingleViewSourceAttrsGetEnable(attrs) : nullptr;
    const QelString* id = attrs != nullptr ? QelJingleViewSourceAttrsGetId(attrs) : nullptr;
    if (enable == nullptr || id == nullptr) continue;
    if (*enable) {
      const QelJingleViewSourceSequence* sourceSequence = QelJingleViewSourceGetSequence(source);
      QelShowParameters parameters;
      JingleIncomingShowParameters(
          sourceSequence != nullptr ? QelJingleViewSourceSequenceGetParams(sourceSequence) : nullptr, &parameters);
      SessionNotify(session, [&](QelCallListener* listener) {
        listener->functions->showReceived(listener, iface, id, &parameters);
      });
    } else {
      SessionNotify(session,
                    [&](QelCallListener* listener) { listener->functions->hideReceived(listener, iface, id); });
    }
  }
}

// Drops the reference the request held, after its handler has run.
struct JingleIncomingResultReference {
  explicit JingleIncomingResultReference(QelJingleSession* session) : session(session) {}
  ~JingleIncomingResultReference() { QelJingleSessionRelease(session); }
  JingleIncomingResultReference(const JingleIncomingResultReference&) = delete;
  JingleIncomingResultReference& operator=(const JingleIncomingResultReference&) = delete;
  QelJingleSession* session;
};

// The common shape of the initiate, accept and content-update results.
void JingleIncomingFailureResult(QelJingleSession* session, QelJingleResultKind kind, const char* what,
                                 QelSessionTerminateReason errorReason) {
  const char* tag = QelStringCStr(&session->logTag);
  if (kind == QEL_JINGLERESULTKIND_Ack) {
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received an %s-ack. %s", what, tag);
    return;
  }
  if (kind == QEL_JINGLERESULTKIND_Error)
    QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received an %s-nack. %s", what, tag);
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session on %s nack. %s", what, tag);
  SessionDoTerminate(session, kind == QEL_JINGLERESULTKIND_Error ? errorReason : QEL_SESSIONTERMINATEREASON_NoResponse,
                     true);
}

}  // namespace

void QelJingleSessionOnInitiateAck(void* context, QelJingleResultKind kind, const char* errorCondition) {
  auto* session = static_cast<QelJingleSession*>(context);
  JingleIncomingResultReference reference(session);
  JingleIncomingFailureResult(session, kind, "initiate", JingleIncomingInitiateErrorReason(errorCondition));
}

void QelJingleSessionOnAcceptAck(void* context, QelJingleResultKind kind, const char*) {
  auto* session = static_cast<QelJingleSession*>(context);
  JingleIncomingResultReference reference(session);
  JingleIncomingFailureResult(session, kind, "accept", QEL_SESSIONTERMINATEREASON_ProtocolViolation);
}

void QelJingleSessionContentAddRemoveModifyAck(void* context, QelJingleResultKind kind, const char*) {
  auto* session = static_cast<QelJingleSession*>(context);
  JingleIncomingResultReference reference(session);
  JingleIncomingFailureResult(session, kind, "content-update", QEL_SESSIONTERMINATEREASON_ProtocolViolation);
}

void QelJingleSessionOnTerminateAck(void* context, QelJingleResultKind, const char*) {
  auto* session = static_cast<QelJingleSession*>(context);
  JingleIncomingResultReference reference(session);
  QelJingleSessionState previous;
  {
    SessionLock lock(session);
    previous = session->state;
    session->state = QEL_JINGLESESSIONSTATE_Terminated;
  }
  if (previous != QEL_JINGLESESSIONSTATE_Terminating) return;
  QelCallSignalingInterface* iface = &session->callInterface;
  SessionNotify(session, [&](QelCallListener* listener) { listener->functions->ended(listener, iface); });
  session->host->functions->unregisterCall(session->host, &session->sid);
  QEL_JINGLE_SESSION_LOG(QEL_LOGLEVEL_Info, "Received a terminate-ack. %s", QelStringCStr(&session->logTag));
}

void QelJingleSessionProcessRequest(QelJingleSession* session, const char* from, const char* to,
                                    const QelJingle* jingle, QelJingleSessionReply* reply) {
  *reply = QelJingleSessionReply{};
  const QelJingleAttrs* attrs = QelJingleGetAttrs(jingle);
  const QelJingleAttrsAction* action = attrs != nullptr ? QelJingleAttrsGetAction(attrs) : nullptr;
  // Only the peer speaks for the session; to anyone else the sid is unknown.
  const bool fromPeer = from != nullptr && std::strcmp(from, QelStringCStr(&session->remoteAddress)) == 0;
  if (!fromPeer) {
    reply->condition = "item-not-found";
    reply->jingleCondition = "unknown-session";
    return;
  }
  switch (action != nullptr ? *action : QEL_JINGLEATTRSACTION_security_info) {
    case QEL_JINGLEATTRSACTION_content_accept: JingleIncomingContentAnswer(session, true, jingle, reply); break;
    case QEL_JINGLEATTRSACTION_content_reject: JingleIncomingContentAnswer(session, false, jingle, reply); break;
    case QEL_JINGLEATTRSACTION_content_add:
    case QEL_JINGLEATTRSACTION_content_modify:
    case QEL_JINGLEATTRSACTION_content_remove: JingleIncomingContentUpdate(session, *action, jingle, reply); break;
    case QEL_JINGLEATTRSACTION_transport_info: JingleIncomingTransportInfo(session, jingle); break;
    case QEL_JINGLEATTRSACTION_description_info:
    case QEL_JINGLEATTRSACTION_transport_accept:
    case QEL_JINGLEATTRSACTION_transport_reject:
    case QEL_JINGLEATTRSACTION_transport_replace: break;
    case QEL_JINGLEATTRSACTION_session_accept: JingleIncomingAccept(session, from, jingle); break;
    case QEL_JINGLEATTRSACTION_session_info: JingleIncomingInfo(session, jingle); break;
    case QEL_JINGLEATTRSACTION_session_initiate: JingleIncomingInitiate(session, from, to, jingle, reply); break;
    case QEL_JINGLEATTRSACTION_session_terminate: JingleIncomingTerminate(session); break;
    default: reply->condition = kJingleIncomingUnexpected; break;
  }
}

#include "ScipSignaling/QelScipSessionDialog.h"

#include "ScipSignaling/Private/QelScipSessionPrivate.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "ScipSignaling/QelScipSignalingStack.h"

namespace {

using namespace qel::scip;

QelScipSessionDialog* Of(QelSignalingSessionHandle* handle) { return handle->owner; }

void ScipSessionDialogDestroy(QelScipRefCounted* base) {
  auto* session =
      reinterpret_cast<QelScipSessionDialog*>(reinterpret_cast<char*>(base) - offsetof(QelScipSessionDialog, base));
  QelAllocator* allocator = session->allocator;
  QelTimerDestruct(&session->updateRetryTimer);
  QelVector_QelSessionPropertyDestruct(&session->remoteIdentities);
  QelVector_QelSessionPropertyDestruct(&session->localIdentities);
  QelStringDestruct(&session->remoteEndpointId);
  QelStringDestruct(&session->localEndpointId);
  QelSessionDescriptionDestruct(&session->remoteDescription);
  QelSessionDescriptionDestruct(&session->localDescription);
  QelContactDestruct(&session->remoteContact);
  QelStringDestruct(&session->remoteName);
  QelStringDestruct(&session->localName);
  QelScipDialogDestruct(&session->dialog);
  QelUsageGuardDestruct(&session->usageGuard);
  QelMutexDestruct(&session->lock);
  QelAllocatorDeallocate(allocator, session, sizeof *session);
}

QelBool DialogId(QelSignalingSessionHandle* handle, QelString* out, QelBool local) {
  QelScipSessionDialog* session = Of(handle);
  const QelUint id = local ? session->dialog.localId : QelScipDialogGetRemoteId(&session->dialog);
  QelStringClear(out);
  return QelStringAppendPrintf(out, "%u", id) != nullptr;
}

QelBool SetLocalCapabilities(QelSignalingSessionHandle* handle, const QelSessionDescription* description) {
  QelScipSessionDialog* session = Of(handle);
  {
    qel::MutexLock lock(&session->lock);
    if (QelSessionDescriptionAssign(&session->localDescription, description) == nullptr) return false;
  }
  return QelScipSessionSendCapabilities_(session);
}

void SetLocalEndpointId(QelSignalingSessionHandle* handle, const char* endpointId) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  QelStringAssignCStr(&session->localEndpointId, endpointId);
}

void SetLocalIdentities(QelSignalingSessionHandle* handle, const QelVector_QelSessionProperty* identities) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  QelVector_QelSessionPropertyAssign(&session->localIdentities, identities);
}

const QelContact* RemoteContact(QelSignalingSessionHandle* handle) { return &Of(handle)->remoteContact; }

QelBool RemoteNameOf(QelSignalingSessionHandle* handle, QelString* out) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  return QelStringAssign(out, &session->remoteName) != nullptr;
}

QelBool RemoteUri(QelSignalingSessionHandle* handle, QelUri* out) {
  QelUri parsed;
  if (QelUriConstructCStr(&parsed, QelRemoteEntityGetRemoteUri(Of(handle)->dialog.entity), Of(handle)->allocator) ==
      nullptr)
    return false;
  const bool assigned = QelUriAssign(out, &parsed) != nullptr;
  QelUriDestruct(&parsed);
  return assigned;
}

bool Negotiated(const QelScipSessionDialog* session) {
  return session->state != QEL_SCIPSESSION_Idle && session->state != QEL_SCIPSESSION_Initiating;
}

QelBool RemoteDescription(QelSignalingSessionHandle* handle, QelSessionDescription* out) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  if (!Negotiated(session) || session->state == QEL_SCIPSESSION_Terminated) return false;
  return QelSessionDescriptionAssign(out, &session->remoteDescription) != nullptr;
}

QelBool RemoteEndpointId(QelSignalingSessionHandle* handle, QelString* out) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  return Negotiated(session) && QelStringAssign(out, &session->remoteEndpointId) != nullptr;
}

QelBool RemoteIdentities(QelSignalingSessionHandle* handle, QelVector_QelSessionProperty* out) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  return Negotiated(session) && QelVector_QelSessionPropertyAssign(out, &session->remoteIdentities) != nullptr;
}

QelBool HasRemoteIdentity(QelSignalingSessionHandle* handle, const char* name, const char* value) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  return Negotiated(session) && QelVector_QelSessionPropertyHasCStr(&session->remoteIdentities, name, value);
}

QelBool Initiate(QelSignalingSessionHandle* handle, QelSignalingSessionListener* listener) {
  return QelScipSessionInitiate_(Of(handle), listener);
}

QelBool SetListener(QelSignalingSessionHandle* handle, QelSignalingSessionListener* listener) {
  QelScipSessionDialog* session = Of(handle);
  qel::MutexLock lock(&session->lock);
  if (session->state != QEL_SCIPSESSION_Authorizing) return false;
  session->listener = listener;
  return true;
}

QelBool Accept(QelSignalingSessionHandle* handle) { return QelScipSessionAccept_(Of(handle)); }
QelBool Terminate(QelSignalingSessionHandle* handle) { return QelScipSessionTerminate_(Of(handle)); }
void Stop(QelSignalingSessionHandle* handle) { QelScipSessionStop(Of(handle)); }
QelBool AcceptUpdate(QelSignalingSessionHandle* handle, QelBool accept) {
  return QelScipSessionAcceptUpdate(Of(handle), accept);
}

QelBool ShowSource(QelSignalingSessionHandle* handle, const char* source, const QelProtocolShowParameters* parameters) {
  return QelScipSessionShowHideSource(Of(handle), source, parameters, true);
}
QelBool HideSource(QelSignalingSessionHandle* handle, const char* source) {
  return QelScipSessionShowHideSource(Of(handle), source, nullptr, false);
}

QelBool SendGeneric(QelSignalingSessionHandle* handle, const char* protocol, const char* content) {
  return QelScipSessionSendGeneric_(Of(handle), protocol, content, nullptr, nullptr);
}
QelBool SendGenericWithResult(QelSignalingSessionHandle* handle, const char* protocol, const char* content, void*,
                              QelSignalingSessionResultCallback callback, void* data) {
  return QelScipSessionSendGeneric_(Of(handle), protocol, content, callback, data);
}

QelSignalingStackHandle* Stack(QelSignalingSessionHandle* handle) {
  QelScipSignalingStack* first = QelScipSignalingStackGetFirst_(Of(handle)->core);
  return first != nullptr ? QelScipSignalingStackGetInterface(first) : nullptr;
}

const QelSignalingSessionInterface kScipSessionDialogInterface = {
    DialogId,
    SetLocalCapabilities,
    SetLocalEndpointId,
    SetLocalIdentities,
    RemoteContact,
    RemoteNameOf,
    RemoteUri,
    RemoteDescription,
    RemoteEndpointId,
    RemoteIdentities,
    HasRemoteIdentity,
    Initiate,
    SetListener,
    Accept,
    Terminate,
    Stop,
    AcceptUpdate,
    ShowSource,
    HideSource,
    SendGeneric,
    SendGenericWithResult,
    Stack,
};

const char* const kStateNames[] = {
    "idle",         "initiating", "wait remote accept", "authorizing", "wait local answer", "wait local accept",
    "delay accept", "active",     "terminating",        "terminated"};
const char* const kUpdateStateNames[] = {"idle", "initiating", "wait local answer", "wait local accept",
                                         "wait remote accept"};

}  // namespace

namespace qel::scip {

QelScipSessionDialog* SessionOf(QelScipDialog* dialog) {
  return reinterpret_cast<QelScipSessionDialog*>(reinterpret_cast<char*>(dialog->owner) -
                                                 offsetof(QelScipSessionDialog, base));
}

QelUint ReplyCode(const QelScipReply* reply) { return *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply)); }

void ClearDescriptions(QelScipSessionDialog* session) {
  for (QelSessionDescription* description : {&session->localDescription, &session->remoteDescription}) {
    QelVector_QelMediaDescriptionClear(&description->media);
    QelVector_QelSourceDescriptionClear(&description->sources);
  }
}

void SessionPeerAlive(QelScipDialog* dialog) {
  QelScipSessionDialog* session = SessionOf(dialog);
  WithListener(session,
               [&](QelSignalingSessionListener* listener) { listener->ops->peerAlive(listener, &session->handle); });
}

}  // namespace qel::scip

const char* QelScipSessionStateName(QelInt state) {
  return state >= 0 && state <= QEL_SCIPSESSION_Terminated ? kStateNames[state] : "unknown";
}

const char* QelScipSessionUpdateStateName(QelInt state) {
  return state >= 0 && state <= QEL_SCIPUPDATE_WaitRemoteAccept ? kUpdateStateNames[state] : "unknown";
}

QelInt QelScipSessionReasonFromCode_(QelUint code) {
  switch (code) {
    case 403: return QEL_SESSIONTERMINATEREASON_RemoteReject;
    case 502: return QEL_SESSIONTERMINATEREASON_RemoteTerminated;
    case 520: return QEL_SESSIONTERMINATEREASON_RemoteBusy;
    case 521: return QEL_SESSIONTERMINATEREASON_Glare;
    default:
      return code >= 400 && code < 500 ? QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError
                                       : QEL_SESSIONTERMINATEREASON_MiscellaneousRemoteError;
  }
}

QelScipSessionDialog* QelScipSessionDialogConstruct(QelUint localId, QelRemoteEntity* entity, const char* localName,
                                                    const char* remoteName, QelBool takeName,
                                                    QelScipSignalingCore* core, QelAllocator* allocator) {
  auto* session = static_cast<QelScipSessionDialog*>(QelAllocatorAllocate(allocator, sizeof(QelScipSessionDialog)));
  if (session == nullptr) return nullptr;
  session->state = QEL_SCIPSESSION_Idle;
  session->inUpdateState = session->outUpdateState = QEL_SCIPUPDATE_Idle;
  session->inUpdatePending = session->outUpdatePending = 0;
  session->postponedReinitiate = session->deferredTerminate = 0;
  session->incoming = 1;
  session->updateRetries = session->updateRetryArmed = 0;
  session->takeName = takeName ? 1 : 0;
  session->listener = nullptr;
  session->core = core;
  session->allocator = allocator;
  session->handle = QelSignalingSessionHandle{session, &kScipSessionDialogInterface};
  QelScipRefCountedConstruct(&session->base, ScipSessionDialogDestroy);
  QelString defaultName;
  if (QelMutexConstruct(&session->lock) == nullptr) goto undoBlock;
  QelTimerConstruct(&session->updateRetryTimer, RetryUpdate, session, core->timerManager);
  if (QelUsageGuardConstruct(&session->usageGuard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator) == nullptr) goto undoLock;
  if (QelScipDialogConstruct(&session->dialog, localId, &session->base, entity, localName, remoteName, core,
                             QelScipSessionProcessCommand_, allocator) == nullptr)
    goto undoGuard;
  // Without names the session goes by the URIs the entity knows.
  if (QelStringConstructDefault(&defaultName, allocator) == nullptr) goto undoDialog;
  if (localName == nullptr && !QelScipSignalingStackGetLocalUriOf_(entity, &defaultName)) goto undoDefaultName;
  if (QelStringConstructCStr(&session->localName, localName != nullptr ? localName : QelStringCStr(&defaultName),
                             allocator) == nullptr)
    goto undoDefaultName;
  if (QelStringConstructCStr(&session->remoteName,
                             remoteName != nullptr ? remoteName : QelRemoteEntityGetRemoteUri(entity),
                             allocator) == nullptr)
    goto undoLocalName;
  if (QelContactConstruct(&session->remoteContact, &session->remoteName, allocator) == nullptr) goto undoRemoteName;
  QelSessionDescriptionConstruct(&session->localDescription, allocator);
  QelSessionDescriptionConstruct(&session->remoteDescription, allocator);
  if (QelStringConstructDefault(&session->localEndpointId, allocator) == nullptr) goto undoDescriptions;
  if (QelStringConstructDefault(&session->remoteEndpointId, allocator) == nullptr) goto undoLocalEndpoint;
  if (QelVector_QelSessionPropertyConstructDefault(&session->localIdentities, allocator) == nullptr)
    goto undoRemoteEndpoint;
  if (QelVector_QelSessionPropertyConstructDefault(&session->remoteIdentities, allocator) == nullptr)
    goto undoLocalIdentities;
  QelStringDestruct(&defaultName);
  {
    QelScipCommandContent refresh;
    if (!BuildRefreshInitiate(session, &refresh)) {
      QelScipRefCountedRelease(&session->base);
      return nullptr;
    }
    const bool set = QelScipDialogSetRefreshCommand(&session->dialog, &refresh);
    QelScipCommandContentDestruct(&refresh);
    if (!set) {
      QelScipRefCountedRelease(&session->base);
      return nullptr;
    }
  }
  return session;

undoLocalIdentities:
  QelVector_QelSessionPropertyDestruct(&session->localIdentities);
undoRemoteEndpoint:
  QelStringDestruct(&session->remoteEndpointId);
undoLocalEndpoint:
  QelStringDestruct(&session->localEndpointId);
undoDescriptions:
  QelSessionDescriptionDestruct(&session->remoteDescription);
  QelSessionDescriptionDestruct(&session->localDescription);
  QelContactDestruct(&session->remoteContact);
undoRemoteName:
  QelStringDestruct(&session->remoteName);
undoLocalName:
  QelStringDestruct(&session->localName);
undoDefaultName:
  QelStringDestruct(&defaultName);
undoDialog:
  QelScipDialogDestruct(&session->dialog);
undoGuard:
  QelUsageGuardDestruct(&session->usageGuard);
undoLock:
  QelTimerDestruct(&session->updateRetryTimer);
  QelMutexDestruct(&session->lock);
undoBlock:
  QelAllocatorDeallocate(allocator, session, sizeof *session);
  return nullptr;
}

QelScipSessionDialog* QelScipSignalingStackCreateSessionDialog_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                                const char* localName, const char* remoteName,
                                                                QelBool takeName) {
  QelScipSessionDialog* session = QelScipSessionDialogConstruct(QelScipSignalingStackNextDialogId_(core), entity,
                                                                localName, remoteName, takeName, core, core->allocator);
  if (session == nullptr) return nullptr;
  if (!QelScipSignalingStackAddDialog_(core, &session->dialog)) {
    QelScipRefCountedRelease(&session->base);
    return nullptr;
  }
  return session;
}

QelInt QelScipSessionGetState(QelScipSessionDialog* session) {
  qel::MutexLock lock(&session->lock);
  return session->state;
}

void QelScipSessionDialogAddReference(QelSignalingSessionHandle* session) {
  QelScipRefCountedAddReference(&session->owner->base);
}

void QelScipSessionDialogRelease(QelSignalingSessionHandle* session) {
  QelScipRefCountedRelease(&session->owner->base);
}

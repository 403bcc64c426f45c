// A SCIP session's answers to the commands its peer sends.
#include "Net/QelTransportManager.h"
#include "ScipSignaling/Private/QelScipSessionPrivate.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "ScipSignaling/QelScipSignalingStack.h"
#include "Session/QelVeruTranslation.h"

#include <cstring>

namespace {

using namespace qel::scip;

// Replaces the remote description by the capabilities received; the focus
// flag stays as it was when the command carries none. The lock is held.
bool TakeRemoteDescription(QelScipSessionDialog* session, const QelVeruCapabilities* capabilities,
                           const QelBool* focus) {
  QelSessionDescription description;
  if (QelSessionDescriptionConstructFromVeru(&description, capabilities, QelTransportManagerGetDefault(),
                                             session->allocator) == nullptr)
    return false;
  description.focus = focus != nullptr ? *focus : session->remoteDescription.focus;
  QelSessionDescriptionSwap(&session->remoteDescription, &description);
  QelSessionDescriptionDestruct(&description);
  return true;
}

void ReportRemoteUpdated(QelScipSessionDialog* session, bool offer) {
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Calling RemoteUpdated with offer set to %s for %s", offer ? "TRUE" : "FALSE",
                      RemoteName(session));
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    listener->ops->remoteUpdated(listener, &session->handle, offer);
  });
}

bool HasReceiveSources(const QelVeruCapabilities* capabilities) {
  const QelVeruCapabilitiesContent* content = QelVeruCapabilitiesGetContent(capabilities);
  return content != nullptr && QelVeruCapabilitiesContentGetReceiveSources(content) != nullptr;
}

void ProcessShow(QelScipSessionDialog* session, const QelVeruCapabilities* capabilities) {
  const QelVector_QelVeruReceiveSource* sources =
      QelVeruCapabilitiesContentGetReceiveSources(QelVeruCapabilitiesGetContent(capabilities));
  for (const QelVeruReceiveSource* source = sources->begin; source != sources->end; ++source) {
    const QelVeruReceiveSourceContent* content = QelVeruReceiveSourceGetContent(source);
    const QelUint* id = content != nullptr ? QelVeruReceiveSourceContentGetSourceId(content) : nullptr;
    char text[16];
    if (id == nullptr || std::snprintf(text, sizeof text, "%u", *id) <= 0) {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Failed to construct a string for source ID %u", id != nullptr ? *id : 0);
      return;
    }
    const QelBool* shown = QelVeruReceiveSourceAttrsGetEnabled(QelVeruReceiveSourceGetAttributes(source));
    const QelProtocolShowParameters* parameters = QelVeruReceiveSourceContentGetParams(content);
    WithListener(session, [&](QelSignalingSessionListener* listener) {
      if (shown == nullptr || *shown) {
        listener->ops->showSource(listener, &session->handle, text, parameters);
      } else {
        listener->ops->hideSource(listener, &session->handle, text);
      }
    });
  }
}

QelUint CodeOfAcceptorResult(QelInt result) {
  switch (result) {
    case QEL_SESSIONRESPONSE_Unauthorized: return QEL_SCIPREPLY_PermissionDenied;
    case QEL_SESSIONRESPONSE_Busy: return 520;
    case QEL_SESSIONRESPONSE_Glare: return 521;
    case QEL_SESSIONRESPONSE_ShuttingDown: return QEL_SCIPREPLY_ShuttingDown;
    case QEL_SESSIONRESPONSE_OutOfResources: return 503;
    default: return QEL_SCIPREPLY_MiscServerError;
  }
}

// Asks the first served stack's acceptor about a new incoming session.
QelInt AskAcceptor(QelScipSessionDialog* session, QelBool focus) {
  QelScipSignalingStack* stack = QelScipSignalingStackGetFirst_(session->core);
  if (stack == nullptr) return QEL_SESSIONRESPONSE_MiscellaneousError;
  QelScipSessionAcceptor* acceptor = &stack->acceptor;
  qel::MutexLock lock(&acceptor->lock);
  if (acceptor->listener == nullptr) return QEL_SESSIONRESPONSE_MiscellaneousError;
  return acceptor->listener->ops->sessionInitiated(acceptor->listener, &session->handle, focus);
}

enum InitiateKind { kNewSession, kShow, kReinitiate, kRefresh, kRefused };

}  // namespace

void QelScipSessionProcessInitiate(QelScipSessionDialog* session, const QelScipSessionInitiate* initiate,
                                   QelScipReply* reply) {
  const QelScipSessionInitiateContent* content = QelScipSessionInitiateGetContent(initiate);
  const QelVeruCapabilities* capabilities = QelScipSessionInitiateContentGetCapabilities(content);
  const QelBool* focus = QelScipSessionInitiateContentGetFocusFlag(content);
  QelUint code = QEL_SCIPREPLY_Ok;
  InitiateKind kind = kRefused;
  QelMutexLock(&session->lock);
  const QelInt state = session->state;
  if (state == QEL_SCIPSESSION_Idle && capabilities != nullptr) {
    kind = kNewSession;
    TakeRemoteDescription(session, capabilities, focus);
    const QelString* endpointId = QelScipSessionInitiateContentGetEndpointId(content);
    QelStringAssignCStr(&session->remoteEndpointId, endpointId != nullptr ? QelStringCStr(endpointId) : "");
    const QelString* name = QelScipSessionInitiateContentGetDisplayText(content);
    if (session->takeName && name != nullptr && name->length != 0) QelStringAssign(&session->remoteName, name);
    TakeIdentities(&session->remoteIdentities, QelScipSessionInitiateContentGetIdentity(content));
    session->state = QEL_SCIPSESSION_Authorizing;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received a new initiate for session [%d/%d/%s] from %s", LocalLine(session),
                        RemoteLine(session), Direction(session), RemoteName(session));
  } else if (state == QEL_SCIPSESSION_Active && capabilities != nullptr && HasReceiveSources(capabilities)) {
    kind = kShow;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Received a show command from %s", RemoteName(session));
  } else if (state == QEL_SCIPSESSION_Active && capabilities != nullptr) {
    TakeRemoteDescription(session, capabilities, focus);
    if (session->inUpdateState != QEL_SCIPUPDATE_Idle || session->inUpdatePending) {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Received a re-initiate in an invalid in update state (%s) from %s",
                          QelScipSessionUpdateStateName(session->inUpdateState), RemoteName(session));
      code = 421;
    } else {
      kind = kReinitiate;
      session->inUpdateState = QEL_SCIPUPDATE_WaitLocalAnswer;
      session->inUpdatePending = 1;
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Received a re-initiate from %s", RemoteName(session));
    }
  } else if (capabilities == nullptr && state != QEL_SCIPSESSION_Idle && state != QEL_SCIPSESSION_Authorizing &&
             state != QEL_SCIPSESSION_Terminating && state != QEL_SCIPSESSION_Terminated) {
    kind = kRefresh;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received a refresh initiate from %s", RemoteName(session));
  } else if (state == QEL_SCIPSESSION_Terminating) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an initiate from %s while shutting down", RemoteName(session));
    code = QEL_SCIPREPLY_ShuttingDown;
  } else {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an initiate from %s in invalid state (%s)", RemoteName(session),
                        QelScipSessionStateName(state));
    code = 407;
  }
  QelMutexUnlock(&session->lock);
  if (code != QEL_SCIPREPLY_Ok || kind == kRefused) {
    QelScipReplySetResult(reply, code);
    return;
  }
  switch (kind) {
    case kShow: ProcessShow(session, capabilities); break;
    case kRefresh: QelScipDialogMarkTraffic(&session->dialog); break;
    case kReinitiate: ReportRemoteUpdated(session, true); break;
    default: {
      const QelInt result = AskAcceptor(session, focus != nullptr && *focus);
      if (result != QEL_SESSIONRESPONSE_Ok) {
        QelScipReplySetResult(reply, CodeOfAcceptorResult(result));
        QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Initiated callback returned failure for %s, terminating session",
                            RemoteName(session));
        QelMutexLock(&session->lock);
        const bool undecided =
            session->state == QEL_SCIPSESSION_Authorizing || session->state == QEL_SCIPSESSION_DelayAccept;
        QelMutexUnlock(&session->lock);
        if (undecided) QelScipSignalingStackRemoveDialog_(session->core, session->dialog.localId);
        return;
      }
      // An acceptor that accepted during its call left the session delaying
      // its accept: answer and accept go out together once the local
      // description is set, as the peer expects an answer first.
      QelMutexLock(&session->lock);
      if (session->state == QEL_SCIPSESSION_Authorizing) session->state = QEL_SCIPSESSION_WaitLocalAnswer;
      QelMutexUnlock(&session->lock);
    }
  }
}

void QelScipSessionProcessAnswer(QelScipSessionDialog* session, const QelScipSessionAnswer* answer,
                                 QelScipReply* reply) {
  const QelScipSessionAnswerContent* content = QelScipSessionAnswerGetContent(answer);
  bool take = false, deferred = false;
  QelUint code = QEL_SCIPREPLY_Ok;
  QelMutexLock(&session->lock);
  if (session->outUpdatePending) {
    if (session->outUpdateState == QEL_SCIPUPDATE_Initiating) {
      session->outUpdateState = QEL_SCIPUPDATE_WaitRemoteAccept;
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received answer for the re-initiate from %s", RemoteName(session));
      take = true;
    } else {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error,
                          "Received answer for the re-initiate in an invalid out update state (%s) from %s",
                          QelScipSessionUpdateStateName(session->outUpdateState), RemoteName(session));
      code = 407;
    }
  } else if (session->deferredTerminate && session->state == QEL_SCIPSESSION_Terminating) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Processing a deferred Terminate upon receiving an answer from %s",
                        RemoteName(session));
    session->deferredTerminate = 0;
    code = QEL_SCIPREPLY_ShuttingDown;
    deferred = true;
  } else if (session->state == QEL_SCIPSESSION_Initiating) {
    session->state = QEL_SCIPSESSION_WaitRemoteAccept;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received answer for the initiate from %s", RemoteName(session));
    take = true;
  } else {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Received answer for the initiate in an invalid state (%s) from %s",
                        QelScipSessionStateName(session->state), RemoteName(session));
    code = 520;
  }
  if (take) {
    const QelVeruCapabilities* capabilities = QelScipSessionAnswerContentGetCapabilities(content);
    if (capabilities != nullptr)
      TakeRemoteDescription(session, capabilities, QelScipSessionAnswerContentGetFocusFlag(content));
    const QelString* endpointId = QelScipSessionAnswerContentGetEndpointId(content);
    QelStringAssignCStr(&session->remoteEndpointId, endpointId != nullptr ? QelStringCStr(endpointId) : "");
    TakeIdentities(&session->remoteIdentities, QelScipSessionAnswerContentGetIdentity(content));
  }
  QelMutexUnlock(&session->lock);
  QelScipReplySetResult(reply, code);
  if (deferred) {
    WithListener(session, [&](QelSignalingSessionListener* listener) {
      listener->ops->terminateCompleted(listener, &session->handle);
    });
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug,
                        "Processing a deferred terminate for session [%d/%d/%s] towards %s on answer",
                        LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
    QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_ConnectionFailure, false);
    return;
  }
  if (code == QEL_SCIPREPLY_Ok) ReportRemoteUpdated(session, false);
}

void QelScipSessionProcessAccept(QelScipSessionDialog* session, QelScipReply* reply) {
  bool initial = false, reinitiate = false, postponed = false;
  QelUint code = QEL_SCIPREPLY_Ok;
  QelMutexLock(&session->lock);
  if (!session->outUpdatePending || session->outUpdateState == QEL_SCIPUPDATE_Idle) {
    if (session->state == QEL_SCIPSESSION_WaitRemoteAccept) {
      session->state = QEL_SCIPSESSION_Active;
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received accept for the initiate from %s", RemoteName(session));
      initial = true;
    } else {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Received accept for the initiate in an invalid state (%s) from %s",
                          QelScipSessionStateName(session->state), RemoteName(session));
      code = 407;
    }
  } else if (session->outUpdateState == QEL_SCIPUPDATE_WaitRemoteAccept) {
    postponed = session->postponedReinitiate != 0;
    session->postponedReinitiate = 0;
    session->outUpdateState = QEL_SCIPUPDATE_Idle;
    session->outUpdatePending = 0;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received accept for the re-initiate from %s", RemoteName(session));
    reinitiate = true;
  } else {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error,
                        "Received accept for the re-initiate in an invalid out update state (%s) from %s",
                        QelScipSessionUpdateStateName(session->outUpdateState), RemoteName(session));
    code = 407;
  }
  QelMutexUnlock(&session->lock);
  QelScipReplySetResult(reply, code);
  if (code != QEL_SCIPREPLY_Ok) return;
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    if (initial) listener->ops->accepted(listener, &session->handle);
    if (reinitiate) listener->ops->reinitiateCompleted(listener, &session->handle, true);
  });
  if (postponed) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Doing the postponed re-initiate to %s", RemoteName(session));
    QelScipSessionSendCapabilities_(session);
  }
}

void QelScipSessionProcessReject(QelScipSessionDialog* session, QelScipReply* reply) {
  bool reinitiate = false, initial = false;
  QelUint code = QEL_SCIPREPLY_Ok;
  QelMutexLock(&session->lock);
  if (session->outUpdatePending) {
    if (session->outUpdateState == QEL_SCIPUPDATE_WaitRemoteAccept) {
      session->outUpdateState = QEL_SCIPUPDATE_Idle;
      session->outUpdatePending = 0;
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received reject for the re-initiate from %s", RemoteName(session));
      reinitiate = true;
    } else {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error,
                          "Received reject for the re-initiate in an invalid out update state (%s) from %s",
                          QelScipSessionUpdateStateName(session->outUpdateState), RemoteName(session));
      code = 407;
    }
  } else if (session->state == QEL_SCIPSESSION_WaitRemoteAccept) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received reject for the initiate from %s, Terminating the session",
                        RemoteName(session));
    initial = true;
  } else {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Received reject for the initiate in an invalid state (%s) from %s",
                        QelScipSessionStateName(session->state), RemoteName(session));
    code = 407;
  }
  QelMutexUnlock(&session->lock);
  QelScipReplySetResult(reply, code);
  if (reinitiate) {
    WithListener(session, [&](QelSignalingSessionListener* listener) {
      listener->ops->reinitiateCompleted(listener, &session->handle, false);
    });
  }
  if (initial) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s on session reject",
                        LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
    QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_RemoteReject, true);
  }
}

void QelScipSessionProcessUpdate(QelScipSessionDialog* session, const QelScipSessionUpdate* update,
                                 QelScipReply* reply) {
  const QelVeruCapabilities* capabilities =
      QelScipSessionUpdateContentGetCapabilities(QelScipSessionUpdateGetContent(update));
  QelMutexLock(&session->lock);
  const QelInt state = session->state;
  const bool fits = state == QEL_SCIPSESSION_WaitRemoteAccept || state == QEL_SCIPSESSION_Authorizing ||
                    state == QEL_SCIPSESSION_WaitLocalAccept;
  if (fits && capabilities != nullptr) TakeRemoteDescription(session, capabilities, nullptr);
  if (!fits)
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Received update in an invalid state (%s) from %s",
                        QelScipSessionStateName(state), RemoteName(session));
  QelMutexUnlock(&session->lock);
  if (!fits) {
    QelScipReplySetResult(reply, 407);
    return;
  }
  ReportRemoteUpdated(session, false);
}

void QelScipSessionProcessTerminate(QelScipSessionDialog* session, QelScipReply* reply) {
  const QelInt state = QelScipSessionGetState(session);
  if (state != QEL_SCIPSESSION_Terminating && state != QEL_SCIPSESSION_Terminated) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received terminate for session [%d/%d/%s] from %s, Terminating the session",
                        LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
    QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_RemoteTerminated, true);
  }
  if (state == QEL_SCIPSESSION_Terminated) QelScipReplySetResult(reply, QEL_SCIPREPLY_UnknownDialog);
}

namespace {

void ProcessGeneric(QelScipSessionDialog* session, const QelScipGenericCommand* generic) {
  const QelString* protocol = QelScipGenericCommandAttrsGetProtocol(QelScipGenericCommandGetAttributes(generic));
  const QelScipGenericCommandContent* body = QelScipGenericCommandGetBody(generic);
  const QelString* content = body != nullptr ? QelScipGenericCommandContentGetContent(body) : nullptr;
  const char* protocolText = protocol != nullptr ? QelStringCStr(protocol) : "";
  const char* text = content != nullptr ? QelStringCStr(content) : "";
  const QelSizeT length = content != nullptr ? content->length : 0;
  QelScipVuduStack* vudu = session->core->vudu;
  if (std::strcmp(protocolText, "VUDU") == 0) {
    if (vudu != nullptr) vudu->ops->processFromTunnel(vudu, &session->handle, text, length);
    return;
  }
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    listener->ops->genericCommand(listener, &session->handle, protocolText, text, length);
  });
}

}  // namespace

void QelScipSessionProcessCommand_(QelScipDialog* dialog, const char*, const QelScipCommand* command,
                                   QelScipReply* reply) {
  QelScipSessionDialog* session = SessionOf(dialog);
  QelScipDialogMarkTraffic(dialog);
  const QelScipCommandContent* content = QelScipCommandGetContent(command);
  switch (content != nullptr ? QelScipCommandContentGetKind(content) : 0) {
    case QEL_SCIPCOMMAND_SessionInitiate:
      QelScipSessionProcessInitiate(session, QelScipCommandContentGetSessionInitiate(content), reply);
      break;
    case QEL_SCIPCOMMAND_SessionAnswer:
      QelScipSessionProcessAnswer(session, QelScipCommandContentGetSessionAnswer(content), reply);
      break;
    case QEL_SCIPCOMMAND_SessionAccept: QelScipSessionProcessAccept(session, reply); break;
    case QEL_SCIPCOMMAND_SessionReject: QelScipSessionProcessReject(session, reply); break;
    case QEL_SCIPCOMMAND_SessionTerminate: QelScipSessionProcessTerminate(session, reply); break;
    case QEL_SCIPCOMMAND_SessionUpdate:
      QelScipSessionProcessUpdate(session, QelScipCommandContentGetSessionUpdate(content), reply);
      break;
    case QEL_SCIPCOMMAND_GenericCommand:
      ProcessGeneric(session, QelScipCommandContentGetGenericCommand(content));
      break;
    default: QelScipReplySetResult(reply, QEL_SCIPREPLY_MiscClientError);
  }
}

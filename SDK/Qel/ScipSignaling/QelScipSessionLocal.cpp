// A SCIP session's local operations and the answers to what it sends.
#include "ScipSignaling/Private/QelScipSessionPrivate.h"
#include "ScipSignaling/QelScipSignalingCore.h"

namespace {

using namespace qel::scip;

// The reason a failed command ends the session with.
QelInt ReasonOf(const QelScipReply* reply, QelBool timedOut) {
  if (reply != nullptr) return QelScipSessionReasonFromCode_(ReplyCode(reply));
  return timedOut ? QEL_SESSIONTERMINATEREASON_NoResponse : QEL_SESSIONTERMINATEREASON_ProtocolViolation;
}

void ConfigureRefresher(QelScipSessionDialog* session) {
  QelTime duration = 0;
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    duration = listener->ops->refreshDuration(listener, &session->handle);
  });
  QelScipDialogConfigureRefresher(&session->dialog, SessionPeerAlive, duration);
}

// The peer accepted an initiate of a session that has ended since: its
// dialog would wait for a session that never comes, so it is ended.
void EndPeerDialog(QelScipSessionDialog* session) {
  QelScipCommandContent command;
  bool sent = BuildSessionTerminate(session->allocator, &command);
  if (sent) {
    sent = Send(session, &command, nullptr, nullptr);
    QelScipCommandContentDestruct(&command);
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "%s a terminate for ended session [%d/%d/%s] to %s",
                      sent ? "Sent" : "Could not send", LocalLine(session), RemoteLine(session), Direction(session),
                      RemoteName(session));
}

}  // namespace

// The outcome of the first initiate. A session stopped or ended while it
// waited has no use for the peer's dialog: the peer is told to end it, and
// nothing is restarted here.
void QelScipSessionOnInitiateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                                 QelTransaction*, QelBool timedOut, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  QelMutexLock(&session->lock);
  if (session->deferredTerminate && session->state == QEL_SCIPSESSION_Terminating) {
    session->deferredTerminate = 0;
    QelMutexUnlock(&session->lock);
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info,
                        "Processing a deferred Terminate upon receiving initiate-ack for session [%d/%d/%s] from %s",
                        LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
    WithListener(session, [&](QelSignalingSessionListener* listener) {
      listener->ops->terminateCompleted(listener, &session->handle);
    });
    QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_ConnectionFailure, false);
    return;
  }
  const bool ended = session->state == QEL_SCIPSESSION_Terminated;
  QelMutexUnlock(&session->lock);
  QelInt reason;
  if (reply != nullptr && ReplyCode(reply) == QEL_SCIPREPLY_Ok) {
    const QelProtocolHeaderInfo* header = QelScipReplyGetHeaderInfo(reply);
    const QelProtocolHeaderInfoContent* content = header != nullptr ? QelProtocolHeaderInfoGetContent(header) : nullptr;
    const QelProtocolDialogId* id = content != nullptr ? QelProtocolHeaderInfoContentGetDialogId(content) : nullptr;
    const QelProtocolDialogIdContent* pair = id != nullptr ? QelProtocolDialogIdGetContent(id) : nullptr;
    const QelUint* remote = pair != nullptr ? QelProtocolDialogIdContentGetRemote(pair) : nullptr;
    if (remote != nullptr) {
      QelScipDialogSetRemoteId(dialog, *remote);
      const QelScipReplies* replies = QelScipResponseContentGetReplies(QelScipResponseGetContent(response));
      const QelString* from = QelScipRepliesContentGetFrom(QelScipRepliesGetContent(replies));
      if (from != nullptr) QelScipDialogSetTo(dialog, QelStringCStr(from));
      if (ended) {
        EndPeerDialog(session);
        return;
      }
      QelScipDialogStartRefresher(dialog);
      // A stop between the check above and the start found no refresher to
      // stop: this side stops it.
      if (QelScipSessionGetState(session) == QEL_SCIPSESSION_Terminated) QelScipDialogStopRefresher(dialog);
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an initiate-ack for session [%d/%d/%s] from %s",
                          LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
      return;
    }
    reason = QEL_SESSIONTERMINATEREASON_ProtocolViolation;
  } else {
    reason = ReasonOf(reply, timedOut);
    if (reply != nullptr)
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an initiate-nack for session [%d/%d/%s] from %s",
                          LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s on initiate nack",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  QelScipSessionDoTerminate(session, reason, true);
}

void QelScipSessionOnAnswerAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*,
                               QelTransaction*, QelBool timedOut, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  if (reply != nullptr && ReplyCode(reply) == QEL_SCIPREPLY_Ok) return;
  if (reply != nullptr) {
    qel::MutexLock lock(&session->lock);
    // A refused answer to the peer's re-offer leaves the session as it was.
    if (session->inUpdatePending) return;
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s on answer nack",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  QelScipSessionDoTerminate(session, ReasonOf(reply, timedOut), true);
}

void QelScipSessionOnAcceptAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*,
                               QelTransaction*, QelBool timedOut, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  if (reply != nullptr && ReplyCode(reply) == QEL_SCIPREPLY_Ok) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an accept-ack from %s", RemoteName(session));
    return;
  }
  if (reply != nullptr) QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an accept-nack from %s", RemoteName(session));
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s on accept nack",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  QelScipSessionDoTerminate(session, ReasonOf(reply, timedOut), true);
}

void QelScipSessionOnUpdateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*,
                               QelTransaction*, QelBool, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  QelMutexLock(&session->lock);
  if (!session->outUpdatePending) {
    QelMutexUnlock(&session->lock);
    return;
  }
  session->outUpdatePending = 0;
  session->outUpdateState = QEL_SCIPUPDATE_Idle;
  if (reply == nullptr) {
    session->updateRetries = 0;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "No response to Update for %s", RemoteName(session));
    QelMutexUnlock(&session->lock);
    return;
  }
  if (ReplyCode(reply) != QEL_SCIPREPLY_Ok) {
    const QelInt state = session->state;
    if (state != QEL_SCIPSESSION_WaitRemoteAccept && state != QEL_SCIPSESSION_WaitLocalAccept) {
      // Past the set-up a re-initiate carries the description instead.
      session->updateRetries = 0;
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Update-ack failed. Do reinit for %s", RemoteName(session));
      QelMutexUnlock(&session->lock);
      QelScipSessionSendCapabilities_(session);
      return;
    }
    // A peer that keeps refusing must not make an endless exchange: the
    // update is tried again a few times, spaced, and then has failed.
    const bool retry = session->updateRetries < kUpdateRetries;
    session->updateRetries = retry ? session->updateRetries + 1 : 0;
    const QelUint attempt = session->updateRetries;
    QelMutexUnlock(&session->lock);
    if (retry && ArmUpdateRetry(session)) {
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Update-ack failed. Update %u of %u to %s follows", attempt,
                          static_cast<QelUint>(kUpdateRetries), RemoteName(session));
      return;
    }
    QelMutexLock(&session->lock);
    session->updateRetries = 0;
    QelMutexUnlock(&session->lock);
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Update refused by %s; the update failed", RemoteName(session));
    return;
  }
  session->updateRetries = 0;
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received an update-ack from %s", RemoteName(session));
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Calling RemoteUpdated with offer set to FALSE for %s in OnUpdateAck",
                      RemoteName(session));
  QelMutexUnlock(&session->lock);
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    listener->ops->remoteUpdated(listener, &session->handle, false);
  });
}

void QelScipSessionOnReinitiateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*,
                                   QelTransaction*, QelBool, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  qel::MutexLock lock(&session->lock);
  if (!session->outUpdatePending) return;
  if (reply != nullptr && ReplyCode(reply) == QEL_SCIPREPLY_Ok) return;  // the peer's answer follows
  session->outUpdatePending = 0;
  session->outUpdateState = QEL_SCIPUPDATE_Idle;
  if (reply == nullptr) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "No response received for re-initiate from %s", RemoteName(session));
  } else {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received a re-initiate-ack from %s", RemoteName(session));
  }
}

void QelScipSessionOnTerminateAck(QelScipDialog* dialog, const QelScipReply*, const QelScipResponse*, QelTransaction*,
                                  QelBool, void*) {
  QelScipSessionDialog* session = SessionOf(dialog);
  QelMutexLock(&session->lock);
  const QelInt old = session->state;
  session->state = QEL_SCIPSESSION_Terminated;
  ClearDescriptions(session);
  QelMutexUnlock(&session->lock);
  CancelUpdateRetry(session);
  if (old != QEL_SCIPSESSION_Terminating) return;
  WithListener(session, [&](QelSignalingSessionListener* listener) {
    listener->ops->terminateCompleted(listener, &session->handle);
  });
  QelScipDialogStopRefresher(dialog);
  QelScipSignalingStackRemoveDialog_(session->core, dialog->localId);
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Received a terminate-ack for session [%d/%d/%s] from %s", LocalLine(session),
                      RemoteLine(session), Direction(session), RemoteName(session));
}

namespace {

bool SendAccept(QelScipSessionDialog* session) {
  QelScipCommandContent command;
  bool sent = BuildAccept(session, &command);
  if (sent) {
    sent = Send(session, &command, QelScipSessionOnAcceptAck, nullptr);
    QelScipCommandContentDestruct(&command);
  }
  if (sent) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Sent an accept to %s", RemoteName(session));
    return true;
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s as SendAccept failed",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_ConnectionFailure, true);
  return false;
}

// Builds and sends one command.
bool SendBuilt(QelScipSessionDialog* session, bool (*build)(QelScipSessionDialog*, QelScipCommandContent*),
               QelScipDialogResponseHandler handler, const char* what) {
  QelScipCommandContent command;
  if (!build(session, &command)) return false;
  const bool sent = Send(session, &command, handler, nullptr);
  QelScipCommandContentDestruct(&command);
  if (sent) QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Sent %s to %s", what, RemoteName(session));
  return sent;
}

struct GenericResult {
  QelSignalingSessionResultCallback callback;
  void* data;
};

void OnGenericAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*, QelTransaction*, QelBool,
                  void* data) {
  QelScipSessionDialog* session = SessionOf(dialog);
  auto* result = static_cast<GenericResult*>(data);
  result->callback(&session->handle, result->data, reply != nullptr && ReplyCode(reply) == QEL_SCIPREPLY_Ok);
  QelAllocatorDeallocate(session->allocator, result, sizeof *result);
}

}  // namespace

QelBool QelScipSessionInitiate_(QelScipSessionDialog* session, QelSignalingSessionListener* listener) {
  QelMutexLock(&session->lock);
  if (session->state != QEL_SCIPSESSION_Idle) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug,
                        "Initiate() called in an invalid state (%s);No action for session [%d/%d/%s] towards %s",
                        QelScipSessionStateName(session->state), LocalLine(session), RemoteLine(session),
                        Direction(session), RemoteName(session));
    QelMutexUnlock(&session->lock);
    return false;
  }
  session->state = QEL_SCIPSESSION_Initiating;
  session->listener = listener;
  QelMutexUnlock(&session->lock);
  ConfigureRefresher(session);
  QelScipCommandContent command;
  bool sent = BuildInitialInitiate(session, &command);
  if (sent) {
    sent = Send(session, &command, QelScipSessionOnInitiateAck, nullptr);
    QelScipCommandContentDestruct(&command);
  }
  if (sent) {
    QelMutexLock(&session->lock);
    session->incoming = 0;
    QelMutexUnlock(&session->lock);
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Sending a new initiate for session [%d/%d/%s] to %s", LocalLine(session),
                        RemoteLine(session), "outgoing", RemoteName(session));
    return true;
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Terminating session [%d/%d/%s] towards %s on SendInitiate failed",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session));
  QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_NoResponse, false);
  return false;
}

QelBool QelScipSessionAccept_(QelScipSessionDialog* session) {
  QelMutexLock(&session->lock);
  bool sendAccept = false;
  if (session->state == QEL_SCIPSESSION_WaitLocalAccept) {
    session->state = QEL_SCIPSESSION_Active;
    sendAccept = true;
  } else if (session->state == QEL_SCIPSESSION_Authorizing) {
    session->state = QEL_SCIPSESSION_DelayAccept;
  } else {
    QelMutexUnlock(&session->lock);
    return false;
  }
  QelMutexUnlock(&session->lock);
  if (sendAccept && !SendAccept(session)) return false;
  ConfigureRefresher(session);
  QelScipDialogStartRefresher(&session->dialog);
  return true;
}

QelBool QelScipSessionSendCapabilities_(QelScipSessionDialog* session) {
  bool reinitiate = false, answer = false, update = false, accept = false;
  QelMutexLock(&session->lock);
  switch (session->state) {
    case QEL_SCIPSESSION_WaitRemoteAccept:
    case QEL_SCIPSESSION_WaitLocalAccept:
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug,
                          "SetLocalCapabilities called while session was being setup;Sending an update to %s",
                          RemoteName(session));
      session->outUpdateState = QEL_SCIPUPDATE_Idle;
      session->outUpdatePending = 1;
      update = true;
      break;
    case QEL_SCIPSESSION_Authorizing:
    case QEL_SCIPSESSION_WaitLocalAnswer:
      session->state = QEL_SCIPSESSION_WaitLocalAccept;
      answer = true;
      break;
    case QEL_SCIPSESSION_DelayAccept:
      session->state = QEL_SCIPSESSION_Active;
      answer = accept = true;
      break;
    case QEL_SCIPSESSION_Active:
      if (session->inUpdatePending && session->inUpdateState == QEL_SCIPUPDATE_WaitLocalAnswer) {
        QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "Incoming re-initiate pending; Sending an answer to %s",
                            RemoteName(session));
        session->inUpdateState = QEL_SCIPUPDATE_WaitLocalAccept;
        answer = true;
      } else if (session->outUpdatePending) {
        QEL_SCIPSESSION_LOG(
            QEL_LOGLEVEL_Debug,
            "SetLocalCapabilities called while outgoing update pending;Postponing re-initiate towards %s",
            RemoteName(session));
        session->postponedReinitiate = 1;
      } else {
        QEL_SCIPSESSION_LOG(
            QEL_LOGLEVEL_Debug,
            "SetLocalCapabilities called while no outgoing update pending;Starting a new re-initiate to %s",
            RemoteName(session));
        session->outUpdateState = QEL_SCIPUPDATE_Initiating;
        session->outUpdatePending = 1;
        reinitiate = true;
      }
      break;
    default:
      QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug, "SetLocalCapabilities called in an invalid state (%s);No action to %s",
                          QelScipSessionStateName(session->state), RemoteName(session));
      QelMutexUnlock(&session->lock);
      return false;
  }
  QelMutexUnlock(&session->lock);
  bool ok = true;
  if (reinitiate) ok = SendBuilt(session, BuildReinitiate, QelScipSessionOnReinitiateAck, "an initiate");
  if (ok && answer) ok = SendBuilt(session, BuildAnswer, QelScipSessionOnAnswerAck, "an answer");
  if (ok && update) ok = SendBuilt(session, BuildUpdate, QelScipSessionOnUpdateAck, "an update");
  if (ok && accept) ok = SendAccept(session);
  if (!ok) {
    qel::MutexLock lock(&session->lock);
    if (session->outUpdateState == QEL_SCIPUPDATE_Initiating) session->outUpdateState = QEL_SCIPUPDATE_Idle;
    session->outUpdatePending = 0;
  }
  return true;
}

QelBool QelScipSessionTerminate_(QelScipSessionDialog* session) {
  QelMutexLock(&session->lock);
  const QelInt state = session->state;
  if (state == QEL_SCIPSESSION_Initiating) {
    // Nothing can be ended before the peer answered: the end waits for it.
    session->deferredTerminate = 1;
    session->state = QEL_SCIPSESSION_Terminating;
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Set state to terminating (%s)", RemoteName(session));
    QelMutexUnlock(&session->lock);
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Terminate() deferred for session [%d/%d/%s] towards %s", LocalLine(session),
                        RemoteLine(session), Direction(session), RemoteName(session));
    return true;
  }
  if (state == QEL_SCIPSESSION_Idle || state == QEL_SCIPSESSION_Terminating || state == QEL_SCIPSESSION_Terminated) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Debug,
                        "Terminate() called for session [%d/%d/%s] towards %s in invalid state (%s)",
                        LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session),
                        QelScipSessionStateName(state));
    QelMutexUnlock(&session->lock);
    return false;
  }
  session->state = QEL_SCIPSESSION_Terminating;
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Set state to terminating (%s)", RemoteName(session));
  QelMutexUnlock(&session->lock);
  QelScipCommandContent command;
  bool sent = BuildSessionTerminate(session->allocator, &command);
  if (sent) {
    sent = Send(session, &command, QelScipSessionOnTerminateAck, nullptr);
    QelScipCommandContentDestruct(&command);
  }
  if (sent) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Sent a terminate for session [%d/%d/%s] to %s", LocalLine(session),
                        RemoteLine(session), Direction(session), RemoteName(session));
    return true;
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Error, "Failed to send terminate to %s in invalid state (%s)", RemoteName(session),
                      QelScipSessionStateName(state));
  QelScipSessionDoTerminate(session, QEL_SESSIONTERMINATEREASON_TerminateCompleted, false);
  return false;
}

void QelScipSessionDoTerminate(QelScipSessionDialog* session, QelInt reason, QelBool report) {
  QelMutexLock(&session->lock);
  const QelInt old = session->state;
  if (old == QEL_SCIPSESSION_Terminated) {
    QelMutexUnlock(&session->lock);
    return;
  }
  session->state = QEL_SCIPSESSION_Terminated;
  ClearDescriptions(session);
  QelMutexUnlock(&session->lock);
  CancelUpdateRetry(session);
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Terminating session [%d/%d/%s] towards %s for the reason %s, %s to SDK [%s]",
                      LocalLine(session), RemoteLine(session), Direction(session), RemoteName(session),
                      QelSessionTerminateReasonToString(static_cast<QelSessionTerminateReason>(reason)),
                      report ? "reporting" : "not reporting",
                      old == QEL_SCIPSESSION_Terminating ? "terminate completed" : "terminated");
  if (report) {
    WithListener(session, [&](QelSignalingSessionListener* listener) {
      if (old == QEL_SCIPSESSION_Terminating) {
        listener->ops->terminateCompleted(listener, &session->handle);
      } else {
        listener->ops->terminated(listener, &session->handle, reason);
      }
    });
  }
  QelScipDialogStopRefresher(&session->dialog);
  QelScipSignalingStackRemoveDialog_(session->core, session->dialog.localId);
}

void QelScipSessionStop(QelScipSessionDialog* session) {
  QelUsageGuardStop(&session->usageGuard);
  QelMutexLock(&session->lock);
  const QelInt old = session->state;
  session->state = QEL_SCIPSESSION_Terminated;
  ClearDescriptions(session);
  session->listener = nullptr;
  QelMutexUnlock(&session->lock);
  CancelUpdateRetry(session);
  if (old == QEL_SCIPSESSION_Terminated) return;
  QelScipDialogStopRefresher(&session->dialog);
  QelScipSignalingStackRemoveDialog_(session->core, session->dialog.localId);
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Stopped the session towards %s", RemoteName(session));
}

QelBool QelScipSessionAcceptUpdate(QelScipSessionDialog* session, QelBool accept) {
  QelMutexLock(&session->lock);
  if (!session->inUpdatePending || session->inUpdateState != QEL_SCIPUPDATE_WaitLocalAccept) {
    QelMutexUnlock(&session->lock);
    return false;
  }
  session->inUpdatePending = 0;
  session->inUpdateState = QEL_SCIPUPDATE_Idle;
  const bool postponed = session->postponedReinitiate != 0;
  session->postponedReinitiate = 0;
  QelMutexUnlock(&session->lock);
  QelScipCommandContent command;
  bool sent = accept ? BuildAccept(session, &command) : BuildReject(session->allocator, &command);
  if (sent) {
    sent = Send(session, &command, nullptr, nullptr);
    QelScipCommandContentDestruct(&command);
  }
  QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info,
                      accept ? "Accepting the re-initiate towards %s" : "Rejecting the re-initiate towards %s",
                      RemoteName(session));
  if (postponed) {
    QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Doing the postponed re-initiate towards %s", RemoteName(session));
    QelScipSessionSendCapabilities_(session);
  }
  return sent;
}

QelBool QelScipSessionSendGeneric_(QelScipSessionDialog* session, const char* protocol, const char* content,
                                   QelSignalingSessionResultCallback callback, void* data) {
  {
    qel::MutexLock lock(&session->lock);
    const QelInt state = session->state;
    if (state == QEL_SCIPSESSION_Idle || state == QEL_SCIPSESSION_Terminating || state == QEL_SCIPSESSION_Terminated)
      return false;
  }
  QelScipCommandContent command;
  if (!BuildGeneric(session->allocator, protocol, content, &command)) return false;
  GenericResult* result = nullptr;
  if (callback != nullptr) {
    result = static_cast<GenericResult*>(QelAllocatorAllocate(session->allocator, sizeof(GenericResult)));
    if (result == nullptr) {
      QelScipCommandContentDestruct(&command);
      return false;
    }
    *result = GenericResult{callback, data};
  }
  const bool sent = Send(session, &command, result != nullptr ? OnGenericAck : nullptr, result);
  QelScipCommandContentDestruct(&command);
  if (!sent && result != nullptr) QelAllocatorDeallocate(session->allocator, result, sizeof *result);
  return sent;
}

QelBool QelScipSessionShowHideSource(QelScipSessionDialog* session, const char* sourceId,
                                     const QelProtocolShowParameters* parameters, QelBool show) {
  if (QelScipSessionGetState(session) != QEL_SCIPSESSION_Active) return false;
  QelScipCommandContent command;
  if (!BuildShow(session, sourceId, parameters, show, &command)) return false;
  const bool sent = Send(session, &command, nullptr, nullptr);
  QelScipCommandContentDestruct(&command);
  if (sent) QEL_SCIPSESSION_LOG(QEL_LOGLEVEL_Info, "Sent a show command to %s", RemoteName(session));
  return sent;
}

#include "ScipSignaling/QelScipDialog.h"

#include "Os/QelLog.h"
#include "Scip/QelScipResultCodes.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSignalingCore.h"

namespace {

using qel::scip::SignalingCategory;

struct PendingCommand {
  QelScipDialog* dialog;
  QelUint kind;
  QelScipDialogResponseHandler handler;
  void* data;
};

// Only the commands that open a dialog may go out before the peer named its
// side of it.
bool OpensDialog(QelUint kind) {
  return kind == QEL_SCIPCOMMAND_SessionInitiate || kind == QEL_SCIPCOMMAND_Register ||
         kind == QEL_SCIPCOMMAND_Subscribe;
}

bool BuildCommand(QelScipDialog* dialog, const QelScipCommandContent* content, QelScipCommand* command) {
  QelAllocator* allocator = dialog->allocator;
  QelProtocolDialogId id;
  if (QelProtocolDialogIdConstructWithLocal(&id, dialog->localId, allocator) == nullptr) return false;
  const QelUint remoteId = QelScipDialogGetRemoteId(dialog);
  bool built = remoteId == 0 || QelProtocolDialogIdSetRemote(&id, remoteId) != nullptr;
  QelProtocolHeaderInfo header;
  if (built && QelProtocolHeaderInfoConstructWithDialogId(&header, &id, allocator) != nullptr) {
    built = QelScipCommandConstruct(command, allocator) != nullptr;
    if (built && (QelScipCommandSetHeaderInfo(command, &header) == nullptr ||
                  QelScipCommandSetContent(command, content) == nullptr)) {
      QelScipCommandDestruct(command);
      built = false;
    }
    QelProtocolHeaderInfoDestruct(&header);
  } else {
    built = false;
  }
  QelProtocolDialogIdDestruct(&id);
  return built;
}

QelScipDialogRefresher* RefresherOf(QelScipDialog* dialog) { return &dialog->refresher; }

void Deactivate(QelScipDialogRefresher* refresher) {
  QelMutexLock(&refresher->lock);
  refresher->active = 0;
  refresher->interval = 0;
  QelMutexUnlock(&refresher->lock);
  QelTimerStop(&refresher->timer);
}

void RefresherProcessResponse(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*, QelTransaction*,
                              QelBool, void*) {
  if (reply == nullptr) return;
  QelScipDialogRefresher* refresher = RefresherOf(dialog);
  const QelUint code = *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply));
  if (code == QEL_SCIPREPLY_Ok) {
    QelMutexLock(&refresher->lock);
    refresher->alive = 1;
    QelMutexUnlock(&refresher->lock);
    return;
  }
  QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Terminating session. Refresh request failed. (%s)",
          QelScipResultCodeGetText(code));
  Deactivate(refresher);
}

void RefresherTick(QelTimer*, void* data) {
  auto* refresher = static_cast<QelScipDialogRefresher*>(data);
  QelMutexLock(&refresher->lock);
  const bool active = refresher->active != 0;
  const bool traffic = refresher->traffic != 0;
  QelMutexUnlock(&refresher->lock);
  // A refresh goes out only when no response arrived since the last tick.
  if (active) QelScipDialogRefresherRefresh_(refresher, !traffic);
}

const QelScipReply* FirstReply(const QelScipResponse* response) {
  const QelScipResponseContent* content = QelScipResponseGetContent(response);
  const QelScipReplies* replies = content != nullptr ? QelScipResponseContentGetReplies(content) : nullptr;
  const QelScipRepliesContent* repliesContent = replies != nullptr ? QelScipRepliesGetContent(replies) : nullptr;
  const QelScipRepliesContentChoice* choice =
      repliesContent != nullptr ? QelScipRepliesContentGetChoice(repliesContent) : nullptr;
  const QelVector_QelScipReply* list = choice != nullptr ? QelScipRepliesContentChoiceGetReply(choice) : nullptr;
  if (list == nullptr || list->begin == list->end) return nullptr;
  return list->begin;
}

}  // namespace

QelScipDialog* QelScipDialogConstruct(QelScipDialog* dialog, QelUint localId, QelScipRefCounted* owner,
                                      QelRemoteEntity* entity, const char* from, const char* to,
                                      QelScipSignalingCore* core, QelScipDialogRequestHandler requestHandler,
                                      QelAllocator* allocator) {
  dialog->localId = localId;
  dialog->remoteId = 0;
  dialog->owner = owner;
  dialog->entity = entity;
  dialog->core = core;
  dialog->requestHandler = requestHandler;
  dialog->allocator = allocator;
  QelScipDialogRefresher* refresher = &dialog->refresher;
  refresher->interval = 0;
  refresher->duration = 0;
  refresher->active = refresher->alive = refresher->traffic = 0;
  refresher->dialog = dialog;
  refresher->callback = nullptr;
  refresher->hasRefreshCommand = 0;
  refresher->allocator = allocator;
  if (QelMutexConstruct(&refresher->lock) == nullptr) return nullptr;
  if (QelStringConstructCStr(&dialog->from, from != nullptr ? from : "", allocator) == nullptr) {
    QelMutexDestruct(&refresher->lock);
    return nullptr;
  }
  if (QelStringConstructCStr(&dialog->to, to != nullptr ? to : "", allocator) == nullptr) {
    QelStringDestruct(&dialog->from);
    QelMutexDestruct(&refresher->lock);
    return nullptr;
  }
  QelTimerConstruct(&refresher->timer, RefresherTick, refresher, core->timerManager);
  QelRemoteEntityAddReference(entity);
  return dialog;
}

void QelScipDialogDestruct(QelScipDialog* dialog) {
  QelScipDialogRefresher* refresher = &dialog->refresher;
  QelTimerDestruct(&refresher->timer);
  if (refresher->hasRefreshCommand) QelScipCommandContentDestruct(&refresher->refreshCommand);
  QelStringDestruct(&dialog->to);
  QelStringDestruct(&dialog->from);
  QelMutexDestruct(&refresher->lock);
  QelRemoteEntityRelease(dialog->entity);
}

QelBool QelScipDialogSetFrom(QelScipDialog* dialog, const char* from) {
  qel::MutexLock lock(&dialog->refresher.lock);
  return QelStringAssignCStr(&dialog->from, from) != nullptr;
}

QelBool QelScipDialogSetTo(QelScipDialog* dialog, const char* to) {
  qel::MutexLock lock(&dialog->refresher.lock);
  return QelStringAssignCStr(&dialog->to, to) != nullptr;
}

QelUint QelScipDialogGetRemoteId(const QelScipDialog* dialog) {
  return __atomic_load_n(&dialog->remoteId, __ATOMIC_ACQUIRE);
}

void QelScipDialogSetRemoteId(QelScipDialog* dialog, QelUint remoteId) {
  __atomic_store_n(&dialog->remoteId, remoteId, __ATOMIC_RELEASE);
}

QelTransaction* QelScipDialogSendCommand(QelScipDialog* dialog, const QelScipCommandContent* content,
                                         QelScipDialogResponseHandler handler, void* data) {
  const QelUint kind = QelScipCommandContentGetKind(content);
  if (QelScipDialogGetRemoteId(dialog) == 0 && !OpensDialog(kind)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "%s missing remote dialog ID", QelScipCommandKindName(kind));
    return nullptr;
  }
  QelScipCommand command;
  if (!BuildCommand(dialog, content, &command)) return nullptr;
  auto* pending = static_cast<PendingCommand*>(QelAllocatorAllocate(dialog->allocator, sizeof(PendingCommand)));
  QelString from, to;
  bool copied = false;
  if (pending != nullptr && QelStringConstructDefault(&from, dialog->allocator) != nullptr) {
    if (QelStringConstructDefault(&to, dialog->allocator) != nullptr) {
      qel::MutexLock lock(&dialog->refresher.lock);
      copied = QelStringAssign(&from, &dialog->from) != nullptr && QelStringAssign(&to, &dialog->to) != nullptr;
      if (!copied) QelStringDestruct(&to);
    }
    if (!copied) QelStringDestruct(&from);
  }
  QelTransaction* transaction = nullptr;
  if (copied) {
    *pending = PendingCommand{dialog, kind, handler, data};
    QelScipRefCountedAddReference(dialog->owner);
    transaction = QelScipSignalingStackSendCommands_(
        dialog->core, dialog->entity, from.length != 0 ? QelStringCStr(&from) : nullptr,
        to.length != 0 ? QelStringCStr(&to) : nullptr, &command, 1, QelScipDialogProcessResponse, pending);
    QelStringDestruct(&to);
    QelStringDestruct(&from);
  }
  QelScipCommandDestruct(&command);
  if (transaction == nullptr && pending != nullptr) {
    if (copied) QelScipRefCountedRelease(dialog->owner);
    QelAllocatorDeallocate(dialog->allocator, pending, sizeof(PendingCommand));
  }
  return transaction;
}

void QelScipDialogProcessResponse(QelTransaction* transaction, void* message, void* data) {
  auto* pending = static_cast<PendingCommand*>(data);
  QelScipDialog* dialog = pending->dialog;
  const QelScipResponse* response = message != nullptr ? QelScipResponseOfMessage(message) : nullptr;
  if (response != nullptr) QelScipDialogMarkTraffic(dialog);
  const QelScipReply* reply = response != nullptr ? FirstReply(response) : nullptr;
  const QelUint number = QelTransactionGetNumber(transaction);
  if (reply == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "%s response received for %s. (Request %u)",
            response == nullptr ? "No" : "Bogus", QelScipCommandKindName(pending->kind), number);
    if (pending->handler != nullptr)
      pending->handler(dialog, nullptr, nullptr, transaction, response == nullptr, pending->data);
  } else {
    QelScipSignalingStackLogReplies_(response, "<---", number, pending->kind);
    if (pending->handler != nullptr) pending->handler(dialog, reply, response, transaction, 0, pending->data);
  }
  QelScipRefCounted* owner = dialog->owner;
  QelAllocatorDeallocate(dialog->allocator, pending, sizeof(PendingCommand));
  QelScipRefCountedRelease(owner);
}

void QelScipDialogConfigureRefresher(QelScipDialog* dialog, QelScipDialogAliveCallback callback, QelTime duration) {
  qel::MutexLock lock(&dialog->refresher.lock);
  dialog->refresher.callback = callback;
  dialog->refresher.duration = duration;
}

QelBool QelScipDialogStartRefresher(QelScipDialog* dialog) {
  QelScipDialogRefresher* refresher = &dialog->refresher;
  QelMutexLock(&refresher->lock);
  if (refresher->active) {
    QelMutexUnlock(&refresher->lock);
    return true;
  }
  refresher->active = 1;
  refresher->interval = static_cast<QelUint>(refresher->duration / QEL_SCIPDIALOG_NANOSECONDS_PER_SECOND / 2);
  QelMutexUnlock(&refresher->lock);
  QelScipDialogRefresherRefresh_(refresher, false);
  return true;
}

QelBool QelScipDialogStopRefresher(QelScipDialog* dialog) {
  Deactivate(&dialog->refresher);
  return true;
}

QelBool QelScipDialogRefresherIsActive(QelScipDialog* dialog) {
  qel::MutexLock lock(&dialog->refresher.lock);
  return dialog->refresher.active;
}

QelBool QelScipDialogSetRefreshCommand(QelScipDialog* dialog, const QelScipCommandContent* command) {
  QelScipDialogRefresher* refresher = &dialog->refresher;
  QelScipCommandContent copy;
  if (QelScipCommandContentConstructCopy(&copy, command) == nullptr) return false;
  qel::MutexLock lock(&refresher->lock);
  if (QelScipCommandContentGetKind(&copy) == QEL_SCIPCOMMAND_SessionInitiate) {
    // A refreshing initiate tells the peer the interval it is refreshed at.
    QelScipSessionInitiate initiate;
    bool set =
        QelScipSessionInitiateConstructCopy(&initiate, QelScipCommandContentGetSessionInitiate(&copy)) != nullptr;
    if (set) {
      set = QelScipSessionInitiateSetExpires(&initiate, refresher->interval) != nullptr &&
            QelScipCommandContentSetSessionInitiate(&copy, &initiate) != nullptr;
      QelScipSessionInitiateDestruct(&initiate);
    }
    if (!set) {
      QelScipCommandContentDestruct(&copy);
      return false;
    }
  }
  if (refresher->hasRefreshCommand) QelScipCommandContentDestruct(&refresher->refreshCommand);
  refresher->refreshCommand = copy;  // a handle: moving it keeps its one use
  refresher->hasRefreshCommand = 1;
  return true;
}

void QelScipDialogMarkTraffic(QelScipDialog* dialog) {
  qel::MutexLock lock(&dialog->refresher.lock);
  dialog->refresher.alive = 1;
  dialog->refresher.traffic = 1;
}

void QelScipDialogNotifyAlive(QelScipDialog* dialog) {
  QelScipDialogRefresher* refresher = &dialog->refresher;
  QelMutexLock(&refresher->lock);
  const QelScipDialogAliveCallback callback = refresher->callback;
  refresher->alive = 1;
  QelMutexUnlock(&refresher->lock);
  if (callback != nullptr) callback(dialog);
  QelMutexLock(&refresher->lock);
  refresher->alive = 0;
  QelMutexUnlock(&refresher->lock);
}

QelBool QelScipDialogRefresherRefresh_(QelScipDialogRefresher* refresher, QelBool send) {
  QelMutexLock(&refresher->lock);
  const QelTime period = static_cast<QelTime>(refresher->interval) * QEL_SCIPDIALOG_NANOSECONDS_PER_SECOND / 2;
  if (!refresher->active || !refresher->hasRefreshCommand) {
    QelMutexUnlock(&refresher->lock);
    return false;
  }
  QelScipCommandContent command;
  const bool copied = !send || QelScipCommandContentConstructCopy(&command, &refresher->refreshCommand) != nullptr;
  QelMutexUnlock(&refresher->lock);
  if (send) {
    const bool sent =
        copied && QelScipDialogSendCommand(refresher->dialog, &command, RefresherProcessResponse, nullptr) != nullptr;
    if (copied) QelScipCommandContentDestruct(&command);
    if (!sent) {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
              "Send of refresh request failed. Deactivating dialog refresher.");
      Deactivate(refresher);
      return true;
    }
  }
  QelMutexLock(&refresher->lock);
  const bool alive = refresher->alive != 0;
  const QelScipDialogAliveCallback callback = refresher->callback;
  if (alive) refresher->alive = refresher->traffic = 0;
  QelMutexUnlock(&refresher->lock);
  if (alive && callback != nullptr) callback(refresher->dialog);
  QelTimerStop(&refresher->timer);
  QelTimerStart(&refresher->timer, period);
  return true;
}

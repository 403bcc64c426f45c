#include "ScipSignaling/QelScipSubscriptionDialog.h"

#include "ScipSignaling/QelScipSignalingCore.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"

const char QEL_SCIPSUBSCRIPTION_ENTITY_TAG[] = "ftqcxNbcv";

namespace {

QelScipSubscriptionDialog* SubscriptionOf(QelScipDialog* dialog) {
  return reinterpret_cast<QelScipSubscriptionDialog*>(dialog->owner);
}

void ScipSubscriptionDialogDestroy(QelScipRefCounted* base) {
  auto* subscription = reinterpret_cast<QelScipSubscriptionDialog*>(base);
  QelAllocator* allocator = subscription->allocator;
  QelScipDialogDestruct(&subscription->dialog);
  QelVector_QelStringDestruct(&subscription->resources);
  QelStringDestruct(&subscription->package);
  QelStringDestruct(&subscription->subscriber);
  QelMutexDestruct(&subscription->handlerLock);
  QelMutexDestruct(&subscription->lock);
  QelAllocatorDeallocate(allocator, subscription, sizeof *subscription);
}

// The reply to a subscribe the hook's handler decided on.
QelUint ReplyCodeOf(QelInt result) {
  switch (result) {
    case 0: return QEL_SCIPREPLY_Ok;
    case 1: return QEL_SCIPREPLY_PermissionDenied;
    case 2: return 470;  // unknown package
    case 3: return 472;  // unknown resource
    case 4: return QEL_SCIPREPLY_MiscServerError;
    default: return QEL_SCIPREPLY_MiscClientError;
  }
}

bool StoreSubscription(QelScipSubscriptionDialog* subscription, const char* from, const QelScipSubscribe* command) {
  const QelScipSubscribeContent* content = QelScipSubscribeGetContent(command);
  const QelString* package = content != nullptr ? QelScipSubscribeContentGetPackage(content) : nullptr;
  const QelVector_QelString* resources = content != nullptr ? QelScipSubscribeContentGetResource(content) : nullptr;
  return QelStringAssignCStr(&subscription->subscriber, from) != nullptr &&
         (package == nullptr || QelStringAssign(&subscription->package, package) != nullptr) &&
         (resources == nullptr || QelVector_QelStringAssign(&subscription->resources, resources) != nullptr);
}

void ProcessSubscribe(QelScipSubscriptionDialog* subscription, const char* from, const QelScipCommand* command,
                      QelScipReply* reply) {
  const QelScipSubscribe* subscribe = QelScipCommandContentGetSubscribe(QelScipCommandGetContent(command));
  QelMutexLock(&subscription->lock);
  if (subscription->state != QEL_SCIPSUBSCRIPTION_New) {
    QelMutexUnlock(&subscription->lock);
    return;
  }
  if (subscribe == nullptr || !StoreSubscription(subscription, from, subscribe)) {
    QelMutexUnlock(&subscription->lock);
    QelScipReplySetResult(reply, QEL_SCIPREPLY_MiscClientError);
    return;
  }
  subscription->state = QEL_SCIPSUBSCRIPTION_Subscribed;
  QelMutexUnlock(&subscription->lock);
  QelScipSubscriptionHandler* handler = nullptr;
  QelInt result = 0;
  const bool supplied = QelScipSignalingStackSubscriptionHook_(
      subscription->core, &subscription->handle, QelStringCStr(&subscription->subscriber),
      QelStringCStr(&subscription->package), &subscription->resources, &handler, &result);
  if (supplied) {
    qel::MutexLock lock(&subscription->handlerLock);
    subscription->handler = handler;
  }
  const QelUint code = supplied ? ReplyCodeOf(result) : QEL_SCIPREPLY_NotImplemented;
  QelScipReplySetResult(reply, code);
  if (code != QEL_SCIPREPLY_Ok) QelScipSubscriptionEnd_(subscription);
}

void ProcessCommand(QelScipDialog* dialog, const char* from, const QelScipCommand* command, QelScipReply* reply) {
  QelScipSubscriptionDialog* subscription = SubscriptionOf(dialog);
  const QelScipCommandContent* content = QelScipCommandGetContent(command);
  switch (content != nullptr ? QelScipCommandContentGetKind(content) : 0) {
    case QEL_SCIPCOMMAND_Subscribe: ProcessSubscribe(subscription, from, command, reply); break;
    case QEL_SCIPCOMMAND_Unsubscribe: QelScipSubscriptionEnd_(subscription); break;
    default: QelScipReplySetResult(reply, QEL_SCIPREPLY_ProtocolViolation);
  }
}

QelBool Notify(QelScipSubscriptionHandle* handle, const char* resource, const char* event) {
  QelScipSubscriptionDialog* subscription = handle->owner;
  QelAllocator* allocator = subscription->allocator;
  QelString texts[4];
  const char* values[4] = {resource, nullptr, event, QEL_SCIPSUBSCRIPTION_ENTITY_TAG};
  QelSizeT built = 0;
  {
    qel::MutexLock lock(&subscription->lock);
    values[1] = QelStringCStr(&subscription->package);
    while (built < 4 && QelStringConstructCStr(&texts[built], values[built], allocator) != nullptr) ++built;
  }
  bool sent = false;
  QelScipNotify command;
  if (built == 4 && QelScipNotifyConstructWithResourcePackageEventETag(&command, &texts[0], &texts[1], &texts[2],
                                                                       &texts[3], allocator) != nullptr) {
    QelScipCommandContent content;
    if (QelScipCommandContentConstructWithNotify(&content, &command, allocator) != nullptr) {
      sent = QelScipDialogSendCommand(&subscription->dialog, &content, nullptr, nullptr) != nullptr;
      QelScipCommandContentDestruct(&content);
    }
    QelScipNotifyDestruct(&command);
  }
  while (built > 0) QelStringDestruct(&texts[--built]);
  return sent;
}

void End(QelScipSubscriptionHandle* handle) { QelScipSubscriptionEnd_(handle->owner); }

const QelScipSubscriptionInterface kScipSubscriptionDialogInterface = {Notify, End};

}  // namespace

QelBool QelScipSignalingStackSubscriptionHook_(QelScipSignalingCore*, QelScipSubscriptionHandle*, const char*,
                                               const char*, const QelVector_QelString*,
                                               QelScipSubscriptionHandler** handler, QelInt* result) {
  *handler = nullptr;
  *result = 0;
  return false;
}

void QelScipSubscriptionEnd_(QelScipSubscriptionDialog* subscription) {
  QelMutexLock(&subscription->lock);
  const QelInt old = subscription->state;
  subscription->state = QEL_SCIPSUBSCRIPTION_Ended;
  QelMutexUnlock(&subscription->lock);
  if (old == QEL_SCIPSUBSCRIPTION_Ended) return;
  QelMutexLock(&subscription->handlerLock);
  QelScipSubscriptionHandler* handler = subscription->handler;
  if (handler != nullptr) handler->ops->ended(handler, &subscription->handle);
  QelMutexUnlock(&subscription->handlerLock);
  QelScipSignalingStackRemoveDialog_(subscription->core, subscription->dialog.localId);
}

QelScipSubscriptionDialog* QelScipSignalingStackCreateSubscriptionDialog_(QelScipSignalingCore* core,
                                                                          QelRemoteEntity* entity) {
  QelAllocator* allocator = core->allocator;
  auto* subscription =
      static_cast<QelScipSubscriptionDialog*>(QelAllocatorAllocate(allocator, sizeof(QelScipSubscriptionDialog)));
  if (subscription == nullptr) return nullptr;
  QelScipRefCountedConstruct(&subscription->base, ScipSubscriptionDialogDestroy);
  subscription->handle = QelScipSubscriptionHandle{subscription, &kScipSubscriptionDialogInterface};
  subscription->state = QEL_SCIPSUBSCRIPTION_New;
  subscription->handler = nullptr;
  subscription->core = core;
  subscription->allocator = allocator;
  if (QelMutexConstruct(&subscription->lock) == nullptr) goto undoBlock;
  if (QelMutexConstruct(&subscription->handlerLock) == nullptr) goto undoLock;
  if (QelScipDialogConstruct(&subscription->dialog, QelScipSignalingStackNextDialogId_(core), &subscription->base,
                             entity, nullptr, nullptr, core, ProcessCommand, allocator) == nullptr)
    goto undoHandlerLock;
  if (QelStringConstructDefault(&subscription->subscriber, allocator) == nullptr) goto undoDialog;
  if (QelStringConstructDefault(&subscription->package, allocator) == nullptr) goto undoSubscriber;
  if (QelVector_QelStringConstructDefault(&subscription->resources, allocator) == nullptr) goto undoPackage;
  if (!QelScipSignalingStackAddDialog_(core, &subscription->dialog)) {
    QelScipRefCountedRelease(&subscription->base);
    return nullptr;
  }
  return subscription;

undoPackage:
  QelStringDestruct(&subscription->package);
undoSubscriber:
  QelStringDestruct(&subscription->subscriber);
undoDialog:
  QelScipDialogDestruct(&subscription->dialog);
undoHandlerLock:
  QelMutexDestruct(&subscription->handlerLock);
undoLock:
  QelMutexDestruct(&subscription->lock);
undoBlock:
  QelAllocatorDeallocate(allocator, subscription, sizeof *subscription);
  return nullptr;
}

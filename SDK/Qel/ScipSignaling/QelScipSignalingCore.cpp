#include "ScipSignaling/QelScipSignalingCore.h"

#include "Os/QelLog.h"
#include "Scip/QelScipResultCodes.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipServerConnector.h"
#include "ScipSignaling/QelScipSignalingStack.h"
#include "ScipSignaling/QelScipUri.h"

#include <cstdint>

namespace {

using qel::scip::SignalingCategory;

constexpr QelSizeT kInitialBuckets = 16;

// A dialog identifier is its own hash.
QelUint HashIdentifier(const QelVoidPtr* key) { return static_cast<QelUint>(reinterpret_cast<std::uintptr_t>(*key)); }
QelVoidPtr KeyOf(QelUint id) { return reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(id)); }

bool BuildCommands(QelScipSignalingCore* core, QelRemoteEntity* entity, const char* from, const char* to,
                   const QelScipCommand* commands, QelSizeT count, QelScipCommands* built) {
  QelString localUri;
  if (QelStringConstructDefault(&localUri, core->allocator) == nullptr) return false;
  QelVector_QelScipCommand list;
  bool ok = QelScipSignalingStackGetLocalUriOf_(entity, &localUri) &&
            QelVector_QelScipCommandConstructRange(&list, commands, commands + count, core->allocator) != nullptr;
  if (ok) {
    ok = QelScipCommandsConstructWithFromCommandVersion(built, &localUri, &list, QEL_SCIP_COMMANDS_VERSION,
                                                        core->allocator) != nullptr;
    QelVector_QelScipCommandDestruct(&list);
  }
  QelStringDestruct(&localUri);
  if (!ok) return false;
  if ((from != nullptr && QelScipCommandsSetFromAttrCStr(built, from) == nullptr) ||
      (to != nullptr && QelScipCommandsSetToAttrCStr(built, to) == nullptr)) {
    QelScipCommandsDestruct(built);
    return false;
  }
  return true;
}

}  // namespace

QelScipSignalingCore* QelScipSignalingCoreConstruct(QelScipSignalingCore* core, QelTimerManager* timerManager,
                                                    QelAllocator* allocator) {
  core->registrationListener = nullptr;
  core->socketOption = -1;
  core->vudu = nullptr;
  core->nextDialogId = 1;
  core->tunnelAdded = 0;
  core->relaying = 0;
  core->timerManager = timerManager;
  core->allocator = allocator;
  QelProtocolStackConfigConstructReliable(&core->reliableConfig);
  QelProtocolStackConfigConstructUnreliable(&core->unreliableConfig);
  core->reliableConfig.packetCoalescingDelay = 0;
  core->unreliableConfig.packetCoalescingDelay = 0;
  if (QelMutexConstruct(&core->lock) == nullptr) return nullptr;
  if (QelMutexConstruct(&core->stacksLock) == nullptr) goto undoLock;
  if (QelScipProtocolConstruct(&core->protocol, allocator) == nullptr) goto undoStacksLock;
  if (QelProtocolStackConstruct(&core->transactionStack, QelScipProtocolGetStackProtocol(&core->protocol), timerManager,
                                core, allocator) == nullptr)
    goto undoProtocol;
  if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&core->dialogs, HashIdentifier, kInitialBuckets, allocator,
                                                   allocator) == nullptr)
    goto undoTransactionStack;
  if (QelUnordered_QelString__QelVoidPtrConstruct(&core->registrations, QelStringHash, kInitialBuckets, allocator,
                                                  allocator) == nullptr)
    goto undoDialogs;
  if (QelVector_QelVoidPtrConstructDefault(&core->stacks, allocator) == nullptr) goto undoRegistrations;
  return core;

undoRegistrations:
  QelUnordered_QelString__QelVoidPtrDestruct(&core->registrations);
undoDialogs:
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&core->dialogs);
undoTransactionStack:
  QelProtocolStackDestruct(&core->transactionStack);
undoProtocol:
  QelScipProtocolDestruct(&core->protocol);
undoStacksLock:
  QelMutexDestruct(&core->stacksLock);
undoLock:
  QelMutexDestruct(&core->lock);
  return nullptr;
}

void QelScipSignalingCoreDestruct(QelScipSignalingCore* core) {
  QelProtocolStackStop(&core->transactionStack);
  if (core->vudu != nullptr) {
    core->vudu->ops->stop(core->vudu);
    core->vudu->ops->destroy(core->vudu);
  }
  QelVector_QelVoidPtrDestruct(&core->stacks);
  // Whatever the tables still hold is let go: every dialog ended with the stack.
  QelVector_QelVoidPtr held;
  QelVector_QelVoidPtrConstructDefault(&held, core->allocator);
  for (auto* node = QelUnordered_QelVoidPtr__QelVoidPtrBegin(&core->dialogs);
       node != QelUnordered_QelVoidPtr__QelVoidPtrEnd(&core->dialogs);
       node = QelUnordered_QelVoidPtr__QelVoidPtrNext(node))
    QelVector_QelVoidPtrPushBack(&held, &node->element.second);
  QelUnordered_QelVoidPtr__QelVoidPtrClear(&core->dialogs);
  for (auto* node = QelUnordered_QelString__QelVoidPtrBegin(&core->registrations);
       node != QelUnordered_QelString__QelVoidPtrEnd(&core->registrations);
       node = QelUnordered_QelString__QelVoidPtrNext(node)) {
    auto* connector = static_cast<QelScipServerSignalingConnector*>(node->element.second);
    QelScipRefCountedRelease(&connector->base);
  }
  QelUnordered_QelString__QelVoidPtrDestruct(&core->registrations);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&held); ++i)
    QelScipRefCountedRelease(static_cast<QelScipDialog*>(*QelVector_QelVoidPtrAt(&held, i))->owner);
  QelVector_QelVoidPtrDestruct(&held);
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&core->dialogs);
  QelProtocolStackDestruct(&core->transactionStack);
  QelScipProtocolDestruct(&core->protocol);
  QelMutexDestruct(&core->stacksLock);
  QelMutexDestruct(&core->lock);
}

QelBool QelScipSignalingStackAddDialog_(QelScipSignalingCore* core, QelScipDialog* dialog) {
  QelPair_QelVoidPtr__QelVoidPtr pair{KeyOf(dialog->localId), dialog};
  qel::MutexLock lock(&core->lock);
  if (!QelUnordered_QelVoidPtr__QelVoidPtrInsert(&core->dialogs, &pair).second) return false;
  QelScipRefCountedAddReference(dialog->owner);
  return true;
}

QelScipDialog* QelScipSignalingStackFindDialog_(QelScipSignalingCore* core, QelUint localId) {
  const QelVoidPtr key = KeyOf(localId);
  qel::MutexLock lock(&core->lock);
  auto* node = QelUnordered_QelVoidPtr__QelVoidPtrFind(&core->dialogs, &key);
  if (node == QelUnordered_QelVoidPtr__QelVoidPtrEnd(&core->dialogs)) return nullptr;
  auto* dialog = static_cast<QelScipDialog*>(node->element.second);
  QelScipRefCountedAddReference(dialog->owner);
  return dialog;
}

void QelScipSignalingStackRemoveDialog_(QelScipSignalingCore* core, QelUint localId) {
  const QelVoidPtr key = KeyOf(localId);
  QelScipDialog* dialog = nullptr;
  QelMutexLock(&core->lock);
  auto* node = QelUnordered_QelVoidPtr__QelVoidPtrFind(&core->dialogs, &key);
  if (node != QelUnordered_QelVoidPtr__QelVoidPtrEnd(&core->dialogs)) {
    dialog = static_cast<QelScipDialog*>(node->element.second);
    QelUnordered_QelVoidPtr__QelVoidPtrErase(&core->dialogs, node);
  }
  QelMutexUnlock(&core->lock);
  // The last reference may destroy the dialog: never under lock A.
  if (dialog != nullptr) QelScipRefCountedRelease(dialog->owner);
}

QelUint QelScipSignalingStackNextDialogId_(QelScipSignalingCore* core) {
  qel::MutexLock lock(&core->lock);
  return core->nextDialogId++;
}

QelSizeT QelScipSignalingStackGetDialogCount_(QelScipSignalingCore* core) {
  qel::MutexLock lock(&core->lock);
  return QelUnordered_QelVoidPtr__QelVoidPtrSize(&core->dialogs);
}

QelBool QelScipSignalingStackAddRegistration_(QelScipSignalingCore* core, const char* user,
                                              QelScipServerSignalingConnector* connector) {
  QelPair_QelString__QelVoidPtr pair;
  if (QelStringConstructCStr(&pair.first, user, core->allocator) == nullptr) return false;
  pair.second = connector;
  QelMutexLock(&core->lock);
  const bool inserted = QelUnordered_QelString__QelVoidPtrInsert(&core->registrations, &pair).second;
  if (inserted) QelScipRefCountedAddReference(&connector->base);
  QelMutexUnlock(&core->lock);
  QelStringDestruct(&pair.first);
  return inserted;
}

QelScipServerSignalingConnector* QelScipSignalingStackFindRegistration_(QelScipSignalingCore* core, const char* user) {
  QelString key;
  if (QelStringConstructCStr(&key, user, core->allocator) == nullptr) return nullptr;
  QelScipServerSignalingConnector* connector = nullptr;
  QelMutexLock(&core->lock);
  auto* node = QelUnordered_QelString__QelVoidPtrFind(&core->registrations, &key);
  if (node != QelUnordered_QelString__QelVoidPtrEnd(&core->registrations)) {
    connector = static_cast<QelScipServerSignalingConnector*>(node->element.second);
    QelScipRefCountedAddReference(&connector->base);
  }
  QelMutexUnlock(&core->lock);
  QelStringDestruct(&key);
  return connector;
}

void QelScipSignalingStackRemoveRegistration_(QelScipSignalingCore* core, const char* user,
                                              QelScipServerSignalingConnector* connector) {
  QelString key;
  if (QelStringConstructCStr(&key, user, core->allocator) == nullptr) return;
  bool removed = false;
  QelMutexLock(&core->lock);
  auto* node = QelUnordered_QelString__QelVoidPtrFind(&core->registrations, &key);
  // Only the connector's own entry: a newer registration of the user stays.
  if (node != QelUnordered_QelString__QelVoidPtrEnd(&core->registrations) && node->element.second == connector) {
    QelUnordered_QelString__QelVoidPtrErase(&core->registrations, node);
    removed = true;
  }
  QelMutexUnlock(&core->lock);
  QelStringDestruct(&key);
  if (removed) QelScipRefCountedRelease(&connector->base);
}

void QelScipSignalingStackSetRegistrationListener(QelScipSignalingCore* core, QelScipRegistrationListener* listener) {
  qel::MutexLock lock(&core->lock);
  core->registrationListener = listener;
}

QelScipRegistrationListener* QelScipSignalingStackGetRegistrationListener_(QelScipSignalingCore* core) {
  qel::MutexLock lock(&core->lock);
  return core->registrationListener;
}

QelScipSignalingStack* QelScipSignalingStackGetFirst_(QelScipSignalingCore* core) {
  qel::MutexLock lock(&core->stacksLock);
  if (QelVector_QelVoidPtrSize(&core->stacks) == 0) return nullptr;
  return static_cast<QelScipSignalingStack*>(*QelVector_QelVoidPtrAt(&core->stacks, 0));
}

QelBool QelScipSignalingStackGetRegisteredUser_(QelScipSignalingCore* core, QelString* user) {
  QelScipSignalingStack* first = QelScipSignalingStackGetFirst_(core);
  return first != nullptr && QelScipSignalingConnectionGetRegisteredUser_(&first->connection, user);
}

QelRemoteEntity* QelScipSignalingStackGetRemote_(QelScipSignalingCore* core, const QelUri* uri,
                                                 const QelTransportAddress* address) {
  QelTransportAddress built;
  QelTransport* transport = nullptr;
  const QelTransportAddress* target = address;
  if (address != nullptr) {
    transport = address->plugIn;
  } else {
    target = BuildAddressFromUri(&built, uri, &transport, core->allocator);
    if (target == nullptr) return nullptr;
  }
  QelRemoteEntity* entity =
      QelProtocolStackGetRemoteByAddress(&core->transactionStack, QelUriGetCStr(uri), transport, target);
  if (address == nullptr) QelTransportAddressDestruct(&built);
  return entity;
}

QelTransaction* QelScipSignalingStackSendCommands_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                   const char* from, const char* to, const QelScipCommand* commands,
                                                   QelSizeT count, QelTransactionResponseCallback callback,
                                                   void* data) {
  QelScipCommands built;
  if (!BuildCommands(core, entity, from, to, commands, count, &built)) return nullptr;
  QelScipRequest request;
  QelTransaction* transaction = nullptr;
  if (QelScipRequestConstructWithCommandsTransactionId(&request, &built, 0, core->allocator) != nullptr) {
    QelScipRequestTransactionMessage message;
    QelScipRequestTransactionMessageConstruct(&message, &request);
    transaction = QelRemoteEntitySendRequest(entity, &message.base, callback, data);
    if (transaction != nullptr && QelLogIsEnabled(QEL_LOGLEVEL_Info, SignalingCategory()))
      QelScipSignalingStackLogCommands_(&built, "--->",
                                        *QelScipRequestAttrsGetTransactionId(QelScipRequestGetAttributes(&request)));
    QelScipRequestDestruct(&request);
  }
  QelScipCommandsDestruct(&built);
  return transaction;
}

QelTransaction* QelScipSignalingStackSendRequest_(QelScipSignalingCore*, QelRemoteEntity* entity,
                                                  QelScipRequest* request, QelTransactionResponseCallback callback,
                                                  void* data) {
  QelScipRequestTransactionMessage message;
  QelScipRequestTransactionMessageConstruct(&message, request);
  return QelRemoteEntitySendRequest(entity, &message.base, callback, data);
}
